#pragma once
// Size classes of the node pool behind this library's pooled containers.
#include "fitter/holma/holma_export.h"

#include <cstddef>

// The block size that serves a request of N bytes: 8 up to 8 bytes; N
// rounded up to 8 up to 64, to 16 up to 128, to 32 up to 256, to 64 up to
// 512, to 128 up to 1024; then the fixed classes 1792, 2688, 4032, 5376 and
// 8128; above 8128, (N + 103) rounded down to a multiple of 64, less 40.
HOLMA_EXPORT std::size_t holma_pool_size_class(std::size_t n);
