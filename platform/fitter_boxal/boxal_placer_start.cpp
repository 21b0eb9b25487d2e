// Start placements: the random legal one, the connected start laid out
// breadth-first (or in boxal_linear_order) along a space-filling curve,
// the relaxed start that draws free atoms towards their nets and spreads
// them back over their sites, and the recount of the totals from the
// sites.
#include "fitter_boxal/boxal_placer_detail.h"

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
