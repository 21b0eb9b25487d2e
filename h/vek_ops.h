#pragma once
// Hash rules of the chained hash tables: VEK_OPS<KEY>::hash gives a 32-bit
// value (the bucket is that value modulo the bucket count) and
// VEK_OPS<KEY>::equal compares keys with the key type's ==. A key type of its
// own specialises VEK_OPS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

template <typename KEY, typename = void>
struct VEK_OPS;

namespace vek_detail {

inline std::uint32_t hash_64(std::uint64_t k)
{
    return static_cast<std::uint32_t>((k << 1) ^ (k >> 33));
}

// The string rule over N bytes from P: h = h ^ ((h << 5) + (h >> 2) + c), c
// the byte as a signed char. (h << 5) + (h >> 2) is 129 * h / 4 rounded down
// (32-bit h, 64-bit arithmetic), and adding 4 * c before the division adds c
// after it, so a step is h ^ ((129 * h + 4 * c) >> 2): five instructions a
// byte where the compiler makes eight of the first form. The rule is serial,
// one byte after the other; fewer instructions leave the processor room to
// run the next lookup's hash while this lookup waits on memory.
inline std::uint32_t string_hash(const char* p, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    std::uint64_t h = 0;
    std::uint64_t t;
    std::uint64_t c;
#define VEK_STRING_HASH_STEP(at)                                                                                    \
    asm("movsbq %[byte], %[c]\n\t"                                                                                 \
        "imulq $129, %[h], %[t]\n\t"                                                                               \
        "leaq (%[t],%[c],4), %[t]\n\t"                                                                             \
        "shrq $2, %[t]\n\t"                                                                                        \
        "xorl %k[t], %k[h]"                                                                                        \
        : [h] "+r"(h), [t] "=&r"(t), [c] "=&r"(c)                                                                  \
        : [byte] "m"(p[at]))
    for (; n >= 4; n -= 4, p += 4) {
        VEK_STRING_HASH_STEP(0);
        VEK_STRING_HASH_STEP(1);
        VEK_STRING_HASH_STEP(2);
        VEK_STRING_HASH_STEP(3);
    }
    for (; n > 0; --n, ++p) VEK_STRING_HASH_STEP(0);
#undef VEK_STRING_HASH_STEP
    return static_cast<std::uint32_t>(h);
#else
    std::uint32_t h = 0;
    for (; n > 0; --n, ++p) h ^= (h << 5) + (h >> 2) + static_cast<std::uint32_t>(static_cast<signed char>(*p));
    return h;
#endif
}

} // namespace vek_detail

// Integers, enums, pointers. Up to 32 bits: the value as 32-bit unsigned
// (signed keys sign-extended). 64 bits and pointers: (k << 1) ^ (k >> 33).
template <typename KEY>
struct VEK_OPS<KEY, std::enable_if_t<std::is_integral_v<KEY> || std::is_enum_v<KEY> || std::is_pointer_v<KEY>>> {
    static std::uint32_t hash(KEY key)
    {
        if constexpr (std::is_pointer_v<KEY>) {
            return vek_detail::hash_64(reinterpret_cast<std::uintptr_t>(key));
        } else if constexpr (std::is_enum_v<KEY>) {
            return VEK_OPS<std::underlying_type_t<KEY>>::hash(static_cast<std::underlying_type_t<KEY>>(key));
        } else if constexpr (sizeof(KEY) <= 4) {
            return static_cast<std::uint32_t>(key);
        } else {
            return vek_detail::hash_64(static_cast<std::uint64_t>(key));
        }
    }
    static bool equal(KEY a, KEY b) { return a == b; }
};

// Strings: h = h ^ ((h << 5) + (h >> 2) + c) over the bytes as signed chars.
template <>
struct VEK_OPS<std::string> {
    static std::uint32_t hash(const std::string& key) { return vek_detail::string_hash(key.data(), key.size()); }
    static bool equal(const std::string& a, const std::string& b) { return a == b; }
};

// Pairs: hash(first) * 7 + hash(second).
template <typename A, typename B>
struct VEK_OPS<std::pair<A, B>> {
    static std::uint32_t hash(const std::pair<A, B>& key)
    {
        return VEK_OPS<A>::hash(key.first) * 7u + VEK_OPS<B>::hash(key.second);
    }
    static bool equal(const std::pair<A, B>& a, const std::pair<A, B>& b) { return a == b; }
};

// Tuples: seed ^= hash(e) + 0x9e3779b9 + (seed << 6) + (seed >> 2), element by
// element from a seed of 0.
template <typename... T>
struct VEK_OPS<std::tuple<T...>> {
    static std::uint32_t hash(const std::tuple<T...>& key)
    {
        std::uint32_t seed = 0;
        std::apply(
            [&seed](const T&... element) {
                ((seed ^= VEK_OPS<T>::hash(element) + 0x9e3779b9u + (seed << 6) + (seed >> 2)), ...);
            },
            key);
        return seed;
    }
    static bool equal(const std::tuple<T...>& a, const std::tuple<T...>& b) { return a == b; }
};

// Port keys (two ints and an unsigned 16-bit value) hash by this rule; their
// flag bytes take part in equality only.
inline std::uint32_t vek_port_key_hash(int first, int second, std::uint16_t third)
{
    return static_cast<std::uint32_t>(first) * 66049u + static_cast<std::uint32_t>(second) * 257u + third - 204221711u;
}
