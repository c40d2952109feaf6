/*
 * Runs tables of command lines through parse_arguments and try_parse_arguments and compares the
 * exit status, the text on standard error, the variables written and errno with values worked out
 * by hand. A parse writes into the option table and into the argument texts, so the large tables
 * build fresh ones for each row; where a table is used again, the test depends on a parse clearing
 * the old given bits. The remaining tests call the keyword comparison, the converters and
 * reverse_lists directly. program_name is state shared by the whole process: a parse points it at
 * element 0 of its vector, and ConverterTest sets it by hand because no parse runs there.
 */
#include "parseargs/parseargs.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_support.h"
#include "parseargs/syserr.h"

namespace {

// What exit_status_of yields when the parse came back to its caller; a failed parse_arguments ends
// with the status below instead.
constexpr int16_t RETURNED = -1;
constexpr int16_t ARGUMENT_ERROR = 20;

// Builds the trace label of a row. The brackets keep empty texts and spaces visible: {"t", ""}
// becomes "[t][]".
std::string joined(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args)
        s += "[" + a + "]";
    return s;
}

// Each message of the program gets its name in front; a system error line
// does not.
std::string diagnostics(const std::string &name, const std::vector<std::string> &lines) {
    std::string s;
    // rfind with position 0 can match only at the start, so this is a prefix test. "TARget
    // required" becomes "prog: TARget required" and a newline; an empty list gives an empty
    // string, which stands for a run that writes no message.
    for (const std::string &line : lines)
        s += (line.rfind("System error: ", 0) == 0 ? line : name + ": " + line) + "\n";
    return s;
}

// Copies the texts in chain order, so a comparison shows both the contents and the order of the
// links. A null head gives an empty vector.
std::vector<std::string> list_values(const ArgListNode *node) {
    std::vector<std::string> values;
    for (; node; node = node->next)
        values.push_back(node->value);
    return values;
}

// Takes the head by reference and leaves it null, so a second call does nothing. It reads only the
// next links, never the values, so the argument texts may already be gone.
void free_list(ArgListNode *&head) {
    while (head) {
        // The link has to be read before the node that holds it is freed.
        ArgListNode *next = head->next;
        free(head);
        head = next;
    }
}

// The variables of the sample table, as values.
struct Values {
    // Optional so that a null pointer and an empty text stay apart: "tar=" stores an empty target,
    // while a command line without any target leaves it null.
    std::optional<std::string> target;
    int16_t shift = 0;
    int16_t step = 0;
    // The defaults here repeat the initial values of SampleOptions (NOTAG, NOLOG, mode 1). If one
    // side changes, the other must follow, or every row that leaves the variable alone fails.
    std::string tag = "NOTAG";
    // An int although the option is a uint8_t, because a stream would print a uint8_t as a
    // character instead of a number.
    int keep = 0;
    std::string logfile = "NOLOG";
    int upper = 0;
    int raw = 0;
    int16_t mode = 1;
    bool operator==(const Values &) const = default;
};

// Lets a failed EXPECT_EQ print both sides readably. It has to be in the namespace of Values,
// where googletest finds it by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Values &v) {
    return os << "{target=" << (v.target ? "'" + *v.target + "'" : "null") << " shift=" << v.shift
              << " step=" << v.step << " tag='" << v.tag << "' keep=" << v.keep << " logfile='"
              << v.logfile << "' upper=" << v.upper << " raw=" << v.raw << " mode=" << v.mode
              << "}";
}

// Turns the pointers into strings, so that the tables compare texts by content; whether a pointer
// is the argument itself is checked in StringValueIsTheArgumentTextItself.
Values values_of(const SampleOptions &o) {
    Values v;
    // A string cannot be assigned from a null pointer, so a target that was never set stays
    // nullopt.
    if (o.target) v.target = o.target;
    v.shift = o.shift;
    v.step = o.step;
    v.tag = o.tag;
    v.keep = o.keep;
    v.logfile = o.logfile;
    v.upper = o.upper;
    v.raw = o.raw;
    v.mode = o.mode;
    return v;
}

// One command line and its full expected effect. The messages come in output order and without the
// program name; an empty list together with ARGUMENT_ERROR means that only the usage text is
// written.
struct ProgramCase {
    std::vector<std::string> args; // after the program name
    std::vector<std::string> messages;
    int16_t status;
    Values values;
};

class ParseTest : public testing::Test {
  protected:
    // Runs once before each test, not before each row of a table, so the rows inside one test
    // follow each other in the same process state.
    void SetUp() override { reset_test_platform(); }
};

// The sample table, run as prog. A failed run ends with the usage text after
// its messages.
TEST_F(ParseTest, SampleTable) {
    // A number outside the variable's 16 bits.
    auto O = [](const std::string &text, const std::string &keyword) {
        // The number is quoted as it was typed, not as converted: O("0xFFFF", "SHIft") expects
        // '0xFFFF' and not 65535.
        return "integer argument '" + text + "' for " + keyword + " outside -32768..32767";
    };
    // A Values field that a row does not name keeps its default, so each row also says which
    // variables must stay untouched: {"t", "SHI", "32768"} names only the target, and shift must
    // still be 0. In the long mixed row near the end, x, y and maybe are refused by their
    // converters, 3 is stored in mode, z becomes the target, q finds no row left to take it, and
    // TAG is still waiting for a value when the arguments run out.
    const std::vector<ProgramCase> cases = {
        // positional, and by the keyword of its row
        {{"today"}, {}, RETURNED, {.target = "today"}},
        {{}, {"TARget required"}, ARGUMENT_ERROR, {}},
        {{"TAR", "today"}, {}, RETURNED, {.target = "today"}},
        {{"tar", "x"}, {}, RETURNED, {.target = "x"}},
        {{"Tar", "x"}, {}, RETURNED, {.target = "x"}},
        {{"target", "x"}, {}, RETURNED, {.target = "x"}},
        {{"TARGET", "x"}, {}, RETURNED, {.target = "x"}},
        {{"tArgEt", "x"}, {}, RETURNED, {.target = "x"}},
        // nothing between the required part and the whole word names a keyword
        {{"TA", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "TA"}},
        {{"TARG", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "TARG"}},
        {{"TARGE", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "TARGE"}},
        {{"TARGETS", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "TARGETS"}},
        {{"t", "SHIF", "5"},
         {"too many arguments", "too many arguments"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "U"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "t"}},
        // the other keywords
        {{"t", "SHI", "5"}, {}, RETURNED, {.target = "t", .shift = 5}},
        {{"t", "shi", "-5"}, {}, RETURNED, {.target = "t", .shift = -5}},
        {{"t", "Shift", "7"}, {}, RETURNED, {.target = "t", .shift = 7}},
        {{"t", "step", "4"}, {}, RETURNED, {.target = "t", .step = 4}},
        {{"t", "tag", "mon"}, {}, RETURNED, {.target = "t", .tag = "mon"}},
        {{"t", "log", "a.txt"}, {}, RETURNED, {.target = "t", .logfile = "a.txt"}},
        {{"t", "LOGFILE", "b"}, {}, RETURNED, {.target = "t", .logfile = "b"}},
        {{"t", "up"}, {}, RETURNED, {.target = "t", .upper = 1}},
        {{"t", "UPPER"}, {}, RETURNED, {.target = "t", .upper = 1}},
        {{"t", "r"}, {}, RETURNED, {.target = "t", .raw = 1}},
        {{"t", "mod", "3"}, {}, RETURNED, {.target = "t", .mode = 3}},
        {{"t", "MODE", "2"}, {}, RETURNED, {.target = "t", .mode = 2}},
        // a keyword is a keyword even where a value was meant
        {{"TAG"}, {"missing argument for TAG", "TARget required"}, ARGUMENT_ERROR, {}},
        {{"R"}, {"TARget required"}, ARGUMENT_ERROR, {.target = std::nullopt, .raw = 1}},
        {{"tar"}, {"missing argument for TARget", "TARget required"}, ARGUMENT_ERROR, {}},
        // "ARGS" ends the keywords
        {{"ARGS", "TAG"}, {}, RETURNED, {.target = "TAG"}},
        {{"args", "R"}, {}, RETURNED, {.target = "R"}},
        {{"ARGS", "ARGS"}, {}, RETURNED, {.target = "ARGS"}},
        {{"x", "ARGS"}, {}, RETURNED, {.target = "x"}},
        {{"ARGS", "a", "b"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "a"}},
        {{"ARGS", "SHI", "5"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "SHI"}},
        {{"x", "ARGS=y"}, {}, ARGUMENT_ERROR, {.target = "x"}}, // no message of its own
        {{"x", "ARGS=y", "TAG", "z"}, {}, ARGUMENT_ERROR, {.target = "x", .tag = "z"}},
        // a pending row takes the next text, whatever it looks like
        {{"SHI", "ARGS", "t"},
         {"invalid integer argument 'ARGS' for SHIft"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"TAG", "K", "t"}, {}, RETURNED, {.target = "t", .tag = "K"}},
        {{"t", "TAG", "TAR"}, {}, RETURNED, {.target = "t", .tag = "TAR"}},
        {{"TAR", "TAG"}, {}, RETURNED, {.target = "TAG"}},
        {{"t", "LOG", ""}, {}, RETURNED, {.target = "t", .logfile = ""}},
        {{"t", "LOG", "a=b"}, {}, RETURNED, {.target = "t", .logfile = "a=b"}},
        {{"t", "SHI"}, {"missing argument for SHIft"}, ARGUMENT_ERROR, {.target = "t"}},
        // flags: alone they switch on, and the next argument stands on its own
        {{"t", "K"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"K", "t"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "K", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "t", .keep = 1}},
        // flags with "=": the words and their shortest forms
        {{"t", "K", "K=no"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K", "K=n"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K", "K=off"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K", "K=f"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K", "K=false"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K", "K=FALSE"}, {}, RETURNED, {.target = "t"}},
        {{"t", "K=yes"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "K=y"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "K=TRUE"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "K=t"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "K=on"}, {}, RETURNED, {.target = "t", .keep = 1}},
        {{"t", "UP=Off", "R=ON"}, {}, RETURNED, {.target = "t", .raw = 1}},
        // flags with "=": rejected texts, shown lowered
        {{"t", "K=o"}, {"invalid Boolean argument 'o' for Keep"}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "K=of"},
         {"invalid Boolean argument 'of' for Keep"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "K=NOPE"},
         {"invalid Boolean argument 'nope' for Keep"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "K=Yess"},
         {"invalid Boolean argument 'yess' for Keep"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "K=1"}, {"invalid Boolean argument '1' for Keep"}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "K="}, {"invalid Boolean argument '' for Keep"}, ARGUMENT_ERROR, {.target = "t"}},
        // "=" forms of the other rows
        {{"t", "SHI=5"}, {}, RETURNED, {.target = "t", .shift = 5}},
        {{"t", "SHI", "3", "SHI="}, {}, RETURNED, {.target = "t"}},
        {{"t", "LOG=a=b"}, {}, RETURNED, {.target = "t", .logfile = "a=b"}},
        {{"TAR=t"}, {}, RETURNED, {.target = "t"}},
        {{"tar=", "x"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = ""}},
        // empty texts name no keyword
        {{""}, {}, RETURNED, {.target = ""}},
        {{"=x"}, {}, RETURNED, {.target = "=x"}},
        {{"t", ""}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "t"}},
        // integers as strtol reads them with base 0
        {{"t", "SHI", "0x10"}, {}, RETURNED, {.target = "t", .shift = 16}},
        {{"t", "SHI", "0X1f"}, {}, RETURNED, {.target = "t", .shift = 31}},
        {{"t", "SHI", "010"}, {}, RETURNED, {.target = "t", .shift = 8}},
        {{"t", "SHI", "-010"}, {}, RETURNED, {.target = "t", .shift = -8}},
        {{"t", "SHI", " 5"}, {}, RETURNED, {.target = "t", .shift = 5}},
        {{"t", "SHI", "+7"}, {}, RETURNED, {.target = "t", .shift = 7}},
        {{"t", "SHI", "08"},
         {"invalid integer argument '08' for SHIft"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "SHI", "5 "},
         {"invalid integer argument '5 ' for SHIft"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "SHI", "abc"},
         {"invalid integer argument 'abc' for SHIft"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "SHI", "0x"},
         {"invalid integer argument '0x' for SHIft"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        {{"t", "MOD", "1e3"},
         {"invalid integer argument '1e3' for MODe"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        // integers are the variable's 16 bits, and a number outside them is refused
        {{"t", "SHI", "32767"}, {}, RETURNED, {.target = "t", .shift = 32767}},
        {{"t", "SHI", "-32768"}, {}, RETURNED, {.target = "t", .shift = -32768}},
        {{"t", "SHI", "0x7FFF"}, {}, RETURNED, {.target = "t", .shift = 32767}},
        {{"t", "SHI", "-0x8000"}, {}, RETURNED, {.target = "t", .shift = -32768}},
        {{"t", "SHI", "32768"}, {O("32768", "SHIft")}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "SHI", "65535"}, {O("65535", "SHIft")}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "SHI", "0xFFFF"}, {O("0xFFFF", "SHIft")}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "SHI", "-32769"}, {O("-32769", "SHIft")}, ARGUMENT_ERROR, {.target = "t"}},
        // beyond 32 bits as well, with no system error line: the range is the message
        {{"t", "SHI", "2147483648"}, {O("2147483648", "SHIft")}, ARGUMENT_ERROR, {.target = "t"}},
        {{"t", "SHI", "99999999999999999999"},
         {O("99999999999999999999", "SHIft")},
         ARGUMENT_ERROR,
         {.target = "t"}},
        // the scan goes on after a number out of range, and the rows after it are read
        {{"SHI", "70000", "STEP", "-40000", "t", "MOD=2"},
         {O("70000", "SHIft"), O("-40000", "STEP")},
         ARGUMENT_ERROR,
         {.target = "t", .mode = 2}},
        // a text left over beyond 32 bits: no system error line either, as strtol's
        // range error depends on the width of a long
        {{"t", "SHI", "99999999999x", "u"},
         {"invalid integer argument '99999999999x' for SHIft", "too many arguments"},
         ARGUMENT_ERROR,
         {.target = "t"}},
        // a row given twice keeps the last value
        {{"t", "SHI", "1", "SHI", "2"}, {}, RETURNED, {.target = "t", .shift = 2}},
        {{"a", "TAR", "b"}, {}, RETURNED, {.target = "b"}},
        {{"a", "b"}, {"too many arguments"}, ARGUMENT_ERROR, {.target = "a"}},
        // several errors: scan order, then the pending row, then the required rows
        {{"SHI", "x", "STEP", "y", "K=maybe", "MOD", "3", "z", "q", "TAG"},
         {"invalid integer argument 'x' for SHIft", "invalid integer argument 'y' for STEP",
          "invalid Boolean argument 'maybe' for Keep", "too many arguments",
          "missing argument for TAG"},
         ARGUMENT_ERROR,
         {.target = "z", .mode = 3}},
        {{"SHI", "x", "TAG"},
         {"invalid integer argument 'x' for SHIft", "missing argument for TAG", "TARget required"},
         ARGUMENT_ERROR,
         {}},
    };
    for (const ProgramCase &c : cases) {
        SCOPED_TRACE(joined(c.args));
        // New options for each row, as a parse changes both the variables and the flags of the
        // table.
        SampleOptions options;
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        // The vector takes its own copy of the texts. Boolean values are lowered in place, and the
        // second parse below must start from the spelling in the table: "K=NOPE", not "K=nope".
        ArgVector args(texts);
        ParseOutcome out = run_parse(args, options.table);
        EXPECT_EQ(out.status, c.status);
        std::string expected = diagnostics("prog", c.messages);
        // The usage text depends on the status alone, not on there being a message: {"x",
        // "ARGS=y"} expects the usage and nothing before it.
        if (c.status == ARGUMENT_ERROR) expected += SAMPLE_USAGE;
        EXPECT_EQ(out.stderr_text, expected);
        // Compared for failed rows as well: what was converted before or after an error stays
        // stored, like mode 2 in the row with 70000 and -40000.
        EXPECT_EQ(values_of(options), c.values);
        EXPECT_EQ(out.error_after, 0) << "a diagnostic or a conversion leaves errno at 0";

        // The silent parse says the same of the same command line, and nothing.
        SampleOptions silent;
        ArgVector again(texts);
        testing::internal::CaptureStderr();
        // If the silent parse ended the process, the check inside the lambda would never be
        // reached and could not fail, so the status is tested separately below.
        int16_t status = exit_status_of([&] {
            EXPECT_EQ(try_parse_arguments(again.argv(), silent.table), c.status == RETURNED);
        });
        EXPECT_EQ(status, RETURNED) << "the silent parse never ends the process";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(values_of(silent), c.values);
        EXPECT_EQ(errno, 0);
        // Silence must last only for the one parse, since a parser left silent would swallow later
        // messages. The "prog: " prefix comes through program_name, which points into an argument
        // vector, so the vectors have to be alive at this point.
        testing::internal::CaptureStderr();
        report_diagnostic("heard");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: heard\n")
            << "after the silent parse diagnostics are written again";
    }
}

// The name is used whole, with its directory and extension, in the messages and in the usage text.
TEST_F(ParseTest, MessageCarriesTheProgramNameAsGiven) {
    SampleOptions options;
    ArgVector args{"C:\\BIN\\PROG.EXE", "SHI", "abc"};
    ParseOutcome out = run_parse(args, options.table);
    EXPECT_EQ(out.status, ARGUMENT_ERROR);
    // The longer name moves the line break of the usage text. "Usage: " and the 15 characters of
    // the name fill 22 columns, and the line up to "[TAG <tag>]" fills 71; " [K]" would reach 75,
    // past column 72, and goes to the next line. With "prog" the same pieces end at 60, so "[K]"
    // still fits at 64 and "[LOG <logfile>]" is the first to move.
    EXPECT_EQ(out.stderr_text, "C:\\BIN\\PROG.EXE: invalid integer argument 'abc' for SHIft\n"
                               "C:\\BIN\\PROG.EXE: TARget required\n" +
                                   SAMPLE_EXE_USAGE);
    // Compares pointers, not texts: program_name is element 0 itself, so it is valid only as long
    // as the argument vector.
    EXPECT_EQ(program_name, args.text(0));
}

TEST_F(ParseTest, StringValueIsTheArgumentTextItself) {
    SampleOptions options;
    ArgVector args{"prog", "today", "LOG=a.txt"};
    ASSERT_EQ(run_parse(args, options.table).status, RETURNED);
    // Both sides are char pointers, so EXPECT_EQ compares addresses. The option refers to the
    // argument's own storage, and a caller must keep the arguments alive for as long as it uses
    // the options.
    EXPECT_EQ(options.target, args.text(1));
    EXPECT_EQ(options.logfile, args.text(2) + 4); // after "LOG="
}

TEST_F(ParseTest, BooleanTextIsLoweredInPlace) {
    SampleOptions options;
    ArgVector args{"prog", "t", "K=YES", "UP=NoPe"};
    // The parse fails because "nope" is no Boolean word, yet the text is already lowered by then:
    // lowering comes before the decision to accept or refuse.
    ASSERT_EQ(run_parse(args, options.table).status, ARGUMENT_ERROR);
    EXPECT_STREQ(args.text(2), "K=yes") << "only the value after '=' is lowered";
    EXPECT_STREQ(args.text(3), "UP=nope");
}

TEST_F(ParseTest, GivenBitsRecordThisParseOnly) {
    SampleOptions options;
    ArgVector first{"prog", "t", "SHI", "1", "K"};
    ASSERT_EQ(run_parse(first, options.table).status, RETURNED);
    std::vector<bool> given;
    // Row 9 of the table has a zero name_char and ends the loop, which leaves one entry for each
    // of the nine real rows.
    for (const ArgSpec *row = options.table; row->name_char; ++row)
        given.push_back(row->flags & SPEC_GIVEN);
    // Only the positional target (row 0), SHI (row 1) and K (row 4) appeared on the command line.
    EXPECT_EQ(given,
              (std::vector<bool>{true, true, false, false, true, false, false, false, false}));

    // The same table is parsed again with one positional argument. Rows 1 and 4 still carry their
    // bits from the first parse and must lose them, or a caller would take the old options for new
    // ones.
    ArgVector second{"prog", "u"};
    ASSERT_EQ(run_parse(second, options.table).status, RETURNED);
    EXPECT_TRUE(options.table[0].flags & SPEC_GIVEN);
    EXPECT_FALSE(options.table[1].flags & SPEC_GIVEN);
    EXPECT_FALSE(options.table[4].flags & SPEC_GIVEN);
    EXPECT_EQ(options.table[0].flags & ~SPEC_GIVEN, SPEC_REQUIRED) << "other bits untouched";
}

// A process may be started without even element 0.
TEST_F(ParseTest, EmptyArgumentVector) {
    SampleOptions options;
    // The vector is the terminator alone, so element 0 is already null and the scan must not step
    // past it to a first argument.
    char *argv[] = {nullptr};
    errno = 0;
    testing::internal::CaptureStderr();
    int16_t status = exit_status_of([&] { parse_arguments(argv, options.table); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, ARGUMENT_ERROR);
    EXPECT_EQ(program_name, nullptr);
    // With a null name the message has no prefix, and the usage text leaves the name's place
    // empty, hence the two spaces after "Usage:". The break stays where it is for "prog": the line
    // ends at column 60 after "[K]", and the next piece would reach 76.
    EXPECT_EQ(err, "TARget required\n"
                   "Usage:  <target> [SHI <shift>] [STEP <step>] [TAG <tag>] [K] +\n"
                   "\t[LOG <logfile>] [UP] [R] [MOD <mode>]\n");
}

// With no table only "ARGS" is known, and no row takes a positional value.
TEST_F(ParseTest, NullTable) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> messages;
        int16_t status;
    };
    // The first "ARGS" is taken as the end of the keywords; a second one is then an ordinary text,
    // and without a row to take it there is one argument too many. "ARGS=1" fails without a
    // message, as it does with the sample table.
    const std::vector<Case> cases = {
        {{}, {}, RETURNED},
        {{"ARGS"}, {}, RETURNED},
        {{"x"}, {"too many arguments"}, ARGUMENT_ERROR},
        {{"ARGS", "x"}, {"too many arguments"}, ARGUMENT_ERROR},
        {{"ARGS=1"}, {}, ARGUMENT_ERROR},
        {{"ARGS", "ARGS"}, {"too many arguments"}, ARGUMENT_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        ArgVector args(texts);
        ParseOutcome out = run_parse(args, nullptr);
        EXPECT_EQ(out.status, c.status);
        std::string expected = diagnostics("prog", c.messages);
        // Without rows the usage text is the program name and nothing more.
        if (c.status == ARGUMENT_ERROR) expected += "Usage: prog\n";
        EXPECT_EQ(out.stderr_text, expected);
    }
}

// A table with list rows (one positional), a required keyword row and a
// hidden flag.
struct ListOptions {
    // Both chains must start out null: the values of a parse are linked in front of whatever is
    // there, and the destructor walks each chain to its null end.
    ArgListNode *files = nullptr;
    ArgListNode *includes = nullptr;
    char *output = nullptr;
    uint8_t verbose = 0;
    ArgSpec table[5] = {
        {' ', SPEC_LIST, convert_list, &files, "FILES"},
        {'i', SPEC_LIST, convert_list, &includes, "INClude"},
        {'o', SPEC_REQUIRED, convert_string, &output, "OUTput"},
        {'v', SPEC_HIDDEN, convert_bool, &verbose, "Verbose"},
        {0, 0, nullptr, nullptr, nullptr},
    };
    ListOptions() = default;
    // The table holds the addresses of this object's own members. A copy would write into the
    // original's variables, and its destructor would free the same nodes a second time.
    ListOptions(const ListOptions &) = delete;
    ListOptions &operator=(const ListOptions &) = delete;
    // Runs at the end of each row of ListRows, after the argument vector, which is declared later,
    // is already destroyed. That is harmless, as free_list does not look at the values.
    ~ListOptions() {
        free_list(files);
        free_list(includes);
    }
};

// Shows the layout of each kind of row: an optional row stands in brackets, a list is followed by
// "...", a positional row has no keyword, a required one has no brackets, and the hidden flag V
// does not appear.
constexpr const char *LIST_USAGE = "Usage: prog [<files>]... [INC <include>]... OUT <output>\n";

TEST_F(ParseTest, ListRows) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> messages;
        int16_t status;
        std::vector<std::string> files;
        std::vector<std::string> includes;
        // Says whether row 1 carries SPEC_GIVEN after the parse. It differs from having seen the
        // keyword: {"OUT", "o", "INC"} names the row but brings no value, and expects false.
        bool includes_given;
        std::string output;
    };
    // Each value is put at the head of its chain, so a and b give the chain b, a; only a parse
    // that succeeds turns the chains round at the end. That is why the failing rows expect the
    // reversed order. Texts after a list keyword go to that list until another keyword comes, and
    // then to the positional FILES row. A missing row that has a letter is reported with it,
    // "required for -o flag", unlike the positional TARget.
    const std::vector<Case> cases = {
        // the values come back in command-line order
        {{"OUT", "o", "INC", "a", "b", "c"}, {}, RETURNED, {}, {"a", "b", "c"}, true, "o"},
        {{"OUT", "o", "x", "y", "z"}, {}, RETURNED, {"x", "y", "z"}, {}, false, "o"},
        {{"INC=a", "INC=b", "OUT=o"}, {}, RETURNED, {}, {"a", "b"}, true, "o"},
        {{"INC", "a", "INC", "b"},
         {"OUTput required for -o flag"},
         ARGUMENT_ERROR,
         {},
         {"b", "a"},
         true,
         ""},
        // any keyword ends the current list row
        {{"INC", "a", "OUT", "o", "b"}, {}, RETURNED, {"b"}, {"a"}, true, "o"},
        {{"OUT", "o", "INC", "a", "ARGS", "INC"}, {}, RETURNED, {"INC"}, {"a"}, true, "o"},
        {{"INC", "a", "V", "b", "OUT", "o"}, {}, RETURNED, {"b"}, {"a"}, true, "o"},
        // a list keyword waits for no value, and is given only when one arrives
        {{"OUT", "o", "INC"}, {}, RETURNED, {}, {}, false, "o"},
        // a failed parse leaves the chains newest first
        {{"INC", "a", "b"},
         {"OUTput required for -o flag"},
         ARGUMENT_ERROR,
         {},
         {"b", "a"},
         true,
         ""},
        {{"p", "q"}, {"OUTput required for -o flag"}, ARGUMENT_ERROR, {"q", "p"}, {}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        ListOptions options;
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        ArgVector args(texts);
        ParseOutcome out = run_parse(args, options.table);
        EXPECT_EQ(out.status, c.status);
        std::string expected = diagnostics("prog", c.messages);
        if (c.status == ARGUMENT_ERROR) expected += LIST_USAGE;
        EXPECT_EQ(out.stderr_text, expected);
        EXPECT_EQ(list_values(options.files), c.files);
        EXPECT_EQ(list_values(options.includes), c.includes);
        // The masked flags are an integer that need not be 1, so they are turned into a bool
        // before the comparison.
        EXPECT_EQ(bool(options.table[1].flags & SPEC_GIVEN), c.includes_given);
        // A null output counts as an empty text here, since the failing rows never set it and
        // expect "".
        EXPECT_EQ(options.output ? options.output : "", c.output);
    }
}

// SPEC_HIDDEN only keeps a row out of the usage text. OUT is given because the table requires it,
// and "verbose" names the row by its whole word.
TEST_F(ParseTest, HiddenRowIsStillParsed) {
    ListOptions options;
    ArgVector args{"prog", "OUT", "o", "verbose"};
    ASSERT_EQ(run_parse(args, options.table).status, RETURNED);
    EXPECT_EQ(options.verbose, 1);
}

// A converter that refuses every text and reports it, so that a test can see how often the parser
// calls it. It never touches the row's variable.
bool reject_text(ArgSpec *, char *text) {
    report_diagnostic("rejected %s", text);
    return false;
}

// A value for the current list row marks the row given even when rejected,
// so no "required" message follows it.
TEST_F(ParseTest, RejectedListValueStillGivesTheRow) {
    ArgListNode *unused = nullptr;
    // One table serves all rows below, unlike in the other tables. {"REJ"} runs after rows that
    // set the given bit and still expects the "required" message, which holds only because each
    // parse clears that bit first.
    ArgSpec table[] = {
        {'r', SPEC_LIST | SPEC_REQUIRED, reject_text, &unused, "REJect"},
        {0, 0, nullptr, nullptr, nullptr},
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> messages;
    };
    // A refused value does not end the list row: after "a" is refused, "b" goes to the same
    // converter. The keyword alone does not give the row, so it is still reported as required, and
    // "x" finds no positional row to take it.
    const std::vector<Case> cases = {
        {{"REJ", "a"}, {"rejected a"}},
        {{"REJ", "a", "b"}, {"rejected a", "rejected b"}},
        {{"REJ"}, {"REJect required for -r flag"}},
        {{}, {"REJect required for -r flag"}},
        {{"x"}, {"too many arguments", "REJect required for -r flag"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        ArgVector args(texts);
        ParseOutcome out = run_parse(args, table);
        EXPECT_EQ(out.status, ARGUMENT_ERROR);
        EXPECT_EQ(out.stderr_text,
                  diagnostics("prog", c.messages) + "Usage: prog REJ <reject>...\n");
    }
}

// match_keyword returns 0 when the argument names the keyword. The required part is the capitals
// and digits wherever they stand, so "name" is enough for "fileNAME" while "file" is not.
TEST(MatchKeyword, Forms) {
    struct Case {
        const char *argument;
        const char *keyword;
        bool names;
    };
    // For "args" the required part is empty, and so is the key part of "" and of "=x"; those rows
    // make sure that two empty parts do not count as a match.
    const Case cases[] = {
        // the required part, in any case
        {"VAR", "VARiable", true},
        {"var", "VARiable", true},
        {"vAr", "VARiable", true},
        {"WD", "WDflag", true},
        {"c", "Cflag", true},
        {"svar", "SVAR", true},
        {"name", "fileNAME", true},
        {"x2", "X2go", true}, // digits belong to the required part
        // the whole word, in any case
        {"variable", "VARiable", true},
        {"VARIABLE", "VARiable", true},
        {"VaRiAbLe", "VARiable", true},
        {"wdflag", "WDflag", true},
        {"FILENAME", "fileNAME", true},
        {"x2go", "X2go", true},
        // nothing in between, nothing shorter, nothing longer
        {"V", "VARiable", false},
        {"VA", "VARiable", false},
        {"VARI", "VARiable", false},
        {"VARIAB", "VARiable", false},
        {"VARIABLEX", "VARiable", false},
        {"W", "WDflag", false},
        {"WDF", "WDflag", false},
        {"SVA", "SVAR", false},
        {"SVARS", "SVAR", false},
        {"file", "fileNAME", false},
        {"X", "X2go", false},
        {"", "VARiable", false},
        // the key part ends at the first "="
        {"VAR=x", "VARiable", true},
        {"variable=a=b", "VARiable", true},
        {"VAR==", "VARiable", true},
        {"VARI=x", "VARiable", false},
        {"=VAR", "VARiable", false},
        // a keyword without capitals is named only whole
        {"", "args", false},
        {"=x", "args", false},
        {"arg", "args", false},
        {"args", "args", true},
        {"ARGS", "args", true},
        {"ARGS=1", "args", true},
        // bytes outside A-Z and a-z are compared as they are
        {"\xC9t", "\xC9T", true},
        {"\xE9T", "\xC9T", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.argument + "' for '" + c.keyword + "'");
        // Only zero or not zero is checked, so the sign of a mismatch means nothing here.
        EXPECT_EQ(match_keyword(c.argument, c.keyword) == 0, c.names);
    }
}

TEST(CompareIgnoringCase, Differences) {
    struct Case {
        const char *a;
        const char *b;
        int16_t result;
    };
    // The exact difference is expected, not just its sign. "Z" against "a" gives 122 - 97 = 25,
    // both lowered first; "ab" against "abC" gives -67, the capital as it stands, where a lowered
    // one would give -99. "[" and "{" lie 32 apart just as "A" and "a" do, but are no letters and
    // must differ. "\xFF" against "a" gives 255 - 97 = 158, which a signed character would turn
    // into -98.
    const Case cases[] = {
        {"", "", 0},
        {"abc", "ABC", 0},
        {"VARiable", "variable", 0},
        {"ABC", "abd", 'c' - 'd'},
        {"abd", "ABC", 'd' - 'c'},
        {"Z", "a", 'z' - 'a'},
        // a text that ends: its terminator against the other's character, unlowered
        {"ab", "abC", -'C'},
        {"abC", "ab", 'C'},
        // only letters change case
        {"[", "{", '[' - '{'},
        {"\xC9", "\xE9", 0xC9 - 0xE9},
        // bytes are unsigned
        {"\xFF", "a", 0xFF - 'a'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.a + "' vs '" + c.b + "'");
        EXPECT_EQ(compare_ignoring_case(c.a, c.b), c.result);
    }
}

class ConverterTest : public testing::Test {
  protected:
    // The converters are called without a parse, which would otherwise have set the name for their
    // messages. TearDown takes it away again, so that no later test inherits it.
    void SetUp() override { program_name = "prog"; }
    void TearDown() override { program_name = nullptr; }
};

TEST_F(ConverterTest, Int) {
    constexpr bool OUT_OF_RANGE = true;
    struct Case {
        const char *text;
        bool accepted;
        int16_t value; // afterwards: 99, as before, when refused
        int error;     // errno afterwards
        bool out_of_range = false;
    };
    // strtol with base 0 decides what is left over. "" has nothing to convert and nothing left
    // over, so it counts as 0, but for " " and "-" strtol stops at the start and the text remains,
    // so they are refused. "0x" and "09" are read as 0 with "x" and "9" left; "077" is octal, 7 *
    // 8 + 7 = 63. A left-over text is reported before a range error: "99999999999x" is invalid,
    // not out of range.
    const Case cases[] = {
        // whole texts
        {"0", true, 0, 0},
        {"", true, 0, 0},
        {"\t 5", true, 5, 0},
        {"0x7fff", true, 32767, 0},
        {"-0x8000", true, -32768, 0},
        {"-32768", true, -32768, 0},
        {"077", true, 63, 0},
        {"-077", true, -63, 0},
        // outside 16 bits, and beyond 32 (no range error kept: the message says it)
        {"0xFFFF", false, 99, 0, OUT_OF_RANGE},
        {"32768", false, 99, 0, OUT_OF_RANGE},
        {"-32769", false, 99, 0, OUT_OF_RANGE},
        {"123456", false, 99, 0, OUT_OF_RANGE},
        {"2147483647", false, 99, 0, OUT_OF_RANGE},
        {"-2147483648", false, 99, 0, OUT_OF_RANGE},
        {"2147483648", false, 99, 0, OUT_OF_RANGE},
        {"4294967296", false, 99, 0, OUT_OF_RANGE}, // 0 if cut to 32 bits
        {"4294967295", false, 99, 0, OUT_OF_RANGE}, // -1 if cut to 32 bits
        {"65536", false, 99, 0, OUT_OF_RANGE},      // 0 if cut to 16 bits
        {"99999999999999999999", false, 99, 0, OUT_OF_RANGE},
        {"-99999999999999999999", false, 99, 0, OUT_OF_RANGE},
        // texts left over
        {"12abc", false, 99, 0},
        {"5\n", false, 99, 0},
        {"0x", false, 99, 0},
        {"-", false, 99, 0},
        {" ", false, 99, 0},
        {"09", false, 99, 0},
        {"99999999999x", false, 99, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // A value that no row converts to, so that a refused text can be seen to leave the
        // variable alone.
        int16_t value = 99;
        ArgSpec row{'c', 0, convert_int, &value, "DIFference"};
        std::string text = c.text;
        // strtol sets errno on an error but does not clear it on success, so a converter that
        // relied on the old value would let this one through.
        errno = EINVAL; // not ours: cleared before converting
        testing::internal::CaptureStderr();
        bool accepted = convert_int(&row, text.data());
        // Saved at once, because fetching the captured text may change errno.
        int error = errno;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.error);
        if (c.accepted)
            EXPECT_EQ(err, "");
        else if (c.out_of_range)
            EXPECT_EQ(err, std::string("prog: integer argument '") + c.text +
                               "' for DIFference outside -32768..32767\n");
        else
            EXPECT_EQ(err, std::string("prog: invalid integer argument '") + c.text +
                               "' for DIFference\n");
    }
}

TEST_F(ConverterTest, Bool) {
    struct Case {
        const char *text;
        bool accepted;
        uint8_t value;
        const char *lowered;
    };
    // The start of a word is enough for "false", as "fal" shows, but "on" and "off" must be whole:
    // "o" could be either, and "of" is refused too. In the last row only the S is lowered, the
    // byte before it being no letter from A to Z.
    const Case cases[] = {
        {"Y", true, 1, "y"},        {"no", true, 0, "no"},        {"TrUe", true, 1, "true"},
        {"fal", true, 0, "fal"},    {"ON", true, 1, "on"},        {"OFF", true, 0, "off"},
        {"o", false, 7, "o"},       {"OF", false, 7, "of"},       {"", false, 7, ""},
        {"yes!", false, 7, "yes!"}, {"\xC9S", false, 7, "\xC9s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // Neither 0 nor 1, so a refused text that wrote to the variable would show.
        uint8_t value = 7;
        ArgSpec row{'x', 0, convert_bool, &value, "Cflag"};
        std::string text = c.text;
        testing::internal::CaptureStderr();
        bool accepted = convert_bool(&row, text.data());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(value, c.value);
        // Holds for refused texts as well, and the message quotes the lowered text because the
        // same buffer is printed.
        EXPECT_EQ(text, c.lowered);
        EXPECT_EQ(err, c.accepted ? std::string()
                                  : std::string("prog: invalid Boolean argument '") + c.lowered +
                                        "' for Cflag\n");
    }
}

TEST_F(ConverterTest, StringAndEndOfKeywords) {
    char *value = nullptr;
    ArgSpec row{'d', 0, convert_string, &value, "DOW"};
    char text[] = "mon";
    EXPECT_TRUE(convert_string(&row, text));
    // Compares addresses: the converter stores the pointer it was given and makes no copy.
    EXPECT_EQ(value, text);

    // This row has no variable, hence the null pointer. The converter refuses any value and says
    // nothing, in keeping with the failure without a message that the parse tests expect for
    // "ARGS=y".
    ArgSpec end{'-', 0, end_of_keywords, nullptr, "ARGS"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(end_of_keywords(&end, text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ReverseLists, EveryListRow) {
    // The lengths 0 to 3 cover an empty chain, a single node, a plain swap and a chain with a
    // middle node.
    for (int n = 0; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ArgListNode *list = nullptr;
        ArgListNode *other = nullptr;
        ArgSpec table[] = {
            {'a', SPEC_LIST, convert_list, &list, "Alpha"},
            {'b', 0, convert_list, &other, "Beta"}, // no SPEC_LIST: left alone
            {0, 0, nullptr, nullptr, nullptr},
        };
        std::vector<std::string> texts = {"one", "two", "three"};
        std::vector<std::string> expected;
        // Both rows get the same values in the same order, so both chains start newest first. For
        // n = 3 they read three, two, one, and any difference later comes from SPEC_LIST alone.
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(convert_list(&table[0], texts[i].data()));
            ASSERT_TRUE(convert_list(&table[1], texts[i].data()));
            expected.push_back(texts[i]);
        }
        reverse_lists(table);
        EXPECT_EQ(list_values(list), expected);
        EXPECT_EQ(list_values(other), std::vector<std::string>(expected.rbegin(), expected.rend()));
        // A second call turns the chain back to newest first. The reversal does not notice that it
        // was already done, so a parse must run it exactly once.
        reverse_lists(table);
        EXPECT_EQ(list_values(list), std::vector<std::string>(expected.rbegin(), expected.rend()));
        free_list(list);
        free_list(other);
    }
    // A null table must be accepted, as a parse may run without one; the check is that the call
    // returns.
    reverse_lists(nullptr);
}

} // namespace
