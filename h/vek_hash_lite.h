#pragma once
// Chained hash map with prime bucket counts and a per-table node pool.
//
// Starts with vek_hash_lite_get_next_prime(60) buckets and allocates nothing
// until the first insertion. Grows to vek_hash_lite_50_percent_increase_size
// of the bucket count once the count exceeds four fifths of it; nodes never
// move, so references to values survive growth but iterators do not: an
// iterator used after growth is an internal error.
#include "h/vek_hash_table_detail.h"
#include "h/vek_ops.h"

#include <iterator>
#include <utility>

namespace vek_detail {

struct MAP_KEY_OF {
    template <typename PAIR>
    static const auto& get(const PAIR& p) { return p.first; }
};

struct MAP_ITERATOR_CHECK {
    static constexpr const char* condition = "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())";
    static constexpr const char* source = "vek_hash_lite_sys";
};

template <typename KEY, typename VALUE, typename OPS>
using MAP_CORE = HASH_TABLE<std::pair<const KEY, VALUE>, KEY, OPS, MAP_KEY_OF, 512>;

} // namespace vek_detail

template <typename KEY, typename VALUE, typename OPS = VEK_OPS<KEY>>
using VEK_HASH_LITE_ITERATOR = vek_detail::HASH_ITERATOR<vek_detail::MAP_CORE<KEY, VALUE, OPS>,
                                                         std::pair<const KEY, VALUE>, vek_detail::MAP_ITERATOR_CHECK>;
template <typename KEY, typename VALUE, typename OPS = VEK_OPS<KEY>>
using VEK_HASH_LITE_CONST_ITERATOR =
    vek_detail::HASH_ITERATOR<vek_detail::MAP_CORE<KEY, VALUE, OPS>, const std::pair<const KEY, VALUE>,
                              vek_detail::MAP_ITERATOR_CHECK>;

template <typename KEY, typename VALUE, typename OPS = VEK_OPS<KEY>>
class VEK_HASH_LITE : public vek_detail::MAP_CORE<KEY, VALUE, OPS> {
    using CORE = vek_detail::MAP_CORE<KEY, VALUE, OPS>;
    using NODE = typename CORE::NODE;

public:
    using key_type = KEY;
    using mapped_type = VALUE;
    using value_type = std::pair<const KEY, VALUE>;
    using iterator = VEK_HASH_LITE_ITERATOR<KEY, VALUE, OPS>;
    using const_iterator = VEK_HASH_LITE_CONST_ITERATOR<KEY, VALUE, OPS>;

    VEK_HASH_LITE() = default;
    // Sized for INITIAL_ENTRIES entries: vek_hash_lite_get_next_prime((5n + 3) / 4)
    // buckets.
    explicit VEK_HASH_LITE(std::uint32_t initial_entries) : CORE(initial_entries) {}
    // Sized for the range, then every pair inserted.
    template <std::forward_iterator IT>
    VEK_HASH_LITE(IT first, IT last) : CORE(static_cast<std::uint32_t>(std::distance(first, last)))
    {
        for (; first != last; ++first) insert(first->first, first->second);
    }

    // The value of KEY, inserted value-initialised when absent.
    VALUE& operator[](const KEY& key)
    {
        return this->emplace(key, [&key](void* p) { new (p) value_type(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()); })
            .first->payload.second;
    }

    // False, with the stored value unchanged, when KEY is present.
    bool insert(const KEY& key, const VALUE& value)
    {
        return this->emplace(key, [&](void* p) { new (p) value_type(key, value); }).second;
    }

    iterator find(const KEY& key)
    {
        NODE* prev = nullptr;
        std::uint32_t bucket = 0;
        // String tables leave the predecessor to an erase through the
        // iterator, which looks it up when it needs it.
        NODE* node = this->find_node(key, CORE::KEEP_INDEX ? nullptr : &prev, &bucket);
        return node ? iterator(this, prev, node, bucket) : end();
    }
    const_iterator find(const KEY& key) const { return const_cast<VEK_HASH_LITE*>(this)->find(key); }

    // 1 after removing KEY's entry, 0 when it is absent.
    std::uint32_t erase(const KEY& key) { return this->erase_key(key); }
    // Removes the entry IT points to; gives the entry that followed.
    iterator erase(const iterator& it) { return this->erase_at(it); }
    const_iterator erase(const const_iterator& it) { return this->erase_at(it); }

    iterator begin()
    {
        std::uint32_t bucket = 0;
        NODE* node = this->first_from(0, &bucket);
        return iterator(this, nullptr, node, bucket);
    }
    iterator end() { return iterator(this, nullptr, nullptr, this->m_bucket_cnt); }
    const_iterator begin() const { return const_cast<VEK_HASH_LITE*>(this)->begin(); }
    const_iterator end() const { return const_cast<VEK_HASH_LITE*>(this)->end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
};
