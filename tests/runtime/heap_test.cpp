// The heap over an arena: alignment, no overlap, null on exhaustion, reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/rt.h"

namespace {

constexpr size_t ARENA_SIZE = 4096;
constexpr size_t HEADER = 4;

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

    alignas(4) unsigned char arena[ARENA_SIZE];
};

TEST_F(Heap, RefusesZeroAndOversizedRequests) {
    EXPECT_EQ(rt::heap_alloc(0), nullptr);
    EXPECT_EQ(rt::error_number, 0) << "a size of 0 is no failure";
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE), nullptr);
    EXPECT_EQ(rt::error_number, rt::ERROR_NO_MEMORY);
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

TEST_F(Heap, FirstFitReusesAndSplitsFreedBlocks) {
    void *a = rt::heap_alloc(100);
    void *b = rt::heap_alloc(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    rt::heap_free(a);
    void *c = rt::heap_alloc(40);
    EXPECT_EQ(c, a);
    void *d = rt::heap_alloc(40);
    EXPECT_GT(d, c);
    EXPECT_LT(d, b) << "the rest of the freed block is used before fresh space";
}

TEST_F(Heap, NeighboursFreedInAnyOrderMerge) {
    const size_t third = ((ARENA_SIZE / 3) & ~size_t(3)) - HEADER;
    void *blocks[3];
    for (void *&block : blocks) {
        block = rt::heap_alloc(third);
        ASSERT_NE(block, nullptr);
    }
    rt::heap_free(blocks[2]);
    rt::heap_free(blocks[0]);
    rt::heap_free(blocks[1]);
    EXPECT_EQ(rt::heap_alloc(ARENA_SIZE - HEADER), blocks[0]);
}

TEST_F(Heap, IgnoresPointersItDidNotHandOut) {
    void *a = rt::heap_alloc(16);
    void *b = rt::heap_alloc(16);
    int local;
    rt::heap_free(nullptr);
    rt::heap_free(&local);
    rt::heap_free(static_cast<char *>(a) + 4); // inside a block
    rt::heap_free(b);
    rt::heap_free(b); // twice
    void *c = rt::heap_alloc(16);
    EXPECT_EQ(c, b);
    void *d = rt::heap_alloc(16);
    EXPECT_NE(d, a) << "a is still in use";
    EXPECT_NE(d, c);
}

TEST_F(Heap, UnalignedOrTinyArenas) {
    rt_heap_init(arena + 1, 64);
    void *p = rt::heap_alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    EXPECT_TRUE(inside(p, 1));
    EXPECT_LE(static_cast<unsigned char *>(p) + 4, arena + 65);

    rt_heap_init(arena, 7);
    EXPECT_EQ(rt::heap_alloc(1), nullptr);
    rt_heap_init(nullptr, 1000);
    EXPECT_EQ(rt::heap_alloc(1), nullptr);
    rt::heap_free(arena);
}

// Random sequences against a model of the live blocks: each block lies in
// the arena, aligned, apart from every other, and keeps what was written
// into it; a refusal comes only when no gap between live blocks could hold
// the request.
TEST_F(Heap, RandomSequences) {
    struct Live {
        unsigned char *at;
        size_t size;
        unsigned char fill;
    };
    std::mt19937 random(1234567);
    for (int round = 0; round < 40; ++round) {
        rt_heap_init(arena, ARENA_SIZE);
        std::vector<Live> live;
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
            auto *p = static_cast<unsigned char *>(rt::heap_alloc(size));
            if (!p) {
                std::vector<Live> sorted = live;
                std::sort(sorted.begin(), sorted.end(),
                          [](const Live &x, const Live &y) { return x.at < y.at; });
                unsigned char *from = arena;
                size_t needed = ((size + 3) & ~size_t(3)) + HEADER;
                for (const Live &block : sorted) {
                    // A block may keep 4 bytes of slack past its rounded size.
                    EXPECT_LT(size_t(block.at - HEADER - from), needed + 4);
                    from = block.at + ((block.size + 3) & ~size_t(3));
                }
                EXPECT_LT(size_t(arena + ARENA_SIZE - from), needed + 4);
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
            ASSERT_TRUE(inside(p, size));
            for (const Live &block : live)
                ASSERT_TRUE(p + size <= block.at || block.at + block.size <= p) << "overlap";
            unsigned char fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        for (const Live &block : live)
            rt::heap_free(block.at);
        ASSERT_NE(rt::heap_alloc(ARENA_SIZE - HEADER), nullptr) << "all freed space merges again";
    }
}

} // namespace
