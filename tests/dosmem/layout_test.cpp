#include "dosmem/layout.h"

#include <stdint.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "image_fixture.h"

namespace {

// The field readers against raw words at the hex offsets of the PSP and MCB.
TEST(LayoutTest, FieldReadersReadTheWordsAtTheirOffsets) {
    Situation s = nested_shells("A=1||", 2, "B=2||", 4);
    ImageFixture f(s);
    const DosMemory &m = f.memory();
    uint16_t shell = f.segment("SHELL");
    f.poke_word(shell, 0x10, 0x1111);
    f.poke_word(shell, 0x16, 0x2222);
    f.poke_word(shell, 0x2C, 0x3333);
    EXPECT_EQ(psp_break_segment(m, shell), 0x1111);
    EXPECT_EQ(psp_parent(m, shell), 0x2222);
    EXPECT_EQ(psp_env_segment(m, shell), 0x3333);

    uint16_t mcb = f.mcb("SHELL_ENV");
    f.poke(mcb, 0, std::string("\x4D\x44\x55\x66\x77", 5));
    EXPECT_EQ(mcb_signature(m, mcb), 0x4D);
    EXPECT_EQ(mcb_owner(m, mcb), 0x5544);
    EXPECT_EQ(mcb_size(m, mcb), 0x7766);
    EXPECT_EQ(block_owner(m, f.segment("SHELL_ENV")), 0x5544);
}

TEST(LayoutTest, ThePspSignatureIsTheBytesCD20) {
    Situation s = nested_shells("A=1||", 2, "B=2||", 4);
    ImageFixture f(s);
    EXPECT_TRUE(psp_has_signature(f.memory(), f.segment("KORVEL")));
    EXPECT_FALSE(psp_has_signature(f.memory(), f.segment("SHELL_ENV")));
    f.poke(0x0070, 0, "\x20\xCD");
    EXPECT_FALSE(psp_has_signature(f.memory(), 0x0070)) << "the bytes reversed";
    f.poke(0x0070, 0, "\xCD\x20");
    EXPECT_TRUE(psp_has_signature(f.memory(), 0x0070));
}

struct LengthCase {
    uint16_t paragraphs;
    uint16_t bytes;
};

const LengthCase length_cases[] = {
    {0x0000, 0x0000},
    {0x0001, 0x0010},
    {0x0020, 0x0200},
    {0x0FFF, 0xFFF0},
    // 16-bit lengths wrap
    {0x1000, 0x0000},
    {0x1001, 0x0010},
    {0xFFFF, 0xFFF0},
};

TEST(LayoutTest, BlockLengthIsSizeTimesSixteenIn16Bits) {
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    DosMemory m = memory_image_access(&image);
    for (const LengthCase &c : length_cases) {
        SCOPED_TRACE(testing::Message() << "size " << std::hex << c.paragraphs);
        memory_image_poke_word(&image, 0x2000, MCB_SIZE, c.paragraphs);
        EXPECT_EQ(block_length(m, 0x2001), c.bytes);
    }
    memory_image_close(&image);
}

TEST(LayoutTest, TheBlockAtSegmentZeroHasItsMcbAtFFFFh) {
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    DosMemory m = memory_image_access(&image);
    image.bytes[0xFFFF1] = 0x34;
    image.bytes[0xFFFF2] = 0x12;
    image.bytes[0xFFFF3] = 0x02;
    EXPECT_EQ(mcb_of_block(0x0000), 0xFFFF);
    EXPECT_EQ(block_owner(m, 0x0000), 0x1234);
    EXPECT_EQ(block_length(m, 0x0000), 0x0020);
    memory_image_close(&image);
}

struct AfterCase {
    uint16_t block;
    uint16_t paragraphs;
    uint16_t next;
};

const AfterCase after_cases[] = {
    {0x0701, 0x0020, 0x0722}, // the next MCB at 0721h, its data at 0722h
    {0x9000, 0x0000, 0x9001},
    // the sum wraps in 16 bits
    {0xFFF0, 0x0020, 0x0011},
    {0x0001, 0xFFFF, 0x0001},
};

TEST(LayoutTest, TheBlockAfterSkipsTheNextMcbIn16Bits) {
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    DosMemory m = memory_image_access(&image);
    for (const AfterCase &c : after_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.block << " + " << c.paragraphs);
        memory_image_poke_word(&image, mcb_of_block(c.block), MCB_SIZE, c.paragraphs);
        EXPECT_EQ(block_after(m, c.block), c.next);
    }
    memory_image_close(&image);
}

struct VersionCase {
    uint8_t major;
    uint8_t minor;
    bool old;
};

const VersionCase version_cases[] = {
    {2, 11, true},
    {3, 0, true},
    {3, 10, true},
    {3, 20, true},
    // 3.21 and later record the environment segment
    {3, 21, false},
    {3, 30, false},
    {3, 31, false},
    {4, 0, false},
    {5, 0, false},
    {6, 22, false},
    {7, 10, false},
    {2, 99, true}, // the minor counts only for 3
};

TEST(LayoutTest, DosVersionRule) {
    for (const VersionCase &c : version_cases) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor));
        EXPECT_EQ(dos_version_3_20_or_older(DosVersion{c.major, c.minor}), c.old);
    }
}

struct OverlapCase {
    uint16_t a;
    uint32_t a_bytes;
    uint16_t b;
    uint32_t b_bytes;
    bool overlap;
};

const OverlapCase overlap_cases[] = {
    // side by side
    {0x1000, 0x10, 0x1001, 0x100, false},
    {0x1001, 0x100, 0x1000, 0x10, false},
    {0x1000, 0x11, 0x1001, 0x100, true}, // one byte shared
    {0x1001, 0x100, 0x1000, 0x11, true},
    // one inside the other
    {0x1000, 0x1000, 0x1010, 0x100, true},
    {0x1010, 0x100, 0x1000, 0x1000, true},
    {0x1000, 0x100, 0x1000, 0x100, true},
    // empty areas share nothing
    {0x1000, 0, 0x1000, 0x100, false},
    {0x1000, 0x100, 0x1000, 0, false},
    // across 1 MiB: FFFF0h + 20h reaches 00000h..0000Fh once wrapped
    {0xFFFF, 0x20, 0x0000, 0x10, true},
    {0x0000, 0x10, 0xFFFF, 0x20, true},
    {0xFFFF, 0x10, 0x0000, 0x10, false},
};

TEST(LayoutTest, AreasOverlapOnTheMegabyteCircle) {
    for (const OverlapCase &c : overlap_cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.a << "+" << c.a_bytes << " / " << c.b << "+" << c.b_bytes);
        EXPECT_EQ(areas_overlap(c.a, c.a_bytes, c.b, c.b_bytes), c.overlap);
    }
}

// INT 2Fh's vector, offset then segment at 0000:00BCh. Only the segment
// tells: a handler may begin at offset 0000h of its own, and a segment of 0
// is the interrupt table itself, whatever the offset.
struct VectorCase {
    const char *what;
    uint16_t offset;
    uint16_t segment;
    bool asked;
};

const VectorCase vector_cases[] = {
    {"0000:0000h, as MS-DOS 2 leaves it", 0x0000, 0x0000, false},
    {"0000:0100h, inside the table", 0x0100, 0x0000, false},
    {"a handler at C800:0000h, its segment's low byte 0", 0x0000, 0xC800, true},
    {"a handler at 0070:0100h", 0x0100, 0x0070, true},
};

TEST(LayoutTest, TheMultiplexQueryGoesWhereTheVectorsSegmentIsNotZero) {
    for (const VectorCase &c : vector_cases) {
        SCOPED_TRACE(c.what);
        MemoryImage image;
        ASSERT_TRUE(memory_image_open(&image));
        DosMemory m = memory_image_access(&image);
        image.multiplex = {MULTIPLEX_SHELL_PRESENT, 0x1234};
        memory_image_poke_word(&image, 0x0000, 0x00BC, c.offset);
        memory_image_poke_word(&image, 0x0000, 0x00BE, c.segment);
        MultiplexAnswer answer = ask_multiplex(m, MULTIPLEX_SHELL_QUERY, 0);
        EXPECT_EQ(image.query_count, c.asked ? 1u : 0u);
        EXPECT_EQ(answer.ax, c.asked ? MULTIPLEX_SHELL_PRESENT : MULTIPLEX_SHELL_QUERY);
        EXPECT_EQ(answer.cx, c.asked ? 0x1234 : 0);
        memory_image_close(&image);
    }
}

void place_mcb(MemoryImage *image, uint16_t mcb, uint8_t signature, uint16_t owner, uint16_t size) {
    memory_image_poke(image, mcb, MCB_SIGNATURE, signature);
    memory_image_poke_word(image, mcb, MCB_OWNER, owner);
    memory_image_poke_word(image, mcb, MCB_SIZE, size);
}

// The chain from the first MCB that DOS names: 0701h..0720h owned by 0701h,
// 0722h..0723h owned by 0900h, 0725h..0734h free, the last ('Z') 0736h..0745h
// owned by 0736h.
struct ChainCase {
    const char *what;
    uint16_t segment;
    uint16_t owner;
};

const ChainCase chain_cases[] = {
    {"the first block's first paragraph", 0x0701, 0x0701},
    {"inside the first block", 0x0711, 0x0701},
    {"its last paragraph", 0x0720, 0x0701},
    {"an MCB paragraph belongs to no block", 0x0721, 0},
    {"a small block", 0x0723, 0x0900},
    {"a free block has no owner", 0x0730, 0},
    {"the last block", 0x0745, 0x0736},
    {"past the 'Z'", 0x0747, 0},
    {"below the chain", 0x0070, 0},
};

TEST(LayoutTest, ChainBlockOwnerFollowsTheChainFromTheFirstMcb) {
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    DosMemory m = memory_image_access(&image);
    place_mcb(&image, 0x0700, 'M', 0x0701, 0x20);
    place_mcb(&image, 0x0721, 'M', 0x0900, 0x02);
    place_mcb(&image, 0x0724, 'M', 0x0000, 0x10);
    place_mcb(&image, 0x0735, 'Z', 0x0736, 0x10);
    place_mcb(&image, 0x0746, 'M', 0x0747, 0x10); // after the end: never read as a link
    image.first_mcb = 0x0700;
    for (const ChainCase &c : chain_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chain_block_owner(m, c.segment), c.owner);
    }

    // The chain begins where DOS says, and stops at a paragraph that is no MCB.
    image.first_mcb = 0x0721;
    EXPECT_EQ(chain_block_owner(m, 0x0711), 0);
    EXPECT_EQ(chain_block_owner(m, 0x0745), 0x0736);
    memory_image_poke(&image, 0x0724, MCB_SIGNATURE, 'x');
    EXPECT_EQ(chain_block_owner(m, 0x0745), 0);
    EXPECT_TRUE(mcb_has_signature(m, 0x0721));
    EXPECT_TRUE(mcb_has_signature(m, 0x0735));
    EXPECT_FALSE(mcb_has_signature(m, 0x0724));

    // A chain that would go down or wrap past FFFFh ends there: a damaged
    // chain cannot loop.
    place_mcb(&image, 0x1000, 'M', 0x1234, 0x10);
    place_mcb(&image, 0x1011, 'M', 0x1235, 0xEFEE); // the next MCB would lie at 0000h
    place_mcb(&image, 0x0000, 'M', 0x0001, 0x0F00); // ... which would hold 0001h..0F00h
    image.first_mcb = 0x1000;
    EXPECT_EQ(chain_block_owner(m, 0x1001), 0x1234);
    EXPECT_EQ(chain_block_owner(m, 0xFFFE), 0x1235);
    EXPECT_EQ(chain_block_owner(m, 0x0700), 0);
    memory_image_close(&image);
}

// Upper memory as DOS 5 and later keep it while a program runs: the last
// conventional block is a 'Z' up to 9FFFh, where a system block over the
// video memory begins the chain that the list of lists + 66h names: the
// shell loaded high at C001h..C100h, then free memory up to D101h.
struct UpperCase {
    const char *what;
    DosVersion dos;
    uint16_t first_upper_mcb;
    uint8_t conventional_end; // the signature of the last conventional MCB
    uint16_t segment;
    uint16_t owner;
};

const UpperCase upper_cases[] = {
    // DOS 5 and later: conventional memory first, then upper memory
    {"conventional memory", {5, 0}, 0x9FFF, 'Z', 0x0710, 0x0701},
    {"a shell loaded high", {5, 0}, 0x9FFF, 'Z', 0xC050, 0xC001},
    {"the system block over the video memory", {7, 10}, 0x9FFF, 'Z', 0xB000, 0x0008},
    {"free upper memory", {6, 22}, 0x9FFF, 'Z', 0xC200, 0},
    {"past upper memory's 'Z'", {5, 0}, 0x9FFF, 'Z', 0xD200, 0},
    {"no upper memory (FFFFh)", {5, 0}, 0xFFFF, 'Z', 0xC050, 0},
    // linked, DOS's own chain goes on into upper memory and the jump back ends it
    {"the blocks linked", {5, 0}, 0x9FFF, 'M', 0xC050, 0xC001},
    {"linked, past the 'Z'", {5, 0}, 0x9FFF, 'M', 0xD200, 0},
    // MS-DOS 4 keeps other data at the list of lists + 66h
    {"DOS 4.00 has no upper memory", {4, 0}, 0x9FFF, 'Z', 0xC050, 0},
    {"DOS 4.00, conventional memory", {4, 0}, 0x9FFF, 'Z', 0x0710, 0x0701},
};

TEST(LayoutTest, ChainBlockOwnerLooksInUpperMemoryWhereDosKeepsIt) {
    for (const UpperCase &c : upper_cases) {
        SCOPED_TRACE(c.what);
        MemoryImage image;
        ASSERT_TRUE(memory_image_open(&image));
        DosMemory m = memory_image_access(&image);
        place_mcb(&image, 0x0700, 'M', 0x0701, 0x20);
        place_mcb(&image, 0x0721, c.conventional_end, 0x0722, 0x98DD); // up to 9FFEh
        place_mcb(&image, 0x9FFF, 'M', 0x0008, 0x2000);
        place_mcb(&image, 0xC000, 'M', 0xC001, 0x0100);
        place_mcb(&image, 0xC101, 'Z', 0x0000, 0x1000);
        place_mcb(&image, 0xD102, 'M', 0xD103, 0x0200); // after the end: never read as a link
        image.first_mcb = 0x0700;
        image.first_upper_mcb = c.first_upper_mcb;
        image.version = c.dos;
        EXPECT_EQ(chain_block_owner(m, c.segment), c.owner);
        memory_image_close(&image);
    }
}

// The image's reads, up to a limit past which the walk throws: a chain walk
// that loops then fails its test instead of hanging it.
struct BoundedReads {
    DosMemory image;
    uint32_t left;
};

const DosMemory &take(void *context) {
    BoundedReads *r = static_cast<BoundedReads *>(context);
    if (r->left-- == 0) throw std::runtime_error("the walk does not end");
    return r->image;
}

DosMemory bounded(BoundedReads *reads) {
    DosMemory m = reads->image;
    m.context = reads;
    m.read_byte = [](void *context, uint16_t segment, uint16_t offset) {
        const DosMemory &i = take(context);
        return i.read_byte(i.context, segment, offset);
    };
    m.read_word = [](void *context, uint16_t segment, uint16_t offset) {
        const DosMemory &i = take(context);
        return i.read_word(i.context, segment, offset);
    };
    m.get_dos_version = [](void *context) {
        const DosMemory &i = static_cast<BoundedReads *>(context)->image;
        return i.get_dos_version(i.context);
    };
    m.first_mcb = [](void *context) {
        const DosMemory &i = static_cast<BoundedReads *>(context)->image;
        return i.first_mcb(i.context);
    };
    m.first_upper_mcb = [](void *context) {
        const DosMemory &i = static_cast<BoundedReads *>(context)->image;
        return i.first_upper_mcb(i.context);
    };
    return m;
}

// regression guard: an MCB of FFFFh paragraphs names itself as the next one
// (its size and its own paragraph wrap round to it), so a walk that went on
// while the next MCB lay merely not below the current one would never end
TEST(LayoutTest, AnMcbThatNamesItselfNextEndsTheChain) {
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    place_mcb(&image, 0x0700, 'M', 0x0701, 0xFFFF);
    image.first_mcb = 0x0700;
    image.version = {6, 22};
    BoundedReads reads = {memory_image_access(&image), 100000};
    DosMemory m = bounded(&reads);
    // The block holds every paragraph but its own MCB's.
    EXPECT_EQ(chain_block_owner(m, 0x0701), 0x0701);
    EXPECT_EQ(chain_block_owner(m, 0x06FF), 0x0701);
    uint16_t owner = 1;
    EXPECT_NO_THROW(owner = chain_block_owner(m, 0x0700));
    EXPECT_EQ(owner, 0);
    memory_image_close(&image);
}

TEST(LayoutTest, NoChainGoesOnAtFffFh) {
    // An 'M' at FFFF0h would describe a block at 0000h, past the megabyte: a
    // chain never goes there, nor does FFFFh for upper memory lead there.
    MemoryImage image;
    ASSERT_TRUE(memory_image_open(&image));
    DosMemory m = memory_image_access(&image);
    place_mcb(&image, 0x0700, 'Z', 0x0701, 0x10);
    place_mcb(&image, 0xFFFF, 'M', 0x1234, 0x100);
    image.first_mcb = 0x0700;
    image.first_upper_mcb = NO_UPPER_MEMORY;
    image.version = {6, 22};
    EXPECT_EQ(chain_block_owner(m, 0x0705), 0x0701);
    EXPECT_EQ(chain_block_owner(m, 0x0050), 0);
    memory_image_close(&image);
}

} // namespace
