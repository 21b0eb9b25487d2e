#pragma once
// A growable set of bits kept in 64-bit words.
#include <cstddef>
#include <cstdint>
#include <vector>

class GEN_BITSET {
public:
    GEN_BITSET() = default;
    explicit GEN_BITSET(size_t bit_count);

    void set(size_t bit, bool value = true); // grows the set when needed
    void reset(size_t bit) { set(bit, false); }
    bool test(size_t bit) const;             // false beyond the size
    void clear();                            // every bit off, size kept

    size_t size() const { return m_size; }
    size_t count() const;
    bool any() const;
    const std::vector<uint64_t>& words() const { return m_words; }

private:
    std::vector<uint64_t> m_words;
    size_t m_size = 0;
};
