/*
 * Tests a hash map and set that keep entries in a power-of-two number of buckets. The tests watch
 * the bucket count as entries arrive, the bucket in which a colliding key ends up, and what
 * erasing does to later lookups and insertions.
 */
#include "h/vek_flat_hash_map.h"

#include <gtest/gtest.h>

#include <vector>

TEST(VekFlatHashMap, GrowsToPowersOfTwoAsEntriesArrive)
{
    VEK_FLAT_HASH_MAP<> map;
    std::vector<std::size_t> buckets{map.bucket_count()};
    for (std::uint32_t key : {5u, 9u, 2u, 70u}) {
        EXPECT_TRUE(map.insert(key, key + 100));
        buckets.push_back(map.bucket_count());
    }
    // The count starts at 0. Three entries fit in four buckets, but the fourth would fill them, so
    // the table goes to eight.
    EXPECT_EQ(buckets, (std::vector<std::size_t>{0, 2, 4, 4, 8}));
    for (std::uint32_t key : {70u, 2u, 5u, 9u}) EXPECT_EQ(map.find(key), key + 100);
    EXPECT_EQ(map.find(3), std::nullopt);
    // A map without buckets must answer without probing.
    EXPECT_EQ(VEK_FLAT_HASH_MAP<>().find(0), std::nullopt);
}

TEST(VekFlatHashMap, CollidingKeysProbeOnByGrowingSteps)
{
    VEK_FLAT_HASH_MAP<> map;
    map.reserve(6); // eight buckets: 0, 8 and 16 all hash to bucket 0
    ASSERT_EQ(map.bucket_count(), 8u);
    map.insert(0, 1);
    map.insert(8, 2);
    map.insert(16, 3);
    EXPECT_EQ(map.find_bucket(0), 0u);
    EXPECT_EQ(map.find_bucket(8), 1u);  // +1
    EXPECT_EQ(map.find_bucket(16), 3u); // then +2
    EXPECT_FALSE(map.insert(8, 99));
    EXPECT_EQ(map.find(8), 2u);
    EXPECT_EQ(map.size(), 3u);
}

TEST(VekFlatHashMap, ErasedBucketsAreReusedAndSetsFollowTheSameRules)
{
    VEK_FLAT_HASH_MAP<> map;
    map.reserve(6);
    map.insert(0, 1);
    map.insert(8, 2);
    map.insert(16, 3);
    EXPECT_TRUE(map.erase(8));
    EXPECT_EQ(map.find(16), 3u); // the probe passes the deleted bucket
    // Key 24 also hashes to bucket 0, so it follows the same probe path as the others.
    map.insert(24, 4); // an eighth of the buckets deleted: rebuilt without them
    EXPECT_EQ(map.find(24), 4u);
    EXPECT_EQ(map.find(8), std::nullopt);
    EXPECT_EQ(map.size(), 3u);
    VEK_FLAT_HASH_SET set;
    EXPECT_TRUE(set.insert(7));
    EXPECT_FALSE(set.insert(7));
    EXPECT_TRUE(set.contains(7));
    EXPECT_FALSE(set.contains(8));
    EXPECT_EQ(set.bucket_count(), 2u);
}
