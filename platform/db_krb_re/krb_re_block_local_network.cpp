/*
 * Walks each routing tree depth-first with an explicit stack and copies the edges whose top-level
 * graph is MOLP_GRAPH_BLC into a second forest, using a per-tree map to hang each copied edge
 * under its parent's copy.
 */
#include "db_krb_re/krb_re_block_local_network.h"

#include "vlg_molp/molp_route_info.h"

#include <cstdint>
#include <map>
#include <vector>

void krb_re_fill_block_local_network(const MOLP_ROUTE_INFO& route, const FOM::FOREST<int, int>& routing,
                                     FOM::FOREST<int, int>& blc)
{
    using FOREST = FOM::FOREST<int, int>;
    blc.clear();
    for (int root = routing.first_root(); root != FOREST::NONE; root = routing.next_sibling(root)) {
        std::map<int, int> at; // route-graph node -> BLC node, within the tree
        std::vector<int> pending;
        // Pushed last to first, so the stack pops siblings in their forest order.
        for (int child = routing.last_child(root); child != FOREST::NONE; child = routing.prev_sibling(child))
            pending.push_back(child);
        while (!pending.empty()) {
            const int id = pending.back();
            pending.pop_back();
            const int parent = routing.data(routing.parent(id));
            const int child = routing.data(id);
            if (route.get_top_level_graph_from_edge(molp_router_gid(std::uint32_t(parent)),
                                                    molp_router_gid(std::uint32_t(child))) == MOLP_GRAPH_BLC) {
                // A parent absent from the map starts a new root: if 5->7 and 7->9 are both
                // block-local, 5 becomes a root, 7 its child, and 9 goes under 7.
                auto from = at.find(parent);
                if (from == at.end()) from = at.emplace(parent, blc.append_root(parent)).first;
                at[child] = blc.append_child(from->second, child);
            }
            for (int c = routing.last_child(id); c != FOREST::NONE; c = routing.prev_sibling(c)) pending.push_back(c);
        }
    }
}
