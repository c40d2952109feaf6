// The run through korvel_main: values, names, offsets, the weekday move, the
// file age, the batch file's bytes and every failure status with its message.
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "front_support.h"

namespace {

constexpr SystemDate WEDNESDAY{1991, 6, 5}; // the test platform's default
constexpr SystemDate SATURDAY{1991, 6, 1};
constexpr SystemDate SUNDAY{1991, 6, 9};
constexpr SystemDate MONDAY{1991, 6, 10};
constexpr SystemDate NEW_YEAR_2000{2000, 1, 1}; // a Saturday
constexpr SystemDate MARCH_2000{2000, 3, 1};    // a Wednesday after 29 February

// Runs that store by ENVtype 3; "ENV 3" is appended to the arguments.
struct StoreCase {
    const char *label;
    SystemDate today;
    std::vector<std::string> arguments;
    std::string batch;                                 // the bytes of today.bat
    std::optional<uint16_t> file_stamp = std::nullopt; // FILE x.txt has this DOS date
};

// A case shows as its label in the test log.
void PrintTo(const StoreCase &c, std::ostream *os) {
    *os << c.label;
}

const StoreCase STORE_CASES[] = {
    // the worked example: Monday 3 June and a week later
    {"worked example",
     WEDNESDAY,
     {"today", "DOW", "mon", "SVAR", "7", "Y"},
     "set TODAY=910603\r\nset TODAY2=910610\r\n"},
    // value forms
    {"MMDD", WEDNESDAY, {"today"}, "set TODAY=0605\r\n"},
    {"YYMMDD", WEDNESDAY, {"today", "Y"}, "set TODAY=910605\r\n"},
    {"weekday name", WEDNESDAY, {"today", "WD"}, "set TODAY=WEDNESDAY\r\n"},
    {"WD with Y: only the second value is year-first",
     WEDNESDAY,
     {"today", "WD", "Y", "SVAR", "1"},
     "set TODAY=WEDNESDAY\r\nset TODAY2=910606\r\n"},
    {"year 2000 gives 00", NEW_YEAR_2000, {"today", "Y"}, "set TODAY=000101\r\n"},
    {"keyword form of the name", WEDNESDAY, {"VAR=today"}, "set TODAY=0605\r\n"},
    {"keyword form in small letters", WEDNESDAY, {"var=today"}, "set TODAY=0605\r\n"},
    // offsets, widened with their sign
    {"DIF back", WEDNESDAY, {"today", "DIF", "-5"}, "set TODAY=0531\r\n"},
    {"DIF on", WEDNESDAY, {"today", "DIF", "30"}, "set TODAY=0705\r\n"},
    {"DIF 32767 days on", WEDNESDAY, {"today", "DIF", "32767", "Y"}, "set TODAY=810219\r\n"},
    {"DIF 32768 days back", WEDNESDAY, {"today", "DIF", "-32768", "Y"}, "set TODAY=010917\r\n"},
    {"DIF 0x7FFF", WEDNESDAY, {"today", "DIF", "0x7FFF", "Y"}, "set TODAY=810219\r\n"},
    {"DIF -0x8000", WEDNESDAY, {"today", "DIF", "-0x8000", "Y"}, "set TODAY=010917\r\n"},
    {"SVAR back", WEDNESDAY, {"today", "SVAR", "-1"}, "set TODAY=0605\r\nset TODAY2=0604\r\n"},
    {"SVAR 0 stores no second", WEDNESDAY, {"today", "SVAR", "0"}, "set TODAY=0605\r\n"},
    {"SVAR after DIF",
     WEDNESDAY,
     {"today", "DIF", "1", "SVAR", "1"},
     "set TODAY=0606\r\nset TODAY2=0607\r\n"},
    // weekday move: on or before today
    {"DOW today's weekday stays", WEDNESDAY, {"today", "DOW", "WED"}, "set TODAY=0605\r\n"},
    {"DOW mon", WEDNESDAY, {"today", "DOW", "mon"}, "set TODAY=0603\r\n"},
    {"DOW Mon", WEDNESDAY, {"today", "DOW", "Mon"}, "set TODAY=0603\r\n"},
    {"DOW MONDAY", WEDNESDAY, {"today", "DOW", "MONDAY"}, "set TODAY=0603\r\n"},
    {"DOW monkey", WEDNESDAY, {"today", "DOW", "monkey"}, "set TODAY=0603\r\n"},
    {"DOW thu goes back 6", WEDNESDAY, {"today", "DOW", "thu"}, "set TODAY=0530\r\n"},
    {"DOW NOTDOW makes no move", WEDNESDAY, {"today", "DOW", "NOTDOW"}, "set TODAY=0605\r\n"},
    {"Sunday, DOW SAT back 1", SUNDAY, {"today", "DOW", "SAT"}, "set TODAY=0608\r\n"},
    {"Sunday, DOW MON back 6", SUNDAY, {"today", "DOW", "MON"}, "set TODAY=0603\r\n"},
    {"Sunday, DOW SUN stays", SUNDAY, {"today", "DOW", "SUN"}, "set TODAY=0609\r\n"},
    {"Monday, DOW FRI then DIF -1",
     MONDAY,
     {"today", "DOW", "FRI", "DIF", "-1"},
     "set TODAY=0606\r\n"},
    {"month end", SATURDAY, {"today", "DOW", "FRI"}, "set TODAY=0531\r\n"},
    {"year end", NEW_YEAR_2000, {"today", "DOW", "SUN", "Y"}, "set TODAY=991226\r\n"},
    {"leap day", MARCH_2000, {"today", "DOW", "TUE", "Y"}, "set TODAY=000229\r\n"},
    // file age, stored first, by whole days of the stamp
    {"file of the same day",
     WEDNESDAY,
     {"today", "FILE", "x.txt"},
     "set TODAYF=SAME\r\nset TODAY=0605\r\n",
     dos_date(1991, 6, 5)},
    {"file of the next day",
     WEDNESDAY,
     {"today", "FILE", "x.txt"},
     "set TODAYF=NEWER\r\nset TODAY=0605\r\n",
     dos_date(1991, 6, 6)},
    {"file of the day before",
     WEDNESDAY,
     {"today", "FILE", "x.txt"},
     "set TODAYF=OLDER\r\nset TODAY=0605\r\n",
     dos_date(1991, 6, 4)},
    {"file age uses the final date",
     WEDNESDAY,
     {"today", "FILE", "x.txt", "DIF", "1", "SVAR", "2"},
     "set TODAYF=SAME\r\nset TODAY=0606\r\nset TODAY2=0608\r\n",
     dos_date(1991, 6, 6)},
    // FMT: the picture in place of MMDD and YYMMDD, for NAME and NAME2
    {"FMT YYYY-MM-DD", WEDNESDAY, {"today", "FMT", "YYYY-MM-DD"}, "set TODAY=1991-06-05\r\n"},
    {"FMT in small letters", WEDNESDAY, {"today", "fmt=yyyymmdd"}, "set TODAY=19910605\r\n"},
    {"FMT for NAME2 too",
     WEDNESDAY,
     {"today", "FMT", "DD.MM.YYYY", "SVAR", "30"},
     "set TODAY=05.06.1991\r\nset TODAY2=05.07.1991\r\n"},
    {"FMT makes Y idle", WEDNESDAY, {"today", "Y", "FMT", "MMDD"}, "set TODAY=0605\r\n"},
    {"FMT keeps WD's name",
     WEDNESDAY,
     {"today", "WD", "FMT", "GGGG-WW", "SVAR", "-3"},
     "set TODAY=WEDNESDAY\r\nset TODAY2=1991-22\r\n"},
    {"FMT after DOW and DIF",
     MONDAY,
     {"today", "DOW", "FRI", "DIF", "-1", "FMT", "YYYY-JJJ"},
     "set TODAY=1991-157\r\n"},
    {"FMT beside FILE",
     WEDNESDAY,
     {"today", "FILE", "x.txt", "FMT", "YYYY_MM_DD"},
     "set TODAYF=SAME\r\nset TODAY=1991_06_05\r\n",
     dos_date(1991, 6, 5)},
    {"FMT of the year 2000",
     NEW_YEAR_2000,
     {"today", "FMT", "MM/DD/YY:GGGG-WW"},
     "set TODAY=01/01/00:1999-52\r\n"},
    {"all-zero stamp is 30 November 1979",
     WEDNESDAY,
     {"today", "FILE", "x.txt"},
     "set TODAYF=OLDER\r\nset TODAY=0605\r\n",
     uint16_t(0)},
};

class StoreTest : public FrontTest, public testing::WithParamInterface<StoreCase> {};

TEST_P(StoreTest, WritesTheSetLines) {
    const StoreCase &c = GetParam();
    test_platform().today = c.today;
    if (c.file_stamp) {
        test_platform().file_result = FILE_DATE_OK;
        test_platform().file_packed_date = *c.file_stamp;
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"ENV", "3"});
    RunOutcome r = run(arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("today.bat"), c.batch);
    EXPECT_EQ(test_platform().file_path_asked, c.file_stamp ? "x.txt" : "");
}

INSTANTIATE_TEST_SUITE_P(Run, StoreTest, testing::ValuesIn(STORE_CASES), CaseName());

// Runs that fail. today.bat holds "old" before each; the run leaves it as it
// was, empties it, or (for argument errors) creates nothing else.
enum class BatchAfter { UNTOUCHED, EMPTY };

struct FailCase {
    const char *label;
    std::vector<std::string> arguments;
    int16_t status;
    std::string out; // after the banner
    std::string err;
    BatchAfter batch;
    FileDateResult file_result = FILE_DATE_CANNOT_OPEN;
};

// A case shows as its label in the test log.
void PrintTo(const FailCase &c, std::ostream *os) {
    *os << c.label;
}

const std::string NO_DOS_MEMORY = "ENVtype 1 and 2 need the test platform's DOS memory\n";
const std::string BAD_DOW = "DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT";
const std::string BAD_ENVTYPE = "ENVtype must be 1,2, or 3";

std::string name_refused(const std::string &text) {
    return "korvel: invalid variable name '" + text + "'\nkorvel: VARiable required\n" +
           usage_text("korvel");
}

// A number outside the 16 bits of its variable, with the option and the text.
std::string out_of_range(const std::string &text, const std::string &keyword) {
    return "korvel: integer argument '" + text + "' for " + keyword + " outside -32768..32767\n" +
           usage_text("korvel");
}

const FailCase FAIL_CASES[] = {
    // ENVtype out of range: before the batch file and the clock
    {"ENV 0", {"today", "ENV", "0"}, 25, BAD_ENVTYPE, "", BatchAfter::UNTOUCHED},
    {"ENV 4", {"today", "ENV", "4"}, 25, BAD_ENVTYPE, "", BatchAfter::UNTOUCHED},
    {"ENV -1", {"today", "ENV", "-1"}, 25, BAD_ENVTYPE, "", BatchAfter::UNTOUCHED},
    {"ENV 0 comes before a bad DOW",
     {"today", "ENV", "0", "DOW", "x"},
     25,
     BAD_ENVTYPE,
     "",
     BatchAfter::UNTOUCHED},
    // no DOS memory on this platform
    {"ENV 1 by default", {"today"}, 3, "", NO_DOS_MEMORY, BatchAfter::UNTOUCHED},
    {"ENV 1", {"today", "ENV", "1"}, 3, "", NO_DOS_MEMORY, BatchAfter::UNTOUCHED},
    {"ENV 2", {"today", "ENV", "2", "DOW", "x"}, 3, "", NO_DOS_MEMORY, BatchAfter::UNTOUCHED},
    // DOW names no weekday: the batch file exists and is empty
    {"DOW mo", {"today", "ENV", "3", "DOW", "mo"}, 2, "", BAD_DOW, BatchAfter::EMPTY},
    {"DOW empty", {"today", "ENV", "3", "DOW", ""}, 2, "", BAD_DOW, BatchAfter::EMPTY},
    {"DOW notdow", {"today", "ENV", "3", "DOW", "notdow"}, 2, "", BAD_DOW, BatchAfter::EMPTY},
    {"DOW xyz", {"today", "ENV", "3", "DOW", "xyz"}, 2, "", BAD_DOW, BatchAfter::EMPTY},
    // the file of FILEname
    {"file cannot be opened",
     {"today", "ENV", "3", "FILE", "x.txt"},
     15,
     "Error opening file: x.txt\n",
     "",
     BatchAfter::EMPTY},
    {"file date cannot be read",
     {"today", "ENV", "3", "FILE", "x.txt"},
     17,
     "Error reading date of file: x.txt\n",
     "",
     BatchAfter::EMPTY,
     FILE_DATE_NO_STAMP},
    // argument errors
    {"no arguments",
     {},
     20,
     "",
     "korvel: VARiable required\n" + usage_text("korvel"),
     BatchAfter::UNTOUCHED},
    {"bad integer",
     {"today", "ENV", "3", "DIF", "abc"},
     20,
     "",
     "korvel: invalid integer argument 'abc' for DIFference\n" + usage_text("korvel"),
     BatchAfter::UNTOUCHED},
    {"missing value",
     {"today", "ENV"},
     20,
     "",
     "korvel: missing argument for ENVtype\n" + usage_text("korvel"),
     BatchAfter::UNTOUCHED},
    // names that would leave the directory, redirect, quote or split the set line
    {"empty name", {"", "ENV", "3"}, 20, "", name_refused(""), BatchAfter::UNTOUCHED},
    {"empty keyword value", {"VAR=", "ENV", "3"}, 20, "", name_refused(""), BatchAfter::UNTOUCHED},
    {"tab", {"a\tb", "ENV", "3"}, 20, "", name_refused("a\tb"), BatchAfter::UNTOUCHED},
    {"control byte", {"a\x01", "ENV", "3"}, 20, "", name_refused("a\x01"), BatchAfter::UNTOUCHED},
    {"carriage return", {"a\r", "ENV", "3"}, 20, "", name_refused("a\r"), BatchAfter::UNTOUCHED},
    {"delete", {"a\x7f", "ENV", "3"}, 20, "", name_refused("a\x7f"), BatchAfter::UNTOUCHED},
    // a leading '-' is a mistyped option, in either form of the name
    {"dash h", {"-h", "ENV", "3"}, 20, "", name_refused("-h"), BatchAfter::UNTOUCHED},
    {"dash alone", {"-", "ENV", "3"}, 20, "", name_refused("-"), BatchAfter::UNTOUCHED},
    {"double dash", {"--HELP", "ENV", "3"}, 20, "", name_refused("--HELP"), BatchAfter::UNTOUCHED},
    {"dash after VAR=", {"VAR=-x", "ENV", "3"}, 20, "", name_refused("-x"), BatchAfter::UNTOUCHED},
    {"dash after ARGS",
     {"ENV", "3", "ARGS", "-h"},
     20,
     "",
     name_refused("-h"),
     BatchAfter::UNTOUCHED},
    {"65 characters",
     {std::string(65, 'a'), "ENV", "3"},
     20,
     "",
     name_refused(std::string(65, 'a')),
     BatchAfter::UNTOUCHED},
    // a picture with a byte that is no token and no copied character
    {"FMT YYY",
     {"today", "ENV", "3", "FMT", "YYY"},
     20,
     "",
     "korvel: invalid picture 'YYY' for FMT\n" + usage_text("korvel"),
     BatchAfter::UNTOUCHED},
    {"FMT empty",
     {"today", "ENV", "3", "FMT="},
     20,
     "",
     "korvel: invalid picture '' for FMT\n" + usage_text("korvel"),
     BatchAfter::UNTOUCHED},
    // numbers outside 16 bits, which would wrap to a date decades away
    {"DIF 32768",
     {"today", "ENV", "3", "DIF", "32768"},
     20,
     "",
     out_of_range("32768", "DIFference"),
     BatchAfter::UNTOUCHED},
    {"DIF -32769",
     {"today", "ENV", "3", "DIF", "-32769"},
     20,
     "",
     out_of_range("-32769", "DIFference"),
     BatchAfter::UNTOUCHED},
    {"DIF 0x8000",
     {"today", "ENV", "3", "DIF=0x8000"},
     20,
     "",
     out_of_range("0x8000", "DIFference"),
     BatchAfter::UNTOUCHED},
    {"DIF 99999999999 beyond 32 bits too",
     {"today", "ENV", "3", "DIF", "99999999999"},
     20,
     "",
     out_of_range("99999999999", "DIFference"),
     BatchAfter::UNTOUCHED},
    {"SVAR 65536",
     {"today", "ENV", "3", "SVAR", "65536"},
     20,
     "",
     out_of_range("65536", "SVAR"),
     BatchAfter::UNTOUCHED},
    {"ENV 65539 is no ENV 3",
     {"today", "ENV", "65539"},
     20,
     "",
     out_of_range("65539", "ENVtype"),
     BatchAfter::UNTOUCHED},
    {"ENV 32768",
     {"today", "ENV", "32768"},
     20,
     "",
     out_of_range("32768", "ENVtype"),
     BatchAfter::UNTOUCHED},
};

class FailTest : public FrontTest, public testing::WithParamInterface<FailCase> {};

TEST_P(FailTest, EndsWithItsStatusAndMessage) {
    const FailCase &c = GetParam();
    test_platform().file_result = c.file_result;
    write_file("today.bat", "old\r\n");
    RunOutcome r = run(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, BANNER + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file("today.bat"), c.batch == BatchAfter::EMPTY ? "" : "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"today.bat"});
}

INSTANTIATE_TEST_SUITE_P(Run, FailTest, testing::ValuesIn(FAIL_CASES), CaseName());

using NameTest = FrontTest;
using PrintTest = FrontTest;

TEST_F(NameTest, LongestAcceptedNameGivesItsFileAndLines) {
    std::string name(VARIABLE_NAME_MAX, 'a');
    test_platform().file_result = FILE_DATE_OK;
    test_platform().file_packed_date = dos_date(1991, 6, 5);
    RunOutcome r = run({name, "ENV", "3", "SVAR", "1", "FILE", "x"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string upper(VARIABLE_NAME_MAX, 'A');
    EXPECT_EQ(read_file(name + ".bat"),
              "set " + upper + "F=SAME\r\nset " + upper + "=0605\r\nset " + upper + "2=0606\r\n");
}

TEST_F(NameTest, FileIsNamedAsTypedAndLinesUpperCased) {
    // only a-z change; a byte above 127 stays as it is
    RunOutcome r = run({"To.d\xe9y", "ENV", "3", "SVAR", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"To.d\xe9y.bat"});
    EXPECT_EQ(read_file("To.d\xe9y.bat"), "set TO.D\xe9Y=0605\r\nset TO.D\xe9Y2=0606\r\n");
}

TEST_F(NameTest, ExistingBatchFileIsEmptiedFirst) {
    write_file("today.bat", "set OLD=1\r\nset OLDER=2\r\n");
    ASSERT_EQ(run({"today", "ENV", "3"}).status, 0);
    EXPECT_EQ(read_file("today.bat"), "set TODAY=0605\r\n");
}

// The usage text of the program's own table, byte for byte: the long name
// breaks before DOW, the short one before C. The one place that spells it
// out; the other tests, here and in tests/cli and tests/dos, take the text
// from the table or the built program.
TEST_F(NameTest, UsageTextOfTheOptionTable) {
    const struct {
        std::string program;
        std::string usage;
    } cases[] = {
        {"C:\\BIN\\KORVEL.EXE",
         "Usage: C:\\BIN\\KORVEL.EXE <variable> [DIF <difference>] [SVAR <svar>] +\n"
         "\t[DOW <dow>] [C] [FILE <filename>] [WD] [Y] [ENV <envtype>] +\n"
         "\t[FMT <fmt>] [PRINT] [Q]\n"},
        {"KORVEL", "Usage: KORVEL <variable> [DIF <difference>] [SVAR <svar>] [DOW <dow>] +\n"
                   "\t[C] [FILE <filename>] [WD] [Y] [ENV <envtype>] [FMT <fmt>] +\n"
                   "\t[PRINT] [Q]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        RunOutcome r = run({}, c.program);
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.out, BANNER);
        EXPECT_EQ(r.err, c.program + ": VARiable required\n" + c.usage);
        EXPECT_EQ(usage_text(c.program.c_str()), c.usage); // the helper the other tests use
    }
}

// The help's lines against the option table: one for each keyword row, in the
// table's order, beginning with the capitals that the usage text shows, a tab
// and a meaning; then the ERRORLEVEL rule and the platform's manual line.
TEST_F(NameTest, HelpNamesEachOption) {
    RunOutcome r = run({"/?"});
    ASSERT_EQ(r.status, 0);
    std::string usage = usage_text("korvel");
    ASSERT_EQ(r.out.substr(0, BANNER.size() + usage.size()), BANNER + usage);
    std::istringstream lines(r.out.substr(BANNER.size() + usage.size()));
    std::string line;
    for (const ArgSpec *row = option_table; row->name_char; ++row) {
        if (row->name_char == ' ') continue; // the name, which the usage text shows
        std::string capitals;
        for (const char *c = row->keyword; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') capitals += *c;
        ASSERT_TRUE(std::getline(lines, line)) << row->keyword;
        EXPECT_EQ(line.substr(0, capitals.size() + 1), capitals + "\t") << row->keyword;
        EXPECT_GT(line.size(), capitals.size() + 1) << row->keyword << ": no meaning";
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("ERRORLEVEL 0: ", 0), 0u) << line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "Manual: the test manual");
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Help in place of a run: only a first argument that is exactly one of the
// forms, each giving the same help; all on standard output, status 0, nothing
// created. The test platform takes the host's --help and --version.
TEST_F(NameTest, HelpForms) {
    // The help that HelpNamesEachOption reads line by line.
    const std::string help = run({"/?"}).out;
    ASSERT_EQ(help.rfind(BANNER + usage_text("korvel"), 0), 0u);
    const struct {
        std::vector<std::string> arguments;
        int16_t status;
        std::string out;
    } cases[] = {
        {{"/?"}, 0, help},
        {{"-?"}, 0, help},
        {{"--help"}, 0, help},
        {{"/?", "today", "ENV", "3"}, 0, help}, // what follows is not read
        {{"--version"}, 0, BANNER},
        // anything else is parsed as a run, whose name the parser refuses
        {{"--HELP", "ENV", "3"}, 20, BANNER},
        {{"-help", "ENV", "3"}, 20, BANNER},
        {{"-", "ENV", "1"}, 20, BANNER},
        {{"/??"}, 20, BANNER},
        {{"/?x"}, 20, BANNER},
        {{"?"}, 20, BANNER},
        {{"/"}, 20, BANNER},
        {{"today", "/?"}, 20, BANNER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        RunOutcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.out == help) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(entries(), std::vector<std::string>{});
        }
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(e.path());
    }
}

// An empty vector holds no element 1 to look at (ASan sees a read past it).
TEST_F(NameTest, HelpWithoutElementZero) {
    std::vector<char *> argv = {nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reset_run();
    int16_t status = exit_status_of([&] { korvel_main(argv.data()); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), BANNER);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("VARiable required\nUsage:  <", 0), 0u);
    EXPECT_EQ(status, 20); // a run without arguments, and nothing read after the vector's end
}

// Runs one after another in one process start from the defaults.
TEST_F(NameTest, EachRunStartsFromTheDefaults) {
    ASSERT_EQ(run({"today", "ENV", "3", "WD", "Y", "SVAR", "3", "DOW", "mon", "DIF", "2"}).status,
              0);
    ASSERT_EQ(run({"today", "ENV", "3"}).status, 0);
    EXPECT_EQ(read_file("today.bat"), "set TODAY=0605\r\n");
    EXPECT_EQ(run({"today"}).status, 3); // ENVtype back to 1
}

// Every byte that a shell reads as more than a name's letter, on a set line
// of COMMAND.COM or cmd.exe or in an assignment a POSIX shell evaluates: the
// message names it, and nothing is made.
TEST_F(NameTest, ShellCharactersAreRefusedByName) {
    for (char c : std::string("\\/:=<>|%\" *?&^()!';$`")) {
        std::string name = std::string("a") + c + "b";
        SCOPED_TRACE(name);
        RunOutcome r = run({name, "ENV", "3"});
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.err, "korvel: invalid variable name '" + name + "': '" + c +
                             "' is not allowed\nkorvel: VARiable required\n" +
                             usage_text("korvel"));
        EXPECT_EQ(entries(), std::vector<std::string>{});
    }
}

// What stays allowed: letters, digits and _ - . # @ beyond the first byte.
TEST_F(NameTest, PunctuationThatNoShellReadsIsKept) {
    RunOutcome r = run({"a_b-c.d#e@f9", "ENV", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("a_b-c.d#e@f9.bat"), "set A_B-C.D#E@F9=0605\r\n");
}

// A name whose characters the shell's code page cannot hold (KORVEL.EXE's
// console page) would reach the shell as another name.
TEST_F(NameTest, NameOutsideTheShellsCodePageIsRefused) {
    test_platform().unreadable = "\xe9";
    RunOutcome r = run({"d\xe9j\xe0", "ENV", "3"});
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.err, "korvel: invalid variable name 'd\xe9j\xe0': not in the console's code "
                     "page\nkorvel: VARiable required\n" +
                         usage_text("korvel"));
    EXPECT_EQ(entries(), std::vector<std::string>{});
    ASSERT_EQ(run({"d\xe0", "ENV", "3"}).status, 0); // a byte the page holds
}

// PRINT: the NAME=value lines alone on standard output, in the order of
// storing, and nothing stored; ENVtype is not looked at.
TEST_F(PrintTest, LinesInStoreOrderAndNothingStored) {
    test_platform().file_result = FILE_DATE_OK;
    test_platform().file_packed_date = dos_date(1991, 6, 4);
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"today", "PRINT"}, "TODAY=0605\n"},
        {{"today", "PRINT", "Y", "SVAR", "1", "FILE", "x"},
         "TODAYF=OLDER\nTODAY=910605\nTODAY2=910606\n"},
        {{"day", "WD", "PRINT=yes"}, "DAY=WEDNESDAY\n"},
        // no status 3 here (no DOS memory), none 25
        {{"today", "ENV", "1", "PRINT"}, "TODAY=0605\n"},
        {{"today", "ENV", "7", "PRINT"}, "TODAY=0605\n"},
        {{"today", "ENV", "3", "PRINT"}, "TODAY=0605\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        int caught = test_platform().output_errors_caught;
        RunOutcome r = run(c.arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(entries(), std::vector<std::string>{});
        EXPECT_EQ(test_platform().output_errors_caught, caught + 1)
            << "each run that prints asks for its write errors";
    }
    EXPECT_EQ(run({"today", "PRINT=no", "ENV", "3"}).out, BANNER); // switched off: a run
}

// Under PRINT every message goes to standard error, so that a capture of
// standard output holds NAME=value lines only, whatever the status.
TEST_F(PrintTest, MessagesGoToStandardError) {
    const struct {
        const char *label;
        std::vector<std::string> arguments;
        FileDateResult file_result;
        int16_t status;
        std::string err;
    } cases[] = {
        {"no file",
         {"t", "PRINT", "FILE", "x.txt"},
         FILE_DATE_CANNOT_OPEN,
         15,
         "Error opening file: x.txt\n"},
        {"no date",
         {"t", "PRINT", "FILE", "x.txt"},
         FILE_DATE_NO_STAMP,
         17,
         "Error reading date of file: x.txt\n"},
        {"bad weekday",
         {"t", "PRINT", "DOW", "xyz"},
         FILE_DATE_OK,
         2,
         "DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT"},
        {"argument error",
         {"t", "DIF", "x", "PRINT"},
         FILE_DATE_OK,
         20,
         "korvel: invalid integer argument 'x' for DIFference\n" + usage_text("korvel")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        test_platform().file_result = c.file_result;
        RunOutcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(entries(), std::vector<std::string>{});
    }
}

// The confirmation's questions go to standard error too; the accepted date
// is printed.
TEST_F(PrintTest, ConfirmationOnStandardError) {
    test_platform().keys = "YY";
    RunOutcome r = run({"today", "C", "PRINT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "TODAY=0605\n");
    EXPECT_NE(r.err.find("TODAY will be set for Wednesday June 5, 1991."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Please confirm by pressing Y again."), std::string::npos) << r.err;
    test_platform().keys = "x";
    test_platform().keys_read = 0;
    r = run({"today", "C", "PRINT"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
}

// Quiet leaves the banner out and nothing else; so does PRINT. Each is
// known before the parse reports anything, wherever it stands; a Q that is a
// value or a name is none.
TEST_F(PrintTest, QuietAndPrintLeaveTheBannerOut) {
    const std::string usage = usage_text("korvel");
    const struct {
        std::vector<std::string> arguments;
        int16_t status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"today", "Q", "ENV", "3"}, 0, "", ""},
        {{"today", "quiet", "ENV", "3"}, 0, "", ""},
        {{"today", "Q=no", "ENV", "3"}, 0, BANNER, ""},
        {{"today", "Q"}, 3, "", NO_DOS_MEMORY},
        {{"today", "ENV", "3", "DIF", "x", "Q"},
         20,
         "",
         "korvel: invalid integer argument 'x' for DIFference\n" + usage},
        {{"Q"}, 20, "", "korvel: VARiable required\n" + usage},
        {{"today", "ENV", "3", "DIF", "x", "PRINT"},
         20,
         "",
         "korvel: invalid integer argument 'x' for DIFference\n" + usage},
        // a value and a name, not the keyword
        {{"today", "ENV", "3", "DOW", "Q"}, 2, BANNER, BAD_DOW},
        {{"ENV", "3", "ARGS", "Q"}, 0, BANNER, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        RunOutcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove_all(e.path());
    }
}

using BatchWriteTest = FrontTest;

// A batch file that cannot be made or written never ends in status 0.
TEST_F(BatchWriteTest, DirectoryInTheWayIsStatus16) {
    std::filesystem::create_directory("today.bat");
    RunOutcome r = run({"today", "ENV", "3"});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, "Cannot write batch file today.bat: Is a directory\n");
}

TEST_F(BatchWriteTest, MissingDirectoryIsStatus16) {
    std::filesystem::create_symlink("no/such/dir/file", "today.bat");
    RunOutcome r = run({"today", "ENV", "3"});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.err, "Cannot write batch file today.bat: No such file or directory\n");
}

// The lines fit the stream's buffer; the failure shows only when it is
// flushed at the end.
TEST_F(BatchWriteTest, FullDeviceIsStatus16) {
    std::filesystem::create_symlink("/dev/full", "Today.bat");
    RunOutcome r = run({"Today", "ENV", "3", "SVAR", "1"});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, "Cannot write batch file Today.bat: No space left on device\n");
}

// A read-only directory is a case of the command-line tests (tests/cli): root
// writes into one all the same, and only a separate process can drop root.

} // namespace
