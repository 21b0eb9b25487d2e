// Site and block legality: the site tables of the atoms' types (and the
// tiles kept for LUTRAMs), each atom's allowed sites from its location
// constraint, preferred sites, reserved regions, carry chains and their
// shared regions, and the units of atoms that move together with the
// slots they may take.
#include "fitter_boxal/boxal_placer_detail.h"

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
