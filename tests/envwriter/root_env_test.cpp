// The root update over images of nested interpreters: the walk over saved
// Ctrl-Break segments from KORVEL through SHELL ends at ROOT, whose recorded
// block ROOT_ENV is edited in place.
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

const char SHELL_TEXT[] = "PATH=C:\\DOS||";
const char NO_SPACE[] = "Not enough environment space";
const char DAMAGED[] = "Environment block damaged - not modified\n";
const char NO_ROOT[] = "Cannot locate root environment\n";

struct BlockCase {
    const char *what;
    std::string text; // ROOT_ENV before, '|' for NUL, padded with fill
    uint16_t paragraphs;
    char fill;
    std::string name;
    std::string value;
    std::string after; // the whole block afterwards
    int16_t status = RETURNED;
    std::string message = "";
};

// The removal moves the later bytes down and zeros the bytes it frees at the
// end; the entry goes at the closing NUL; the last two bytes become 0.
const BlockCase block_cases[] = {
    // removing and appending
    {"an existing entry moves to the end", "A=1|NAME=old|B=2||", 2, '~', "NAME", "new",
     "A=1|B=2|NAME=new||~~~~~|||||||||"},
    {"without a match the entry is appended, the last two bytes zeroed", "A=1|B=2||", 2, '~',
     "NAME", "v", "A=1|B=2|NAME=v||~~~~~~~~~~~~~~||"},
    {"of two entries only the first is removed", "NAME=a|X=1|NAME=b||", 2, '~', "NAME", "c",
     "X=1|NAME=b|NAME=c||~~~~~~|||||||"},
    {"a lower-case entry is not matched and stays", "name=x||", 2, '~', "NAME", "1",
     "name=x|NAME=1||~~~~~~~~~~~~~~~||"},
    {"the key keeps the case of the name", "NAME=x||", 2, '~', "name", "1",
     "NAME=x|name=1||~~~~~~~~~~~~~~~||"},
    {"a name holding = gives the key up to its first =", "A=1|C=2||", 2, '~', "A=B", "V",
     "C=2|A=B=V||~~~~~~~~~~~~~~~~~||||"},
    {"an empty value keeps the variable", "NAME=old|A=1||", 2, '~', "NAME", "",
     "A=1|NAME=||~~~~~~~~~~~~|||||||||"},
    {"an empty block gets the entry at offset 0", "", 1, 0, "NAME", "v", "NAME=v||||||||||"},
    // space: the entry and two NULs from the closing NUL E up to L
    {"entry + 2 = L - E fits exactly", "X=1234567||", 2, '~', "NAME", "ABCDEFGHIJKLMNO",
     "X=1234567|NAME=ABCDEFGHIJKLMNO||"},
    {"one byte short: the old entry is gone all the same", "NAME=o|X=1234567||", 2, '~', "NAME",
     "ABCDEFGHIJKLMNOP", "X=1234567||~~~~~~~~~~~~~~|||||||", 7, NO_SPACE},
    {"one byte short without an old entry: nothing written", "", 1, 0, "NAME", "ABCDEFGHIJ",
     "||||||||||||||||", 7, NO_SPACE},
    {"an empty block fits entry + 2 = L exactly", "", 1, 0, "NAME", "ABCDEFGHI",
     "NAME=ABCDEFGHI||"},
    // blocks that cannot be read
    {"a string running to the end of the block", "A=1|BBBB", 1, '~', "NAME", "v",
     "A=1|BBBB~~~~~~~~", 6, DAMAGED},
    {"the last NUL at the end, no closing empty string", "A=1|BCDEFGHIJKL|", 1, '~', "NAME", "v",
     "A=1|BCDEFGHIJKL|", 6, DAMAGED},
    {"a block of 0 paragraphs", "", 0, 0, "NAME", "v", "", 6, DAMAGED},
};

TEST(RootEnvTest, BlockCases) {
    for (const BlockCase &c : block_cases) {
        SCOPED_TRACE(c.what);
        ImageFixture f(nested_shells(SHELL_TEXT, 2, c.text, c.paragraphs, c.fill));
        std::string shell_before = f.bytes("SHELL_ENV");
        std::string before = f.bytes("ROOT_ENV");
        ASSERT_EQ(before, block_text(c.text, c.paragraphs * 16u, c.fill));
        ASSERT_EQ(nul_text(c.after).size(), before.size()) << "the row's block length";

        WriterRun run =
            run_writer([&] { return root_env_set(f.memory(), c.name.c_str(), c.value.c_str()); });

        if (c.status == RETURNED) {
            expect_stored(run, f.bytes("ROOT_ENV"), nul_text(c.after));
        } else {
            expect_ended(run, c.status, c.message);
            EXPECT_EQ(show_bytes(f.bytes("ROOT_ENV")), show_bytes(nul_text(c.after)));
        }
        EXPECT_EQ(f.writes_outside("ROOT_ENV"), "");
        if (f.bytes("ROOT_ENV") == before) {
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{}) << "an unchanged block is not written";
        }
        EXPECT_EQ(f.bytes("SHELL_ENV"), shell_before);
    }
}

// Which block the update finds, by the saved Ctrl-Break segments, the block
// the root's PSP records and, without one, the paragraphs above the root.
struct LocationCase {
    const char *what;
    void (*arrange)(Situation &s);
    void (*poke)(ImageFixture &f); // after the layout, or null
    std::string updated;           // the label, "" for status 8
};

void none(Situation &) {}

void no_recorded_block(Situation &s) {
    s.blocks[block_index(s, "ROOT")].links.env = "";
}

// FreeCOM saves its code segment, inside its own block, in the programs it
// starts, and the kernel's segment (below the chain) in its own PSP.
void break_to_code_of(ImageFixture &f, const char *program, const char *shell) {
    f.poke_word(f.segment(program), PSP_BREAK_SEGMENT, segment_add(f.segment(shell), 0x10));
}

const LocationCase location_cases[] = {
    {"the walk ends at the PSP that names itself", none, nullptr, "ROOT_ENV"},
    {"break segments are followed, not parents",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = ""; }, nullptr,
     "SHELL_ENV"},
    {"the walk ends at the program itself",
     [](Situation &s) {
         s.blocks[block_index(s, "KORVEL")].links.breaks_to = "";
         s.blocks.insert(s.blocks.begin() + block_index(s, "KORVEL") + 1,
                         environment("KORVEL_ENV", "KORVEL", 2, "A=1||"));
         s.blocks.back().paragraphs -= 3;
     },
     nullptr, "KORVEL_ENV"},
    // a break segment without a PSP signature
    {"one below the chain ends the walk at the root (FreeDOS's kernel)",
     [](Situation &s) { s.blocks[0].links.breaks_to = "0070h"; }, nullptr, "ROOT_ENV"},
    {"one below the chain ends the walk at a shell",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = "0070h"; }, nullptr,
     "SHELL_ENV"},
    {"the root's code segment leads to the root (FreeCOM)",
     [](Situation &s) { s.blocks[0].links.breaks_to = "0070h"; },
     [](ImageFixture &f) { break_to_code_of(f, "SHELL", "ROOT"); }, "ROOT_ENV"},
    {"the program's own parent's code segment leads on (FreeCOM started KORVEL)",
     [](Situation &s) { s.blocks[0].links.breaks_to = "0070h"; },
     [](ImageFixture &f) {
         break_to_code_of(f, "KORVEL", "SHELL");
         break_to_code_of(f, "SHELL", "ROOT");
     },
     "ROOT_ENV"},
    {"one inside an environment block leads to its owner",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = "ROOT_ENV"; }, nullptr,
     "ROOT_ENV"},
    {"one inside the shell's own block names the shell",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = "SHELL+10h"; }, nullptr,
     "SHELL_ENV"},
    {"one inside a free block ends the walk at the PSP that named it",
     [](Situation &s) {
         s.blocks[block_index(s, "SHELL")].links.breaks_to = "FREE";
         s.blocks.back().label = "FREE";
     },
     nullptr, "SHELL_ENV"},
    {"one inside the program's own block ends the walk at the PSP that named it", none,
     [](ImageFixture &f) { break_to_code_of(f, "SHELL", "KORVEL"); }, "SHELL_ENV"},
    {"one past the end of the chain ends the walk",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = "B000h"; }, nullptr,
     "SHELL_ENV"},
    {"the chain stops at a paragraph that is no MCB", none,
     [](ImageFixture &f) {
         break_to_code_of(f, "SHELL", "ROOT");
         memory_image_poke(&f.image(), f.mcb("ROOT"), MCB_SIGNATURE, 'x');
     },
     "SHELL_ENV"},
    {"the chain begins where DOS says", none,
     [](ImageFixture &f) {
         break_to_code_of(f, "SHELL", "ROOT");
         f.image().first_mcb = f.mcb("SHELL");
     },
     "SHELL_ENV"},
    {"a cyclic break chain", [](Situation &s) { s.blocks[0].links.breaks_to = "SHELL"; }, nullptr,
     ""},
    {"a cycle through code segments", [](Situation &s) { s.blocks[0].links.breaks_to = "0070h"; },
     [](ImageFixture &f) {
         break_to_code_of(f, "SHELL", "ROOT");
         break_to_code_of(f, "ROOT", "SHELL");
     },
     ""},
    // the block the root records
    {"a stray 'M' paragraph of the root above it loses to the recorded block", none,
     [](ImageFixture &f) {
         f.place_mcb(segment_add(f.segment("ROOT"), 0x11), 'M', f.segment("ROOT"), 1);
     },
     "ROOT_ENV"},
    {"a batch control block between the root's block and its environment (MS-DOS)",
     [](Situation &s) {
         s.blocks.insert(s.blocks.begin() + 1, data_block("BATCH", "ROOT", 3));
         s.blocks.back().paragraphs -= 4;
     },
     nullptr, "ROOT_ENV"},
    {"a recorded 'Z' block is taken (FreeDOS keeps the root's last)",
     [](Situation &s) {
         BlockSpec env = s.blocks[block_index(s, "ROOT_ENV")];
         s.blocks.erase(s.blocks.begin() + static_cast<long>(block_index(s, "ROOT_ENV")));
         s.blocks.back().paragraphs -= static_cast<uint16_t>(env.paragraphs + 1);
         s.blocks.push_back(env);
     },
     nullptr, "ROOT_ENV"},
    {"a recorded block of another owner",
     [](Situation &s) { s.blocks[block_index(s, "ROOT_ENV")].owner = "SHELL"; }, nullptr, ""},
    {"a recorded block without an MCB in front", none,
     [](ImageFixture &f) { memory_image_poke(&f.image(), f.mcb("ROOT_ENV"), MCB_SIGNATURE, 'x'); },
     ""},
    {"a recorded block that is the root's own",
     [](Situation &s) { s.blocks[0].links.env = "ROOT"; }, nullptr, ""},
    // the upward scan, when the root records no block
    {"no recorded block: the first 'M' paragraph owned by the root wins", no_recorded_block,
     [](ImageFixture &f) {
         f.place_mcb(segment_add(f.segment("ROOT"), 0x11), 'M', f.segment("ROOT"), 1);
     },
     "FAKE"},
    {"no recorded block: the root's block above it", no_recorded_block, nullptr, "ROOT_ENV"},
    {"no recorded block: a 'Z' paragraph never passes",
     [](Situation &s) {
         no_recorded_block(s);
         s.blocks[block_index(s, "ROOT_ENV")].signature = MCB_SIGNATURE_LAST;
         s.blocks.insert(s.blocks.begin() + block_index(s, "SHELL_ENV") + 1,
                         data_block("ROOT_DATA", "ROOT", 1));
         s.blocks.back().paragraphs -= 2;
     },
     nullptr, "ROOT_DATA"},
    {"no recorded block and no 'M' paragraph of the root up to FFFFh",
     [](Situation &s) {
         no_recorded_block(s);
         s.blocks[block_index(s, "ROOT_ENV")].owner = "SHELL";
     },
     nullptr, ""},
    // regression: blocks over a PSP of the walk were edited
    {"a block inside the root's PSP", no_recorded_block,
     [](ImageFixture &f) {
         f.place_mcb(segment_add(f.segment("ROOT"), 2), 'M', f.segment("ROOT"), 1);
     },
     ""},
    {"a block whose size covers the later PSPs", none,
     [](ImageFixture &f) { f.poke_word(f.mcb("ROOT_ENV"), MCB_SIZE, 0x0800); }, ""},
};

TEST(RootEnvTest, LocationCases) {
    for (const LocationCase &c : location_cases) {
        SCOPED_TRACE(c.what);
        Situation s = nested_shells(SHELL_TEXT, 2, "B=2||", 2);
        c.arrange(s);
        ImageFixture f(s);
        if (c.poke) c.poke(f);
        uint16_t fake = segment_add(f.segment("ROOT"), 0x12);
        std::vector<std::string> psps;
        for (uint16_t psp : f.psp_segments())
            psps.push_back(f.bytes(psp, 0, PSP_BYTES));
        std::string root_before = f.bytes("ROOT_ENV");

        WriterRun run = run_writer([&] { return root_env_set(f.memory(), "NAME", "v"); });

        if (c.updated.empty()) {
            expect_ended(run, 8, NO_ROOT);
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
        } else if (c.updated == "FAKE") {
            expect_stored(run, f.bytes(fake, 0, 16), nul_text("NAME=v||||||||||"));
            EXPECT_EQ(f.writes_outside(fake, 16), "");
        } else {
            // where in the block depends on the case: the last string is what counts
            expect_returned(run);
            std::vector<std::string> strings = env_strings(f.bytes(c.updated));
            ASSERT_FALSE(strings.empty());
            EXPECT_EQ(strings.back(), "NAME=v") << show_bytes(f.bytes(c.updated));
            EXPECT_EQ(f.writes_outside(c.updated), "");
        }
        if (c.updated != "ROOT_ENV") {
            EXPECT_EQ(f.bytes("ROOT_ENV"), root_before);
        }
        for (size_t i = 0; i < psps.size(); ++i)
            EXPECT_EQ(f.bytes(f.psp_segments()[i], 0, PSP_BYTES), psps[i]) << "PSP " << i;

        // The parent update reads no break segment: SHELL started KORVEL in
        // every row.
        f.forget_writes();
        std::string shell_before = f.bytes("SHELL_ENV");
        expect_returned(run_writer([&] { return parent_env_set(f.memory(), "P", "1"); }));
        EXPECT_EQ(env_strings(f.bytes("SHELL_ENV")).back(), "P=1");
        EXPECT_EQ(f.writes_outside("SHELL_ENV"), "");
    }
}

// The key buffer holds 254 name bytes; what counts is the name up to its
// first "=", the part that goes into the key.
TEST(RootEnvTest, NameLengthLimit) {
    const struct {
        std::string name;
        int16_t status;
    } names[] = {
        {std::string(254, 'N'), RETURNED},
        {std::string(255, 'N'), 9},
        {"ABC=" + std::string(300, 'N'), RETURNED},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name.size());
        ImageFixture f(nested_shells(SHELL_TEXT, 2, "A=1||", 0x30));
        std::string before = f.bytes("ROOT_ENV");
        WriterRun run = run_writer([&] { return root_env_set(f.memory(), n.name.c_str(), "v"); });
        if (n.status == RETURNED) {
            expect_stored(run, f.bytes("ROOT_ENV").substr(0, 4 + n.name.size() + 4),
                          nul_text("A=1|") + n.name + nul_text("=v||"));
        } else {
            expect_ended(run, 9, "Variable name too long - not modified\n");
            EXPECT_EQ(f.bytes("ROOT_ENV"), before);
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
        }
    }
}

// Each call finds the block as the calls before it left it.
TEST(RootEnvTest, ThreeCallsThenAReplacement) {
    ImageFixture f(nested_shells(SHELL_TEXT, 2, "PATH=C:\\DOS||", 4, '~'));
    std::string before = f.bytes("ROOT_ENV");
    // (name, value, the strings after the call): a new name is appended with
    // its closing NUL, the block's last two bytes become zeros, and the bytes
    // between stay as they were
    const struct {
        const char *name;
        const char *value;
        const char *strings;
    } appends[] = {
        {"TODAYF", "NEWER", "PATH=C:\\DOS|TODAYF=NEWER||"},
        {"TODAY", "910603", "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603||"},
        {"TODAY2", "910610", "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603|TODAY2=910610||"},
    };
    for (const auto &call : appends) {
        SCOPED_TRACE(call.name);
        WriterRun run = run_writer([&] { return root_env_set(f.memory(), call.name, call.value); });
        std::string expected = overlay(before, nul_text(call.strings));
        expected.replace(expected.size() - 2, 2, 2, '\0');
        expect_stored(run, f.bytes("ROOT_ENV"), expected);
    }
    EXPECT_EQ(show_bytes(f.bytes("ROOT_ENV")),
              "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603|TODAY2=910610||~~~~~~~~~||");
    // a replacement moves the entry to the end and clears what lies behind it
    WriterRun run = run_writer([&] { return root_env_set(f.memory(), "TODAY", "910604"); });
    expect_stored(run, f.bytes("ROOT_ENV"),
                  nul_text("PATH=C:\\DOS|TODAYF=NEWER|TODAY2=910610|TODAY=910604||") +
                      std::string(11, '\0'));
    EXPECT_EQ(f.writes_outside("ROOT_ENV"), "");
}

TEST(RootEnvTest, AllocationFailures) {
    const char *what[] = {"the entry", "the working copy"};
    {
        ImageFixture f(nested_shells(SHELL_TEXT, 2, "NAME=old||", 2));
        long seen = 0;
        WriterRun run = run_writer([&] {
            fail_malloc_after(-1);
            int16_t result = root_env_set(f.memory(), "NAME", "v");
            seen = mallocs_seen();
            return result;
        });
        // the entry moves to the end, and the block behind it is cleared
        expect_stored(run, f.bytes("ROOT_ENV"), nul_text("NAME=v||") + std::string(24, '\0'));
        EXPECT_EQ(seen, 2) << "one per row";
    }
    for (long i = 0; i < 2; ++i) {
        SCOPED_TRACE(what[i]);
        ImageFixture f(nested_shells(SHELL_TEXT, 2, "NAME=old||", 2));
        std::string before = f.bytes("ROOT_ENV");
        testing::internal::CaptureStderr();
        fail_malloc_after(i);
        int16_t status = exit_status_of([&] { root_env_set(f.memory(), "NAME", "v"); });
        fail_malloc_after(-1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Out of memory");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(f.bytes("ROOT_ENV"), before);
        EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
    }
}

} // namespace
