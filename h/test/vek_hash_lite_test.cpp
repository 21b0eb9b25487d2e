#include "h/test/h_test_util.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "h/vek_small_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const char* const MAP_CHECK = "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())";
const char* const SET_CHECK = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";

enum class COLOUR : int { RED = 3, BLUE = -2 };

TEST(VekOps, HashRules)
{
    EXPECT_EQ(VEK_OPS<std::string>::hash("abc"), 110586u);
    EXPECT_EQ(VEK_OPS<std::string>::hash(""), 0u);
    EXPECT_EQ((VEK_OPS<std::pair<int, int>>::hash({3, 5})), 26u);
    EXPECT_EQ(VEK_OPS<std::uint64_t>::hash(1), 2u);
    EXPECT_EQ(VEK_OPS<std::uint64_t>::hash(std::uint64_t(1) << 33), 1u);
    EXPECT_EQ(VEK_OPS<int>::hash(-1), 0xFFFFFFFFu);
    EXPECT_EQ(VEK_OPS<std::int16_t>::hash(-1), 0xFFFFFFFFu);
    EXPECT_EQ(VEK_OPS<std::uint16_t>::hash(0xFFFF), 0xFFFFu);
    EXPECT_EQ(VEK_OPS<COLOUR>::hash(COLOUR::BLUE), 0xFFFFFFFEu);
    EXPECT_EQ(VEK_OPS<const void*>::hash(reinterpret_cast<const void*>(std::uintptr_t(3))), 6u);
    EXPECT_EQ((VEK_OPS<std::tuple<int, int>>::hash({1, 2})), 3449077523u);
    // A string with a signed byte: 0xFF counts as -1.
    EXPECT_EQ(VEK_OPS<std::string>::hash("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(vek_port_key_hash(0, 0, 0), 4090745585u);
    EXPECT_EQ(vek_port_key_hash(1, 1, 1), 4090811892u);
}

// The string hash is computed in a faster but equivalent form: it must give
// the rule's value for every byte value and every length, long and odd ones
// included.
TEST(VekOps, StringHashMatchesTheRuleByteForByte)
{
    auto rule = [](const std::string& s) {
        std::uint32_t h = 0;
        for (char c : s) h ^= (h << 5) + (h >> 2) + static_cast<std::uint32_t>(static_cast<signed char>(c));
        return h;
    };
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    std::uint32_t state = 12345;
    for (std::size_t length = 0; length < 300; ++length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            s += static_cast<char>(state >> 24);
        }
        ASSERT_EQ(VEK_OPS<std::string>::hash(s), rule(s)) << "length " << length;
    }
    EXPECT_EQ(VEK_OPS<std::string>::hash(all_bytes), rule(all_bytes));
    std::string ones(1000, '\xff');
    EXPECT_EQ(VEK_OPS<std::string>::hash(ones), rule(ones));
}

// Node sizes and first pool blocks of the instances in use. Nodes of string
// keys also keep the key's hash (8 more bytes with the padding).
struct TWELVE { int a, b, c; };
struct FOUR_FLOATS { float v[4]; };
struct RECORD_56 { char bytes[56]; };
struct RECORD_120 { char bytes[120]; };
template <typename TABLE>
constexpr bool layout(std::uint32_t node, std::uint32_t first_block)
{
    return TABLE::node_size() == node && TABLE::first_block_size() == first_block;
}
static_assert(layout<VEK_HASH_LITE<unsigned, int>>(16, 512));
static_assert(layout<VEK_HASH_SET_LITE<unsigned>>(16, 256));
static_assert(layout<VEK_HASH_SET_LITE<const void*>>(16, 256));
static_assert(layout<VEK_HASH_SET_LITE<std::pair<int, int>>>(16, 256));
static_assert(layout<VEK_HASH_LITE<std::pair<int, int>, std::int64_t>>(24, 512));
static_assert(layout<VEK_HASH_LITE<int, TWELVE>>(24, 512));
static_assert(layout<VEK_HASH_LITE<std::tuple<int, int, int>, int>>(24, 512));
static_assert(layout<VEK_HASH_LITE<int, FOUR_FLOATS>>(32, 512));
static_assert(layout<VEK_HASH_LITE<std::tuple<const void*, std::uint16_t, std::int16_t>, int>>(32, 512));
static_assert(layout<VEK_HASH_LITE<unsigned, VEK_SMALL_VECTOR<int>>>(40, 512));
static_assert(layout<VEK_HASH_LITE<std::string, const void*>>(56, 560));
static_assert(layout<VEK_HASH_LITE<const void*, RECORD_56>>(72, 720));
static_assert(layout<VEK_HASH_LITE<std::string, RECORD_120>>(168, 1680));
static_assert(layout<VEK_HASH_SET_LITE<std::string>>(48, 480));
static_assert(sizeof(VEK_HASH_LITE<unsigned, int>) == 40);

using MAP = VEK_HASH_LITE<unsigned, int>;

std::vector<unsigned> keys_in_order(const MAP& m)
{
    std::vector<unsigned> keys;
    for (const auto& kv : m) keys.push_back(kv.first);
    return keys;
}

TEST(VekHashLite, AllocatesOnFirstInsertionAndGrowsJustPastTheLimit)
{
    MAP m;
    EXPECT_EQ(m.bucket_count(), 61u);
    EXPECT_FALSE(m.is_allocated());
    EXPECT_EQ(m.node_pool(), nullptr);
    EXPECT_EQ(m.find(1), m.end());

    const std::uint32_t limit = 4 * 61 / 5; // 48
    int* first_value = nullptr;
    for (unsigned k = 0; k < limit; ++k) {
        EXPECT_TRUE(m.insert(k, int(k) * 10));
        if (k == 0) first_value = &m[0];
    }
    EXPECT_TRUE(m.is_allocated());
    EXPECT_EQ(m.size(), limit);
    EXPECT_EQ(m.bucket_count(), 61u);

    EXPECT_TRUE(m.insert(1000, 1));
    EXPECT_EQ(m.bucket_count(), vek_hash_lite_50_percent_increase_size(61));
    EXPECT_EQ(&m[0], first_value); // nodes do not move
    for (unsigned k = 0; k < limit; ++k) EXPECT_EQ(m.find(k)->second, int(k) * 10);

    m.clear();
    EXPECT_EQ(m.bucket_count(), 61u);
    EXPECT_EQ(m.size(), 0u);
    EXPECT_FALSE(m.is_allocated());
    m[5] = 1;
    EXPECT_TRUE(m.is_allocated());
}

TEST(VekHashLite, InsertFindEraseAndFreeListReuse)
{
    MAP m;
    EXPECT_EQ(m[7], 0); // value-initialised on a miss
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.insert(5, 50));
    EXPECT_FALSE(m.insert(5, 99));
    EXPECT_EQ(m[5], 50);
    EXPECT_TRUE(m.contains(5));

    int* slot = &m[5];
    EXPECT_EQ(m.erase(5), 1u);
    EXPECT_EQ(m.erase(5), 0u);
    EXPECT_FALSE(m.contains(5));
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.insert(9, 90));
    EXPECT_EQ(&m[9], slot); // the erased node came back from the free list
    EXPECT_EQ(m.size(), 2u);

    VEK_HASH_LITE<std::string, std::string> names;
    names["alpha"] = "a";
    names["beta"] = "b";
    EXPECT_EQ(names.erase("alpha"), 1u);
    names["gamma"] = "g"; // built in the storage of the erased string node
    EXPECT_EQ(names["gamma"], "g");
    EXPECT_EQ(names["beta"], "b");
}

TEST(VekHashLite, IterationOrderAndCopiesReverseEachChain)
{
    MAP m;
    for (unsigned k : {0u, 61u, 1u, 122u}) m[k] = int(k); // 0, 61 and 122 share bucket 0
    EXPECT_EQ(keys_in_order(m), (std::vector<unsigned>{122, 61, 0, 1}));

    MAP copy(m);
    EXPECT_EQ(copy.bucket_count(), m.bucket_count());
    EXPECT_EQ(keys_in_order(copy), (std::vector<unsigned>{0, 61, 122, 1}));

    MAP assigned;
    assigned[3] = 3;
    assigned = m;
    EXPECT_EQ(keys_in_order(assigned), (std::vector<unsigned>{0, 61, 122, 1}));
    const MAP& same = assigned; // assigned to itself, unseen by the compiler's check
    assigned = same;
    EXPECT_EQ(assigned.size(), 4u);

    MAP empty_source;
    MAP from_empty(empty_source);
    EXPECT_FALSE(from_empty.is_allocated());

    std::vector<std::pair<unsigned, int>> pairs{{1, 10}, {2, 20}, {1, 30}};
    MAP ranged(pairs.begin(), pairs.end());
    EXPECT_EQ(ranged.bucket_count(), vek_hash_lite_get_next_prime((5 * 3 + 3) / 4));
    EXPECT_EQ(ranged.size(), 2u);
    EXPECT_EQ(ranged[1], 10);
}

TEST(VekHashLite, MoveTakesEverythingAndLeavesZeroes)
{
    MAP source;
    for (unsigned k = 0; k < 100; ++k) source[k] = int(k);
    std::uint32_t buckets = source.bucket_count();
    MAP target;
    target[1] = 1;
    target = std::move(source);
    EXPECT_EQ(target.size(), 100u);
    EXPECT_EQ(target.bucket_count(), buckets);
    EXPECT_EQ(target[42], 42);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.bucket_count(), 0u);
    EXPECT_FALSE(source.is_allocated());
    EXPECT_EQ(source.begin(), source.end());
    EXPECT_FALSE(source.contains(3));
    // Used again, a moved-from table starts over instead of dividing by zero.
    source[3] = 4;
    EXPECT_EQ(source.bucket_count(), 61u);
    EXPECT_EQ(source[3], 4);
}

TEST(VekHashLite, IteratorsStopWorkingOnceTheTableGrew)
{
    MAP m;
    for (unsigned k = 0; k < 47; ++k) m[k] = 0;
    auto it = m.begin();
    m[100] = 0; // 48 entries: no growth yet
    ++it;
    EXPECT_NE(it, m.end());
    m[101] = 0; // 49 entries: grows
    expect_internal_error([&] { ++it; }, MAP_CHECK, "vek_hash_lite_sys");
    expect_internal_error([&] { m.erase(it); }, MAP_CHECK, "vek_hash_lite_sys");
    expect_internal_error([] { ++MAP::iterator(); }, MAP_CHECK, "vek_hash_lite_sys");

    VEK_HASH_SET_LITE<int> s;
    for (int k = 0; k < 48; ++k) s.insert(k);
    auto sit = s.begin();
    s.insert(48);
    expect_internal_error([&] { ++sit; }, SET_CHECK, "vek_hash_set_lite_sys");
}

TEST(VekHashLite, EraseThroughIteratorsWhileIterating)
{
    MAP m;
    for (unsigned k = 0; k < 200; ++k) m[k] = int(k);
    for (auto it = m.begin(); it != m.end();) {
        if (it->first % 2) it = m.erase(it);
        else ++it;
    }
    EXPECT_EQ(m.size(), 100u);
    for (unsigned k = 0; k < 200; ++k) EXPECT_EQ(m.contains(k), k % 2 == 0) << k;

    VEK_HASH_SET_LITE<std::pair<int, int>> s;
    s.insert({3, 5});
    s.insert({5, 3});
    EXPECT_FALSE(s.insert({3, 5}));
    s.erase(s.find({3, 5}));
    EXPECT_EQ(s.size(), 1u);
    EXPECT_TRUE(s.contains({5, 3}));
}

// String keys whose hashes are multiples of 61: one chain in a table of 61
// buckets, yet every full hash differs. Counts the key comparisons.
struct CHAIN_OPS {
    static inline int compares = 0;
    static std::uint32_t hash(const std::string& key) { return std::uint32_t(key.size()) * 61u; }
    static bool equal(const std::string& a, const std::string& b)
    {
        ++compares;
        return a == b;
    }
};

// Every key hashes alike: only the comparison tells them apart.
struct SAME_HASH_OPS {
    static std::uint32_t hash(const std::string&) { return 7; }
    static bool equal(const std::string& a, const std::string& b) { return a == b; }
};

TEST(VekHashLite, ChainWalksCompareKeysOnlyOnAHashMatch)
{
    VEK_HASH_LITE<std::string, int, CHAIN_OPS> m;
    for (int n = 1; n <= 20; ++n) m[std::string(std::size_t(n), 'k')] = n;
    EXPECT_EQ(m.bucket_count(), 61u);
    CHAIN_OPS::compares = 0;
    EXPECT_EQ(m.find(std::string(1, 'k'))->second, 1); // at the far end of the chain
    EXPECT_EQ(CHAIN_OPS::compares, 1);
    EXPECT_EQ(m.find(std::string(30, 'k')), m.end()); // a hash nobody has
    EXPECT_EQ(CHAIN_OPS::compares, 1);
    EXPECT_EQ(m.find(std::string(5, 'x')), m.end()); // a hash match, another key
    EXPECT_EQ(CHAIN_OPS::compares, 2);
}

TEST(VekHashLite, KeptHashesFollowGrowthCopiesAndReusedNodes)
{
    // Growth relinks by the kept hash; copies take it along; a node back
    // from the free list takes its new key's hash.
    VEK_HASH_LITE<std::string, int> m;
    for (int i = 0; i < 500; ++i) m["top|u" + std::to_string(i) + "|q"] = i;
    EXPECT_GT(m.bucket_count(), 61u);
    VEK_HASH_LITE<std::string, int> copy(m);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(m.find("top|u" + std::to_string(i) + "|q")->second, i);
        ASSERT_EQ(copy.find("top|u" + std::to_string(i) + "|q")->second, i);
    }
    EXPECT_EQ(m.erase("top|u7|q"), 1u);
    m["other"] = -1;
    EXPECT_EQ(m["other"], -1);
    EXPECT_FALSE(m.contains("top|u7|q"));

    // Equal hashes throughout: the keys still decide.
    VEK_HASH_SET_LITE<std::string, SAME_HASH_OPS> same;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(same.insert(std::to_string(i)));
    EXPECT_FALSE(same.insert("42"));
    EXPECT_EQ(same.erase("42"), 1u);
    EXPECT_FALSE(same.contains("42"));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(same.contains(std::to_string(i)), i != 42) << i;
}

TEST(VekHashLite, StringKeysOfEveryLengthCompareByTheirWholeText)
{
    // String tables find keys through a fast hash that reads eight and
    // sixteen bytes at a time. Keys that differ only in their last byte, in a
    // byte past the first eight, by an embedded NUL or by length must stay
    // apart, around every word and block boundary.
    std::vector<std::string> keys{"", std::string(1, '\0'), std::string("a\0b", 3), std::string("a\0c", 3)};
    for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1023u, 1024u, 1025u, 4000u}) {
        std::string base(n, 'x');
        keys.push_back(base);
        std::string last = base;
        last.back() = 'y';
        keys.push_back(last);
        if (n > 9) {
            std::string middle = base;
            middle[n / 2] = 'z';
            keys.push_back(middle);
        }
    }
    VEK_HASH_LITE<std::string, std::size_t> m;
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(m.insert(keys[i], i)) << keys[i].size();
    auto check = [&keys](const VEK_HASH_LITE<std::string, std::size_t>& table, std::vector<std::size_t> erased) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto it = table.find(keys[i]);
            if (std::find(erased.begin(), erased.end(), i) != erased.end()) {
                EXPECT_EQ(it, table.end());
                continue;
            }
            ASSERT_NE(it, table.end()) << "key " << i;
            EXPECT_EQ(it->second, i);
            EXPECT_EQ(it->first, keys[i]);
        }
        EXPECT_FALSE(table.contains(std::string(1024, 'w')));
        EXPECT_FALSE(table.contains(std::string(3, 'x') + std::string(1, '\0')));
    };
    check(m, {});
    check(VEK_HASH_LITE<std::string, std::size_t>(m), {});

    // An erased node comes back from the free list for the next key,
    // whatever its length, and the index finds it under its new key.
    const std::size_t short_key = 5;
    const std::size_t long_key = std::size_t(std::find(keys.begin(), keys.end(), std::string(63, 'x')) - keys.begin());
    ASSERT_EQ(keys[short_key].size(), 1u);
    const std::size_t* short_value = &m[keys[short_key]];
    EXPECT_EQ(m.erase(keys[short_key]), 1u);
    const std::string longer = "a key that is longer than the freed one";
    m[longer] = 99;
    EXPECT_EQ(&m[longer], short_value);
    EXPECT_EQ(m.find(longer)->second, 99u);
    EXPECT_EQ(m.erase(longer), 1u);
    const std::size_t* long_value = &m[keys[long_key]];
    EXPECT_EQ(m.erase(keys[long_key]), 1u);
    m["short"] = 7;
    EXPECT_EQ(&m["short"], long_value);
    EXPECT_FALSE(m.contains("shorT"));
    check(m, {short_key, long_key});
}

TEST(VekHashLite, BigTablesKeepTheirEntriesAcrossGrowthCopyAndClear)
{
    // Big enough for a bucket array and node blocks of their own mappings.
    VEK_HASH_SET_LITE<std::string> names;
    const int count = 300000;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(names.insert("top|blk" + std::to_string(i % 977) + "|r" + std::to_string(i)));
    EXPECT_GE(std::size_t(names.bucket_count()) * sizeof(void*), std::size_t(2) << 20);
    VEK_HASH_SET_LITE<std::string> copy(names);
    for (int i = 0; i < count; i += 7) {
        const std::string key = "top|blk" + std::to_string(i % 977) + "|r" + std::to_string(i);
        ASSERT_TRUE(names.contains(key));
        ASSERT_TRUE(copy.contains(key));
        ASSERT_FALSE(names.contains(key + "~"));
    }
    names.clear();
    EXPECT_FALSE(names.contains("top|blk0|r0"));
    EXPECT_TRUE(copy.contains("top|blk0|r0"));
    EXPECT_EQ(copy.size(), std::uint32_t(count));
}

TEST(VekHashLite, ReserveAndSizedConstruction)
{
    MAP sized(1000);
    EXPECT_EQ(sized.bucket_count(), vek_hash_lite_get_next_prime(1250));
    MAP m;
    m[1] = 1;
    m.reserve(10); // within the limit: nothing changes
    EXPECT_EQ(m.bucket_count(), 61u);
    m.reserve(1000);
    EXPECT_EQ(m.bucket_count(), vek_hash_lite_get_next_prime(1250));
    EXPECT_EQ(m[1], 1);
    for (unsigned k = 0; k < 1000; ++k) m[k] = int(k);
    EXPECT_EQ(m.bucket_count(), vek_hash_lite_get_next_prime(1250));
}

// ---- the lookup index of string tables -----------------------------------

// The string rule under a type of its own: a table with these operations has
// no lookup index and finds keys by walking its chains, so it shows where
// every node must sit.
struct CHAINED_STRING_OPS {
    static std::uint32_t hash(const std::string& key) { return VEK_OPS<std::string>::hash(key); }
    static bool equal(const std::string& a, const std::string& b) { return a == b; }
};

// Operations on a string map or set, with its chained twin and a reference
// std::unordered_map (a set's values are left at 0).
template <bool IS_MAP>
struct INDEX_TRIO {
    using OURS = std::conditional_t<IS_MAP, VEK_HASH_LITE<std::string, int>, VEK_HASH_SET_LITE<std::string>>;
    using CHAINED = std::conditional_t<IS_MAP, VEK_HASH_LITE<std::string, int, CHAINED_STRING_OPS>,
                                       VEK_HASH_SET_LITE<std::string, CHAINED_STRING_OPS>>;
    OURS ours;
    CHAINED chained;
    std::unordered_map<std::string, int> reference;

    static const std::string& key_of(const std::string& k) { return k; }
    template <typename PAIR>
    static const std::string& key_of(const PAIR& kv) { return kv.first; }

    template <typename TABLE>
    static std::vector<std::string> in_order(const TABLE& t)
    {
        std::vector<std::string> keys;
        for (const auto& entry : t) keys.push_back(key_of(entry));
        return keys;
    }

    void insert(const std::string& key, int value)
    {
        const bool fresh = reference.emplace(key, IS_MAP ? value : 0).second;
        if constexpr (IS_MAP) {
            ASSERT_EQ(ours.insert(key, value), fresh);
            ASSERT_EQ(chained.insert(key, value), fresh);
        } else {
            ASSERT_EQ(ours.insert(key), fresh);
            ASSERT_EQ(chained.insert(key), fresh);
        }
    }

    void bump(const std::string& key) // find or insert, then change the value
    {
        if constexpr (IS_MAP) {
            ++reference[key];
            ++ours[key];
            ++chained[key];
        } else {
            insert(key, 0);
        }
    }

    void erase(const std::string& key, bool through_iterator)
    {
        const std::uint32_t had = static_cast<std::uint32_t>(reference.erase(key));
        if (!through_iterator) {
            ASSERT_EQ(ours.erase(key), had);
            ASSERT_EQ(chained.erase(key), had);
            return;
        }
        auto it = ours.find(key);
        auto cit = chained.find(key);
        ASSERT_EQ(it != ours.end(), had == 1);
        ASSERT_EQ(cit != chained.end(), had == 1);
        if (!had) return;
        // Both erasures must hand back the same following entry.
        auto next = ours.erase(it);
        auto cnext = chained.erase(cit);
        ASSERT_EQ(next == ours.end(), cnext == chained.end());
        if (next != ours.end()) {
            ASSERT_EQ(key_of(*next), key_of(*cnext));
        }
    }

    // Everything agrees: sizes, bucket counts, the order of the chains (ours
    // against the twin) and, through the index, every present key and the
    // absent ones given.
    void check(const std::vector<std::string>& absent) const
    {
        ASSERT_EQ(ours.size(), reference.size());
        ASSERT_EQ(chained.size(), reference.size());
        ASSERT_EQ(ours.bucket_count(), chained.bucket_count());
        ASSERT_EQ(in_order(ours), in_order(chained));
        for (const auto& [key, value] : reference) {
            auto it = ours.find(key);
            ASSERT_NE(it, ours.end()) << key.size() << " " << key.substr(0, 40);
            ASSERT_EQ(key_of(*it), key);
            if constexpr (IS_MAP) {
                ASSERT_EQ(it->second, value);
            }
            ASSERT_TRUE(ours.contains(key));
        }
        for (const std::string& key : absent) {
            if (!reference.count(key)) {
                ASSERT_FALSE(ours.contains(key)) << key.substr(0, 40);
            }
        }
    }
};

// A randomised run against std::unordered_map: keys drawn from a pool of
// DISTINCT names (every LONG_EVERY-th one over a thousand bytes long, and
// the empty name), the operations weighted as given; a copy, a move, a swap
// with a second table or a clear now and then. The pool is looked up in full
// at every check, so that absent names probe the index too.
struct INDEX_CASE {
    const char* name;
    std::uint64_t seed;
    std::size_t distinct;
    int steps;
    int insert_weight, erase_weight;
    std::size_t long_every;
};

std::vector<std::string> index_case_keys(const INDEX_CASE& c)
{
    std::mt19937_64 random(c.seed);
    std::vector<std::string> keys{""};
    for (std::size_t i = 1; i < c.distinct; ++i) {
        std::string name = "top|b" + std::to_string(random() % 50) + "|r" + std::to_string(i);
        if (i % c.long_every == 0) name += std::string(1100 + random() % 50, 'x');
        else name += std::string(random() % 40, char('a' + i % 26));
        keys.push_back(std::move(name));
    }
    return keys;
}

template <bool IS_MAP>
void run_index_case(const INDEX_CASE& c)
{
    SCOPED_TRACE(c.name);
    const std::vector<std::string> keys = index_case_keys(c);
    std::mt19937_64 random(c.seed + 1);
    auto pick = [&]() -> const std::string& { return keys[random() % keys.size()]; };
    INDEX_TRIO<IS_MAP> a, b; // b takes part in the swaps
    for (int step = 0; step < c.steps; ++step) {
        const int roll = int(random() % std::uint64_t(c.insert_weight + c.erase_weight + 4));
        if (roll < c.insert_weight) {
            if (roll % 2) a.insert(pick(), step);
            else a.bump(pick());
        } else if (roll < c.insert_weight + c.erase_weight) {
            a.erase(pick(), roll % 2 == 0);
        } else {
            switch (random() % 40) {
            case 0: { // copy construction and copy assignment
                typename INDEX_TRIO<IS_MAP>::OURS copy(a.ours);
                typename INDEX_TRIO<IS_MAP>::CHAINED chained_copy(a.chained);
                ASSERT_EQ(a.in_order(copy), a.in_order(chained_copy));
                a.ours = copy;
                a.chained = chained_copy;
                break;
            }
            case 1: { // out and back by moves; the moved-from table is used again
                typename INDEX_TRIO<IS_MAP>::OURS moved;
                typename INDEX_TRIO<IS_MAP>::CHAINED chained_moved;
                moved = std::move(a.ours);
                chained_moved = std::move(a.chained);
                const std::string& key = pick();
                if constexpr (IS_MAP) {
                    a.ours.insert(key, 1);
                    a.chained.insert(key, 1);
                } else {
                    a.ours.insert(key);
                    a.chained.insert(key);
                }
                ASSERT_TRUE(a.ours.contains(key));
                ASSERT_EQ(a.ours.bucket_count(), 61u);
                a.ours = std::move(moved);
                a.chained = std::move(chained_moved);
                break;
            }
            case 2:
                std::swap(a.ours, b.ours);
                std::swap(a.chained, b.chained);
                std::swap(a.reference, b.reference);
                break;
            case 3:
                if (random() % 4 == 0) {
                    a.ours.clear();
                    a.chained.clear();
                    a.reference.clear();
                }
                break;
            default:
                a.check({pick(), pick()});
            }
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    a.check(keys);
    b.check(keys);
}

// Insert-heavy runs grow the index from its first size through several
// doublings; erase-heavy ones keep shifting entries back into freed slots.
const INDEX_CASE INDEX_CASES[] = {
    {"grow", 1, 5000, 12000, 12, 1, 97},
    {"churn", 2, 600, 20000, 5, 5, 13},
    {"mostly erase", 3, 300, 15000, 3, 6, 7},
    {"long keys", 4, 200, 6000, 4, 2, 2},
};

TEST(VekHashLiteIndex, StringMapsAgreeWithTheirChainsAndUnorderedMap)
{
    for (const INDEX_CASE& c : INDEX_CASES) run_index_case<true>(c);
}

TEST(VekHashLiteIndex, StringSetsAgreeWithTheirChainsAndUnorderedMap)
{
    for (const INDEX_CASE& c : INDEX_CASES) run_index_case<false>(c);
}

TEST(VekHashLiteIndex, KeepsTheNodesAndThePoolAsTheChainsHaveThem)
{
    // The index is none of the nodes' business: the header, the nodes and
    // the pool's blocks are those of a table without it.
    using NAMES = VEK_HASH_LITE<std::string, const void*>;
    using CHAINED = VEK_HASH_LITE<std::string, const void*, CHAINED_STRING_OPS>;
    static_assert(NAMES::node_size() == 56 && NAMES::first_block_size() == 560);
    static_assert(sizeof(NAMES) == sizeof(CHAINED));
    auto blocks = [](const VEK_NODE_POOL* pool) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes; // (size, remaining) from the head
        for (const VEK_NODE_POOL_BLOCK* b = pool->head(); b; b = b->next) sizes.emplace_back(b->size(), b->remaining);
        return sizes;
    };
    NAMES indexed;
    CHAINED chained;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "top|u" + std::to_string(i) + std::string(std::size_t(i % 70), 'n');
        indexed[key] = nullptr;
        chained[key] = nullptr;
        if (i % 3 == 0) {
            indexed.erase(key);
            chained.erase(key);
        }
    }
    EXPECT_EQ(blocks(indexed.node_pool()), blocks(chained.node_pool()));

    NAMES names;
    EXPECT_EQ(names.index_bytes(), 0u);
    names["abc"] = nullptr;
    EXPECT_EQ(names.index_bytes(), 16u * 9u); // a slot and its hash byte
    EXPECT_EQ(names.node_pool()->block_size(), 560u);
    for (int i = 0; i < 13; ++i) names["n" + std::to_string(i)] = nullptr; // 14 entries: past three quarters of 16
    EXPECT_EQ(names.index_bytes(), 32u * 9u);
    names.clear();
    EXPECT_EQ(names.index_bytes(), 0u);
    EXPECT_EQ((VEK_HASH_LITE<unsigned, int>().index_bytes()), 0u);
    // A table sized before its first insertion, by its constructor or by a
    // reservation while empty, has an index of that size from the start.
    const std::size_t sized_bytes = 100000u * 8u * 4u / 3u;
    NAMES sized(100000);
    sized["x"] = nullptr;
    EXPECT_GE(sized.index_bytes(), sized_bytes);
    names.reserve(100000);
    names["y"] = nullptr;
    EXPECT_GE(names.index_bytes(), sized_bytes);
    EXPECT_EQ(names.size(), 1u);
}

} // namespace
