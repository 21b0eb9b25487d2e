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

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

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
BOXAL_LOCKED_CONSTRAINT hard_locked_part(const BOXAL_LOCATION_CONSTRAINT& c)
{
    BOXAL_LOCKED_CONSTRAINT all;
    for (int source = 0; source < NUM_CONSTRAINT_SOURCES; ++source)
        if (source != QUERY_SOURCE && source != CONSTRAINT_SOURCE_PREFERRED_LOCATION)
            all.add_constraint(c.get_locked_constraint(source));
    return all;
}

const unsigned k_boxal_placer_ids[] = {BOXAL_PLACER::MSG_ID_CANT_PLACE, BOXAL_PLACER::MSG_ID_CANT_ROUTE,
                          BOXAL_PLACER::MSG_ID_NO_SITE_FOR_TYPE};
const MSG_POST_TYPE k_boxal_placer_types[] = {MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_WARNING};
const MSG_ID_REGISTRAR s_boxal_placer_registrar(k_boxal_placer_ids, k_boxal_placer_types, 3, "BOXAL");

struct RECT {
    int xmin, ymin, xmax, ymax;
    bool contains(int x, int y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
};

// A union-find over atom indices.
int find_root(std::vector<int>& parent, int a)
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

const BOXAL_PLACER::TYPE_SITES& BOXAL_PLACER::sites_of(int type) const { return *m_type_sites.at(type); }

BOXAL_PLACER::BOXAL_PLACER(BOXAL_INTERFACE* fitter, const BOXAL_FABRIC* fabric) : m_fitter(fitter), m_fabric(fabric) {}

BOXAL_PLACER::~BOXAL_PLACER() = default;

namespace {
template <class T> void free_whole(T& container) { T().swap(container); }
} // namespace

void BOXAL_PLACER::release_working_state()
{
    free_whole(m_nets_of_atom);
    free_whole(m_unit_of_atom);
    free_whole(m_units);
    free_whole(m_allowed);
    free_whole(m_region_of_atom);
    free_whole(m_region_box_origin);
    free_whole(m_block);
    free_whole(m_out_nets_of_atom);
    free_whole(m_ports);
    free_whole(m_port_owner);
    free_whole(m_big_sinks);
    free_whole(m_net_block_pairs);
    free_whole(m_type_sites);
    free_whole(m_net_place);
    free_whole(m_pins_on_net);
    free_whole(m_pins);
    free_whole(m_pin_begin);
    free_whole(m_net_pins);
    free_whole(m_atom_xy);
    free_whole(m_median_x);
    free_whole(m_median_y);
    free_whole(m_free_movers);
    free_whole(m_atom_place);
    free_whole(m_movers);
    free_whole(m_mover_of_atom);
    free_whole(m_wire_supply_across);
    free_whole(m_wire_supply_along);
    free_whole(m_routed_excess_across);
    free_whole(m_routed_excess_along);
    free_whole(m_demand_across);
    free_whole(m_demand_along);
    free_whole(m_congestion_prefix_across);
    free_whole(m_congestion_prefix_along);
    free_whole(m_tile_share);
    free_whole(m_base_fill_target);
    free_whole(m_conn_begin);
    free_whole(m_conn_atoms);
    free_whole(m_conn_weight);
    free_whole(m_conn_cost);
    free_whole(m_timed_begin);
    free_whole(m_timed_conns);
    free_whole(m_delay_tiles);
    m_serial = MOVE_STATE();
    free_whole(m_region_states);
    free_whole(m_round_region);
    free_whole(m_port_xy);
    free_whole(m_outside_box);
    free_whole(m_net_pin_entry);
    m_timing = nullptr;
}

void BOXAL_PLACER::post_cant_place(const std::string& atom_name, const std::string& reason)
{
    MSG_E msg;
    msg.fill_args("Can't place %1!s!: %2!s!/EBOXAL_CANT_PLACE", atom_name, reason);
    msg.set_id(MSG_ID_CANT_PLACE);
    msg.post();
}

std::string BOXAL_PLACER::atom_name(int atom) const
{
    std::string name;
    if (m_fitter != nullptr) m_fitter->get_atom_real_name(m_atoms[std::size_t(atom)], name);
    if (name.empty()) name = m_atoms[std::size_t(atom)]->get_string_hpath();
    return name;
}

std::string BOXAL_PLACER::type_name(int atom) const { return m_atoms[std::size_t(atom)]->get_type_info().name; }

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

void BOXAL_PLACER::gather(KRB_ATOM_NETLIST* netlist, const std::set<int>& left_out)
{
    m_atoms.clear();
    m_nets.clear();
    std::unordered_map<const KRB_ATOM_NODE*, int> index;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int type = atom->get_atom_type();
        if (type == KRB_ATOM_BLACKBOX_ENUM || type == KRB_ATOM_BOUNDARY_PORT_ENUM) continue;
        if (left_out.count(atom->get_wysiwyg_type()) != 0) continue;
        if (boxal_is_depopulated_register(atom)) continue; // goes back into the routing
        index.emplace(atom, static_cast<int>(m_atoms.size()));
        m_atoms.push_back(atom);
    }
    m_nets_of_atom.assign(m_atoms.size(), {});
    m_pins_on_net.assign(m_atoms.size(), {});
    // A depopulated register's output is a net of the atom that feeds it.
    const std::vector<std::vector<KRB_ATOM_OTERM*>> carried = boxal_outputs_carried_by(m_atoms, index);
    std::vector<KRB_ATOM_OTERM*> oterms;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        oterms.clear();
        for (KRB_ATOM_OTERM* oterm : m_atoms[a]->oterms()) oterms.push_back(oterm);
        oterms.insert(oterms.end(), carried[a].begin(), carried[a].end());
        for (KRB_ATOM_OTERM* oterm : oterms) {
            BOXAL_NET net;
            net.oterm = oterm;
            net.driver = static_cast<int>(a);
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                auto sink = index.find(iterm->get_node());
                if (sink != index.end()) net.sinks.emplace_back(sink->second, iterm);
            }
            if (net.sinks.empty()) continue;
            const int id = static_cast<int>(m_nets.size());
            m_nets_of_atom[a].push_back(id);
            m_pins_on_net[a].push_back(1);
            for (auto& [sink, iterm] : net.sinks) {
                auto& list = m_nets_of_atom[std::size_t(sink)];
                if (list.empty() || list.back() != id) {
                    list.push_back(id);
                    m_pins_on_net[std::size_t(sink)].push_back(1);
                } else {
                    ++m_pins_on_net[std::size_t(sink)].back();
                }
            }
            m_nets.push_back(std::move(net));
        }
    }
    // The same pins in one array, atom after atom, as a move reads them.
    m_pin_begin.assign(m_atoms.size() + 1, 0);
    m_pins.clear();
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        for (std::size_t i = 0; i < m_nets_of_atom[a].size(); ++i)
            m_pins.push_back({m_nets_of_atom[a][i], std::uint32_t(m_pins_on_net[a][i]), 0});
        m_pin_begin[a + 1] = static_cast<std::uint32_t>(m_pins.size());
    }
    m_pins_on_net.clear();
    m_net_place.assign(m_nets.size(), {});
    m_net_pins.clear();
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        m_net_pins.push_back(m_nets[n].driver);
        for (auto& [sink, iterm] : m_nets[n].sinks) m_net_pins.push_back(sink);
        m_net_place[n].pin_end = static_cast<std::uint32_t>(m_net_pins.size());
        if (n + 1 < m_nets.size()) m_net_place[n + 1].pin_begin = m_net_place[n].pin_end;
    }
    m_movers.clear();
    m_mover_of_atom.clear();
}

bool BOXAL_PLACER::is_legal(int atom, MOLP_GID site) const
{
    const TYPE_SITES& t = sites_of(m_allowed[std::size_t(atom)].type);
    return t.legal[molp_gid_index(site)] != 0;
}

bool BOXAL_PLACER::site_allowed(int atom, MOLP_GID site) const
{
    if (!is_legal(atom, site)) return false;
    const ALLOWED& allowed = m_allowed[std::size_t(atom)];
    return !allowed.constrained || std::binary_search(allowed.sites.begin(), allowed.sites.end(), site);
}

std::vector<std::uint8_t> BOXAL_PLACER::reserve_lutram_tiles(const std::set<int>& lutram_types) const
{
    const int nx = m_fabric->get_nx();
    const int ny = m_fabric->get_ny();
    std::vector<std::uint8_t> reserved;
    if (lutram_types.empty() || m_fitter == nullptr) return reserved;
    // Tiles with a site for any of the LUTRAM types, and how many.
    std::vector<int> lutram_sites(std::size_t(nx) * ny, 0);
    for (MOLP_GID site : m_fabric->get_sites()) {
        const int x = m_fabric->get_x(site), y = m_fabric->get_y(site);
        for (int type : lutram_types)
            if (m_fitter->gande_device_can_atom_type_be_placed_at_location(type, x, y, m_fabric->get_z(site))) {
                ++lutram_sites[std::size_t(x) * ny + y];
                break;
            }
    }
    std::size_t lutrams = 0;
    for (const KRB_ATOM_NODE* atom : m_atoms) lutrams += lutram_types.count(atom->get_wysiwyg_type());
    // Twice the sites the LUTRAMs need, so they can still move, taken from
    // the tiles nearest the middle of the grid.
    std::vector<std::pair<long, std::size_t>> order;
    for (std::size_t tile = 0; tile < lutram_sites.size(); ++tile) {
        if (lutram_sites[tile] == 0) continue;
        const long dx = 2 * long(tile / std::size_t(ny)) - (nx - 1), dy = 2 * long(tile % std::size_t(ny)) - (ny - 1);
        order.push_back({dx * dx + dy * dy, tile});
    }
    std::sort(order.begin(), order.end());
    reserved.assign(lutram_sites.size(), 0);
    std::size_t taken = 0;
    for (const auto& [distance, tile] : order) {
        if (taken >= 2 * lutrams) break;
        reserved[tile] = 1;
        taken += std::size_t(lutram_sites[tile]);
    }
    return reserved;
}

std::set<int> BOXAL_PLACER::build_type_sites()
{
    const int nx = m_fabric->get_nx();
    const int ny = m_fabric->get_ny();
    std::set<int> without_sites;
    // A LAB that holds LUTRAM is memory as a whole: none of its logic-cell
    // or register sites may take other cells. LUTRAMs therefore get tiles of
    // their own, which no other atom may use.
    std::set<int> lutram_types;
    for (const KRB_ATOM_NODE* atom : m_atoms)
        if (atom->is_lutram()) lutram_types.insert(atom->get_wysiwyg_type());
    const std::vector<std::uint8_t> reserved = reserve_lutram_tiles(lutram_types);
    // Legal sites per atom type, asked of the fitter's device view once per
    // (type, site).
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const int type = m_atoms[a]->get_wysiwyg_type();
        if (m_type_sites.count(type) != 0) continue;
        const bool is_lutram_type = lutram_types.count(type) != 0;
        auto& slot = m_type_sites[type];
        slot = std::make_unique<TYPE_SITES>();
        TYPE_SITES& t = *slot;
        t.legal.assign(m_fabric->get_num_blocks(), 0);
        std::vector<std::uint32_t> count(std::size_t(nx) * ny + 1, 0);
        for (MOLP_GID site : m_fabric->get_sites()) {
            const int x = m_fabric->get_x(site), y = m_fabric->get_y(site);
            if (!reserved.empty() && (reserved[std::size_t(x) * ny + y] != 0) != is_lutram_type) continue;
            if (m_fitter == nullptr ||
                !m_fitter->gande_device_can_atom_type_be_placed_at_location(type, x, y, m_fabric->get_z(site)))
                continue;
            t.legal[molp_gid_index(site)] = 1;
            t.sites.push_back(site);
            ++count[std::size_t(x) * ny + y + 1];
        }
        std::partial_sum(count.begin(), count.end(), count.begin());
        t.tile_offsets = count;
        t.by_tile.resize(t.sites.size());
        std::vector<std::uint32_t> fill(count.begin(), count.end() - 1);
        for (MOLP_GID site : t.sites)
            t.by_tile[fill[std::size_t(m_fabric->get_x(site)) * ny + m_fabric->get_y(site)]++] = site;
        t.tiles.assign(std::size_t(nx) * ny, {});
        for (std::size_t tile = 0; tile < t.tiles.size(); ++tile) {
            const std::uint32_t first = t.tile_offsets[tile], end = t.tile_offsets[tile + 1];
            bool consecutive = true;
            for (std::uint32_t i = first + 1; i < end && consecutive; ++i)
                consecutive = t.by_tile[i] == t.by_tile[i - 1] + 1;
            if (first == end) continue;
            t.tiles[tile] = consecutive ? TILE_BUCKET{t.by_tile[first], (end - first) | CONSECUTIVE}
                                        : TILE_BUCKET{first, end - first};
        }
        if (t.sites.empty()) without_sites.insert(type);
    }
    return without_sites;
}

void BOXAL_PLACER::post_left_out(const std::set<int>& types)
{
    for (int type : types) {
        std::vector<std::string> names;
        std::string type_text;
        for (std::size_t a = 0; a < m_atoms.size(); ++a) {
            if (m_atoms[a]->get_wysiwyg_type() != type) continue;
            names.push_back(atom_name(static_cast<int>(a)));
            type_text = type_name(static_cast<int>(a));
        }
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i) list += (i > 0 ? ", " : "") + names[i];
        MSG_W msg;
        msg.fill_args("The device has no site for atoms of type %1!s!: %2!d! atoms are not placed and their nets are "
                      "not routed: %3!s!/WBOXAL_NO_SITE_FOR_TYPE",
                      type_text, static_cast<int>(names.size()), list);
        msg.set_id(MSG_ID_NO_SITE_FOR_TYPE);
        msg.post();
    }
}

// Each carry chain asks the fitter for one region shared by its cells
// before the cells' constraints are read.
bool BOXAL_PLACER::legalise_chain_regions()
{
    if (m_fitter == nullptr) return true;
    bool ok = true;
    for (const std::vector<int>& chain : carry_chains()) {
        std::vector<const KRB_ATOM_NODE*> atoms;
        atoms.reserve(chain.size());
        for (int a : chain) atoms.push_back(m_atoms[std::size_t(a)]);
        ok = m_fitter->legalise_group_regions(atoms, CONSTRAINT_SOURCE_CARRY_CHAIN) && ok;
    }
    return ok;
}

bool BOXAL_PLACER::build_allowed()
{
    const MOLP_PLACE_INFO* place = m_fabric->get_place_info();
    const int nx = m_fabric->get_nx();
    const int ny = m_fabric->get_ny();
    m_allowed.assign(m_atoms.size(), {});
    m_region_of_atom.assign(m_atoms.size(), -1);
    m_region_box_origin.clear();
    for (std::size_t a = 0; a < m_atoms.size(); ++a) m_allowed[a].type = m_atoms[a]->get_wysiwyg_type();

    // Constraints.
    const BOXAL_BURIN_REGION_LIST* regions = BOXAL_LOCATION_CONSTRAINT::get_region_list();
    std::map<int, std::vector<int>> floating_members; // region without a place, by region id
    std::vector<std::vector<RECT>> rects(m_atoms.size());
    std::vector<bool> exact(m_atoms.size(), false);
    std::vector<BOXAL_LOCATION_CONSTRAINT> constraints(m_atoms.size());
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        BOXAL_LOCATION_CONSTRAINT& c = constraints[a];
        if (m_fitter == nullptr || !m_fitter->get_atom_location_constraint(m_atoms[a], c)) continue;
        const BOXAL_LOCKED_CONSTRAINT locked = hard_locked_part(c);
        const BOXAL_LOCKED_CONSTRAINT wish = c.get_locked_constraint(CONSTRAINT_SOURCE_PREFERRED_LOCATION);
        if (wish.is_specified_exactly()) {
            const TYPE_SITES& t = sites_of(m_allowed[a].type);
            for (int element : {0, wish.get_element()}) {
                const MOLP_GID site = place->get_global_id(element, wish.get_x(), wish.get_y(), wish.get_sub_location());
                if (site != MOLP_ILLEGAL_GID && molp_gid_index(site) < t.legal.size() && t.legal[molp_gid_index(site)] != 0) {
                    m_allowed[a].preferred = site;
                    break;
                }
            }
        }
        if (!locked.is_empty()) {
            rects[a].push_back({locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax()});
            exact[a] = locked.is_specified_exactly();
        }
        const BOXAL_FLOATING_CONSTRAINT floating = c.get_floating_constraint(QUERY_SOURCE);
        if (!floating.is_empty() && regions != nullptr && floating.region_id < regions->get_num_regions()) {
            const int r = floating.region_id;
            m_region_of_atom[a] = r;
            const int ox = regions->get_origin_x(r), oy = regions->get_origin_y(r);
            const int w = regions->get_width(r), h = regions->get_height(r);
            if (ox >= 0 && oy >= 0 && w > 0 && h > 0) {
                if (floating.has_relloc())
                    rects[a].push_back({ox + floating.x_offset, oy + floating.y_offset, ox + floating.x_offset,
                                        oy + floating.y_offset});
                else
                    rects[a].push_back({ox, oy, ox + w - 1, oy + h - 1});
            } else if (w > 0 && h > 0) {
                floating_members[r].push_back(static_cast<int>(a));
            }
        }
        const BOXAL_LOCKED_CONSTRAINT& soft = c.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET);
        if (!soft.is_empty()) rects[a].push_back({soft.get_xmin(), soft.get_ymin(), soft.get_xmax(), soft.get_ymax()});
        m_allowed[a].constraint_text = c.get_location_string();
    }

    // A floating region without a place of its own keeps its members inside
    // one box of its size: the first box (row by row) with room for them.
    for (auto& [region, members] : floating_members) {
        const int w = regions->get_width(region), h = regions->get_height(region);
        bool found = false;
        for (int oy = 0; oy + h <= ny && !found; ++oy) {
            for (int ox = 0; ox + w <= nx && !found; ++ox) {
                const RECT box{ox, oy, ox + w - 1, oy + h - 1};
                std::map<int, int> need;
                for (int m : members) ++need[m_allowed[std::size_t(m)].type];
                bool fits = true;
                for (auto& [type, n] : need) {
                    const TYPE_SITES& t = sites_of(type);
                    int have = 0;
                    for (int x = box.xmin; x <= box.xmax && have < n; ++x)
                        for (int y = box.ymin; y <= box.ymax && have < n; ++y) {
                            const std::size_t tile = std::size_t(x) * ny + y;
                            have += static_cast<int>(t.tile_offsets[tile + 1] - t.tile_offsets[tile]);
                        }
                    if (have < n) fits = false;
                }
                if (!fits) continue;
                found = true;
                m_region_box_origin[region] = {ox, oy};
                for (int m : members) rects[std::size_t(m)].push_back(box);
            }
        }
        if (!found) {
            post_cant_place(atom_name(members.front()),
                            "its user region " + regions->get_name(region) +
                                " has no place on the device with room for its members");
            return false;
        }
    }

    // A wire-LUT at a partition boundary (its instance name carries the
    // wire-LUT flag) takes only logic-cell positions 0 and 3 of a group of
    // six, the positions its boundary port maps are made for.
    std::vector<bool> wirelut(m_atoms.size(), false);
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const ZAL_INSTANCE_NAME* name = m_atoms[a]->get_instance_name();
        if (name == nullptr || !name->check_flag(WIRELUT_NAME_FLAG)) continue;
        wirelut[a] = true;
        if (rects[a].empty()) rects[a].push_back({0, 0, nx - 1, ny - 1});
    }

    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        if (rects[a].empty()) continue;
        ALLOWED& allowed = m_allowed[a];
        allowed.constrained = true;
        const BOXAL_LOCKED_CONSTRAINT locked = hard_locked_part(constraints[a]);
        MOLP_GID exact_site = MOLP_ILLEGAL_GID, exact_block = MOLP_ILLEGAL_GID;
        if (exact[a]) {
            exact_site = place->get_global_id(0, locked.get_x(), locked.get_y(), locked.get_sub_location());
            if (locked.get_element() != 0)
                exact_block =
                    place->get_global_id(locked.get_element(), locked.get_x(), locked.get_y(), locked.get_sub_location());
        }
        // Every rectangle must hold; scan the tiles of their intersection.
        RECT box{0, 0, nx - 1, ny - 1};
        for (const RECT& r : rects[a])
            box = {std::max(box.xmin, r.xmin), std::max(box.ymin, r.ymin), std::min(box.xmax, r.xmax),
                   std::min(box.ymax, r.ymax)};
        const TYPE_SITES& t = sites_of(allowed.type);
        for (int x = box.xmin; x <= box.xmax; ++x)
            for (int y = box.ymin; y <= box.ymax; ++y) {
                const std::size_t tile = std::size_t(x) * ny + y;
                for (std::uint32_t i = t.tile_offsets[tile]; i < t.tile_offsets[tile + 1]; ++i) {
                    const MOLP_GID site = t.by_tile[i];
                    if (wirelut[a] && m_fabric->get_z(site) % 6 != 0 && m_fabric->get_z(site) % 6 != 3) continue;
                    if (exact[a] && site != exact_site) {
                        // An exact location of a container holds the sites inside it.
                        bool inside = false;
                        for (const MOLP_PLACE_BLOCK* b = place->get_place_block(site); b != nullptr && !inside;
                             b = b->get_container_block())
                            inside = b->get_global_id() == exact_block;
                        if (!inside) continue;
                    }
                    allowed.sites.push_back(site);
                }
            }
        std::sort(allowed.sites.begin(), allowed.sites.end());
        if (allowed.sites.empty()) {
            post_cant_place(atom_name(static_cast<int>(a)), "its location constraint (" + allowed.constraint_text +
                                                                ") allows no site that accepts an atom of type " +
                                                                type_name(static_cast<int>(a)));
            return false;
        }
    }

    if (!keep_out_of_reserved_regions(exact)) return false;

    // More atoms of a type than the device has sites for them.
    std::map<int, int> used;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const int type = m_allowed[a].type;
        const int have = static_cast<int>(sites_of(type).sites.size());
        if (++used[type] > have) {
            int total = 0;
            for (const ALLOWED& other : m_allowed) total += other.type == type ? 1 : 0;
            post_cant_place(atom_name(static_cast<int>(a)),
                            "the design has " + std::to_string(total) + " atoms of type " +
                                type_name(static_cast<int>(a)) + " but the device has " + std::to_string(have) +
                                (have == 1 ? " site" : " sites") + " for them");
            return false;
        }
    }
    return true;
}

void BOXAL_PLACER::take_preferred_sites()
{
    // The sites that atoms held to one site must have: no wish takes them.
    std::set<MOLP_GID> claimed;
    for (const ALLOWED& allowed : m_allowed)
        if (allowed.constrained && allowed.sites.size() == 1) claimed.insert(allowed.sites.front());
    int kept = 0, given_up = 0;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        ALLOWED& allowed = m_allowed[a];
        const MOLP_GID site = allowed.preferred;
        if (site == MOLP_ILLEGAL_GID) continue;
        const bool lone = m_units[std::size_t(m_unit_of_atom[a])].atoms.size() == 1;
        if (allowed.constrained && allowed.sites.size() == 1 && allowed.sites.front() == site) continue;
        if (!lone || !site_allowed(static_cast<int>(a), site) || !claimed.insert(site).second) {
            ++given_up;
            msg_local_debug("BOXAL", 1, "Preferred location of %s given up: its site is taken or not allowed",
                               atom_name(static_cast<int>(a)).c_str());
            continue;
        }
        ++kept;
        allowed.constrained = true;
        allowed.sites.assign(1, site);
    }
    if (kept + given_up > 0)
        msg_local_debug("BOXAL", 1, "%d preferred locations kept, %d given up", kept, given_up);
}

bool BOXAL_PLACER::keep_out_of_reserved_regions(const std::vector<bool>& exact)
{
    const BOXAL_BURIN_REGION_LIST* regions = BOXAL_LOCATION_CONSTRAINT::get_region_list();
    if (regions == nullptr) return true;
    const int num_regions = regions->get_num_regions();
    std::vector<int> reserved;
    for (int r = 0; r < num_regions; ++r) {
        const BOXAL_BURIN_REGION& region = regions->get_region(r);
        if (region.reserved && region.x1 >= 0 && region.y1 >= 0 && region.x2 >= region.x1 && region.y2 >= region.y1)
            reserved.push_back(r);
    }
    if (reserved.empty()) return true;

    // Whether an atom of region MEMBER_OF may stand in region R: it is R's
    // member or a member of a region inside R.
    auto belongs = [&](int member_of, int r) {
        for (int depth = 0; member_of >= 0 && depth <= num_regions; ++depth, member_of = regions->get_parent_id(member_of))
            if (member_of == r) return true;
        return false;
    };
    auto kept_out = [&](std::size_t a, MOLP_GID site) {
        const int x = m_fabric->get_x(site), y = m_fabric->get_y(site);
        for (int r : reserved) {
            const BOXAL_BURIN_REGION& region = regions->get_region(r);
            if (x >= region.x1 && x <= region.x2 && y >= region.y1 && y <= region.y2 && !belongs(m_region_of_atom[a], r))
                return true;
        }
        return false;
    };
    // The sites left to an unconstrained atom outside every reserved region,
    // by type (most atoms share them).
    std::map<int, std::vector<MOLP_GID>> outside_of_type;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        // An atom pinned to one site stays there: a pin into another's
        // reserved region is refused where the constraints are made.
        if (exact[a]) continue;
        ALLOWED& allowed = m_allowed[a];
        const std::vector<MOLP_GID>& all = sites_of(allowed.type).sites;
        if (all.empty()) continue;
        std::vector<MOLP_GID> left;
        if (!allowed.constrained && m_region_of_atom[a] < 0) {
            auto [it, made] = outside_of_type.try_emplace(allowed.type);
            if (made)
                for (MOLP_GID site : all)
                    if (!kept_out(a, site)) it->second.push_back(site);
            if (it->second.size() == all.size()) continue;
            left = it->second;
        } else {
            left = allowed.constrained ? allowed.sites : all;
            std::erase_if(left, [&](MOLP_GID site) { return kept_out(a, site); });
            if (left.size() == (allowed.constrained ? allowed.sites.size() : all.size())) continue;
        }
        if (left.empty()) {
            post_cant_place(atom_name(static_cast<int>(a)),
                            std::string(allowed.constrained ? "every site that its location constraint (" +
                                                                  allowed.constraint_text + ") allows"
                                                            : "every site") +
                                " for an atom of type " + type_name(static_cast<int>(a)) +
                                " lies in a reserved region it is not a member of");
            return false;
        }
        std::sort(left.begin(), left.end());
        allowed.sites = std::move(left);
        allowed.constrained = true;
    }
    return true;
}

bool BOXAL_PLACER::unit_fits_slot(int unit, int slot, bool free_only, std::vector<MOLP_GID>& sites) const
{
    const UNIT& u = m_units[std::size_t(unit)];
    const auto [x, y] = u.tiles()[std::size_t(slot / u.span)];
    if (!u.chain) return unit_fits_tile(unit, x, y, free_only, sites);
    sites.clear();
    const int ny = m_fabric->get_ny();
    int cell = slot % u.span, at_y = y;
    // A chain that a tile's cells hold stays in one tile; a longer one
    // starts at a tile's first cell, so that it leaves each tile from its
    // last cell.
    const TYPE_SITES& head = sites_of(m_allowed[std::size_t(u.atoms.front())].type);
    const std::size_t head_tile = std::size_t(x) * ny + y;
    const int cells = static_cast<int>(head.tile_offsets[head_tile + 1] - head.tile_offsets[head_tile]);
    const int length = static_cast<int>(u.atoms.size());
    if (length <= cells ? cell + length > cells : cell != 0) return false;
    for (int member : u.atoms) {
        const ALLOWED& allowed = m_allowed[std::size_t(member)];
        const TYPE_SITES& t = sites_of(allowed.type);
        std::size_t tile = std::size_t(x) * ny + at_y;
        std::uint32_t count = t.tile_offsets[tile + 1] - t.tile_offsets[tile];
        if (cell >= static_cast<int>(count)) {
            // On to the first cell of the tile below.
            if (--at_y < 0) return false;
            cell = 0;
            tile = std::size_t(x) * ny + at_y;
            count = t.tile_offsets[tile + 1] - t.tile_offsets[tile];
            if (count == 0) return false;
        }
        const MOLP_GID site = t.by_tile[t.tile_offsets[tile] + std::uint32_t(cell)];
        if (allowed.constrained && !std::binary_search(allowed.sites.begin(), allowed.sites.end(), site)) return false;
        if (free_only) {
            const int occupant = m_block[molp_gid_index(site)].atom;
            if (occupant >= 0 && m_unit_of_atom[std::size_t(occupant)] != unit) return false;
        }
        sites.push_back(site);
        ++cell;
    }
    return true;
}

std::vector<std::vector<int>> BOXAL_PLACER::carry_chains() const
{
    // Each cell's next in its chain: the cell its carry output feeds.
    const std::size_t n = m_atoms.size();
    std::vector<int> next(n, -1), prev(n, -1);
    for (const BOXAL_NET& net : m_nets) {
        if (net.oterm == nullptr || net.oterm->get_port_type() != DB_CARRY_OUT) continue;
        for (auto& [sink, iterm] : net.sinks) {
            if (iterm->get_port_type() != DB_CARRY_IN || sink == net.driver || prev[std::size_t(sink)] >= 0) continue;
            next[std::size_t(net.driver)] = sink;
            prev[std::size_t(sink)] = net.driver;
            break;
        }
    }
    std::vector<std::vector<int>> chains;
    std::vector<std::uint8_t> taken(n, 0);
    for (std::size_t a = 0; a < n; ++a) {
        if (prev[a] >= 0 || next[a] < 0) continue;
        std::vector<int> chain;
        for (int at = static_cast<int>(a); at >= 0 && taken[std::size_t(at)] == 0; at = next[std::size_t(at)]) {
            taken[std::size_t(at)] = 1;
            chain.push_back(at);
        }
        chains.push_back(std::move(chain));
    }
    // A carry loop has no head: it is placed as ordinary cells.
    return chains;
}

bool BOXAL_PLACER::unit_fits_tile(int unit, int x, int y, bool free_only, std::vector<MOLP_GID>& sites) const
{
    sites.clear();
    const int ny = m_fabric->get_ny();
    const std::size_t tile = std::size_t(x) * ny + y;
    for (int member : m_units[std::size_t(unit)].atoms) {
        const ALLOWED& allowed = m_allowed[std::size_t(member)];
        const TYPE_SITES& t = sites_of(allowed.type);
        MOLP_GID chosen = MOLP_ILLEGAL_GID;
        for (std::uint32_t i = t.tile_offsets[tile]; i < t.tile_offsets[tile + 1] && chosen == MOLP_ILLEGAL_GID; ++i) {
            const MOLP_GID site = t.by_tile[i];
            if (allowed.constrained && !std::binary_search(allowed.sites.begin(), allowed.sites.end(), site)) continue;
            if (std::find(sites.begin(), sites.end(), site) != sites.end()) continue;
            if (free_only) {
                const int occupant = m_block[molp_gid_index(site)].atom;
                if (occupant >= 0 && m_unit_of_atom[std::size_t(occupant)] != unit) continue;
            }
            chosen = site;
        }
        if (chosen == MOLP_ILLEGAL_GID) return false;
        sites.push_back(chosen);
    }
    return true;
}

bool BOXAL_PLACER::build_units()
{
    const std::size_t n = m_atoms.size();
    // parent: atoms that meet without routing between blocks; wired: of
    // those, atoms joined by elements inside one tile (an I/O pad and its
    // buffers), which must share the tile for the connection to be routed.
    std::vector<int> parent(n), wired(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::iota(wired.begin(), wired.end(), 0);
    // The cells of a carry chain form a unit of their own.
    const std::vector<std::vector<int>> chains = carry_chains();
    std::vector<int> chain_of(n, -1);
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (int a : chains[c]) chain_of[std::size_t(a)] = static_cast<int>(c);
    if (m_fabric->get_route_info() != nullptr) {
        auto first_site = [&](int atom) {
            const ALLOWED& allowed = m_allowed[std::size_t(atom)];
            return allowed.constrained ? allowed.sites.front() : sites_of(allowed.type).sites.front();
        };
        // A driver without output elements, or a sink without input
        // elements, meets its partner inside one block; a driver whose
        // outputs only lead into blocks of its own tile meets it on that
        // tile.
        for (const BOXAL_NET& net : m_nets) {
            const MOLP_GID driver_site = first_site(net.driver);
            const bool local = m_fabric->has_only_local_outputs(driver_site);
            const bool driver_internal = m_fabric->get_output_nodes(driver_site).empty();
            for (auto& [sink, iterm] : net.sinks) {
                if (sink == net.driver || chain_of[std::size_t(sink)] >= 0 || chain_of[std::size_t(net.driver)] >= 0)
                    continue;
                if (local) wired[std::size_t(find_root(wired, sink))] = find_root(wired, net.driver);
                if (local || driver_internal || m_fabric->get_input_nodes(first_site(sink)).empty())
                    parent[std::size_t(find_root(parent, sink))] = find_root(parent, net.driver);
            }
        }
    }
    // A group with two atoms of one type (the pads of a differential pair
    // with their buffers and the pseudo-differential output that feeds
    // them) does not keep all its atoms on one tile: it falls apart into
    // the atoms wired to each other inside a tile.
    std::map<int, std::set<int>> types_of_root;
    std::set<int> split;
    for (std::size_t a = 0; a < n; ++a)
        if (!types_of_root[find_root(parent, static_cast<int>(a))].insert(m_allowed[a].type).second)
            split.insert(find_root(parent, static_cast<int>(a)));
    std::map<int, int> unit_of_root;
    m_unit_of_atom.assign(n, -1);
    for (const std::vector<int>& chain : chains) {
        UNIT& unit = m_units.emplace_back();
        unit.chain = true;
        unit.atoms = chain;
        for (int a : chain) m_unit_of_atom[std::size_t(a)] = static_cast<int>(m_units.size()) - 1;
    }
    for (std::size_t a = 0; a < n; ++a) {
        if (chain_of[a] >= 0) continue;
        int root = find_root(parent, static_cast<int>(a));
        // Wired groups stand for themselves, apart from the parent groups.
        if (split.count(root) != 0) root = -1 - find_root(wired, static_cast<int>(a));
        auto [it, fresh] = unit_of_root.emplace(root, static_cast<int>(m_units.size()));
        if (fresh) m_units.emplace_back();
        m_units[std::size_t(it->second)].atoms.push_back(static_cast<int>(a));
        m_unit_of_atom[a] = it->second;
    }
    std::vector<MOLP_GID> sites;
    // The tiles with sites for an atom, sorted.
    auto tiles_of = [&](const ALLOWED& allowed) {
        std::vector<std::pair<int, int>> tiles;
        for (MOLP_GID site : allowed.constrained ? allowed.sites : sites_of(allowed.type).sites)
            tiles.emplace_back(m_fabric->get_x(site), m_fabric->get_y(site));
        std::sort(tiles.begin(), tiles.end());
        tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
        return tiles;
    };
    // Per type, every tile of the type: the head tiles of its free chains.
    std::map<int, std::shared_ptr<const std::vector<std::pair<int, int>>>> tiles_of_type;
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        UNIT& unit = m_units[u];
        if (unit.atoms.size() < 2) continue;
        const int lead = unit.atoms.front();
        const ALLOWED& allowed = m_allowed[std::size_t(lead)];
        if (unit.chain) {
            // Any tile with a cell for the head; a move checks the rest.
            if (allowed.constrained) {
                unit.slots = tiles_of(allowed);
            } else {
                auto& shared = tiles_of_type[allowed.type];
                if (!shared) shared = std::make_shared<const std::vector<std::pair<int, int>>>(tiles_of(allowed));
                unit.shared_slots = shared;
            }
            const TYPE_SITES& t = sites_of(allowed.type);
            const int ny = m_fabric->get_ny();
            for (auto [x, y] : unit.tiles()) {
                const std::size_t tile = std::size_t(x) * ny + y;
                unit.span = std::max(unit.span, static_cast<int>(t.tile_offsets[tile + 1] - t.tile_offsets[tile]));
            }
            bool fits = false;
            for (int s = 0; s < unit.choices() && !fits; s += unit.span)
                fits = unit_fits_slot(static_cast<int>(u), s, false, sites);
            if (!fits) {
                post_cant_place(atom_name(lead), "its carry chain of " + std::to_string(unit.atoms.size()) +
                                                     " cells needs as many consecutive cells, and no column of the "
                                                     "device that its constraints allow holds them");
                return false;
            }
            continue;
        }
        const std::vector<std::pair<int, int>> tiles = tiles_of(allowed);
        for (auto [x, y] : tiles)
            if (unit_fits_tile(static_cast<int>(u), x, y, false, sites)) unit.slots.emplace_back(x, y);
        if (unit.slots.empty()) {
            std::string others;
            for (std::size_t i = 1; i < unit.atoms.size(); ++i)
                others += (i > 1 ? ", " : "") + atom_name(unit.atoms[i]);
            post_cant_place(atom_name(lead), "it must share one tile with " + others +
                                                 ", and no tile of the device that its constraints allow holds them all");
            return false;
        }
    }
    return true;
}

void BOXAL_PLACER::count_ports()
{
    const std::size_t blocks = m_fabric->get_num_blocks();
    m_out_nets_of_atom.assign(m_atoms.size(), 0);
    for (ATOM_PIN& pin : m_pins) pin.in = 0;
    m_ports.clear();
    m_port_owner.clear();
    m_block.assign(blocks, {});
    m_big_sinks.clear();
    for (NET_PLACE& net : m_net_place) {
        net.pair_begin = 0;
        net.pair_count = 0;
        net.listed = 0;
        net.pairs_inline = 0;
    }
    m_net_block_pairs.clear();
    m_overuse_weight = 4;
    if (m_fabric->get_route_info() == nullptr) return;
    // The port blocks the sites use, numbered in the order of the sites.
    std::vector<std::int32_t> slot_of_owner(blocks, -1);
    for (MOLP_GID site : m_fabric->get_sites()) {
        const MOLP_GID owner = m_fabric->get_port_block(site);
        if (owner == MOLP_ILLEGAL_GID) continue;
        std::int32_t& slot = slot_of_owner[molp_gid_index(owner)];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(m_ports.size());
            m_ports.emplace_back();
            m_port_owner.push_back(owner);
        }
        m_block[molp_gid_index(site)].port = slot;
        ++m_ports[std::size_t(slot)].sites;
        m_ports[std::size_t(slot)].out_cap = static_cast<int>(m_fabric->get_output_nodes(site).size());
        m_ports[std::size_t(slot)].in_cap = static_cast<int>(m_fabric->get_input_nodes(site).size());
    }
    auto first_site = [&](int atom) {
        const ALLOWED& allowed = m_allowed[std::size_t(atom)];
        return allowed.constrained ? allowed.sites.front() : sites_of(allowed.type).sites.front();
    };
    // A smaller net's slice holds one pair per atom it enters.
    std::vector<std::uint32_t> entered(m_nets.size(), 0);
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        const BOXAL_NET& net = m_nets[n];
        if (m_fabric->get_output_nodes(first_site(net.driver)).empty()) continue;
        bool routed = false;
        for (auto& [sink, iterm] : net.sinks) {
            if (m_fabric->get_input_nodes(first_site(sink)).empty()) continue;
            routed = true;
            // The sink's pin on the net takes the net in, once per atom.
            std::uint32_t at = m_pin_begin[std::size_t(sink)];
            while (m_pins[at].net != static_cast<int>(n)) ++at;
            if (m_pins[at].in == 0) ++entered[n];
            m_pins[at].in = 1;
        }
        if (routed) ++m_out_nets_of_atom[std::size_t(net.driver)];
    }
    std::uint32_t pairs = 0;
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        NET_PLACE& net = m_net_place[n];
        net.listed = m_nets[n].sinks.size() <= LISTED_SINKS ? 1 : 0;
        net.pairs_inline = entered[n] <= INLINE_PAIRS ? 1 : 0;
        net.pair_begin = net.listed != 0 ? pairs : std::uint32_t(n);
        if (net.listed != 0 && net.pairs_inline == 0) pairs += entered[n];
    }
    m_net_block_pairs.assign(pairs, {});
    m_big_sinks.assign(m_ports.size(), {});
    // Whether each port block's sites lie in one tile, and its tile.
    m_port_xy.assign(m_ports.size(), {-1, -1});
    m_ports_in_tiles = true;
    for (MOLP_GID site : m_fabric->get_sites()) {
        const std::int32_t slot = m_block[molp_gid_index(site)].port;
        if (slot < 0) continue;
        const XY at{std::int16_t(m_fabric->get_x(site)), std::int16_t(m_fabric->get_y(site))};
        XY& xy = m_port_xy[std::size_t(slot)];
        if (xy.x < 0) xy = at;
        else if (xy.x != at.x || xy.y != at.y) m_ports_in_tiles = false;
    }
}

inline long BOXAL_PLACER::block_overuse(std::uint32_t block) const
{
    const PORTS& p = m_ports[block];
    return std::max(0, p.out_use - p.out_cap) + std::max(0, p.in_use - p.in_cap);
}

void BOXAL_PLACER::wire_counts(std::vector<long>& across, std::vector<long>& along, bool undirected) const
{
    count_wires(*m_fabric, across, along, undirected, nullptr, nullptr);
}

void BOXAL_PLACER::count_wires(const BOXAL_FABRIC& fabric, std::vector<long>& across, std::vector<long>& along,
                               bool undirected, const std::vector<int>* nodes, const std::vector<int>* weights)
{
    const int nx = fabric.get_nx(), ny = fabric.get_ny();
    across.assign(std::size_t(nx) * std::size_t(ny), 0);
    along.assign(across.size(), 0);
    const MOLP_ROUTE_INFO* route = fabric.get_route_info();
    if (route == nullptr || across.empty()) return;
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(MOLP_GRAPH_ROUTING);
    std::vector<std::pair<int, int>> span;
    const std::size_t count = nodes != nullptr ? nodes->size() : std::size_t(route->get_node_count());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t n = nodes != nullptr ? std::uint32_t((*nodes)[i]) : std::uint32_t(i);
        const long weight = weights != nullptr && i < weights->size() ? (*weights)[i] : 1;
        if (n >= route->get_node_count() || weight <= 0 || fabric.get_port_owner(int(n)) != MOLP_ILLEGAL_GID) continue;
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(n);
        int dx = 0, dy = 0;
        switch (e->get_direction()) {
        case MOLP_DIRECTION_POS_X: dx = 1; break;
        case MOLP_DIRECTION_NEG_X: dx = -1; break;
        case MOLP_DIRECTION_POS_Y: dy = 1; break;
        case MOLP_DIRECTION_NEG_Y: dy = -1; break;
        default: break;
        }
        if (dx == 0 && dy == 0) {
            // A wire driven from either end (a long line) runs along a row
            // or a column of tiles; a clock spine or region wire covers an
            // area, or a few points, and is left out.
            if (!undirected || e->get_direction() != MOLP_DIRECTION_UNSUPPORTED || e->get_length() < 2) continue;
            span.clear();
            route->get_span_tiles(*e, span);
            if (span.size() < 2) continue;
            const bool row = std::all_of(span.begin(), span.end(), [&](auto t) { return t.second == span[0].second; });
            const bool column = std::all_of(span.begin(), span.end(), [&](auto t) { return t.first == span[0].first; });
            if (row == column) continue;
            std::vector<long>& wires = row ? across : along;
            for (const auto& [x, y] : span)
                if (x >= 0 && y >= 0 && x < nx && y < ny) wires[std::size_t(y) * std::size_t(nx) + std::size_t(x)] += weight;
            continue;
        }
        std::vector<long>& wires = dx != 0 ? across : along;
        const int length = std::max(1, e->get_length());
        for (int k = 0, x = e->get_x(), y = e->get_y(); k < length; ++k, x += dx, y += dy) {
            if (x < 0 || y < 0 || x >= nx || y >= ny) break;
            wires[std::size_t(y) * std::size_t(nx) + std::size_t(x)] += weight;
        }
    }
}

namespace {

// The median tile's wires, at least 1.
long boxal_median_wires(std::vector<long> wires)
{
    if (wires.empty()) return 1;
    std::nth_element(wires.begin(), wires.begin() + long(wires.size() / 2), wires.end());
    return std::max(1L, wires[wires.size() / 2]);
}

} // namespace

std::vector<float> BOXAL_PLACER::wire_supply_share() const
{
    // The directed wires, both ways.
    std::vector<long> wires, along;
    wire_counts(wires, along, false);
    for (std::size_t t = 0; t < wires.size(); ++t) wires[t] += along[t];
    std::vector<float> share(wires.size(), 1.0f);
    if (m_fabric->get_route_info() == nullptr || share.empty()) return share;
    const long median = boxal_median_wires(wires);
    for (std::size_t t = 0; t < share.size(); ++t) share[t] = std::min(1.0f, float(wires[t]) / float(median));
    return share;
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

void BOXAL_PLACER::wire_supply(const BOXAL_FABRIC& fabric, std::vector<float>& across, std::vector<float>& along)
{
    // Rows and columns apart: a die whose horizontal wires run short
    // while its vertical ones are free is not helped by a net that
    // grows taller to be narrower. A tile with few wires of its own
    // (a column of memory blocks, the edge) is still crossed by the
    // wires around it: its supply is at least half the median tile's.
    std::vector<long> wires_across, wires_along;
    count_wires(fabric, wires_across, wires_along, true, nullptr, nullptr);
    auto supply = [&](const std::vector<long>& wires, std::vector<float>& out) {
        const double floor = 0.5 * double(boxal_median_wires(wires));
        out.resize(wires.size());
        for (std::size_t t = 0; t < wires.size(); ++t) out[t] = float(std::max(double(wires[t]), floor));
    };
    supply(wires_across, across);
    supply(wires_along, along);
}

void BOXAL_PLACER::note_overused_wires(const BOXAL_FABRIC& fabric, const std::vector<int>& overused,
                                       const std::vector<int>& excess, std::vector<float>& excess_across,
                                       std::vector<float>& excess_along)
{
    const std::size_t tiles = std::size_t(fabric.get_nx()) * std::size_t(fabric.get_ny());
    excess_across.resize(tiles, 0.0f);
    excess_along.resize(tiles, 0.0f);
    if (fabric.get_route_info() == nullptr || tiles == 0) return;
    std::vector<float> supply_across, supply_along;
    wire_supply(fabric, supply_across, supply_along);
    std::vector<long> across, along;
    count_wires(fabric, across, along, true, &overused, &excess);
    for (std::size_t t = 0; t < tiles; ++t) {
        excess_across[t] += float(double(across[t]) / double(supply_across[t]));
        excess_along[t] += float(double(along[t]) / double(supply_along[t]));
    }
}

bool BOXAL_PLACER::update_congestion()
{
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    if (m_congestion_slope <= 0.0 || nx <= 0 || ny <= 0 || m_fabric->get_route_info() == nullptr) return false;
    const std::size_t tiles = std::size_t(nx) * std::size_t(ny);
    if (m_wire_supply_across.size() != tiles) wire_supply(*m_fabric, m_wire_supply_across, m_wire_supply_along);
    // Each net's wire spread evenly over its box, its width over the rows'
    // wires and its height over the columns', added up by difference
    // arrays: +d at the box's lower-left corner, -d right of it and above
    // it, +d beyond both.
    const std::size_t row = std::size_t(nx) + 1;
    m_demand_across.assign(row * (std::size_t(ny) + 1), 0.0);
    m_demand_along.assign(row * (std::size_t(ny) + 1), 0.0);
    auto spread = [&](std::vector<double>& demand, const NET_PLACE& place, double d) {
        demand[std::size_t(place.ymin) * row + std::size_t(place.xmin)] += d;
        demand[std::size_t(place.ymin) * row + std::size_t(place.xmax) + 1] -= d;
        demand[(std::size_t(place.ymax) + 1) * row + std::size_t(place.xmin)] -= d;
        demand[(std::size_t(place.ymax) + 1) * row + std::size_t(place.xmax) + 1] += d;
    };
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        const NET_PLACE& place = m_net_place[n];
        const long width = long(place.xmax - place.xmin), height = long(place.ymax - place.ymin);
        if (width + height == 0) continue;
        // A net of many pins needs more wire than its half perimeter: its
        // tree branches to the pins inside the box.
        const double pins = double(place.pin_end - place.pin_begin);
        const double q = pins <= 3.0 ? 1.0 : 1.0 + 0.3 * std::log(pins / 3.0);
        const double area = double(width + 1) * double(height + 1);
        if (width > 0) spread(m_demand_across, place, q * double(width) / area);
        if (height > 0) spread(m_demand_along, place, q * double(height) / area);
    }
    auto sum_up = [&](std::vector<double>& demand) {
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                double& at = demand[std::size_t(y) * row + std::size_t(x)];
                if (x > 0) at += demand[std::size_t(y) * row + std::size_t(x) - 1];
                if (y > 0) at += demand[std::size_t(y - 1) * row + std::size_t(x)];
                if (x > 0 && y > 0) at -= demand[std::size_t(y - 1) * row + std::size_t(x) - 1];
            }
    };
    sum_up(m_demand_across);
    sum_up(m_demand_along);
    // The factors, and their sums from the lower-left corner.
    m_worst_demand = 0.0;
    m_congested_tiles = 0;
    std::vector<std::uint8_t> congested(tiles, 0);
    m_tile_share.assign(tiles, 0.0f);
    auto factors = [&](const std::vector<double>& demand, const std::vector<float>& supply,
                       const std::vector<float>& routed, std::vector<std::int64_t>& prefix) {
        prefix.assign(row * (std::size_t(ny) + 1), 0);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const std::size_t tile = std::size_t(y) * std::size_t(nx) + std::size_t(x);
                double share = demand[std::size_t(y) * row + std::size_t(x)] / double(supply[tile]);
                if (tile < routed.size()) share *= 1.0 + m_routed_excess_weight * double(routed[tile]);
                m_worst_demand = std::max(m_worst_demand, share);
                m_tile_share[tile] = std::max(m_tile_share[tile], float(share));
                const double excess = std::max(0.0, share - m_congestion_threshold);
                congested[tile] |= excess > 0.0 ? 1 : 0;
                const double factor = std::min(1.0 + m_congestion_slope * excess, m_congestion_max);
                const std::int64_t fixed =
                    std::max(CONGESTION_ONE, static_cast<std::int64_t>(std::lround(factor * double(CONGESTION_ONE))));
                const std::size_t below = std::size_t(y) * row + std::size_t(x), at = below + row;
                prefix[at + 1] = fixed + prefix[below + 1] + prefix[at] - prefix[below];
            }
    };
    factors(m_demand_across, m_wire_supply_across, m_routed_excess_across, m_congestion_prefix_across);
    factors(m_demand_along, m_wire_supply_along, m_routed_excess_along, m_congestion_prefix_along);
    for (std::uint8_t c : congested) m_congested_tiles += c;
    m_congestion_on = m_congestion_on || m_congested_tiles > 0;
    return m_congestion_on;
}

void BOXAL_PLACER::rescore_wires()
{
    m_wirelength = 0;
    for (const NET_PLACE& place : m_net_place) m_wirelength += net_cost(place.box());
    m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;
}

bool BOXAL_PLACER::set_port_targets(const OPTIONS& options)
{
    long demand = 0, capacity = 0;
    for (int n : m_out_nets_of_atom) demand += n;
    for (const PORTS& p : m_ports) capacity += p.out_cap;
    const double share = std::clamp(1.5 * double(demand) / double(std::max(1L, capacity)), 0.25, 1.0);
    const std::vector<float> supply = wire_supply_share();
    const std::size_t nx = std::size_t(m_fabric->get_nx());
    for (std::size_t b = 0; b < m_ports.size(); ++b) {
        PORTS& p = m_ports[b];
        const std::size_t tile = std::size_t(m_fabric->get_y(m_port_owner[b])) * nx + std::size_t(m_fabric->get_x(m_port_owner[b]));
        const double local = share * double(supply[tile]);
        p.out_target = static_cast<int>(std::ceil(local * p.out_cap));
        p.in_target = static_cast<int>(std::ceil(local * p.in_cap));
        p.fill_target = p.sites;
        p.in_limit = p.in_cap;
        // A logic block keeps a few lines spare for the router.
        if (p.sites >= FILL_MIN_SITES)
            p.in_limit = std::clamp(static_cast<int>(std::lround(options.input_line_share * p.in_cap)),
                                    std::min(1, p.in_cap), p.in_cap);
    }
    // Each block's share of the design's atoms: of every type, the atoms
    // times the block's part of the type's sites.
    std::map<int, long> atoms_of_type;
    for (const ALLOWED& allowed : m_allowed) ++atoms_of_type[allowed.type];
    std::vector<double> expected(m_ports.size(), 0.0);
    for (const auto& [type, atoms] : atoms_of_type) {
        const std::vector<MOLP_GID>& sites = sites_of(type).sites;
        if (sites.empty()) continue;
        const double share = double(atoms) / double(sites.size());
        for (MOLP_GID site : sites)
            if (const std::int32_t slot = m_block[molp_gid_index(site)].port; slot >= 0) expected[std::size_t(slot)] += share;
    }
    bool fills = false;
    for (std::size_t b = 0; b < m_ports.size(); ++b) {
        PORTS& p = m_ports[b];
        if (p.sites < FILL_MIN_SITES || expected[b] < options.fill_binds * p.sites) continue;
        p.fill_target = std::clamp(static_cast<int>(std::lround(FILL_HEADROOM * expected[b])), 1, p.sites);
        fills = true;
    }
    m_base_fill_target.resize(m_ports.size());
    for (std::size_t b = 0; b < m_ports.size(); ++b) {
        m_base_fill_target[b] = m_ports[b].fill_target;
        m_ports[b].fill_weight = int(FILL_WEIGHT);
    }
    return fills;
}

bool BOXAL_PLACER::fill_by_demand()
{
    if (!m_fill_follows_demand || m_tile_share.empty()) return false;
    const std::size_t nx = std::size_t(m_fabric->get_nx());
    auto share_of = [&](std::size_t slot) {
        const MOLP_GID owner = m_port_owner[slot];
        return double(m_tile_share[std::size_t(m_fabric->get_y(owner)) * nx + std::size_t(m_fabric->get_x(owner))]);
    };
    const double level = m_fill_demand_share;
    for (std::size_t b = 0; b < m_ports.size(); ++b) {
        PORTS& p = m_ports[b];
        if (m_base_fill_target[b] >= p.sites) continue;
        const double share = std::max(1e-6, share_of(b));
        const double hold = std::clamp(std::pow(level / share, m_fill_demand_exponent), m_fill_demand_min, 1.0);
        p.fill_target = std::clamp(static_cast<int>(std::lround(hold * m_base_fill_target[b])), 1, p.sites);
        const double weigh =
            std::clamp(std::pow(share / level, m_fill_demand_weight_exponent), 1.0, m_fill_demand_weight_max);
        p.fill_weight = static_cast<int>(std::lround(weigh * double(FILL_WEIGHT)));
    }
    m_pressure = 0;
    for (std::uint32_t b = 0; b < m_ports.size(); ++b) m_pressure += block_pressure(b);
    m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;
    return true;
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

namespace {

long net_hpwl(const BOXAL_FABRIC& fabric, const BOXAL_NET& net, const std::vector<MOLP_GID>& site_of_atom)
{
    const MOLP_GID d = site_of_atom[std::size_t(net.driver)];
    int xmin = fabric.get_x(d), xmax = xmin, ymin = fabric.get_y(d), ymax = ymin;
    for (auto& [sink, iterm] : net.sinks) {
        const MOLP_GID s = site_of_atom[std::size_t(sink)];
        xmin = std::min(xmin, fabric.get_x(s));
        xmax = std::max(xmax, fabric.get_x(s));
        ymin = std::min(ymin, fabric.get_y(s));
        ymax = std::max(ymax, fabric.get_y(s));
    }
    return long(xmax - xmin) + long(ymax - ymin);
}

} // namespace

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

BOXAL_PLACER::NET_BOX BOXAL_PLACER::merge_boxes(const NET_BOX& a, const NET_BOX& b)
{
    NET_BOX box;
    auto low = [](int va, int na, int vb, int nb, int& v, int& n) {
        v = std::min(va, vb);
        n = (va == v ? na : 0) + (vb == v ? nb : 0);
    };
    auto high = [](int va, int na, int vb, int nb, int& v, int& n) {
        v = std::max(va, vb);
        n = (va == v ? na : 0) + (vb == v ? nb : 0);
    };
    low(a.xmin, a.nxmin, b.xmin, b.nxmin, box.xmin, box.nxmin);
    high(a.xmax, a.nxmax, b.xmax, b.nxmax, box.xmax, box.nxmax);
    low(a.ymin, a.nymin, b.ymin, b.nymin, box.ymin, box.nymin);
    high(a.ymax, a.nymax, b.ymax, b.nymax, box.ymax, box.nymax);
    return box;
}

namespace {

// Moves COUNT pins on one axis of a bounding box from FROM to TO, keeping
// the number of pins on each edge. False when an edge lost its last pin
// and moved inwards: the box must then be measured again.
inline bool boxal_shift_box_axis(int& lo, int& hi, int& nlo, int& nhi, int count, int from, int to)
{
    if (from == to) return true;
    bool lo_gone = false, hi_gone = false;
    if (from == lo) {
        if (nlo == count) lo_gone = true;
        else nlo -= count;
    }
    if (from == hi) {
        if (nhi == count) hi_gone = true;
        else nhi -= count;
    }
    if (lo_gone) {
        if (to >= lo) return false;
        lo = to;
        nlo = count;
    } else if (to < lo) {
        lo = to;
        nlo = count;
    } else if (to == lo) {
        nlo += count;
    }
    if (hi_gone) {
        if (to <= hi) return false;
        hi = to;
        nhi = count;
    } else if (to > hi) {
        hi = to;
        nhi = count;
    } else if (to == hi) {
        nhi += count;
    }
    return true;
}

} // namespace

long BOXAL_PLACER::wirelength(const BOXAL_FABRIC& fabric, const std::vector<BOXAL_NET>& nets,
                              const std::vector<MOLP_GID>& site_of_atom)
{
    long total = 0;
    for (const BOXAL_NET& net : nets) total += net_hpwl(fabric, net, site_of_atom);
    return total;
}

bool BOXAL_PLACER::initial_placement(const OPTIONS& options)
{
    m_site_of_atom.assign(m_atoms.size(), MOLP_ILLEGAL_GID);
    m_block.resize(m_fabric->get_num_blocks());
    for (BLOCK& b : m_block) b.atom = -1;
    auto put = [&](int atom, MOLP_GID site) {
        m_site_of_atom[std::size_t(atom)] = site;
        m_block[molp_gid_index(site)].atom = atom;
    };
    // The most constrained units first.
    std::vector<int> order(m_units.size());
    std::iota(order.begin(), order.end(), 0);
    auto choices = [&](int u) -> std::size_t {
        const UNIT& unit = m_units[std::size_t(u)];
        if (unit.atoms.size() > 1) return std::size_t(unit.choices());
        const ALLOWED& allowed = m_allowed[std::size_t(unit.atoms.front())];
        return allowed.constrained ? allowed.sites.size() : sites_of(allowed.type).sites.size();
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return choices(a) < choices(b); });

    // Late placement keeps what is already placed where it may stay.
    if (options.refine) {
        for (int u : order) {
            UNIT& unit = m_units[std::size_t(u)];
            if (unit.chain) {
                // Kept when the head's tile and cell give the sites the
                // chain holds, all free.
                const KRB_ATOM_NODE* head = m_atoms[std::size_t(unit.atoms.front())];
                if (!head->is_placed() || molp_gid_index(head->get_location_index()) >= m_fabric->get_num_blocks())
                    continue;
                const MOLP_GID at = head->get_location_index();
                const auto tile = std::make_pair(m_fabric->get_x(at), m_fabric->get_y(at));
                const std::vector<std::pair<int, int>>& heads = unit.tiles();
                const auto found = std::find(heads.begin(), heads.end(), tile);
                if (found == heads.end()) continue;
                const TYPE_SITES& t = sites_of(m_allowed[std::size_t(unit.atoms.front())].type);
                const std::size_t index = std::size_t(tile.first) * m_fabric->get_ny() + tile.second;
                const auto begin = t.by_tile.begin() + t.tile_offsets[index], end = t.by_tile.begin() + t.tile_offsets[index + 1];
                const auto cell = std::find(begin, end, at);
                if (cell == end) continue;
                const int s = static_cast<int>(found - heads.begin()) * unit.span + static_cast<int>(cell - begin);
                std::vector<MOLP_GID> sites;
                if (!unit_fits_slot(u, s, true, sites)) continue;
                bool same = true;
                for (std::size_t i = 0; i < unit.atoms.size() && same; ++i) {
                    const KRB_ATOM_NODE* atom = m_atoms[std::size_t(unit.atoms[i])];
                    same = atom->is_placed() && atom->get_location_index() == sites[i];
                }
                if (!same) continue;
                unit.slot = s;
                for (std::size_t i = 0; i < unit.atoms.size(); ++i) put(unit.atoms[i], sites[i]);
                continue;
            }
            if (unit.atoms.size() > 1) {
                // Kept when every member still sits on a free site it may
                // take, all in one of the group's tiles.
                bool kept = true;
                for (int member : unit.atoms) {
                    const KRB_ATOM_NODE* atom = m_atoms[std::size_t(member)];
                    const MOLP_GID site = atom->is_placed() ? atom->get_location_index() : MOLP_ILLEGAL_GID;
                    kept = kept && site != MOLP_ILLEGAL_GID && molp_gid_index(site) < m_fabric->get_num_blocks() &&
                           m_block[molp_gid_index(site)].atom < 0 && site_allowed(member, site) &&
                           m_fabric->get_x(site) == m_fabric->get_x(m_atoms[std::size_t(unit.atoms.front())]->get_location_index()) &&
                           m_fabric->get_y(site) == m_fabric->get_y(m_atoms[std::size_t(unit.atoms.front())]->get_location_index());
                }
                if (!kept) continue;
                const MOLP_GID lead = m_atoms[std::size_t(unit.atoms.front())]->get_location_index();
                const auto tile = std::make_pair(m_fabric->get_x(lead), m_fabric->get_y(lead));
                const auto found = std::find(unit.slots.begin(), unit.slots.end(), tile);
                if (found == unit.slots.end()) continue;
                unit.slot = static_cast<int>(found - unit.slots.begin());
                for (int member : unit.atoms) put(member, m_atoms[std::size_t(member)]->get_location_index());
                continue;
            }
            const int a = unit.atoms.front();
            const KRB_ATOM_NODE* atom = m_atoms[std::size_t(a)];
            if (!atom->is_placed()) continue;
            const MOLP_GID site = atom->get_location_index();
            if (molp_gid_index(site) < m_fabric->get_num_blocks() && m_block[molp_gid_index(site)].atom < 0 &&
                site_allowed(a, site))
                put(a, site);
        }
    }

    for (int u : order) {
        UNIT& unit = m_units[std::size_t(u)];
        if (unit.atoms.size() > 1) {
            if (unit.slot >= 0) continue;
            const int n = unit.choices();
            const int start = random_below(n);
            std::vector<MOLP_GID> sites;
            for (int k = 0; k < n && unit.slot < 0; ++k) {
                const int s = (start + k) % n;
                if (!unit_fits_slot(u, s, true, sites)) continue;
                unit.slot = s;
                for (std::size_t i = 0; i < unit.atoms.size(); ++i) put(unit.atoms[i], sites[i]);
            }
            if (unit.slot < 0) {
                post_cant_place(atom_name(unit.atoms.front()),
                                "every tile that could hold it with the atoms it shares a tile with is taken");
                return false;
            }
            continue;
        }
        const int a = unit.atoms.front();
        if (m_site_of_atom[std::size_t(a)] != MOLP_ILLEGAL_GID) continue;
        const ALLOWED& allowed = m_allowed[std::size_t(a)];
        const std::vector<MOLP_GID>& list = allowed.constrained ? allowed.sites : sites_of(allowed.type).sites;
        const int n = static_cast<int>(list.size());
        const int start = random_below(n);
        for (int k = 0; k < n; ++k) {
            const MOLP_GID site = list[std::size_t((start + k) % n)];
            if (m_block[molp_gid_index(site)].atom >= 0) continue;
            put(a, site);
            break;
        }
        if (m_site_of_atom[std::size_t(a)] == MOLP_ILLEGAL_GID) {
            post_cant_place(atom_name(a), allowed.constrained
                                              ? "every site its location constraint (" + allowed.constraint_text +
                                                    ") allows is taken by other atoms"
                                              : "every site that accepts an atom of type " + type_name(a) +
                                                    " is taken by other atoms");
            return false;
        }
    }
    recount();
    return true;
}

void BOXAL_PLACER::recount()
{
    m_atom_xy.resize(m_atoms.size());
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const MOLP_GID site = m_site_of_atom[a];
        set_place(static_cast<int>(a), site,
                  {std::int16_t(m_fabric->get_x(site)), std::int16_t(m_fabric->get_y(site))});
    }
    m_wirelength = 0;
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        NET_BOX box;
        compute_box(static_cast<int>(n), box);
        m_net_place[n].set_box(box);
        m_wirelength += net_cost(box);
    }
    for (PORTS& p : m_ports) p.out_use = p.in_use = p.fill_use = 0;
    for (std::vector<NET_SINKS>& big : m_big_sinks) big.clear();
    for (NET_PLACE& net : m_net_place) net.pair_count = 0;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) add_port_demand(static_cast<int>(a), m_atom_place[a].port, 1);
    m_overuse = m_pressure = 0;
    for (std::uint32_t b = 0; b < m_ports.size(); ++b) {
        m_overuse += block_overuse(b);
        m_pressure += block_pressure(b);
    }
    m_timing_cost = 0;
    for (std::uint32_t c = 0; c < m_conn_cost.size(); ++c) {
        m_conn_cost[c] = conn_cost(c);
        m_timing_cost += m_conn_cost[c];
    }
    m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;
}

long BOXAL_PLACER::conn_cost(std::uint32_t conn) const
{
    const float weight = m_conn_weight[conn];
    if (weight == 0.0f) return 0;
    const auto [driver, sink] = m_conn_atoms[conn];
    const XY a = m_atom_xy[std::size_t(driver)], b = m_atom_xy[std::size_t(sink)];
    const std::size_t dx = std::size_t(std::abs(a.x - b.x)), dy = std::size_t(std::abs(a.y - b.y));
    return std::lround(double(weight) * m_delay_tiles[dy * std::size_t(m_fabric->get_nx()) + dx]);
}

long BOXAL_PLACER::timing_delta(MOVE_STATE& s)
{
    s.moved_conns.clear();
    s.moved_conn_cost.clear();
    if (m_timed_begin.empty()) return 0;
    const std::vector<std::pair<int, MOLP_GID>>& changes = s.changes;
    long delta = 0;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const int atom = changes[k].first;
        for (std::uint32_t i = m_timed_begin[std::size_t(atom)]; i < m_timed_begin[std::size_t(atom) + 1]; ++i) {
            const std::uint32_t c = m_timed_conns[i];
            // Each connection once: one between two moved atoms was taken
            // with the first of them, one from an atom to itself (listed
            // twice in a row) at its first listing.
            const auto [driver, sink] = m_conn_atoms[c];
            const int other = driver == atom ? sink : driver;
            if (other == atom) {
                if (i > m_timed_begin[std::size_t(atom)] && m_timed_conns[i - 1] == c) continue;
            } else {
                bool seen = false;
                for (std::size_t j = 0; j < k && !seen; ++j) seen = changes[j].first == other;
                if (seen) continue;
            }
            const long now = conn_cost(c);
            s.moved_conns.push_back(c);
            s.moved_conn_cost.push_back(now);
            delta += now - m_conn_cost[c];
        }
    }
    return delta;
}

void BOXAL_PLACER::refresh_timing()
{
    if (m_timing == nullptr) return;
    const std::size_t nx = std::size_t(m_fabric->get_nx()), ny = std::size_t(m_fabric->get_ny());
    if (m_conn_begin.empty()) {
        // Connections, and the delay of each tile offset in tiles of the
        // delay of a one-tile connection.
        m_conn_begin.assign(m_nets.size() + 1, 0);
        for (std::size_t n = 0; n < m_nets.size(); ++n) {
            m_conn_begin[n + 1] = m_conn_begin[n] + std::uint32_t(m_nets[n].sinks.size());
            for (const auto& sink : m_nets[n].sinks) m_conn_atoms.emplace_back(m_nets[n].driver, sink.first);
        }
    }
    std::vector<std::vector<float>> criticality;
    const bool timed = m_timing->criticalities(m_atoms, m_nets, m_site_of_atom, *m_fabric, criticality) &&
                       criticality.size() == m_nets.size();
    if (timed) ++m_timing_refreshes;
    if (timed && m_delay_tiles.empty()) {
        // A connection costs its delay beyond that of one within a tile:
        // no move changes that part, and counted in, it outweighed the
        // wire (on MDS200 at 10^5 atoms, 730 times the wirelength), so
        // that the anneal's stop rule, which weighs the temperature
        // against the cost per net, ended it after six temperatures.
        const int base = std::max(0, m_timing->estimate_delay(0, 0));
        const double unit = std::max(1, m_timing->estimate_delay(1, 0) - base);
        m_delay_tiles.assign(nx * ny, 0.0f);
        for (std::size_t dy = 0; dy < ny; ++dy)
            for (std::size_t dx = 0; dx < nx; ++dx) {
                const int ps = m_timing->estimate_delay(int(dx), int(dy));
                m_delay_tiles[dy * nx + dx] = ps >= 0 ? float(std::max(0, ps - base) / unit) : float(dx + dy);
            }
    }
    // Connections of little criticality weigh nothing: a move then reads
    // only the ones that matter.
    constexpr double LEAST_WEIGHT = 0.01;
    m_conn_weight.assign(m_conn_atoms.size(), 0.0f);
    std::vector<std::uint32_t> count(m_atoms.size() + 1, 0);
    if (timed)
        for (std::size_t n = 0; n < m_nets.size(); ++n)
            for (std::size_t s = 0; s < m_nets[n].sinks.size() && s < criticality[n].size(); ++s) {
                const double crit = std::clamp(double(criticality[n][s]), 0.0, 1.0);
                const double weight = m_timing_tradeoff * std::pow(crit, m_criticality_exponent);
                if (weight < LEAST_WEIGHT) continue;
                const std::uint32_t c = m_conn_begin[n] + std::uint32_t(s);
                m_conn_weight[c] = float(weight);
                ++count[std::size_t(m_conn_atoms[c].first) + 1];
                ++count[std::size_t(m_conn_atoms[c].second) + 1];
            }
    for (std::size_t a = 0; a < m_atoms.size(); ++a) count[a + 1] += count[a];
    m_timed_begin = count;
    m_timed_conns.assign(count.back(), 0u);
    for (std::uint32_t c = 0; c < m_conn_atoms.size(); ++c) {
        if (m_conn_weight[c] == 0.0f) continue;
        m_timed_conns[count[std::size_t(m_conn_atoms[c].first)]++] = c;
        m_timed_conns[count[std::size_t(m_conn_atoms[c].second)]++] = c;
    }
    if (m_timed_conns.empty()) m_timed_begin.clear();
    m_conn_cost.assign(m_conn_atoms.size(), 0);
    m_cost -= m_timing_cost;
    m_timing_cost = 0;
    for (std::uint32_t c = 0; c < m_conn_cost.size(); ++c) {
        m_conn_cost[c] = conn_cost(c);
        m_timing_cost += m_conn_cost[c];
    }
    m_cost += m_timing_cost;
}

namespace {

// An undirected weighted graph in rows: node v's neighbours are
// adj[begin[v]..begin[v + 1]), with the weights beside them.
struct ORDER_GRAPH {
    std::vector<std::uint32_t> begin;
    std::vector<int> adj;
    std::vector<float> weight;
    std::vector<double> size;
    int nodes() const { return static_cast<int>(size.size()); }
};

// The graph of EDGES (both ends differ) over nodes of SIZE, parallel edges
// merged into one of their summed weight.
ORDER_GRAPH order_graph(std::vector<double> size, const std::vector<std::tuple<int, int, float>>& edges)
{
    ORDER_GRAPH g;
    const std::size_t n = size.size();
    g.size = std::move(size);
    std::vector<std::uint32_t> count(n + 1, 0);
    for (auto& [a, b, w] : edges) ++count[std::size_t(a) + 1], ++count[std::size_t(b) + 1];
    for (std::size_t v = 0; v < n; ++v) count[v + 1] += count[v];
    std::vector<std::pair<int, float>> rows(count[n]);
    std::vector<std::uint32_t> at(count.begin(), count.end() - 1);
    for (auto& [a, b, w] : edges) rows[at[std::size_t(a)]++] = {b, w}, rows[at[std::size_t(b)]++] = {a, w};
    g.begin.assign(n + 1, 0);
    g.adj.reserve(rows.size());
    g.weight.reserve(rows.size());
    for (std::size_t v = 0; v < n; ++v) {
        const auto r0 = rows.begin() + std::ptrdiff_t(count[v]), r1 = rows.begin() + std::ptrdiff_t(count[v + 1]);
        std::sort(r0, r1, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto r = r0; r != r1; ++r) {
            if (g.adj.size() > g.begin[v] && g.adj.back() == r->first) {
                g.weight.back() += r->second;
                continue;
            }
            g.adj.push_back(r->first);
            g.weight.push_back(r->second);
        }
        g.begin[v + 1] = static_cast<std::uint32_t>(g.adj.size());
    }
    return g;
}

// Lays the nodes out on a line, each taking its size, by STEPS rounds that
// move each node halfway to the weighted mean of its neighbours and then
// lay the nodes out again in the order of those places.
void relax_order(const ORDER_GRAPH& g, std::vector<double>& x, int steps)
{
    const int n = g.nodes();
    std::vector<double> want(static_cast<std::size_t>(n));
    std::vector<int> by(static_cast<std::size_t>(n));
    for (int step = 0; step < steps; ++step) {
        for (int v = 0; v < n; ++v) {
            double sum = 0.0, w = 0.0;
            for (std::uint32_t i = g.begin[std::size_t(v)]; i < g.begin[std::size_t(v) + 1]; ++i) {
                sum += double(g.weight[i]) * x[std::size_t(g.adj[i])];
                w += double(g.weight[i]);
            }
            want[std::size_t(v)] = w > 0.0 ? 0.5 * (x[std::size_t(v)] + sum / w) : x[std::size_t(v)];
        }
        std::iota(by.begin(), by.end(), 0);
        std::sort(by.begin(), by.end(), [&](int a, int b) {
            return std::tie(want[std::size_t(a)], a) < std::tie(want[std::size_t(b)], b);
        });
        double at = 0.0;
        for (int v : by) {
            x[std::size_t(v)] = at + 0.5 * g.size[std::size_t(v)];
            at += g.size[std::size_t(v)];
        }
    }
}

// boxal_linear_order over G.
std::vector<int> linear_order(ORDER_GRAPH g, std::uint64_t seed)
{
    if (g.nodes() == 0) return {};
    constexpr int COARSEST_NODES = 256;
    constexpr int COARSEST_STEPS = 200;
    constexpr int LEVEL_STEPS = 20;
    std::vector<ORDER_GRAPH> levels;
    std::vector<std::vector<int>> parent_of; // per level: the node's node one level coarser
    levels.push_back(std::move(g));
    while (levels.back().nodes() > COARSEST_NODES) {
        const ORDER_GRAPH& fine = levels.back();
        const int n = fine.nodes();
        std::vector<int> visit(static_cast<std::size_t>(n));
        std::iota(visit.begin(), visit.end(), 0);
        for (int i = n - 1; i > 0; --i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            std::swap(visit[std::size_t(i)], visit[std::size_t((seed >> 33) % std::uint64_t(i + 1))]);
        }
        std::vector<int> parent(std::size_t(n), -1);
        int coarse = 0;
        for (int v : visit) {
            if (parent[std::size_t(v)] >= 0) continue;
            int best = -1;
            double best_score = 0.0;
            for (std::uint32_t i = fine.begin[std::size_t(v)]; i < fine.begin[std::size_t(v) + 1]; ++i) {
                const int u = fine.adj[i];
                if (parent[std::size_t(u)] >= 0) continue;
                const double score = double(fine.weight[i]) / (fine.size[std::size_t(v)] + fine.size[std::size_t(u)]);
                if (score > best_score) best_score = score, best = u;
            }
            parent[std::size_t(v)] = coarse;
            if (best >= 0) parent[std::size_t(best)] = coarse;
            ++coarse;
        }
        if (coarse > n - n / 10) break;
        std::vector<double> size(std::size_t(coarse), 0.0);
        for (int v = 0; v < n; ++v) size[std::size_t(parent[std::size_t(v)])] += fine.size[std::size_t(v)];
        std::vector<std::tuple<int, int, float>> edges;
        for (int v = 0; v < n; ++v)
            for (std::uint32_t i = fine.begin[std::size_t(v)]; i < fine.begin[std::size_t(v) + 1]; ++i) {
                const int a = parent[std::size_t(v)], b = parent[std::size_t(fine.adj[i])];
                if (v < fine.adj[i] && a != b) edges.emplace_back(a, b, fine.weight[i]);
            }
        ORDER_GRAPH next = order_graph(std::move(size), edges);
        parent_of.push_back(std::move(parent));
        levels.push_back(std::move(next));
    }
    // The coarsest level: each part of the graph breadth-first from a node
    // at one end of it (the last a first search from its lowest node
    // reaches), so that the search runs along the part rather than out
    // from its middle both ways.
    const ORDER_GRAPH& top = levels.back();
    std::vector<double> x(std::size_t(top.nodes()), 0.0);
    {
        std::vector<int> order;
        std::vector<std::uint8_t> seen(std::size_t(top.nodes()), 0);
        auto search = [&](int from) {
            const std::size_t first = order.size();
            seen[std::size_t(from)] = 1;
            order.push_back(from);
            for (std::size_t at = first; at < order.size(); ++at)
                for (std::uint32_t i = top.begin[std::size_t(order[at])]; i < top.begin[std::size_t(order[at]) + 1]; ++i)
                    if (const int u = top.adj[i]; seen[std::size_t(u)] == 0) seen[std::size_t(u)] = 1, order.push_back(u);
            return first;
        };
        for (int start = 0; start < top.nodes(); ++start) {
            if (seen[std::size_t(start)] != 0) continue;
            const std::size_t first = search(start);
            const int end = order.back();
            for (std::size_t k = first; k < order.size(); ++k) seen[std::size_t(order[k])] = 0;
            order.resize(first);
            search(end);
        }
        double at = 0.0;
        for (int v : order) x[std::size_t(v)] = at + 0.5 * top.size[std::size_t(v)], at += top.size[std::size_t(v)];
    }
    relax_order(top, x, COARSEST_STEPS);
    for (std::size_t level = levels.size() - 1; level-- > 0;) {
        const ORDER_GRAPH& fine = levels[level];
        const std::vector<int>& parent = parent_of[level];
        std::vector<double> fx(static_cast<std::size_t>(fine.nodes()));
        // The two halves of a pair sit either side of its middle.
        std::vector<std::uint8_t> first_taken(x.size(), 0);
        for (int v = 0; v < fine.nodes(); ++v) {
            const std::size_t p = std::size_t(parent[std::size_t(v)]);
            fx[std::size_t(v)] = x[p] + (first_taken[p] != 0 ? 0.25 : -0.25) * fine.size[std::size_t(v)];
            first_taken[p] = 1;
        }
        x = std::move(fx);
        relax_order(fine, x, LEVEL_STEPS);
    }
    std::vector<int> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return std::tie(x[std::size_t(a)], a) < std::tie(x[std::size_t(b)], b); });
    return order;
}

} // namespace

std::vector<int> boxal_linear_order(std::vector<double> size, const std::vector<std::tuple<int, int, float>>& edges,
                                    std::uint64_t seed)
{
    return linear_order(order_graph(std::move(size), edges), seed);
}

void BOXAL_PLACER::start_centre(const std::vector<std::uint8_t>& free_unit, double& x, double& y) const
{
    // The atoms that stay where they are and share a net with others: pins
    // a user or the periphery placed, blocks held by a constraint.
    double sx = 0.0, sy = 0.0;
    std::size_t fixed = 0;
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        if (free_unit[u] != 0) continue;
        for (int atom : m_units[u].atoms) {
            if (m_nets_of_atom[std::size_t(atom)].empty()) continue;
            sx += m_atom_xy[std::size_t(atom)].x;
            sy += m_atom_xy[std::size_t(atom)].y;
            ++fixed;
        }
    }
    x = fixed > 0 ? sx / double(fixed) : 0.5 * (m_fabric->get_nx() - 1);
    y = fixed > 0 ? sy / double(fixed) : 0.5 * (m_fabric->get_ny() - 1);
}

void BOXAL_PLACER::connected_start()
{
    // Units that may go anywhere their type may: single atoms without a
    // constraint. The rest stay where the random start put them.
    std::vector<std::uint8_t> free_unit(m_units.size(), 0);
    for (std::size_t u = 0; u < m_units.size(); ++u)
        free_unit[u] = m_units[u].atoms.size() == 1 && !m_allowed[std::size_t(m_units[u].atoms.front())].constrained;

    // Units in an order that keeps connected units close. Nets with many
    // sinks (clocks, resets, enables) say little about where a unit
    // belongs: not followed. A large design is ordered by
    // boxal_linear_order over the nets between units. At 10^5 atoms on
    // KVS160 (cores 4 to 7, load about 7) the breadth-first order below
    // laid the start out at 12,120,491 tiles of half-perimeter wirelength
    // (2,092,980 once relaxed) and the anneal ended at 1,008,766 in 90.9 s;
    // from the linear order, 3,674,335 (1,585,156) and, started at half the
    // temperature (see anneal), 844,503 in 81.5 s, within 1 % of a start
    // laid out in the order the generator made the atoms in (849,828), which
    // for its designs is about the best line there is. At 10^4 atoms the
    // breadth-first order did better: the linear one left 1 to 6 % more
    // wirelength and a 5 to 16 % slower critical path on KVS160 and MDS200.
    constexpr std::size_t MAX_FOLLOWED_SINKS = 32;
    std::vector<int> order;
    order.reserve(m_units.size());
    m_linear_start = m_units.size() >= LINEAR_ORDER_UNITS;
    if (m_linear_start) {
        std::vector<std::tuple<int, int, float>> edges;
        std::vector<int> units;
        for (const BOXAL_NET& net : m_nets) {
            if (net.sinks.size() > MAX_FOLLOWED_SINKS) continue;
            units.clear();
            units.push_back(m_unit_of_atom[std::size_t(net.driver)]);
            for (auto& [sink, iterm] : net.sinks) units.push_back(m_unit_of_atom[std::size_t(sink)]);
            std::sort(units.begin(), units.end());
            units.erase(std::unique(units.begin(), units.end()), units.end());
            if (units.size() < 2) continue;
            const float w = 1.0f / float(units.size() - 1);
            for (std::size_t a = 0; a < units.size(); ++a)
                for (std::size_t b = a + 1; b < units.size(); ++b) edges.emplace_back(units[a], units[b], w);
        }
        std::vector<double> size(m_units.size());
        for (std::size_t u = 0; u < m_units.size(); ++u) size[u] = double(m_units[u].atoms.size());
        order = boxal_linear_order(std::move(size), edges, m_rng);
    }
    // Else breadth-first over the nets.
    std::vector<std::uint8_t> seen(m_units.size(), m_linear_start ? 1 : 0);
    for (std::size_t start = 0; start < m_units.size(); ++start) {
        if (seen[start] != 0) continue;
        seen[start] = 1;
        std::size_t at = order.size();
        order.push_back(static_cast<int>(start));
        for (; at < order.size(); ++at) {
            for (int atom : m_units[std::size_t(order[at])].atoms)
                for (int net_id : m_nets_of_atom[std::size_t(atom)]) {
                    const BOXAL_NET& net = m_nets[std::size_t(net_id)];
                    if (net.sinks.size() > MAX_FOLLOWED_SINKS) continue;
                    auto visit = [&](int other) {
                        const int u = m_unit_of_atom[std::size_t(other)];
                        if (seen[std::size_t(u)] != 0) return;
                        seen[std::size_t(u)] = 1;
                        order.push_back(u);
                    };
                    visit(net.driver);
                    for (auto& [sink, iterm] : net.sinks) visit(sink);
                }
        }
    }

    // Each type's free units spread evenly over its sites taken along the
    // curve: the k-th of U units starts looking at site k * S / U.
    const std::uint32_t side = boxal_hilbert_side(m_fabric->get_nx(), m_fabric->get_ny());
    std::map<int, std::vector<int>> units_of_type;
    for (int u : order)
        if (free_unit[std::size_t(u)] != 0) {
            const int atom = m_units[std::size_t(u)].atoms.front();
            units_of_type[m_allowed[std::size_t(atom)].type].push_back(atom);
            m_block[molp_gid_index(m_site_of_atom[std::size_t(atom)])].atom = -1;
        }
    // Types with the fewest sites go first, so that a type whose sites
    // another type may also take still finds its own; should one not, the
    // random start stays.
    const std::vector<MOLP_GID> random_sites = m_site_of_atom;
    std::vector<std::pair<std::size_t, int>> type_order;
    for (auto& [type, atoms] : units_of_type) type_order.emplace_back(sites_of(type).sites.size(), type);
    std::sort(type_order.begin(), type_order.end());
    // A type the relaxed start leaves as it is (fewer than
    // RELAXED_MIN_ATOMS_OF_TYPE free atoms) is laid along the curve over
    // the sites nearest the atoms that stay where they are (pins a user or
    // the periphery placed), else nearest the middle, five sites an atom:
    // spread over a large die, a small design's atoms start, and end, far
    // from each other.
    double centre_x = 0.0, centre_y = 0.0;
    start_centre(free_unit, centre_x, centre_y);
    for (auto [count, type] : type_order) {
        const std::vector<int>& atoms = units_of_type[type];
        std::vector<std::pair<std::uint64_t, MOLP_GID>> keyed;
        std::vector<MOLP_GID> near = sites_of(type).sites;
        const std::size_t wanted = RELAXED_START_SITES_PER_ATOM * atoms.size();
        if (atoms.size() < RELAXED_MIN_ATOMS_OF_TYPE && near.size() > wanted) {
            auto distance = [&](MOLP_GID site) {
                const double dx = m_fabric->get_x(site) - centre_x, dy = m_fabric->get_y(site) - centre_y;
                return dx * dx + dy * dy;
            };
            std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(wanted), near.end(),
                             [&](MOLP_GID a, MOLP_GID b) {
                                 const double da = distance(a), db = distance(b);
                                 return da < db || (da == db && a < b);
                             });
            near.resize(wanted);
        }
        for (MOLP_GID site : near)
            keyed.emplace_back(
                boxal_hilbert_index(side, std::uint32_t(m_fabric->get_x(site)), std::uint32_t(m_fabric->get_y(site))),
                site);
        std::sort(keyed.begin(), keyed.end());
        const std::size_t sites = keyed.size();
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            std::size_t at = std::size_t((std::uint64_t(k) * sites) / atoms.size());
            std::size_t tried = 0;
            while (tried < sites && m_block[molp_gid_index(keyed[at].second)].atom >= 0) {
                at = (at + 1) % sites;
                ++tried;
            }
            if (tried == sites) {
                for (MOLP_GID site : m_site_of_atom)
                    if (site != MOLP_ILLEGAL_GID) m_block[molp_gid_index(site)].atom = -1;
                m_site_of_atom = random_sites;
                for (std::size_t a = 0; a < m_site_of_atom.size(); ++a)
                    m_block[molp_gid_index(m_site_of_atom[a])].atom = static_cast<int>(a);
                return;
            }
            m_site_of_atom[std::size_t(atoms[k])] = keyed[at].second;
            m_block[molp_gid_index(keyed[at].second)].atom = atoms[k];
        }
    }
    recount();
}

void BOXAL_PLACER::spread_over(std::vector<int>& atoms, std::vector<MOLP_GID>& sites, const std::vector<double>& px,
                               const std::vector<double>& py, std::vector<MOLP_GID>& site_of) const
{
    // The halving reads each site's tile and each atom's place many times:
    // both are copied beside their ids once, in the lists' order.
    struct SITE_AT {
        int x, y;
        MOLP_GID site;
    };
    struct ATOM_AT {
        double x, y;
        int atom;
    };
    std::vector<SITE_AT> site_at(sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) site_at[i] = {m_fabric->get_x(sites[i]), m_fabric->get_y(sites[i]), sites[i]};
    std::vector<ATOM_AT> atom_at(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        atom_at[i] = {px[std::size_t(atoms[i])], py[std::size_t(atoms[i])], atoms[i]};
    // Parts still to halve, on a stack of their own: the depth is the
    // logarithm of the atom count whatever the input.
    struct PART {
        std::size_t atom_begin, atom_end, site_begin, site_end;
    };
    std::vector<PART> stack{{0, atoms.size(), 0, sites.size()}};
    while (!stack.empty()) {
        const PART part = stack.back();
        stack.pop_back();
        const std::size_t na = part.atom_end - part.atom_begin, ns = part.site_end - part.site_begin;
        if (na == 0) continue;
        const auto a0 = atom_at.begin() + std::ptrdiff_t(part.atom_begin);
        const auto a1 = atom_at.begin() + std::ptrdiff_t(part.atom_end);
        const auto s0 = site_at.begin() + std::ptrdiff_t(part.site_begin);
        const auto s1 = site_at.begin() + std::ptrdiff_t(part.site_end);
        if (na == 1) {
            MOLP_GID best = s0->site;
            double best_d = INFINITY;
            for (auto s = s0; s != s1; ++s) {
                const double dx = s->x - a0->x;
                const double dy = s->y - a0->y;
                if (dx * dx + dy * dy < best_d) best_d = dx * dx + dy * dy, best = s->site;
            }
            site_of[std::size_t(a0->atom)] = best;
            continue;
        }
        int xmin = INT_MAX, xmax = INT_MIN, ymin = INT_MAX, ymax = INT_MIN;
        for (auto s = s0; s != s1; ++s) {
            xmin = std::min(xmin, s->x);
            xmax = std::max(xmax, s->x);
            ymin = std::min(ymin, s->y);
            ymax = std::max(ymax, s->y);
        }
        const bool by_x = xmax - xmin >= ymax - ymin;
        // The sites halve; the atoms in proportion, so that neither half
        // gets more atoms than sites.
        const std::size_t site_half = ns / 2;
        // Along the longer side, then across it, then by id.
        auto less = [by_x](const auto& a, const auto& b, auto a_id, auto b_id) {
            return by_x ? std::tie(a.x, a.y, a_id) < std::tie(b.x, b.y, b_id)
                        : std::tie(a.y, a.x, a_id) < std::tie(b.y, b.x, b_id);
        };
        std::nth_element(s0, s0 + std::ptrdiff_t(site_half), s1,
                         [&](const SITE_AT& a, const SITE_AT& b) { return less(a, b, a.site, b.site); });
        const std::size_t atom_half =
            std::clamp<std::size_t>(std::size_t(std::llround(double(na) * double(site_half) / double(ns))),
                                    na - std::min(na, ns - site_half), std::min(na, site_half));
        std::nth_element(a0, a0 + std::ptrdiff_t(atom_half), a1,
                         [&](const ATOM_AT& a, const ATOM_AT& b) { return less(a, b, a.atom, b.atom); });
        stack.push_back({part.atom_begin, part.atom_begin + atom_half, part.site_begin, part.site_begin + site_half});
        stack.push_back({part.atom_begin + atom_half, part.atom_end, part.site_begin + site_half, part.site_end});
    }
    for (std::size_t i = 0; i < sites.size(); ++i) sites[i] = site_at[i].site;
    for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i] = atom_at[i].atom;
}

bool BOXAL_PLACER::relaxed_start()
{
    // Twelve rounds of three sweeps; each round anchors the atoms a tenth
    // of their nets' weight more to their last spread place. The atoms
    // start spread over five times their number of sites (a fifth of the
    // sites taken): denser, the anneal first spends its moves clearing
    // crowded block ports; sparser, drawing the design together.
    constexpr int ROUNDS = 12;
    constexpr int SWEEPS = 3;
    constexpr double ANCHOR_STEP = 0.1;
    constexpr double START_DENSITY = 1.0 / RELAXED_START_SITES_PER_ATOM;
    // Nets with more pins (clocks, resets, enables) pull everything to one
    // point and say little about where an atom belongs: not followed.
    constexpr std::uint32_t MAX_PINS = 32;
    // A type with fewer free atoms (I/O, clock and other special blocks)
    // keeps the connected start: spreading by halves says nothing about a
    // handful of atoms, whose few sites the anneal weighs one by one.
    constexpr std::size_t MIN_ATOMS_OF_TYPE = RELAXED_MIN_ATOMS_OF_TYPE;
    const std::size_t n = m_atoms.size();
    std::map<int, std::vector<int>> free_of_type;
    for (const int atom : m_free_movers)
        if (atom >= 0) free_of_type[m_allowed[std::size_t(atom)].type].push_back(atom);
    for (auto it = free_of_type.begin(); it != free_of_type.end();)
        it = it->second.size() < MIN_ATOMS_OF_TYPE ? free_of_type.erase(it) : std::next(it);
    if (free_of_type.empty()) return false;
    // Types with the fewest sites take theirs first.
    std::vector<std::pair<std::size_t, int>> type_order;
    for (auto& [type, atoms] : free_of_type) type_order.emplace_back(sites_of(type).sites.size(), type);
    std::sort(type_order.begin(), type_order.end());
    std::vector<double> px(n), py(n), ax(n), ay(n);
    for (std::size_t a = 0; a < n; ++a) ax[a] = px[a] = m_atom_xy[a].x, ay[a] = py[a] = m_atom_xy[a].y;
    std::vector<std::uint8_t> free_unit(m_units.size(), 0);
    for (std::size_t u = 0; u < m_units.size() && u < m_free_movers.size(); ++u) free_unit[u] = m_free_movers[u] >= 0;
    double centre_x = 0.0, centre_y = 0.0;
    start_centre(free_unit, centre_x, centre_y);
    auto from_centre = [&](MOLP_GID site) {
        return std::max(std::abs(m_fabric->get_x(site) - centre_x), std::abs(m_fabric->get_y(site) - centre_y));
    };
    // Each type's sites from the centre out (the atoms that stay where
    // they are, else the middle of the die), ties in the list's order: a
    // round takes the free ones nearest the centre from it.
    std::map<int, std::vector<MOLP_GID>> from_centre_of_type;
    for (auto [count, type] : type_order) {
        std::vector<MOLP_GID>& order = from_centre_of_type[type];
        order = sites_of(type).sites;
        std::stable_sort(order.begin(), order.end(),
                         [&](MOLP_GID a, MOLP_GID b) { return from_centre(a) < from_centre(b); });
    }
    std::vector<MOLP_GID> site_of(n, MOLP_ILLEGAL_GID);
    std::vector<MOLP_GID> sites;
    std::vector<int> atoms;
    bool moved = false;
    for (int round = 0; round < ROUNDS; ++round) {
        const double anchor = ANCHOR_STEP * round;
        for (int sweep = 0; sweep < SWEEPS; ++sweep)
            for (auto& [type, list] : free_of_type)
                for (int a : list) {
                    double sx = 0.0, sy = 0.0, w = 0.0;
                    const ATOM_PLACE& place = m_atom_place[std::size_t(a)];
                    for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i) {
                        const NET_PLACE& net = m_net_place[std::size_t(m_pins[i].net)];
                        const std::uint32_t first = net.pin_begin, end = net.pin_end;
                        if (end - first > MAX_PINS || end - first < 2) continue;
                        const double weight = 1.0 / double(end - first - 1);
                        for (std::uint32_t j = first; j < end; ++j) {
                            const int other = m_net_pins[j];
                            if (other == a) continue;
                            sx += weight * px[std::size_t(other)];
                            sy += weight * py[std::size_t(other)];
                            w += weight;
                        }
                    }
                    if (w == 0.0) continue;
                    const double alpha = anchor * w;
                    px[std::size_t(a)] = (sx + alpha * ax[std::size_t(a)]) / (w + alpha);
                    py[std::size_t(a)] = (sy + alpha * ay[std::size_t(a)]) / (w + alpha);
                }
        // Every free atom leaves its site; each type then takes free sites
        // of its own.
        for (auto& [type, list] : free_of_type)
            for (int a : list) m_block[molp_gid_index(m_site_of_atom[std::size_t(a)])].atom = -1;
        bool spread = true;
        for (auto [count, type] : type_order) {
            atoms = free_of_type[type];
            sites.clear();
            for (MOLP_GID site : sites_of(type).sites)
                if (m_block[molp_gid_index(site)].atom < 0) sites.push_back(site);
            if (sites.size() < atoms.size()) {
                spread = false;
                break;
            }
            const std::size_t wanted = std::max(atoms.size(), std::size_t(double(atoms.size()) / START_DENSITY));
            if (sites.size() > wanted) {
                sites.clear();
                for (MOLP_GID site : from_centre_of_type[type]) {
                    if (m_block[molp_gid_index(site)].atom >= 0) continue;
                    sites.push_back(site);
                    if (sites.size() == wanted) break;
                }
            }
            spread_over(atoms, sites, px, py, site_of);
            for (int a : atoms) m_block[molp_gid_index(site_of[std::size_t(a)])].atom = a;
        }
        if (!spread) {
            // Back to the last spread (or the connected start).
            for (auto [count, type] : type_order)
                for (int a : free_of_type[type])
                    if (const MOLP_GID site = site_of[std::size_t(a)];
                        site != MOLP_ILLEGAL_GID && m_block[molp_gid_index(site)].atom == a)
                        m_block[molp_gid_index(site)].atom = -1;
            for (auto& [type, list] : free_of_type)
                for (int a : list) m_block[molp_gid_index(m_site_of_atom[std::size_t(a)])].atom = a;
            break;
        }
        moved = true;
        for (auto& [type, list] : free_of_type)
            for (int a : list) {
                const MOLP_GID site = site_of[std::size_t(a)];
                m_site_of_atom[std::size_t(a)] = site;
                m_atom_xy[std::size_t(a)] = {std::int16_t(m_fabric->get_x(site)), std::int16_t(m_fabric->get_y(site))};
                ax[std::size_t(a)] = px[std::size_t(a)] = m_atom_xy[std::size_t(a)].x;
                ay[std::size_t(a)] = py[std::size_t(a)] = m_atom_xy[std::size_t(a)].y;
            }
    }
    if (moved) recount();
    return moved;
}

bool BOXAL_PLACER::median_target(int atom, int& tx, int& ty)
{
    // Nets with more pins than this are taken with their box as it stands
    // (the atom in it): one pin seldom moves a large net's box.
    constexpr std::uint32_t EXACT_PINS = 64;
    m_median_x.clear();
    m_median_y.clear();
    const ATOM_PLACE& place = m_atom_place[std::size_t(atom)];
    for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i) {
        const NET_PLACE& net = m_net_place[std::size_t(m_pins[i].net)];
        const std::uint32_t first = net.pin_begin, end = net.pin_end;
        int xmin = INT_MAX, xmax = INT_MIN, ymin = INT_MAX, ymax = INT_MIN;
        if (end - first <= EXACT_PINS) {
            for (std::uint32_t j = first; j < end; ++j) {
                const int other = m_net_pins[j];
                if (other == atom) continue;
                const XY at = m_atom_xy[std::size_t(other)];
                xmin = std::min(xmin, int(at.x));
                xmax = std::max(xmax, int(at.x));
                ymin = std::min(ymin, int(at.y));
                ymax = std::max(ymax, int(at.y));
            }
            if (xmin == INT_MAX) continue;
        } else {
            xmin = net.xmin, xmax = net.xmax, ymin = net.ymin, ymax = net.ymax;
        }
        m_median_x.push_back(xmin);
        m_median_x.push_back(xmax);
        m_median_y.push_back(ymin);
        m_median_y.push_back(ymax);
    }
    if (m_median_x.empty()) return false;
    // Of the 2k edges on an axis, any point from the k-th to the (k+1)-th
    // smallest adds the least to the k boxes.
    auto middle = [&](std::vector<int>& edges) {
        const std::size_t k = edges.size() / 2;
        std::nth_element(edges.begin(), edges.begin() + std::ptrdiff_t(k), edges.end());
        const int hi = edges[k];
        const int lo = *std::max_element(edges.begin(), edges.begin() + std::ptrdiff_t(k));
        return lo + random_below(hi - lo + 1);
    };
    tx = middle(m_median_x);
    ty = middle(m_median_y);
    return true;
}

long BOXAL_PLACER::median_pass(const std::vector<int>& movable)
{
    const int span = std::max(m_fabric->get_nx(), m_fabric->get_ny());
    long moved = 0;
    for (int u : movable) {
        const int atom = m_free_movers[std::size_t(u)];
        if (atom < 0) continue;
        MOVE_DRAW d;
        d.unit = u;
        d.atom = atom;
        int x = 0, y = 0;
        if (!median_target(d.atom, x, y)) continue;
        const XY at = m_atom_xy[std::size_t(d.atom)];
        d.dx = x - at.x;
        d.dy = y - at.y;
        if (d.dx == 0 && d.dy == 0) continue;
        d.pick = next_random() >> 11;
        if (try_move(u, span, 0.0, false, &d)) ++moved;
        ++m_moves;
    }
    return moved;
}

inline MOLP_GID BOXAL_PLACER::pick_site(const TYPE_SITES& t, XY at, const MOVE_DRAW& draw, XY* tile_xy) const
{
    const int ny = m_fabric->get_ny();
    const int x = std::clamp(at.x + draw.dx, 0, m_fabric->get_nx() - 1);
    const int y = std::clamp(at.y + draw.dy, 0, ny - 1);
    const TILE_BUCKET bucket = t.tiles[std::size_t(x) * ny + y];
    const std::uint32_t count = bucket.count & ~CONSECUTIVE;
    if (count == 0) return MOLP_ILLEGAL_GID;
    if (tile_xy != nullptr) *tile_xy = {std::int16_t(x), std::int16_t(y)};
    const std::uint32_t k = std::uint32_t(draw.pick % count);
    return (bucket.count & CONSECUTIVE) != 0 ? bucket.first + k : t.by_tile[bucket.first + k];
}

bool BOXAL_PLACER::try_move(int u, int rlim, double temperature, bool probe, const MOVE_DRAW* ahead)
{
    m_serial.rng = m_rng;
    m_serial.movers = m_movers.data();
    const bool taken = move_unit(m_serial, u, rlim, temperature, probe, ahead);
    m_rng = m_serial.rng;
    fold(m_serial);
    return taken;
}

void BOXAL_PLACER::fold(MOVE_STATE& s)
{
    m_wirelength += s.wirelength;
    m_overuse += s.overuse;
    m_pressure += s.pressure;
    m_cost += s.cost;
    m_timing_cost += s.timing_cost;
    m_moves += s.moves;
    m_overfilling_moves += s.overfilling;
    m_last_delta = s.last_delta;
    m_last_evaluated = s.last_evaluated;
    s.wirelength = s.overuse = s.pressure = s.cost = s.timing_cost = s.moves = s.overfilling = 0;
}

int BOXAL_PLACER::draw_group_slot(std::uint64_t& rng, const UNIT& unit, int rlim) const
{
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    if (!unit.chain || unit.slot < 0 || rlim >= std::max(nx, ny)) return draw_below(rng, unit.choices());
    // A carry chain moves within the window like a lone atom: a slot drawn
    // anywhere on the die is all but never taken once the window has
    // shrunk, which left the chains where the start put them. Its tiles
    // are sorted; a tile drawn that is not one of them is no move.
    const auto& tiles = unit.tiles();
    const auto [x, y] = tiles[std::size_t(unit.slot / unit.span)];
    const std::pair<int, int> to{x + draw_below(rng, 2 * rlim + 1) - rlim, y + draw_below(rng, 2 * rlim + 1) - rlim};
    const auto found = std::lower_bound(tiles.begin(), tiles.end(), to);
    if (found == tiles.end() || *found != to) return -1;
    // A chain that a tile's cells hold starts where it still fits; a longer
    // one at the tile's first cell.
    const int length = static_cast<int>(unit.atoms.size());
    const int cell = length < unit.span ? draw_below(rng, unit.span - length + 1) : 0;
    return static_cast<int>(found - tiles.begin()) * unit.span + cell;
}

bool BOXAL_PLACER::move_unit(MOVE_STATE& s, int u, int rlim, double temperature, bool probe, const MOVE_DRAW* ahead)
{
    s.last_evaluated = false;
    std::vector<std::pair<int, MOLP_GID>>& changes = s.changes; // atom, new site
    std::vector<XY>& changes_xy = s.changes_xy;                  // the new sites' tiles
    changes.clear();
    changes_xy.clear();
    int new_slot = -1;
    if (const int a = ahead != nullptr ? ahead->atom : m_free_movers[std::size_t(u)]; a >= 0) {
        const ATOM_PLACE& place = m_atom_place[std::size_t(a)];
        const MOLP_GID from = place.site;
        const XY from_xy{place.x, place.y};
        MOVE_DRAW own;
        if (ahead == nullptr) {
            own.dx = draw_below(s.rng, 2 * rlim + 1) - rlim;
            own.dy = draw_below(s.rng, 2 * rlim + 1) - rlim;
            own.pick = draw_random(s.rng) >> 11;
            ahead = &own;
        }
        XY to_xy{};
        MOLP_GID to = MOLP_ILLEGAL_GID;
        if (ahead->target_known && ahead->at_x == from_xy.x && ahead->at_y == from_xy.y) {
            to = ahead->to;
            to_xy = {ahead->tile_x, ahead->tile_y};
        } else {
            to = pick_site(*place.free_sites, from_xy, *ahead, &to_xy);
        }
        if (to == MOLP_ILLEGAL_GID || to == from) return false;
        // A region's moves stay in it (the atom may have moved since the
        // move was drawn).
        if (s.bounded && (to_xy.x < s.x0 || to_xy.x > s.x1 || to_xy.y < s.y0 || to_xy.y > s.y1)) return false;
        const int occupant = m_block[molp_gid_index(to)].atom;
        if (occupant >= 0) {
            // Only a lone atom may give way, to a site it may take (any
            // site of its type when it is free: the mover's own when both
            // are of one type).
            if (const TYPE_SITES* sites = m_atom_place[std::size_t(occupant)].free_sites; sites == nullptr) {
                if (m_units[std::size_t(m_unit_of_atom[std::size_t(occupant)])].atoms.size() > 1 ||
                    !site_allowed(occupant, from))
                    return false;
            } else if (sites != place.free_sites && sites->legal[molp_gid_index(from)] == 0) {
                return false;
            }
            changes.emplace_back(occupant, from);
            changes_xy.push_back(from_xy);
        }
        changes.emplace_back(a, to);
        changes_xy.push_back(to_xy);
    } else if (const UNIT& unit = m_units[std::size_t(u)]; unit.atoms.size() > 1) {
        if (unit.choices() < 2) return false;
        new_slot = draw_group_slot(s.rng, unit, rlim);
        if (new_slot < 0 || new_slot == unit.slot) return false;
        // A carry chain may land on lone atoms, which take the cells it
        // leaves, in order; other groups need free sites.
        if (!unit_fits_slot(u, new_slot, !unit.chain, s.group_sites)) return false;
        auto add_change = [&](int atom, MOLP_GID site) {
            changes.emplace_back(atom, site);
            changes_xy.push_back({std::int16_t(m_fabric->get_x(site)), std::int16_t(m_fabric->get_y(site))});
        };
        for (std::size_t i = 0; i < unit.atoms.size(); ++i) add_change(unit.atoms[i], s.group_sites[i]);
        if (unit.chain) {
            std::vector<MOLP_GID>& vacated = s.vacated_sites;
            vacated.clear();
            for (int member : unit.atoms) {
                const MOLP_GID site = m_atom_place[std::size_t(member)].site;
                if (std::find(s.group_sites.begin(), s.group_sites.end(), site) == s.group_sites.end())
                    vacated.push_back(site);
            }
            std::size_t next = 0;
            for (MOLP_GID site : s.group_sites) {
                const int occupant = m_block[molp_gid_index(site)].atom;
                if (occupant < 0 || m_unit_of_atom[std::size_t(occupant)] == u) continue;
                const TYPE_SITES* sites = m_atom_place[std::size_t(occupant)].free_sites;
                if (sites == nullptr || next == vacated.size() || sites->legal[molp_gid_index(vacated[next])] == 0)
                    return false;
                add_change(occupant, vacated[next++]);
            }
        }
    } else {
        // A lone atom with a location constraint: any site it allows.
        const int a = unit.atoms.front();
        const ALLOWED& allowed = m_allowed[std::size_t(a)];
        const MOLP_GID from = m_atom_place[std::size_t(a)].site;
        if (allowed.sites.size() < 2) return false;
        const MOLP_GID to = allowed.sites[std::size_t(draw_below(s.rng, static_cast<int>(allowed.sites.size())))];
        if (to == from) return false;
        const int occupant = m_block[molp_gid_index(to)].atom;
        if (occupant >= 0) {
            if (m_units[std::size_t(m_unit_of_atom[std::size_t(occupant)])].atoms.size() > 1) return false;
            if (!site_allowed(occupant, from)) return false;
            changes.emplace_back(occupant, from);
            changes_xy.push_back(m_atom_xy[std::size_t(a)]);
        }
        changes.emplace_back(a, to);
        changes_xy.push_back({std::int16_t(m_fabric->get_x(to)), std::int16_t(m_fabric->get_y(to))});
    }

    // Nets touched, each once, and per pin of the moved atoms its net's
    // place among them. An atom's pins are on distinct nets; those of the
    // atoms after the first are looked for among the nets listed (no more
    // work than updating the boxes, and no write to the nets' records).
    std::vector<int>& touched = s.touched;
    touched.clear();
    s.pin_touched.clear();
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const ATOM_PLACE& place = m_atom_place[std::size_t(changes[k].first)];
        for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i) {
            const int net = m_pins[i].net;
            const std::uint32_t next = static_cast<std::uint32_t>(touched.size());
            const std::uint32_t at =
                k == 0 ? next
                       : static_cast<std::uint32_t>(std::find(touched.begin(), touched.end(), net) - touched.begin());
            s.pin_touched.push_back(at);
            if (at == next) touched.push_back(net);
        }
    }

    // Where the atoms were, and the port blocks they leave and take (a site
    // another atom of the move leaves has that atom's).
    std::vector<std::pair<int, MOLP_GID>>& before = s.before;
    before.clear();
    s.before_xy.clear();
    s.ports_before.clear();
    s.ports_after.clear();
    for (auto& [atom, site] : changes) {
        const ATOM_PLACE& place = m_atom_place[std::size_t(atom)];
        before.emplace_back(atom, place.site);
        s.before_xy.push_back({place.x, place.y});
        s.ports_before.push_back(place.port);
    }
    for (auto& [atom, site] : changes) {
        std::size_t j = 0;
        while (j < before.size() && before[j].second != site) ++j;
        s.ports_after.push_back(j < before.size() ? s.ports_before[j] : m_block[molp_gid_index(site)].port);
    }
    // While the move is tried only the tiles change, which the boxes are
    // measured from; the rest follows when it is taken.
    auto move_xy = [&](const std::vector<XY>& to_xy) {
        for (std::size_t k = 0; k < changes.size(); ++k) m_atom_xy[std::size_t(changes[k].first)] = to_xy[k];
    };
    // Port blocks whose demand changes, each once.
    std::vector<std::uint32_t>& blocks = s.blocks_touched;
    blocks.clear();
    for (std::size_t k = 0; k < changes.size(); ++k)
        for (const std::int32_t slot : {s.ports_after[k], s.ports_before[k]})
            if (slot >= 0 && std::find(blocks.begin(), blocks.end(), std::uint32_t(slot)) == blocks.end())
                blocks.push_back(std::uint32_t(slot));
    long overuse_before = 0, pressure_before = 0;
    s.block_overuse_before.clear();
    for (std::uint32_t b : blocks) {
        s.block_overuse_before.push_back(block_overuse(b));
        overuse_before += s.block_overuse_before.back();
        pressure_before += block_pressure(b);
    }
    move_xy(changes_xy);

    // Each touched net's box moved pin by pin from its edges and counts;
    // measured again only when an edge lost its last pin inwards.
    long wire_delta = 0;
    std::vector<NET_BOX>& fresh = s.fresh_box;
    std::vector<std::uint8_t>& exact = s.fresh_exact;
    fresh.resize(touched.size());
    exact.assign(touched.size(), 1);
    for (std::size_t t = 0; t < touched.size(); ++t) {
        fresh[t] = m_net_place[std::size_t(touched[t])].box();
        wire_delta -= net_cost(fresh[t]);
    }
    // The pins move atom by atom, in the order of the changes.
    for (std::size_t k = 0, j = 0; k < changes.size(); ++k) {
        const ATOM_PLACE& place = m_atom_place[std::size_t(changes[k].first)];
        const XY from = s.before_xy[k], to = changes_xy[k];
        for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i, ++j) {
            const std::uint32_t t = s.pin_touched[j];
            if (exact[t] == 0) continue;
            NET_BOX& box = fresh[t];
            const int pins = static_cast<int>(m_pins[i].pins);
            exact[t] = boxal_shift_box_axis(box.xmin, box.xmax, box.nxmin, box.nxmax, pins, from.x, to.x) &&
                       boxal_shift_box_axis(box.ymin, box.ymax, box.nymin, box.nymax, pins, from.y, to.y);
        }
    }
    for (std::size_t t = 0; t < touched.size(); ++t) {
        if (exact[t] == 0) compute_box(touched[t], fresh[t]);
        wire_delta += net_cost(fresh[t]);
    }
    const long timed_delta = timing_delta(s);
    wire_delta += timed_delta;

    // Port use can fall by no more than the touched blocks' overuse and
    // pressure: when even that fall leaves the move dearer than the draw
    // allows, it is turned down without counting the ports (most moves at
    // a wide window are). The draw is the one the full count would take.
    const long lower = wire_delta - m_overuse_weight * overuse_before - m_pressure_weight * pressure_before;
    double draw = -1.0;
    if (!probe && lower > 0) {
        if (temperature > 0.0) draw = draw_unit(s.rng);
        if (temperature <= 0.0 || draw >= std::exp(-double(lower) / temperature)) {
            move_xy(s.before_xy);
            return false;
        }
    }
    for (std::size_t k = 0; k < changes.size(); ++k) add_port_demand(changes[k].first, s.ports_before[k], -1);
    for (std::size_t k = 0; k < changes.size(); ++k) add_port_demand(changes[k].first, s.ports_after[k], 1);
    long overuse_after = 0, pressure_after = 0;
    // A block's ports are a hard limit: no move takes a block past them, or
    // further past them (a start that overfills some is drained by the
    // overuse's weight, never refilled).
    bool overfills = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const long over = block_overuse(blocks[i]);
        overfills = overfills || over > s.block_overuse_before[i];
        overuse_after += over;
        pressure_after += block_pressure(blocks[i]);
    }
    const long delta = wire_delta + m_overuse_weight * (overuse_after - overuse_before) +
                       m_pressure_weight * (pressure_after - pressure_before);
    s.last_delta = delta;
    s.last_evaluated = !overfills;
    bool accept = false;
    if (overfills) {
        ++s.overfilling;
    } else if (!probe) {
        if (delta <= 0) accept = true;
        else if (temperature > 0.0) accept = (draw >= 0.0 ? draw : draw_unit(s.rng)) < std::exp(-double(delta) / temperature);
    }
    if (!accept) {
        for (std::size_t k = 0; k < changes.size(); ++k) add_port_demand(changes[k].first, s.ports_after[k], -1);
        for (std::size_t k = 0; k < changes.size(); ++k) add_port_demand(changes[k].first, s.ports_before[k], 1);
        move_xy(s.before_xy);
        return false;
    }
    for (std::size_t i = 0; i < touched.size(); ++i) m_net_place[std::size_t(touched[i])].set_box(fresh[i]);
    for (auto& [atom, site] : before)
        if (m_block[molp_gid_index(site)].atom == atom) m_block[molp_gid_index(site)].atom = -1;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const auto [atom, site] = changes[k];
        m_block[molp_gid_index(site)].atom = atom;
        set_place(atom, site, changes_xy[k]);
        m_site_of_atom[std::size_t(atom)] = site;
        if (std::size_t(atom) < m_mover_of_atom.size())
            if (const int mover = m_mover_of_atom[std::size_t(atom)]; mover >= 0) {
                s.movers[mover].x = changes_xy[k].x;
                s.movers[mover].y = changes_xy[k].y;
            }
    }
    for (std::size_t i = 0; i < s.moved_conns.size(); ++i) m_conn_cost[s.moved_conns[i]] = s.moved_conn_cost[i];
    s.timing_cost += timed_delta;
    s.wirelength += wire_delta - timed_delta;
    s.overuse += overuse_after - overuse_before;
    s.pressure += pressure_after - pressure_before;
    s.cost += delta;
    if (new_slot >= 0) m_units[std::size_t(u)].slot = new_slot;
    return true;
}

std::vector<int> BOXAL_PLACER::movable_units() const
{
    std::vector<int> movable;
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        const UNIT& unit = m_units[u];
        const bool can_move = unit.atoms.size() > 1
                                  ? unit.choices() > 1
                                  : !m_allowed[std::size_t(unit.atoms.front())].constrained ||
                                        m_allowed[std::size_t(unit.atoms.front())].sites.size() > 1;
        if (can_move) movable.push_back(static_cast<int>(u));
    }
    return movable;
}

void BOXAL_PLACER::anneal(const OPTIONS& options, bool compact)
{
    const std::vector<int> movable = movable_units();
    if (movable.empty() || m_nets.empty()) return;
    refresh_timing();
    const int n = static_cast<int>(movable.size());
    const int max_rlim = std::max(m_fabric->get_nx(), m_fabric->get_ny());
    // A late placement only repairs what changed: a few moves per unit, a
    // cool start and a small window.
    const bool cool = options.refine;
    // A late placement tries 1.25 moves a unit at the default inner_num.
    constexpr double LATE_SHARE = 1.0 / 3.2;
    // Placed again against the wires a routing overused, as cool, with
    // 3 * inner_num tries a unit (those of the anneal's smallest window).
    // At 10^5 atoms on KVS160 two such refinements took the overuse after
    // the router's first iteration from 92,292 to 91,926 and 91,154 (its
    // second: 73,534, 73,160, 72,888), in 3 s each; started hotter (0.3 of
    // the cost per net, the temperature of the anneal's 3-tile window)
    // they left 95,045 and 94,359; weighing the routed excess 4 or 8 times
    // as much, or also lowering the fill targets of the blocks under it,
    // moved the overuse by under 1 % either way.
    const bool against_routing = cool && !m_routed_excess_across.empty();
    constexpr double AGAINST_ROUTING_SHARE = 3.0;
    // Moves grow with the units to the power 1.25 up to MOVES_KNEE units, and
    // beyond it in proportion, at that size's tries per unit, up to
    // LARGE_TRIES_KNEE units; from there the tries a unit (all of the anneal's
    // counts) grow as the units' multiple of LARGE_TRIES_KNEE to the power
    // LARGE_TRIES_GROWTH: twice at 10^5 units. The start (the relaxed one)
    // already draws a large design together, and at 10^5 atoms a count growing as
    // at 10^4 made the anneal alone take five minutes on a busy machine; but the
    // wire the router must find room for in the middle of a full die follows the
    // placement's quality. At 10^5 atoms on KVS160 (cores 7 to 9, load 6 to 12),
    // twice the tries a unit left 4 % less wirelength (984,054 against
    // 1,028,002), 3 % less overuse after the first routing iteration (89,254
    // against 92,292) and 20 % less after the ninth (17,857 against 22,264; the
    // work bound then stopped the eleventh with 13,736 left, where it had stopped
    // the tenth), for 412 s of processor time in the place stage instead of
    // 250 s. Spreading the design otherwise did no better: fill targets weighed 48
    // (or 0), a steeper wire map (from 0.45, slope 40, at most 80 times) or fill
    // targets lowered where the map is high left 1 to 9 % more overuse after the
    // first iteration, and from 4 % less to 9 % more after the ninth (with the
    // weight of an atom past its target raised there too, it does help: see
    // OPTIONS::fill_demand_exponent).
    constexpr double MOVES_PER_INNER_NUM = 2.0;
    constexpr double MOVES_GROWTH = 1.25;
    constexpr double MOVES_KNEE = 10000.0;
    constexpr double LARGE_TRIES_KNEE = 20000.0;
    constexpr double LARGE_TRIES_GROWTH = 0.43;
    const double inner_num =
        options.inner_num * std::pow(std::max(1.0, double(n) / LARGE_TRIES_KNEE), LARGE_TRIES_GROWTH);
    const double grown = std::min(double(n), MOVES_KNEE);
    const double scale = cool ? (against_routing ? AGAINST_ROUTING_SHARE : LATE_SHARE) * double(n)
                              : MOVES_PER_INNER_NUM * std::pow(grown, MOVES_GROWTH) * (double(n) / grown);
    const long moves_per_temperature = std::max(16L, static_cast<long>(inner_num * scale));
    // From the relaxed start, moves across the device are all turned down
    // (well under 1 % of the first temperature's at 10^4 atoms) and only
    // cost time: the window starts at the device's size to this power
    // (30 tiles of 100), which skips the same share of the temperatures
    // the window takes to shrink on every device.
    constexpr double COMPACT_START_WINDOW = 0.74;
    double rlim = cool      ? std::min(3, max_rlim)
                  : compact ? std::max(1.0, std::pow(double(max_rlim), COMPACT_START_WINDOW))
                            : max_rlim;

    // Starting temperature: a twentieth of the spread of the cost changes
    // of random moves within the first window from the start (measured, not
    // taken). The start already lays connected atoms out together: hotter,
    // the anneal first scatters it and then needs far more moves to do as
    // well.
    // From a large design's linear-order start (see connected_start), half
    // that: at 10^5 atoms its moves scatter the start's layout at 0.05 (on
    // KVS160, 891,804 tiles of wirelength at the anneal's end against
    // 844,503; on MDS200, 840,000 in 135.6 s against 830,787 in 100.2 s);
    // at a quarter it ended at 892,219 on KVS160.
    constexpr double START_SPREADS = 0.05;
    constexpr double LINEAR_START_SPREADS = 0.025;
    double temperature;
    if (cool) {
        temperature = 0.01 * double(std::max(1L, m_cost)) / double(m_nets.size());
    } else {
        double sum = 0.0, sum2 = 0.0;
        int measured = 0;
        for (int i = 0; i < n; ++i) {
            try_move(movable[std::size_t(random_below(n))], static_cast<int>(rlim), 0.0, true);
            ++m_moves;
            if (!m_last_evaluated) continue;
            const double d = double(m_last_delta);
            sum += d;
            sum2 += d * d;
            ++measured;
        }
        const double mean = measured > 0 ? sum / measured : 0.0;
        const double spread = measured > 1 ? std::sqrt(std::max(0.0, sum2 / measured - mean * mean)) : 1.0;
        temperature = (m_linear_start ? LINEAR_START_SPREADS : START_SPREADS) * std::max(spread, 1.0);
    }

    // Ends when the temperature is small beside the cost per net, or when
    // the cost has not improved by a thousandth for a few temperatures at
    // the smallest window.
    constexpr int MAX_TEMPERATURES = 1000;
    // The window may shrink from the device's size to one tile in about
    // WINDOW_TEMPERATURES temperatures whatever the device's size: a fixed
    // bound per temperature would add temperatures as the device grows. On
    // small devices it shrinks by at most a tenth a temperature.
    constexpr double WINDOW_TEMPERATURES = 30.0;
    const double min_window_factor = std::min(0.9, std::pow(double(max_rlim), -1.0 / WINDOW_TEMPERATURES));
    // While the window shrinks, the temperature falls with it as it would
    // by 0.95 a temperature beside a window shrinking by a tenth: the same
    // path of temperature against window on every device, in fewer steps
    // on large ones.
    const double window_cooling = std::pow(min_window_factor, std::log(0.95) / std::log(0.9));
    constexpr int STILL_TEMPERATURES = 4;
    // Once the window is down to one tile, moves only trade atoms between
    // neighbouring tiles, and a few do as well as many: at 10^4 atoms, a
    // third of the moves there gives up half a per cent of wirelength,
    // and saves a seventh of the anneal. Nor do they need more tries a
    // unit on a larger design: at most 3 * inner_num a unit, a third of
    // the count at 10^3 atoms (at 10^4, 12 tries a unit instead of 26
    // give up 0.06 % of wirelength).
    constexpr double SMALLEST_WINDOW_SHARE = 0.3;
    constexpr double SMALLEST_WINDOW_TRIES_PER_INNER_NUM = 3.0;
    const long moves_at_smallest_window =
        cool ? moves_per_temperature
             : std::max(16L, std::min(static_cast<long>(SMALLEST_WINDOW_SHARE * double(moves_per_temperature)),
                                      static_cast<long>(SMALLEST_WINDOW_TRIES_PER_INNER_NUM * inner_num * n)));
    // Port use beyond a block's capacity weighs more at each temperature
    // while there is some, up to OVERUSE_WEIGHT_CAP: light at first, so
    // that the anneal may pass through crowded blocks while it draws the
    // design together, then enough that it spreads the crowd out itself
    // while it still has the temperature and window to do it well. Left to
    // the pass after the anneal, the same overuse costs far more wire.
    constexpr double OVERUSE_WEIGHT_GROWTH = 1.25;
    constexpr long OVERUSE_WEIGHT_CAP = 1024;
    // The anneal starts from the wire demand of the start placement.
    if (update_congestion()) {
        rescore_wires();
        fill_by_demand();
    }
    long best_cost = m_cost;
    int still = 0;
    const int refresh_every = std::max(1, options.timing_refresh_temperatures);
    int since_refresh = 0;
    while (m_temperatures < MAX_TEMPERATURES) {
        ++m_temperatures;
        if (m_timing != nullptr && ++since_refresh > refresh_every) {
            // The best cost so far is taken at the new weights too.
            const long before = m_cost;
            refresh_timing();
            best_cost += m_cost - before;
            since_refresh = 1;
        }
        // Once the window is down to one tile the map stays as it is: moves
        // there only trade atoms between neighbouring tiles, and a map that
        // kept following them kept the cost falling by more than the stop
        // rule's thousandth (at 10^5 atoms, 64 temperatures instead of 36).
        // Under the full-design weights it follows them (at 10^5 atoms the
        // anneal took 61 temperatures either way): what the steep factor
        // weighs is the few tiles past the threshold, which the moves
        // between neighbouring tiles still change.
        if (m_temperatures > 1 && (rlim > 1.0 || m_congestion_to_end) && update_congestion()) {
            // As with the timing: the best cost so far at the new map too.
            const long before = m_cost;
            rescore_wires();
            fill_by_demand();
            best_cost += m_cost - before;
        }
        const long moves = rlim > 1.0 ? moves_per_temperature : moves_at_smallest_window;
        const long accepted = try_moves(movable, moves, static_cast<int>(rlim), temperature);
        const double rate = double(accepted) / double(moves);
        if (rate > 0.96) temperature *= 0.5;
        else if (rate > 0.8) temperature *= 0.9;
        else if (rlim > 1.0) temperature *= window_cooling;
        else if (rate > 0.15) temperature *= 0.95;
        else temperature *= 0.8;
        // The window follows the acceptance rate towards 0.44, but shrinks
        // by no more than min_window_factor a temperature: from the cool
        // start most moves are turned down, yet the few long ones taken are what draws the
        // design together; shrunk at once, the rest of the anneal only
        // shuffles atoms between neighbouring tiles.
        rlim = std::clamp(rlim * std::max(min_window_factor, 1.0 - 0.44 + rate), 1.0, double(max_rlim));
        BOXAL_PROGRESS::tick("place", [&] {
            // The window shrinks from the whole device to one tile over the
            // anneal: its logarithm is the share still to go.
            const double left = max_rlim > 1 ? std::log(rlim) / std::log(double(max_rlim)) : 0.0;
            char text[160];
            std::snprintf(text, sizeof text,
                          "temperature %d (%.3g), cost %.3g, accepted %.0f %%, window %.0f tiles, about %.0f %% done",
                          m_temperatures, temperature, double(m_cost), 100.0 * rate, rlim, 100.0 * (1.0 - left));
            std::string line(text);
            if (m_congestion_on) {
                std::snprintf(text, sizeof text, ", %ld tiles want more than %.0f %% of their wires (at most %.0f %%)",
                              m_congested_tiles, 100.0 * m_congestion_threshold, 100.0 * m_worst_demand);
                line += text;
            }
            return line;
        });
        if (m_overuse > 0 && m_overuse_weight < OVERUSE_WEIGHT_CAP) {
            // The best cost so far is taken at the new weight too, as if it
            // had the present overuse.
            const long weight = std::min(
                OVERUSE_WEIGHT_CAP,
                std::max(m_overuse_weight + 1, std::lround(double(m_overuse_weight) * OVERUSE_WEIGHT_GROWTH)));
            const long rise = (weight - m_overuse_weight) * m_overuse;
            m_overuse_weight = weight;
            m_cost += rise;
            best_cost += rise;
        }
        if (m_cost == 0 || temperature < 0.005 * double(m_cost) / double(m_nets.size())) break;
        if (double(m_cost) < 0.999 * double(best_cost)) {
            best_cost = m_cost;
            still = 0;
        } else if (rlim <= 1.0 && ++still >= STILL_TEMPERATURES) {
            break;
        }
        best_cost = std::min(best_cost, m_cost);
    }
    // Greedy rounds take only what does not cost: each free atom sent to the
    // middle of its nets (a few rounds, while they still move atoms), then
    // random moves between neighbouring tiles. Those find what they can in
    // a few dozen tries a unit whatever the design's size (at 10^4 atoms,
    // 40 a unit give up 0.05 % of wirelength against a temperature's
    // count, 86 a unit), so they are counted per unit.
    refresh_timing();
    greedy_rounds(options, movable, moves_per_temperature);
    // What follows (and what the placement reports) is the plain
    // wirelength.
    if (m_congestion_on) {
        m_congestion_on = false;
        rescore_wires();
    }
    BOXAL_PROGRESS::note("place", [&] {
        char text[160];
        std::snprintf(text, sizeof text, "annealed: %d temperatures, %ld moves, wirelength %ld, timing cost %ld",
                      m_temperatures, m_moves, m_wirelength, m_timing_cost);
        return std::string(text);
    });
}

void BOXAL_PLACER::greedy_rounds(const OPTIONS& options, const std::vector<int>& movable, long moves_cap)
{
    constexpr int MEDIAN_PASSES = 4;
    constexpr double GREEDY_TRIES_PER_INNER_NUM = 10.0;
    for (int pass = 0; pass < MEDIAN_PASSES; ++pass)
        if (median_pass(movable) == 0) break;
    const long n = static_cast<long>(movable.size());
    const long greedy_moves =
        std::min(moves_cap, std::max(16L, static_cast<long>(GREEDY_TRIES_PER_INNER_NUM * options.inner_num * double(n))));
    try_moves(movable, greedy_moves, 1, 0.0);
}

long BOXAL_PLACER::try_moves(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    if (moves_in_regions(movable)) return try_moves_in_regions(movable, count, rlim, temperature);
    // A move of a lone free atom reads, one after the other, its unit's
    // record, its atom's record, its pins, the target tile's sites, the
    // target site's block, the atom there and the boxes of the nets, all
    // scattered over memory: done one at a time, a move spends most of its
    // time waiting for them. So the moves are drawn a few ahead, and each
    // step fetches the next level of the moves to come while this one runs.
    // The target is fetched from where the atom was when it was drawn; the
    // move itself starts from where the atom is when it runs.
    const int n = static_cast<int>(movable.size());
    // On a large design, moves drawn over all units read the atoms', nets'
    // and sites' records all over memory, far more than the core's cache
    // holds, and each move waits for most of them. So the units are taken
    // in the order of the Hilbert curve over where they sit, and the
    // moves come in batches, each drawn from a stretch of that order: one
    // part of the device, whose records stay in cache for the batch. Each
    // batch starts half a stretch further along the curve than the last,
    // so that half its records are still in cache, and the sweep gives
    // every unit the same share of the draws.
    const bool batched = n > MOVE_WINDOW;
    std::vector<int> ordered;
    if (batched) {
        const std::uint32_t side = boxal_hilbert_side(m_fabric->get_nx(), m_fabric->get_ny());
        std::vector<std::pair<std::uint64_t, int>> keyed(movable.size());
        for (std::size_t i = 0; i < movable.size(); ++i) {
            const int unit = movable[i];
            const int atom = m_free_movers[std::size_t(unit)];
            const XY at = m_atom_xy[std::size_t(atom >= 0 ? atom : m_units[std::size_t(unit)].atoms.front())];
            keyed[i] = {boxal_hilbert_index(side, std::uint32_t(at.x), std::uint32_t(at.y)), unit};
        }
        std::sort(keyed.begin(), keyed.end());
        ordered.resize(keyed.size());
        for (std::size_t i = 0; i < keyed.size(); ++i) ordered[i] = keyed[i].second;
    }
    const std::vector<int>& units = batched ? ordered : movable;
    m_movers.resize(units.size());
    m_mover_of_atom.assign(m_atoms.size(), -1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        MOVER& mover = m_movers[i];
        mover.unit = units[i];
        mover.atom = m_free_movers[std::size_t(mover.unit)];
        if (mover.atom < 0) continue;
        const ATOM_PLACE& place = m_atom_place[std::size_t(mover.atom)];
        mover.sites = place.free_sites;
        mover.pin_begin = place.pin_begin;
        mover.x = place.x;
        mover.y = place.y;
        m_mover_of_atom[std::size_t(mover.atom)] = static_cast<int>(i);
    }
    m_serial.rng = m_rng;
    const long accepted = run_moves(m_serial, m_movers.data(), n, count, rlim, temperature);
    m_rng = m_serial.rng;
    fold(m_serial);
    return accepted;
}

long BOXAL_PLACER::run_moves(MOVE_STATE& s, MOVER* movers, int n, long count, int rlim, double temperature)
{
    constexpr long DEPTH = 5;
    s.movers = movers;
    const bool batched = n > MOVE_WINDOW;
    // Moves per batch: near MOVE_BATCH, and such that the call's moves
    // sweep the curve a whole number of times.
    long batch = 0;
    if (batched) {
        const long steps = (n + MOVE_WINDOW / 2 - 1) / (MOVE_WINDOW / 2);
        const long sweeps = std::max(1L, std::lround(double(count) / double(steps * MOVE_BATCH)));
        batch = std::max(1L, (count + sweeps * steps - 1) / (sweeps * steps));
    }
    MOVE_DRAW ring[DEPTH];
    const int ny = m_fabric->get_ny(), nx = m_fabric->get_nx();
    long accepted = 0;
    int window_start = 0;
    for (long i = -(DEPTH - 1); i < count; ++i) {
        if (const long k = i + 1; k >= 0 && k < count && ring[k % DEPTH].atom >= 0) {
            MOVE_DRAW& d = ring[k % DEPTH];
            if (d.to_in_bucket != nullptr) d.to = *d.to_in_bucket;
            d.target_known = true;
            if (d.to != MOLP_ILLEGAL_GID) {
                const BLOCK& block = m_block[molp_gid_index(d.to)];
                if (block.atom >= 0) __builtin_prefetch(&m_atom_place[std::size_t(block.atom)]);
                if (block.port >= 0) __builtin_prefetch(&m_ports[std::size_t(block.port)]);
            }
            const ATOM_PLACE& place = m_atom_place[std::size_t(d.atom)];
            for (std::uint32_t p = place.pin_begin; p < place.pin_end; ++p)
                __builtin_prefetch(&m_net_place[std::size_t(m_pins[p].net)]);
        }
        if (const long k = i + 2; k >= 0 && k < count && ring[k % DEPTH].atom >= 0) {
            // The target's block; where the tile's sites are not numbered
            // in a row, the site itself first.
            MOVE_DRAW& d = ring[k % DEPTH];
            const TILE_BUCKET bucket = *d.bucket;
            const std::uint32_t sites = bucket.count & ~CONSECUTIVE;
            d.to = MOLP_ILLEGAL_GID;
            d.to_in_bucket = nullptr;
            if (sites > 0) {
                const std::uint32_t at = std::uint32_t(d.pick % sites);
                if ((bucket.count & CONSECUTIVE) != 0) {
                    d.to = bucket.first + at;
                    __builtin_prefetch(&m_block[molp_gid_index(d.to)]);
                } else {
                    d.to_in_bucket = &d.sites->by_tile[bucket.first + at];
                    __builtin_prefetch(d.to_in_bucket);
                }
            }
            if (const std::int32_t port = m_atom_place[std::size_t(d.atom)].port; port >= 0)
                __builtin_prefetch(&m_ports[std::size_t(port)]);
        }
        if (const long k = i + 3; k >= 0 && k < count) {
            MOVE_DRAW& d = ring[k % DEPTH];
            const MOVER& mover = movers[d.slot];
            d.unit = mover.unit;
            d.atom = mover.atom;
            if (d.atom >= 0) {
                if (!s.bounded) {
                    d.dx = draw_below(s.rng, 2 * rlim + 1) - rlim;
                    d.dy = draw_below(s.rng, 2 * rlim + 1) - rlim;
                } else {
                    // The window within the region.
                    const int lo_x = std::max(-rlim, s.x0 - mover.x), hi_x = std::min(rlim, s.x1 - mover.x);
                    const int lo_y = std::max(-rlim, s.y0 - mover.y), hi_y = std::min(rlim, s.y1 - mover.y);
                    d.dx = lo_x + draw_below(s.rng, hi_x - lo_x + 1);
                    d.dy = lo_y + draw_below(s.rng, hi_y - lo_y + 1);
                }
                d.pick = draw_random(s.rng) >> 11;
                d.sites = mover.sites;
                const int x = std::clamp(mover.x + d.dx, 0, nx - 1), y = std::clamp(mover.y + d.dy, 0, ny - 1);
                d.at_x = mover.x;
                d.at_y = mover.y;
                d.tile_x = std::int16_t(x);
                d.tile_y = std::int16_t(y);
                d.target_known = false;
                d.bucket = &mover.sites->tiles[std::size_t(x) * ny + y];
                __builtin_prefetch(d.bucket);
                __builtin_prefetch(&m_atom_place[std::size_t(d.atom)]);
                __builtin_prefetch(&m_pins[mover.pin_begin]);
            }
        }
        if (const long k = i + 4; k >= 0 && k < count) {
            MOVE_DRAW& d = ring[k % DEPTH];
            if (!batched) {
                d.slot = draw_below(s.rng, n);
            } else {
                if (k == 0) window_start = draw_below(s.rng, n);
                else if (k % batch == 0) window_start = (window_start + MOVE_WINDOW / 2) % n;
                d.slot = window_start + draw_below(s.rng, MOVE_WINDOW);
                if (d.slot >= n) d.slot -= n;
            }
            __builtin_prefetch(&movers[d.slot]);
        }
        if (i < 0) continue;
        const MOVE_DRAW& d = ring[i % DEPTH];
        if (move_unit(s, d.unit, rlim, temperature, false, d.atom >= 0 ? &d : nullptr)) ++accepted;
        ++s.moves;
    }
    return accepted;
}

namespace {

// BODY over the blocked ranges of [FIRST, LAST) on oneTBB's threads; the
// hand-off to them and back is told to ThreadSanitizer, so that the caller
// may read what the bodies wrote once the call returns.
template <typename INDEX, typename BODY>
void boxal_parallel_for(INDEX first, INDEX last, INDEX grain, const BODY& body)
{
    if (!(first < last)) return;
    // oneTBB keeps a reference to this closure, never a copy made on one of
    // its threads.
    const auto each = [&body](const oneapi::tbb::blocked_range<INDEX>& range) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        body(range);
    };
    const PUT_PARALLEL_HAND_OFF hand_off;
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<INDEX>(first, last, grain), each);
}

} // namespace

bool BOXAL_PLACER::moves_in_regions(const std::vector<int>& movable) const
{
    constexpr int MIN_SIDE = 4 * REGION_STRIPS;
    return m_parallel_units > 0 && movable.size() >= m_parallel_units && m_ports_in_tiles &&
           m_fabric->get_nx() >= MIN_SIDE && m_fabric->get_ny() >= MIN_SIDE &&
           m_atoms.size() < std::size_t(std::numeric_limits<int>::max() / 2);
}

long BOXAL_PLACER::try_moves_in_regions(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    const double n = double(movable.size());
    const long rounds = std::max(1L, std::lround(double(count) / (ROUND_MOVES_PER_UNIT * n)));
    long accepted = 0;
    for (long r = 0; r < rounds; ++r) accepted += run_round(movable, count * (r + 1) / rounds - count * r / rounds, rlim, temperature);
    return accepted;
}

long BOXAL_PLACER::run_round(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    using oneapi::tbb::blocked_range;
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    const std::size_t atoms = m_atoms.size(), nets = m_nets.size();
    const int ghost = static_cast<int>(atoms); // atom a seen from outside its region: ghost + a
    // The cuts: strips of W tiles from a random offset on, the strip
    // before the first cut narrower (empty at offset 0).
    const int wx = (nx + REGION_STRIPS - 1) / REGION_STRIPS, wy = (ny + REGION_STRIPS - 1) / REGION_STRIPS;
    const int ox = random_below(wx), oy = random_below(wy);
    const std::uint64_t round_seed = next_random();
    const int sx = 1 + (nx - ox + wx - 1) / wx, sy = 1 + (ny - oy + wy - 1) / wy;
    const int regions = sx * sy;
    static_assert((REGION_STRIPS + 1) * (REGION_STRIPS + 1) <= 128, "a net's regions are kept in 128 bits");
    auto region_of = [&](XY at) {
        const int ix = at.x < ox ? 0 : (at.x - ox) / wx + 1, iy = at.y < oy ? 0 : (at.y - oy) / wy + 1;
        return ix * sy + iy;
    };
    if (m_net_pin_entry.size() != m_net_pins.size()) {
        // Per pin of a net, the atom's record of its pins on the net (at
        // its first listing on the net only).
        m_net_pin_entry.assign(m_net_pins.size(), NO_ENTRY);
        std::vector<std::uint32_t> seen(atoms, std::uint32_t(-1));
        for (std::size_t net = 0; net < nets; ++net)
            for (std::uint32_t i = m_net_place[net].pin_begin; i < m_net_place[net].pin_end; ++i) {
                const int a = m_net_pins[i];
                if (seen[std::size_t(a)] == net) continue;
                seen[std::size_t(a)] = std::uint32_t(net);
                const ATOM_PLACE& at = m_atom_place[std::size_t(a)];
                for (std::uint32_t p = at.pin_begin; p < at.pin_end; ++p)
                    if (m_pins[p].net == static_cast<int>(net)) {
                        m_net_pin_entry[i] = p;
                        break;
                    }
            }
    }
    m_round_region.resize(atoms);
    boxal_parallel_for<std::size_t>(0, atoms, 4096, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t a = range.begin(); a < range.end(); ++a) m_round_region[a] = std::uint16_t(region_of(m_atom_xy[a]));
    });

    // The lone free atoms by region, each region's along the Hilbert curve;
    // the other movable units move after the regions.
    const std::uint32_t side = boxal_hilbert_side(nx, ny);
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(movable.size());
    std::vector<int> others;
    for (int u : movable) {
        const int a = m_free_movers[std::size_t(u)];
        if (a < 0) {
            others.push_back(u);
            continue;
        }
        const XY at = m_atom_xy[std::size_t(a)];
        keyed.emplace_back((std::uint64_t(m_round_region[std::size_t(a)]) << 40) |
                               boxal_hilbert_index(side, std::uint32_t(at.x), std::uint32_t(at.y)),
                           u);
    }
    // By region, then each region's along the curve.
    std::vector<int> region_first(std::size_t(regions) + 1, 0);
    for (std::size_t i = 0; i < keyed.size(); ++i) ++region_first[std::size_t(keyed[i].first >> 40) + 1];
    for (int r = 0; r < regions; ++r) region_first[std::size_t(r) + 1] += region_first[std::size_t(r)];
    {
        std::vector<std::pair<std::uint64_t, int>> by_region(keyed.size());
        std::vector<int> next(region_first.begin(), region_first.end() - 1);
        for (const auto& key : keyed) by_region[std::size_t(next[std::size_t(key.first >> 40)]++)] = key;
        keyed.swap(by_region);
    }
    boxal_parallel_for<int>(0, regions, 1, [&](const blocked_range<int>& range) {
        for (int r = range.begin(); r < range.end(); ++r)
            std::sort(keyed.begin() + region_first[std::size_t(r)], keyed.begin() + region_first[std::size_t(r) + 1]);
    });
    m_movers.resize(keyed.size());
    m_mover_of_atom.assign(atoms, -1);
    boxal_parallel_for<std::size_t>(0, keyed.size(), 4096, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            MOVER& mover = m_movers[i];
            mover.unit = keyed[i].second;
            mover.atom = m_free_movers[std::size_t(mover.unit)];
            const ATOM_PLACE& place = m_atom_place[std::size_t(mover.atom)];
            mover.sites = place.free_sites;
            mover.pin_begin = place.pin_begin;
            mover.x = place.x;
            mover.y = place.y;
            m_mover_of_atom[std::size_t(mover.atom)] =
                static_cast<int>(i) - region_first[std::size_t(keyed[i].first >> 40)];
        }
    });

    // Each region's view of the nets that leave it: a copy of the net's
    // record over the region's own pins, with the box of those outside
    // (where they were when the round began) beside it, and with the
    // (block, sinks) pairs of the region's blocks; the pins of the
    // region's atoms on the net name the copy for the round. First each
    // net's regions (a bit each), then the copies of the nets that cross,
    // at places counted ahead, so that every net is set up on its own.
    struct REGION_SET {
        std::uint64_t bits[2] = {0, 0};
        void add(int r) { bits[r >> 6] |= std::uint64_t(1) << (r & 63); }
        int count() const { return std::popcount(bits[0]) + std::popcount(bits[1]); }
        // The region's place among those of the set.
        int place(int r) const
        {
            const std::uint64_t below = (std::uint64_t(1) << (r & 63)) - 1;
            return r < 64 ? std::popcount(bits[0] & below) : std::popcount(bits[0]) + std::popcount(bits[1] & below);
        }
    };
    std::vector<REGION_SET> net_regions(nets);
    boxal_parallel_for<std::size_t>(0, nets, 1024, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t n = range.begin(); n < range.end(); ++n) {
            REGION_SET set;
            for (std::uint32_t i = m_net_place[n].pin_begin; i < m_net_place[n].pin_end; ++i)
                set.add(m_round_region[std::size_t(m_net_pins[i])]);
            net_regions[n] = set;
        }
    });
    struct CROSSING {
        std::uint32_t net, first_copy, copies, first_pin, first_pair;
    };
    std::vector<CROSSING> crossing;
    const std::size_t net_pins = m_net_pins.size(), block_pairs = m_net_block_pairs.size();
    {
        std::uint32_t copies = 0, pins = static_cast<std::uint32_t>(net_pins), pairs = static_cast<std::uint32_t>(block_pairs);
        for (std::size_t n = 0; n < nets; ++n) {
            const int k = net_regions[n].count();
            if (k < 2) continue;
            const NET_PLACE& place = m_net_place[n];
            crossing.push_back({std::uint32_t(n), std::uint32_t(nets) + copies, std::uint32_t(k), pins, pairs});
            copies += std::uint32_t(k);
            pins += place.pin_end - place.pin_begin;
            // Room for a pair per pin in each region's slice.
            if (place.listed != 0 && place.pairs_inline == 0) pairs += place.pin_end - place.pin_begin;
        }
        m_net_place.resize(nets + copies);
        m_outside_box.resize(copies);
        m_net_pins.resize(pins);
        m_net_block_pairs.resize(pairs);
    }
    const NET_BOX empty{INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, 0, 0, 0};
    boxal_parallel_for<std::size_t>(0, crossing.size(), 64, [&](const blocked_range<std::size_t>& range) {
        std::vector<NET_BOX> region_box, before_box;
        std::vector<std::uint32_t> filled;
        for (std::size_t c = range.begin(); c < range.end(); ++c) {
            const CROSSING& x = crossing[c];
            const REGION_SET& set = net_regions[x.net];
            const NET_PLACE global = m_net_place[x.net];
            const std::size_t k = x.copies;
            // Each region's pins: their count and box.
            region_box.assign(k, empty);
            filled.assign(k, 0);
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i) {
                const int a = m_net_pins[i];
                const std::size_t r = std::size_t(set.place(m_round_region[std::size_t(a)]));
                ++filled[r];
                const XY xy = m_atom_xy[std::size_t(a)];
                region_box[r] = merge_boxes(region_box[r], {xy.x, xy.x, xy.y, xy.y, 1, 1, 1, 1});
            }
            // Outside each region: the boxes of the regions before it and
            // of those after it.
            before_box.assign(k + 1, empty);
            for (std::size_t r = 0; r < k; ++r) before_box[r + 1] = merge_boxes(before_box[r], region_box[r]);
            NET_BOX after = empty;
            for (std::size_t r = k; r-- > 0;) {
                m_outside_box[x.first_copy - nets + r] = merge_boxes(before_box[r], after);
                after = merge_boxes(after, region_box[r]);
            }
            std::uint32_t next_pin = x.first_pin, next_pair = x.first_pair;
            for (std::size_t r = 0; r < k; ++r) {
                NET_PLACE& copy = m_net_place[x.first_copy + r];
                copy = global;
                copy.pin_begin = next_pin;
                copy.pin_end = next_pin + filled[r];
                next_pin += filled[r];
                copy.pair_count = 0;
                if (copy.listed != 0 && copy.pairs_inline == 0) {
                    copy.pair_begin = next_pair;
                    next_pair += filled[r];
                }
                filled[r] = 0;
            }
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i) {
                const int a = m_net_pins[i];
                const std::size_t r = std::size_t(set.place(m_round_region[std::size_t(a)]));
                const std::uint32_t id = x.first_copy + std::uint32_t(r);
                m_net_pins[m_net_place[id].pin_begin + filled[r]++] = a;
                if (const std::uint32_t p = m_net_pin_entry[i]; p != NO_ENTRY) m_pins[p].net = static_cast<int>(id);
            }
            if (global.listed != 0) {
                const BLOCK_SINKS* from = global.pairs_inline != 0 ? global.pairs : m_net_block_pairs.data() + global.pair_begin;
                for (std::uint32_t j = 0; j < global.pair_count; ++j) {
                    NET_PLACE& copy = m_net_place[x.first_copy + std::uint32_t(set.place(region_of(m_port_xy[from[j].block])))];
                    BLOCK_SINKS* to = copy.pairs_inline != 0 ? copy.pairs : m_net_block_pairs.data() + copy.pair_begin;
                    to[copy.pair_count++] = from[j];
                }
            }
        }
    });
    // The same for the timed connections that leave a region: a copy on
    // each side, its far atom where it was when the round began (atom a's
    // ghost: atoms + a).
    const std::size_t conns = m_conn_atoms.size();
    struct CONN_REMAP {
        std::uint32_t at, conn; // a place in m_timed_conns, the connection there
        int atom;               // whose list it is in
    };
    std::vector<CONN_REMAP> conn_remaps;
    if (!m_timed_begin.empty()) {
        m_atom_xy.resize(2 * atoms);
        std::copy(m_atom_xy.begin(), m_atom_xy.begin() + std::ptrdiff_t(atoms), m_atom_xy.begin() + std::ptrdiff_t(atoms));
        for (std::size_t a = 0; a < atoms; ++a)
            for (std::uint32_t i = m_timed_begin[a]; i < m_timed_begin[a + 1]; ++i) {
                const std::uint32_t c = m_timed_conns[i];
                const auto [driver, sink] = m_conn_atoms[c];
                if (m_round_region[std::size_t(driver)] != m_round_region[std::size_t(sink)])
                    conn_remaps.push_back({i, c, static_cast<int>(a)});
            }
        m_conn_atoms.resize(conns + conn_remaps.size());
        m_conn_weight.resize(conns + conn_remaps.size());
        m_conn_cost.resize(conns + conn_remaps.size());
        boxal_parallel_for<std::size_t>(0, conn_remaps.size(), 4096, [&](const blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k < range.end(); ++k) {
                const auto [i, c, near] = conn_remaps[k];
                const auto [driver, sink] = m_conn_atoms[c];
                const std::uint32_t copy = std::uint32_t(conns + k);
                m_conn_atoms[copy] = {driver == near ? driver : ghost + driver, sink == near ? sink : ghost + sink};
                m_conn_weight[copy] = m_conn_weight[c];
                m_conn_cost[copy] = m_conn_cost[c];
                m_timed_conns[i] = copy;
            }
        });
    }

    // The regions' moves: each region its share of the round's by its
    // units, from its own stream.
    const long n = static_cast<long>(movable.size());
    m_region_states.resize(std::size_t(regions));
    std::vector<long> taken(std::size_t(regions), 0);
    for (int r = 0; r < regions; ++r) {
        MOVE_STATE& state = m_region_states[std::size_t(r)];
        const int ix = r / sy, iy = r % sy;
        state.bounded = true;
        state.x0 = ix == 0 ? 0 : ox + (ix - 1) * wx;
        state.x1 = std::min(nx - 1, ox + ix * wx - 1);
        state.y0 = iy == 0 ? 0 : oy + (iy - 1) * wy;
        state.y1 = std::min(ny - 1, oy + iy * wy - 1);
        state.rng = round_seed + 0xD1B54A32D192ED03ull * std::uint64_t(r + 1);
    }
    boxal_parallel_for<int>(0, regions, 1, [&](const blocked_range<int>& range) {
        for (int r = range.begin(); r < range.end(); ++r) {
            const int first = region_first[std::size_t(r)], units = region_first[std::size_t(r) + 1] - first;
            if (units == 0) continue;
            const long moves = count * units / n;
            taken[std::size_t(r)] =
                run_moves(m_region_states[std::size_t(r)], m_movers.data() + first, units, moves, rlim, temperature);
        }
    });

    // Back to one view: the pins and connections name the design's own
    // again, the nets that left a region are measured from where their
    // pins went and take the pairs of every region, and the totals follow
    // (what the regions counted for their copies replaced by the change
    // of the design's own).
    std::vector<long> crossing_delta(crossing.size(), 0);
    boxal_parallel_for<std::size_t>(0, crossing.size(), 64, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t c = range.begin(); c < range.end(); ++c) {
            const CROSSING& x = crossing[c];
            NET_PLACE& global = m_net_place[x.net];
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i)
                if (const std::uint32_t p = m_net_pin_entry[i]; p != NO_ENTRY) m_pins[p].net = static_cast<int>(x.net);
            const long before = net_cost(global.box());
            long delta = 0;
            for (std::uint32_t k = 0; k < x.copies; ++k) delta -= net_cost(m_net_place[x.first_copy + k].box()) - before;
            NET_BOX box;
            compute_box(static_cast<int>(x.net), box);
            global.set_box(box);
            crossing_delta[c] = delta + net_cost(box) - before;
            if (global.listed == 0) continue;
            BLOCK_SINKS* to = global.pairs_inline != 0 ? global.pairs : m_net_block_pairs.data() + global.pair_begin;
            std::uint32_t count_pairs = 0;
            for (std::uint32_t k = 0; k < x.copies; ++k) {
                const NET_PLACE& copy = m_net_place[x.first_copy + k];
                const BLOCK_SINKS* from = copy.pairs_inline != 0 ? copy.pairs : m_net_block_pairs.data() + copy.pair_begin;
                for (std::uint32_t j = 0; j < copy.pair_count; ++j) to[count_pairs++] = from[j];
            }
            global.pair_count = static_cast<std::uint16_t>(count_pairs);
        }
    });
    long wire_fix = std::accumulate(crossing_delta.begin(), crossing_delta.end(), 0L);
    long timing_fix = 0;
    for (std::size_t k = 0; k < conn_remaps.size(); ++k) {
        const auto [i, c, atom] = conn_remaps[k];
        m_timed_conns[i] = c;
        timing_fix -= m_conn_cost[conns + k] - m_conn_cost[c];
    }
    for (const CONN_REMAP& remap : conn_remaps) {
        const std::uint32_t c = remap.conn;
        const long now = conn_cost(c);
        timing_fix += now - m_conn_cost[c];
        m_conn_cost[c] = now;
    }
    m_net_place.resize(nets);
    m_net_pins.resize(net_pins);
    m_net_block_pairs.resize(block_pairs);
    m_conn_atoms.resize(conns);
    m_conn_weight.resize(conns);
    m_conn_cost.resize(conns);
    m_atom_xy.resize(atoms);
    long accepted = 0;
    for (int r = 0; r < regions; ++r) {
        fold(m_region_states[std::size_t(r)]);
        accepted += taken[std::size_t(r)];
    }
    m_wirelength += wire_fix;
    m_timing_cost += timing_fix;
    m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;

    // The other units, one after the other.
    m_mover_of_atom.assign(atoms, -1);
    const long other_moves = count * static_cast<long>(others.size()) / n;
    for (long i = 0; i < other_moves; ++i) {
        if (try_move(others[std::size_t(random_below(static_cast<int>(others.size())))], rlim, temperature)) ++accepted;
        ++m_moves;
    }
    return accepted;
}

void BOXAL_PLACER::reduce_overuse()
{
    if (m_overuse == 0) return;
    std::vector<int> crowded; // units with an atom in a block whose ports are overused
    std::vector<std::uint8_t> listed(m_units.size(), 0);
    // Overuse weighs twice as much each round, and the window widens every
    // third round: a move that frees a port is worth ever more wire, but
    // the cheap ways to free one are taken first.
    constexpr int ROUNDS = 24;
    for (int round = 0; round < ROUNDS && m_overuse > 0; ++round) {
        m_overuse_weight = std::min(m_overuse_weight * 2, 1L << 30);
        m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;
        crowded.clear();
        std::fill(listed.begin(), listed.end(), 0);
        for (std::size_t a = 0; a < m_atoms.size(); ++a) {
            const std::int32_t slot = m_block[molp_gid_index(m_site_of_atom[a])].port;
            const int u = m_unit_of_atom[a];
            if (slot < 0 || block_overuse(std::uint32_t(slot)) == 0 || listed[std::size_t(u)] != 0) continue;
            listed[std::size_t(u)] = 1;
            crowded.push_back(u);
        }
        if (crowded.empty()) break;
        const long tries = 64L * static_cast<long>(crowded.size());
        const int window = 2 << (round / 3);
        for (long i = 0; i < tries && m_overuse > 0; ++i) {
            try_move(crowded[std::size_t(random_below(static_cast<int>(crowded.size())))], window, 0.0);
            ++m_moves;
        }
    }
}

bool BOXAL_PLACER::resolve_overuse()
{
    reduce_overuse();
    if (m_overuse == 0) return true;
    const MOLP_PLACE_INFO* place = m_fabric->get_place_info();

    // What remains, by block type.
    std::map<std::string, std::pair<long, long>> by_type; // element name -> (blocks, ports over)
    for (std::uint32_t b = 0; b < m_ports.size(); ++b) {
        const long over = block_overuse(b);
        if (over == 0) continue;
        auto& entry = by_type[place->get_element_name(place->get_place_block(m_port_owner[b])->get_element_enum())];
        ++entry.first;
        entry.second += over;
    }
    std::string types;
    for (auto& [name, counts] : by_type)
        types += (types.empty() ? "" : ", ") + name + " (" + std::to_string(counts.second) + " in " +
                 std::to_string(counts.first) + (counts.first == 1 ? " block)" : " blocks)");
    post_cant_place("the design", "its nets need " + std::to_string(m_overuse) +
                                      " more block ports than the blocks they were placed in have: " + types);
    return false;
}

bool BOXAL_PLACER::run(KRB_ATOM_NETLIST* netlist, const OPTIONS& options)
{
    m_type_sites.clear();
    m_rng = options.seed;
    m_units.clear();
    m_moves = 0;
    m_overfilling_moves = 0;
    m_temperatures = 0;
    m_anneal_overuse = 0;
    m_linear_start = false;
    gather(netlist, {});
    // Atoms of a type the device has no site for at all are left out, with
    // a warning; everything else must find a site.
    const std::set<int> without_sites = build_type_sites();
    if (!without_sites.empty()) {
        if (options.report_left_out) post_left_out(without_sites);
        gather(netlist, without_sites);
    }
    if (m_fabric->get_nx() > MAX_GRID_SIDE || m_fabric->get_ny() > MAX_GRID_SIDE) {
        post_cant_place("the design", "the device's grid of " + std::to_string(m_fabric->get_nx()) + " x " +
                                          std::to_string(m_fabric->get_ny()) + " tiles is larger than the " +
                                          std::to_string(MAX_GRID_SIDE) + " tiles a side the placer handles");
        return false;
    }
    if (!legalise_chain_regions() || !build_allowed() || !build_units()) return false;
    take_preferred_sites();
    count_ports();
    m_free_movers.assign(m_units.size(), -1);
    m_atom_place.assign(m_atoms.size(), {});
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        ATOM_PLACE& place = m_atom_place[a];
        place.pin_begin = m_pin_begin[a];
        place.pin_end = m_pin_begin[a + 1];
        place.out_nets = m_out_nets_of_atom[a];
    }
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        const int a = m_units[u].atoms.front();
        const ALLOWED& allowed = m_allowed[std::size_t(a)];
        if (m_units[u].atoms.size() != 1 || allowed.constrained) continue;
        m_free_movers[u] = a;
        m_atom_place[std::size_t(a)].free_sites = &sites_of(allowed.type);
    }
    m_pressure_weight = std::max(1L, options.pressure_weight);
    m_parallel_units = options.region_units;
    m_net_pin_entry.clear();
    m_congestion_on = false;
    m_wire_supply_across.clear();
    m_wire_supply_along.clear();
    m_routed_excess_across = options.routed_excess_across;
    m_routed_excess_along = options.routed_excess_along;
    m_routed_excess_weight = std::max(0.0, options.routed_excess_weight);
    m_timing = options.timing;
    m_timing_tradeoff = std::max(0.0, options.timing_tradeoff);
    m_criticality_exponent = std::max(0.0, options.criticality_exponent);
    m_timing_refreshes = 0;
    m_timing_cost = 0;
    m_conn_begin.clear();
    m_conn_atoms.clear();
    m_conn_weight.clear();
    m_conn_cost.clear();
    m_timed_begin.clear();
    m_timed_conns.clear();
    m_delay_tiles.clear();
    // A design held to its share of the blocks weighs only the peaks of
    // its wire demand.
    m_congestion_to_end = set_port_targets(options);
    m_congestion_threshold =
        std::max(0.0, m_congestion_to_end ? options.full_congestion_threshold : options.congestion_threshold);
    m_congestion_slope = std::max(0.0, m_congestion_to_end ? options.full_congestion_slope : options.congestion_slope);
    m_congestion_max = std::max(1.0, m_congestion_to_end ? options.full_congestion_max : options.congestion_max);
    m_fill_demand_share = std::max(0.01, options.fill_demand_share);
    m_fill_demand_exponent = std::max(0.0, options.fill_demand_exponent);
    m_fill_demand_min = std::clamp(options.fill_demand_min, 0.0, 1.0);
    m_fill_demand_weight_exponent = std::max(0.0, options.fill_demand_weight_exponent);
    m_fill_demand_weight_max = std::max(1.0, options.fill_demand_weight_max);
    m_fill_follows_demand =
        m_congestion_to_end && (m_fill_demand_exponent > 0.0 || m_fill_demand_weight_exponent > 0.0);
    if (!initial_placement(options)) return false;
    m_start_wirelength = m_wirelength;
    if (options.random_only) return true;
    bool compact = false;
    if (options.connected_start && !options.refine) {
        connected_start();
        compact = relaxed_start();
    }
    // The anneal starts from blocks within their ports where it can: it
    // never fills a block past them, so whatever the start overfills only
    // drains as the overuse's weight grows.
    if (m_overuse > 0) {
        reduce_overuse();
        if (m_overuse == 0) {
            m_overuse_weight = 4;
            m_cost = m_wirelength + m_pressure_weight * m_pressure + m_timing_cost;
        }
    }
    BOXAL_PROGRESS::note("place", [&] {
        return std::string(options.quick ? "quick placement" : "start placement") + ": wirelength " +
               std::to_string(m_wirelength) + " (" + std::to_string(m_atoms.size()) + " atoms, " +
               std::to_string(m_nets.size()) + " nets)";
    });
    if (!options.quick) {
        anneal(options, compact);
    } else if (const std::vector<int> movable = movable_units(); !movable.empty() && !m_nets.empty()) {
        refresh_timing();
        greedy_rounds(options, movable, std::numeric_limits<long>::max());
    }
    m_anneal_overuse = m_overuse;
    return resolve_overuse();
}

void BOXAL_PLACER::write_locations() const
{
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const MOLP_GID site = m_site_of_atom[a];
        m_fitter->gande_device_place_atom_at_sub_location(m_fabric->get_x(site), m_fabric->get_y(site),
                                                          m_fabric->get_z(site), m_atoms[a]);
    }
}

void BOXAL_PLACER::write_floorplan(KRB_DFP_RESULT& result) const
{
    result.clear();
    BOXAL_BURIN_REGION_LIST* regions = BOXAL_LOCATION_CONSTRAINT::get_region_list();
    const int num_regions = regions != nullptr ? regions->get_num_regions() : 0;
    // The tiles the members of each region (and of its sub-regions) occupy.
    std::vector<RECT> extent(std::size_t(num_regions), {INT_MAX, INT_MAX, -1, -1});
    // Written back after the loop, which reads every region as it was.
    std::vector<std::tuple<int, int, int, int, int>> floating_places;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        int region = m_region_of_atom[a];
        if (region < 0 || region >= num_regions) continue;
        result.add_atom_zrg_id(m_atoms[a]->get_id(), region);
        const int x = m_fabric->get_x(m_site_of_atom[a]), y = m_fabric->get_y(m_site_of_atom[a]);
        // The depth bound keeps a faulty parent chain from looping.
        for (int depth = 0; region >= 0 && region < num_regions && depth < num_regions;
             region = regions->get_parent_id(region), ++depth) {
            RECT& e = extent[std::size_t(region)];
            e = {std::min(e.xmin, x), std::min(e.ymin, y), std::max(e.xmax, x), std::max(e.ymax, y)};
        }
    }
    for (int region = 0; region < num_regions; ++region) {
        const RECT& e = extent[std::size_t(region)];
        const bool has_members = e.xmax >= 0;
        const int width = regions->get_width(region), height = regions->get_height(region);
        const bool sized = width > 0 && height > 0;
        const int own_x = regions->get_origin_x(region), own_y = regions->get_origin_y(region);
        const bool has_own_origin = own_x >= 0 && own_y >= 0 && (sized || regions->is_xr_absolutely_locked(region));
        const auto box = m_region_box_origin.find(region);
        int x = -1, y = -1;
        if (has_own_origin) {
            x = own_x;
            y = own_y;
        } else if (box != m_region_box_origin.end()) {
            x = box->second.first;
            y = box->second.second;
        } else if (has_members) {
            x = e.xmin;
            y = e.ymin;
        }
        const bool placed = x >= 0;
        int placed_width = sized ? width : -1, placed_height = sized ? height : -1;
        if (!sized && has_members && placed) {
            placed_width = std::max(e.xmax - x + 1, 1);
            placed_height = std::max(e.ymax - y + 1, 1);
        }
        const int parent = regions->get_parent_id(region);
        auto record = KRB_DFP_RESULT::alloc_dfp_result_xr(
            regions->get_name(region), parent >= 0 ? regions->get_name(parent) : std::string(),
            placed ? "X" + std::to_string(x) + "_Y" + std::to_string(y) : std::string(), placed_width, placed_height,
            region, sized, regions->is_reserved(region));
        record->set_region_placed(placed);
        result.add_dfp_result_xr(std::move(record));
        // The place a floating region was given is its place from now on:
        // the later stages and the post-fit checks read it from the list.
        if (placed && regions->is_floating(region) && placed_width > 0 && placed_height > 0)
            floating_places.push_back({region, x, y, placed_width, placed_height});
    }
    for (const auto& [region, x, y, width, height] : floating_places)
        regions->writeback_dfp_region(region, x, y, width, height);
}
