// Move generation: drawing a unit's target within the move window (a lone
// atom's site, a group's or a carry chain's slot), the move's cost change
// from the nets' boxes, ports and timing, and taking it or turning it
// down.
#include "fitter_boxal/boxal_placer_detail.h"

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
