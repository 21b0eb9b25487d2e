#include "fitter/holma/holma_p2c_route_search.h"

#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include "kfm_put/put_hand_off.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <limits>

namespace {

// The dive looks at no more elements than this.
constexpr std::uint64_t HP2CS_DIVE_VISITS = 1u << 16;
// A length no path reaches.
constexpr int HP2CS_NO_BOUND = std::numeric_limits<int>::max() / 4;
constexpr std::uint32_t HP2CS_UNREACHED = std::numeric_limits<std::uint32_t>::max();

// BOUND kept below 2^15 (a smaller lower bound is still one; -1 stays).
std::int16_t hp2cs_short(int bound) { return std::int16_t(std::min(bound, int(std::numeric_limits<std::int16_t>::max()))); }

// Per node: whether it has late fan-outs (bit 0) or fan-ins (bit 1); empty
// when the routing view has no late edges.
std::vector<std::uint8_t> hp2cs_late_flags(const MOLP_ROUTE_INFO* info, std::uint32_t nodes)
{
    std::vector<std::uint8_t> late;
    if (!info->has_late_edges()) return late;
    late.assign(nodes, 0);
    for (std::uint32_t node = 0; node < nodes; ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        const auto out = info->get_late_fanouts(gid);
        const auto in = info->get_late_fanins(gid);
        late[node] = std::uint8_t((out.first != out.second ? 1 : 0) | (in.first != in.second ? 2 : 0));
    }
    return late;
}

// Calls F with the node id of each fan-out (FANINS: fan-in) of NODE in
// GRAPH, in edge order (purely redundant edges included), then its late
// edges (the edges of the LABs' late ports) where LATE marks the node as
// having some.
template <typename F>
void hp2cs_each_neighbour(const MOLP_ROUTE_INFO* info, const MOLP_ROUTE_GRAPH* graph,
                          const std::vector<std::uint8_t>& late, std::uint32_t node, bool fanins, F f)
{
    const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
    if (e != nullptr) {
        const auto end = fanins ? graph->end_fanins(*e) : graph->end_fanouts(*e);
        for (auto at = fanins ? graph->begin_fanins(*e) : graph->begin_fanouts(*e); at != end; ++at)
            if (molp_is_router_id(*at)) f(molp_gid_index(*at));
    }
    if (late.empty() || (late[node] & (fanins ? 2 : 1)) == 0) return;
    const MOLP_GID gid = molp_router_gid(node);
    const auto [first, last] = fanins ? info->get_late_fanins(gid) : info->get_late_fanouts(gid);
    for (const MOLP_GID* at = first; at != last; ++at) f(molp_gid_index(*at));
}

// Hop distances from START over fan-outs (FANINS: to START over fan-ins).
void hp2cs_distances(const MOLP_ROUTE_INFO* info, const MOLP_ROUTE_GRAPH* graph,
                     const std::vector<std::uint8_t>& late, std::uint32_t start, bool fanins,
                     std::vector<std::uint32_t>& distance)
{
    const std::uint32_t nodes = graph->get_num_nodes();
    distance.assign(nodes, HP2CS_UNREACHED);
    std::vector<std::uint32_t> queue;
    queue.reserve(nodes);
    queue.push_back(start);
    distance[start] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t node = queue[head];
        const std::uint32_t next_distance = distance[node] + 1;
        hp2cs_each_neighbour(info, graph, late, node, fanins, [&](std::uint32_t next) {
            if (next >= nodes || distance[next] != HP2CS_UNREACHED) return;
            distance[next] = next_distance;
            queue.push_back(next);
        });
    }
}

// The landmark lower bound on d(A, B), from the landmark distances of A
// and B (COUNT from the landmarks, then COUNT to them); -1 when they show
// there is no path.
int hp2cs_lower_bound(const std::uint16_t* a, const std::uint16_t* b, std::size_t count)
{
    constexpr std::uint16_t far = HOLMA_P2C_ROUTE_LANDMARKS::FAR;
    int bound = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // d(A, B) >= d(L, B) - d(L, A); infinite when L reaches A, not B.
        if (a[k] != far) {
            if (b[k] == far) return -1;
            bound = std::max(bound, int(b[k]) - int(a[k]));
        }
        // d(A, B) >= d(A, L) - d(B, L); infinite when B reaches L, A not.
        if (b[count + k] != far) {
            if (a[count + k] == far) return -1;
            bound = std::max(bound, int(a[count + k]) - int(b[count + k]));
        }
    }
    return bound;
}

} // namespace

HOLMA_P2C_ROUTE_LANDMARKS::HOLMA_P2C_ROUTE_LANDMARKS(const MOLP_ROUTE_INFO* route_info,
                                                     const MOLP_ROUTE_GRAPH* graph, int count, int goal_count)
{
    if (route_info == nullptr || graph == nullptr || graph->get_num_nodes() == 0 || count <= 0) return;
    m_nodes = graph->get_num_nodes();
    const std::vector<std::uint8_t> late = hp2cs_late_flags(route_info, m_nodes);
    const std::vector<std::uint8_t> goal_rows = build_goals(route_info, graph, late, goal_count);
    // Landmarks come from the elements that reach, and are reached from, a
    // well-connected seed (the first element from the middle of the node
    // range on with two fan-ins and two fan-outs): between them every
    // distance is finite.
    std::uint32_t seed = m_nodes / 2;
    for (std::uint32_t i = 0; i < m_nodes; ++i) {
        const std::uint32_t node = (m_nodes / 2 + i) % m_nodes;
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        if (e != nullptr && e->get_fanout_size() >= 2 && e->get_fanin_size() >= 2) {
            seed = node;
            break;
        }
    }
    std::vector<std::uint32_t> from, to;
    tbb::parallel_invoke([&] { hp2cs_distances(route_info, graph, late, seed, false, from); },
                         [&] { hp2cs_distances(route_info, graph, late, seed, true, to); });
    // Landmarks spread along the edge of the die: per landmark, the
    // candidate (a wire-like element: two fan-ins and two fan-outs) nearest
    // to the next of COUNT points evenly spaced around the candidates'
    // bounding box. Distances then grow steadily away from each, which
    // makes the bounds tight.
    std::vector<std::uint32_t> candidates;
    int low_x = std::numeric_limits<int>::max(), low_y = low_x, high_x = std::numeric_limits<int>::min(),
        high_y = high_x;
    for (std::uint32_t node = 0; node < m_nodes; ++node) {
        if (from[node] == HP2CS_UNREACHED || to[node] == HP2CS_UNREACHED) continue;
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        if (e == nullptr || e->get_fanout_size() < 2 || e->get_fanin_size() < 2) continue;
        candidates.push_back(node);
        low_x = std::min(low_x, e->get_x());
        high_x = std::max(high_x, e->get_x());
        low_y = std::min(low_y, e->get_y());
        high_y = std::max(high_y, e->get_y());
    }
    std::vector<std::vector<std::uint16_t>> columns;
    const long long width = candidates.empty() ? 0 : high_x - low_x, height = candidates.empty() ? 0 : high_y - low_y;
    for (int k = 0; k < count && !candidates.empty(); ++k) {
        // The point at k / count of the way round, from the low corner.
        long long along = (2 * (width + height) * k) / count;
        long long px = low_x, py = low_y;
        if (along <= width) px += along;
        else if ((along -= width) <= height) px = high_x, py += along;
        else if ((along -= height) <= width) px = high_x - along, py = high_y;
        else py = high_y - (along - width);
        std::uint32_t best = HP2CS_UNREACHED;
        long long best_gap = std::numeric_limits<long long>::max();
        for (const std::uint32_t node : candidates) {
            const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
            const long long gap = std::llabs(e->get_x() - px) + std::llabs(e->get_y() - py);
            if (gap < best_gap) {
                best = node;
                best_gap = gap;
            }
        }
        if (std::find(m_landmarks.begin(), m_landmarks.end(), int(best)) != m_landmarks.end()) continue;
        tbb::parallel_invoke([&] { hp2cs_distances(route_info, graph, late, best, false, from); },
                             [&] { hp2cs_distances(route_info, graph, late, best, true, to); });
        // Distances that do not fit the table's 16 bits would leave a
        // bound that is no longer exact: stop at such a landmark.
        bool fits = true;
        for (std::uint32_t node = 0; node < m_nodes && fits; ++node)
            fits = (from[node] == HP2CS_UNREACHED || from[node] < FAR) && (to[node] == HP2CS_UNREACHED || to[node] < FAR);
        if (!fits) break;
        m_landmarks.push_back(int(best));
        std::vector<std::uint16_t> column(2 * std::size_t(m_nodes));
        for (std::uint32_t node = 0; node < m_nodes; ++node) {
            column[2 * std::size_t(node)] = from[node] == HP2CS_UNREACHED ? FAR : std::uint16_t(from[node]);
            column[2 * std::size_t(node) + 1] = to[node] == HP2CS_UNREACHED ? FAR : std::uint16_t(to[node]);
        }
        columns.push_back(std::move(column));
    }
    // Node-major: a node's distances, the goal landmarks' after the
    // landmarks', lie together, in one cache line when they fit one (rows
    // of 8, 16 or a multiple of 32 half-words from a 64-byte boundary).
    const std::size_t k_count = m_landmarks.size();
    std::size_t stride = 2 * k_count + (m_goals.size() + 1) / 2;
    stride = stride <= 8 ? 8 : stride <= 16 ? 16 : (stride + 31) / 32 * 32;
    m_stride = stride;
    m_storage.assign(std::size_t(m_nodes) * stride + 32, FAR);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(m_storage.data()) % 64;
    m_rows = m_storage.data() + (misalignment == 0 ? 0 : (64 - misalignment) / sizeof(std::uint16_t));
    for (std::uint32_t node = 0; node < m_nodes; ++node) {
        std::uint16_t* at = m_rows + std::size_t(node) * stride;
        for (std::size_t k = 0; k < k_count; ++k) {
            at[k] = columns[k][2 * std::size_t(node)];
            at[k_count + k] = columns[k][2 * std::size_t(node) + 1];
        }
        if (!m_goals.empty())
            std::memcpy(at + 2 * k_count, goal_rows.data() + std::size_t(node) * m_goals.size(), m_goals.size());
    }
}

std::vector<std::uint8_t> HOLMA_P2C_ROUTE_LANDMARKS::build_goals(const MOLP_ROUTE_INFO* route_info,
                                                                 const MOLP_ROUTE_GRAPH* graph,
                                                                 const std::vector<std::uint8_t>& late, int goal_count)
{
    std::vector<std::uint8_t> rows;
    if (goal_count <= 0) return rows;
    int low_x = std::numeric_limits<int>::max(), low_y = low_x, high_x = std::numeric_limits<int>::min(),
        high_y = high_x;
    for (std::uint32_t node = 0; node < m_nodes; ++node) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        low_x = std::min(low_x, e->get_x());
        high_x = std::max(high_x, e->get_x());
        low_y = std::min(low_y, e->get_y());
        high_y = std::max(high_y, e->get_y());
    }
    // Per tile on the edge of the die, its sink with the most fan-ins (the
    // lowest node id among equals), keyed by its position round the edge.
    const long long width = high_x - low_x, height = high_y - low_y;
    std::map<long long, std::pair<int, std::uint32_t>> best; // position: fan-ins, node
    for (std::uint32_t node = 0; node < m_nodes; ++node) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        const int x = e->get_x(), y = e->get_y();
        if (x != low_x && x != high_x && y != low_y && y != high_y) continue;
        if (e->get_fanout_size_incl_purely_redundant_edges() != 0 || (!late.empty() && (late[node] & 1) != 0)) continue;
        int fanins = 0;
        hp2cs_each_neighbour(route_info, graph, late, node, true, [&](std::uint32_t) { ++fanins; });
        if (fanins == 0) continue;
        long long position;
        if (y == low_y) position = x - low_x;
        else if (x == high_x) position = width + (y - low_y);
        else if (y == high_y) position = width + height + (high_x - x);
        else position = 2 * width + height + (high_y - y);
        const auto [at, inserted] = best.try_emplace(position, fanins, node);
        if (!inserted && fanins > at->second.first) at->second = {fanins, node};
    }
    if (best.empty()) return rows;
    std::vector<std::uint32_t> tiles;
    for (const auto& [position, chosen] : best) tiles.push_back(chosen.second);
    const std::size_t wanted = std::min(tiles.size(), std::size_t(goal_count));
    for (std::size_t k = 0; k < wanted; ++k) m_goals.push_back(int(tiles[k * tiles.size() / wanted]));
    // Node-major, a node's distances together; the columns are worked out
    // a batch at a time so that they take no more than that much memory
    // besides the table.
    const std::size_t stride = m_goals.size();
    rows.assign(std::size_t(m_nodes) * stride, GOAL_FAR);
    constexpr std::size_t batch = 8;
    std::vector<std::vector<std::uint32_t>> columns(batch);
    for (std::size_t first = 0; first < stride; first += batch) {
        const std::size_t last = std::min(stride, first + batch);
        const auto body = [&](std::size_t k) {
            const PUT_PARALLEL_HAND_OFF::BODY hand_off;
            hp2cs_distances(route_info, graph, late, std::uint32_t(m_goals[k]), true, columns[k - first]);
        };
        {
            const PUT_PARALLEL_HAND_OFF hand_off;
            tbb::parallel_for(first, last, body);
        }
        for (std::size_t k = first; k < last; ++k)
            for (std::uint32_t node = 0; node < m_nodes; ++node)
                // Unreachable (HP2CS_UNREACHED) or that far: GOAL_FAR.
                rows[std::size_t(node) * stride + k] =
                    std::uint8_t(std::min<std::uint32_t>(columns[k - first][node], GOAL_FAR));
    }
    return rows;
}

HOLMA_P2C_ROUTE_SEARCH::HOLMA_P2C_ROUTE_SEARCH(const MOLP_ROUTE_INFO* route_info, const MOLP_ROUTE_GRAPH* graph,
                                               std::shared_ptr<const HOLMA_P2C_ROUTE_LANDMARKS> landmarks)
    : m_route_info(route_info), m_graph(graph), m_landmarks(std::move(landmarks))
{
}

void HOLMA_P2C_ROUTE_SEARCH::refresh_mask(const std::unordered_set<MOLP_GID>& blocked)
{
    const std::uint32_t nodes = m_graph->get_num_nodes();
    if (m_node.size() != nodes) {
        m_node.assign(nodes, NODE{});
        m_search = 0;
    } else if (m_mask_ready && blocked == m_mask_set) {
        return;
    } else {
        for (NODE& node : m_node) node.blocked = 0;
    }
    m_mask_set = blocked;
    m_mask_ready = true;
    for (const MOLP_GID location : blocked) {
        if (molp_is_router_id(location)) {
            // A routing gid: that element (a wire is at its own gid; a
            // block port taken by a route is blocked alone).
            if (molp_gid_index(location) < nodes) m_node[molp_gid_index(location)].blocked = 1;
            continue;
        }
        // A block's port elements follow each other in gid order; its late
        // ports (a LAB's) follow every other element.
        for (MOLP_GID port = m_route_info->get_first_port_gid(location);
             port != MOLP_ILLEGAL_GID && molp_gid_index(port) < nodes && m_route_info->get_blc_place_block_gid(port) == location;
             port = molp_router_gid(molp_gid_index(port) + 1))
            m_node[molp_gid_index(port)].blocked = 1;
        for (const MOLP_GID port : m_route_info->get_late_port_gids(location))
            if (molp_gid_index(port) < nodes) m_node[molp_gid_index(port)].blocked = 1;
    }
}

bool HOLMA_P2C_ROUTE_SEARCH::is_blocked(int node, const std::unordered_set<MOLP_GID>& blocked)
{
    if (m_graph == nullptr || node < 0 || std::uint32_t(node) >= m_graph->get_num_nodes()) return false;
    refresh_mask(blocked);
    return m_node[std::size_t(node)].blocked != 0;
}

bool HOLMA_P2C_ROUTE_SEARCH::start(int source, int destination, const std::unordered_set<MOLP_GID>& blocked,
                                   std::vector<int>& path)
{
    path.clear();
    m_last_visits = 0;
    if (m_graph == nullptr || m_route_info == nullptr) return false;
    const std::uint32_t nodes = m_graph->get_num_nodes();
    if (source < 0 || destination < 0 || std::uint32_t(source) >= nodes || std::uint32_t(destination) >= nodes)
        return false;
    refresh_mask(blocked);
    if (m_node[std::size_t(source)].blocked != 0) return false;
    if (m_back_reached_in.size() != nodes) {
        m_late = hp2cs_late_flags(m_route_info, nodes);
        m_back_reached_in.assign(nodes, 0);
        m_back_distance.assign(nodes, 0);
        m_come_in.assign(nodes, 0);
        m_come.assign(nodes, 0);
        m_dive_in.assign(nodes, 0);
        m_dive_depth.assign(nodes, 0);
        m_search = 0;
    }
    if (++m_search == 0) {
        for (NODE& node : m_node) node.reached_in = node.to_go_in = 0;
        for (auto* stamps : {&m_back_reached_in, &m_come_in, &m_dive_in})
            std::fill(stamps->begin(), stamps->end(), 0);
        m_search = 1;
    }
    m_queue.clear();
    m_queue.push_back(source);
    m_node[std::size_t(source)].reached_in = m_search;
    m_node[std::size_t(source)].from = -1;
    return true;
}

void HOLMA_P2C_ROUTE_SEARCH::trace_path(int destination, std::vector<int>& path) const
{
    for (int node = destination; node != -1; node = m_node[std::size_t(node)].from) path.push_back(node);
    std::reverse(path.begin(), path.end());
}

bool HOLMA_P2C_ROUTE_SEARCH::find_one_sided(int source, int destination, const std::unordered_set<MOLP_GID>& blocked,
                                            std::vector<int>& path)
{
    if (!start(source, destination, blocked, path)) return false;
    bool reached = false;
    for (std::size_t head = 0; head < m_queue.size(); ++head) {
        const int node = m_queue[head];
        ++m_last_visits;
        if (node == destination) {
            reached = true;
            break;
        }
        hp2cs_each_neighbour(m_route_info, m_graph, m_late, std::uint32_t(node), false, [&](std::uint32_t next) {
            if (m_node[next].reached_in == m_search || m_node[next].blocked != 0) return;
            m_node[next].reached_in = m_search;
            m_node[next].from = node;
            m_queue.push_back(int(next));
        });
    }
    if (!reached) return false;
    trace_path(destination, path);
    return !path.empty();
}

int HOLMA_P2C_ROUTE_SEARCH::lower_bound_from_source(std::uint32_t node) const
{
    const std::size_t count = m_source_distances.size() / 2;
    if (int(node) == m_source || count == 0) return 0;
    return hp2cs_lower_bound(m_source_distances.data(), m_landmarks->of(node), count);
}

int HOLMA_P2C_ROUTE_SEARCH::lower_bound_to_destination(std::uint32_t node) const
{
    // The elements round the destination have theirs from the start; the
    // others are further than m_end_radius, which the goal landmarks'
    // bounds need.
    if (int(node) == m_destination) return 0;
    int bound = landmark_bound_to_destination(node);
    if (bound < 0) return bound;
    bound = std::max(bound, m_end_radius + 1);
    // d(v, t) >= d(v, G) - X, with GOAL_FAR (unreachable or further) still
    // a lower bound on d(v, G).
    const std::uint8_t* goal = m_goal_columns.empty() ? nullptr : m_landmarks->goal_distances_of(node);
    for (std::size_t k = 0; k < m_goal_columns.size(); ++k)
        bound = std::max(bound, int(goal[m_goal_columns[k]]) - m_goal_offsets[k]);
    return bound;
}

int HOLMA_P2C_ROUTE_SEARCH::landmark_bound_to_destination(std::uint32_t node) const
{
    const std::size_t count = m_destination_distances.size() / 2;
    if (int(node) == m_destination || count == 0) return 0;
    return hp2cs_lower_bound(m_landmarks->of(node), m_destination_distances.data(), count);
}

std::uint16_t HOLMA_P2C_ROUTE_SEARCH::one_step_distance(std::uint32_t end, bool fanins, std::size_t column) const
{
    // Every path from END runs through one of its fan-outs W (FANINS: into
    // END through a fan-in), so d(END, v) >= d(L, v) - (max d(L, W) - 1):
    // that maximum less one serves as END's distance, as long as every
    // neighbour has one.
    int largest = -1;
    bool bounded = true;
    hp2cs_each_neighbour(m_route_info, m_graph, m_late, end, fanins, [&](std::uint32_t next) {
        const std::uint16_t d = m_landmarks->of(next)[column];
        if (d == HOLMA_P2C_ROUTE_LANDMARKS::FAR) bounded = false;
        else largest = std::max(largest, int(d));
    });
    return bounded && largest >= 0 ? std::uint16_t(std::max(largest - 1, 0)) : HOLMA_P2C_ROUTE_LANDMARKS::FAR;
}

void HOLMA_P2C_ROUTE_SEARCH::choose_goals(int source, int destination, bool steered)
{
    m_goal_columns.clear();
    m_goal_offsets.clear();
    m_end_radius = -1;
    if (!steered) return;
    // The elements within a few hops of the destination, level by level
    // over fan-ins, blocked ones included, while they are few.
    // Their distances go in the bound's cache (NODE::to_go), finished below.
    m_node[std::size_t(destination)].to_go_in = m_search;
    m_node[std::size_t(destination)].to_go = 0;
    m_end_levels.assign(1, 0);
    m_end_nodes.assign(1, destination);
    while (m_end_levels.size() <= std::size_t(END_RADIUS)) {
        const std::size_t first = m_end_levels.back(), last = m_end_nodes.size();
        if (first == last || last > END_NODES) break;
        const int distance = int(m_end_levels.size());
        for (std::size_t at = first; at < last; ++at)
            hp2cs_each_neighbour(m_route_info, m_graph, m_late, std::uint32_t(m_end_nodes[at]), true,
                                 [&](std::uint32_t previous) {
                                     if (m_node[previous].to_go_in == m_search) return;
                                     m_node[previous].to_go_in = m_search;
                                     m_node[previous].to_go = hp2cs_short(distance);
                                     m_end_nodes.push_back(int(previous));
                                 });
        m_end_levels.push_back(last);
        m_last_visits += last - first;
    }
    // Levels 0 .. m_end_radius are complete: d(v, t) > m_end_radius for
    // every other element.
    m_end_radius = int(m_end_levels.size()) - 1;
    m_end_levels.push_back(m_end_nodes.size());
    choose_goal_columns(source);
    // Within m_end_radius the bound is the distance, or the landmarks'
    // where they show the blocked elements lengthen it (never -1: the
    // element reaches the destination).
    for (const int node : m_end_nodes)
        m_node[std::size_t(node)].to_go = hp2cs_short(
            std::max(int(m_node[std::size_t(node)].to_go), landmark_bound_to_destination(std::uint32_t(node))));
}

void HOLMA_P2C_ROUTE_SEARCH::choose_goal_columns(int source)
{
    if (m_landmarks->goal_count() == 0) return;
    constexpr std::uint8_t far = HOLMA_P2C_ROUTE_LANDMARKS::GOAL_FAR;
    const std::size_t goals = std::size_t(m_landmarks->goal_count());
    const std::uint8_t* at_source = m_landmarks->goal_distances_of(std::uint32_t(source));
    // Per goal landmark G: an upper bound X on d(t, G) - what d(v, t) -
    // d(v, G) can fall short of. Every path from an element v further than
    // b hops into t enters level b (the elements b hops from t) at some u,
    // so d(v, t) >= d(v, u) + b >= d(v, G) - (d(u, G) - b): X is the
    // smallest over the complete levels b of the largest d(u, G) - b (the
    // level's elements must all reach G). The landmarks whose bound at the
    // source is largest steer the search.
    std::vector<int> offsets(goals, std::numeric_limits<int>::max());
    std::vector<int> largest(goals);
    for (int level = 0; level <= m_end_radius; ++level) {
        std::fill(largest.begin(), largest.end(), -1);
        for (std::size_t at = m_end_levels[std::size_t(level)]; at < m_end_levels[std::size_t(level) + 1]; ++at) {
            const std::uint8_t* row = m_landmarks->goal_distances_of(std::uint32_t(m_end_nodes[at]));
            for (std::size_t k = 0; k < goals; ++k)
                largest[k] = row[k] == far || largest[k] == int(far) ? int(far) : std::max(largest[k], int(row[k]));
        }
        for (std::size_t k = 0; k < goals; ++k)
            if (largest[k] >= 0 && largest[k] != int(far)) offsets[k] = std::min(offsets[k], largest[k] - level);
    }
    std::vector<std::pair<int, std::size_t>> ranked;
    for (std::size_t k = 0; k < goals; ++k)
        if (offsets[k] != std::numeric_limits<int>::max()) ranked.emplace_back(int(at_source[k]) - offsets[k], k);
    const std::size_t keep = std::min(ranked.size(), GOAL_LANDMARKS_PER_SEARCH);
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(keep), ranked.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    m_goal_offsets.clear();
    for (std::size_t i = 0; i < keep; ++i) {
        m_goal_columns.push_back(std::uint32_t(ranked[i].second));
        m_goal_offsets.push_back(offsets[ranked[i].second]);
    }
}

int HOLMA_P2C_ROUTE_SEARCH::dive(int source, int destination)
{
    // From the source, in order of depth plus landmark bound to the
    // destination, at most HP2CS_DIVE_VISITS elements: the depth at which
    // the destination is first queued (a path of that length exists), or
    // a length no path reaches.
    const std::uint32_t search = m_search;
    std::size_t lowest = 0;
    int found = HP2CS_NO_BOUND;
    const auto queue = [&](std::uint32_t node, int depth) {
        if (m_dive_in[node] == search) return;
        m_dive_in[node] = search;
        if (m_node[node].to_go_in != search) {
            m_node[node].to_go_in = search;
            m_node[node].to_go = hp2cs_short(lower_bound_to_destination(node));
        }
        if (m_node[node].to_go < 0) return;
        m_dive_depth[node] = depth;
        const std::size_t key = std::size_t(depth + m_node[node].to_go);
        if (key >= m_buckets.size()) m_buckets.resize(key + 1);
        m_buckets[key].push_back(int(node));
        lowest = std::min(lowest, key);
    };
    queue(std::uint32_t(source), 0);
    std::uint64_t visits = 0;
    while (found == HP2CS_NO_BOUND && visits < HP2CS_DIVE_VISITS) {
        while (lowest < m_buckets.size() && m_buckets[lowest].empty()) ++lowest;
        if (lowest >= m_buckets.size()) break;
        const std::uint32_t node = std::uint32_t(m_buckets[lowest].back());
        m_buckets[lowest].pop_back();
        ++visits;
        const int depth = m_dive_depth[node] + 1;
        hp2cs_each_neighbour(m_route_info, m_graph, m_late, node, false, [&](std::uint32_t next) {
            if (m_node[next].blocked != 0 || found != HP2CS_NO_BOUND) return;
            if (int(next) == destination) found = depth;
            queue(next, depth);
        });
    }
    for (std::vector<int>& bucket : m_buckets) bucket.clear();
    m_last_visits += visits;
    return found;
}

bool HOLMA_P2C_ROUTE_SEARCH::find(int source, int destination, const std::unordered_set<MOLP_GID>& blocked,
                                  std::vector<int>& path)
{
    if (!start(source, destination, blocked, path)) return false;
    if (source == destination) {
        m_last_visits = 1;
        path.push_back(source);
        return true;
    }
    if (m_node[std::size_t(destination)].blocked != 0) return false; // never entered
    const std::uint32_t search = m_search;
    // The tables take a few breadth-first searches of the whole graph to
    // build: worth it once the searches have been many.
    if (m_landmarks == nullptr && ++m_plain_finds > PLAIN_FINDS)
        m_landmarks = std::make_shared<const HOLMA_P2C_ROUTE_LANDMARKS>(m_route_info, m_graph);
    const bool steered = m_landmarks != nullptr && m_landmarks->count() > 0 &&
                         m_landmarks->node_count() == m_graph->get_num_nodes();
    const std::size_t count = steered ? std::size_t(m_landmarks->count()) : 0;
    m_source = source;
    m_destination = destination;
    m_source_distances.assign(2 * count, HOLMA_P2C_ROUTE_LANDMARKS::FAR);
    m_destination_distances.assign(2 * count, HOLMA_P2C_ROUTE_LANDMARKS::FAR);
    if (steered) {
        const std::uint16_t* source_at = m_landmarks->of(std::uint32_t(source));
        const std::uint16_t* destination_at = m_landmarks->of(std::uint32_t(destination));
        std::copy(source_at, source_at + 2 * count, m_source_distances.begin());
        std::copy(destination_at, destination_at + 2 * count, m_destination_distances.begin());
        // A source no landmark reaches (a block output: no fan-ins) is one
        // step before its fan-outs, a destination that reaches none (no
        // fan-outs) one step after its fan-ins.
        for (std::size_t k = 0; k < count; ++k) {
            if (source_at[k] == HOLMA_P2C_ROUTE_LANDMARKS::FAR)
                m_source_distances[k] = one_step_distance(std::uint32_t(source), false, k);
            if (destination_at[count + k] == HOLMA_P2C_ROUTE_LANDMARKS::FAR)
                m_destination_distances[count + k] = one_step_distance(std::uint32_t(destination), true, count + k);
        }
    }
    // The landmarks may show there is no path before any work round the
    // destination.
    if (steered && landmark_bound_to_destination(std::uint32_t(source)) < 0) return false;
    choose_goals(source, destination, steered);
    // The landmark bounds, worked out once per node and search (-1: no
    // path through the node, by the landmarks).
    const auto to_go = [&](std::uint32_t node) {
        if (m_node[node].to_go_in != search) {
            m_node[node].to_go_in = search;
            m_node[node].to_go = hp2cs_short(lower_bound_to_destination(node));
        }
        return m_node[node].to_go;
    };
    const auto come = [&](std::uint32_t node) {
        if (m_come_in[node] != search) {
            m_come_in[node] = search;
            m_come[node] = lower_bound_from_source(node);
        }
        return m_come[node];
    };
    if (to_go(std::uint32_t(source)) < 0) return false;
    // No element of a shortest path lies further than `longest` from both
    // ends together.
    const int longest = steered ? dive(source, destination) : HP2CS_NO_BOUND;
    m_back_queue.clear();
    m_back_queue.push_back(destination);
    m_back_reached_in[std::size_t(destination)] = search;
    m_back_distance[std::size_t(destination)] = 0;
    // m_queue[forward_begin, forward_end) holds the source side's last
    // complete level (distance `ahead`), in the plain search's order;
    // m_back_queue[back_begin, back_end) the destination side's (distance
    // `behind`).
    std::size_t forward_begin = 0, forward_end = 1, back_begin = 0, back_end = 1;
    int ahead = 0, behind = 0;
    bool met = false;
    while (!met) {
        if (forward_begin == forward_end || back_begin == back_end) return false; // one side ran dry: no path
        if (forward_end - forward_begin <= back_end - back_begin) {
            for (std::size_t at = forward_begin; at < forward_end; ++at) {
                const int node = m_queue[at];
                ++m_last_visits;
                hp2cs_each_neighbour(m_route_info, m_graph, m_late, std::uint32_t(node), false, [&](std::uint32_t next) {
                    if (m_node[next].reached_in == search || m_node[next].blocked != 0) return;
                    const int bound = to_go(next);
                    if (bound < 0 || ahead + 1 + bound > longest) return;
                    m_node[next].reached_in = search;
                    m_node[next].from = node;
                    m_queue.push_back(int(next));
                    if (m_back_reached_in[next] == search) met = true;
                });
            }
            forward_begin = forward_end;
            forward_end = m_queue.size();
            ++ahead;
        } else {
            for (std::size_t at = back_begin; at < back_end; ++at) {
                const int node = m_back_queue[at];
                ++m_last_visits;
                hp2cs_each_neighbour(m_route_info, m_graph, m_late, std::uint32_t(node), true, [&](std::uint32_t previous) {
                    if (m_back_reached_in[previous] == search || m_node[previous].blocked != 0) return;
                    const int bound = come(previous);
                    if (bound < 0 || behind + 1 + bound > longest) return;
                    m_back_reached_in[previous] = search;
                    m_back_distance[previous] = behind + 1;
                    m_back_queue.push_back(int(previous));
                    if (m_node[previous].reached_in == search) met = true;
                });
            }
            back_begin = back_end;
            back_end = m_back_queue.size();
            ++behind;
        }
    }
    // The sides were apart until this level: the shortest paths have
    // ahead + behind edges, and the source side's nodes at distance `ahead`
    // on one are those at distance `behind` from the destination.
    const int length = ahead + behind;
    m_level.clear();
    for (std::size_t at = forward_begin; at < forward_end; ++at) {
        const std::size_t node = std::size_t(m_queue[at]);
        if (m_back_reached_in[node] == search && m_back_distance[node] == behind) m_level.push_back(int(node));
    }
    for (int distance = ahead; distance < length && m_node[std::size_t(destination)].reached_in != search; ++distance) {
        const int remaining = length - distance - 1;
        m_next_level.clear();
        for (const int node : m_level) {
            ++m_last_visits;
            hp2cs_each_neighbour(m_route_info, m_graph, m_late, std::uint32_t(node), false, [&](std::uint32_t next) {
                if (m_node[next].reached_in == search || m_back_reached_in[next] != search ||
                    m_back_distance[next] != remaining)
                    return;
                m_node[next].reached_in = search;
                m_node[next].from = node;
                m_next_level.push_back(int(next));
            });
        }
        m_level.swap(m_next_level);
    }
    if (m_node[std::size_t(destination)].reached_in != search) return false;
    trace_path(destination, path);
    return !path.empty();
}
