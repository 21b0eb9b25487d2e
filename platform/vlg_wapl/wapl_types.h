#pragma once
// Shared vocabulary of the configuration-bit model: block coordinates and
// the symbols it names instances, types, attributes and values with.
#include "kfm_blix/blix.h"

#include <cstdint>
#include <string_view>

// A block's grid coordinate: x, y, the third coordinate (-1 when the block
// has none) and the chip layer (-1: any). Some blocks share a coordinate
// (an I/O bank sits at the origin of its first I/O block, where another
// bank may sit too): the element code of the placement block says which is
// meant; -1 means the grid's own block there, never a bank.
struct WAPL_COORDINATE {
    std::int16_t x = -1;
    std::int16_t y = -1;
    std::int16_t z = -1;
    std::int16_t layer = -1;
    std::int32_t element = -1;

    WAPL_COORDINATE() = default;
    WAPL_COORDINATE(int x_, int y_, int z_, int layer_, int element_ = -1)
        : x(static_cast<std::int16_t>(x_)), y(static_cast<std::int16_t>(y_)), z(static_cast<std::int16_t>(z_)),
          layer(static_cast<std::int16_t>(layer_)), element(element_)
    {
    }
};

// Names of the model are symbols of the "BCM" namespace.
inline BLIX wapl_symbol(std::string_view text) { return BLIX::use(BLIX(1), text); }
