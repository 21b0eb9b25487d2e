/*
 * Puts a set interface over HASH_TABLE, with the key itself as the node payload. Insertions,
 * lookups and erasures are handed to the shared table code, and the nodes it returns are wrapped
 * in iterators. Elements are read-only, because a changed key would sit in the wrong bucket.
 * Growth changes the bucket count, after which older iterators fail their check when stepped or
 * passed to erase.
 */
#pragma once
// Chained hash set: the rules of VEK_HASH_LITE (prime bucket counts, growth
// past four fifths, node pool, free list, iterator checks) without values.
#include "h/vek_hash_table_detail.h"
#include "h/vek_ops.h"

#include <iterator>

namespace vek_detail {

// Returns a reference, so the table hashes and compares the key where it lies in the node, without
// a copy.
struct SET_KEY_OF {
    template <typename KEY>
    static const KEY& get(const KEY& key) { return key; }
};

// Only the text reported by HASH_ITERATOR::check; the test itself is coded there.
struct SET_ITERATOR_CHECK {
    static constexpr const char* condition = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";
    static constexpr const char* source = "vek_hash_set_lite_sys";
};

// 256 is the least size of the first pool block, which otherwise holds ten nodes: 16-byte nodes
// need 160 and get 256, 32-byte nodes get 320.
template <typename KEY, typename OPS>
using SET_CORE = HASH_TABLE<KEY, KEY, OPS, SET_KEY_OF, 256>;

} // namespace vek_detail

template <typename KEY, typename OPS = VEK_OPS<KEY>>
using VEK_HASH_SET_LITE_CONST_ITERATOR =
    vek_detail::HASH_ITERATOR<vek_detail::SET_CORE<KEY, OPS>, const KEY, vek_detail::SET_ITERATOR_CHECK>;

template <typename KEY, typename OPS = VEK_OPS<KEY>>
class VEK_HASH_SET_LITE : public vek_detail::SET_CORE<KEY, OPS> {
    using CORE = vek_detail::SET_CORE<KEY, OPS>;
    using NODE = typename CORE::NODE;

public:
    using key_type = KEY;
    using value_type = KEY;
    using const_iterator = VEK_HASH_SET_LITE_CONST_ITERATOR<KEY, OPS>;
    using iterator = const_iterator;

    VEK_HASH_SET_LITE() = default;
    explicit VEK_HASH_SET_LITE(std::uint32_t initial_entries) : CORE(initial_entries) {}
    // The range is walked twice, once for its length and once to insert, hence forward iterators.
    // Duplicates count towards the sizing but are stored once. A length of 100 asks for (500 + 3)
    // / 4 = 125 buckets, enough for 100 entries without growth.
    template <std::forward_iterator IT>
    VEK_HASH_SET_LITE(IT first, IT last) : CORE(static_cast<std::uint32_t>(std::distance(first, last)))
    {
        for (; first != last; ++first) insert(*first);
    }

    // False when KEY is present.
    bool insert(const KEY& key)
    {
        return this->emplace(key, [&key](void* p) { new (p) KEY(key); }).second;
    }

    const_iterator find(const KEY& key) const
    {
        NODE* prev = nullptr;
        std::uint32_t bucket = 0;
        // String tables leave the predecessor to an erase through the
        // iterator, which looks it up when it needs it.
        NODE* node = this->find_node(key, CORE::KEEP_INDEX ? nullptr : &prev, &bucket);
        return node ? const_iterator(this, prev, node, bucket) : end();
    }

    std::uint32_t erase(const KEY& key) { return this->erase_key(key); }
    // Continue a loop from the result, as the key under IT is destroyed. An end iterator comes
    // back unchanged.
    const_iterator erase(const const_iterator& it) { return this->erase_at(it); }

    const_iterator begin() const
    {
        std::uint32_t bucket = 0;
        NODE* node = this->first_from(0, &bucket);
        // The null predecessor is exact here, since first_from returns the head of a chain.
        return const_iterator(this, nullptr, node, bucket);
    }
    const_iterator end() const { return const_iterator(this, nullptr, nullptr, this->m_bucket_cnt); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
};
