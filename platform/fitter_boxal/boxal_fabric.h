#pragma once
// The device as the placer and router see it: the leaf sites an atom can
// take (level-0 blocks that (x, y, sub-location) addresses), the top-level
// block of each, and the routing elements a block's atoms leave and enter
// it by: the block's own port elements, else those of its nearest container
// that has some. Built once per fit from the device graph; read-only.
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <vector>

class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;

// Position of tile (x, y) along a Hilbert curve over a square of side N (a
// power of two): tiles near on the curve are near on the grid.
inline std::uint64_t boxal_hilbert_index(std::uint32_t n, std::uint32_t x, std::uint32_t y)
{
    std::uint64_t d = 0;
    for (std::uint32_t s = n / 2; s > 0; s /= 2) {
        const std::uint32_t rx = (x & s) > 0 ? 1 : 0;
        const std::uint32_t ry = (y & s) > 0 ? 1 : 0;
        d += std::uint64_t(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            const std::uint32_t t = x;
            x = y;
            y = t;
        }
    }
    return d;
}

// The side of the square a Hilbert curve covers a grid of NX x NY tiles with.
inline std::uint32_t boxal_hilbert_side(int nx, int ny)
{
    std::uint32_t side = 1;
    while (side < std::uint32_t(nx > ny ? nx : ny)) side *= 2;
    return side;
}

class BOXAL_FABRIC {
public:
    // ROUTE may be null: then no block has port elements.
    BOXAL_FABRIC(const MOLP_PLACE_INFO* place, const MOLP_ROUTE_INFO* route);

    const MOLP_PLACE_INFO* get_place_info() const { return m_place; }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route; }
    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }

    // Leaf sites in block order.
    const std::vector<MOLP_GID>& get_sites() const { return m_sites; }
    std::size_t get_num_blocks() const { return m_top.size(); }
    MOLP_GID get_top_block(MOLP_GID block) const { return m_top[molp_gid_index(block)]; }
    int get_x(MOLP_GID block) const { return m_xy[molp_gid_index(block)].first; }
    int get_y(MOLP_GID block) const { return m_xy[molp_gid_index(block)].second; }
    int get_z(MOLP_GID block) const;

    // Route-graph node ids of the output (input) port elements the atoms of
    // a block use; empty when none.
    const std::vector<int>& get_output_nodes(MOLP_GID block) const;
    const std::vector<int>& get_input_nodes(MOLP_GID block) const;
    // The block whose port elements the atoms of a block use (itself or a
    // container); MOLP_ILLEGAL_GID when none has any.
    MOLP_GID get_port_block(MOLP_GID block) const { return m_port_block[molp_gid_index(block)]; }
    // The block whose atoms leave (enter) by a port node; MOLP_ILLEGAL_GID for
    // a wire.
    MOLP_GID get_port_owner(int node) const { return node >= 0 ? m_node_owner[std::size_t(node)] : MOLP_ILLEGAL_GID; }
    bool is_input_port(int node) const { return m_node_kind[std::size_t(node)] == 2; }
    // Whether the atoms of a block leave it only by elements that lead
    // straight into input elements of blocks of the same tile (an I/O pad
    // and its buffers): such a block must share a tile with the blocks it
    // drives. False for a block without output elements.
    bool has_only_local_outputs(MOLP_GID block) const
    {
        const MOLP_GID owner = m_port_block[molp_gid_index(block)];
        return owner != MOLP_ILLEGAL_GID && m_local_outputs[molp_gid_index(owner)] != 0;
    }
    bool is_output_port(int node) const { return m_node_kind[std::size_t(node)] == 1; }

private:
    const MOLP_PLACE_INFO* m_place;
    const MOLP_ROUTE_INFO* m_route;
    int m_nx = 0;
    int m_ny = 0;
    std::vector<MOLP_GID> m_sites;
    std::vector<MOLP_GID> m_top;              // per block
    std::vector<std::pair<int, int>> m_xy;    // per block
    std::vector<MOLP_GID> m_port_block;       // per block: the block whose ports it uses
    std::vector<std::vector<int>> m_outputs;  // per block owning ports
    std::vector<std::vector<int>> m_inputs;
    std::vector<MOLP_GID> m_node_owner;       // per route node
    std::vector<std::uint8_t> m_node_kind;    // per route node: 0 wire, 1 output port, 2 input port
    std::vector<std::uint8_t> m_local_outputs; // per block owning ports: every output leads into inputs of its tile
};
