#pragma once
// Open-addressing hash map and set of 32-bit keys with a power-of-two bucket
// count. A key hashes to key * 37; a probe starts at hash & (buckets - 1) and
// moves on by 1, 2, 3, ... from the previous position. Two state bits per
// bucket: occupied, and holds a deleted entry. A probe stops at an occupied
// bucket with the key or at a bucket that is neither occupied nor deleted.
// Inserting a key that is present changes nothing (the first value stays).
// The table grows to the smallest power of two not below (4n + 2) / 3 for n
// entries when that exceeds the bucket count or when deleted buckets reach
// an eighth of it; an empty table has no buckets and its first insertion
// builds two.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vek_detail {

template <typename VALUE, bool HAS_VALUE>
class FLAT_HASH_TABLE {
public:
    using KEY = std::uint32_t;

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    std::size_t bucket_count() const { return m_keys.size(); }

    // The bucket a key sits in, or the bucket count when it is absent.
    std::size_t find_bucket(KEY key) const
    {
        if (m_keys.empty()) return 0;
        std::size_t pos = probe(key);
        return occupied(pos) && m_keys[pos] == key ? pos : m_keys.size();
    }
    bool contains(KEY key) const { return find_bucket(key) != m_keys.size() && !m_keys.empty(); }

    // False (and no change) when the key is present.
    bool insert_entry(KEY key, const VALUE& value)
    {
        if (contains(key)) return false;
        reserve(m_count + 1);
        std::size_t pos = probe(key);
        if (deleted(pos)) {
            set_bit(2 * pos + 1, false);
            --m_deleted;
        }
        set_bit(2 * pos, true);
        ++m_count;
        m_keys[pos] = key;
        if constexpr (HAS_VALUE) m_values[pos] = value;
        return true;
    }

    bool erase(KEY key)
    {
        if (!contains(key)) return false;
        std::size_t pos = find_bucket(key);
        set_bit(2 * pos, false);
        set_bit(2 * pos + 1, true);
        --m_count;
        ++m_deleted;
        return true;
    }

    // Makes room for n entries.
    void reserve(std::size_t n)
    {
        std::size_t wanted = (4 * n + 2) / 3;
        if (wanted <= m_keys.size() && 8 * m_deleted < m_keys.size()) return;
        std::size_t buckets = 1;
        while (buckets < wanted) buckets <<= 1;
        FLAT_HASH_TABLE grown;
        grown.m_keys.assign(buckets, 0);
        if constexpr (HAS_VALUE) grown.m_values.assign(buckets, VALUE());
        grown.m_bits.assign(2 * buckets, false);
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (!occupied(i)) continue;
            std::size_t pos = grown.probe(m_keys[i]);
            grown.set_bit(2 * pos, true);
            grown.m_keys[pos] = m_keys[i];
            if constexpr (HAS_VALUE) grown.m_values[pos] = m_values[i];
            ++grown.m_count;
        }
        *this = std::move(grown);
    }

    // The keys (and values) of occupied buckets, in bucket order.
    template <typename FN>
    void for_each(FN&& fn) const
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (!occupied(i)) continue;
            if constexpr (HAS_VALUE) fn(m_keys[i], m_values[i]);
            else fn(m_keys[i]);
        }
    }

    void clear() { *this = FLAT_HASH_TABLE(); }

protected:
    std::size_t probe(KEY key) const
    {
        const std::size_t mask = m_keys.size() - 1;
        std::size_t pos = static_cast<std::uint32_t>(key * 37u) & mask;
        for (std::size_t step = 1;; ++step) {
            if (occupied(pos) ? m_keys[pos] == key : !deleted(pos)) return pos;
            pos = (pos + step) & mask;
        }
    }
    bool occupied(std::size_t pos) const { return m_bits[2 * pos]; }
    bool deleted(std::size_t pos) const { return m_bits[2 * pos + 1]; }
    void set_bit(std::size_t bit, bool on) { m_bits[bit] = on; }

    std::vector<KEY> m_keys;
    std::vector<VALUE> m_values;
    std::vector<bool> m_bits;
    std::size_t m_count = 0;
    std::size_t m_deleted = 0;
};

struct NO_VALUE {};

} // namespace vek_detail

template <typename VALUE = std::uint32_t>
class VEK_FLAT_HASH_MAP : public vek_detail::FLAT_HASH_TABLE<VALUE, true> {
public:
    bool insert(std::uint32_t key, const VALUE& value) { return this->insert_entry(key, value); }
    // The value of a key; no value when it is absent.
    std::optional<VALUE> find(std::uint32_t key) const
    {
        if (!this->contains(key)) return std::nullopt;
        return this->m_values[this->find_bucket(key)];
    }
};

class VEK_FLAT_HASH_SET : public vek_detail::FLAT_HASH_TABLE<vek_detail::NO_VALUE, false> {
public:
    bool insert(std::uint32_t key) { return insert_entry(key, vek_detail::NO_VALUE()); }
};
