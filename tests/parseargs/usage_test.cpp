/*
 * Pins the exact text print_usage writes to stderr for a table of ArgSpec rows: how a row becomes
 * a piece, and where lines break with " +" and a tab. The tests set the globals program_name and
 * usage_line_width, build a table that ends in a row with a zero name_char, and compare the
 * captured output as a whole. The fixture saves both globals before a test and puts them back
 * after it, so a test may change them freely.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_support.h"
#include "parseargs/parseargs.h"

namespace {

class UsageTest : public testing::Test {
  protected:
    // Only the name gets a fixed value here. The width keeps its current setting, and the tests
    // that don't set it count on 72.
    void SetUp() override {
        saved_name_ = program_name;
        saved_width_ = usage_line_width;
        program_name = "prog";
    }
    // Runs after a failed expectation too. It also drops pointers into strings local to a test
    // body, which are gone by this time.
    void TearDown() override {
        program_name = saved_name_;
        usage_line_width = saved_width_;
    }

    // Each call opens and closes its own capture, so a test can print several times and gets only
    // the latest text. Captures of stderr can't be nested.
    static std::string usage_of(const ArgSpec *table) {
        testing::internal::CaptureStderr();
        print_usage(table);
        return testing::internal::GetCapturedStderr();
    }

  private:
    const char *saved_name_ = nullptr;
    int16_t saved_width_ = 0;
};

// The longer name moves the break one piece on.
TEST_F(UsageTest, SampleTableExamples) {
    SampleOptions options;
    program_name = "C:\\BIN\\PROG.EXE";
    EXPECT_EQ(usage_of(options.table), SAMPLE_EXE_USAGE);
    // The same table printed again must start from a fresh column, with nothing carried over from
    // the first call.
    program_name = "prog";
    EXPECT_EQ(usage_of(options.table), SAMPLE_USAGE);
}

TEST_F(UsageTest, WidthIsHonoured) {
    SampleOptions options;
    // The tab counts as 8 columns and the closing " +" is not counted. The second line is 8 + 13
    // for STEP, 1 + 11 for TAG and 1 + 3 for K, which makes 37 and still fits.
    usage_line_width = 37;
    EXPECT_EQ(usage_of(options.table), "Usage: prog <target> [SHI <shift>] +\n"
                                       "\t[STEP <step>] [TAG <tag>] [K] +\n" // ends at 37
                                       "\t[LOG <logfile>] [UP] [R] +\n"
                                       "\t[MOD <mode>]\n");
}

// Each kind of row on its own: with a program name that leaves the piece
// ending exactly at column 72 it stays on the line, one character more breaks
// before it. That pins the counted length to the written one.
TEST_F(UsageTest, PieceOfEachKindEndsAtTheWidth) {
    struct Case {
        ArgSpec row;
        std::string piece;
    };
    const std::vector<Case> cases = {
        // positional rows show the value name
        {{' ', SPEC_REQUIRED, convert_string, nullptr, "VARiable"}, "<variable>"},
        {{' ', 0, convert_string, nullptr, "VARiable"}, "[<variable>]"},
        {{' ', SPEC_REQUIRED | SPEC_LIST, convert_list, nullptr, "FILES"}, "<files>..."},
        {{' ', SPEC_LIST, convert_list, nullptr, "FILES"}, "[<files>]..."},
        {{' ', SPEC_REQUIRED, convert_bool, nullptr, "Flag"}, "<flag>"},
        // keyword rows show the capitals, then the value name unless a flag
        {{'c', SPEC_REQUIRED, convert_int, nullptr, "DIFference"}, "DIF <difference>"},
        {{'c', 0, convert_int, nullptr, "DIFference"}, "[DIF <difference>]"},
        {{'x', SPEC_REQUIRED, convert_bool, nullptr, "WDflag"}, "WD"},
        {{'x', 0, convert_bool, nullptr, "Cflag"}, "[C]"},
        {{'x', SPEC_LIST, convert_bool, nullptr, "Cflag"}, "[C]..."},
        {{'i', SPEC_REQUIRED | SPEC_LIST, convert_list, nullptr, "INClude"}, "INC <include>..."},
        {{'i', SPEC_LIST, convert_list, nullptr, "INClude"}, "[INC <include>]..."},
        {{'m', 0, convert_string, nullptr, "fileNAME"}, "[NAME <filename>]"},
        {{'x', 0, convert_string, nullptr, "X2go"}, "[X <x2go>]"}, // only letters are capitals
        {{'z', 0, convert_string, nullptr, "\xC9T"}, "[T <\xC9t>]"},
        // no capitals: the whole keyword is shown
        {{'n', 0, convert_string, nullptr, "name"}, "[name <name>]"},
        {{'q', 0, convert_bool, nullptr, "quiet"}, "[quiet]"},
        {{' ', 0, convert_string, nullptr, "file"}, "[<file>]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.piece);
        ArgSpec table[] = {c.row, {0, 0, nullptr, nullptr, nullptr}};
        // Takes off 7 for "Usage: " and 1 for the space before the piece. For "[C]" the name is 61
        // long, and 7 + 61 + 1 + 3 = 72.
        std::string name(72 - 7 - 1 - c.piece.size(), 'p');
        program_name = name.c_str();
        EXPECT_EQ(usage_of(table), "Usage: " + name + " " + c.piece + "\n");
        std::string longer = name + "p";
        program_name = longer.c_str();
        EXPECT_EQ(usage_of(table), "Usage: " + longer + " +\n\t" + c.piece + "\n");
    }
}

// Hidden rows go first, in the middle and last, since each place could leave a stray space, a
// doubled separator or an early break.
TEST_F(UsageTest, HiddenRowsLeaveNoTrace) {
    SampleOptions options;
    ArgSpec hidden = {'h', SPEC_HIDDEN, convert_string, nullptr, "HIDden"};
    std::vector<ArgSpec> table;
    table.push_back(hidden);
    // Positional rows have a blank as name_char, which is not zero, so they don't end the copy.
    for (const ArgSpec *row = options.table; row->name_char; ++row) {
        table.push_back(*row);
        if (row->keyword == std::string("STEP")) table.push_back(hidden); // before the break
    }
    table.push_back(hidden);
    table.push_back({0, 0, nullptr, nullptr, nullptr});
    EXPECT_EQ(usage_of(table.data()), SAMPLE_USAGE);

    // With nothing to show, the line ends right after the name, just as for an empty table.
    ArgSpec only_hidden[] = {hidden, hidden, {0, 0, nullptr, nullptr, nullptr}};
    EXPECT_EQ(usage_of(only_hidden), "Usage: prog\n");
}

TEST_F(UsageTest, EmptyTable) {
    ArgSpec empty[] = {{0, 0, nullptr, nullptr, nullptr}};
    EXPECT_EQ(usage_of(empty), "Usage: prog\n");
    EXPECT_EQ(usage_of(nullptr), "Usage: prog\n");
    // A null name prints as nothing, but the space after "Usage:" stays.
    program_name = nullptr;
    EXPECT_EQ(usage_of(empty), "Usage: \n");
}

// A piece wider than the line goes after a break all the same, and the next
// piece breaks again.
TEST_F(UsageTest, OverWidePiece) {
    // With its angle brackets the piece is 82 wide, more than a whole line. It must get one break
    // before it and not a second one in search of room.
    std::string keyword(80, 'x');
    ArgSpec table[] = {
        {' ', SPEC_REQUIRED, convert_string, nullptr, keyword.c_str()},
        {'q', 0, convert_bool, nullptr, "Quiet"},
        {0, 0, nullptr, nullptr, nullptr},
    };
    program_name = "P";
    EXPECT_EQ(usage_of(table), "Usage: P +\n\t<" + keyword + "> +\n\t[Q]\n");
}

TEST_F(UsageTest, ProgramNameTooLongForAnyPiece) {
    SampleOptions options;
    // "Usage: " and the name already take 77 columns, so the break comes before the first piece.
    // Counting then restarts at the tab: the pieces up to [K] reach column 60, and the LOG piece
    // would end at 76.
    std::string name(70, 'n');
    program_name = name.c_str();
    EXPECT_EQ(usage_of(options.table),
              "Usage: " + name +
                  " +\n"
                  "\t<target> [SHI <shift>] [STEP <step>] [TAG <tag>] [K] +\n"
                  "\t[LOG <logfile>] [UP] [R] [MOD <mode>]\n");

    // far beyond what a 16-bit column holds
    std::string huge(40000, 'n');
    // The column after the name is 40007. Held in a signed 16-bit counter it would wrap to a
    // negative number, and the flag would seem to fit on the line.
    program_name = huge.c_str();
    ArgSpec flag[] = {{'x', 0, convert_bool, nullptr, "Cflag"}, {0, 0, nullptr, nullptr, nullptr}};
    EXPECT_EQ(usage_of(flag), "Usage: " + huge + " +\n\t[C]\n");
}

// The work texts hold 511 characters: a longer keyword is cut there.
TEST_F(UsageTest, KeywordsCutAt511Characters) {
    struct Case {
        std::string keyword;
        std::string piece;
    };
    // The limit applies to the capitals and to the lowercased value name separately, not to the
    // finished piece, which can reach 1 + 511 + 2 + 511 + 2 = 1027 characters. The first two cases
    // sit on either side of the limit: 511 characters pass whole, and of 512 the last is lost. In
    // the mixed case all 300 capitals remain, while the value name keeps 300 + 211 letters.
    const std::vector<Case> cases = {
        {"K" + std::string(510, 'w'), "[K <k" + std::string(510, 'w') + ">]"},
        {"K" + std::string(511, 'w'), "[K <k" + std::string(510, 'w') + ">]"},
        {std::string(300, 'A') + std::string(300, 'b'),
         "[" + std::string(300, 'A') + " <" + std::string(300, 'a') + std::string(211, 'b') + ">]"},
        {std::string(600, 'A'), "[" + std::string(511, 'A') + " <" + std::string(511, 'a') + ">]"},
        {std::string(600, 'n'), "[" + std::string(511, 'n') + " <" + std::string(511, 'n') + ">]"},
    };
    program_name = "P";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyword.size());
        // The short flag after the long row shows that the cut text still ends properly and that
        // the next piece breaks as usual.
        ArgSpec table[] = {
            {'k', 0, convert_string, nullptr, c.keyword.c_str()},
            {'q', 0, convert_bool, nullptr, "Quiet"},
            {0, 0, nullptr, nullptr, nullptr},
        };
        EXPECT_EQ(usage_of(table), "Usage: P +\n\t" + c.piece + " +\n\t[Q]\n");
    }
}

} // namespace
