// Timing-driven placement and routing: with the connections weighed by
// their criticality, the critical path comes out shorter than a placement
// for wirelength alone, for a little more wire; the criticalities are read
// again as the anneal goes; and a router told that connections are critical
// gives them faster routes.
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "fitter_boxal/test/boxal_test_timing.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

struct TD_RUN {
    long critical = 0;
    long wirelength = 0;
    int refreshes = 0;
    std::vector<MOLP_GID> sites;
};

TD_RUN place(KRB_ATOM_NETLIST& netlist, const BOXAL_FABRIC& fabric, BOXAL_TEST_FITTER& fitter,
             BOXAL_TEST_TIMING* timing)
{
    BOXAL_PLACER placer(&fitter, &fabric);
    BOXAL_PLACER::OPTIONS options;
    options.timing = timing;
    TD_RUN run;
    if (!placer.run(&netlist, options)) return run;
    for (std::size_t a = 0; a < placer.get_atoms().size(); ++a) run.sites.push_back(placer.get_site(int(a)));
    BOXAL_TEST_TIMING measure;
    run.critical = measure.placed_critical_path(placer.get_atoms(), placer.get_nets(), run.sites, fabric);
    run.wirelength = placer.get_wirelength();
    run.refreshes = placer.get_num_timing_refreshes();
    // The running cost keeps to the boxes of where the atoms ended.
    EXPECT_EQ(BOXAL_PLACER::wirelength(fabric, placer.get_nets(), run.sites), run.wirelength);
    return run;
}

} // namespace

TEST(BoxalTimingDriven, TheCriticalPathIsShorterForALittleMoreWire)
{
    auto die = boxal_test_generated_die(24);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(800, 3, BOXAL_TEST_WIRING::SPAN);
    const TD_RUN plain = place(*netlist, fabric, fitter, nullptr);
    BOXAL_TEST_TIMING timing;
    const TD_RUN timed = place(*netlist, fabric, fitter, &timing);
    ASSERT_GT(plain.critical, 0);
    EXPECT_EQ(plain.refreshes, 0);
    // At the start, every few temperatures and before the greedy rounds.
    EXPECT_GE(timed.refreshes, 3);
    EXPECT_EQ(timing.refreshes, timed.refreshes);
    EXPECT_LT(timed.critical * 100, plain.critical * 90) << timed.critical << " against " << plain.critical;
    EXPECT_LT(timed.wirelength * 100, plain.wirelength * 125) << timed.wirelength << " against " << plain.wirelength;
}

// A hook that cannot say leaves the placement to wirelength: the same result
// as without one.
TEST(BoxalTimingDriven, AHookWithoutAnswersPlacesForWirelength)
{
    struct SILENT : BOXAL_TEST_TIMING {
        bool criticalities(const std::vector<KRB_ATOM_NODE*>&, const std::vector<BOXAL_NET>&,
                           const std::vector<MOLP_GID>&, const BOXAL_FABRIC&, std::vector<std::vector<float>>&) override
        {
            return false;
        }
    } silent;
    auto die = boxal_test_generated_die(16);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(300, 5, BOXAL_TEST_WIRING::SPAN);
    EXPECT_EQ(place(*netlist, fabric, fitter, nullptr).sites, place(*netlist, fabric, fitter, &silent).sites);
    // Nor does the placement say it was timing-driven.
    EXPECT_EQ(place(*netlist, fabric, fitter, &silent).refreshes, 0);
}

// What every connection takes whatever its length weighs nothing: a model
// whose connections all take a microsecond more places exactly as one
// without it (counted in, it swamped the wire and ended the anneal early).
TEST(BoxalTimingDriven, AFixedDelayPerConnectionLeavesThePlacementAsItIs)
{
    struct SLOW : BOXAL_TEST_TIMING {
        BOXAL_TEST_TIMING plain;
        int estimate_delay(int dx, int dy) override { return 1000000 + plain.estimate_delay(dx, dy); }
        bool criticalities(const std::vector<KRB_ATOM_NODE*>& atoms, const std::vector<BOXAL_NET>& nets,
                           const std::vector<MOLP_GID>& sites, const BOXAL_FABRIC& fabric,
                           std::vector<std::vector<float>>& criticality) override
        {
            ++refreshes;
            return plain.criticalities(atoms, nets, sites, fabric, criticality);
        }
    } slow;
    auto die = boxal_test_generated_die(16);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(300, 5, BOXAL_TEST_WIRING::SPAN);
    BOXAL_TEST_TIMING timing;
    const TD_RUN fast = place(*netlist, fabric, fitter, &timing);
    const TD_RUN late = place(*netlist, fabric, fitter, &slow);
    EXPECT_GE(fast.refreshes, 3);
    EXPECT_EQ(fast.refreshes, late.refreshes);
    EXPECT_EQ(fast.sites, late.sites);
}

// Fully critical connections take the path of least delay: their routes'
// costs at zero congestion are no dearer than those of a router that weighs
// congestion alone, and some are cheaper.
TEST(BoxalTimingDriven, CriticalConnectionsTakeFasterRoutes)
{
    auto die = boxal_test_generated_die(20, 2.0);
    ASSERT_NE(die, nullptr);
    auto delays = boxal_test_generated_delays(die.get());
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(600, 4, BOXAL_TEST_WIRING::SPAN);
    const TD_RUN placed = place(*netlist, fabric, fitter, nullptr);
    BOXAL_PLACER placer(&fitter, &fabric);
    ASSERT_TRUE(placer.run(netlist.get(), {}));
    std::vector<std::vector<float>> all(placer.get_nets().size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k].assign(placer.get_nets()[k].sinks.size(), 1.0f);
    double cost[2] = {0, 0};
    for (int timed = 0; timed < 2; ++timed) {
        BOXAL_ROUTER router(&fabric, delays.get());
        BOXAL_ROUTER::OPTIONS options;
        if (timed != 0) options.criticality = &all;
        ASSERT_TRUE(router.route(placer.get_nets(), placed.sites, options));
        for (const BOXAL_ROUTER::ROUTE& r : router.get_routes())
            for (auto& [sink, node] : r.sink_nodes) {
                // The path back from the sink to the root.
                std::map<int, int> parent;
                for (auto& [from, to] : r.edges) parent[to] = from;
                for (int at = node; at != r.root; at = parent.at(at)) cost[timed] += router.get_base_cost(at);
            }
    }
    EXPECT_LE(cost[1], cost[0]);
}

// A net of many sinks near its driver and one critical sink far away along
// the same row: the near sinks' tree runs out on short wires, and a branch
// from its end would carry their slow hops. Weighed by its delay from the
// source, the tree offers the far sink no cheap start, and its route takes
// a long wire and comes within 1.3 times its fastest route (the sink alone).
TEST(BoxalTimingDriven, AFarCriticalSinkOfALargeNetTakesALongWire)
{
    auto die = boxal_test_generated_die(36, 2.0);
    ASSERT_NE(die, nullptr);
    auto delays = boxal_test_generated_delays(die.get());
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    constexpr MOLP_ELEMENT LOGIC_CELL = 557, LONG_WIRE = 278;
    // A logic cell of the block at each tile.
    std::map<std::pair<int, int>, MOLP_GID> cell_at;
    for (MOLP_GID site : fabric.get_sites())
        if (die->get_place_info()->get_place_block(site)->get_element_enum() == LOGIC_CELL) {
            const MOLP_GID block = fabric.get_port_block(site);
            cell_at.emplace(std::pair(fabric.get_x(block), fabric.get_y(block)), site);
        }
    const int y = 18, x0 = 2, far = 32;
    ASSERT_TRUE(cell_at.count({x0, y}) && cell_at.count({far, y}));
    auto route_far = [&](bool with_near_sinks, std::vector<int>* far_path) {
        std::vector<MOLP_GID> sites{cell_at.at({x0, y})};
        BOXAL_NET net;
        net.driver = 0;
        for (auto& [xy, site] : cell_at)
            if (with_near_sinks && xy.first > x0 && xy.first <= x0 + 14 && std::abs(xy.second - y) <= 2) {
                sites.push_back(site);
                net.sinks.emplace_back(int(sites.size()) - 1, nullptr);
            }
        sites.push_back(cell_at.at({far, y}));
        net.sinks.emplace_back(int(sites.size()) - 1, nullptr);
        std::vector<std::vector<float>> criticality{std::vector<float>(net.sinks.size(), 0.0f)};
        criticality[0].back() = 1.0f;
        BOXAL_ROUTER router(&fabric, delays.get());
        BOXAL_ROUTER::OPTIONS options;
        options.criticality = &criticality;
        EXPECT_TRUE(router.route({net}, sites, options));
        const BOXAL_ROUTER::ROUTE& r = router.get_routes().front();
        std::map<int, int> parent;
        for (auto& [from, to] : r.edges) parent[to] = from;
        double delay = 0;
        for (auto& [sink, node] : r.sink_nodes) {
            if (sink != int(net.sinks.size()) - 1) continue;
            for (int at = node;; at = parent.at(at)) {
                delay += router.get_base_cost(at);
                if (far_path != nullptr) far_path->push_back(at);
                if (at == r.root) break;
            }
        }
        return std::pair(delay, net.sinks.size());
    };
    const auto [alone, one] = route_far(false, nullptr);
    std::vector<int> path;
    const auto [shared, sinks] = route_far(true, &path);
    EXPECT_EQ(one, 1u);
    EXPECT_GT(sinks, 30u);
    ASSERT_GT(alone, 0.0);
    EXPECT_LE(shared, 1.3 * alone);
    EXPECT_TRUE(std::any_of(path.begin(), path.end(), [&](int node) {
        return die->get_route_info()->get_dev_element_from_gid(molp_router_gid(std::uint32_t(node))) == LONG_WIRE;
    }));
}

// A bound on the wires of one net an element may drive: a net of many
// sinks around its driver branches off some element more than twice
// unbounded, and at most twice off any with every element bounded at two,
// all its sinks routed still.
TEST(BoxalTimingDriven, ANetBranchesOffAnElementNoMoreThanItsBoundAllows)
{
    auto die = boxal_test_generated_die(36, 2.0);
    ASSERT_NE(die, nullptr);
    auto delays = boxal_test_generated_delays(die.get());
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    constexpr MOLP_ELEMENT LOGIC_CELL = 557;
    std::map<std::pair<int, int>, MOLP_GID> cell_at;
    for (MOLP_GID site : fabric.get_sites())
        if (die->get_place_info()->get_place_block(site)->get_element_enum() == LOGIC_CELL) {
            const MOLP_GID block = fabric.get_port_block(site);
            cell_at.emplace(std::pair(fabric.get_x(block), fabric.get_y(block)), site);
        }
    // The logic cell nearest the middle of the die drives.
    ASSERT_FALSE(cell_at.empty());
    auto middle = std::min_element(cell_at.begin(), cell_at.end(), [](const auto& a, const auto& b) {
        return std::abs(a.first.first - 18) + std::abs(a.first.second - 18) <
               std::abs(b.first.first - 18) + std::abs(b.first.second - 18);
    });
    const int x0 = middle->first.first, y0 = middle->first.second;
    std::vector<MOLP_GID> sites{cell_at.at({x0, y0})};
    BOXAL_NET net;
    net.driver = 0;
    for (auto& [xy, site] : cell_at)
        if (xy != std::pair(x0, y0) && std::abs(xy.first - x0) <= 6 && std::abs(xy.second - y0) <= 6) {
            sites.push_back(site);
            net.sinks.emplace_back(int(sites.size()) - 1, nullptr);
        }
    ASSERT_GT(net.sinks.size(), 40u);
    auto most_children = [&](const std::vector<std::uint8_t>* bound) {
        BOXAL_ROUTER router(&fabric, delays.get());
        BOXAL_ROUTER::OPTIONS options;
        options.most_children = bound;
        EXPECT_TRUE(router.route({net}, sites, options));
        const BOXAL_ROUTER::ROUTE& r = router.get_routes().front();
        EXPECT_EQ(r.sink_nodes.size(), net.sinks.size());
        std::map<int, int> children;
        for (auto& [from, to] : r.edges) ++children[from];
        int most = 0;
        for (auto& [node, n] : children) most = std::max(most, n);
        return most;
    };
    EXPECT_GT(most_children(nullptr), 2);
    const std::vector<std::uint8_t> two(die->get_route_info()->get_node_count(), 2);
    EXPECT_LE(most_children(&two), 2);
}
