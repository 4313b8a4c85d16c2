/*
 * Checks which blocks a BlockPool keeps for reuse and which go back to the heap, using its
 * counters and the addresses it hands out. Each test makes its own pool, so the heapBlocks and
 * freeBytes it reads come from its own calls. Sizes up to 65536 at alignment 16 round up to a
 * power of two and return to a free list; larger or over-aligned requests keep their exact size
 * and leave freeBytes unchanged on release.
 */
#include "platform/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

using platform::BlockPool;

bool aligned(const void* p, std::size_t a) { return reinterpret_cast<std::uintptr_t>(p) % a == 0; }

TEST(BlockPool, BlocksOfASizeAreReusedOnceGivenBack) {
    BlockPool pool;
    std::vector<void*> first;
    for (int i = 0; i < 100; ++i) first.push_back(pool.allocate(40));
    // Read while all 100 blocks are out, so it covers the peak need; a second round of 100 must
    // fit in it.
    const std::size_t slabs = pool.stats().heapBlocks;
    for (void* p : first) pool.release(p);
    // The same number again comes from the free list: the same blocks, no new slab.
    std::set<void*> again;
    for (int i = 0; i < 100; ++i) again.insert(pool.allocate(40));
    EXPECT_EQ(pool.stats().heapBlocks, slabs);
    // A block handed out twice would leave fewer than 100 entries in the set and fail here too.
    EXPECT_EQ(again, std::set<void*>(first.begin(), first.end()));
    for (void* p : again) pool.release(p);
}

TEST(BlockPool, SizesRoundUpToPowersOfTwoAndBlocksDoNotOverlap) {
    struct Case {
        std::size_t asked, usable;
    };
    // Zero still yields a 16-byte block, and 17 moves up to 32. 65536 is the last rounded size:
    // 65537 stays as asked.
    const Case cases[] = {{0, 16},      {1, 16},        {16, 16},       {17, 32},
                          {1000, 1024}, {65536, 65536}, {65537, 65537}, {300000, 300000}};
    BlockPool pool;
    for (const Case& c : cases) {
        EXPECT_EQ(BlockPool::roundUp(c.asked), c.usable) << c.asked;
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<unsigned char*>(pool.allocate(c.asked));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned(p, 16));
            EXPECT_TRUE(BlockPool::owns(p));
            EXPECT_EQ(BlockPool::size(p), c.usable) << c.asked;
            // The three live blocks are filled with 1, 2 and 3 over their full usable size, so an
            // overlap would overwrite an earlier block's value.
            std::memset(p, i + 1, BlockPool::size(p));
            blocks.push_back(p);
        }
        // Each block still holds what was written into all of it.
        for (int i = 0; i < 3; ++i)
            for (std::size_t b = 0; b < c.usable; b += 7) ASSERT_EQ(blocks[i][b], i + 1) << c.asked;
        for (auto* p : blocks) pool.release(p);
    }
}

TEST(BlockPool, LargeAndOverAlignedBlocksGoBackToTheHeap) {
    BlockPool pool;
    for (const std::size_t alignment : {16, 64, 256}) {
        void* p = pool.allocate(200000, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p, alignment));
        void* small = pool.allocate(24, alignment);
        EXPECT_TRUE(aligned(small, alignment));
        EXPECT_EQ(BlockPool::size(small), alignment > 16 ? 24u : 32u);
        // Taken afresh in each pass with both blocks still out, because the pool carries over the
        // 32 bytes freed at alignment 16.
        const std::size_t kept = pool.stats().freeBytes;
        pool.release(p);
        EXPECT_EQ(pool.stats().freeBytes, kept);
        // Only a small block of plain alignment goes on a free list.
        pool.release(small);
        EXPECT_EQ(pool.stats().freeBytes, kept + (alignment > 16 ? 0 : 32));
    }
}

TEST(BlockPool, TellsItsBlocksFromOtherHeapBlocks) {
    BlockPool pool;
    void* ours = pool.allocate(100);
    // A heap block that keeps a pointer right before the part handed out, as
    // Bullet's own aligned allocator does.
    auto* raw = static_cast<void**>(std::malloc(64));
    // With 8-byte pointers, raw + 2 lies 16 bytes in, so alignment alone cannot tell it from a
    // pool block.
    raw[0] = raw;
    raw[1] = raw;
    EXPECT_TRUE(BlockPool::owns(ours));
    EXPECT_FALSE(BlockPool::owns(raw + 2));
    EXPECT_FALSE(BlockPool::owns(nullptr));
    std::free(raw);
    pool.release(ours);
    pool.release(nullptr);
}

}  // namespace
