/*
 * Packs bits into 64-bit words; setting a bit past the end grows the store.
 */
#include "kfm_gen/gen_bitset.h"

#include <bit>

// Rounds up: 65 bits need (65 + 63) / 64 = 2 words.
GEN_BITSET::GEN_BITSET(size_t bit_count) : m_words((bit_count + 63) / 64, 0), m_size(bit_count) {}

void GEN_BITSET::set(size_t bit, bool value)
{
    if (bit >= m_size) {
        // Bits beyond the end already read as off, so nothing grows.
        if (!value) return;
        m_size = bit + 1;
        m_words.resize((m_size + 63) / 64, 0);
    }
    uint64_t mask = uint64_t{1} << (bit % 64);
    if (value)
        m_words[bit / 64] |= mask;
    else
        m_words[bit / 64] &= ~mask;
}

bool GEN_BITSET::test(size_t bit) const
{
    return bit < m_size && (m_words[bit / 64] >> (bit % 64) & 1u) != 0;
}

void GEN_BITSET::clear()
{
    for (uint64_t& w : m_words) w = 0;
}

size_t GEN_BITSET::count() const
{
    size_t n = 0;
    // Unused high bits stay zero, so whole words can be counted.
    for (uint64_t w : m_words) n += static_cast<size_t>(std::popcount(w));
    return n;
}

bool GEN_BITSET::any() const
{
    for (uint64_t w : m_words)
        if (w != 0) return true;
    return false;
}
