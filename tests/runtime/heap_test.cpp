// The heap over an arena: alignment, no overlap, null on exhaustion, and
// reuse from the top once the blocks there are freed, in whatever order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/rt.h"

namespace {

constexpr size_t ARENA_SIZE = 4096;
constexpr size_t HEADER = sizeof(void *); // the header of a block, and its alignment

size_t block_bytes(size_t size) {
    return (size + HEADER - 1) / HEADER * HEADER + HEADER;
}

class Heap : public ::testing::Test {
  protected:
    void SetUp() override {
        rt_heap_init(arena, ARENA_SIZE);
        rt::error_number = 0;
    }
    void TearDown() override { rt_heap_init(nullptr, 0); }

    bool inside(const void *p, size_t n) const {
        auto at = static_cast<const unsigned char *>(p);
        return at >= arena && at + n <= arena + ARENA_SIZE;
    }

    alignas(HEADER) unsigned char arena[ARENA_SIZE];
};

TEST_F(Heap, RefusesZeroAndOversizedRequests) {
    EXPECT_EQ(rt::heap_alloc(0), nullptr);
    EXPECT_EQ(rt::error_number, 0) << "a size of 0 is no failure";
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE), nullptr);
    EXPECT_EQ(rt::error_number, rt::ERROR_NO_MEMORY);
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE - HEADER + 1), nullptr) << "the header needs room too";
    EXPECT_EQ(rt::heap_alloc(SIZE_MAX), nullptr) << "the size sum must not wrap";
    EXPECT_EQ(rt::heap_alloc(SIZE_MAX - 2), nullptr);
    EXPECT_EQ(rt::heap_alloc(uint32_t(-1)), nullptr);
}

TEST_F(Heap, WholeArenaInOneBlockAndAgainAfterFree) {
    void *all = rt::heap_alloc(ARENA_SIZE - HEADER);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(inside(all, ARENA_SIZE - HEADER));
    EXPECT_EQ(rt::heap_alloc(1), nullptr);
    rt::heap_free(all);
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE - HEADER), all);
}

TEST_F(Heap, BlocksFollowEachOtherAndKeepTheirBytes) {
    auto *a = static_cast<unsigned char *>(rt::heap_alloc(5));
    auto *b = static_cast<unsigned char *>(rt::heap_alloc(8));
    auto *c = static_cast<unsigned char *>(rt::heap_alloc(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(b, a + block_bytes(5)) << "no gap but the header";
    EXPECT_EQ(c, b + block_bytes(8));
    std::memset(a, 0xAA, 5);
    std::memset(b, 0xBB, 8);
    std::memset(c, 0xCC, 1);
    rt::heap_free(c);
    EXPECT_EQ(std::count(a, a + 5, 0xAA), 5);
    EXPECT_EQ(std::count(b, b + 8, 0xBB), 8);
}

// Freed in the order in which the program gives its blocks back (the first
// taken first): nothing is reused until the last one goes, then all is.
TEST_F(Heap, SpaceComesBackWhenTheTopIsFreed) {
    void *a = rt::heap_alloc(100);
    void *b = rt::heap_alloc(100);
    void *c = rt::heap_alloc(100);
    rt::heap_free(a);
    void *d = rt::heap_alloc(10);
    EXPECT_GT(d, c) << "a is below live blocks: its space waits";
    rt::heap_free(d);
    rt::heap_free(b);
    EXPECT_GT(rt::heap_alloc(10), c) << "c still holds the top";
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE), nullptr);
}

TEST_F(Heap, NeighboursFreedInAnyOrderAllComeBack) {
    const size_t third = ARENA_SIZE / 3 / HEADER * HEADER - HEADER;
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}};
    for (const auto &order : orders) {
        void *blocks[3];
        for (void *&block : blocks) {
            block = rt::heap_alloc(third);
            ASSERT_NE(block, nullptr);
        }
        for (int index : order)
            rt::heap_free(blocks[index]);
        EXPECT_EQ(rt::heap_alloc(ARENA_SIZE - HEADER), blocks[0]);
        rt::heap_free(blocks[0]);
    }
    rt::heap_free(nullptr);
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE - HEADER), static_cast<void *>(arena + HEADER));
}

TEST_F(Heap, UnalignedOrTinyArenas) {
    rt_heap_init(arena + 1, 64);
    void *p = rt::heap_alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % HEADER, 0u);
    EXPECT_TRUE(inside(p, 1));
    EXPECT_LE(static_cast<unsigned char *>(p) + HEADER, arena + 65);

    rt_heap_init(arena, HEADER + HEADER - 1);
    EXPECT_EQ(rt::heap_alloc(1), nullptr);
    rt_heap_init(nullptr, 1000);
    EXPECT_EQ(rt::heap_alloc(1), nullptr);
}

// KORVEL.COM's arena, aligned by the linker script: every byte from start to
// end is the heap's, and none after it. A block of the arena before, freed
// once the new one is in use, gives none of its space to the new heap.
TEST_F(Heap, AlignedArenaIsUsedWhole) {
    rt_heap_init_aligned(arena, arena + 4 * HEADER);
    void *before = rt::heap_alloc(1);
    ASSERT_NE(before, nullptr);

    unsigned char *start = arena + 8 * HEADER;
    rt_heap_init_aligned(start, start + 4 * HEADER);
    void *p = rt::heap_alloc(3 * HEADER);
    EXPECT_EQ(p, static_cast<void *>(start + HEADER)) << "the first header at the start";
    EXPECT_EQ(rt::heap_alloc(1), nullptr) << "nothing past the end";
    rt::heap_free(p);
    rt::heap_free(before);
    EXPECT_EQ(rt::heap_alloc(3 * HEADER), p) << "the old arena's block is no longer the heap's";

    rt_heap_init_aligned(start, start);
    EXPECT_EQ(rt::heap_alloc(1), nullptr) << "an empty arena";
}

// Random sequences against a model of the stack: each block lies in the
// arena, aligned, apart from every other, and keeps what was written into
// it; the free space is what lies above the highest block not yet freed,
// and a refusal comes only when the request does not fit there.
TEST_F(Heap, RandomSequences) {
    struct Live {
        unsigned char *at;
        size_t size;
        unsigned char fill;
    };
    std::mt19937 random(1234567);
    for (int round = 0; round < 40; ++round) {
        rt_heap_init(arena, ARENA_SIZE);
        std::vector<Live> live; // in the order taken, so by address
        for (int step = 0; step < 400; ++step) {
            if (!live.empty() && random() % 3 == 0) {
                size_t index = random() % live.size();
                Live block = live[index];
                for (size_t i = 0; i < block.size; ++i)
                    ASSERT_EQ(block.at[i], block.fill) << "block overwritten";
                rt::heap_free(block.at);
                live.erase(live.begin() + long(index));
                continue;
            }
            size_t size = 1 + random() % (random() % 4 == 0 ? 1200 : 60);
            unsigned char *expected =
                (live.empty() ? arena : live.back().at - HEADER + block_bytes(live.back().size)) +
                HEADER;
            bool fits = expected - HEADER + block_bytes(size) <= arena + ARENA_SIZE;
            auto *p = static_cast<unsigned char *>(rt::heap_alloc(size));
            if (!fits) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_EQ(p, expected) << "the block goes just above the highest live one";
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % HEADER, 0u);
            ASSERT_TRUE(inside(p, size));
            for (const Live &block : live)
                ASSERT_TRUE(p + size <= block.at || block.at + block.size <= p) << "overlap";
            unsigned char fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        for (const Live &block : live)
            rt::heap_free(block.at);
        ASSERT_NE(rt::heap_alloc(ARENA_SIZE - HEADER), nullptr) << "all freed space comes back";
    }
}

} // namespace
