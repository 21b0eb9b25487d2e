/*
 * Turns a finished route into a delay tree in two passes: the edges grow nodes below the driver's
 * site, then sinks are matched to those nodes. A map from routing element to tree node links the
 * passes.
 */
#include "fitter_boxal/boxal_tim_delay_tree_builder.h"

#include "fitter_boxal/boxal_placer.h"
#include "vlg_molp/molp_types.h"

#include <unordered_map>

BOXAL_TIM_DELAY_TREE boxal_build_tim_delay_tree(const BOXAL_ROUTER::ROUTE& route, const BOXAL_NET& net,
                                                const std::vector<MOLP_GID>& site_of_atom,
                                                std::vector<s_tim_delay_tree_node*>* sink_leaves)
{
    BOXAL_TIM_DELAY_TREE tree;
    if (sink_leaves != nullptr) sink_leaves->assign(net.sinks.size(), nullptr);
    const int driver = net.driver;
    const MOLP_GID driver_site = driver >= 0 && std::size_t(driver) < site_of_atom.size()
                                     ? site_of_atom[std::size_t(driver)]
                                     : MOLP_ILLEGAL_GID;
    s_tim_delay_tree_node* root = tree.add_node(driver_site, nullptr);
    // Without a route root the tree is the driver's site alone, and the leaves stay null from the
    // assign above.
    if (route.root < 0) return tree;
    std::unordered_map<int, s_tim_delay_tree_node*> by_node;
    by_node[route.root] = tree.add_node(molp_router_gid(std::uint32_t(route.root)), root);
    for (const auto& [parent, child] : route.edges) {
        auto it = by_node.find(parent);
        // A parent must already have its node, so edges count only when listed from the root down.
        // A repeated child keeps its first parent, which rules out loops.
        if (it == by_node.end() || by_node.count(child) != 0) continue;
        by_node[child] = tree.add_node(molp_router_gid(std::uint32_t(child)), it->second);
    }
    if (sink_leaves == nullptr) return tree;
    for (const auto& [position, node] : route.sink_nodes) {
        auto it = by_node.find(node);
        if (it == by_node.end() || position < 0 || std::size_t(position) >= net.sinks.size()) continue;
        (*sink_leaves)[std::size_t(position)] = it->second;
    }
    return tree;
}
