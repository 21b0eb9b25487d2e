#pragma once
// A port of an atom as the port maps know it: the atom's id, the port's
// symbol (in the namespace of input or output port types), the literal
// index, a sub-index and a not-mapped mark; ordered field by field.
#include "kfm_blix/blix.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct KRB_ATOM_LOGICAL_PORT {
    std::uint32_t atom_id = 0;
    BLIX port;
    std::uint16_t literal_index = 0;
    std::uint8_t sub_index = 0;
    // Set on a port that has no physical port.
    std::uint8_t not_mapped = 0;

    friend bool operator==(const KRB_ATOM_LOGICAL_PORT&, const KRB_ATOM_LOGICAL_PORT&) = default;
    friend auto operator<=>(const KRB_ATOM_LOGICAL_PORT&, const KRB_ATOM_LOGICAL_PORT&) = default;
};

template <>
struct std::hash<KRB_ATOM_LOGICAL_PORT> {
    std::size_t operator()(const KRB_ATOM_LOGICAL_PORT& p) const noexcept
    {
        return (std::size_t(p.atom_id) * 1000003u) ^ (std::size_t(p.port.value()) << 16) ^ p.literal_index;
    }
};
