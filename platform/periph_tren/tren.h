#pragma once
// The clock planner's partial-reconfiguration queries: the routing
// resources (route-graph ids) that partial reconfiguration must route
// itself, such as the clock spines entering reconfigurable regions. The
// planner that fills the set runs before the fitter's routing; here it is
// set through `pr_set_required_routing` (the planner, or a test).
#include <cstdint>
#include <set>

class TREN {
public:
    static std::set<std::uint64_t> pr_get_all_required_routing();
    // Whether the resource is in the set; `include_children` also accepts
    // nothing more here (the set already lists every resource).
    static bool pr_is_routing_required(std::uint64_t gid, bool include_children);
    static void pr_set_required_routing(std::set<std::uint64_t> gids);
    static void reset();
};
