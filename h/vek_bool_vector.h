/*
 * Packs bools into 32-bit words taken from calloc and grown on demand. push_back and the
 * assignment from a digit string append bits, while get and set work in place and check no index,
 * so the caller keeps it below size(). Copies, string assignment and growth all get their storage
 * from reserve, which never shrinks it. Since reserve hands out zeroed words and clear wipes old
 * ones, storage beyond the last bit stays zero as long as set respects that limit, and to_uint
 * relies on this.
 */
#pragma once
// Bit vector of configuration-bit settings. Bit i is bit (i mod 32) of word
// i / 32. Fields: words (owned), bit count, capacity in words.
#include "h/vek_internal_error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

class VEK_BOOL_VECTOR {
public:
    static constexpr std::uint32_t BIT_STORE_SIZE = 32;

    VEK_BOOL_VECTOR() = default;
    VEK_BOOL_VECTOR(const VEK_BOOL_VECTOR& other) { copy_from(other); }
    VEK_BOOL_VECTOR& operator=(const VEK_BOOL_VECTOR& other)
    {
        if (this != &other) {
            // Wipes the old words first: copy_from overwrites only the words OTHER uses, so a
            // longer old value would leave stray bits behind them.
            clear();
            copy_from(other);
        }
        return *this;
    }
    VEK_BOOL_VECTOR(VEK_BOOL_VECTOR&& other) noexcept
        : m_words(other.m_words), m_num_bits(other.m_num_bits), m_num_words(other.m_num_words)
    {
        // OTHER ends up empty and without storage, so its destructor frees null and its next
        // push_back allocates anew.
        other.m_words = nullptr;
        other.m_num_bits = other.m_num_words = 0;
    }
    VEK_BOOL_VECTOR& operator=(VEK_BOOL_VECTOR&& other) noexcept
    {
        if (this != &other) {
            std::free(m_words);
            m_words = other.m_words;
            m_num_bits = other.m_num_bits;
            m_num_words = other.m_num_words;
            other.m_words = nullptr;
            other.m_num_bits = other.m_num_words = 0;
        }
        return *this;
    }
    ~VEK_BOOL_VECTOR() { std::free(m_words); }

    // Reads a string of '0' and '1'; the last character gives bit 0.
    VEK_BOOL_VECTOR& operator=(const char* bit_str)
    {
        if (!(bit_str != 0)) VEK_TEMPLATE_INTERNAL_ERROR("bit_str != 0", "vek_bool_vector_sys");
        clear();
        std::size_t length = std::strlen(bit_str);
        reserve(static_cast<std::uint32_t>(length));
        // "110" pushes 0, 1, 1, so to_uint(3) then gives 6. Leading zeros count towards the size.
        for (std::size_t i = length; i-- > 0;) {
            if (bit_str[i] == '0') push_back(false);
            else if (bit_str[i] == '1') push_back(true);
            else VEK_TEMPLATE_INTERNAL_ERROR("Invalid character seen in VEK_BOOL_VECTOR::operator =", "vek_bool_vector_sys");
        }
        return *this;
    }

    std::uint32_t size() const { return m_num_bits; }
    bool empty() const { return m_num_bits == 0; }
    std::uint32_t capacity_words() const { return m_num_words; }
    const std::uint32_t* words() const { return m_words; }

    bool get(std::uint32_t i) const { return (m_words[i / 32] >> (i % 32)) & 1u; }
    bool operator[](std::uint32_t i) const { return get(i); }
    void set(std::uint32_t i, bool value = true)
    {
        if (value) m_words[i / 32] |= 1u << (i % 32);
        else m_words[i / 32] &= ~(1u << (i % 32));
    }

    void push_back(bool value)
    {
        // True when the bits fill every word, and also for 0 bits in 0 words. At 32 bits it asks
        // for 32 * 1.5 + 1 = 49 bits, which makes two words; the + 1 is what gets an empty vector
        // its first word.
        if (m_num_bits == m_num_words * 32) reserve(static_cast<std::uint32_t>(m_num_bits * 1.5) + 1);
        set(m_num_bits++, value);
    }

    // Empties the vector and keeps its storage.
    void clear()
    {
        if (m_words) std::memset(m_words, 0, m_num_words * sizeof(std::uint32_t));
        m_num_bits = 0;
    }

    // Bits 0 to NUM_BITS - 1 as an unsigned value, bit i worth 2 to the i.
    std::uint32_t to_uint(std::uint32_t num_bits) const
    {
        if (!(num_bits <= BIT_STORE_SIZE)) VEK_TEMPLATE_INTERNAL_ERROR("num_bits <= BIT_STORE_SIZE", "vek_bool_vector_sys");
        if (num_bits == 0 || m_num_words == 0) return 0;
        // Shifting a 32-bit value by 32 is undefined, hence the separate full mask. For 3 bits the
        // mask is 8 - 1 = 7.
        std::uint32_t mask = num_bits == 32 ? 0xFFFFFFFFu : (1u << num_bits) - 1;
        return m_words[0] & mask; // storage past the bit count is kept clear
    }

    // Capacity plays no part: equal vectors may own different numbers of words.
    bool operator==(const VEK_BOOL_VECTOR& other) const
    {
        if (m_num_bits != other.m_num_bits) return false;
        for (std::uint32_t i = 0; i < m_num_bits; ++i)
            if (get(i) != other.get(i)) return false;
        return true;
    }

private:
    // Room for at least NUM_BITS bits; new words are clear.
    void reserve(std::uint32_t num_bits)
    {
        // Rounds up: 32 bits need one word, 33 need (33 + 31) / 32 = 2.
        std::uint32_t words = (num_bits + 31) / 32;
        if (words <= m_num_words) return;
        // No member changes until the allocation has succeeded, so a failure throws with the old
        // contents intact.
        auto* fresh = static_cast<std::uint32_t*>(std::calloc(words, sizeof(std::uint32_t)));
        if (!fresh) throw std::bad_alloc();
        if (m_words) std::memcpy(fresh, m_words, m_num_words * sizeof(std::uint32_t));
        std::free(m_words);
        m_words = fresh;
        m_num_words = words;
    }

    void copy_from(const VEK_BOOL_VECTOR& other)
    {
        reserve(other.m_num_bits);
        // An OTHER without bits may have null words, which must not reach memcpy.
        if (other.m_num_bits)
            std::memcpy(m_words, other.m_words, ((other.m_num_bits + 31) / 32) * sizeof(std::uint32_t));
        m_num_bits = other.m_num_bits;
    }

    std::uint32_t* m_words = nullptr;
    std::uint32_t m_num_bits = 0;
    std::uint32_t m_num_words = 0;
};
