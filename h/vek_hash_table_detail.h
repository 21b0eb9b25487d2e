#pragma once
// Shared body of VEK_HASH_LITE and VEK_HASH_SET_LITE: chained buckets of a
// prime count, nodes from a per-table pool, erased nodes on a free list.
// Header fields in this order: count, bucket count, grow limit, buckets,
// free list, node pool.
#include "h/vek_big_memory.h"
#include "h/vek_internal_error.h"
#include "h/vek_node_pool.h"
#include "h/vek_ops.h"
#include "kfm_vek/vek_prime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vek_detail {

// Keys that compare as cheaply as their hash: numbers, enums, pointers, small
// plain records and pairs and tuples of them. Nodes of other keys (strings
// above all) keep their full hash, so that a chain walk compares a key only
// when the hashes match.
template <typename KEY>
struct IS_CHEAP_KEY
    : std::bool_constant<std::is_arithmetic_v<KEY> || std::is_enum_v<KEY> || std::is_pointer_v<KEY> ||
                         (std::is_trivially_copyable_v<KEY> && sizeof(KEY) <= 16)> {};
template <typename A, typename B>
struct IS_CHEAP_KEY<std::pair<A, B>> : std::bool_constant<IS_CHEAP_KEY<A>::value && IS_CHEAP_KEY<B>::value> {};
template <typename... T>
struct IS_CHEAP_KEY<std::tuple<T...>> : std::bool_constant<(IS_CHEAP_KEY<T>::value && ...)> {};

template <typename KEY>
inline constexpr bool KEEPS_HASH = !IS_CHEAP_KEY<std::remove_cv_t<KEY>>::value;

// Plain string keys (compared byte for byte) also keep a copy of their text
// right behind the node: a lookup that matches the hash compares against
// that copy, on the cache lines it has just read, instead of following the
// key's own text elsewhere in memory. Longer keys than this compare through
// the key itself.
template <typename KEY, typename OPS>
inline constexpr bool KEEPS_TEXT = std::is_same_v<std::remove_cv_t<KEY>, std::string> &&
                                   std::is_same_v<OPS, VEK_OPS<std::string>>;
inline constexpr std::uint32_t MAX_KEPT_TEXT = 1024;
inline constexpr std::uint32_t TEXT_NOT_KEPT = 0xFFFFFFFFu;

struct NO_STORED_HASH {};
struct NO_STORED_TEXT {};

// Whether N bytes at A and B are equal: eight bytes at a time, the last
// eight overlapping the ones before; short texts byte by byte. Inline, since
// a call costs more than the compare for the usual names.
inline bool same_bytes(const char* a, const char* b, std::size_t n)
{
    if (n >= 8) {
        std::uint64_t x, y, diff = 0;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            diff |= x ^ y;
        }
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return (diff | (x ^ y)) == 0;
    }
    unsigned diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A node: the payload (key, or key and value), then the chain link, then
// (KEEP_HASH) the key's full hash, then (KEEP_TEXT) the length of the text
// copy that follows the node. The payload is built and destroyed on its own,
// so that an erased node keeps a live link on the free list.
template <typename PAYLOAD, bool KEEP_HASH, bool KEEP_TEXT>
struct HASH_NODE {
    union {
        PAYLOAD payload;
    };
    HASH_NODE* next = nullptr;
    [[no_unique_address]] std::conditional_t<KEEP_HASH, std::uint32_t, NO_STORED_HASH> hash{};
    [[no_unique_address]] std::conditional_t<KEEP_TEXT, std::uint32_t, NO_STORED_TEXT> text_len{};

    HASH_NODE() {}
    ~HASH_NODE() {}
    HASH_NODE(const HASH_NODE&) = delete;
    HASH_NODE& operator=(const HASH_NODE&) = delete;

    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

template <typename CORE, typename REF, typename CHECK>
class HASH_ITERATOR;

// KEY_OF::get(payload) gives the key of a payload. MIN_FIRST_BLOCK is the
// smallest first pool block (512 for maps, 256 for sets).
template <typename PAYLOAD, typename KEY, typename OPS, typename KEY_OF, std::uint32_t MIN_FIRST_BLOCK>
class HASH_TABLE {
public:
    static constexpr bool KEEP_HASH = KEEPS_HASH<KEY>;
    static constexpr bool KEEP_TEXT = KEEP_HASH && KEEPS_TEXT<KEY, OPS>;
    using NODE = HASH_NODE<PAYLOAD, KEEP_HASH, KEEP_TEXT>;

    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::uint32_t bucket_count() const { return m_bucket_cnt; }
    bool contains(const KEY& key) const { return find_node(key, nullptr, nullptr) != nullptr; }

    // Drops every entry, frees the pool and the bucket array and returns to
    // the initial bucket count; the next insertion allocates again.
    void clear()
    {
        release();
        m_count = 0;
        m_bucket_cnt = initial_bucket_count();
        m_grow_limit = limit_for(m_bucket_cnt);
    }
    void reset() { clear(); }

    // Makes room for N entries at once when they would pass the grow limit.
    void reserve(std::uint32_t n)
    {
        if (n > m_grow_limit) rebucket(bucket_count_for(n));
    }

    // Whether the bucket array and the pool exist.
    bool is_allocated() const { return m_buckets != nullptr; }
    const VEK_NODE_POOL* node_pool() const { return m_pool; }

    // Bytes of a node; a node of a string key takes the length of its text
    // copy on top (rounded up with it to a multiple of 8).
    static constexpr std::uint32_t node_size() { return (sizeof(NODE) + 7) / 8 * 8; }
    static constexpr std::uint32_t first_block_size()
    {
        return 10 * node_size() > MIN_FIRST_BLOCK ? 10 * node_size() : MIN_FIRST_BLOCK;
    }

    static std::uint32_t initial_bucket_count() { return vek_hash_lite_get_next_prime(60); }
    static std::uint32_t limit_for(std::uint32_t buckets)
    {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(4u * buckets) / 5);
    }
    static std::uint32_t bucket_count_for(std::uint32_t n)
    {
        std::uint64_t wanted = (5ull * n + 3) / 4;
        return vek_hash_lite_get_next_prime(wanted > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(wanted));
    }

protected:
    template <typename, typename, typename>
    friend class HASH_ITERATOR;

    HASH_TABLE() : m_bucket_cnt(initial_bucket_count()), m_grow_limit(limit_for(m_bucket_cnt)) {}
    explicit HASH_TABLE(std::uint32_t initial_entries)
        : m_bucket_cnt(bucket_count_for(initial_entries)), m_grow_limit(limit_for(m_bucket_cnt))
    {
    }

    HASH_TABLE(const HASH_TABLE& other) : m_bucket_cnt(other.m_bucket_cnt), m_grow_limit(other.m_grow_limit)
    {
        if (other.m_count != 0) copy_entries(other);
    }

    HASH_TABLE& operator=(const HASH_TABLE& other)
    {
        if (this == &other) return *this;
        clear();
        if (other.m_count != 0) {
            release();
            m_bucket_cnt = other.m_bucket_cnt;
            m_grow_limit = other.m_grow_limit;
            copy_entries(other);
        }
        return *this;
    }

    HASH_TABLE(HASH_TABLE&& other) noexcept { take(other); }

    HASH_TABLE& operator=(HASH_TABLE&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    ~HASH_TABLE() { release(); }

    // The node of KEY or null; PREV and BUCKET (when given) receive its
    // chain predecessor and bucket index.
    NODE* find_node(const KEY& key, NODE** prev, std::uint32_t* bucket) const
    {
        if (!m_buckets) return nullptr;
        std::uint32_t h = OPS::hash(key);
        std::uint32_t b = h % m_bucket_cnt;
        NODE* before = nullptr;
        for (NODE* n = m_buckets[b]; n; before = n, n = n->next) {
            if (holds(n, h, key)) {
                if (prev) *prev = before;
                if (bucket) *bucket = b;
                return n;
            }
        }
        return nullptr;
    }

    // Finds KEY or inserts it; BUILD(address) constructs the payload of a
    // new node. second is true for an insertion.
    template <typename BUILD>
    std::pair<NODE*, bool> emplace(const KEY& key, BUILD&& build)
    {
        if (!m_buckets) allocate();
        std::uint32_t h = OPS::hash(key);
        std::uint32_t b = h % m_bucket_cnt;
        for (NODE* n = m_buckets[b]; n; n = n->next)
            if (holds(n, h, key)) return {n, false};
        NODE* node = m_free_list;
        if (node && fits(node, key)) {
            build(static_cast<void*>(&node->payload));
            m_free_list = node->next;
        } else {
            node = new (m_pool->allocate(bytes_for(key))) NODE;
            build(static_cast<void*>(&node->payload));
        }
        if constexpr (KEEP_HASH) node->hash = h;
        if constexpr (KEEP_TEXT) keep_text(node, key);
        node->next = m_buckets[b];
        m_buckets[b] = node;
        if (++m_count > m_grow_limit) grow();
        return {node, true};
    }

    std::uint32_t erase_key(const KEY& key)
    {
        NODE* prev = nullptr;
        std::uint32_t b = 0;
        NODE* node = find_node(key, &prev, &b);
        if (!node) return 0;
        unlink_and_free(prev, node, b);
        return 1;
    }

    // Erase through an iterator: the iterator check, then the removal. The
    // result points at the entry that followed.
    template <typename IT>
    IT erase_at(const IT& it)
    {
        it.check();
        if (!it.m_node) return it;
        NODE* next = it.m_node->next;
        std::uint32_t bucket = it.m_bucket;
        NODE* prev = unlink_and_free(it.m_prev, it.m_node, bucket);
        if (next) return IT(this, prev, next, bucket);
        NODE* following = first_from(bucket + 1, &bucket);
        return IT(this, nullptr, following, bucket);
    }

    // Returns the predecessor actually used.
    NODE* unlink_and_free(NODE* prev, NODE* node, std::uint32_t bucket)
    {
        if (!(prev ? prev->next == node : m_buckets[bucket] == node)) { // a stale predecessor
            prev = nullptr;
            for (NODE* n = m_buckets[bucket]; n != node; n = n->next) prev = n;
        }
        if (prev) prev->next = node->next;
        else m_buckets[bucket] = node->next;
        node->payload.~PAYLOAD();
        node->next = m_free_list;
        m_free_list = node;
        --m_count;
        return prev;
    }

    // The first node at or after bucket FROM, with its bucket; null at the end.
    NODE* first_from(std::uint32_t from, std::uint32_t* bucket) const
    {
        if (m_buckets) {
            for (std::uint32_t i = from; i < m_bucket_cnt; ++i) {
                if (m_buckets[i]) {
                    *bucket = i;
                    return m_buckets[i];
                }
            }
        }
        *bucket = m_bucket_cnt;
        return nullptr;
    }

    std::uint32_t m_count = 0;
    std::uint32_t m_bucket_cnt = 0;
    std::uint32_t m_grow_limit = 0;
    NODE** m_buckets = nullptr;
    NODE* m_free_list = nullptr;
    VEK_NODE_POOL* m_pool = nullptr;

private:
    // Whether node N holds KEY, whose hash is H.
    static bool holds(const NODE* n, std::uint32_t h, const KEY& key)
    {
        if constexpr (KEEP_TEXT) {
            if (n->hash != h) return false;
            if (n->text_len == TEXT_NOT_KEPT) return OPS::equal(KEY_OF::get(n->payload), key);
            return n->text_len == key.size() && same_bytes(n->text(), key.data(), key.size());
        } else if constexpr (KEEP_HASH) {
            return n->hash == h && OPS::equal(KEY_OF::get(n->payload), key);
        } else {
            return OPS::equal(KEY_OF::get(n->payload), key);
        }
    }

    // Length of KEY's text copy: 0 for keys without one.
    static std::uint32_t kept_text_len(const KEY& key)
    {
        if constexpr (KEEP_TEXT) return key.size() <= MAX_KEPT_TEXT ? static_cast<std::uint32_t>(key.size()) : 0;
        else return 0;
    }
    static std::size_t bytes_for(const KEY& key) { return sizeof(NODE) + kept_text_len(key); }

    // Whether an erased node has room for KEY's text copy.
    static bool fits(const NODE* n, const KEY& key)
    {
        if constexpr (KEEP_TEXT) {
            const std::uint32_t had = n->text_len == TEXT_NOT_KEPT ? 0 : n->text_len;
            return (sizeof(NODE) + kept_text_len(key) + 7) / 8 <= (sizeof(NODE) + had + 7) / 8;
        } else {
            return true;
        }
    }

    static void keep_text(NODE* n, const KEY& key)
    {
        if constexpr (KEEP_TEXT) {
            if (key.size() > MAX_KEPT_TEXT) {
                n->text_len = TEXT_NOT_KEPT;
                return;
            }
            n->text_len = static_cast<std::uint32_t>(key.size());
            if (!key.empty()) std::memcpy(n->text(), key.data(), key.size());
        }
    }

    static std::uint32_t hash_of(const NODE* n)
    {
        if constexpr (KEEP_HASH) return n->hash;
        else return OPS::hash(KEY_OF::get(n->payload));
    }

    void allocate()
    {
        if (m_bucket_cnt == 0) { // a moved-from table that is used again
            m_bucket_cnt = initial_bucket_count();
            m_grow_limit = limit_for(m_bucket_cnt);
        }
        m_buckets = new_buckets(m_bucket_cnt);
        m_pool = new VEK_NODE_POOL(first_block_size());
    }

    static NODE** new_buckets(std::uint32_t count)
    {
        return static_cast<NODE**>(allocate_bucket_memory(std::size_t(count) * sizeof(NODE*)));
    }
    static void free_buckets(NODE** buckets, std::uint32_t count) noexcept
    {
        free_bucket_memory(buckets, std::size_t(count) * sizeof(NODE*));
    }

    void grow() { rebucket(vek_hash_lite_50_percent_increase_size(m_bucket_cnt)); }

    // Old buckets in index order, each chain from its head, every node pushed
    // onto the head of its new bucket. Nodes never move in memory.
    void rebucket(std::uint32_t new_count)
    {
        std::uint32_t old_count = m_bucket_cnt;
        m_bucket_cnt = new_count;
        m_grow_limit = limit_for(new_count);
        if (!m_buckets) return;
        NODE** fresh = new_buckets(new_count);
        for (std::uint32_t i = 0; i < old_count; ++i) {
            for (NODE* n = m_buckets[i]; n;) {
                NODE* next = n->next;
                std::uint32_t b = hash_of(n) % new_count;
                n->next = fresh[b];
                fresh[b] = n;
                n = next;
            }
        }
        free_buckets(m_buckets, old_count);
        m_buckets = fresh;
    }

    // Copies OTHER's entries (same bucket count) in its iteration order, each
    // to the head of its bucket: every chain comes out reversed.
    void copy_entries(const HASH_TABLE& other)
    {
        allocate();
        for (std::uint32_t i = 0; i < other.m_bucket_cnt; ++i) {
            for (NODE* n = other.m_buckets[i]; n; n = n->next) {
                const KEY& key = KEY_OF::get(n->payload);
                NODE* copy = new (m_pool->allocate(bytes_for(key))) NODE;
                new (&copy->payload) PAYLOAD(n->payload);
                if constexpr (KEEP_HASH) copy->hash = n->hash;
                if constexpr (KEEP_TEXT) keep_text(copy, key);
                copy->next = m_buckets[i];
                m_buckets[i] = copy;
                ++m_count;
            }
        }
    }

    void release()
    {
        if constexpr (!std::is_trivially_destructible_v<PAYLOAD>) {
            if (m_buckets) {
                for (std::uint32_t i = 0; i < m_bucket_cnt; ++i)
                    for (NODE* n = m_buckets[i]; n; n = n->next) n->payload.~PAYLOAD();
            }
        }
        delete m_pool;
        free_buckets(m_buckets, m_bucket_cnt);
        m_pool = nullptr;
        m_buckets = nullptr;
        m_free_list = nullptr;
    }

    void take(HASH_TABLE& other)
    {
        m_count = other.m_count;
        m_bucket_cnt = other.m_bucket_cnt;
        m_grow_limit = other.m_grow_limit;
        m_buckets = other.m_buckets;
        m_free_list = other.m_free_list;
        m_pool = other.m_pool;
        other.m_count = other.m_bucket_cnt = other.m_grow_limit = 0;
        other.m_buckets = nullptr;
        other.m_free_list = nullptr;
        other.m_pool = nullptr;
    }
};

// Iterator over a table: the table, the previous and current node, the
// bucket index and the bucket count seen when it was made. Increment and
// erase refuse to work once the table has been rebuilt since.
// CHECK::condition and CHECK::source name the internal error.
template <typename CORE, typename REF, typename CHECK>
class HASH_ITERATOR {
public:
    using NODE = typename CORE::NODE;
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<REF>;
    using difference_type = std::ptrdiff_t;
    using pointer = REF*;
    using reference = REF&;

    HASH_ITERATOR() = default;
    HASH_ITERATOR(const CORE* table, NODE* prev, NODE* node, std::uint32_t bucket)
        : m_table(table), m_prev(prev), m_node(node), m_bucket(bucket), m_bucket_cnt(table->bucket_count())
    {
    }
    // A mutable iterator converts to the constant one.
    template <typename OTHER_REF, typename = std::enable_if_t<std::is_same_v<const OTHER_REF, REF> &&
                                                               !std::is_same_v<OTHER_REF, REF>>>
    HASH_ITERATOR(const HASH_ITERATOR<CORE, OTHER_REF, CHECK>& other)
        : m_table(other.m_table), m_prev(other.m_prev), m_node(other.m_node), m_bucket(other.m_bucket),
          m_bucket_cnt(other.m_bucket_cnt)
    {
    }

    reference operator*() const { return m_node->payload; }
    pointer operator->() const { return &m_node->payload; }

    HASH_ITERATOR& operator++()
    {
        check();
        if (!m_node) return *this;
        if (m_node->next) {
            m_prev = m_node;
            m_node = m_node->next;
        } else {
            m_prev = nullptr;
            m_node = m_table->first_from(m_bucket + 1, &m_bucket);
        }
        return *this;
    }
    HASH_ITERATOR operator++(int)
    {
        HASH_ITERATOR before = *this;
        ++*this;
        return before;
    }

    bool operator==(const HASH_ITERATOR& other) const { return m_node == other.m_node; }

    void check() const
    {
        if (!(m_table != nullptr && m_bucket_cnt == m_table->bucket_count()))
            VEK_TEMPLATE_INTERNAL_ERROR(CHECK::condition, CHECK::source);
    }

private:
    template <typename, typename, typename>
    friend class HASH_ITERATOR;
    template <typename, typename, typename, typename, std::uint32_t>
    friend class HASH_TABLE;

    const CORE* m_table = nullptr;
    NODE* m_prev = nullptr;
    NODE* m_node = nullptr;
    std::uint32_t m_bucket = 0;
    std::uint32_t m_bucket_cnt = 0;
};

} // namespace vek_detail
