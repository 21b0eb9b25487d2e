// Routing the nets of disjoint cells of the die concurrently: the routes do
// not depend on the number of threads, and every net is routed (the ones
// that must leave their cell alone, after the others).
#include "fitter_boxal/test/boxal_place_test_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_router.h"
#include "fitter_boxal/boxal_route_view.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <cstdlib>
#include <map>
#include <random>

namespace {

constexpr MOLP_ELEMENT PARALLEL_LOGIC_CELL = 557;

struct PARALLEL_DESIGN {
    std::vector<BOXAL_NET> nets;
    std::vector<MOLP_GID> sites;
};

// NETS nets between logic cells of the die: most from a cell to two to four
// cells within REACH tiles of it, every fortieth to cells anywhere (those span
// several cells of every grid), and every fortieth besides to two cells 8 to
// 11 tiles away along both axes (too wide for a cell, narrow enough for a
// few of them to be routed side by side).
PARALLEL_DESIGN parallel_design(const MOLP_DIE_INFO& die, const BOXAL_FABRIC& fabric, int nets, int reach,
                                unsigned seed)
{
    std::vector<MOLP_GID> cells;
    for (MOLP_GID site : fabric.get_sites())
        if (die.get_place_info()->get_place_block(site)->get_element_enum() == PARALLEL_LOGIC_CELL) cells.push_back(site);
    PARALLEL_DESIGN design;
    std::mt19937 random(seed);
    auto atom = [&](MOLP_GID site) {
        design.sites.push_back(site);
        return static_cast<int>(design.sites.size()) - 1;
    };
    std::map<std::pair<int, int>, MOLP_GID> cell_at;
    for (MOLP_GID cell : cells) cell_at.emplace(std::pair(fabric.get_x(cell), fabric.get_y(cell)), cell);
    for (int n = 0; n < nets; ++n) {
        const MOLP_GID driver = cells[random() % cells.size()];
        BOXAL_NET net;
        net.driver = atom(driver);
        if (n % 40 == 20) {
            for (int tries = 0; net.sinks.size() < 2 && tries < 10000; ++tries) {
                const int dx = (8 + int(random() % 4)) * (random() % 2 != 0 ? 1 : -1);
                const int dy = (8 + int(random() % 4)) * (random() % 2 != 0 ? 1 : -1);
                const auto sink = cell_at.find({fabric.get_x(driver) + dx, fabric.get_y(driver) + dy});
                if (sink != cell_at.end()) net.sinks.emplace_back(atom(sink->second), nullptr);
            }
            design.nets.push_back(std::move(net));
            continue;
        }
        const int sinks = 2 + static_cast<int>(random() % 3);
        for (int found = 0, tries = 0; found < sinks && tries < 10000; ++tries) {
            const MOLP_GID sink = cells[random() % cells.size()];
            const bool near = std::abs(fabric.get_x(sink) - fabric.get_x(driver)) <= reach &&
                              std::abs(fabric.get_y(sink) - fabric.get_y(driver)) <= reach;
            if (!near && n % 40 != 0) continue;
            net.sinks.emplace_back(atom(sink), nullptr);
            ++found;
        }
        design.nets.push_back(std::move(net));
    }
    return design;
}

TEST(BoxalRouterParallel, RoutesDoNotDependOnTheThreads)
{
    auto die = boxal_test_generated_die(40, 2.5);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    const PARALLEL_DESIGN design = parallel_design(*die, fabric, 3000, 4, 11);

    BOXAL_ROUTER::OPTIONS options;
    options.parallel_min_nets = 1;
    auto route = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        auto router = std::make_unique<BOXAL_ROUTER>(&fabric, nullptr);
        EXPECT_TRUE(router->route(design.nets, design.sites, options)) << threads << " threads";
        return router;
    };
    const auto one = route(1);
    ASSERT_GT(one->get_iterations(), 2) << "the design should need negotiation";
    // Of the nets no cell holds, some are routed beside others.
    long beside = 0;
    for (const BOXAL_ROUTER::REROUTES& r : one->get_iteration_reroutes()) beside += r.beside;
    EXPECT_GT(beside, 0);
    // Nothing shared, every sink entered.
    for (const BOXAL_ROUTER::ROUTE& r : one->get_routes()) {
        for (const auto& [parent, child] : r.edges) EXPECT_EQ(one->get_occupancy(child), 1);
        EXPECT_EQ(r.sink_nodes.size(), design.nets[std::size_t(r.net)].sinks.size());
    }
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        const auto many = route(threads);
        EXPECT_EQ(many->get_iterations(), one->get_iterations());
        EXPECT_EQ(many->get_work(), one->get_work());
        ASSERT_EQ(many->get_routes().size(), one->get_routes().size());
        for (std::size_t n = 0; n < one->get_routes().size(); ++n) {
            const BOXAL_ROUTER::ROUTE& a = one->get_routes()[n];
            const BOXAL_ROUTER::ROUTE& b = many->get_routes()[n];
            EXPECT_EQ(a.root, b.root) << n;
            EXPECT_EQ(a.edges, b.edges) << n;
            EXPECT_EQ(a.sink_nodes, b.sink_nodes) << n;
        }
    }

    // Serially the same design routes too, in about as many iterations.
    BOXAL_ROUTER serial(&fabric, nullptr);
    ASSERT_TRUE(serial.route(design.nets, design.sites, BOXAL_ROUTER::OPTIONS()));
    EXPECT_LE(one->get_iterations(), 2 * serial.get_iterations() + 5);
}

} // namespace

namespace {

// The lookahead's samples are searched side by side: its tables are the same
// whatever the threads (on a die whose tables are sampled, not exact).
TEST(BoxalRouterParallel, LookaheadTablesDoNotDependOnTheThreads)
{
    auto die = boxal_test_generated_die(32);
    ASSERT_NE(die, nullptr);
    const auto delays = boxal_test_generated_delays(die.get());
    ASSERT_NE(delays, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    std::vector<MOLP_GID> owners; // one block of each kind of input
    std::map<int, MOLP_GID> first_of_kind;
    for (MOLP_GID site : fabric.get_sites()) {
        const std::vector<int>& inputs = fabric.get_input_nodes(site);
        if (inputs.empty() || fabric.get_port_block(site) == MOLP_ILLEGAL_GID) continue;
        const MOLP_ELEMENT kind = die->get_route_info()
                                      ->get_route_graph(MOLP_GRAPH_ROUTING)
                                      ->get_molp_route_element(std::uint32_t(inputs.front()))
                                      ->get_element_enum();
        if (first_of_kind.emplace(kind, fabric.get_port_owner(inputs.front())).second)
            owners.push_back(fabric.get_port_owner(inputs.front()));
    }
    ASSERT_FALSE(owners.empty());
    auto tables = [&](int threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        BOXAL_ROUTE_VIEW view(&fabric, delays.get());
        std::vector<std::pair<std::vector<float>, std::vector<float>>> made;
        for (MOLP_GID owner : owners) {
            const BOXAL_ROUTE_VIEW::LOOKAHEAD& table = view.lookahead_for(owner);
            made.emplace_back(std::vector<float>(table.cost.begin(), table.cost.end()),
                              std::vector<float>(table.guide.begin(), table.guide.end()));
        }
        return made;
    };
    const auto one = tables(1);
    const auto four = tables(4);
    ASSERT_EQ(one.size(), four.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
        EXPECT_EQ(one[k].first, four[k].first) << "lower bound, kind " << k;
        EXPECT_EQ(one[k].second, four[k].second) << "guide, kind " << k;
    }
}

} // namespace
