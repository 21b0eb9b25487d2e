// Port legality: each block's input and output use against its capacity
// and target share, the fill targets of a design that fills the logic
// blocks, and the passes after the anneal that move atoms out of blocks
// whose ports are overused.
#include "fitter_boxal/boxal_placer_detail.h"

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
