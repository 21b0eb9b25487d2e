#include "fitter_boxal/boxal_router.h"

#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>

BOXAL_ROUTER::BOXAL_ROUTER(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays) : m_fabric(fabric)
{
    const MOLP_ROUTE_INFO* route = fabric->get_route_info();
    const std::size_t n = route != nullptr ? route->get_node_count() : 0;
    const MOLP_ROUTE_GRAPH* graph = route != nullptr ? route->get_route_graph(MOLP_GRAPH_ROUTING) : nullptr;
    m_base.assign(n, 1.0f);
    m_x.assign(n, 0);
    m_y.assign(n, 0);
    m_fanout_begin.assign(n + 1, 0);
    // Element delays relative to the cheapest element with a delay.
    std::vector<double> delay(n, -1.0);
    double cheapest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
        m_fanout_begin[i + 1] = m_fanout_begin[i] + static_cast<std::uint32_t>(element->get_fanout_size());
        if (delays == nullptr) continue;
        const GOU_DELAY d = delays->get_gid_delay(molp_router_gid(static_cast<std::uint32_t>(i)), MOLP_ILLEGAL_GID);
        const double value = d.get_max_rise();
        if (value > 0.0 && value < 1e29) {
            delay[i] = value;
            cheapest = std::min(cheapest, value);
        }
    }
    if (cheapest < std::numeric_limits<double>::max())
        for (std::size_t i = 0; i < n; ++i)
            if (delay[i] > 0.0) m_base[i] = static_cast<float>(delay[i] / cheapest);
    m_class.resize(n);
    std::map<std::pair<MOLP_ELEMENT, int>, std::uint16_t> classes;
    for (std::size_t i = 0; i < n; ++i) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
        m_x[i] = static_cast<std::int16_t>(element->get_x());
        m_y[i] = static_cast<std::int16_t>(element->get_y());
        const auto key = std::make_pair(element->get_element_enum(), element->get_direction());
        m_class[i] = classes.emplace(key, static_cast<std::uint16_t>(classes.size())).first->second;
    }
    m_num_classes = static_cast<int>(classes.size());
    m_fanout.resize(m_fanout_begin[n]);
    for (std::size_t i = 0; i < n; ++i) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
        std::uint32_t at = m_fanout_begin[i];
        for (int e = 0, ne = element->get_fanout_size(); e < ne; ++e)
            m_fanout[at++] = static_cast<int>(molp_gid_index(element->get_fanout(e)));
    }
    m_history.assign(n, 0.0f);
    m_occupancy.assign(n, 0);
    m_best.assign(n, std::numeric_limits<float>::infinity());
    m_previous.assign(n, -1);
    m_in_tree.assign(n, 0);
}

const BOXAL_ROUTER::LOOKAHEAD& BOXAL_ROUTER::lookahead_for(MOLP_GID owner)
{
    const std::vector<int>& inputs = m_fabric->get_input_nodes(owner);
    const MOLP_ROUTE_GRAPH* graph = m_fabric->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING);
    const MOLP_ELEMENT kind =
        graph->get_molp_route_element(static_cast<std::uint32_t>(inputs.front()))->get_element_enum();
    auto found = m_lookahead.find(kind);
    if (found != m_lookahead.end()) return found->second;
    LOOKAHEAD& table = m_lookahead[kind];
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    const int radius = table.radius = std::max(1, std::min(16, std::max(nx, ny)));
    const int side = 2 * radius + 1;
    table.cost.assign(std::size_t(m_num_classes) * side * side, std::numeric_limits<float>::infinity());

    // Sample blocks with inputs of this kind: the ones nearest to points on
    // a diagonal through the middle, so that each column and row near a
    // sample is seen at every offset from one sample or another.
    std::vector<MOLP_GID> samples;
    constexpr int SAMPLE_POINTS = 8;
    for (int k = 0; k < SAMPLE_POINTS; ++k) {
        const int px = std::clamp(nx / 2 - SAMPLE_POINTS / 2 + k, 0, nx - 1);
        const int py = std::clamp(ny / 2 - SAMPLE_POINTS / 2 + k, 0, ny - 1);
        MOLP_GID best = MOLP_ILLEGAL_GID;
        int best_distance = std::numeric_limits<int>::max();
        for (MOLP_GID site : m_fabric->get_sites()) {
            const MOLP_GID block = m_fabric->get_port_block(site);
            if (block == MOLP_ILLEGAL_GID) continue;
            const std::vector<int>& in = m_fabric->get_input_nodes(site);
            if (in.empty() ||
                graph->get_molp_route_element(static_cast<std::uint32_t>(in.front()))->get_element_enum() != kind)
                continue;
            const int distance = std::abs(m_fabric->get_x(block) - px) + std::abs(m_fabric->get_y(block) - py);
            if (distance < best_distance) {
                best_distance = distance;
                best = block;
            }
        }
        if (best != MOLP_ILLEGAL_GID && std::find(samples.begin(), samples.end(), best) == samples.end())
            samples.push_back(best);
    }

    // Fan-ins, for the backward searches.
    const std::size_t n = m_base.size();
    std::vector<std::uint32_t> fanin_begin(n + 1, 0);
    for (int to : m_fanout) ++fanin_begin[std::size_t(to) + 1];
    for (std::size_t i = 0; i < n; ++i) fanin_begin[i + 1] += fanin_begin[i];
    std::vector<int> fanin(m_fanout.size());
    {
        std::vector<std::uint32_t> fill(fanin_begin.begin(), fanin_begin.end() - 1);
        for (std::size_t from = 0; from < n; ++from)
            for (std::uint32_t e = m_fanout_begin[from]; e < m_fanout_begin[from + 1]; ++e)
                fanin[fill[std::size_t(m_fanout[e])]++] = static_cast<int>(from);
    }

    using ENTRY = std::pair<float, int>;
    for (MOLP_GID block : samples) {
        const int tx = m_fabric->get_x(block), ty = m_fabric->get_y(block);
        std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> heap;
        // m_best holds the cost from a node to the block, its own cost included.
        auto reach = [&](int node, float cost) {
            if (cost >= m_best[std::size_t(node)]) return;
            if (m_best[std::size_t(node)] == std::numeric_limits<float>::infinity()) m_touched.push_back(node);
            m_best[std::size_t(node)] = cost;
            heap.emplace(cost, node);
        };
        for (int node : m_fabric->get_input_nodes(block)) reach(node, m_base[std::size_t(node)]);
        while (!heap.empty()) {
            const auto [cost, node] = heap.top();
            heap.pop();
            if (cost > m_best[std::size_t(node)]) continue;
            const int dx = tx - m_x[std::size_t(node)], dy = ty - m_y[std::size_t(node)];
            float& cell = table.cost[(std::size_t(m_class[std::size_t(node)]) * side + std::size_t(dx + radius)) * side +
                                     std::size_t(dy + radius)];
            cell = std::min(cell, cost - m_base[std::size_t(node)]);
            for (std::uint32_t e = fanin_begin[std::size_t(node)]; e < fanin_begin[std::size_t(node) + 1]; ++e) {
                const int from = fanin[e];
                if (m_fabric->is_input_port(from)) continue;
                if (std::abs(tx - m_x[std::size_t(from)]) > radius || std::abs(ty - m_y[std::size_t(from)]) > radius)
                    continue;
                reach(from, cost + m_base[std::size_t(from)]);
            }
        }
        for (int node : m_touched) m_best[std::size_t(node)] = std::numeric_limits<float>::infinity();
        m_touched.clear();
    }
    // Beyond the square (and where it measured nothing): the cheapest cost
    // per tile seen at half the radius or further.
    float slope = std::numeric_limits<float>::infinity();
    for (int c = 0; c < m_num_classes; ++c)
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy) {
                const int distance = std::abs(dx) + std::abs(dy);
                const float cost =
                    table.cost[(std::size_t(c) * side + std::size_t(dx + radius)) * side + std::size_t(dy + radius)];
                if (2 * distance >= radius && cost < std::numeric_limits<float>::infinity())
                    slope = std::min(slope, cost / float(distance));
            }
    table.slope = slope < std::numeric_limits<float>::infinity() ? slope : 0.0f;
    return table;
}

float BOXAL_ROUTER::estimate(const LOOKAHEAD& table, int node, int tx, int ty) const
{
    const int dx = tx - m_x[std::size_t(node)], dy = ty - m_y[std::size_t(node)];
    const int r = table.radius, side = 2 * r + 1;
    const int cx = std::clamp(dx, -r, r), cy = std::clamp(dy, -r, r);
    const float cost =
        table.cost[(std::size_t(m_class[std::size_t(node)]) * side + std::size_t(cx + r)) * side + std::size_t(cy + r)];
    if (cost == std::numeric_limits<float>::infinity()) return table.slope * float(std::abs(dx) + std::abs(dy));
    return cost + table.slope * float(std::abs(dx) - std::abs(cx) + std::abs(dy) - std::abs(cy));
}

float BOXAL_ROUTER::node_cost(int node, double present_factor) const
{
    const std::size_t i = std::size_t(node);
    const int over = m_occupancy[i]; // what adding this net would overuse: one net per element
    const double present = 1.0 + present_factor * std::max(0, over);
    return static_cast<float>(m_base[i] * (1.0 + m_history[i]) * present);
}

void BOXAL_ROUTER::rip_up(int net_index)
{
    for (int node : m_net_nodes[std::size_t(net_index)]) {
        --m_occupancy[std::size_t(node)];
        m_in_tree[std::size_t(node)] = 0;
    }
    m_net_nodes[std::size_t(net_index)].clear();
    ROUTE& r = m_routes[std::size_t(net_index)];
    r.root = -1;
    r.edges.clear();
    r.sink_nodes.clear();
}

int BOXAL_ROUTER::search(int tag, const std::vector<int>& seeds, bool seeds_are_sources, MOLP_GID owner,
                         double present_factor, double astar_factor)
{
    const int tx = m_fabric->get_x(owner), ty = m_fabric->get_y(owner);
    const LOOKAHEAD& table = lookahead_for(owner);
    const float factor = static_cast<float>(astar_factor);
    auto estimate = [&](int node) { return factor * this->estimate(table, node, tx, ty); };
    using ENTRY = std::pair<float, int>; // estimated total, node: ties go to the lower node
    std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> heap;
    auto reach = [&](int node, float cost, int from) {
        if (cost >= m_best[std::size_t(node)]) return;
        if (m_best[std::size_t(node)] == std::numeric_limits<float>::infinity()) m_touched.push_back(node);
        m_best[std::size_t(node)] = cost;
        m_previous[std::size_t(node)] = from;
        heap.emplace(cost + estimate(node), node);
    };
    for (int node : seeds) {
        if (seeds_are_sources)
            reach(node, node_cost(node, present_factor), -1);
        else if (!m_fabric->is_input_port(node))
            reach(node, 0.0f, -1);
    }
    int found = -1;
    while (!heap.empty()) {
        const auto [f, node] = heap.top();
        heap.pop();
        const float g = m_best[std::size_t(node)];
        if (f > g + estimate(node) + 1e-4f) continue; // stale entry: reached again more cheaply
        if (m_fabric->is_input_port(node) && m_fabric->get_port_owner(node) == owner) {
            found = node;
            break;
        }
        for (std::uint32_t e = m_fanout_begin[std::size_t(node)], end = m_fanout_begin[std::size_t(node) + 1]; e < end;
             ++e) {
            const int next = m_fanout[e];
            if (m_fabric->is_input_port(next) && m_fabric->get_port_owner(next) != owner) continue;
            if (m_in_tree[std::size_t(next)] == tag) continue;
            reach(next, g + node_cost(next, present_factor), node);
        }
    }
    if (found >= 0) {
        // Keep the walk back: the caller takes the path before the reset.
        m_path.clear();
        for (int at = found; at >= 0 && m_in_tree[std::size_t(at)] != tag; at = m_previous[std::size_t(at)])
            m_path.push_back(at);
        m_path_attach = m_previous[std::size_t(m_path.back())];
    }
    for (int node : m_touched) {
        m_best[std::size_t(node)] = std::numeric_limits<float>::infinity();
        m_previous[std::size_t(node)] = -1;
    }
    m_touched.clear();
    return found;
}

bool BOXAL_ROUTER::route_net(int net_index, const BOXAL_NET& net, const std::vector<MOLP_GID>& site_of_atom,
                             double present_factor, const OPTIONS& options)
{
    ROUTE& r = m_routes[std::size_t(net_index)];
    r.net = net_index;
    const MOLP_GID driver_site = site_of_atom[std::size_t(net.driver)];
    const std::vector<int>& sources = m_fabric->get_output_nodes(driver_site);
    if (sources.empty()) return true; // the driver meets its sinks inside its block
    const int tag = net_index + 1;

    // Sinks grouped by the block they enter: one element serves all sinks of
    // a block. Nearest blocks first.
    std::map<MOLP_GID, std::vector<int>> groups; // port owner -> sink positions
    for (std::size_t s = 0; s < net.sinks.size(); ++s) {
        const MOLP_GID site = site_of_atom[std::size_t(net.sinks[s].first)];
        const std::vector<int>& inputs = m_fabric->get_input_nodes(site);
        if (inputs.empty()) continue; // enters without routing, inside the driver's block
        groups[m_fabric->get_port_owner(inputs.front())].push_back(static_cast<int>(s));
    }
    if (groups.empty()) return true;
    const int dx0 = m_fabric->get_x(driver_site), dy0 = m_fabric->get_y(driver_site);
    std::vector<std::pair<int, MOLP_GID>> order;
    for (auto& [owner, sinks] : groups) {
        order.emplace_back(std::abs(m_fabric->get_x(owner) - dx0) + std::abs(m_fabric->get_y(owner) - dy0), owner);
    }
    std::sort(order.begin(), order.end());

    std::vector<int>& held = m_net_nodes[std::size_t(net_index)];
    for (auto& [distance, owner] : order) {
        const bool from_sources = held.empty();
        const std::vector<int>& seeds = from_sources ? sources : held;
        const int found = search(tag, seeds, from_sources, owner, present_factor, options.astar_factor);
        if (found < 0) {
            m_unreachable_net = net_index;
            m_unreachable_sink = groups[owner].front();
            return false;
        }
        // Take the path into the tree, from where it attaches.
        if (m_path_attach < 0) r.root = m_path.back();
        int parent = m_path_attach;
        for (auto it = m_path.rbegin(); it != m_path.rend(); ++it) {
            if (parent >= 0) r.edges.emplace_back(parent, *it);
            held.push_back(*it);
            m_in_tree[std::size_t(*it)] = tag;
            ++m_occupancy[std::size_t(*it)];
            parent = *it;
        }
        for (int s : groups[owner]) r.sink_nodes.emplace_back(s, found);
    }
    return true;
}

bool BOXAL_ROUTER::route(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom,
                         const OPTIONS& options)
{
    std::fill(m_occupancy.begin(), m_occupancy.end(), 0);
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    std::fill(m_in_tree.begin(), m_in_tree.end(), 0);
    m_routes.assign(nets.size(), ROUTE());
    m_net_nodes.assign(nets.size(), {});
    m_overused.clear();
    m_unreachable_net = m_unreachable_sink = -1;
    m_iterations = 0;
    if (m_fabric->get_route_info() == nullptr) return nets.empty();

    double present_factor = options.first_present_factor;
    for (int iteration = 1; iteration <= options.max_iterations; ++iteration) {
        m_iterations = iteration;
        for (std::size_t n = 0; n < nets.size(); ++n) {
            bool reroute = iteration == 1;
            for (int node : m_net_nodes[n])
                if (m_occupancy[std::size_t(node)] > 1) reroute = true;
            if (!reroute) continue;
            rip_up(static_cast<int>(n));
            if (!route_net(static_cast<int>(n), nets[n], site_of_atom, present_factor, options))
                return false;
        }
        m_overused.clear();
        for (std::size_t i = 0; i < m_occupancy.size(); ++i)
            if (m_occupancy[i] > 1) {
                m_overused.push_back(static_cast<int>(i));
                m_history[i] += static_cast<float>(options.history_factor * (m_occupancy[i] - 1));
            }
        if (m_overused.empty()) return true;
        // Bounded, so that the history of the elements that stay shared
        // keeps its weight against the present overuse (left to grow
        // without bound, the present cost drowns it and the last few nets
        // trade the same elements back and forth).
        present_factor = std::min(present_factor * options.present_factor_growth, options.max_present_factor);
    }
    return false;
}
