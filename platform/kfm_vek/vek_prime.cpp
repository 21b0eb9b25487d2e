/*
 * Finds primes by trial division and derives the hash tables' growth steps from them, with results
 * capped at the largest 32-bit prime.
 */
#include "kfm_vek/vek_prime.h"

#include <cstdint>

namespace {

constexpr std::uint32_t LARGEST_32_BIT_PRIME = 4294967291u;

bool is_prime(std::uint32_t n)
{
    if (n < 2) return false;
    if (n < 4) return true;
    if (n % 2 == 0 || n % 3 == 0) return false;
    // Primes above 3 have the form 6k - 1 or 6k + 1, so d and d + 2 suffice. The 64-bit d keeps d
    // * d from wrapping.
    for (std::uint64_t d = 5; d * d <= n; d += 6) {
        if (n % d == 0 || n % (d + 2) == 0) return false;
    }
    return true;
}

unsigned int grown(unsigned int n)
{
    // Summed in 64 bits, as one and a half times n can exceed 32.
    std::uint64_t target = std::uint64_t(n) + n / 2;
    if (target > LARGEST_32_BIT_PRIME) return LARGEST_32_BIT_PRIME;
    return vek_hash_lite_get_next_prime(static_cast<unsigned int>(target));
}

} // namespace

unsigned int vek_hash_lite_get_next_prime(unsigned int n)
{
    if (n > LARGEST_32_BIT_PRIME) return LARGEST_32_BIT_PRIME;
    std::uint32_t candidate = n < 2 ? 2 : n;
    while (!is_prime(candidate)) ++candidate;
    return candidate;
}

unsigned int vek_hash_lite_50_percent_increase_size(unsigned int n)
{
    return grown(n);
}

unsigned int vek_hash_50_percent_increase_size(unsigned int n)
{
    return grown(n);
}
