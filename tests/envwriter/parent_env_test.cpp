// The parent update over images of nested interpreters: the program KORVEL,
// started by SHELL, whose block SHELL_ENV is the one to be rewritten.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosmem/layout.h"
#include "env_test_support.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"
#include "failing_malloc.h"

namespace {

const char ROOT_TEXT[] = "COMSPEC=C:\\COMMAND.COM||";

struct BlockCase {
    const char *what;
    std::string text; // SHELL_ENV before, '|' for NUL, padded with fill
    uint16_t paragraphs;
    char fill;
    std::string name;
    std::string value;
    // the strings from offset 0, the closing empty string and the tail (the
    // count word and what it counts); the rest keeps its bytes
    std::string written;
    int16_t status = RETURNED;
    std::string message = "";
};

const std::string LONG_VALUE(65530, 'v');
const char OVERFLOW[] = "Environment overflow - not modified\n";

// With fill '~' the word after the closing empty string is 7E7Eh, no count:
// it becomes 0, the last two bytes of "||||".
const BlockCase block_cases[] = {
    // replacing
    {"replaces the entry where it stands", "PATH=C:\\DOS|NAME=old|TEMP=C:\\T||", 3, '~', "NAME",
     "x", "PATH=C:\\DOS|NAME=x|TEMP=C:\\T||||"},
    {"a longer value moves the later strings on", "A=1|NAME=o|B=2||", 2, '~', "NAME", "longer",
     "A=1|NAME=longer|B=2||||"},
    {"only the first of two is replaced", "NAME=a|X=1|NAME=b||", 2, '~', "NAME", "c",
     "NAME=c|X=1|NAME=b||||"},
    {"the key is upper-cased, the entry keeps the name as passed", "A=1|NAME=old||", 2, '~', "name",
     "v", "A=1|name=v||||"},
    // appending
    {"without an entry of the name it follows the last string", "PATH=C:\\DOS||", 2, '~', "NAME",
     "0605", "PATH=C:\\DOS|NAME=0605||||"},
    {"a lower-case entry is not matched and stays", "name=x||", 2, '~', "NAME", "1",
     "name=x|NAME=1||||"},
    {"longer names are not matched", "NAMEX=1|NAME2=2||", 2, '~', "NAME", "v",
     "NAMEX=1|NAME2=2|NAME=v||||"},
    {"an entry without = is not matched", "NAME|A=1||", 2, '~', "NAME", "v", "NAME|A=1|NAME=v||||"},
    {"an empty value keeps the variable", "A=1||", 2, '~', "NAME", "", "A=1|NAME=||||"},
    // empty blocks
    {"an empty block gets the entry at offset 0", "", 1, 0, "NAME", "v", "NAME=v||||"},
    {"free space after an empty first string is not taken for strings", "|OLD=1||", 2, '~', "NAME",
     "v", "NAME=v||||"},
    // the tail: a count of 0 or 1 and the name it counts move with the end of
    // the strings; anything else becomes a count of 0
    {"a program name moves down with a shorter value", "A=1|NAME=old||\x01|C:\\P.COM|", 3, '~',
     "NAME", "x", "A=1|NAME=x||\x01|C:\\P.COM|"},
    {"a program name moves up with a longer value", "A=1|NAME=o||\x01|C:\\P.COM|", 3, '~', "NAME",
     "longer", "A=1|NAME=longer||\x01|C:\\P.COM|"},
    {"a new entry goes before the closing string and the name", "A=1||\x01|4DOS|", 2, '~', "NAME",
     "v", "A=1|NAME=v||\x01|4DOS|"},
    {"an empty program name is a name", "A=1||\x01||", 2, '~', "NAME", "v", "A=1|NAME=v||\x01||"},
    // regression: FreeCOM 0.84 moved 64 KB on the next SET after a stale
    // byte had become the high byte of the count
    {"a count of 0 before stale bytes (FreeCOM 0.84's)",
     "COMSPEC=A:\\COMMAND.COM||||\xFD\xFF\xFF\xB0 \xAA\xFE\xC9", 3, '\xFE', "V", "0229",
     "COMSPEC=A:\\COMMAND.COM|V=0229||||"},
    {"stale FEh bytes after the closing string", "A=1||", 2, '\xFE', "NAME", "v", "A=1|NAME=v||||"},
    {"a count of 2 becomes 0", "A=1||\x02|X|Y|", 2, '~', "NAME", "v", "A=1|NAME=v||||"},
    {"a count with a high byte becomes 0", "A=1||\x01\x01X|", 2, '~', "NAME", "v",
     "A=1|NAME=v||||"},
    {"a name that runs past the block becomes a count of 0", "A=1||\x01|", 2, 'N', "NAME", "v",
     "A=1|NAME=v||||"},
    {"a count word cut off by the block's end becomes 0", "A=123456789012||", 1, '~', "A", "1",
     "A=1||||"},
    // capacity: the strings, the closing empty string and the tail fill the
    // block at most
    {"the strings and a count of 0 fill the block exactly", "X=123456789||", 2, '~', "NAME",
     "ABCDEFGHIJK", "X=123456789|NAME=ABCDEFGHIJK||||"},
    {"one byte more is refused", "X=123456789||", 2, '~', "NAME", "ABCDEFGHIJKL", "", 4, OVERFLOW},
    {"the strings and a program name fill the block exactly", "X=1||\x01|P.COM|", 2, '~', "NAME",
     "ABCDEFGHIJKLM", "X=1|NAME=ABCDEFGHIJKLM||\x01|P.COM|"},
    {"the program name counts: one byte more is refused", "X=1||\x01|P.COM|", 2, '~', "NAME",
     "ABCDEFGHIJKLMN", "", 4, OVERFLOW},
    {"an empty block's empty string counts one byte: one byte stays free", "", 1, 0, "NAME",
     "ABCDEF", "NAME=ABCDEF||||"},
    {"an empty block's empty string counts one byte: refused at an exact fit", "", 1, 0, "NAME",
     "ABCDEFG", "", 4, OVERFLOW},
    {"a replacement is measured with the new value", "A=1|NAME=o||", 2, '~', "NAME",
     "ABCDEFGHIJKLMNOPQRST", "", 4, OVERFLOW},
    // regression: a 16-bit sum wrapped past the check and wrote beyond the block
    {"a value near 64 KB cannot wrap the sum", "A=1||", 2, '~', "NAME", LONG_VALUE, "", 4,
     OVERFLOW},
    // blocks that cannot be read
    {"a string running to the end of the block", "A=1|BBBB", 1, '~', "NAME", "v", "", 6,
     "Environment block damaged - not modified\n"},
    {"the last NUL at the end, no closing empty string", "A=1|BCDEFGHIJKL|", 1, '~', "NAME", "v",
     "", 6, "Environment block damaged - not modified\n"},
    {"a block of 0 paragraphs", "", 0, '~', "NAME", "v", "", 5,
     "Cannot allocate memory for environment block"},
    {"a block of 1000h paragraphs is 0 bytes long", "", 0x1000, 0, "NAME", "v", "", 5,
     "Cannot allocate memory for environment block"},
};

TEST(ParentEnvTest, BlockCases) {
    for (const BlockCase &c : block_cases) {
        SCOPED_TRACE(c.what);
        ImageFixture f(nested_shells(c.text, c.paragraphs, ROOT_TEXT, 4, c.fill));
        std::string before = f.bytes("SHELL_ENV");
        ASSERT_EQ(f.bytes(f.segment("SHELL_ENV"), 0, c.paragraphs * 16u),
                  block_text(c.text, c.paragraphs * 16u, c.fill));
        std::string root_before = f.bytes("ROOT_ENV");

        WriterRun run =
            run_writer([&] { return parent_env_set(f.memory(), c.name.c_str(), c.value.c_str()); });

        if (c.status == RETURNED) {
            std::string written = nul_text(c.written);
            expect_stored(run, f.bytes("SHELL_ENV"), overlay(before, written));
            // one pass from offset 0 over exactly the bytes rewritten
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < written.size(); ++i)
                expected.push_back(linear_address(f.segment("SHELL_ENV"), 0) + i);
            EXPECT_EQ(f.writes(), expected);
        } else {
            expect_ended(run, c.status, c.message);
            EXPECT_EQ(f.bytes("SHELL_ENV"), before);
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{}) << "nothing written before a failure";
        }
        EXPECT_EQ(f.bytes("ROOT_ENV"), root_before);
    }
}

// Which block the update finds, by the multiplex answer, the DOS version and
// the PSP and MCB words.
struct LocationCase {
    const char *what;
    DosVersion dos;
    std::string shell_env; // SHELL's env_segment: a label, "" for 0
    std::string answer;    // who answers the multiplex query with AX 44DDh, "" nobody
    std::string owner;     // owner of SHELL_ENV's MCB
    std::string updated;   // the block that receives the entry; "" status 2
    bool handler = true;   // INT 2Fh has one; false: its vector is 0000:0000
};

const LocationCase location_cases[] = {
    {"the parent's env_segment", {6, 22}, "SHELL_ENV", "", "SHELL", "SHELL_ENV"},
    // env_segment 0: under 3.20 and older the block after the parent's own
    {"DOS 3.20 takes the block after the parent", {3, 20}, "", "", "SHELL", "SHELL_ENV"},
    {"DOS 2.11 takes the block after the parent", {2, 11}, "", "", "SHELL", "SHELL_ENV"},
    {"DOS 3.30 keeps segment 0", {3, 30}, "", "", "SHELL", ""},
    {"DOS 5.00 keeps segment 0", {5, 0}, "", "", "SHELL", ""},
    {"the block after must be the parent's too", {3, 20}, "", "", "ROOT", ""},
    // the multiplex answer
    {"an answer for another PSP is ignored", {6, 22}, "SHELL_ENV", "ROOT", "SHELL", "SHELL_ENV"},
    {"an answer for the parent is taken", {6, 22}, "SHELL_ENV", "SHELL", "SHELL", "SHELL_ENV"},
    {"after an answer for the parent, segment 0 stays 0 under 3.20",
     {3, 20},
     "",
     "SHELL",
     "SHELL",
     ""},
    {"an answer for another PSP leaves the 3.20 rule in force",
     {3, 20},
     "",
     "ROOT",
     "SHELL",
     "SHELL_ENV"},
    // regression: under MS-DOS 2.00 the INT 2Fh vector is 0000:0000 and the
    // query jumped into the interrupt table; with no handler nobody is asked,
    // so an answer that would have counted is never seen
    {"MS-DOS 2.00: no handler, no query", {2, 0}, "", "SHELL", "SHELL", "SHELL_ENV", false},
    {"no handler under DOS 6 either", {6, 22}, "SHELL_ENV", "ROOT", "SHELL", "SHELL_ENV", false},
    // the owner check
    {"a block owned by another program", {6, 22}, "SHELL_ENV", "", "ROOT", ""},
    {"the root's block is not the parent's", {6, 22}, "ROOT_ENV", "", "SHELL", ""},
    // regression: the parent's own block passes the owner check and held its PSP
    {"the parent's own block is not an environment", {6, 22}, "SHELL", "", "SHELL", ""},
};

TEST(ParentEnvTest, LocationCases) {
    for (const LocationCase &c : location_cases) {
        SCOPED_TRACE(c.what);
        Situation s = nested_shells("A=1||", 2, "B=2||", 2);
        s.dos = c.dos;
        s.blocks[block_index(s, "SHELL")].links.env = c.shell_env;
        s.blocks[block_index(s, "SHELL_ENV")].owner = c.owner;
        s.alternative_shell = c.answer;
        s.multiplex_handler = c.handler;
        ImageFixture f(s);
        std::string root_before = f.bytes("ROOT_ENV"), shell_before = f.bytes("SHELL_ENV");
        std::string psp_before = f.bytes(f.segment("SHELL"), 0, 0x100);

        WriterRun run = run_writer([&] { return parent_env_set(f.memory(), "NAME", "v"); });

        if (c.handler) {
            EXPECT_EQ(f.image().query_count, 1u);
            EXPECT_EQ(f.image().query_ax, 0xD44D);
            EXPECT_EQ(f.image().query_bx, 0x0000);
        } else {
            EXPECT_EQ(f.image().query_count, 0u) << "INT 2Fh through a null vector";
        }
        if (c.updated.empty()) {
            expect_ended(run, 2, "Cannot locate environment\n");
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
        } else {
            std::string before = c.updated == "ROOT_ENV" ? root_before : shell_before;
            std::string first = c.updated == "ROOT_ENV" ? "B=2|" : "A=1|";
            expect_stored(run, f.bytes(c.updated), overlay(before, nul_text(first + "NAME=v||||")));
            EXPECT_EQ(f.writes_outside(c.updated), "");
        }
        EXPECT_EQ(f.bytes(f.segment("SHELL"), 0, 0x100), psp_before);
        if (c.updated != "ROOT_ENV") {
            EXPECT_EQ(f.bytes("ROOT_ENV"), root_before);
        }
    }
}

// Blocks the update never takes, whatever their owner says: each row once
// reached the write.
struct RefusedCase {
    const char *what;
    void (*arrange)(Situation &s);
    void (*poke)(ImageFixture &f); // after the layout, or null
};

const RefusedCase refused_cases[] = {
    {"the program is its own parent: its own copy vanishes when it ends",
     [](Situation &s) {
         BlockSpec &korvel = s.blocks[block_index(s, "KORVEL")];
         korvel.links.parent = "";
         korvel.links.env = "KORVEL_ENV";
         s.blocks.insert(s.blocks.begin() + block_index(s, "KORVEL") + 1,
                         environment("KORVEL_ENV", "KORVEL", 2, "A=1||"));
         s.blocks.back().paragraphs -= 3;
     },
     nullptr},
    {"a block whose size covers the program's PSP", [](Situation &) {},
     [](ImageFixture &f) { f.poke_word(f.mcb("SHELL_ENV"), MCB_SIZE, 0x40); }},
    {"a block that begins with a PSP signature", [](Situation &) {},
     [](ImageFixture &f) { f.poke_word(f.segment("SHELL_ENV"), 0, PSP_SIGNATURE); }},
};

TEST(ParentEnvTest, RefusedBlocks) {
    for (const RefusedCase &c : refused_cases) {
        SCOPED_TRACE(c.what);
        Situation s = nested_shells("A=1||", 2, "B=2||", 2);
        c.arrange(s);
        ImageFixture f(s);
        if (c.poke) c.poke(f);
        f.forget_writes();

        WriterRun run = run_writer([&] { return parent_env_set(f.memory(), "NAME", "v"); });

        expect_ended(run, 2, "Cannot locate environment\n");
        EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
    }
}

// A recorded segment of 0 is checked like any other, its MCB read at FFFFh;
// but even when the bytes there name the parent, the block at 0000:0000 is
// the interrupt vector table and is never taken for an environment (this
// case once rewrote it).
TEST(ParentEnvTest, SegmentZeroIsNeverWritten) {
    Situation s = nested_shells("A=1||", 2, "B=2||", 2);
    s.dos = {3, 30};
    s.blocks[block_index(s, "SHELL")].links.env = "";
    ImageFixture f(s);
    f.place_mcb(0xFFFF, MCB_SIGNATURE_MORE, f.segment("SHELL"), 2);
    f.poke(0x0000, 0, nul_text("Z=9||"));
    f.forget_writes();

    WriterRun run = run_writer([&] { return parent_env_set(f.memory(), "NAME", "v"); });

    expect_ended(run, 2, "Cannot locate environment\n");
    EXPECT_EQ(f.bytes(0x0000, 0, 5), nul_text("Z=9||"));
    EXPECT_TRUE(f.writes().empty());
}

// Each call reads what the one before left: three new names in a row.
TEST(ParentEnvTest, ThreeCallsPlaceTheirEntriesInOrder) {
    ImageFixture f(nested_shells("PATH=C:\\DOS||", 4, ROOT_TEXT, 4, '~'));
    std::string before = f.bytes("SHELL_ENV");
    // (name, value, the strings after the call)
    const struct {
        const char *name;
        const char *value;
        const char *strings;
    } calls[] = {
        {"TODAYF", "NEWER", "PATH=C:\\DOS|TODAYF=NEWER||||"},
        {"TODAY", "910603", "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603||||"},
        {"TODAY2", "910610", "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603|TODAY2=910610||||"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        WriterRun run =
            run_writer([&] { return parent_env_set(f.memory(), call.name, call.value); });
        // each call writes over the one before; bytes past the tail stay
        expect_stored(run, f.bytes("SHELL_ENV"), overlay(before, nul_text(call.strings)));
    }
    EXPECT_EQ(f.writes_outside("SHELL_ENV"), "");
}

// Every allocation, in the order the update takes them, may fail: the run
// ends with its status, nothing is written and nothing is left allocated.
TEST(ParentEnvTest, AllocationFailures) {
    const struct {
        const char *what;
        int16_t status;
        const char *message;
    } failures[] = {
        {"the working copy", 5, "Cannot allocate memory for environment block"},
        {"the new entry", 1, "Out of memory"},
    };
    {
        ImageFixture f(nested_shells("A=1|NAME=old||", 2, ROOT_TEXT, 4, '~'));
        std::string before = f.bytes("SHELL_ENV");
        long seen = 0;
        WriterRun run = run_writer([&] {
            fail_malloc_after(-1);
            int16_t result = parent_env_set(f.memory(), "NAME", "v");
            seen = mallocs_seen();
            return result;
        });
        expect_stored(run, f.bytes("SHELL_ENV"), overlay(before, nul_text("A=1|NAME=v||||")));
        EXPECT_EQ(seen, 2) << "one per row of the table";
    }
    for (long i = 0; i < 2; ++i) {
        SCOPED_TRACE(failures[i].what);
        ImageFixture f(nested_shells("A=1|NAME=old||", 2, ROOT_TEXT, 4, '~'));
        std::string before = f.bytes("SHELL_ENV");
        testing::internal::CaptureStderr();
        fail_malloc_after(i);
        int16_t status = exit_status_of([&] { parent_env_set(f.memory(), "NAME", "v"); });
        fail_malloc_after(-1);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, failures[i].status);
        EXPECT_EQ(message, failures[i].message);
        EXPECT_EQ(f.bytes("SHELL_ENV"), before);
        EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
    }
}

} // namespace
