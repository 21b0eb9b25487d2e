#include "h/vek_node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

TEST(VekNodePool, SizeClasses)
{
    struct CASE { std::uint32_t in, out; } cases[] = {
        {1, 8}, {8, 8}, {9, 16}, {64, 64}, {65, 80}, {129, 160}, {257, 320}, {512, 512}, {513, 640},
        {1024, 1024}, {1025, 1792}, {2048, 2688}, {4000, 4032}, {4096, 5376}, {6000, 8128}, {8129, 8192 - 40},
        {10000, 10048 - 40},
    };
    for (const CASE& c : cases) EXPECT_EQ(VEK_NODE_POOL::size_class(c.in), c.out) << c.in;
}

TEST(VekNodePool, BlocksGrowFromTheFirstSizeInStepsOfFour)
{
    VEK_NODE_POOL pool(512);
    std::vector<const VEK_NODE_POOL_BLOCK*> created;
    std::set<const VEK_NODE_POOL_BLOCK*> seen;
    std::uintptr_t previous = 0;
    for (int i = 0; i < 2000; ++i) {
        void* p = pool.allocate(16);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(p), previous);
        previous = reinterpret_cast<std::uintptr_t>(p);
        for (const VEK_NODE_POOL_BLOCK* b = pool.head(); b; b = b->next)
            if (seen.insert(b).second) created.push_back(b);
    }
    std::vector<std::uint32_t> expected{512, 512, 512, 512, 1024, 1024, 1024, 1024, 2688, 2688, 2688, 2688, 5376, 5376};
    std::vector<std::uint32_t> sizes;
    for (const VEK_NODE_POOL_BLOCK* b : created) sizes.push_back(b->size());
    sizes.resize(expected.size());
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(pool.block_size(), 4096u);
}

TEST(VekNodePool, OversizedRequestGetsAnExactBlockAndKeepsTheSchedule)
{
    VEK_NODE_POOL pool(512);
    pool.allocate(24);
    std::uint8_t countdown = pool.countdown();
    void* big = pool.allocate(600);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(pool.block_size(), 512u);
    EXPECT_EQ(pool.countdown(), countdown);
    // The full exact block sits at the tail; the head still has room.
    EXPECT_EQ(pool.tail()->size(), 600u);
    EXPECT_EQ(pool.tail()->remaining, 0u);
    EXPECT_EQ(pool.head()->remaining, 512u - 24u);
    // Rounded up to a multiple of 8.
    pool.allocate(5);
    EXPECT_EQ(pool.head()->remaining, 512u - 32u);
}

std::vector<std::uint32_t> room_in_list_order(const VEK_NODE_POOL& pool)
{
    std::vector<std::uint32_t> room;
    for (const VEK_NODE_POOL_BLOCK* b = pool.head(); b; b = b->next) room.push_back(b->remaining);
    return room;
}

TEST(VekNodePool, SecondBlockServesAndBlocksAreRefiledByRoom)
{
    VEK_NODE_POOL pool(512);
    pool.allocate(24);  // A: 488 left
    pool.allocate(496); // B: 16 left, leads; A refiled behind it
    EXPECT_EQ(room_in_list_order(pool), (std::vector<std::uint32_t>{16, 488}));
    pool.allocate(400); // fits only A, which leads again
    EXPECT_EQ(room_in_list_order(pool), (std::vector<std::uint32_t>{88, 16}));
    pool.allocate(104); // C: 408 left; A goes between C and B
    EXPECT_EQ(room_in_list_order(pool), (std::vector<std::uint32_t>{408, 88, 16}));
    pool.allocate(500); // D (504 bytes taken): 8 left; fourth block at 512, so the next size is 1024
    EXPECT_EQ(room_in_list_order(pool), (std::vector<std::uint32_t>{8, 408, 88, 16}));
    EXPECT_EQ(pool.block_size(), 1024u);
    EXPECT_EQ(pool.countdown(), 4);
    pool.allocate(1000); // E from a 1024 block: 24 left; D has the least room and goes last
    EXPECT_EQ(room_in_list_order(pool), (std::vector<std::uint32_t>{24, 408, 88, 16, 8}));
    EXPECT_EQ(pool.countdown(), 3);
}

} // namespace
