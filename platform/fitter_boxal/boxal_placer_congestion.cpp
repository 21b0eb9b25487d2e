// The congestion map: the routing wires each tile has along its row and
// its column, the wire the nets' boxes want of them, the factors a net's
// wirelength takes across the tiles that want more than they have, the
// wires a routing attempt overused, and the fill targets that follow the
// map.
#include "fitter_boxal/boxal_placer_detail.h"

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
