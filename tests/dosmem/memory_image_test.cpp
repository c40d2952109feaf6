/*
 * Checks the one-megabyte memory image from both sides: through the DosMemory function table that
 * callers use, and directly through the image's bytes, write log and query fields. Each test gets
 * a newly opened image, and the table is taken from it only after the open succeeded. Writes
 * through the table land in the byte array and are logged by linear address; pokes change the
 * bytes alone. The queries answer from fields of the image, which a test may set after taking the
 * table.
 */
#include "dosmem/memory_image.h"

#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

class MemoryImageTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_image_open(&image));
        memory = memory_image_access(&image);
    }
    // Googletest calls this even when an ASSERT has ended the test body early, so the image is
    // closed on that path too.
    void TearDown() override { memory_image_close(&image); }

    // Copies the log into a vector, so that a whole sequence of writes can be compared at once,
    // order and length included.
    std::vector<uint32_t> writes() const {
        return std::vector<uint32_t>(image.writes, image.writes + image.write_count);
    }

    MemoryImage image;
    // Works on the image above through its context, so the image has to stay open while this is
    // used.
    DosMemory memory;
};

// The linear address is segment * 16 + offset, cut to 20 bits: F001h:FFFFh gives F0010h + FFFFh =
// 10000Fh, which becomes 0000Fh.
struct AddressCase {
    uint16_t segment;
    uint16_t offset;
    uint32_t linear;
};

const AddressCase address_cases[] = {
    // inside the first megabyte
    {0x0000, 0x0000, 0x00000},
    {0x1234, 0x5678, 0x179B8},
    {0xFFFF, 0x0000, 0xFFFF0}, // the MCB in front of segment 0
    {0xFFFF, 0x0001, 0xFFFF1}, // its owner word
    {0xF000, 0xFFFF, 0xFFFFF},
    {0xFFFF, 0x000F, 0xFFFFF},
    // past it, wrapped as on the 8086
    {0xFFFF, 0x0010, 0x00000},
    {0xF001, 0xFFFF, 0x0000F},
    {0xFFFF, 0xFFFF, 0x0FFEF}, // the highest pair, 10FFEFh
};

TEST_F(MemoryImageTest, AddressesWrapAtOneMegabyte) {
    for (const AddressCase &c : address_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
        EXPECT_EQ(memory_image_address(c.segment, c.offset), c.linear);
        // Derived from the address so that rows for different bytes rarely share a value. It is
        // nonzero for every row here, so a write that went missing would show against the zeroed
        // image.
        uint8_t value = static_cast<uint8_t>(c.linear * 7 + 1);
        memory.write_byte(memory.context, c.segment, c.offset, value);
        EXPECT_EQ(image.bytes[c.linear], value);
        EXPECT_EQ(memory.read_byte(memory.context, c.segment, c.offset), value);
        ASSERT_EQ(image.write_count, 1u);
        EXPECT_EQ(image.writes[0], c.linear);
        // Without this the next row would find more than one logged write.
        memory_image_forget(&image);
    }
}

TEST_F(MemoryImageTest, AnotherPairWithTheSameLinearAddressSeesTheWrite) {
    memory.write_byte(memory.context, 0x1000, 0x0010, 0xAB);
    EXPECT_EQ(memory.read_byte(memory.context, 0x1001, 0x0000), 0xAB);
    // The write used offset 10h of another segment; this byte shows that it did not end up at
    // linear 0.
    EXPECT_EQ(memory.read_byte(memory.context, 0x0000, 0x0000), 0x00);
    memory.write_byte(memory.context, 0xFFFF, 0x0010, 0xCD);
    EXPECT_EQ(memory.read_byte(memory.context, 0x0000, 0x0000), 0xCD);
}

TEST_F(MemoryImageTest, WordsAreLowByteFirstAndTheHighByteFollowsLinearly) {
    image.bytes[0x12340] = 0x34;
    image.bytes[0x12341] = 0x12;
    EXPECT_EQ(memory.read_word(memory.context, 0x1234, 0x0000), 0x1234);

    // past the end of the offset range: the next segment's offset 0
    image.bytes[0x1FFFF] = 0xCD;
    image.bytes[0x20000] = 0x20;
    // The high byte comes from 20000h. Had the offset wrapped within the segment, it would come
    // from 10000h, which is still 0, and the word would be 00CDh.
    EXPECT_EQ(memory.read_word(memory.context, 0x1000, 0xFFFF), 0x20CD);

    // past the first megabyte: byte 0
    image.bytes[0xFFFFF] = 0x78;
    image.bytes[0x00000] = 0x56;
    EXPECT_EQ(memory.read_word(memory.context, 0xFFFF, 0x000F), 0x5678);
    EXPECT_EQ(memory_image_peek_word(&image, 0xFFFF, 0x000F), 0x5678);
}

TEST_F(MemoryImageTest, CopiesRunOverSuccessiveLinearAddressesAndWrap) {
    const uint8_t source[4] = {1, 2, 3, 4};
    memory.copy_to_dos(memory.context, source, 4, 0xFFFF, 0x000E);
    // FFFFh:000Eh is FFFFEh, two bytes below the top, so the last two of the four bytes land at 0
    // and 1.
    EXPECT_EQ(writes(), (std::vector<uint32_t>{0xFFFFE, 0xFFFFF, 0x00000, 0x00001}));
    EXPECT_EQ(image.bytes[0xFFFFE], 1);
    EXPECT_EQ(image.bytes[0x00001], 4);

    uint8_t back[4] = {};
    // The argument order differs from copy_to_dos: here the DOS address comes first, then the
    // count and the destination.
    memory.copy_from_dos(memory.context, 0xFFFF, 0x000E, 4, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    memory.copy_to_dos(memory.context, source, 0, 0x2000, 0);
    // The four entries are those of the first copy; neither reading back nor the empty copy added
    // any.
    EXPECT_EQ(image.write_count, 4u) << "a copy of 0 bytes writes nothing";
}

TEST_F(MemoryImageTest, PokesAreNotLoggedAndForgetEmptiesTheLog) {
    memory_image_poke(&image, 0x2000, 5, 0x11);
    memory_image_poke_word(&image, 0x2000, 6, 0x3322);
    EXPECT_EQ(memory_image_peek(&image, 0x2000, 5), 0x11);
    EXPECT_EQ(memory.read_word(memory.context, 0x2000, 6), 0x3322);
    EXPECT_EQ(image.write_count, 0u);

    // the log keeps every write, in order, as it grows
    for (uint32_t i = 0; i < 20000; ++i)
        memory.write_byte(memory.context, 0x3000, static_cast<uint16_t>(i), 0);
    // The bytes were already 0, so a write is logged even when it changes nothing. The count is
    // asserted first because entry 19999 is read below.
    ASSERT_EQ(image.write_count, 20000u);
    EXPECT_EQ(image.writes[0], 0x30000u);
    EXPECT_EQ(image.writes[19999], 0x30000u + 19999);
    EXPECT_FALSE(image.writes_lost);
    memory_image_forget(&image);
    EXPECT_EQ(image.write_count, 0u);
}

TEST_F(MemoryImageTest, QueriesAnswerWhatTheImageHolds) {
    EXPECT_EQ(image.bytes[0x54321], 0) << "a new image is zeroed";
    MultiplexAnswer unanswered = memory.multiplex_query(memory.context, 0xD44D, 0);
    EXPECT_EQ(unanswered.ax, 0xD44D) << "nobody answers: AX comes back unchanged";
    EXPECT_EQ(unanswered.cx, 0);

    image.psp = 0x0ABC;
    image.version = {3, 30};
    image.multiplex = {0x44DD, 0x1234};
    EXPECT_EQ(memory.current_psp(memory.context), 0x0ABC);
    DosVersion v = memory.get_dos_version(memory.context);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 30);
    MultiplexAnswer answer = memory.multiplex_query(memory.context, 0xD44D, 0x0007);
    EXPECT_EQ(answer.ax, 0x44DD);
    EXPECT_EQ(answer.cx, 0x1234);
    EXPECT_EQ(image.query_ax, 0xD44D);
    EXPECT_EQ(image.query_bx, 0x0007);
    // The count includes the unanswered query at the start, whereas query_ax and query_bx hold the
    // registers of the latest one: BX is 7, not 0.
    EXPECT_EQ(image.query_count, 2u);
}

} // namespace
