#pragma once
// The routing model of a partition: the device tiles its routing uses, as
// one bit per tile; a model may have no tile bits yet.
#include <optional>
#include <vector>

class KRB_ROUTING_MODEL {
public:
    bool has_tile_bits() const { return m_tile_bits.has_value(); }
    const std::vector<bool>& get_tile_bits() const { return *m_tile_bits; }
    void set_tile_bits(std::vector<bool> bits) { m_tile_bits = std::move(bits); }

private:
    std::optional<std::vector<bool>> m_tile_bits;
};
