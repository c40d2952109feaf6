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

// The removal moves the later bytes, the tail included, down; the entry goes
// at the closing NUL, the closing NUL and the tail after it; zeros fill the
// rest of the block. With fill '~' the word after the closing empty string is
// 7E7Eh, no count: it becomes 0.
const BlockCase block_cases[] = {
    // removing and appending
    {"an existing entry of another length moves to the end", "A=1|NAME=old|B=2||", 2, '~', "NAME",
     "newer", "A=1|B=2|NAME=newer|" + std::string(13, '|')},
    {"one of the same length takes its place, nothing after it moves", "A=1|NAME=old|B=2||", 2, '~',
     "NAME", "new", "A=1|NAME=new|B=2|" + std::string(15, '|')},
    {"without a match the entry is appended, the free space zeroed", "A=1|B=2||", 2, '~', "NAME",
     "v", "A=1|B=2|NAME=v|" + std::string(17, '|')},
    {"of two entries only the first is removed", "NAME=a|X=1|NAME=b||", 2, '~', "NAME", "cc",
     "X=1|NAME=b|NAME=cc|" + std::string(13, '|')},
    {"of two entries only the first is replaced in its place", "NAME=a|X=1|NAME=b||", 2, '~',
     "NAME", "c", "NAME=c|X=1|NAME=b|" + std::string(14, '|')},
    {"a lower-case entry is not matched and stays", "name=x||", 2, '~', "NAME", "1",
     "name=x|NAME=1|" + std::string(18, '|')},
    {"the key keeps the case of the name", "NAME=x||", 2, '~', "name", "1",
     "NAME=x|name=1|" + std::string(18, '|')},
    {"a name holding = gives the key up to its first =", "A=1|C=2||", 2, '~', "A=B", "V",
     "C=2|A=B=V|" + std::string(22, '|')},
    {"an empty value keeps the variable", "NAME=old|A=1||", 2, '~', "NAME", "",
     "A=1|NAME=|" + std::string(22, '|')},
    {"an empty block gets the entry at offset 0", "", 1, 0, "NAME", "v", "NAME=v||||||||||"},
    // the tail: a count of 0 or 1 and the name it counts move with the end of
    // the strings; anything else becomes a count of 0
    {"a program name moves down with the removal and up with the entry",
     "A=1|NAME=old|B=2||\x01|C:\\P.COM|", 3, '~', "NAME", "newer",
     "A=1|B=2|NAME=newer||\x01|C:\\P.COM|" + std::string(17, '|')},
    {"a new entry goes before the closing string and the name", "A=1||\x01|4DOS|", 2, '~', "NAME",
     "v", "A=1|NAME=v||\x01|4DOS|" + std::string(13, '|')},
    // regression: FreeCOM 0.84 moved 64 KB on the next SET after a stale
    // byte had become the high byte of the count
    {"a count of 0 before stale bytes (FreeCOM 0.84's)",
     "COMSPEC=A:\\COMMAND.COM||||\xFD\xFF\xFF\xB0 \xAA\xFE\xC9", 3, '\xFE', "V", "0229",
     "COMSPEC=A:\\COMMAND.COM|V=0229|" + std::string(18, '|')},
    {"a count of 2 becomes 0", "A=1||\x02|X|Y|", 2, '~', "NAME", "v",
     "A=1|NAME=v|" + std::string(21, '|')},
    {"a name that runs past the block becomes a count of 0", "A=1||\x01|", 2, 'N', "NAME", "v",
     "A=1|NAME=v|" + std::string(21, '|')},
    // space: the entry and its NUL, the closing NUL and the tail, from the
    // closing NUL E up to L
    {"entry + 4 = L - E fits exactly", "X=1234567||", 2, '~', "NAME", "ABCDEFGHIJKLM",
     "X=1234567|NAME=ABCDEFGHIJKLM||||"},
    // regression: the old entry was taken out and written before the new one
    // was found too long, so the variable lost its value
    {"one byte short: the old entry stays, nothing written", "NAME=o|X=1234567||", 2, '~', "NAME",
     "ABCDEFGHIJKLMN", "NAME=o|X=1234567||" + std::string(14, '~'), 7, NO_SPACE},
    {"one byte short without an old entry: nothing written", "", 1, 0, "NAME", "ABCDEFGH",
     "||||||||||||||||", 7, NO_SPACE},
    {"an empty block fits entry + 4 = L exactly", "", 1, 0, "NAME", "ABCDEFG", "NAME=ABCDEFG||||"},
    {"the program name counts: an exact fit", "X=1||\x01|P.COM|", 2, '~', "NAME", "ABCDEFGHIJKLM",
     "X=1|NAME=ABCDEFGHIJKLM||\x01|P.COM|"},
    {"the program name counts: one byte short, nothing written", "NAME=o|X=1||\x01|P.COM|", 2, '~',
     "NAME", "ABCDEFGHIJKLMNOPQRS", "NAME=o|X=1||\x01|P.COM|" + std::string(12, '~'), 7, NO_SPACE},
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

// KORVEL's own break segment, with its own environment block after it (the
// copy DOS made for it) and the free memory FREE after that.
void korvel_breaks_to(Situation &s, const char *segment) {
    BlockSpec &korvel = s.blocks[block_index(s, "KORVEL")];
    korvel.links.breaks_to = segment;
    korvel.links.env = "KORVEL_ENV";
    s.blocks.insert(s.blocks.begin() + block_index(s, "KORVEL") + 1,
                    environment("KORVEL_ENV", "KORVEL", 2, "A=1||"));
    s.blocks.back().paragraphs -= 3;
    s.blocks.back().label = "FREE";
}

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
    // the program's own block is a copy that vanishes when it ends
    {"the walk ends at the program itself", [](Situation &s) { korvel_breaks_to(s, ""); }, nullptr,
     ""},
    {"the program's break segment lies below the chain",
     [](Situation &s) { korvel_breaks_to(s, "0070h"); }, nullptr, ""},
    {"the program's break segment lies in its own block",
     [](Situation &s) { korvel_breaks_to(s, "KORVEL+10h"); }, nullptr, ""},
    {"the program's break segment lies in a free block",
     [](Situation &s) { korvel_breaks_to(s, "FREE"); }, nullptr, ""},
    {"a shell whose break segment leads back to the program (a cycle)", none,
     [](ImageFixture &f) { break_to_code_of(f, "SHELL", "KORVEL"); }, ""},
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
    // regression: the walk went on to an owner that holds no PSP
    {"one whose block's owner holds no PSP ends the walk at the PSP that named it",
     [](Situation &s) {
         // FAKE looks like a root that records FAKE_ENV, but without CD 20h
         s.blocks.insert(s.blocks.begin() + block_index(s, "KORVEL") + 1,
                         data_block("FAKE", "FAKE", 0x10));
         s.blocks.insert(s.blocks.begin() + block_index(s, "FAKE") + 1,
                         environment("FAKE_ENV", "FAKE", 2, "F=1||"));
         s.blocks.back().paragraphs -= 0x14;
         s.blocks[block_index(s, "SHELL")].links.breaks_to = "FAKE+1h";
     },
     [](ImageFixture &f) {
         f.poke_word(f.segment("FAKE"), PSP_BREAK_SEGMENT, f.segment("FAKE"));
         f.poke_word(f.segment("FAKE"), PSP_ENV_SEGMENT, f.segment("FAKE_ENV"));
     },
     "SHELL_ENV"},
    {"one inside the shell's own block names the shell",
     [](Situation &s) { s.blocks[block_index(s, "SHELL")].links.breaks_to = "SHELL+10h"; }, nullptr,
     "SHELL_ENV"},
    {"one inside a free block ends the walk at the PSP that named it",
     [](Situation &s) {
         s.blocks[block_index(s, "SHELL")].links.breaks_to = "FREE";
         s.blocks.back().label = "FREE";
     },
     nullptr, "SHELL_ENV"},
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
    {"a recorded block that begins with a PSP signature", none,
     [](ImageFixture &f) { f.poke_word(f.segment("ROOT_ENV"), 0, PSP_SIGNATURE); }, ""},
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

// FreeCOM loaded high: the root's PSP and its environment lie in upper
// memory, and the programs it starts (low) save its code segment. While they
// run, the upper memory blocks are off DOS's chain; the list of lists + 66h
// names where they begin (DOS 5 and later, FreeDOS).
struct HighCase {
    const char *what;
    DosVersion dos;
    bool linked;      // the upper memory blocks linked into DOS's chain
    bool upper_named; // the list of lists + 66h names them; else FFFFh
    bool child;       // KORVEL runs in a COMMAND /C child, low
    bool found;       // ROOT_ENV takes the entry; else status 8
};

const HighCase high_cases[] = {
    {"unlinked, as while a program runs", {7, 10}, false, true, false, true},
    {"linked, as under LH", {7, 10}, true, true, false, true},
    {"from a COMMAND /C child", {7, 10}, false, true, true, true},
    {"no upper memory named: no shell found", {7, 10}, false, false, false, false},
    {"DOS 4.00 knows no upper memory", {4, 0}, false, true, false, false},
    {"DOS 4.00, linked", {4, 0}, true, true, false, true},
};

Situation shell_loaded_high(const HighCase &c) {
    Situation s;
    s.dos = c.dos;
    std::string shell = c.child ? "CHILD" : "ROOT";
    if (c.child)
        s.blocks.push_back(
            program("CHILD", {.parent = "CHILD", .breaks_to = "ROOT+10h", .env = "CHILD_ENV"}));
    if (c.child) s.blocks.push_back(environment("CHILD_ENV", "CHILD", 4, "C=1||"));
    s.blocks.push_back(
        program("KORVEL", {.parent = shell, .breaks_to = shell + "+10h", .paragraphs = 0x100}));
    // conventional memory ends at 9FFEh
    uint32_t used = s.first_mcb;
    for (const BlockSpec &b : s.blocks)
        used += 1u + b.paragraphs;
    s.blocks.push_back(free_block(static_cast<uint16_t>(0x9FFF - used - 1)));
    s.blocks.back().signature = c.linked ? MCB_SIGNATURE_MORE : MCB_SIGNATURE_LAST;
    // upper memory: a system block over the video memory, then the shell
    s.blocks.push_back(data_block("VIDEO", "0008h", 0x2000));
    s.blocks.push_back(program("ROOT", {.breaks_to = "0070h", .env = "ROOT_ENV"}));
    s.blocks.push_back(free_block(0x100));
    s.blocks.push_back(environment("ROOT_ENV", "ROOT", 4, "PATH=.||"));
    s.running = "KORVEL";
    if (c.upper_named) s.upper_memory = "VIDEO";
    return s;
}

TEST(RootEnvTest, ShellLoadedHigh) {
    for (const HighCase &c : high_cases) {
        SCOPED_TRACE(c.what);
        ImageFixture f(shell_loaded_high(c));
        ASSERT_EQ(f.mcb("VIDEO"), 0x9FFF);
        std::string before = f.bytes("ROOT_ENV");

        WriterRun run = run_writer([&] { return root_env_set(f.memory(), "NAME", "v"); });

        if (c.found) {
            std::string expected = nul_text("PATH=.|NAME=v||||");
            expected.resize(f.length("ROOT_ENV"), '\0');
            expect_stored(run, f.bytes("ROOT_ENV"), expected);
            EXPECT_EQ(f.writes_outside("ROOT_ENV"), "");
        } else {
            expect_ended(run, 8, NO_ROOT);
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
        }
    }
}

// The key buffer holds 254 name bytes; what counts is the name up to its
// first "=", the part that goes into the key.
// As deep as shells can nest: 150 COMMAND /C levels, each shell's program in
// its smallest block with an environment of its own, fill conventional
// memory about as a real machine's would (640 KB over some 4 KB a shell).
// The walk must reach the root from the bottom of all of them.
TEST(RootEnvTest, TheWalkReachesTheRootThroughDeepNesting) {
    constexpr int DEPTH = 150;
    Situation s;
    s.blocks = {program("ROOT", {.env = "ROOT_ENV"}), environment("ROOT_ENV", "ROOT", 2, "A=1||")};
    std::string above = "ROOT";
    for (int i = 0; i < DEPTH; ++i) {
        std::string shell = "SHELL" + std::to_string(i);
        s.blocks.push_back(program(
            shell,
            {.parent = above, .breaks_to = above, .env = shell + "_ENV", .paragraphs = 0x10}));
        s.blocks.push_back(environment(shell + "_ENV", shell, 1, "B=2||"));
        above = shell;
    }
    s.blocks.push_back(program("KORVEL", {.parent = above, .breaks_to = above}));
    s.blocks.push_back(free_block(0x100));
    s.running = "KORVEL";
    ImageFixture f(s);
    WriterRun run = run_writer([&] { return root_env_set(f.memory(), "NAME", "v"); });
    expect_stored(run, f.bytes("ROOT_ENV"), block_text("A=1|NAME=v||||", 32, '\0'));
    EXPECT_EQ(f.writes_outside("ROOT_ENV"), "");
}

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
    ImageFixture f(nested_shells(SHELL_TEXT, 2, "PATH=C:\\DOS||\x01|C:\\P.COM|", 4, '~'));
    // (name, value, the block after the call, up to zeros to its end): a new
    // name goes after the last string, the program name after the closing
    // NUL moves up with it
    const struct {
        const char *name;
        const char *value;
        const char *block;
    } calls[] = {
        {"TODAYF", "NEWER", "PATH=C:\\DOS|TODAYF=NEWER||\x01|C:\\P.COM|"},
        {"TODAY", "910603", "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603||\x01|C:\\P.COM|"},
        {"TODAY2", "910610",
         "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910603|TODAY2=910610||\x01|C:\\P.COM|"},
        // a replacement of the same length takes the old one's place
        {"TODAY", "910604",
         "PATH=C:\\DOS|TODAYF=NEWER|TODAY=910604|TODAY2=910610||\x01|C:\\P.COM|"},
        // one of another length moves to the end
        {"TODAYF", "SAME", "PATH=C:\\DOS|TODAY=910604|TODAY2=910610|TODAYF=SAME||\x01|C:\\P.COM|"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        WriterRun run = run_writer([&] { return root_env_set(f.memory(), call.name, call.value); });
        std::string expected = nul_text(call.block);
        expected.resize(f.length("ROOT_ENV"), '\0');
        expect_stored(run, f.bytes("ROOT_ENV"), expected);
    }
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
