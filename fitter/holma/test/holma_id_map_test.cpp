/*
 * Checks the id map's growth, its treatment of keys already present and its bookkeeping of erased
 * slots, and then the block sizes the pool gives for a request. Capacity, size and number of
 * deleted slots are compared after single steps, because an insertion may reuse a slot, take a new
 * one or rebuild the whole map.
 */
#include "fitter/holma/holma_id_map.h"
#include "fitter/holma/holma_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(HolmaIdMap, GrowsToThePowerOfTwoForOneMoreEntry)
{
    HOLMA_ID_MAP map;
    EXPECT_EQ(map.capacity(), 0u);
    EXPECT_FALSE(map.exists(5));
    // These capacities keep at most three quarters of the slots filled: 3 entries fit in 4 slots
    // and 6 in 8, while the seventh entry needs 16.
    const std::uint32_t capacity_after[] = {2, 4, 4, 8, 8, 8, 16};
    for (std::uint32_t i = 0; i < std::size(capacity_after); ++i) {
        EXPECT_TRUE(holma_utpl_gid_map_insert(map, 1000 + i, std::int32_t(i)));
        EXPECT_EQ(map.capacity(), capacity_after[i]) << "after " << i + 1 << " entries";
        EXPECT_EQ(map.size(), i + 1);
    }

    // Many keys, the extremes included: each found with its value.
    HOLMA_ID_MAP big;
    // Zero and all ones must work as ordinary keys, not as marks for free slots. The other keys
    // wrap modulo 2^32 but stay distinct, because the factor is odd.
    std::vector<std::uint32_t> keys = {0, 0xFFFFFFFFu};
    for (std::uint32_t i = 1; i <= 998; ++i) keys.push_back(i * 2654435761u);
    for (std::uint32_t key : keys) EXPECT_TRUE(holma_utpl_gid_map_insert(big, key, std::int32_t(key % 977)));
    EXPECT_EQ(big.size(), 1000u);
    EXPECT_EQ(big.capacity(), 2048u);
    for (std::uint32_t key : keys) {
        const std::int32_t* value = big.find(key);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(*value, std::int32_t(key % 977));
    }
}

TEST(HolmaIdMap, PresentKeyKeepsItsValue)
{
    HOLMA_ID_MAP map;
    EXPECT_TRUE(holma_utpl_gid_map_insert(map, 7, 70));
    // The return value tells whether the key was new; a repeated insertion is refused and does not
    // overwrite, so 70 survives both attempts.
    EXPECT_FALSE(holma_utpl_gid_map_insert(map, 7, 71));
    EXPECT_FALSE(holma_id_map_insert_record(map, HOLMA_ID_MAP_RECORD{7, 72}));
    EXPECT_EQ(*map.find(7), 70);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(holma_id_map_insert_record(map, HOLMA_ID_MAP_RECORD{8, 80}));
    EXPECT_EQ(*map.find(8), 80);
}

TEST(HolmaIdMap, OnlyErasedSlotsCountAsDeleted)
{
    HOLMA_ID_MAP map;
    for (std::uint32_t key = 1; key <= 7; ++key) holma_utpl_gid_map_insert(map, key, std::int32_t(key * 10));
    ASSERT_EQ(map.capacity(), 16u);

    EXPECT_TRUE(map.erase(3));
    EXPECT_FALSE(map.erase(3));
    EXPECT_FALSE(map.exists(3));
    EXPECT_EQ(map.num_deleted(), 1u);
    EXPECT_EQ(map.size(), 6u);

    // A new key lands in a slot that was never used: the erased one still counts.
    EXPECT_TRUE(holma_utpl_gid_map_insert(map, 40, 400));
    EXPECT_EQ(map.num_deleted(), 1u);
    // The erased key comes back into its old slot, which is deleted no more.
    EXPECT_TRUE(holma_utpl_gid_map_insert(map, 3, 31));
    EXPECT_EQ(map.num_deleted(), 0u);
    EXPECT_EQ(*map.find(3), 31);
    EXPECT_EQ(map.size(), 8u);
    EXPECT_EQ(map.capacity(), 16u);

    // Deleted slots filling an eighth of the map make the next insertion
    // rebuild it for one more entry than it holds.
    EXPECT_TRUE(map.erase(1));
    EXPECT_TRUE(map.erase(2));
    EXPECT_TRUE(map.erase(4));
    EXPECT_TRUE(map.erase(5));
    // Erasing alone never shrinks the map here: four deleted slots remain until the next
    // insertion, which rebuilds for 4 + 1 entries and so comes down from 16 slots to 8.
    EXPECT_EQ(map.num_deleted(), 4u);
    EXPECT_TRUE(holma_utpl_gid_map_insert(map, 50, 500));
    EXPECT_EQ(map.num_deleted(), 0u);
    EXPECT_EQ(map.capacity(), 8u);
    for (std::uint32_t key : {3u, 6u, 7u, 40u, 50u}) EXPECT_TRUE(map.exists(key)) << key;
    for (std::uint32_t key : {1u, 2u, 4u, 5u}) EXPECT_FALSE(map.exists(key)) << key;
}

TEST(HolmaPool, SizeClassAtEachBoundary)
{
    // Most classes are tried at their own size and one byte above the class before. Past 8152 both
    // expected blocks equal the request rounded up to a multiple of 8, plus 56: 8153 gives 8160 +
    // 56 = 8216.
    struct {
        std::size_t request;
        std::size_t block;
    } const cases[] = {
        {0, 8}, {1, 8}, {8, 8}, {9, 16}, {63, 64}, {64, 64},
        {65, 80}, {128, 128}, {129, 160}, {256, 256}, {257, 320}, {512, 512}, {513, 640}, {1024, 1024},
        {1025, 1792}, {1792, 1792}, {1793, 2688}, {2688, 2688}, {2689, 4032}, {4032, 4032},
        {4033, 5376}, {5376, 5376}, {5377, 8128}, {8128, 8128},
        {8129, 8152}, {8152, 8152}, {8153, 8216}, {100000, 100056},
    };
    for (const auto& c : cases) EXPECT_EQ(holma_pool_size_class(c.request), c.block) << c.request;
}

} // namespace
