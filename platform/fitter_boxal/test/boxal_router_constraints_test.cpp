// Routing constraints: a net takes its constrained elements first, and a
// hard element is its net's alone.
#include "fitter_boxal/test/boxal_place_test_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr MOLP_ELEMENT CONSTRAINED_LOGIC_CELL = 557;

std::set<int> constrained_tree_nodes(const BOXAL_ROUTER::ROUTE& route)
{
    std::set<int> nodes;
    if (route.root >= 0) nodes.insert(route.root);
    for (auto& [parent, child] : route.edges) nodes.insert(child);
    return nodes;
}

TEST(BoxalRouterConstraints, ConstrainedElementsComeFirstAndHardOnesStayTheirNets)
{
    auto die = boxal_test_generated_die(8, 0.25);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    std::vector<MOLP_GID> cells;
    for (MOLP_GID site : fabric.get_sites())
        if (die->get_place_info()->get_place_block(site)->get_element_enum() == CONSTRAINED_LOGIC_CELL) cells.push_back(site);
    ASSERT_GT(cells.size(), 20u);
    // Two nets between the same two far-apart blocks: they want the same wires.
    const MOLP_GID from = cells.front(), to = cells.back();
    std::vector<MOLP_GID> sites = {from, to, from, to};
    std::vector<BOXAL_NET> nets(2);
    for (int n = 0; n < 2; ++n) {
        nets[std::size_t(n)].driver = 2 * n;
        nets[std::size_t(n)].sinks.emplace_back(2 * n + 1, nullptr);
    }
    BOXAL_ROUTER::OPTIONS options;

    // The first net alone: its route is what the second will be held to.
    BOXAL_ROUTER alone(&fabric, nullptr);
    ASSERT_TRUE(alone.route({nets[0]}, {from, to}, options));
    const std::set<int> previous = constrained_tree_nodes(alone.get_routes()[0]);
    ASSERT_GT(previous.size(), 2u);

    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard" : "soft");
        std::vector<std::vector<std::pair<int, bool>>> constraints(2);
        for (int node : previous) constraints[1].emplace_back(node, hard);
        options.constraints = &constraints;
        BOXAL_ROUTER router(&fabric, nullptr);
        ASSERT_TRUE(router.route(nets, sites, options));
        const std::set<int> second = constrained_tree_nodes(router.get_routes()[1]);
        EXPECT_EQ(second, previous); // routed on its constrained elements
        const std::set<int> first = constrained_tree_nodes(router.get_routes()[0]);
        for (int node : first) EXPECT_EQ(previous.count(node), 0u) << node;
    }
}

} // namespace
