/*
 * Finds one path of edges between nodes of the netlist by a depth-limited, depth-first walk. The
 * four path functions fill a DAX_RZT_SEARCH with their options and call run, which walks from the
 * start node and puts the edges found into signal order. At each node of a fan-in walk,
 * roz_trace_fanin_edges picks the edges to follow. The memory of failed states belongs to one
 * search object, so each call builds a fresh one.
 */
#include "vrl/dax/dax_roz_trace.h"

#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr const char* DAX_RZT_SOURCE = "vrl/dax/dax_roz_trace";

struct DAX_RZT_SEARCH {
    int depth = 0;
    bool fanout = false;
    bool skip_broken = false;
    bool fanin_group = true;
    ROZ_NODE* through = nullptr;
    ROZ_NODE* avoid = nullptr;
    ROZ_NODE* target = nullptr;
    std::uint32_t mask = 0;
    // (node, through passed) states explored without success, with the
    // shallowest level they failed at: a deeper visit fails as well.
    std::map<std::pair<const ROZ_NODE*, bool>, int> dead;
    std::vector<ROZ_EDGE*> path;

    bool goal(const ROZ_NODE* node, bool passed) const
    {
        // Until the path has gone through the required node nothing counts as a goal, not even the
        // target itself.
        if (!passed) return false;
        if (target != nullptr) return node == target;
        return (node->get_flags() & mask) != 0;
    }

    // Extends path by one edge per level and leaves the successful path in place on return; a
    // failed branch pops its own edge. The goal is tested on the node an edge leads to, so the
    // start node is not tested before the first step.
    bool walk(ROZ_NODE* node, bool passed, int level)
    {
        if (level >= depth) return false;
        const auto failed = dead.find({node, passed});
        // With depth 5, a node that failed at level 2 had three edges left, so a visit at level 3
        // with two left is cut off, while one at level 1 has four left and is searched again.
        if (failed != dead.end() && failed->second <= level) return false;
        const std::vector<ROZ_EDGE*> edges = fanout ? node->get_fanout_edges() : roz_trace_fanin_edges(node, fanin_group);
        for (ROZ_EDGE* edge : edges) {
            if (skip_broken && (edge->get_flags() & 1u) != 0) continue;
            ROZ_NODE* next = fanout ? edge->get_dst_node() : edge->get_src_node();
            if (next == nullptr || next == avoid) continue;
            const bool now = passed || next == through;
            path.push_back(edge);
            if (goal(next, now) || walk(next, now, level + 1)) return true;
            path.pop_back();
        }
        dead[{node, passed}] = level;
        return false;
    }

    std::vector<ROZ_EDGE*> run(ROZ_NODE* start)
    {
        if (start == nullptr) DAX_INTERNAL_ERROR("src", DAX_RZT_SOURCE);
        path.clear();
        // With no node to pass through, or when the start is that node, the condition holds from
        // the outset.
        if (!walk(start, through == nullptr || start == through, 0)) return {};
        // A fan-in walk collects edges from load back to driver, so they are turned round here.
        if (!fanout) std::reverse(path.begin(), path.end());
        return path;
    }
};

} // namespace

std::vector<ROZ_EDGE*> roz_trace_fanin_edges(const ROZ_NODE* node, bool fanin_group)
{
    const std::uint32_t flags = node->get_flags();
    // Type 3 stands for no filtering. Bit 0x8000 is tested first, so a node with both bits,
    // 0x18000, gets group 0 or 1 and not 2.
    int type = 3;
    if ((flags & 0x8000u) != 0) type = fanin_group ? 0 : 1;
    else if ((flags & 0x10000u) != 0) type = 2;
    if (type == 3) return node->get_fanin_edges();
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (edge->get_fanin_type() == type) edges.push_back(edge);
    return edges;
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_dir(int depth, const ROZ_NETLIST*, ROZ_NODE* start, ROZ_NODE* through,
                                               std::uint32_t mask, int direction, bool skip_broken, bool fanin_group)
{
    if (direction != 0 && direction != 1) DAX_INTERNAL_ERROR("Unknown trace direction", DAX_RZT_SOURCE);
    DAX_RZT_SEARCH search;
    search.depth = depth;
    search.fanout = direction == 1;
    search.skip_broken = skip_broken;
    search.fanin_group = fanin_group;
    search.through = through;
    search.mask = mask;
    return search.run(start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_fanin(int depth, const ROZ_NETLIST*, ROZ_NODE* start, ROZ_NODE* avoid,
                                                 ROZ_NODE* target, bool fanin_group)
{
    DAX_RZT_SEARCH search;
    search.depth = depth;
    search.fanin_group = fanin_group;
    search.avoid = avoid;
    search.target = target;
    // Without a target, goal would fall back to the mask, which is 0 here and matches no node.
    // This return also comes before the null check on start in run.
    if (target == nullptr) return {};
    return search.run(start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_a(int depth, const ROZ_NETLIST*, ROZ_NODE* start, ROZ_NODE* through,
                                             ROZ_NODE* target, bool skip_broken, bool fanin_group)
{
    DAX_RZT_SEARCH search;
    search.depth = depth;
    search.skip_broken = skip_broken;
    search.fanin_group = fanin_group;
    search.through = through;
    search.target = target;
    if (target == nullptr) return {};
    return search.run(start);
}

std::vector<ROZ_EDGE*> roz_trace_edge_path_b(int depth, const ROZ_NETLIST*, ROZ_NODE* start, ROZ_NODE* target,
                                             bool skip_broken, bool fanin_group)
{
    return roz_trace_edge_path_a(depth, nullptr, start, nullptr, target, skip_broken, fanin_group);
}
