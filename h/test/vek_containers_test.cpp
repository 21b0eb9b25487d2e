/*
 * Tests five small building blocks: a packed bit vector, a vector with inline storage, an enum
 * wrapper, a chained hash table and a 2D point used as a set key. Besides the stored values, the
 * tests fix layout and growth: object sizes, the step from inline to heap storage, and the exact
 * counts at which capacity changes. Misuse of the bit vector is checked through
 * expect_internal_error, which compares the condition and source of the report.
 */
#include "h/test/h_test_util.h"
#include "h/vek_bool_vector.h"
#include "h/vek_enum_type.h"
#include "h/vek_hash.h"
#include "h/vek_hash_set_lite.h"
#include "h/vek_point_2d.h"
#include "h/vek_small_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const BOOL_SOURCE = "vek_bool_vector_sys";

// The last character is bit 0, as in a written binary number: "100" sets only bit 2, so the three
// bits read as 4.
TEST(VekBoolVector, ReadsBitStringsLastCharacterFirst)
{
    VEK_BOOL_VECTOR bits;
    bits = "100";
    ASSERT_EQ(bits.size(), 3u);
    EXPECT_FALSE(bits[0]);
    EXPECT_FALSE(bits[1]);
    EXPECT_TRUE(bits[2]);
    EXPECT_EQ(bits.to_uint(3), 4u);
    EXPECT_EQ(bits.to_uint(0), 0u);

    bits = "";
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(bits.to_uint(32), 0u); // cleared storage reads as zero

    std::string long_string(40, '0');
    long_string[0] = '1';  // bit 39
    long_string[39] = '1'; // bit 0
    bits = long_string.c_str();
    EXPECT_EQ(bits.size(), 40u);
    EXPECT_TRUE(bits[39]);
    // Only bits 0 to 31 are read, so the set bit 39 doesn't count and the result is 1.
    EXPECT_EQ(bits.to_uint(32), 1u);
    VEK_BOOL_VECTOR copy = bits;
    EXPECT_EQ(copy, bits);
}

TEST(VekBoolVector, Errors)
{
    VEK_BOOL_VECTOR bits;
    // The cast makes the null a const char*, so the string assignment is the one that gets called.
    expect_internal_error([&] { bits = static_cast<const char*>(nullptr); }, "bit_str != 0", BOOL_SOURCE);
    expect_internal_error([&] { bits = "10 1"; }, "Invalid character seen in VEK_BOOL_VECTOR::operator =", BOOL_SOURCE);
    expect_internal_error([&] { bits.to_uint(33); }, "num_bits <= BIT_STORE_SIZE", BOOL_SOURCE);
}

TEST(VekBoolVector, GrowsByHalfWhenFull)
{
    // A word holds 32 bits. Bit 65 needs a third word, but the capacity goes from two words to
    // four, so the fourth word needed at 97 bits is already there.
    struct CASE { unsigned bits, words; } cases[] = {{1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 4}, {97, 4}};
    for (const CASE& c : cases) {
        VEK_BOOL_VECTOR bits;
        // A pattern with period 3 doesn't line up with 32-bit words, so bits that land in the
        // wrong word after growth show up.
        for (unsigned i = 0; i < c.bits; ++i) bits.push_back(i % 3 == 0);
        EXPECT_EQ(bits.capacity_words(), c.words) << c.bits;
        for (unsigned i = 0; i < c.bits; ++i) EXPECT_EQ(bits[i], i % 3 == 0);
    }
}

TEST(VekSmallVector, InlineUpToFiveThenHeap)
{
    static_assert(sizeof(VEK_SMALL_VECTOR<int>) == 24);
    VEK_SMALL_VECTOR<int> v;
    unsigned char first;
    std::memcpy(&first, static_cast<const void*>(&v), 1);
    // While the values are inline, the first byte holds twice the size plus 1: 1 when empty and 11
    // with five values.
    EXPECT_EQ(first, 1);
    for (int i = 0; i < 5; ++i) v.push_back(i);
    EXPECT_TRUE(v.is_inline());
    std::memcpy(&first, static_cast<const void*>(&v), 1);
    EXPECT_EQ(first, (5 << 1) | 1);
    // The argument refers to an element in the inline storage that this very call leaves for the
    // heap, so its value must survive the move.
    v.push_back(v[0]);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 1, 2, 3, 4, 0}));

    const int* storage = v.data();
    VEK_SMALL_VECTOR<int> moved(std::move(v));
    EXPECT_EQ(moved.data(), storage); // the heap array was handed over
    EXPECT_TRUE(v.is_inline());
    EXPECT_TRUE(v.empty());

    VEK_SMALL_VECTOR<int> small{7, 8};
    VEK_SMALL_VECTOR<int> small_moved(std::move(small));
    // Inline values have no heap array to hand over, so the target is inline as well.
    EXPECT_TRUE(small_moved.is_inline());
    EXPECT_EQ(small_moved, (VEK_SMALL_VECTOR<int>{7, 8}));

    VEK_SMALL_VECTOR<int> copy = moved;
    EXPECT_EQ(copy, moved);
    EXPECT_NE(copy.data(), moved.data());
}

TEST(VekSmallVector, EightByteValuesInlineUpToTwoThenHeap)
{
    static_assert(sizeof(VEK_SMALL_VECTOR<std::uint64_t>) == 24);
    // The value needs all 64 bits, so a store that kept only 32 of them would be noticed.
    const std::uint64_t big = 0xFEDCBA9876543210ull;
    VEK_SMALL_VECTOR<std::uint64_t> v{big, 1};
    EXPECT_TRUE(v.is_inline());
    EXPECT_EQ(v.front(), big);
    EXPECT_EQ(v[1], 1u);
    v.push_back(v[0]);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(std::vector<std::uint64_t>(v.begin(), v.end()), (std::vector<std::uint64_t>{big, 1, big}));
    VEK_SMALL_VECTOR<std::uint64_t> copy = v;
    EXPECT_EQ(copy, v);
    VEK_SMALL_VECTOR<std::uint64_t> two{big, 2};
    VEK_SMALL_VECTOR<std::uint64_t> moved(std::move(two));
    EXPECT_TRUE(moved.is_inline());
    EXPECT_EQ(moved, (VEK_SMALL_VECTOR<std::uint64_t>{big, 2}));
}

enum KRB_FALSE_TRUE_ENUM { KRB_FALSE_TRUE_FALSE = 0, KRB_FALSE_TRUE_TRUE = 1 };

TEST(VekEnumType, FilledThroughTheBase)
{
    // The derived type adds no data of its own, so a value written through a base pointer is the
    // one that get returns.
    static_assert(sizeof(VEK_ENUM_TYPE<KRB_FALSE_TRUE_ENUM>) == sizeof(VEK_ENUM_BASE));
    VEK_ENUM_TYPE<KRB_FALSE_TRUE_ENUM> value(KRB_FALSE_TRUE_FALSE);
    VEK_ENUM_BASE* base = &value;
    base->set_value(1);
    EXPECT_EQ(value.get(), KRB_FALSE_TRUE_TRUE);
    EXPECT_TRUE(value == KRB_FALSE_TRUE_TRUE);
    EXPECT_TRUE(*base == 1);
}

TEST(VekHash, GrowsWhenFiveQuartersOfTheCountPassTheBuckets)
{
    VEK_HASH<unsigned, int> h;
    EXPECT_EQ(h.bucket_count(), 61u);
    for (unsigned k = 0; k < 51; ++k) h[k] = int(k);
    EXPECT_EQ(h.bucket_count(), 61u); // 5 * (51 / 4) = 60
    // The division by 4 drops the remainder before the multiplication, so counts 48 to 51 all give
    // 60, and only the 52nd entry passes 61.
    h[51] = 51;                       // 5 * (52 / 4) = 65 > 61
    EXPECT_EQ(h.bucket_count(), vek_hash_50_percent_increase_size(65));
    for (unsigned k = 0; k < 52; ++k) EXPECT_EQ(*h.find(k), int(k));

    EXPECT_FALSE(h.insert(3, 99));
    EXPECT_EQ(h.erase(3), 1u);
    EXPECT_EQ(h.find(3), nullptr);
    EXPECT_EQ(h.size(), 51u);

    h.reserve(1000);
    // Reserving follows the same rule: 5 * (1000 / 4) = 1250.
    EXPECT_EQ(h.bucket_count(), vek_hash_50_percent_increase_size(1250));
    unsigned visited = 0;
    for (const auto& kv : h) {
        EXPECT_EQ(kv.second, int(kv.first));
        ++visited;
    }
    EXPECT_EQ(visited, 51u);
}

TEST(VekPoint2d, HashesLikeAPairInASet)
{
    EXPECT_EQ(VEK_OPS<VEK::POINT_2D<int>>::hash({3, 5}), 26u);
    VEK_HASH_SET_LITE<VEK::POINT_2D<int>> labs;
    EXPECT_TRUE(labs.insert({1, 2}));
    EXPECT_FALSE(labs.insert({1, 2}));
    EXPECT_TRUE(labs.contains({1, 2}));
    // Swapped coordinates are a different key.
    EXPECT_FALSE(labs.contains({2, 1}));
}

} // namespace
