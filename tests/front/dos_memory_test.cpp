// With DOS memory, as KORVEL.COM has it, ENVtype 1 and 2 hand each variable
// to the environment writers: upper-cased, in the run's order, no batch file.
// Here the memory is an image of nested interpreters.
#include <ostream>
#include <string>

#include "front_support.h"
#include "image_fixture.h"

namespace {

const std::string SHELL_TEXT = "PATH=C:\\DOS||";
const std::string ROOT_TEXT = "COMSPEC=C:\\COMMAND.COM||";

struct WriterCase {
    const char *label;
    const char *envtype;
    uint16_t shell_paragraphs;
    std::string shell_after; // SHELL_ENV from offset 0, '|' for NUL
    std::string root_after;
    int16_t status;
    std::string err;
};

// A case shows as its label in the test log.
void PrintTo(const WriterCase &c, std::ostream *os) {
    *os << c.label;
}

const WriterCase WRITER_CASES[] = {
    {"parent", "1", 8, "PATH=C:\\DOS|TODAYF=SAME|TODAY=0605|TODAY2=0606|||", ROOT_TEXT, 0, ""},
    {"root", "2", 8, SHELL_TEXT, "COMSPEC=C:\\COMMAND.COM|TODAYF=SAME|TODAY=0605|TODAY2=0606|||", 0,
     ""},
    // the writer's failure ends the run: the main and the second variable never come
    {"parent too small after the first", "1", 2, "PATH=C:\\DOS|TODAYF=SAME|||", ROOT_TEXT, 4,
     "Environment overflow - not modified\n"},
};

class WriterTest : public FrontTest, public testing::WithParamInterface<WriterCase> {};

TEST_P(WriterTest, StoresThroughTheWriters) {
    const WriterCase &c = GetParam();
    ImageFixture image(nested_shells(SHELL_TEXT, c.shell_paragraphs, ROOT_TEXT, 8));
    test_platform().memory = &image.memory();
    test_platform().file_result = FILE_DATE_OK;
    test_platform().file_packed_date = dos_date(1991, 6, 5);
    RunOutcome r = run({"today", "ENV", c.envtype, "SVAR", "1", "FILE", "x"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(show_bytes(image.bytes("SHELL_ENV")).substr(0, c.shell_after.size()), c.shell_after);
    EXPECT_EQ(show_bytes(image.bytes("ROOT_ENV")).substr(0, c.root_after.size()), c.root_after);
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Run, WriterTest, testing::ValuesIn(WRITER_CASES), CaseName());

} // namespace
