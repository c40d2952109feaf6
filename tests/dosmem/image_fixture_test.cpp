// The builder lays out what the description says; the writers' tests rely on it.
#include "image_fixture.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "dosmem/layout.h"

namespace {

TEST(ImageFixtureTest, NestedShellsFormOneChainEndingInZ) {
    // Block and text sizes are picked to be checked by hand: SHELL_ENV gets 2 paragraphs, and the
    // fill '~' tells padding apart from the NULs of the text.
    Situation s = nested_shells("PATH=C:\\DOS||", 2, "COMSPEC=C:\\COMMAND.COM||", 4, '~');
    ImageFixture f(s);
    const DosMemory &m = f.memory();

    // Walking the chain by sizes meets every block in order and ends at A000h.
    uint16_t mcb = s.first_mcb;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        SCOPED_TRACE(s.blocks[i].label);
        // Stops the test at the first mismatch, because the next step takes its size from this MCB
        // and would otherwise follow unrelated bytes.
        ASSERT_EQ(f.mcb_segments()[i], mcb);
        uint8_t expected = i + 1 == s.blocks.size() ? MCB_SIGNATURE_LAST : MCB_SIGNATURE_MORE;
        EXPECT_EQ(mcb_signature(m, mcb), expected);
        // The size word leaves out the MCB's own paragraph, hence the + 1: a block of 20h
        // paragraphs with its MCB at 0700h has the next MCB at 0721h.
        mcb = segment_add(mcb, static_cast<uint16_t>(mcb_size(m, mcb) + 1));
    }
    EXPECT_EQ(mcb, 0xA000);

    uint16_t root = f.segment("ROOT"), shell = f.segment("SHELL"), korvel = f.segment("KORVEL");
    EXPECT_EQ(root, s.first_mcb + 1);
    EXPECT_EQ(f.psp_segments(), (std::vector<uint16_t>{root, shell, korvel}));
    EXPECT_EQ(f.memory().current_psp(f.memory().context), korvel);

    // PSP words, as raw little-endian bytes at 10h, 16h and 2Ch
    struct Links {
        uint16_t psp, breaks_to, parent, env;
    };
    const Links links[] = {
        {root, root, root, f.segment("ROOT_ENV")},
        {shell, root, root, f.segment("SHELL_ENV")},
        {korvel, shell, shell, 0},
    };
    for (const Links &l : links) {
        EXPECT_EQ(f.bytes(l.psp, 0, 2), "\xCD\x20");
        EXPECT_EQ(memory_image_peek_word(&f.image(), l.psp, 0x10), l.breaks_to);
        EXPECT_EQ(memory_image_peek_word(&f.image(), l.psp, 0x16), l.parent);
        EXPECT_EQ(memory_image_peek_word(&f.image(), l.psp, 0x2C), l.env);
        EXPECT_EQ(mcb_owner(m, mcb_of_block(l.psp)), l.psp);
    }

    EXPECT_EQ(mcb_owner(m, f.mcb("SHELL_ENV")), shell);
    EXPECT_EQ(f.length("SHELL_ENV"), 32);
    // Two paragraphs are 32 bytes: 11 characters, 2 NULs, then 19 fill bytes.
    EXPECT_EQ(show_bytes(f.bytes("SHELL_ENV")), "PATH=C:\\DOS||~~~~~~~~~~~~~~~~~~~");
    EXPECT_EQ(f.writes(), std::vector<uint32_t>{}) << "laying out is not logged";
}

TEST(ImageFixtureTest, ReferencesMayBeHexSegmentsOrInsideABlockAndTheQueriesAreSet) {
    Situation s = nested_shells("||", 1, "||", 1);
    s.blocks[block_index(s, "ROOT")].links.breaks_to = "0070h";
    // Changes to the situation have to come before the fixture is constructed, since that is when
    // references are resolved. With ROOT at 0701h this one becomes 0711h.
    s.blocks[block_index(s, "SHELL")].links.breaks_to = "ROOT+10h";
    s.alternative_shell = "SHELL";
    s.dos = {3, 30};
    ImageFixture f(s);
    EXPECT_EQ(psp_break_segment(f.memory(), f.segment("ROOT")), 0x0070);
    MultiplexAnswer a = f.memory().multiplex_query(f.memory().context, 0xD44D, 0);
    EXPECT_EQ(a.ax, 0x44DD);
    EXPECT_EQ(a.cx, f.segment("SHELL"));
    EXPECT_EQ(f.memory().get_dos_version(f.memory().context).minor, 30);
    EXPECT_EQ(psp_break_segment(f.memory(), f.segment("SHELL")), f.segment("ROOT") + 0x10);
    EXPECT_EQ(f.memory().first_mcb(f.memory().context), s.first_mcb);
    EXPECT_EQ(f.memory().first_upper_mcb(f.memory().context), NO_UPPER_MEMORY);
}

TEST(ImageFixtureTest, UpperMemoryBeginsAtTheNamedBlock) {
    Situation s = nested_shells("||", 1, "||", 1);
    // SHELL's block lies directly in front of SHELL_ENV. A nonzero signature replaces the 'M' the
    // layout would give a block that is not the last.
    s.blocks[block_index(s, "SHELL")].signature = MCB_SIGNATURE_LAST; // not linked
    s.upper_memory = "SHELL_ENV";
    ImageFixture f(s);
    // The query returns the paragraph of the MCB, not the data segment one above it.
    EXPECT_EQ(f.memory().first_upper_mcb(f.memory().context), f.mcb("SHELL_ENV"));
    EXPECT_EQ(mcb_signature(f.memory(), f.mcb("SHELL")), MCB_SIGNATURE_LAST);
}

TEST(ImageFixtureTest, WritesOutsideNamesTheFirstStrayWrite) {
    Situation s = nested_shells("||", 1, "||", 1);
    ImageFixture f(s);
    uint16_t env = f.segment("SHELL_ENV");
    // The block is one paragraph long, so offset 15 is its last byte and 16 the first one outside.
    f.memory().write_byte(f.memory().context, env, 15, 1);
    EXPECT_EQ(f.writes_outside("SHELL_ENV"), "");
    f.memory().write_byte(f.memory().context, env, 16, 1);
    EXPECT_NE(f.writes_outside("SHELL_ENV"), "");
    // The log still holds both writes, and an area of 17 bytes covers offsets 0 to 16.
    EXPECT_EQ(f.writes_outside(env, 17), "");
    // an area that wraps at 1 MiB
    f.forget_writes();
    // Linear 00003h is 13h bytes past FFFF0h. An area of 20h bytes reaches it after the wrap,
    // while one of 13h bytes ends at offset 12h, just short of it.
    f.memory().write_byte(f.memory().context, 0x0000, 3, 1);
    EXPECT_EQ(f.writes_outside(0xFFFF, 0x20), "");
    EXPECT_NE(f.writes_outside(0xFFFF, 0x13), "");
}

TEST(ImageFixtureTest, DescriptionsThatCannotBeLaidOutAreRefused) {
    Situation unknown = nested_shells("||", 1, "||", 1);
    unknown.blocks[block_index(unknown, "SHELL")].links.parent = "NOBODY";
    // The braces matter: as a statement, ImageFixture(unknown) in parentheses would declare a
    // variable named unknown instead of building a fixture from it.
    EXPECT_THROW(ImageFixture{unknown}, std::invalid_argument);

    // 17 characters for a block of 16 bytes, one too many.
    Situation too_long = nested_shells("0123456789ABCDEF0", 1, "||", 1);
    EXPECT_THROW(ImageFixture{too_long}, std::invalid_argument);

    Situation past_top = nested_shells("||", 1, "||", 1);
    // The chain already reaches A000h, so F000h more paragraphs would end far above FFFFh.
    past_top.blocks.push_back(free_block(0xF000));
    EXPECT_THROW(ImageFixture{past_top}, std::invalid_argument);

    Situation nobody_runs = nested_shells("||", 1, "||", 1);
    // Unlike an empty parent, an empty running program has no default.
    nobody_runs.running = "";
    EXPECT_THROW(ImageFixture{nobody_runs}, std::invalid_argument);
}

} // namespace
