#pragma once
// Shared body of VEK_HASH_LITE and VEK_HASH_SET_LITE: chained buckets of a
// prime count, nodes from a per-table pool, erased nodes on a free list.
// Header fields in this order: count, bucket count, grow limit, buckets,
// free list, node pool.
#include "h/vek_big_memory.h"
#include "h/vek_internal_error.h"
#include "h/vek_node_pool.h"
#include "h/vek_ops.h"
#include "h/vek_text_index.h"
#include "kfm_vek/vek_prime.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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

// Plain string keys (compared byte for byte) are looked up through a
// TEXT_INDEX beside the buckets; strings with operations of their own (a
// caseless compare, say) walk the chains like every other key.
template <typename KEY, typename OPS>
inline constexpr bool IS_PLAIN_STRING = std::is_same_v<std::remove_cv_t<KEY>, std::string> &&
                                        std::is_same_v<OPS, VEK_OPS<std::string>>;

struct NO_STORED_HASH {};

// A node: the payload (key, or key and value), then the chain link, then
// (KEEP_HASH) the key's full hash. The payload is built and destroyed on its
// own, so that an erased node keeps a live link on the free list.
template <typename PAYLOAD, bool KEEP_HASH>
struct HASH_NODE {
    union {
        PAYLOAD payload;
    };
    HASH_NODE* next = nullptr;
    [[no_unique_address]] std::conditional_t<KEEP_HASH, std::uint32_t, NO_STORED_HASH> hash{};

    HASH_NODE() {}
    ~HASH_NODE() {}
    HASH_NODE(const HASH_NODE&) = delete;
    HASH_NODE& operator=(const HASH_NODE&) = delete;
};

// Node pool of a string table, which also owns the table's lookup index:
// the index lives and dies with the pool (made at the first insertion,
// dropped by clear, carried along by a move), so that the table header keeps
// the six fields other libraries see.
struct INDEXED_NODE_POOL : VEK_NODE_POOL {
    using VEK_NODE_POOL::VEK_NODE_POOL;
    TEXT_INDEX index;
};

template <typename CORE, typename REF, typename CHECK>
class HASH_ITERATOR;

// KEY_OF::get(payload) gives the key of a payload. MIN_FIRST_BLOCK is the
// smallest first pool block (512 for maps, 256 for sets).
template <typename PAYLOAD, typename KEY, typename OPS, typename KEY_OF, std::uint32_t MIN_FIRST_BLOCK>
class HASH_TABLE {
public:
    static constexpr bool KEEP_HASH = KEEPS_HASH<KEY>;
    // Tables of plain string keys look keys up through a TEXT_INDEX.
    static constexpr bool KEEP_INDEX = KEEP_HASH && IS_PLAIN_STRING<KEY, OPS>;
    using NODE = HASH_NODE<PAYLOAD, KEEP_HASH>;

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
        if constexpr (KEEP_INDEX) {
            if (m_pool) index().reserve(n, text_hash_of);
        }
    }

    // Whether the bucket array and the pool exist.
    bool is_allocated() const { return m_buckets != nullptr; }
    const VEK_NODE_POOL* node_pool() const { return m_pool; }
    // Bytes of the lookup index of a string table (0 for other keys and
    // before the first insertion).
    std::size_t index_bytes() const
    {
        if constexpr (KEEP_INDEX) return m_pool ? index().bytes() : 0;
        else return 0;
    }

    // Bytes of a node, a multiple of 8.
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
        if constexpr (KEEP_INDEX) {
            NODE* n = indexed(key, text_hash(key.data(), key.size()));
            if (!n) return nullptr;
            const std::uint32_t b = n->hash % m_bucket_cnt;
            if (bucket) *bucket = b;
            if (prev) {
                NODE* before = nullptr;
                for (NODE* c = m_buckets[b]; c != n; c = c->next) before = c;
                *prev = before;
            }
            return n;
        }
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
        [[maybe_unused]] std::uint64_t fast = 0;
        if constexpr (KEEP_INDEX) {
            fast = text_hash(key.data(), key.size());
            if (NODE* n = indexed(key, fast)) return {n, false};
            index().make_room(text_hash_of);
        }
        std::uint32_t h = OPS::hash(key);
        std::uint32_t b = h % m_bucket_cnt;
        if constexpr (!KEEP_INDEX) {
            for (NODE* n = m_buckets[b]; n; n = n->next)
                if (holds(n, h, key)) return {n, false};
        }
        NODE* node = m_free_list;
        if (node) {
            build(static_cast<void*>(&node->payload));
            m_free_list = node->next;
        } else {
            node = new (m_pool->allocate(sizeof(NODE))) NODE;
            build(static_cast<void*>(&node->payload));
        }
        if constexpr (KEEP_HASH) node->hash = h;
        node->next = m_buckets[b];
        m_buckets[b] = node;
        if constexpr (KEEP_INDEX) index().add(fast, node);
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
        if constexpr (KEEP_INDEX) index().remove(text_hash_of(node), node, text_hash_of);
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
    INDEXED_NODE_POOL* indexed_pool() const { return static_cast<INDEXED_NODE_POOL*>(m_pool); }
    TEXT_INDEX& index() const { return indexed_pool()->index; }

    // The node of KEY, whose fast hash is FAST, through the index; null when
    // absent. The table has its pool.
    NODE* indexed(const KEY& key, std::uint64_t fast) const
    {
        return static_cast<NODE*>(index().find(fast, [&key](const void* n) {
            return same_key(static_cast<const NODE*>(n), key);
        }));
    }

    // Fast hash of the key of node N.
    static std::uint64_t text_hash_of(const void* node)
    {
        if constexpr (KEEP_INDEX) {
            const KEY& key = KEY_OF::get(static_cast<const NODE*>(node)->payload);
            return text_hash(key.data(), key.size());
        } else {
            return 0;
        }
    }

    // Whether node N holds KEY, whose fast hash matched (in its tag).
    static bool same_key(const NODE* n, const KEY& key) { return OPS::equal(KEY_OF::get(n->payload), key); }

    // Whether node N holds KEY, whose hash is H.
    static bool holds(const NODE* n, std::uint32_t h, const KEY& key)
    {
        if constexpr (KEEP_HASH) return n->hash == h && OPS::equal(KEY_OF::get(n->payload), key);
        else return OPS::equal(KEY_OF::get(n->payload), key);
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
        NODE** buckets = new_buckets(m_bucket_cnt);
        try {
            if constexpr (KEEP_INDEX) {
                auto pool = std::make_unique<INDEXED_NODE_POOL>(first_block_size());
                // A table sized beforehand (a size given, or reserved while
                // empty) gets an index of that size too.
                if (m_bucket_cnt > initial_bucket_count()) pool->index.reserve(m_grow_limit, text_hash_of);
                m_pool = pool.release();
            } else {
                m_pool = new VEK_NODE_POOL(first_block_size());
            }
        } catch (...) {
            free_buckets(buckets, m_bucket_cnt);
            throw;
        }
        m_buckets = buckets;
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
        if constexpr (KEEP_INDEX) index().reserve(other.m_count, text_hash_of);
        for (std::uint32_t i = 0; i < other.m_bucket_cnt; ++i) {
            for (NODE* n = other.m_buckets[i]; n; n = n->next) {
                NODE* copy = new (m_pool->allocate(sizeof(NODE))) NODE;
                new (&copy->payload) PAYLOAD(n->payload);
                if constexpr (KEEP_HASH) copy->hash = n->hash;
                copy->next = m_buckets[i];
                m_buckets[i] = copy;
                if constexpr (KEEP_INDEX) index().add(text_hash_of(copy), copy);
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
        if constexpr (KEEP_INDEX) delete indexed_pool();
        else delete m_pool;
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
