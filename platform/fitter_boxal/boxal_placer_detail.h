#pragma once
// What the placer's units share: the records of units, allowed sites and
// type sites, the random stream, and the small functions a move calls on
// every step (a net's box and cost, a block's port use and pressure, an
// atom's place), kept inline so that each unit's loops still inline them.
// Only the placer's own sources include this.
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_progress.h"
#include "fitter_boxal/boxal_timing.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "db_krb/krb_dfp_result.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_interface.h"
#include "fitter_boxal/boxal_pipelining.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_put/put_hand_off.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

constexpr int QUERY_SOURCE = CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING;

// The locked parts of every source but the preferred location: what an
// atom must keep to.
inline BOXAL_LOCKED_CONSTRAINT hard_locked_part(const BOXAL_LOCATION_CONSTRAINT& c)
{
    BOXAL_LOCKED_CONSTRAINT all;
    for (int source = 0; source < NUM_CONSTRAINT_SOURCES; ++source)
        if (source != QUERY_SOURCE && source != CONSTRAINT_SOURCE_PREFERRED_LOCATION)
            all.add_constraint(c.get_locked_constraint(source));
    return all;
}

struct RECT {
    int xmin, ymin, xmax, ymax;
    bool contains(int x, int y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
};

// A union-find over atom indices.
inline int find_root(std::vector<int>& parent, int a)
{
    while (parent[std::size_t(a)] != a) {
        parent[std::size_t(a)] = parent[std::size_t(parent[std::size_t(a)])];
        a = parent[std::size_t(a)];
    }
    return a;
}

} // namespace

// Where one atom may go: the sites of its type, narrowed by its constraint.
struct BOXAL_PLACER::ALLOWED {
    int type = 0;
    bool constrained = false;
    std::vector<MOLP_GID> sites; // sorted; only when constrained
    std::string constraint_text;
    // The site a preferred location (source 6) asks for: a wish, not a
    // constraint (see take_preferred_sites).
    MOLP_GID preferred = MOLP_ILLEGAL_GID;
};

// Atoms that move together. A single atom moves site by site; a group moves
// tile by tile between the tiles that have sites for all its members (a
// carry chain within the move window, onto lone atoms that take the cells
// it leaves). A
// carry chain (its atoms from the head on) takes consecutive cells: from
// the head's cell on in its tile, then on from the first cell of the tile
// below, as the chain runs from block to block (a chain one tile's cells
// hold stays in one tile, a longer one starts at a tile's first cell, so
// that it leaves each tile from the last); its slot is a head tile
// and the head's place among the tile's cells (slot / span picks the tile,
// slot % span the cell).
struct BOXAL_PLACER::UNIT {
    std::vector<int> atoms;
    std::vector<std::pair<int, int>> slots; // groups only: candidate (head) tiles
    // A chain's head tiles when they are every tile of its type, shared by
    // the chains of the type.
    std::shared_ptr<const std::vector<std::pair<int, int>>> shared_slots;
    int slot = -1; // groups only: current slot
    int span = 1;  // slots per tile: 1, or a chain's cells per tile
    bool chain = false;
    const std::vector<std::pair<int, int>>& tiles() const { return shared_slots ? *shared_slots : slots; }
    int choices() const { return static_cast<int>(tiles().size()) * span; }
};

// Sites of one atom type: a legality map over blocks, the list, and the
// list bucketed by tile for windowed moves. A move reads the tile's bucket
// in TILES, and where its sites are numbered in a row finds the site
// without reading the list.
struct BOXAL_PLACER::TYPE_SITES {
    std::vector<std::uint8_t> legal;
    std::vector<MOLP_GID> sites;
    std::vector<std::uint32_t> tile_offsets;
    std::vector<MOLP_GID> by_tile;
    std::vector<TILE_BUCKET> tiles;
};

inline std::uint64_t BOXAL_PLACER::draw_random(std::uint64_t& rng)
{
    // splitmix64: fast, and the same sequence on every platform.
    std::uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline int BOXAL_PLACER::draw_below(std::uint64_t& rng, int n)
{
    return n <= 1 ? 0 : static_cast<int>((draw_random(rng) >> 11) % std::uint64_t(n));
}

inline double BOXAL_PLACER::draw_unit(std::uint64_t& rng) { return double(draw_random(rng) >> 11) * (1.0 / 9007199254740992.0); }

inline std::uint64_t BOXAL_PLACER::next_random() { return draw_random(m_rng); }

inline int BOXAL_PLACER::random_below(int n) { return draw_below(m_rng, n); }

inline double BOXAL_PLACER::random_unit() { return draw_unit(m_rng); }

inline long BOXAL_PLACER::block_overuse(std::uint32_t block) const
{
    const PORTS& p = m_ports[block];
    return std::max(0, p.out_use - p.out_cap) + std::max(0, p.in_use - p.in_cap);
}

inline long BOXAL_PLACER::net_cost(const NET_BOX& b) const
{
    const long hp = b.cost();
    if (!m_congestion_on || hp == 0) return hp;
    const std::size_t row = std::size_t(m_fabric->get_nx()) + 1;
    auto box_sum = [&](const std::vector<std::int64_t>& prefix) {
        auto corner = [&](int x, int y) { return prefix[std::size_t(y) * row + std::size_t(x)]; };
        return corner(b.xmax + 1, b.ymax + 1) - corner(b.xmin, b.ymax + 1) - corner(b.xmax + 1, b.ymin) +
               corner(b.xmin, b.ymin);
    };
    const std::int64_t area = std::int64_t(b.xmax - b.xmin + 1) * std::int64_t(b.ymax - b.ymin + 1);
    const std::int64_t width = b.xmax - b.xmin, height = b.ymax - b.ymin;
    const std::int64_t across = width == 0 ? 0 : width * box_sum(m_congestion_prefix_across);
    const std::int64_t along = height == 0 ? 0 : height * box_sum(m_congestion_prefix_along);
    // The box's width weighs by the factors of the wires along its rows,
    // its height by those along its columns: at a factor of 1 on every
    // tile, the half perimeter exactly.
    return static_cast<long>(((across + along) / area + CONGESTION_ONE / 2) / CONGESTION_ONE);
}

inline long BOXAL_PLACER::block_pressure(std::uint32_t block) const
{
    const PORTS& p = m_ports[block];
    return std::max(0, p.out_use - p.out_target) + std::max(0, p.in_use - p.in_target) +
           long(p.fill_weight) * std::max(0, p.fill_use - p.fill_target) +
           IN_LIMIT_WEIGHT * std::max(0, p.in_use - p.in_limit);
}

inline void BOXAL_PLACER::add_port_demand(int atom, std::int32_t slot, int sign)
{
    if (slot < 0) return;
    const std::uint32_t block = static_cast<std::uint32_t>(slot);
    int& in_use = m_ports[block].in_use;
    const ATOM_PLACE& place = m_atom_place[std::size_t(atom)];
    m_ports[block].out_use += sign * place.out_nets;
    m_ports[block].fill_use += sign;
    for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i) {
        if (m_pins[i].in == 0) continue;
        const int net = m_pins[i].net;
        // Small nets keep their (block, sinks) pairs in a short list; the
        // few large ones in the table.
        NET_PLACE& slice = m_net_place[std::size_t(net)];
        if (slice.listed == 0) {
            std::vector<NET_SINKS>& big = m_big_sinks[block];
            const std::int32_t id = std::int32_t(slice.pair_begin);
            std::size_t at = 0;
            while (at < big.size() && big[at].net != id) ++at;
            if (sign > 0) {
                if (at == big.size()) {
                    big.push_back({id, 1});
                    ++in_use;
                } else {
                    ++big[at].sinks;
                }
            } else if (at < big.size() && --big[at].sinks == 0) {
                --in_use;
                big[at] = big.back();
                big.pop_back();
            }
            continue;
        }
        BLOCK_SINKS* list = slice.pairs_inline != 0 ? slice.pairs : m_net_block_pairs.data() + slice.pair_begin;
        std::uint32_t at = 0;
        while (at < slice.pair_count && list[at].block != block) ++at;
        if (sign > 0) {
            if (at == slice.pair_count) {
                list[slice.pair_count++] = {block, 1};
                ++in_use;
            } else {
                ++list[at].sinks;
            }
        } else if (at < slice.pair_count && --list[at].sinks == 0) {
            --in_use;
            list[at] = list[--slice.pair_count];
        }
    }
}

inline void BOXAL_PLACER::NET_PLACE::set_box(const NET_BOX& b)
{
    xmin = std::int16_t(b.xmin);
    xmax = std::int16_t(b.xmax);
    ymin = std::int16_t(b.ymin);
    ymax = std::int16_t(b.ymax);
    nxmin = b.nxmin;
    nxmax = b.nxmax;
    nymin = b.nymin;
    nymax = b.nymax;
}

inline void BOXAL_PLACER::set_place(int atom, MOLP_GID site, XY xy)
{
    ATOM_PLACE& place = m_atom_place[std::size_t(atom)];
    place.site = site;
    place.x = xy.x;
    place.y = xy.y;
    place.port = m_block[molp_gid_index(site)].port;
    m_atom_xy[std::size_t(atom)] = xy;
}

inline void BOXAL_PLACER::compute_box(int net_id, NET_BOX& box) const
{
    const std::uint32_t first = m_net_place[std::size_t(net_id)].pin_begin;
    const std::uint32_t end = m_net_place[std::size_t(net_id)].pin_end;
    const XY d = m_atom_xy[std::size_t(m_net_pins[first])];
    box = {d.x, d.x, d.y, d.y, 1, 1, 1, 1};
    for (std::uint32_t i = first + 1; i < end; ++i) {
        const XY at = m_atom_xy[std::size_t(m_net_pins[i])];
        const int x = at.x, y = at.y;
        if (x < box.xmin) box.xmin = x, box.nxmin = 1;
        else if (x == box.xmin) ++box.nxmin;
        if (x > box.xmax) box.xmax = x, box.nxmax = 1;
        else if (x == box.xmax) ++box.nxmax;
        if (y < box.ymin) box.ymin = y, box.nymin = 1;
        else if (y == box.ymin) ++box.nymin;
        if (y > box.ymax) box.ymax = y, box.nymax = 1;
        else if (y == box.ymax) ++box.nymax;
    }
    // A region's copy of a net that leaves it: its own pins, and those
    // outside where they were when the round began.
    if (std::size_t(net_id) >= m_nets.size()) box = merge_boxes(box, m_outside_box[std::size_t(net_id) - m_nets.size()]);
}
