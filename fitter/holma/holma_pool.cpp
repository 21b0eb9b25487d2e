/*
 * Rounds a request up to its pool block size, testing the ranges from the smallest up; above 8128
 * bytes the result still covers the request, as 8129 gives 8192 - 40 = 8152.
 */
#include "fitter/holma/holma_pool.h"

namespace {

constexpr std::size_t round_up(std::size_t n, std::size_t step) { return (n + step - 1) / step * step; }

} // namespace

std::size_t holma_pool_size_class(std::size_t n)
{
    if (n <= 8) return 8;
    if (n <= 64) return round_up(n, 8);
    if (n <= 128) return round_up(n, 16);
    if (n <= 256) return round_up(n, 32);
    if (n <= 512) return round_up(n, 64);
    if (n <= 1024) return round_up(n, 128);
    static constexpr std::size_t FIXED_CLASSES[] = {1792, 2688, 4032, 5376, 8128};
    for (std::size_t size : FIXED_CLASSES)
        if (n <= size) return size;
    return (n + 103) / 64 * 64 - 40;
}
