/*
 * Finds one path of edges between netlist nodes by depth-first search, along fan-out or back
 * through fan-in. The four entry points pack their arguments into a query and share
 * roz_tep_search, which returns the first path it meets in edge order, not necessarily the
 * shortest. The result runs from driver to load in either direction, and is empty when nothing
 * fits within the depth limit.
 */
#include "vrl_roz/roz_trace_edge_path.h"

#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr const char* ROZ_TEP_SOURCE = "vrl_roz/roz_trace_edge_path";

struct ROZ_TEP_QUERY {
    int depth_limit = 0;
    bool fanout = false;
    bool skip_broken = false;
    bool fanin_group = false;
    const ROZ_NODE* through = nullptr;
    const ROZ_NODE* avoid = nullptr;
    const ROZ_NODE* target = nullptr; // or, when null, the flag mask ends the path
    std::uint32_t mask = 0;
};

std::vector<ROZ_EDGE*> roz_tep_next_edges(const ROZ_TEP_QUERY& q, const ROZ_NODE* node)
{
    if (q.fanout) return node->get_fanout_edges();
    const std::uint32_t flags = node->get_flags();
    // Group 3 keeps every fan-in edge. 0x8000 is tested first, so a node with flags 0x18000 gets
    // group 1, or 0 when fanin_group is set, and never 2.
    int group = 3;
    if ((flags & 0x8000u) != 0) group = q.fanin_group ? 0 : 1;
    else if ((flags & 0x10000u) != 0) group = 2;
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (group == 3 || edge->get_fanin_type() == group) edges.push_back(edge);
    return edges;
}

std::vector<ROZ_EDGE*> roz_tep_search(const ROZ_TEP_QUERY& q, const ROZ_NODE* start)
{
    if (start == nullptr) MSG_INTERNAL_ERROR::report("src", "ROZ", ROZ_TEP_SOURCE, __LINE__);
    struct FRAME {
        const ROZ_NODE* node;
        std::vector<ROZ_EDGE*> edges;
        std::size_t next = 0;
        bool passed; // the through node lies on the path so far
    };
    // The smallest depth each (node, passed) state was entered at: a state
    // met again no shallower has nothing new to offer.
    std::map<std::pair<const ROZ_NODE*, bool>, int> seen;
    std::vector<FRAME> stack;
    std::vector<ROZ_EDGE*> path;
    const bool start_passed = q.through == nullptr || q.through == start;
    stack.push_back({start, roz_tep_next_edges(q, start), 0, start_passed});
    seen[{start, start_passed}] = 0;
    while (!stack.empty()) {
        FRAME& top = stack.back();
        // The path holds one edge fewer than the stack has frames. With depth_limit 2 the third
        // frame is popped unexpanded, so paths have at most two edges; a limit of 0 finds nothing.
        if (top.next >= top.edges.size() || static_cast<int>(stack.size()) - 1 >= q.depth_limit) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        ROZ_EDGE* edge = top.edges[top.next++];
        if (q.skip_broken && (edge->get_flags() & 1u) != 0) continue;
        const ROZ_NODE* next = q.fanout ? edge->get_dst_node() : edge->get_src_node();
        if (next == nullptr || next == q.avoid) continue;
        const bool passed = top.passed || next == q.through;
        const bool at_end = q.target != nullptr ? next == q.target : (next->get_flags() & q.mask) != 0;
        // The start itself is never tested, so a path found has at least one edge. An end reached
        // before the through node is dropped and not walked beyond; the end may itself be the
        // through node.
        if (at_end) {
            if (!passed) continue;
            path.push_back(edge);
            // Fan-in searches collect load end first.
            if (!q.fanout) std::reverse(path.begin(), path.end());
            return path;
        }
        const int depth = static_cast<int>(stack.size());
        const auto state = std::make_pair(next, passed);
        const auto found = seen.find(state);
        // With depth_limit 4, a state first entered at depth 3 has one edge left; entering it
        // again at depth 2 leaves two, so it is searched afresh. Going round a loop only deepens a
        // state, so loops end here.
        if (found != seen.end() && found->second <= depth) continue;
        seen[state] = depth;
        path.push_back(edge);
        // The push may move the frames, so top must not be used after it.
        stack.push_back({next, roz_tep_next_edges(q, next), 0, passed});
    }
    return {};
}

} // namespace

std::vector<ROZ_EDGE*> roz_trace_edge_path_dir(int depth_limit, const ROZ_NETLIST*, const ROZ_NODE* start,
                                               const ROZ_NODE* through, std::uint32_t flag_mask, int direction,
                                               bool skip_broken, bool fanin_group)
{
    if (direction != 0 && direction != 1)
        MSG_INTERNAL_ERROR::report("Unknown trace direction", "ROZ", ROZ_TEP_SOURCE, __LINE__);
    return roz_tep_search({depth_limit, direction == 1, skip_broken, fanin_group, through, nullptr, nullptr, flag_mask},
                          start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_fanin(int depth_limit, const ROZ_NETLIST*, const ROZ_NODE* start,
                                                 const ROZ_NODE* avoid, const ROZ_NODE* target, bool fanin_group)
{
    // With a null target the zero mask matches no node, so the answer is empty.
    return roz_tep_search({depth_limit, false, false, fanin_group, nullptr, avoid, target, 0}, start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_a(int depth_limit, const ROZ_NETLIST*, const ROZ_NODE* start,
                                             const ROZ_NODE* through, const ROZ_NODE* target, bool skip_broken,
                                             bool fanin_group)
{
    return roz_tep_search({depth_limit, false, skip_broken, fanin_group, through, nullptr, target, 0}, start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_b(int depth_limit, const ROZ_NETLIST* netlist, const ROZ_NODE* start,
                                             const ROZ_NODE* target, bool skip_broken, bool fanin_group)
{
    return roz_trace_edge_path_a(depth_limit, netlist, start, nullptr, target, skip_broken, fanin_group);
}
