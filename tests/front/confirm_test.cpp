// The confirmation dialogue: keys from the test platform, typed dates from a
// file put in place of standard input, the whole transcript byte for byte.
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "front_support.h"

namespace {

const std::string PICK_ANOTHER = "If you wish to pick another date, press N.\n";
const std::string ANY_OTHER_KEY = "Any other key will cause this program to stop.\n";
const std::string ENTRY_PROMPT = "Please enter the date for which you wish to use data\n"
                                 "in the format:\n\n  mm/dd/yyyy     example: 12/31/1988\n\n";

std::string first_screen(const std::string &name, const std::string &date) {
    return "\n\n" + name + " will be set for " + date + ".\n\n" +
           "If you wish to continue using this date, press Y. \n" + PICK_ANOTHER + ANY_OTHER_KEY;
}

std::string second_screen(const std::string &date) {
    return "\nYou pressed Y to use the data for\n\n " + date +
           " \n\nPlease confirm by pressing Y again.\n" + PICK_ANOTHER + ANY_OTHER_KEY;
}

// What the user types at the date entry, read through standard input.
class TypedInput {
  public:
    explicit TypedInput(const std::string &text) {
        write_file("typed.txt", text);
        EXPECT_NE(freopen("typed.txt", "r", stdin), nullptr);
    }
    ~TypedInput() { EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr); }
};

struct Dialogue {
    const char *label;
    std::string keys;
    std::string typed;
    int16_t status; // -1: the dialogue returned
    CalendarDate returned;
    // first_screen and second_screen with the name TODAY, ENTRY_PROMPT
    std::vector<std::string> transcript;
    int clears;
};

// A case shows as its label in the test log.
void PrintTo(const Dialogue &c, std::ostream *os) {
    *os << c.label;
}

// The date first shown: Monday 10 June 1991.
const std::string SHOWN = "Monday June 10, 1991";
const CalendarDate SHOWN_DATE{6, 10, 1991};
const CalendarDate NONE{0, 0, 0};

std::string first(const std::string &date) {
    return first_screen("TODAY", date);
}

const Dialogue DIALOGUES[] = {
    // accepting
    {"Y Y", "YY", "", -1, SHOWN_DATE, {first(SHOWN), second_screen(SHOWN)}, 0},
    {"lower-case y y", "yy", "", -1, SHOWN_DATE, {first(SHOWN), second_screen(SHOWN)}, 0},
    // typing another date, taken as typed
    {"N, a date, Y Y",
     "NYY",
     "2/29/1992\n",
     -1,
     {2, 29, 1992},
     {first(SHOWN), ENTRY_PROMPT, first("Saturday February 29, 1992"),
      second_screen("Saturday February 29, 1992")},
     2},
    {"lower-case n",
     "nyy",
     "2/29/1992\n",
     -1,
     {2, 29, 1992},
     {first(SHOWN), ENTRY_PROMPT, first("Saturday February 29, 1992"),
      second_screen("Saturday February 29, 1992")},
     2},
    {"Y then N leads to the entry",
     "YNYY",
     "12/31/1988\n",
     -1,
     {12, 31, 1988},
     {first(SHOWN), second_screen(SHOWN), ENTRY_PROMPT, first("Saturday December 31, 1988"),
      second_screen("Saturday December 31, 1988")},
     2},
    {"no year is year 0",
     "NYY",
     "12/31\n",
     -1,
     {12, 31, 0},
     {first(SHOWN), ENTRY_PROMPT, first("Sunday December 31, 0000"),
      second_screen("Sunday December 31, 0000")},
     2},
    {"two-digit year stays",
     "NYY",
     "12/31/88\n",
     -1,
     {12, 31, 88},
     {first(SHOWN), ENTRY_PROMPT, first("Friday December 31, 0088"),
      second_screen("Friday December 31, 0088")},
     2},
    {"30 February is 2 March",
     "NYY",
     "2/30/1991\n",
     -1,
     {3, 2, 1991},
     {first(SHOWN), ENTRY_PROMPT, first("Saturday March 2, 1991"),
      second_screen("Saturday March 2, 1991")},
     2},
    {"month -1 is November before",
     "NYY",
     " -1/ 1/ 1991\n",
     -1,
     {11, 1, 1990},
     {first(SHOWN), ENTRY_PROMPT, first("Thursday November 1, 1990"),
      second_screen("Thursday November 1, 1990")},
     2},
    {"numbers narrowed to 16 bits",
     "NYY",
     "65537/1/1991\n",
     -1,
     {1, 1, 1991},
     {first(SHOWN), ENTRY_PROMPT, first("Tuesday January 1, 1991"),
      second_screen("Tuesday January 1, 1991")},
     2},
    {"rest of the line is not the next date",
     "NNYY",
     "12/31/1988 junk\n2/29/1992\n",
     -1,
     {2, 29, 1992},
     {first(SHOWN), ENTRY_PROMPT, first("Saturday December 31, 1988"), ENTRY_PROMPT,
      first("Saturday February 29, 1992"), second_screen("Saturday February 29, 1992")},
     4},
    {"several entries",
     "NNYNYY",
     "1/1/2000\n2/2/2002\n3/3/2003\n",
     -1,
     {3, 3, 2003},
     {first(SHOWN), ENTRY_PROMPT, first("Saturday January 1, 2000"), ENTRY_PROMPT,
      first("Saturday February 2, 2002"), second_screen("Saturday February 2, 2002"), ENTRY_PROMPT,
      first("Monday March 3, 2003"), second_screen("Monday March 3, 2003")},
     6},
    // stopping
    {"other key", "x", "", 5, NONE, {first(SHOWN)}, 0},
    {"Ctrl-C is a key", "\x03", "", 5, NONE, {first(SHOWN)}, 0},
    {"Enter is a key", "\r", "", 5, NONE, {first(SHOWN)}, 0},
    {"Y then other key", "Yq", "", 5, NONE, {first(SHOWN), second_screen(SHOWN)}, 0},
    {"end of input", "", "", 5, NONE, {first(SHOWN)}, 0},
    {"Y then end of input", "Y", "", 5, NONE, {first(SHOWN), second_screen(SHOWN)}, 0},
    {"end of input after a date",
     "N",
     "2/29/1992\n",
     5,
     NONE,
     {first(SHOWN), ENTRY_PROMPT, first("Saturday February 29, 1992")},
     2},
};

class DialogueTest : public FrontTest, public testing::WithParamInterface<Dialogue> {};

TEST_P(DialogueTest, Transcript) {
    const Dialogue &d = GetParam();
    test_platform().keys = d.keys;
    TypedInput typed(d.typed);
    char name[] = "today";
    DayNumber result = 0;
    testing::internal::CaptureStdout();
    int16_t status = exit_status_of([&] { result = confirm_date(day_number(6, 10, 1991), name); });
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();

    std::string expected;
    for (const std::string &piece : d.transcript)
        expected += piece;
    EXPECT_EQ(status, d.status);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(test_platform().clear_screen_calls, d.clears);
    EXPECT_STREQ(name, "TODAY");
    if (d.status == -1) {
        EXPECT_EQ(result, day_number(d.returned.month, d.returned.day, d.returned.year));
    }
}

INSTANTIATE_TEST_SUITE_P(Confirm, DialogueTest, testing::ValuesIn(DIALOGUES), CaseName());

using ConfirmTest = FrontTest;

TEST_F(ConfirmTest, EnterDateAsksFirst) {
    test_platform().keys = "YY";
    TypedInput typed("2/29/1992\n");
    char name[] = "Run";
    testing::internal::CaptureStdout();
    DayNumber result = enter_date(name);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              ENTRY_PROMPT + first_screen("RUN", "Saturday February 29, 1992") +
                  second_screen("Saturday February 29, 1992"));
    EXPECT_EQ(result, day_number(2, 29, 1992));
    EXPECT_EQ(test_platform().clear_screen_calls, 2);
}

// A Ctrl-C while the date is typed ends the dialogue with status 5 as soon as
// the line's read returns: the screen is not cleared again and no date is
// confirmed, and nothing after the typed line is read as a key.
TEST_F(ConfirmTest, StopWhileTheDateIsTypedEndsTheRun) {
    test_platform().keys = "NYY";
    test_platform().stop_in_line = true;
    TypedInput typed("2/29/1992\n");
    char name[] = "today";
    testing::internal::CaptureStdout();
    int16_t status = exit_status_of([&] { confirm_date(day_number(6, 10, 1991), name); });
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              first_screen("TODAY", "Monday June 10, 1991") + ENTRY_PROMPT);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(test_platform().line_inputs, 1);
    EXPECT_EQ(test_platform().keys_read, 1u);
    EXPECT_EQ(test_platform().clear_screen_calls, 1);
}

// Unreadable input gives 0/0/0, a day before the calendar's range, shown as
// its first day. The values agree with that screen: the weekday name was once
// the true weekday of the day before the range (TUESDAY) while the screen said
// Saturday.
TEST_F(ConfirmTest, UnreadableDateGivesTheValuesOfTheDayShown) {
    test_platform().keys = "NYY";
    TypedInput typed("abc\n");
    RunOutcome r = run({"today", "C", "ENV", "3", "WD", "SVAR", "1", "Y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Saturday January 1, 0000"), std::string::npos) << r.out;
    EXPECT_EQ(read_file("today.bat"), "set TODAY=SATURDAY\r\nset TODAY2=000101\r\n");
}

// Through the run: the offset goes into the date first shown, a typed date
// replaces it whole, and SVAR and the file age use the final date.
struct RunDialogue {
    const char *label;
    std::string keys;
    std::string typed;
    int16_t status;
    std::string out; // after the banner
    std::string batch;
};

// A case shows as its label in the test log.
void PrintTo(const RunDialogue &c, std::ostream *os) {
    *os << c.label;
}

const RunDialogue RUN_DIALOGUES[] = {
    {"accepted with the offset", "YY", "", 0,
     first("Monday June 10, 1991") + second_screen("Monday June 10, 1991"),
     "set TODAYF=NEWER\r\nset TODAY=0610\r\nset TODAY2=0611\r\n"},
    {"typed date has no offset", "NYY", "2/29/1992\n", 0,
     first("Monday June 10, 1991") + ENTRY_PROMPT + first("Saturday February 29, 1992") +
         second_screen("Saturday February 29, 1992"),
     "set TODAYF=SAME\r\nset TODAY=0229\r\nset TODAY2=0301\r\n"},
    {"stopped leaves an empty batch file", "x", "", 5, first("Monday June 10, 1991"), ""},
};

class RunDialogueTest : public FrontTest, public testing::WithParamInterface<RunDialogue> {};

TEST_P(RunDialogueTest, StoresTheFinalDate) {
    const RunDialogue &d = GetParam();
    test_platform().keys = d.keys;
    test_platform().file_result = FILE_DATE_OK;
    test_platform().file_packed_date = dos_date(1992, 2, 29);
    TypedInput typed(d.typed);
    RunOutcome r = run({"today", "C", "DIF", "5", "SVAR", "1", "FILE", "x.txt", "ENV", "3"});
    EXPECT_EQ(r.status, d.status);
    EXPECT_EQ(r.out, BANNER + d.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("today.bat"), d.batch);
}

INSTANTIATE_TEST_SUITE_P(Confirm, RunDialogueTest, testing::ValuesIn(RUN_DIALOGUES), CaseName());

} // namespace
