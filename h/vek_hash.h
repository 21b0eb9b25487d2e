/*
 * Maps keys to values held in separately allocated nodes, hashing and comparing through the static
 * functions of OPS. insert and operator[] share emplace, which links a new node, counts it and
 * then lets reserve enlarge the bucket array. Growth relinks nodes without moving them, so
 * pointers from find stay good until their entry is erased or cleared, whereas an iterator
 * remembers a bucket index that growth makes stale. A node with a null prev is the head of its
 * chain; link_head sets this up and erase depends on it.
 */
#pragma once
// The older chained hash map with doubly linked chains. Starts with
// vek_hash_lite_get_next_prime(60) buckets. After each insertion, and on
// reserve(n), when the bucket count is below (n / 4) * 5 the buckets are
// rebuilt at vek_hash_50_percent_increase_size((n / 4) * 5) and every node is
// relinked, bucket by bucket, at the head of its new chain. New entries go to
// the head of their chain; iteration is by ascending bucket, each chain from
// its head.
#include "h/vek_ops.h"
#include "kfm_vek/vek_prime.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

// KEY is const inside a node because changing it would leave the node in the wrong chain.
template <typename KEY, typename VALUE, typename OPS = VEK_OPS<KEY>>
class VEK_HASH {
    struct NODE {
        std::pair<const KEY, VALUE> kv;
        NODE* next;
        NODE* prev;
    };

public:
    using value_type = std::pair<const KEY, VALUE>;

    // m_bucket_cnt is declared before m_buckets and is therefore set first, as the array size
    // needs. The trailing () makes every bucket null.
    VEK_HASH() : m_bucket_cnt(vek_hash_lite_get_next_prime(60)), m_buckets(new NODE*[m_bucket_cnt]()) {}
    VEK_HASH(const VEK_HASH& other) : VEK_HASH() { copy_from(other); }
    VEK_HASH& operator=(const VEK_HASH& other)
    {
        // On self-assignment clear would delete the very entries to be copied.
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }
    // Builds an empty table and swaps, so OTHER is left empty but with a bucket array of its own.
    // Allocating that array can throw.
    VEK_HASH(VEK_HASH&& other) : VEK_HASH() { swap(other); }
    VEK_HASH& operator=(VEK_HASH&& other) noexcept
    {
        if (this != &other) {
            clear();
            // OTHER receives the emptied bucket array, so it stays usable and frees that array in
            // its destructor.
            swap(other);
        }
        return *this;
    }
    ~VEK_HASH()
    {
        clear();
        delete[] m_buckets;
    }

    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::uint32_t bucket_count() const { return m_bucket_cnt; }

    void reserve(std::uint32_t n)
    {
        // Dividing first makes the target rise in steps of four entries: n from 48 to 51 gives 60,
        // n = 52 gives 65, and n below 4 gives 0.
        std::uint32_t wanted = (n / 4) * 5;
        if (m_bucket_cnt >= wanted) return;
        std::uint32_t new_count = vek_hash_50_percent_increase_size(wanted);
        // Allocated before any node is relinked, so if this throws the table is as it was.
        NODE** fresh = new NODE*[new_count]();
        for (std::uint32_t i = 0; i < m_bucket_cnt; ++i) {
            for (NODE* node = m_buckets[i]; node;) {
                // link_head overwrites next, so the rest of the old chain has to be remembered
                // first.
                NODE* next = node->next;
                link_head(fresh, OPS::hash(node->kv.first) % new_count, node);
                node = next;
            }
        }
        delete[] m_buckets;
        m_buckets = fresh;
        m_bucket_cnt = new_count;
    }

    // False, with the stored value unchanged, when KEY is present.
    bool insert(const KEY& key, const VALUE& value) { return emplace(key, value).second; }
    // An absent key is added with a value-initialised VALUE, 0 for a number, so even a read
    // through this operator can insert and grow the table. Use find to look without inserting.
    VALUE& operator[](const KEY& key) { return emplace(key).first->kv.second; }

    VALUE* find(const KEY& key)
    {
        NODE* node = find_node(key);
        return node ? &node->kv.second : nullptr;
    }
    const VALUE* find(const KEY& key) const { return const_cast<VEK_HASH*>(this)->find(key); }
    bool contains(const KEY& key) const { return find_node(key) != nullptr; }

    std::uint32_t erase(const KEY& key)
    {
        NODE* node = find_node(key);
        if (!node) return 0;
        // A head has no predecessor, so its bucket slot is redirected instead. KEY may refer to
        // the key inside this node, so its last use has to come before the delete.
        if (node->prev) node->prev->next = node->next;
        else m_buckets[OPS::hash(key) % m_bucket_cnt] = node->next;
        if (node->next) node->next->prev = node->prev;
        delete node;
        --m_count;
        return 1;
    }

    // Deletes every entry; the bucket count stays.
    void clear()
    {
        for (std::uint32_t i = 0; i < m_bucket_cnt; ++i) {
            for (NODE* node = m_buckets[i]; node;) {
                NODE* next = node->next;
                delete node;
                node = next;
            }
            // The array is used again after a clear, so no slot may keep a pointer to a deleted
            // node.
            m_buckets[i] = nullptr;
        }
        m_count = 0;
    }

    // Keeps the node together with its bucket, so that it can go on where a chain ends. Step past
    // an entry before erasing it, since the erase deletes the node that ++ reads. Avoid insertions
    // during a walk: after growth m_bucket belongs to the old layout, and the walk could skip or
    // repeat entries.
    template <bool CONST>
    class ITERATOR {
        using OWNER = std::conditional_t<CONST, const VEK_HASH, VEK_HASH>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const KEY, VALUE>;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<CONST, const value_type&, value_type&>;
        using pointer = std::conditional_t<CONST, const value_type*, value_type*>;

        ITERATOR() = default;
        ITERATOR(OWNER* owner, std::uint32_t bucket, NODE* node) : m_owner(owner), m_bucket(bucket), m_node(node) {}
        reference operator*() const { return m_node->kv; }
        pointer operator->() const { return &m_node->kv; }
        ITERATOR& operator++()
        {
            m_node = m_node->next;
            // The argument m_bucket + 1 is computed before first_from stores the new bucket. After
            // the last chain the node becomes null, which is what end() holds.
            if (!m_node) m_node = m_owner->first_from(m_bucket + 1, &m_bucket);
            return *this;
        }
        // The node alone decides, so begin() of an empty table equals end().
        bool operator==(const ITERATOR& other) const { return m_node == other.m_node; }

    private:
        OWNER* m_owner = nullptr;
        std::uint32_t m_bucket = 0;
        NODE* m_node = nullptr;
    };
    using iterator = ITERATOR<false>;
    using const_iterator = ITERATOR<true>;

    iterator begin()
    {
        std::uint32_t bucket = 0;
        NODE* node = first_from(0, &bucket);
        return iterator(this, bucket, node);
    }
    iterator end() { return iterator(this, m_bucket_cnt, nullptr); }
    const_iterator begin() const
    {
        std::uint32_t bucket = 0;
        NODE* node = first_from(0, &bucket);
        return const_iterator(this, bucket, node);
    }
    const_iterator end() const { return const_iterator(this, m_bucket_cnt, nullptr); }

private:
    // Finds the head of the first non-empty chain at or after FROM. When there is none, it gives
    // null and sets the bucket to the bucket count.
    NODE* first_from(std::uint32_t from, std::uint32_t* bucket) const
    {
        for (std::uint32_t i = from; i < m_bucket_cnt; ++i) {
            if (m_buckets[i]) {
                *bucket = i;
                return m_buckets[i];
            }
        }
        *bucket = m_bucket_cnt;
        return nullptr;
    }

    NODE* find_node(const KEY& key) const
    {
        for (NODE* node = m_buckets[OPS::hash(key) % m_bucket_cnt]; node; node = node->next)
            if (OPS::equal(node->kv.first, key)) return node;
        return nullptr;
    }

    // ARGS go to the constructor of VALUE, none for operator[] and the value for insert; they stay
    // unused when KEY is already present.
    template <typename... ARGS>
    std::pair<NODE*, bool> emplace(const KEY& key, ARGS&&... args)
    {
        if (NODE* node = find_node(key)) return {node, false};
        NODE* node = new NODE{value_type(std::piecewise_construct, std::forward_as_tuple(key),
                                         std::forward_as_tuple(std::forward<ARGS>(args)...)),
                              nullptr, nullptr};
        link_head(m_buckets, OPS::hash(key) % m_bucket_cnt, node);
        ++m_count;
        // The new node is already linked and counted here, so a rebuild carries it over with the
        // others.
        reserve(m_count);
        return {node, true};
    }

    // Overwrites both links of NODE without unlinking it from an older chain; the caller must be
    // done with those links.
    static void link_head(NODE** buckets, std::uint32_t bucket, NODE* node)
    {
        node->prev = nullptr;
        node->next = buckets[bucket];
        if (node->next) node->next->prev = node;
        buckets[bucket] = node;
    }

    // Expects an empty table, since insert would keep values already there. Each entry goes to the
    // head of its chain, so with equal bucket counts every chain comes out reversed.
    void copy_from(const VEK_HASH& other)
    {
        reserve(other.m_count);
        for (const value_type& kv : other) insert(kv.first, kv.second);
    }

    void swap(VEK_HASH& other) noexcept
    {
        std::swap(m_count, other.m_count);
        std::swap(m_bucket_cnt, other.m_bucket_cnt);
        std::swap(m_buckets, other.m_buckets);
    }

    std::uint32_t m_count = 0;
    std::uint32_t m_bucket_cnt;
    NODE** m_buckets;
};
