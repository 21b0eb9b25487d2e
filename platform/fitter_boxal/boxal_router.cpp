#include "fitter_boxal/boxal_router.h"
#include "fitter_boxal/boxal_progress.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_put/put_hand_off.h"
#include "vlg_molp/molp_route_info.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>
#include <unordered_map>
#include <utility>

namespace {

// A clock: the net of a clock buffer or of a PLL's clock output, or one
// that reaches a clock input.
bool is_clock_net(const BOXAL_NET& net)
{
    if (net.oterm != nullptr) {
        if (net.oterm->get_port_type() == DB_PLL_CLK_OUT) return true;
        const KRB_ATOM_NODE* driver = net.oterm->get_node();
        if (driver != nullptr && driver->get_type_info().has_kind(KRB_KIND_CLKBUF)) return true;
    }
    for (const auto& [sink, iterm] : net.sinks) {
        if (iterm == nullptr) continue;
        const DB_INPUT_PORT_TYPE type = iterm->get_port_type();
        if (type == DB_CLK || type == DB_CLOCK0 || type == DB_PLL_REFCLK) return true;
    }
    return false;
}

// The nodes of a net's tree by coarse cell of the grid, as their places in
// the tree's list, so that the nodes near a target are found without reading
// the whole tree: a net of thousands of loads read its tree of tens of
// thousands of nodes for each of its sink blocks.
class BOXAL_ROUTER_TREE_CELLS {
public:
    // Takes in the nodes HELD gained since the last call.
    template <class XY> void add(const std::vector<int>& held, const XY& xy)
    {
        for (; m_indexed < held.size(); ++m_indexed) {
            const auto [x, y] = xy(held[m_indexed]);
            m_cells[key(cell(x), cell(y))].push_back(static_cast<int>(m_indexed));
        }
    }
    // Appends to OUT the nodes of HELD within Manhattan distance REACH of
    // (TX, TY), in HELD's order: what a scan of HELD would find.
    template <class XY>
    void near(const std::vector<int>& held, const XY& xy, int tx, int ty, int reach, std::vector<int>& out)
    {
        m_found.clear();
        auto consider = [&](int position) {
            const auto [x, y] = xy(held[std::size_t(position)]);
            if (std::abs(x - tx) + std::abs(y - ty) <= reach) m_found.push_back(position);
        };
        const long cx0 = cell(tx - reach), cx1 = cell(tx + reach), cy0 = cell(ty - reach), cy1 = cell(ty + reach);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > static_cast<long>(m_cells.size())) {
            for (const auto& [k, positions] : m_cells)
                for (int position : positions) consider(position);
        } else {
            for (long cx = cx0; cx <= cx1; ++cx)
                for (long cy = cy0; cy <= cy1; ++cy)
                    if (auto found = m_cells.find(key(cx, cy)); found != m_cells.end())
                        for (int position : found->second) consider(position);
        }
        std::sort(m_found.begin(), m_found.end());
        for (int position : m_found) out.push_back(held[std::size_t(position)]);
    }

private:
    static constexpr int CELL = 8;
    static long cell(int v) { return v >= 0 ? v / CELL : -1 - (-1 - v) / CELL; }
    static std::uint64_t key(long cx, long cy)
    {
        return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint64_t(std::uint32_t(cy));
    }
    std::unordered_map<std::uint64_t, std::vector<int>> m_cells;
    std::size_t m_indexed = 0;
    std::vector<int> m_found;
};

// The search's open list as a 4-ary heap, least (estimated total, node)
// first: half the levels of a binary heap, a node's children in one or two
// cache lines, and one comparison of integers each. Entries equal in both
// are one node reached twice at the same estimate, of which only the
// cheaper is not stale, so the order of the pops is the order of the keys
// whatever the heap.
template <class ENTRY> bool heap_before(const ENTRY& a, const ENTRY& b) { return a.key < b.key; }

// The key of NODE at estimated total F (zero or more).
std::uint64_t heap_key(float f, int node)
{
    return (std::uint64_t(std::bit_cast<std::uint32_t>(f)) << 32) | std::uint64_t(std::uint32_t(node));
}

template <class ENTRY> void heap_push(std::vector<ENTRY>& heap, const ENTRY& entry)
{
    std::size_t at = heap.size();
    heap.push_back(entry);
    ENTRY* const h = heap.data();
    while (at > 0) {
        const std::size_t parent = (at - 1) / 4;
        if (!heap_before(entry, h[parent])) break;
        h[at] = h[parent];
        at = parent;
    }
    h[at] = entry;
}

// Puts ENTRY at AT of the N entries from H, or below it where its children
// go first.
template <class ENTRY> void heap_sift_down(ENTRY* h, std::size_t n, std::size_t at, const ENTRY& entry)
{
    for (;;) {
        const std::size_t first = 4 * at + 1;
        if (first >= n) break;
        std::size_t least = first;
        const std::size_t end = std::min(first + 4, n);
        for (std::size_t c = first + 1; c < end; ++c) least = heap_before(h[c], h[least]) ? c : least;
        if (!heap_before(h[least], entry)) break;
        h[at] = h[least];
        at = least;
    }
    h[at] = entry;
}

// Makes HEAP a heap in place, sifting each parent down from the last: linear
// in its size where sorting it is not.
template <class ENTRY> void heap_make(std::vector<ENTRY>& heap)
{
    const std::size_t n = heap.size();
    for (std::size_t at = n > 1 ? (n - 2) / 4 + 1 : 0; at-- > 0;) heap_sift_down(heap.data(), n, at, ENTRY(heap[at]));
}

template <class ENTRY> ENTRY heap_pop(std::vector<ENTRY>& heap)
{
    const ENTRY top = heap.front();
    const ENTRY last = heap.back();
    heap.pop_back();
    if (!heap.empty()) heap_sift_down(heap.data(), heap.size(), 0, last);
    return top;
}

} // namespace

BOXAL_ROUTER::BOXAL_ROUTER(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays)
    : m_view(std::make_shared<BOXAL_ROUTE_VIEW>(fabric, delays)), m_fabric(fabric)
{
    init();
}

BOXAL_ROUTER::BOXAL_ROUTER(std::shared_ptr<BOXAL_ROUTE_VIEW> view)
    : m_view(std::move(view)), m_fabric(m_view->get_fabric())
{
    init();
}

struct BOXAL_ROUTER::WORKERS {
    tbb::enumerable_thread_specific<WORKER> local;
};

BOXAL_ROUTER::~BOXAL_ROUTER() = default;

void BOXAL_ROUTER::release_search_state()
{
    BOXAL_BIG_VECTOR<float>().swap(m_history);
    BOXAL_BIG_VECTOR<NODE_STATE>().swap(m_node);
    BOXAL_BIG_VECTOR<int>().swap(m_clock_use);
    BOXAL_BIG_VECTOR<char>().swap(m_hot);
    BOXAL_BIG_VECTOR<char>().swap(m_keep);
    std::vector<int>().swap(m_hot_nodes);
    std::vector<int>().swap(m_constrained_for);
    std::vector<int>().swap(m_hard_for);
    std::vector<std::vector<int>>().swap(m_net_nodes);
    m_serial = WORKER{};
    m_workers.reset();
    m_node_regions = nullptr;
    m_view.reset();
}

void BOXAL_ROUTER::init()
{
    m_workers = std::make_unique<WORKERS>();
    const std::size_t n = m_view->get_node_count();
    m_history.assign(n, 0.0f);
    // The costs and counts are set by each route().
    m_node.clear();
    m_node.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        NODE_STATE state;
        state.place = m_view->get_place(static_cast<int>(i));
        m_node.push_back(state);
    }
    m_clock_use.assign(n, 0);
    m_keep.assign(n, 0);
    m_hot.assign(n, 0);
}

void BOXAL_ROUTER::rip_up(int net_index)
{
    const bool clock = m_clock_net[std::size_t(net_index)] != 0;
    for (int node : m_net_nodes[std::size_t(net_index)]) {
        --m_node[std::size_t(node)].occupancy;
        if (clock) --m_clock_use[std::size_t(node)];
        if (m_node[std::size_t(node)].in_tree == net_index + 1) m_node[std::size_t(node)].in_tree = 0;
    }
    m_net_nodes[std::size_t(net_index)].clear();
    ROUTE& r = m_routes[std::size_t(net_index)];
    r.root = -1;
    r.edges.clear();
    r.sink_nodes.clear();
}

void BOXAL_ROUTER::go_back(std::vector<SAVED_NET>& saved)
{
    for (const SAVED_NET& was : saved) rip_up(was.net);
    for (SAVED_NET& was : saved) {
        const std::size_t n = std::size_t(was.net);
        for (int node : was.nodes) {
            NODE_STATE& state = m_node[std::size_t(node)];
            ++state.occupancy;
            state.in_tree = was.net + 1;
            if (m_clock_net[n] != 0) ++m_clock_use[std::size_t(node)];
        }
        m_net_nodes[n] = std::move(was.nodes);
        m_routes[n] = std::move(was.route);
    }
}

bool BOXAL_ROUTER::rip_up_shared_branches(int net_index)
{
    ROUTE& r = m_routes[std::size_t(net_index)];
    std::vector<int>& held = m_net_nodes[std::size_t(net_index)];
    if (r.root < 0 || r.sink_nodes.empty()) return false;
    // Each element's parent in the tree, in the search scratch (all -1
    // outside a search).
    for (auto& [parent, child] : r.edges) m_node[std::size_t(child)].previous = parent;
    // A sink keeps its branch when no element from it up to the root is
    // shared; the elements of the branches kept are marked.
    std::vector<std::pair<int, int>> kept_sinks;
    for (const auto& entry : r.sink_nodes) {
        bool shared = false;
        for (int at = entry.second; at >= 0 && !shared; at = m_node[std::size_t(at)].previous)
            shared = m_node[std::size_t(at)].occupancy > 1 || hot(at) != 0;
        if (shared) continue;
        kept_sinks.push_back(entry);
        for (int at = entry.second; at >= 0 && m_keep[std::size_t(at)] == 0; at = m_node[std::size_t(at)].previous)
            m_keep[std::size_t(at)] = 1;
    }
    for (auto& [parent, child] : r.edges) m_node[std::size_t(child)].previous = -1;
    if (kept_sinks.empty()) return false;
    std::size_t kept = 0;
    for (int node : held) {
        if (m_keep[std::size_t(node)] != 0) {
            held[kept++] = node;
        } else {
            --m_node[std::size_t(node)].occupancy;
            if (m_clock_net[std::size_t(net_index)] != 0) --m_clock_use[std::size_t(node)];
            if (m_node[std::size_t(node)].in_tree == net_index + 1) m_node[std::size_t(node)].in_tree = 0;
        }
    }
    held.resize(kept);
    // A kept element may have been marked by another net while they shared
    // it: mark it as this net's again, or its searches would take it for
    // a way in from outside the tree.
    for (int node : held) m_node[std::size_t(node)].in_tree = net_index + 1;
    std::erase_if(r.edges, [&](const std::pair<int, int>& edge) { return m_keep[std::size_t(edge.second)] == 0; });
    r.sink_nodes = std::move(kept_sinks);
    for (int node : held) m_keep[std::size_t(node)] = 0;
    return true;
}

int BOXAL_ROUTER::search(WORKER& w, int tag, const std::vector<int>& seeds, bool seeds_are_sources, MOLP_GID owner,
                         const BOX& box, double present_factor, double astar_factor, bool clock_only,
                         float criticality, bool keep, bool resume, const std::vector<float>* seed_costs)
{
    const int tx = m_fabric->get_x(owner), ty = m_fabric->get_y(owner);
    BOXAL_ROUTE_VIEW& view = *m_view;
    const BOXAL_ROUTE_VIEW::LOOKAHEAD& table = view.lookahead_for(owner);
    const float factor = static_cast<float>(astar_factor);
    auto estimate = [&](int node) {
        return factor * BOXAL_ROUTE_VIEW::guide(table, m_node[std::size_t(node)].place, tx, ty);
    };
    std::vector<HEAP_ENTRY>& heap = w.heap;
    if (!resume) heap.clear();
    // The tiles the target's inputs start in.
    BOX inputs{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
               std::numeric_limits<int>::min()};
    for (int input : m_fabric->get_input_nodes(owner)) {
        inputs.xmin = std::min(inputs.xmin, view.get_x(input));
        inputs.ymin = std::min(inputs.ymin, view.get_y(input));
        inputs.xmax = std::max(inputs.xmax, view.get_x(input));
        inputs.ymax = std::max(inputs.ymax, view.get_y(input));
    }
    auto reach = [&](int node, float cost, int from) {
        float& best = m_node[std::size_t(node)].best;
        if (cost >= best) return;
        if (best == std::numeric_limits<float>::infinity()) w.touched.push_back(node);
        best = cost;
        m_node[std::size_t(node)].previous = from;
        heap_push(heap, HEAP_ENTRY{heap_key(cost + estimate(node), node), cost});
        // Most elements reached are popped soon after (often the next one):
        // their fan-out records are asked for now.
        view.prefetch_fanout_record(node);
    };
    if (resume) {
        // The open list at the new weight: its stale entries dropped, the
        // rest made a heap again.
        std::erase_if(heap, [&](const HEAP_ENTRY& e) { return e.g > m_node[std::size_t(e.node())].best; });
        for (HEAP_ENTRY& e : heap) e.key = heap_key(e.g + estimate(e.node()), e.node());
        heap_make(heap);
    } else {
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const int node = seeds[i];
            if (seeds_are_sources)
                reach(node, node_cost(node, present_factor, criticality), -1);
            else if (!view.is_input(node))
                reach(node, seed_costs != nullptr && i < seed_costs->size() ? (*seed_costs)[i] : 0.0f, -1);
        }
    }
    int found = -1;
    long pops = 0;
    w.capped = false;
    while (!heap.empty()) {
        const HEAP_ENTRY top = heap_pop(heap);
        const int node = top.node();
        const float g = top.g;
        const NODE_STATE& popped = m_node[std::size_t(node)];
        if (g > popped.best) continue; // stale
        if (++pops > w.max_pops && w.max_pops > 0) {
            w.capped = true;
            if (keep) heap_push(heap, top); // to go on from
            break;
        }
        // The next element to pop, unless this one's fan-outs do better.
        if (!heap.empty()) view.prefetch_fanouts(heap.front().node());
        if (popped.place.input != 0 && m_fabric->get_port_owner(node) == owner) {
            found = node;
            break;
        }
        // The fan-outs' records are mostly far apart and not in the cache:
        // asked for all at once, their fetches overlap.
        const BOXAL_ROUTE_VIEW::FANOUT_ITERATOR first = view.fanout_begin(node);
        const BOXAL_ROUTE_VIEW::FANOUT_ITERATOR end = view.fanout_end(node);
        for (auto e = first; e != end; ++e) __builtin_prefetch(&m_node[molp_gid_index(*e)]);
        for (auto e = first; e != end; ++e) {
            const int next = static_cast<int>(molp_gid_index(*e));
            const NODE_STATE& state = m_node[std::size_t(next)];
            const int x = state.place.x, y = state.place.y;
            if (x < box.xmin || x > box.xmax || y < box.ymin || y > box.ymax) continue;
            // Another block's input (most inputs met are): outside the
            // target's own inputs' tiles, that needs no look-up of its block.
            if (state.place.input != 0 && (x < inputs.xmin || x > inputs.xmax || y < inputs.ymin ||
                                           y > inputs.ymax || m_fabric->get_port_owner(next) != owner))
                continue;
            if (state.in_tree == tag) continue;
            if (w.forbidden != 0 && std::size_t(next) < m_node_regions->size() &&
                ((*m_node_regions)[std::size_t(next)] & w.forbidden) != 0)
                continue;
            if (clock_only && (state.place.general != 0 || m_clock_use[std::size_t(next)] > 0)) continue;
            // Reached already at no more than this element's cost from
            // here: nothing to do (every element costs more than nothing).
            if (g >= state.best) continue;
            if (!m_hard_for.empty()) {
                const int hard = m_hard_for[std::size_t(next)];
                if (hard != 0 && hard != tag) continue;
                if (m_constrained_for[std::size_t(next)] == tag) {
                    reach(next, g + m_constraint_share * node_cost(next, present_factor, criticality), node);
                    continue;
                }
            }
            reach(next, g + node_cost(next, present_factor, criticality), node);
        }
    }
    w.work += pops;
    if (found >= 0) {
        // Keep the walk back: the caller takes the path before the reset.
        w.path.clear();
        for (int at = found; at >= 0 && m_node[std::size_t(at)].in_tree != tag; at = m_node[std::size_t(at)].previous)
            w.path.push_back(at);
        w.path_attach = m_node[std::size_t(w.path.back())].previous;
    }
    if (w.capped && keep) return -1;
    for (int node : w.touched) {
        m_node[std::size_t(node)].best = std::numeric_limits<float>::infinity();
        m_node[std::size_t(node)].previous = -1;
    }
    w.touched.clear();
    // The scratch of a search over much of the device (late iterations
    // route the long nets alone) goes with it, rather than stay with every
    // thread that once made one until the routing ends.
    constexpr std::size_t KEPT_ENTRIES = std::size_t(1) << 18;
    if (heap.capacity() > KEPT_ENTRIES) std::vector<HEAP_ENTRY>().swap(heap);
    if (w.touched.capacity() > KEPT_ENTRIES) std::vector<int>().swap(w.touched);
    return found;
}

BOXAL_ROUTER::NET_RESULT BOXAL_ROUTER::route_net(WORKER& w, int net_index, const BOXAL_NET& net,
                                                 const std::vector<MOLP_GID>& site_of_atom, double present_factor,
                                                 const OPTIONS& options)
{
    ROUTE& r = m_routes[std::size_t(net_index)];
    r.net = net_index;
    const MOLP_GID driver_site = site_of_atom[std::size_t(net.driver)];
    const std::vector<int>& sources = m_fabric->get_output_nodes(driver_site);
    if (sources.empty()) return NET_RESULT::ROUTED; // the driver meets its sinks inside its block
    const int tag = net_index + 1;
    w.forbidden = 0;
    if (m_node_regions != nullptr && options.net_regions != nullptr &&
        std::size_t(net_index) < options.net_regions->size())
        w.forbidden = ~(*options.net_regions)[std::size_t(net_index)];

    // Sinks grouped by the block they enter: one element serves all sinks of
    // a block. Nearest blocks first.
    std::map<MOLP_GID, std::vector<int>> groups; // port owner -> sink positions
    w.sink_routed.assign(net.sinks.size(), 0);
    for (auto& [s, node] : r.sink_nodes) w.sink_routed[std::size_t(s)] = 1;
    for (std::size_t s = 0; s < net.sinks.size(); ++s) {
        const MOLP_GID site = site_of_atom[std::size_t(net.sinks[s].first)];
        const std::vector<int>& inputs = m_fabric->get_input_nodes(site);
        if (inputs.empty()) continue; // enters without routing, inside the driver's block
        groups[m_fabric->get_port_owner(inputs.front())].push_back(static_cast<int>(s));
    }
    if (groups.empty()) return NET_RESULT::ROUTED;
    w.sink_blocks = static_cast<long>(groups.size());
    const int dx0 = m_fabric->get_x(driver_site), dy0 = m_fabric->get_y(driver_site);
    BOX net_box{dx0, dy0, dx0, dy0};
    std::vector<std::pair<int, MOLP_GID>> order;
    for (auto& [owner, sinks] : groups) {
        const int x = m_fabric->get_x(owner), y = m_fabric->get_y(owner);
        order.emplace_back(std::abs(x - dx0) + std::abs(y - dy0), owner);
        net_box = {std::min(net_box.xmin, x), std::min(net_box.ymin, y), std::max(net_box.xmax, x),
                   std::max(net_box.ymax, y)};
    }
    std::sort(order.begin(), order.end());
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();

    std::vector<int>& held = m_net_nodes[std::size_t(net_index)];
    // The children of the tree's nodes that have a bound on them.
    const std::vector<std::uint8_t>* most_children = options.most_children;
    const auto bounded = [most_children](int node) {
        return most_children != nullptr && std::size_t(node) < most_children->size() &&
               (*most_children)[std::size_t(node)] != 0;
    };
    std::unordered_map<int, int> children;
    if (most_children != nullptr)
        for (const auto& [from, to] : r.edges)
            if (bounded(from)) ++children[from];
    // What it kept of its tree is its own again: a net routed since it was
    // ripped up may have passed through it and marked it as its own, and
    // then this net's searches would take it for a way in from outside
    // the tree.
    for (int node : held) m_node[std::size_t(node)].in_tree = tag;
    // A clock's searches over the clock network start from its sources or
    // from the parts of its tree on that network.
    const bool clock = m_clock_net[std::size_t(net_index)] != 0;
    std::vector<int> clock_seeds;
    if (clock)
        for (int node : held)
            if (!m_view->is_general(node) && !m_view->is_input(node)) clock_seeds.push_back(node);
    // A block's connection is as critical as its most critical sink.
    const std::vector<float>* net_criticality =
        options.criticality != nullptr && std::size_t(net_index) < options.criticality->size()
            ? &(*options.criticality)[std::size_t(net_index)]
            : nullptr;
    auto group_criticality = [&](MOLP_GID owner) {
        float most = 0.0f;
        if (net_criticality != nullptr)
            for (int s : groups[owner])
                if (std::size_t(s) < net_criticality->size()) most = std::max(most, (*net_criticality)[std::size_t(s)]);
        return std::clamp(most, 0.0f, std::clamp(options.max_criticality, 0.0f, 1.0f));
    };
    // What this call adds to the tree, taken out again when the net is left
    // to be routed alone.
    const std::size_t held_before = held.size(), edges_before = r.edges.size(), sinks_before = r.sink_nodes.size();
    const int root_before = r.root;
    auto undo = [&] {
        for (std::size_t i = held_before; i < held.size(); ++i) {
            NODE_STATE& state = m_node[std::size_t(held[i])];
            --state.occupancy;
            if (state.in_tree == tag) state.in_tree = 0;
        }
        held.resize(held_before);
        r.edges.resize(edges_before);
        r.sink_nodes.resize(sinks_before);
        r.root = root_before;
    };
    BOXAL_ROUTER_TREE_CELLS tree_cells, clock_cells;
    auto node_xy = [this](int node) { return std::pair<int, int>(m_view->get_x(node), m_view->get_y(node)); };
    // The delay from the net's source to each node of its tree (the base
    // costs of the elements from the root down to it, the node's own among
    // them): a branch to a critical sink that leaves the tree far from the
    // source carries the delay it took to get there, so that a far sink of
    // a large net is not taken from the end of a slow branch to near sinks.
    std::unordered_map<int, float> tree_delay;
    std::size_t tree_delay_edges = 0;
    auto update_tree_delay = [&] {
        if (tree_delay.empty() && r.root >= 0) tree_delay[r.root] = m_view->get_base_cost(r.root);
        for (; tree_delay_edges < r.edges.size(); ++tree_delay_edges) {
            const auto [from, to] = r.edges[tree_delay_edges];
            const auto parent = tree_delay.find(from);
            tree_delay[to] = (parent != tree_delay.end() ? parent->second : 0.0f) + m_view->get_base_cost(to);
        }
    };
    for (auto& [distance, owner] : order) {
        if (w.sink_routed[std::size_t(groups[owner].front())] != 0) continue; // its branch was kept
        ++w.searched;
        const bool from_sources = held.empty();
        const int tx = m_fabric->get_x(owner), ty = m_fabric->get_y(owner);
        const float criticality = group_criticality(owner);
        // A large tree is searched from where it comes near the target,
        // unless the sink is critical: then from anywhere on it, each node
        // at its delay from the source.
        constexpr std::size_t WHOLE_TREE = 64;
        constexpr float CRITICAL_FROM_WHOLE_TREE = 0.5f;
        const bool weigh_tree = !from_sources && !clock && criticality > 0.0f;
        int reach = from_sources || held.size() <= WHOLE_TREE || (weigh_tree && criticality >= CRITICAL_FROM_WHOLE_TREE)
                        ? -1
                        : 4;
        // A clock's network spans the device: its search is not bounded by
        // the net's box. Where it finds no path, general wires are taken.
        constexpr int FAR = std::numeric_limits<int>::max() / 4;
        const BOX everywhere{-FAR, -FAR, FAR, FAR};
        bool on_clock_network = false;
        if (clock && !from_sources && options.near_clock_seeds > 0 &&
            clock_seeds.size() > std::size_t(options.near_clock_seeds)) {
            // A large clock tree is searched first from its clock elements
            // near the target (the nearest few, by Manhattan distance
            // doubled until there are enough), and from all of them only
            // where that finds no path.
            clock_cells.add(clock_seeds, node_xy);
            for (int near = 8;; near *= 2) {
                w.seeds.clear();
                clock_cells.near(clock_seeds, node_xy, tx, ty, near, w.seeds);
                if (w.seeds.size() >= std::size_t(options.near_clock_seeds) || near > nx + ny) break;
            }
            on_clock_network = search(w, tag, w.seeds, false, owner, everywhere, present_factor, options.astar_factor,
                                      true) >= 0;
        }
        if (clock && !on_clock_network)
            on_clock_network = search(w, tag, from_sources ? sources : clock_seeds, from_sources, owner, everywhere,
                                      present_factor, options.astar_factor, true) >= 0;
        bool searched_cell = false;
        for (int margin = m_margin[std::size_t(net_index)]; !on_clock_network;) {
            const std::vector<int>* seeds = &held;
            if (from_sources) {
                seeds = &sources;
            } else if (reach >= 0) {
                w.seeds.clear();
                tree_cells.add(held, node_xy);
                for (;; reach *= 2) {
                    tree_cells.near(held, node_xy, tx, ty, reach, w.seeds);
                    if (!w.seeds.empty() || reach > nx + ny) break;
                }
                seeds = &w.seeds;
            }
            if (most_children != nullptr && !from_sources && !children.empty()) {
                // A branch starts only where the tree may take one more.
                w.open_seeds.clear();
                for (int node : *seeds)
                    if (!bounded(node) || children[node] < (*most_children)[std::size_t(node)])
                        w.open_seeds.push_back(node);
                seeds = &w.open_seeds;
            }
            BOX box{net_box.xmin - margin, net_box.ymin - margin, net_box.xmax + margin, net_box.ymax + margin};
            if (w.cell != nullptr) {
                // Kept to its cell: once the whole cell has been searched in
                // vain, the net is left to be routed alone.
                const BOX& cell = *w.cell;
                if (searched_cell) {
                    undo();
                    return NET_RESULT::DEFERRED;
                }
                box = {std::max(box.xmin, cell.xmin), std::max(box.ymin, cell.ymin), std::min(box.xmax, cell.xmax),
                       std::min(box.ymax, cell.ymax)};
                searched_cell = box.xmin == cell.xmin && box.ymin == cell.ymin && box.xmax == cell.xmax &&
                                box.ymax == cell.ymax;
            }
            const bool long_again = options.long_astar_tiles > 0 && distance >= options.long_astar_tiles &&
                                    m_iterations > 1;
            const double factor = long_again ? options.long_astar_factor : options.astar_factor;
            w.max_pops = m_steps_per_tile > 0 ? std::max(m_steps_min, m_steps_per_tile * (distance + 1)) : 0;
            const std::vector<float>* seed_costs = nullptr;
            if (weigh_tree) {
                update_tree_delay();
                w.seed_costs.clear();
                for (int node : *seeds) {
                    const auto known = tree_delay.find(node);
                    w.seed_costs.push_back(known != tree_delay.end() ? criticality * known->second : 0.0f);
                }
                seed_costs = &w.seed_costs;
            }
            int found = search(w, tag, *seeds, from_sources, owner, box, present_factor, factor, false, criticality,
                               true, false, seed_costs);
            // Stopped by the bound: on from where it stopped, steering
            // harder at the target each time, the last time without a
            // bound (which ends with the scratch reset).
            for (int again = 1; found < 0 && w.capped; ++again) {
                w.max_pops = again < 3 ? 2 * w.max_pops : 0;
                found = search(w, tag, *seeds, from_sources, owner, box, present_factor,
                               factor * std::pow(options.capped_astar_growth, again), false, criticality, true,
                               true);
            }
            w.max_pops = 0;
            if (found >= 0) break;
            const bool whole = box.xmin <= 0 && box.ymin <= 0 && box.xmax >= nx - 1 && box.ymax >= ny - 1;
            if (whole && reach < 0 && w.cell != nullptr) {
                undo();
                return NET_RESULT::DEFERRED;
            }
            if (whole && reach < 0) {
                m_unreachable_net = net_index;
                m_unreachable_sink = groups[owner].front();
                return NET_RESULT::UNREACHABLE;
            }
            // Wider, and from the whole tree.
            margin = whole ? margin : std::max(2 * margin, 4) * 2;
            reach = -1;
        }
        // Take the path into the tree, from where it attaches.
        if (w.path_attach < 0) r.root = w.path.back();
        int parent = w.path_attach;
        for (auto it = w.path.rbegin(); it != w.path.rend(); ++it) {
            if (parent >= 0) r.edges.emplace_back(parent, *it);
            if (parent >= 0 && bounded(parent)) ++children[parent];
            held.push_back(*it);
            m_node[std::size_t(*it)].in_tree = tag;
            ++m_node[std::size_t(*it)].occupancy;
            if (clock) {
                ++m_clock_use[std::size_t(*it)];
                if (!m_view->is_general(*it) && !m_view->is_input(*it)) clock_seeds.push_back(*it);
            }
            parent = *it;
        }
        for (int s : groups[owner]) r.sink_nodes.emplace_back(s, w.path.front());
    }
    return NET_RESULT::ROUTED;
}

void BOXAL_ROUTER::find_overfull_blocks(std::map<MOLP_GID, std::vector<std::pair<int, int>>>& demand)
{
    for (auto& [owner, d] : demand) {
        std::sort(d.begin(), d.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        d.erase(std::unique(d.begin(), d.end()), d.end());
        const auto first_element = std::find_if(d.begin(), d.end(), [](auto e) { return e.second == 1; });
        const long nets = first_element - d.begin();
        const long elements = d.end() - first_element;
        if (nets <= elements) continue;
        m_overfull_blocks.push_back({owner, nets, elements});
        for (auto it = first_element; it != d.end(); ++it) m_overused.push_back(it->first);
    }
}

bool BOXAL_ROUTER::blocks_have_inputs_enough(const std::vector<BOXAL_NET>& nets,
                                             const std::vector<MOLP_GID>& site_of_atom)
{
    m_overfull_blocks.clear();
    // Per block that sinks enter: (net, 0) for each net routed into it and
    // (input element, 1) for each of its inputs those sinks may take.
    std::map<MOLP_GID, std::vector<std::pair<int, int>>> demand;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        const BOXAL_NET& net = nets[n];
        if (m_fabric->get_output_nodes(site_of_atom[std::size_t(net.driver)]).empty()) continue;
        for (const auto& [sink, iterm] : net.sinks) {
            const std::vector<int>& inputs = m_fabric->get_input_nodes(site_of_atom[std::size_t(sink)]);
            if (inputs.empty()) continue;
            std::vector<std::pair<int, int>>& d = demand[m_fabric->get_port_owner(inputs.front())];
            d.emplace_back(static_cast<int>(n), 0);
            for (int node : inputs) d.emplace_back(node, 1);
        }
    }
    find_overfull_blocks(demand);
    return m_overfull_blocks.empty();
}

bool BOXAL_ROUTER::blocks_have_outputs_enough(const std::vector<BOXAL_NET>& nets,
                                              const std::vector<MOLP_GID>& site_of_atom)
{
    m_overfull_blocks.clear();
    // Per block that nets leave: (net, 0) for each net routed out of it and
    // (output element, 1) for each element those nets may start on.
    std::map<MOLP_GID, std::vector<std::pair<int, int>>> demand;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        const std::vector<int>& sources = m_fabric->get_output_nodes(site_of_atom[std::size_t(nets[n].driver)]);
        if (sources.empty()) continue;
        const bool routed = std::any_of(nets[n].sinks.begin(), nets[n].sinks.end(), [&](const auto& sink) {
            return !m_fabric->get_input_nodes(site_of_atom[std::size_t(sink.first)]).empty();
        });
        if (!routed) continue;
        std::vector<std::pair<int, int>>& d = demand[m_fabric->get_port_owner(sources.front())];
        d.emplace_back(static_cast<int>(n), 0);
        for (int node : sources) d.emplace_back(node, 1);
    }
    find_overfull_blocks(demand);
    return m_overfull_blocks.empty();
}

void BOXAL_ROUTER::mark_hot(int reach)
{
    for (int node : m_hot_nodes) m_hot[std::size_t(node)] = 0;
    m_hot_nodes.clear();
    if (reach < 0 || m_overused.empty()) return;
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    std::vector<char> tiles(std::size_t(nx) * std::size_t(ny), 0);
    bool any_tile = false;
    auto mark = [&](int node, char value) {
        char& hot = m_hot[std::size_t(node)];
        if (hot == 0) m_hot_nodes.push_back(node);
        if (hot != 2) hot = value == 2 || hot == 0 ? value : std::min(hot, value);
    };
    for (int node : m_overused) mark(node, 2);
    // 2: shared; 1: gives way first; 3: routed again in the usual order.
    // Of a shared input's block, the elements that lead to its free inputs;
    // of a shared output's block, those its free outputs lead to: where
    // other nets hold them, the nets on the shared element cannot reach
    // the free ones.
    for (int node : m_overused) {
        const MOLP_GID owner = m_fabric->get_port_owner(node);
        if (owner == MOLP_ILLEGAL_GID) {
            // A shared wire: every element in the tiles within REACH.
            const int x = m_view->get_x(node), y = m_view->get_y(node);
            for (int hx = std::max(0, x - reach); hx <= std::min(nx - 1, x + reach); ++hx)
                for (int hy = std::max(0, y - reach); hy <= std::min(ny - 1, y + reach); ++hy)
                    tiles[std::size_t(hy) * std::size_t(nx) + std::size_t(hx)] = 1;
            any_tile = true;
            continue;
        }
        const bool input = m_view->is_input(node);
        for (int port : input ? m_fabric->get_input_nodes(owner) : m_fabric->get_output_nodes(owner)) {
            if (m_node[std::size_t(port)].occupancy > 0) continue;
            if (input) {
                const auto [first, last] = m_view->fanins(port);
                for (const int* driver = first; driver != last; ++driver)
                    if (m_node[std::size_t(*driver)].occupancy > 0) mark(*driver, 1);
            } else {
                for (auto e = m_view->fanout_begin(port), end = m_view->fanout_end(port); e != end; ++e)
                    if (m_node[molp_gid_index(*e)].occupancy > 0) mark(static_cast<int>(molp_gid_index(*e)), 1);
            }
        }
    }
    if (!any_tile) return;
    for (std::size_t i = 0; i < m_node.size(); ++i) {
        const NODE_STATE& state = m_node[i];
        if (state.occupancy > 0 && state.place.x >= 0 && state.place.y >= 0 && state.place.x < nx &&
            state.place.y < ny && tiles[std::size_t(state.place.y) * std::size_t(nx) + std::size_t(state.place.x)] != 0)
            mark(static_cast<int>(i), 3);
    }
}

void BOXAL_ROUTER::make_grids()
{
    m_grids.clear();
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    auto add = [&](int side_x, int side_y) {
        for (int shift = 0; shift < 4; ++shift) {
            GRID grid;
            grid.side_x = side_x;
            grid.side_y = side_y;
            grid.shift_x = (shift & 1) != 0 ? side_x / 2 : 0;
            grid.shift_y = (shift & 2) != 0 ? side_y / 2 : 0;
            // A strip across the die is not shifted along it.
            if ((grid.shift_x != 0 && side_x >= nx) || (grid.shift_y != 0 && side_y >= ny)) continue;
            const int count_x = (nx - 1 + grid.shift_x) / side_x + 1;
            grid.count_y = (ny - 1 + grid.shift_y) / side_y + 1;
            for (int ix = 0; ix < count_x; ++ix)
                for (int iy = 0; iy < grid.count_y; ++iy)
                    grid.cells.push_back({std::max(0, ix * side_x - grid.shift_x),
                                          std::max(0, iy * side_y - grid.shift_y),
                                          std::min(nx - 1, (ix + 1) * side_x - grid.shift_x - 1),
                                          std::min(ny - 1, (iy + 1) * side_y - grid.shift_y - 1)});
            m_grids.push_back(std::move(grid));
        }
    };
    constexpr int FINEST = 16;
    for (int side = FINEST; 2 * side <= std::max(nx, ny); side *= 2) add(side, side);
    for (int side = FINEST; 2 * side <= ny; side *= 2) add(nx, side);
    for (int side = FINEST; 2 * side <= nx; side *= 2) add(side, ny);
    // The largest cells first; the shifts of a size together.
    std::stable_sort(m_grids.begin(), m_grids.end(), [](const GRID& a, const GRID& b) {
        const long area_a = long(a.side_x) * a.side_y, area_b = long(b.side_x) * b.side_y;
        return area_a != area_b ? area_a > area_b : a.side_x != b.side_x ? a.side_x > b.side_x : false;
    });
}

bool BOXAL_ROUTER::net_tiles(std::size_t n, BOX& box) const
{
    const BOX& net_box = m_net_box[n];
    if (m_clock_net[n] != 0 || net_box.xmin > net_box.xmax) return false;
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    // Its box, and whatever it holds outside that (a branch that had to go
    // wide) and its sources, inside the die.
    box = net_box;
    auto take = [&](int node) {
        const BOXAL_ROUTE_VIEW::PLACE& at = m_node[std::size_t(node)].place;
        box = {std::min(box.xmin, int(at.x)), std::min(box.ymin, int(at.y)), std::max(box.xmax, int(at.x)),
               std::max(box.ymax, int(at.y))};
    };
    for (int node : m_net_nodes[n]) take(node);
    for (int node : *m_net_sources[n]) take(node);
    box = {std::max(box.xmin, 0), std::max(box.ymin, 0), std::min(box.xmax, nx - 1), std::min(box.ymax, ny - 1)};
    return true;
}

std::pair<int, int> BOXAL_ROUTER::cell_of(std::size_t n, int margin) const
{
    BOX box;
    if (!net_tiles(n, box)) return {-1, -1};
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    // The grid of the smallest cells with one that leaves the margin round
    // the box, or a quarter of the cell's shorter side where that is less
    // (the searches are kept to the cell); of its shifts the one that
    // leaves the most room.
    auto same_size = [](const GRID& a, const GRID& b) { return a.side_x == b.side_x && a.side_y == b.side_y; };
    for (std::size_t g = m_grids.size(); g-- > 0;) {
        const GRID& grid = m_grids[g];
        if (g + 1 < m_grids.size() && same_size(m_grids[g + 1], grid)) continue; // the last of its size
        int best = -1, best_cell = -1;
        std::size_t best_grid = g;
        for (std::size_t s = g; s < m_grids.size() && same_size(m_grids[s], grid); --s) {
            const GRID& shifted = m_grids[s];
            const int ix = (box.xmin + shifted.shift_x) / shifted.side_x;
            const int iy = (box.ymin + shifted.shift_y) / shifted.side_y;
            if (ix != (box.xmax + shifted.shift_x) / shifted.side_x || iy != (box.ymax + shifted.shift_y) / shifted.side_y)
                continue;
            const int cell = ix * shifted.count_y + iy;
            const BOX& c = shifted.cells[std::size_t(cell)];
            // Room to the cell's sides, a side at the die's edge counting
            // as far.
            constexpr int FAR = 1 << 20;
            const int room = std::min({c.xmin == 0 ? FAR : box.xmin - c.xmin, c.ymin == 0 ? FAR : box.ymin - c.ymin,
                                       c.xmax == nx - 1 ? FAR : c.xmax - box.xmax,
                                       c.ymax == ny - 1 ? FAR : c.ymax - box.ymax});
            if (room > best) best = room, best_cell = cell, best_grid = s;
            if (s == 0) break;
        }
        if (best >= std::min(margin, std::min(grid.side_x, grid.side_y) / 4))
            return {static_cast<int>(best_grid), best_cell};
    }
    return {-1, -1};
}

std::vector<int> BOXAL_ROUTER::alone_rounds(const std::vector<int>& alone, const std::vector<int>& margin,
                                            std::vector<BOX>& tiles) const
{
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    std::vector<int> round(alone.size(), 0);
    tiles.assign(alone.size(), BOX{0, 0, nx - 1, ny - 1});
    // Per round the tiles of its nets; a round with a net of no box of its
    // own takes no other.
    std::vector<std::vector<BOX>> taken;
    std::vector<char> whole;
    auto meet = [](const BOX& a, const BOX& b) {
        return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
    };
    for (std::size_t a = 0; a < alone.size(); ++a) {
        BOX box;
        const bool own = net_tiles(std::size_t(alone[a]), box);
        std::size_t r = taken.size();
        if (own) {
            box = {std::max(0, box.xmin - margin[a]), std::max(0, box.ymin - margin[a]),
                   std::min(nx - 1, box.xmax + margin[a]), std::min(ny - 1, box.ymax + margin[a])};
            tiles[a] = box;
            for (r = 0; r < taken.size(); ++r)
                if (whole[r] == 0 &&
                    std::none_of(taken[r].begin(), taken[r].end(), [&](const BOX& t) { return meet(t, box); }))
                    break;
        }
        if (r == taken.size()) {
            taken.emplace_back();
            whole.push_back(own ? 0 : 1);
        }
        taken[r].push_back(tiles[a]);
        round[a] = static_cast<int>(r) + 1;
    }
    return round;
}

std::vector<std::vector<int>> BOXAL_ROUTER::alone_after(const std::vector<int>& order, const std::vector<int>& round,
                                                         const std::vector<BOX>& tiles)
{
    std::vector<std::vector<int>> after(order.size());
    for (std::size_t u = 0; u < order.size(); ++u) {
        const BOX& b = tiles[std::size_t(order[u])];
        for (std::size_t t = 0; t < u; ++t) {
            const BOX& a = tiles[std::size_t(order[t])];
            if (round[std::size_t(order[t])] < round[std::size_t(order[u])] && a.xmin <= b.xmax && b.xmin <= a.xmax &&
                a.ymin <= b.ymax && b.ymin <= a.ymax)
                after[t].push_back(static_cast<int>(u));
        }
    }
    return after;
}

void BOXAL_ROUTER::collect_overused()
{
    m_overused.clear();
    for (std::size_t i = 0; i < m_node.size(); ++i)
        if (m_node[i].occupancy > 1) m_overused.push_back(static_cast<int>(i));
    std::stable_sort(m_overused.begin(), m_overused.end(),
                     [&](int a, int b) { return m_node[std::size_t(a)].occupancy > m_node[std::size_t(b)].occupancy; });
}

bool BOXAL_ROUTER::every_net_complete(const std::vector<BOXAL_NET>& nets,
                                      const std::vector<MOLP_GID>& site_of_atom) const
{
    for (std::size_t n = 0; n < nets.size(); ++n) {
        if (m_fabric->get_output_nodes(site_of_atom[std::size_t(nets[n].driver)]).empty()) continue;
        std::size_t routed = 0;
        for (const auto& [sink, iterm] : nets[n].sinks)
            if (!m_fabric->get_input_nodes(site_of_atom[std::size_t(sink)]).empty()) ++routed;
        if (m_routes[n].sink_nodes.size() != routed) return false;
    }
    return true;
}

bool BOXAL_ROUTER::route(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom,
                         const OPTIONS& options)
{
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    std::fill(m_clock_use.begin(), m_clock_use.end(), 0);
    for (std::size_t i = 0; i < m_node.size(); ++i) {
        NODE_STATE& state = m_node[i];
        state.occupancy = state.in_tree = 0;
        state.cost = m_view->get_base_cost(static_cast<int>(i));
    }
    m_routes.assign(nets.size(), ROUTE());
    m_clock_net.assign(nets.size(), 0);
    if (m_view->has_clock_network())
        for (std::size_t n = 0; n < nets.size(); ++n) m_clock_net[n] = is_clock_net(nets[n]) ? 1 : 0;
    m_net_nodes.assign(nets.size(), {});
    m_node_regions = options.net_regions != nullptr ? options.node_regions : nullptr;
    m_constrained_for.clear();
    m_hard_for.clear();
    m_constraint_share = std::clamp(options.constraint_cost_share, 0.0f, 1.0f);
    std::vector<char> constrained_net(nets.size(), 0);
    if (options.constraints != nullptr) {
        const std::size_t count = m_node.size();
        for (std::size_t n = 0; n < nets.size() && n < options.constraints->size(); ++n)
            for (const auto& [node, hard] : (*options.constraints)[n]) {
                if (node < 0 || std::size_t(node) >= count) continue;
                if (m_hard_for.empty()) {
                    m_constrained_for.assign(count, 0);
                    m_hard_for.assign(count, 0);
                }
                m_constrained_for[std::size_t(node)] = static_cast<int>(n) + 1;
                // A node two nets hold hard stays with the first.
                if (hard && m_hard_for[std::size_t(node)] == 0) m_hard_for[std::size_t(node)] = static_cast<int>(n) + 1;
                constrained_net[n] = 1;
            }
    }
    m_overused.clear();
    mark_hot(-1);
    m_iteration_overuse.clear();
    m_iteration_reroutes.clear();
    m_unreachable_net = m_unreachable_sink = -1;
    m_iterations = 0;
    m_steps_per_tile = m_steps_min = 0;
    m_work = 0;
    m_stop = STOP::NONE;
    if (m_fabric->get_route_info() == nullptr) return nets.empty();
    if (!blocks_have_inputs_enough(nets, site_of_atom)) {
        m_stop = STOP::BLOCK_INPUTS;
        return false;
    }
    if (!blocks_have_outputs_enough(nets, site_of_atom)) {
        m_stop = STOP::BLOCK_OUTPUTS;
        return false;
    }

    // High fan-out first (they have the least freedom once the wires near
    // their sinks are taken), then the nets that span most; both in classes
    // (fan-outs of 4 and more, and spans, by their power of two), and within
    // a class along a Hilbert curve over the device by the centre of the
    // net's box. Consecutive searches then work in one part of the device,
    // whose elements are still in the cache from the searches before: on
    // the span design of 3*10^4 atoms that takes a sixth off the search
    // time, for the same wire and sink delay as the plain order.
    const std::uint32_t curve_side = boxal_hilbert_side(m_fabric->get_nx(), m_fabric->get_ny());
    auto size_class = [](long count) { return count < 4 ? count : 4 + long(std::bit_width(std::uint64_t(count))); };
    std::vector<std::pair<std::pair<long, std::uint64_t>, int>> keyed;
    m_extent.assign(nets.size(), 0);
    long connections = 0, span = 0;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        const BOXAL_NET& net = nets[n];
        const MOLP_GID d = site_of_atom[std::size_t(net.driver)];
        int xmin = m_fabric->get_x(d), xmax = xmin, ymin = m_fabric->get_y(d), ymax = ymin;
        for (auto& [sink, iterm] : net.sinks) {
            const MOLP_GID s = site_of_atom[std::size_t(sink)];
            span += std::abs(m_fabric->get_x(s) - m_fabric->get_x(d)) + std::abs(m_fabric->get_y(s) - m_fabric->get_y(d));
            xmin = std::min(xmin, m_fabric->get_x(s));
            xmax = std::max(xmax, m_fabric->get_x(s));
            ymin = std::min(ymin, m_fabric->get_y(s));
            ymax = std::max(ymax, m_fabric->get_y(s));
        }
        connections += static_cast<long>(net.sinks.size());
        m_extent[n] = std::max(xmax - xmin, ymax - ymin);
        // The span class in the top byte, the position on the curve below.
        const std::uint64_t extent = std::uint64_t(xmax - xmin + ymax - ymin);
        const std::uint64_t where = boxal_hilbert_index(curve_side, std::uint32_t((xmin + xmax) / 2),
                                                         std::uint32_t((ymin + ymax) / 2));
        // Constrained nets first within their class.
        keyed.push_back({{-2 * size_class(static_cast<long>(net.sinks.size())) - constrained_net[n],
                          (std::uint64_t(63 - std::bit_width(extent)) << 56) | where},
                         static_cast<int>(n)});
    }
    std::sort(keyed.begin(), keyed.end());
    // Routing nets concurrently needs each net's tiles, and every lookahead
    // table made before (a table is made on first use).
    const bool parallel = options.parallel_min_nets > 0 && static_cast<long>(nets.size()) >= options.parallel_min_nets;
    m_grids.clear();
    if (parallel) {
        make_grids();
        m_position.assign(nets.size(), 0);
        for (std::size_t k = 0; k < keyed.size(); ++k) m_position[std::size_t(keyed[k].second)] = static_cast<int>(k);
        m_net_box.assign(nets.size(), BOX{0, 0, -1, -1});
        m_net_sources.assign(nets.size(), nullptr);
        for (std::size_t n = 0; n < nets.size(); ++n) {
            const MOLP_GID driver_site = site_of_atom[std::size_t(nets[n].driver)];
            m_net_sources[n] = &m_fabric->get_output_nodes(driver_site);
            const int x0 = m_fabric->get_x(driver_site), y0 = m_fabric->get_y(driver_site);
            BOX box{x0, y0, x0, y0};
            bool any = false;
            for (const auto& [sink, iterm] : nets[n].sinks) {
                const std::vector<int>& inputs = m_fabric->get_input_nodes(site_of_atom[std::size_t(sink)]);
                if (inputs.empty()) continue;
                const MOLP_GID owner = m_fabric->get_port_owner(inputs.front());
                m_view->lookahead_for(owner);
                const int x = m_fabric->get_x(owner), y = m_fabric->get_y(owner);
                box = {std::min(box.xmin, x), std::min(box.ymin, y), std::max(box.xmax, x), std::max(box.ymax, y)};
                any = true;
            }
            if (any && !m_net_sources[n]->empty()) m_net_box[n] = box;
        }
    }
    // A long connection's search covers more of the device than a short
    // one's: the bound grows with the tiles the connections span too.
    const long max_work = options.work_per_connection > 0
                              ? options.work_per_connection * std::max(1L, connections) +
                                    options.work_per_tile * span + 4 * static_cast<long>(m_view->get_node_count())
                              : std::numeric_limits<long>::max();

    const int max_margin = std::max(m_fabric->get_nx(), m_fabric->get_ny());
    m_margin.assign(nets.size(), std::clamp(options.bbox_margin, 0, max_margin));
    auto margin_bound = [&](int growth) {
        return growth > 0 ? std::min(max_margin, std::clamp(options.bbox_margin, 0, max_margin) + growth) : max_margin;
    };
    // Wider once in the tail (see OPTIONS::tail_max_margin_growth).
    int widest_margin = margin_bound(options.max_margin_growth);
    auto margin_step = [&](std::size_t n) {
        return std::max({options.margin_step, static_cast<int>(options.margin_step_share * double(m_extent[n])), 1});
    };
    std::vector<int> hot_nets; // see below
    // In an iteration that also routes the nets around a stuck tail again:
    // the routes before it of the nets it changes, to go back to where it
    // leaves much more overuse (see OPTIONS::hot_go_back_factor).
    std::vector<SAVED_NET> saved;
    std::vector<char> is_saved(nets.size(), 0);
    std::vector<char> waiting(nets.size(), 0); // per net: ripped up to give way (2: and it held a shared element)
    double present_factor = options.first_present_factor;
    long best_overuse = std::numeric_limits<long>::max();
    long work_after_first = std::numeric_limits<long>::max(); // set after the first iteration
    // work_after_first, widened once the overuse is down to its last few
    // elements: a negotiation that has got that far is finishing, not
    // grinding.
    long work_bound = work_after_first;
    // The steps of the iterations that also route the nets around a stuck
    // tail again (see mark_hot) do not count against work_bound: a
    // tail that gives way after a few of them would otherwise end on the
    // bound, and the stall rules bound them.
    long hot_work = 0;
    int stalled = 0;
    int since_hot = std::numeric_limits<int>::max() / 2; // iterations since the last of them
    int hot_rounds = 0; // such iterations since the last new low
    m_stop = STOP::ITERATIONS;
    for (int iteration = 1; iteration <= options.max_iterations; ++iteration) {
        m_iterations = iteration;
        m_iteration_reroutes.push_back({});
        const long overuse_before = m_iteration_overuse.empty() ? -1 : m_iteration_overuse.back().first;
        const bool hot_iteration = !m_hot_nodes.empty();
        const long work_at_start = m_work;
        long alone_nets = -1; // of the nets routed in this iteration, those routed alone (-1: all)
        // Once the tail is stuck, the nets on the elements that lead to the
        // free ports of a shared port's block give way (see
        // OPTIONS::hot_after): their branches through those elements are
        // ripped up first, then the nets on shared elements (or in the
        // tiles around a shared wire) are routed again as in every
        // iteration, then these.
        hot_nets.clear();
        auto save = [&](std::size_t n) {
            if (!hot_iteration || options.hot_go_back_factor <= 0.0 || is_saved[n] != 0) return;
            is_saved[n] = 1;
            saved.push_back({static_cast<int>(n), m_routes[n], m_net_nodes[n]});
        };
        if (hot_iteration) {
            for (const auto& key : keyed) {
                char most = 0;
                bool next_to = false;
                for (int node : m_net_nodes[std::size_t(key.second)]) {
                    most = std::max(most, hot(node));
                    next_to = next_to || hot(node) == 1;
                }
                if (!next_to) continue;
                hot_nets.push_back(key.second);
                waiting[std::size_t(key.second)] = most == 2 ? 2 : 1;
            }
            for (int n : hot_nets) {
                save(std::size_t(n));
                if (!rip_up_shared_branches(n)) rip_up(n);
            }
        }
        // Whether net N is routed again now; if so its branches through
        // shared elements (in the first iteration, all of it) are ripped up
        // and its margin grown.
        auto prepare = [&](std::size_t n, bool late) {
            // A net on a shared element (a net that gave way, with its
            // branches ripped up above, was on one when they were).
            bool shared = false;
            if (late || waiting[n] == 1) {
                // A net that gave way and held nothing shared goes after
                // the others.
                if (!late || waiting[n] == 0) return false;
                waiting[n] = 0;
            } else if (waiting[n] == 2) {
                waiting[n] = 0;
                shared = true;
            } else {
                bool reroute = iteration == 1;
                for (std::size_t i = 0; i < m_net_nodes[n].size() && !reroute; ++i)
                    reroute = m_node[std::size_t(m_net_nodes[n][i])].occupancy > 1 || hot(m_net_nodes[n][i]) == 3;
                if (!reroute) return false;
                save(n);
                // After the first pass only the branches through shared
                // elements are routed again; the rest of the tree stays.
                if (iteration == 1 || !rip_up_shared_branches(static_cast<int>(n))) rip_up(static_cast<int>(n));
                shared = iteration > 1;
            }
            // A net that keeps meeting congestion may go a step further
            // round it, up to a bound.
            if (shared) m_margin[n] = std::min(m_margin[n] + margin_step(n), widest_margin);
            return true;
        };
        auto route_counted = [&](WORKER& w, std::size_t n, REROUTES& counts) {
            w.searched = w.sink_blocks = 0;
            const NET_RESULT result = route_net(w, static_cast<int>(n), nets[n], site_of_atom, present_factor, options);
            if (result != NET_RESULT::DEFERRED) ++counts.nets, counts.sink_blocks += w.sink_blocks;
            counts.searches += w.searched;
            return result;
        };
        auto bound_hit = [&] {
            return m_work > max_work || (hot_iteration ? work_at_start : m_work) - hot_work > work_bound;
        };
        // The run's result when it ends on the work bound.
        auto stop_on_bound = [&] {
            collect_overused();
            // With nothing shared and every net whole (a net left to be
            // routed alone after the cells has lost its shared branches),
            // the run is done, bound or not.
            if (iteration > 1 && m_overused.empty() &&
                std::none_of(waiting.begin(), waiting.end(), [](char w) { return w != 0; }) &&
                every_net_complete(nets, site_of_atom)) {
                m_stop = STOP::NONE;
                return true;
            }
            m_stop = STOP::WORK;
            return false;
        };
        // Routes a prepared net alone; false when the run ends there, its
        // result in FINISHED.
        bool finished = false;
        auto route_alone = [&](std::size_t n) {
            const NET_RESULT result = route_counted(m_serial, n, m_iteration_reroutes.back());
            m_work += std::exchange(m_serial.work, 0);
            if (result == NET_RESULT::UNREACHABLE) {
                m_stop = STOP::UNREACHABLE;
                finished = false;
                return false;
            }
            if (bound_hit()) {
                finished = stop_on_bound();
                return false;
            }
            return true;
        };
        auto tick = [&](std::size_t done, std::size_t count) {
            if (!BOXAL_PROGRESS::is_on()) return;
            BOXAL_PROGRESS::tick("route", [&] {
                std::string text = "iteration " + std::to_string(iteration) + ", ";
                text += overuse_before < 0 ? std::string("first routes")
                                           : "overuse " + std::to_string(overuse_before) + " elements before it";
                text += ", " + std::to_string(m_iteration_reroutes.back().nets) + " nets routed, " +
                        std::to_string(100 * done / std::max<std::size_t>(count, 1)) + " % of the iteration done";
                return text;
            });
        };
        if (!parallel || hot_iteration) {
            const std::size_t count = keyed.size() + hot_nets.size();
            for (std::size_t visited = 1; visited <= count; ++visited) {
                const bool late = visited > keyed.size();
                const std::size_t n =
                    std::size_t(late ? hot_nets[visited - 1 - keyed.size()] : keyed[visited - 1].second);
                if ((visited & 63) == 0) tick(visited, count);
                if (!prepare(n, late)) continue;
                if (!route_alone(n)) return finished;
            }
        } else {
            // Each net goes to the cell of the finest grid that holds every
            // tile its searches may use (or alone, first, where none does):
            // the cells of a grid hold disjoint tiles, so their nets are
            // routed concurrently, each cell's in their order. A net whose
            // connection finds no path inside its cell is routed alone
            // after all of them.
            std::vector<std::vector<std::vector<int>>> cell_nets(m_grids.size());
            for (std::size_t g = 0; g < m_grids.size(); ++g) cell_nets[g].resize(m_grids[g].cells.size());
            std::vector<int> alone;
            for (const auto& key : keyed) {
                const std::size_t n = std::size_t(key.second);
                const auto [grid, cell] = cell_of(n, std::min(m_margin[n] + margin_step(n), widest_margin));
                if (grid < 0) alone.push_back(key.second);
                else cell_nets[std::size_t(grid)][std::size_t(cell)].push_back(key.second);
            }
            std::size_t done = 0;
            alone_nets = 0;
            std::vector<int> deferred;
            // Takes in what a concurrent search made of a net or a cell.
            auto gather = [&](long work, const REROUTES& counts) {
                m_work += work;
                REROUTES& reroutes = m_iteration_reroutes.back();
                reroutes.nets += counts.nets;
                reroutes.sink_blocks += counts.sink_blocks;
                reroutes.searches += counts.searches;
            };
            // The nets no cell holds, in rounds of nets whose searches keep
            // to tiles no other net of the round uses (see alone_rounds):
            // the nets of a round are routed concurrently, each kept to its
            // tiles; one that finds no path there is routed alone at the
            // end, with the nets the cells leave. A round of one net is
            // routed alone at once.
            {
                // Only the nets due to be routed again claim their tiles:
                // after the first iteration most nets no cell holds keep
                // their routes. (One that an earlier net of this iteration
                // comes to share with waits for the next iteration, as in a
                // cell routed before that net.)
                done += alone.size();
                std::erase_if(alone, [&](int n) {
                    if (waiting[std::size_t(n)] == 1) return true;
                    if (iteration == 1 || waiting[std::size_t(n)] == 2) return false;
                    return std::none_of(m_net_nodes[std::size_t(n)].begin(), m_net_nodes[std::size_t(n)].end(),
                                        [&](int node) {
                                            return m_node[std::size_t(node)].occupancy > 1 || hot(node) == 3;
                                        });
                });
                done -= alone.size();
                std::vector<int> margin(alone.size());
                for (std::size_t a = 0; a < alone.size(); ++a) {
                    const std::size_t n = std::size_t(alone[a]);
                    // What prepare() will make it: wider when routed again.
                    margin[a] = iteration == 1 && waiting[n] != 2 ? m_margin[n]
                                                                  : std::min(m_margin[n] + margin_step(n), widest_margin);
                }
                std::vector<BOX> tiles;
                const std::vector<int> round_of = alone_rounds(alone, margin, tiles);
                std::vector<std::vector<int>> rounds; // places in ALONE
                for (std::size_t a = 0; a < alone.size(); ++a) {
                    if (std::size_t(round_of[a]) > rounds.size()) rounds.resize(std::size_t(round_of[a]));
                    rounds[std::size_t(round_of[a]) - 1].push_back(static_cast<int>(a));
                }
                // The rounds in order, up to a round of one net, which is
                // routed alone at once (not kept to its tiles); the nets of
                // the rounds between such rounds are routed on every thread
                // as soon as every net of an earlier round whose tiles meet
                // theirs is done: what each finds is what it would find
                // with the rounds routed one after the other, whatever the
                // threads.
                for (std::size_t first = 0; first < rounds.size();) {
                    if (rounds[first].size() == 1) {
                        const std::size_t n = std::size_t(alone[std::size_t(rounds[first].front())]);
                        ++first;
                        ++done;
                        if (!prepare(n, false)) continue;
                        ++alone_nets;
                        if (!route_alone(n)) return finished;
                        continue;
                    }
                    std::size_t last = first;
                    std::vector<int> order; // places in ALONE, round by round
                    for (; last < rounds.size() && rounds[last].size() > 1; ++last)
                        order.insert(order.end(), rounds[last].begin(), rounds[last].end());
                    const std::vector<std::vector<int>> after = alone_after(order, round_of, tiles);
                    std::vector<std::atomic<int>> waits(order.size());
                    for (const std::vector<int>& later : after)
                        for (int t : later) waits[std::size_t(t)].fetch_add(1, std::memory_order_relaxed);
                    std::vector<int> ready;
                    for (std::size_t t = 0; t < order.size(); ++t)
                        if (waits[t].load(std::memory_order_relaxed) == 0) ready.push_back(static_cast<int>(t));
                    std::vector<REROUTES> counts(order.size());
                    std::vector<long> work(order.size(), 0);
                    std::vector<char> routed(order.size(), 0), left(order.size(), 0);
                    // A net is fed once the last net before it on its tiles is
                    // routed; each of those hands its work over through the
                    // net's count of waits.
                    const auto route_ready = [&](int t, tbb::feeder<int>& feeder) {
                        const PUT_PARALLEL_HAND_OFF::BODY body_hand_off;
                        PUT_PARALLEL_HAND_OFF::take_fed(&waits[std::size_t(t)]);
                        WORKER& w = m_workers->local.local();
                        const std::size_t a = std::size_t(order[std::size_t(t)]);
                        const std::size_t n = std::size_t(alone[a]);
                        if (prepare(n, false)) {
                            routed[std::size_t(t)] = 1;
                            w.cell = &tiles[a];
                            const long before = w.work;
                            if (route_counted(w, n, counts[std::size_t(t)]) == NET_RESULT::DEFERRED)
                                left[std::size_t(t)] = 1;
                            work[std::size_t(t)] = w.work - before;
                            w.cell = nullptr;
                        }
                        for (int later : after[std::size_t(t)]) {
                            PUT_PARALLEL_HAND_OFF::feed(&waits[std::size_t(later)]);
                            if (waits[std::size_t(later)].fetch_sub(1, std::memory_order_acq_rel) == 1)
                                feeder.add(later);
                        }
                    };
                    {
                        const PUT_PARALLEL_HAND_OFF hand_off;
                        tbb::parallel_for_each(ready.begin(), ready.end(), route_ready);
                    }
                    for (std::size_t t = 0; t < order.size(); ++t) {
                        gather(work[t], counts[t]);
                        const std::size_t a = std::size_t(order[t]);
                        if (left[t] != 0) {
                            deferred.push_back(alone[a]);
                            continue;
                        }
                        alone_nets += routed[t];
                        m_iteration_reroutes.back().beside += routed[t];
                    }
                    done += order.size();
                    first = last;
                    tick(done, keyed.size());
                    if (bound_hit()) return stop_on_bound();
                }
            }
            for (std::size_t g = 0; g < m_grids.size(); ++g) {
                // The cells with nets, the most first (the order of the
                // cells changes nothing but how well the threads share the
                // work).
                std::vector<int> cells;
                for (std::size_t c = 0; c < cell_nets[g].size(); ++c)
                    if (!cell_nets[g][c].empty()) cells.push_back(static_cast<int>(c));
                std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) {
                    return cell_nets[g][std::size_t(a)].size() > cell_nets[g][std::size_t(b)].size();
                });
                std::vector<REROUTES> counts(cells.size());
                std::vector<long> work(cells.size(), 0);
                std::vector<std::vector<int>> left(cells.size());
                auto route_cells = [&](const tbb::blocked_range<std::size_t>& range) {
                    const PUT_PARALLEL_HAND_OFF::BODY body_hand_off;
                    WORKER& w = m_workers->local.local();
                    for (std::size_t t = range.begin(); t != range.end(); ++t) {
                        const int c = cells[t];
                        w.cell = &m_grids[g].cells[std::size_t(c)];
                        const long before = w.work;
                        for (int n : cell_nets[g][std::size_t(c)]) {
                            if (!prepare(std::size_t(n), false)) continue;
                            if (route_counted(w, std::size_t(n), counts[t]) == NET_RESULT::DEFERRED)
                                left[t].push_back(n);
                        }
                        work[t] = w.work - before;
                        w.cell = nullptr;
                    }
                };
                {
                    const PUT_PARALLEL_HAND_OFF hand_off;
                    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size(), 1), route_cells,
                                      tbb::simple_partitioner());
                }
                for (std::size_t t = 0; t < cells.size(); ++t) {
                    gather(work[t], counts[t]);
                    deferred.insert(deferred.end(), left[t].begin(), left[t].end());
                    done += cell_nets[g][std::size_t(cells[t])].size();
                }
                tick(done, keyed.size());
                if (bound_hit()) return stop_on_bound();
            }
            // In the order of the nets.
            std::sort(deferred.begin(), deferred.end(),
                      [&](int a, int b) { return m_position[std::size_t(a)] < m_position[std::size_t(b)]; });
            alone_nets += static_cast<long>(deferred.size());
            for (int n : deferred)
                if (!route_alone(std::size_t(n))) return finished;
        }
        collect_overused();
        if (!saved.empty()) {
            long left = 0;
            for (int node : m_overused) left += m_node[std::size_t(node)].occupancy - 1;
            if (double(left) > options.hot_go_back_factor * double(overuse_before)) {
                go_back(saved);
                m_iteration_reroutes.back().went_back_from = left;
                collect_overused();
            }
            for (const SAVED_NET& was : saved) is_saved[std::size_t(was.net)] = 0;
            saved.clear();
        }
        long overuse = 0;
        for (int node : m_overused) {
            overuse += m_node[std::size_t(node)].occupancy - 1;
            m_history[std::size_t(node)] +=
                static_cast<float>(options.history_factor * (m_node[std::size_t(node)].occupancy - 1));
            m_node[std::size_t(node)].cost = m_view->get_base_cost(node) * (1.0 + m_history[std::size_t(node)]);
        }
        m_iteration_overuse.emplace_back(overuse, m_work);
        BOXAL_PROGRESS::note("route", [&] {
            const REROUTES& reroutes = m_iteration_reroutes.back();
            std::string text = "iteration " + std::to_string(iteration) + " done: overuse " + std::to_string(overuse) +
                               " on " + std::to_string(m_overused.size()) + " elements, " +
                               std::to_string(reroutes.nets) + " nets routed";
            if (alone_nets >= 0)
                text += " (" + std::to_string(alone_nets) + " outside the cells, " + std::to_string(reroutes.beside) +
                        " of them beside others)";
            text += ", " + std::to_string(m_work - work_at_start) + " search steps (" + std::to_string(m_work) +
                    " in all)";
            if (reroutes.went_back_from >= 0)
                text += "; it left " + std::to_string(reroutes.went_back_from) +
                        " and its nets went back to their routes before it";
            return text;
        });
        if (hot_iteration) hot_work += m_work - work_at_start;
        if (m_overused.empty()) {
            m_stop = STOP::NONE;
            return true;
        }
        // The bound on the steps from here on: a multiple of the first
        // iteration's, or, where more, up to work_per_element steps per
        // element of the device as the iterations take the first one's
        // overuse away (see OPTIONS::work_per_element). A negotiation that
        // gets there can take many times its first iteration's steps (on a
        // small device each search round a shared element covers much of
        // it), but it shows so by its overuse falling; one whose overuse
        // stays where the first iteration left it earns nothing beyond the
        // multiple and ends there.
        const long lowest = std::min(best_overuse, overuse);
        const long first_overuse = m_iteration_overuse.front().first;
        if (options.work_per_first_iteration > 0.0) {
            const double removed =
                first_overuse > 0 && options.work_element_removed_share > 0.0
                    ? std::min(1.0, double(first_overuse - lowest) / double(first_overuse) /
                                        options.work_element_removed_share)
                    : 1.0;
            work_after_first = static_cast<long>(
                std::min(std::max(options.work_per_first_iteration * double(m_iteration_overuse.front().second),
                                  options.work_per_element * double(m_view->get_node_count()) * removed),
                         double(std::numeric_limits<long>::max() / 2)));
            // An iteration that took work_falling_share or more of the
            // overuse before it away earns the next one: room for twice its
            // steps on top of the work so far.
            const std::size_t done_iterations = m_iteration_overuse.size();
            if (options.work_falling_share > 0.0 && done_iterations >= 2) {
                const auto& last = m_iteration_overuse[done_iterations - 1];
                const auto& before = m_iteration_overuse[done_iterations - 2];
                if (before.first > 0 &&
                    double(before.first - last.first) >= options.work_falling_share * double(before.first))
                    work_after_first = std::max(work_after_first, last.second + 2 * (last.second - before.second));
            }
        }
        const bool in_tail = overuse <= options.stall_tail_elements ||
                             double(overuse) <= options.stall_tail_share * double(first_overuse);
        if (in_tail) widest_margin = std::max(widest_margin, margin_bound(options.tail_max_margin_growth));
        work_bound = in_tail ? static_cast<long>(std::min(double(work_after_first) * options.work_tail_factor,
                                                          double(std::numeric_limits<long>::max() / 2)))
                             : work_after_first;
        // Fallen by less than the share over the window: negotiation is
        // not getting there.
        const std::size_t window = std::size_t(std::max(0, options.stall_window));
        if (window > 0 && m_iteration_overuse.size() > window &&
            overuse > options.stall_tail_elements &&
            double(overuse) > options.stall_tail_share * double(m_iteration_overuse.front().first) &&
            double(overuse) > (1.0 - options.stall_share) *
                                  double(m_iteration_overuse[m_iteration_overuse.size() - 1 - window].first)) {
            m_stop = STOP::STALLED;
            return false;
        }
        if (overuse < best_overuse) {
            hot_rounds = 0;
            best_overuse = overuse;
            stalled = 0;
        } else if (options.stall_iterations > 0 && ++stalled >= options.stall_iterations) {
            m_stop = STOP::STALLED;
            return false;
        }
        // The last few shared elements can be held by nets that have no
        // other way in while the nets that could give way hold nothing
        // shared and are never routed again (a block's input lines, each
        // reached from a few of the wires around it, all taken). Once the
        // overuse has gone hot_after iterations without a new low, the
        // nets next to the few shared elements are routed again too (see
        // OPTIONS::hot_after), a tile further out each time that leaves
        // the tail stuck; between two such iterations the plain
        // negotiation gets hot_after iterations to settle what the last
        // one moved.
        ++since_hot;
        const bool hot_next = options.hot_after > 0 && in_tail && stalled >= options.hot_after &&
                              since_hot >= options.hot_after &&
                              long(m_overused.size()) <= options.hot_max_elements;
        mark_hot(hot_next ? std::min(1 + hot_rounds, options.hot_reach) : -1);
        if (hot_next) {
            ++hot_rounds;
            since_hot = 0;
        }
        // In the tail fewer nets are routed again, and each must find its
        // way round the last shared elements: their searches may go further
        // before they steer harder the less overuse is left (see
        // OPTIONS::tail_capped_steps_factor), and once it is down to its
        // last few elements without a bound, except in the iterations that
        // route again every net around them.
        const double tail_from = std::max(double(options.stall_tail_elements),
                                          options.stall_tail_share * double(first_overuse));
        const double steps_factor = !in_tail || hot_next ? 1.0
                                    : overuse <= options.stall_tail_elements || options.tail_capped_steps_factor <= 0.0
                                        ? 0.0
                                        : options.tail_capped_steps_factor * tail_from / double(std::max(1L, overuse));
        m_steps_per_tile = static_cast<long>(std::min(double(options.capped_steps_per_tile) * steps_factor, 1e12));
        m_steps_min = static_cast<long>(std::min(double(options.capped_steps_min) * steps_factor, 1e12));
        // Bounded, so that the history of the elements that stay shared
        // keeps its weight against the present overuse (left to grow
        // without bound, the present cost drowns it and the last few nets
        // trade the same elements back and forth).
        present_factor = std::min(present_factor * options.present_factor_growth, options.max_present_factor);
    }
    return false;
}
