#pragma once
// What the placement and routing benchmarks share: the processor time of
// the calling thread and the wire a routing takes.
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <ctime>
#include <unordered_map>

// Processor time of the calling thread: on a shared machine the wall clock
// also counts the time other processes took the core.
inline double boxal_bench_thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Tiles of general wire the routes take (port elements not counted).
inline long boxal_bench_routed_wire(const BOXAL_FABRIC& fabric, const BOXAL_ROUTER& router)
{
    const MOLP_ROUTE_GRAPH* graph = fabric.get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING);
    long tiles = 0;
    auto count = [&](int node) {
        if (fabric.get_port_owner(node) == MOLP_ILLEGAL_GID)
            tiles += graph->get_molp_route_element(static_cast<std::uint32_t>(node))->get_length();
    };
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        if (r.root < 0) continue;
        count(r.root);
        for (auto& [parent, child] : r.edges) count(child);
    }
    return tiles;
}

// Calls VISIT(net, sink, cost) for every routed sink with the
// zero-congestion cost (element delays relative to the cheapest) of the
// path from the net's root to the element the sink enters by.
template <class VISIT> void boxal_bench_for_each_sink_cost(const BOXAL_ROUTER& router, VISIT visit)
{
    std::unordered_map<int, int> parent_of;
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        if (r.root < 0) continue;
        parent_of.clear();
        for (auto& [parent, child] : r.edges) parent_of[child] = parent;
        for (auto& [sink, node] : r.sink_nodes) {
            double total = 0;
            for (int at = node;;) {
                total += router.get_base_cost(at);
                auto up = parent_of.find(at);
                if (up == parent_of.end()) break;
                at = up->second;
            }
            visit(r.net, sink, total);
        }
    }
}
