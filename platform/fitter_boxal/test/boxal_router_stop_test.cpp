// When the router gives up on a design that cannot route, and how it
// negotiates a block's input lines. The nets are made directly on sites of
// small generated parts (no placement): every element costs the same.
#include "fitter_boxal/test/boxal_place_test_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_route_view.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

constexpr MOLP_ELEMENT LOGIC_CELL = 557;

// Nets on the sites of a die: atom A sits on sites[A].
struct DESIGN {
    std::vector<BOXAL_NET> nets;
    std::vector<MOLP_GID> sites;

    int atom(MOLP_GID site)
    {
        sites.push_back(site);
        return static_cast<int>(sites.size()) - 1;
    }
    void connect(int driver, const std::vector<int>& sinks)
    {
        BOXAL_NET net;
        net.driver = driver;
        for (int sink : sinks) net.sinks.emplace_back(sink, nullptr);
        nets.push_back(std::move(net));
    }
};

// The logic-cell sites of a die by the block whose ports they use.
std::map<MOLP_GID, std::vector<MOLP_GID>> cells_by_block(const MOLP_DIE_INFO& die, const BOXAL_FABRIC& fabric)
{
    std::map<MOLP_GID, std::vector<MOLP_GID>> blocks;
    for (MOLP_GID site : fabric.get_sites())
        if (die.get_place_info()->get_place_block(site)->get_element_enum() == LOGIC_CELL)
            blocks[fabric.get_port_block(site)].push_back(site);
    return blocks;
}

// Every logic-cell site of a die.
std::vector<MOLP_GID> router_stop_logic_cells(const MOLP_DIE_INFO& die, const BOXAL_FABRIC& fabric)
{
    std::vector<MOLP_GID> cells;
    for (auto& [block, sites] : cells_by_block(die, fabric)) cells.insert(cells.end(), sites.begin(), sites.end());
    return cells;
}

// NETS nets, each from a random logic cell to three others.
DESIGN router_stop_three_sink_nets(const std::vector<MOLP_GID>& cells, int nets, unsigned seed)
{
    DESIGN design;
    std::mt19937 random(seed);
    for (int n = 0; n < nets; ++n) {
        const int driver = design.atom(cells[random() % cells.size()]);
        std::vector<int> sinks;
        for (int s = 0; s < 3; ++s) sinks.push_back(design.atom(cells[random() % cells.size()]));
        design.connect(driver, sinks);
    }
    return design;
}

// Room for 40 iterations, with no rule to give up by.
BOXAL_ROUTER::OPTIONS router_stop_rules_off()
{
    BOXAL_ROUTER::OPTIONS none;
    none.max_iterations = 40;
    none.stall_window = 0;
    none.stall_iterations = 0;
    none.work_per_first_iteration = 0.0;
    none.work_per_connection = 0;
    return none;
}

// Nets that need more wire than a tiny part has: each from a random logic
// cell to three others.
TEST(BoxalRouterStop, AnUnroutableDesignStopsByTheRuleNamingSharedElements)
{
    auto die = boxal_test_generated_die(8, 0.25);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    const std::vector<MOLP_GID> cells = router_stop_logic_cells(*die, fabric);
    ASSERT_GT(cells.size(), 100u);
    const DESIGN design = router_stop_three_sink_nets(cells, 150, 5);
    BOXAL_ROUTER router(&fabric, nullptr);

    // Each rule alone, with the others off and room for many iterations.
    BOXAL_ROUTER::OPTIONS none = router_stop_rules_off();
    ASSERT_FALSE(router.route(design.nets, design.sites, none));
    EXPECT_EQ(router.get_stop(), BOXAL_ROUTER::STOP::ITERATIONS);
    EXPECT_EQ(router.get_iterations(), 40);

    BOXAL_ROUTER::OPTIONS window = none;
    window.stall_window = 3;
    BOXAL_ROUTER::OPTIONS work = none;
    work.work_per_first_iteration = 2.0;
    work.work_per_element = 0.0;
    for (const auto& [options, stop] : {std::pair{window, BOXAL_ROUTER::STOP::STALLED},
                                        std::pair{work, BOXAL_ROUTER::STOP::WORK},
                                        std::pair{BOXAL_ROUTER::OPTIONS(), BOXAL_ROUTER::STOP::NONE}}) {
        SCOPED_TRACE(int(stop));
        ASSERT_FALSE(router.route(design.nets, design.sites, options));
        const auto& overuse = router.get_iteration_overuse();
        ASSERT_FALSE(overuse.empty());
        EXPECT_LT(router.get_iterations(), 12);
        if (stop == BOXAL_ROUTER::STOP::STALLED) {
            EXPECT_EQ(router.get_stop(), stop);
            ASSERT_GE(overuse.size(), 4u);
            // It stops at the first iteration whose overuse is not 5 %
            // below that of three iterations before.
            for (std::size_t i = 3; i < overuse.size(); ++i)
                EXPECT_EQ(double(overuse[i].first) > 0.95 * double(overuse[i - 3].first), i + 1 == overuse.size())
                    << i;
        } else if (stop == BOXAL_ROUTER::STOP::WORK) {
            EXPECT_EQ(router.get_stop(), stop);
            // Every iteration that finished stayed within twice the
            // first's search steps; the run ended on passing them.
            const long bound = 2 * overuse.front().second;
            EXPECT_LE(overuse.back().second, bound);
            EXPECT_GT(router.get_work(), bound);
        } else {
            // The defaults: either rule, long before the iteration limit.
            EXPECT_TRUE(router.get_stop() == BOXAL_ROUTER::STOP::STALLED ||
                        router.get_stop() == BOXAL_ROUTER::STOP::WORK)
                << int(router.get_stop());
        }
        // The shared elements are named, the most shared first.
        const std::vector<int>& shared = router.get_overused_nodes();
        ASSERT_FALSE(shared.empty());
        EXPECT_GT(router.get_occupancy(shared.front()), 1);
        for (std::size_t i = 1; i < shared.size(); ++i)
            EXPECT_GE(router.get_occupancy(shared[i - 1]), router.get_occupancy(shared[i]));
        EXPECT_FALSE(die->get_route_info()->get_name(molp_router_gid(std::uint32_t(shared.front()))).empty());
    }
}

// The floor per element of the work bound is earned by the overuse falling:
// a design whose second iteration leaves its overuse where the first left
// it stops at the multiple of the first iteration's steps, however large
// the floor; one whose overuse falls goes on past the multiple on the floor,
// or without it as far as its falling iterations earn.
TEST(BoxalRouterStop, TheWorkFloorIsEarnedByTheOveruseFalling)
{
    BOXAL_ROUTER::OPTIONS options = router_stop_rules_off();
    options.work_per_first_iteration = 1.5;
    options.work_per_element = 1000.0;

    auto tight = boxal_test_generated_die(8, 0.25);
    ASSERT_NE(tight, nullptr);
    BOXAL_FABRIC tight_fabric(tight->get_place_info(), tight->get_route_info());
    const DESIGN hopeless = router_stop_three_sink_nets(router_stop_logic_cells(*tight, tight_fabric), 150, 5);
    BOXAL_ROUTER stuck(&tight_fabric, nullptr);
    ASSERT_FALSE(stuck.route(hopeless.nets, hopeless.sites, options));
    EXPECT_EQ(stuck.get_stop(), BOXAL_ROUTER::STOP::WORK);
    ASSERT_EQ(stuck.get_iteration_overuse().size(), 1u);
    const long first = stuck.get_iteration_overuse().front().second;
    EXPECT_LT(stuck.get_work(), 2 * first);
    EXPECT_LT(stuck.get_work(), 0.01 * options.work_per_element * double(stuck.get_view().get_node_count()));

    auto roomy = boxal_test_generated_die(10, 0.4);
    ASSERT_NE(roomy, nullptr);
    BOXAL_FABRIC roomy_fabric(roomy->get_place_info(), roomy->get_route_info());
    const DESIGN falling = router_stop_three_sink_nets(router_stop_logic_cells(*roomy, roomy_fabric), 40, 5);
    BOXAL_ROUTER router(&roomy_fabric, nullptr);
    router.route(falling.nets, falling.sites, options);
    EXPECT_NE(router.get_stop(), BOXAL_ROUTER::STOP::WORK);
    const auto& overuse = router.get_iteration_overuse();
    ASSERT_GT(overuse.size(), 2u);
    EXPECT_GT(router.get_work(), 2 * overuse.front().second);
    // Without the floor the multiple stops it; each iteration that takes a
    // tenth or more of the overuse away earns the next one (this design's
    // overuse goes 21, 19, 21, 15, 16, 13, ...), so it goes further.
    options.work_per_element = 0.0;
    options.work_falling_share = 0.0;
    router.route(falling.nets, falling.sites, options);
    EXPECT_EQ(router.get_stop(), BOXAL_ROUTER::STOP::WORK);
    const std::size_t unearned = router.get_iteration_overuse().size();
    const long unearned_work = router.get_work();
    options.work_falling_share = 0.1;
    router.route(falling.nets, falling.sites, options);
    EXPECT_GT(router.get_iteration_overuse().size(), unearned);
    EXPECT_GT(router.get_work(), unearned_work);
    // The hopeless design takes too little away to earn anything.
    ASSERT_FALSE(stuck.route(hopeless.nets, hopeless.sites, options));
    EXPECT_EQ(stuck.get_stop(), BOXAL_ROUTER::STOP::WORK);
}

// One LAB fed by half as many nets as it has input lines, each from a logic
// cell in another LAB nearby: every net takes a line of its own only when
// they negotiate the lines (with sharing free at first, they pile onto the
// lines each reaches most cheaply). One net more than its lines can never
// route: the run stops naming a shared line of that LAB.
TEST(BoxalRouterStop, NetsNegotiateABlocksInputLines)
{
    auto die = boxal_test_generated_die(12);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    const auto blocks = cells_by_block(*die, fabric);
    // The LAB nearest the middle, and the others by their distance from it.
    auto distance = [&](MOLP_GID a, int x, int y) { return std::abs(fabric.get_x(a) - x) + std::abs(fabric.get_y(a) - y); };
    MOLP_GID target = blocks.begin()->first;
    for (auto& [block, sites] : blocks)
        if (distance(block, 6, 6) < distance(target, 6, 6)) target = block;
    std::vector<std::pair<int, MOLP_GID>> others;
    for (auto& [block, sites] : blocks)
        if (block != target) others.emplace_back(distance(block, fabric.get_x(target), fabric.get_y(target)), block);
    std::sort(others.begin(), others.end());
    const std::vector<int>& lines = fabric.get_input_nodes(blocks.at(target).front());
    const std::set<int> target_lines(lines.begin(), lines.end());
    const std::size_t line_count = lines.size();
    ASSERT_GE(line_count, 2u);
    ASSERT_LE(line_count, 8 * blocks.at(target).size()) << "each cell takes a net on each of its inputs";
    ASSERT_GT(others.size(), line_count);

    auto make = [&](std::size_t nets) {
        DESIGN design;
        for (std::size_t n = 0; n < nets; ++n) {
            const int driver = design.atom(blocks.at(others[n].second).front());
            const std::vector<MOLP_GID>& cells = blocks.at(target);
            design.connect(driver, {design.atom(cells[n % cells.size()])});
        }
        return design;
    };
    auto shares_a_line = [&](const BOXAL_ROUTER& router) {
        for (int node : router.get_overused_nodes())
            if (target_lines.count(node) != 0) return true;
        return false;
    };
    BOXAL_ROUTER router(&fabric, nullptr);
    BOXAL_ROUTER::OPTIONS free_sharing;
    free_sharing.first_present_factor = 0.0;
    BOXAL_ROUTER::OPTIONS one_pass = free_sharing;
    one_pass.max_iterations = 1;

    const std::size_t half = line_count / 2;
    const DESIGN full = make(half);
    ASSERT_FALSE(router.route(full.nets, full.sites, one_pass));
    EXPECT_TRUE(shares_a_line(router));
    ASSERT_TRUE(router.route(full.nets, full.sites, free_sharing)) << int(router.get_stop());
    EXPECT_GT(router.get_iterations(), 1);
    std::set<int> held;
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        ASSERT_EQ(r.sink_nodes.size(), 1u);
        EXPECT_EQ(target_lines.count(r.sink_nodes.front().second), 1u);
        EXPECT_TRUE(held.insert(r.sink_nodes.front().second).second);
    }
    EXPECT_EQ(held.size(), half);

    // A bound on the work that the first search after the first iteration
    // passes: a run that has then nothing shared has routed (every net has
    // its route), and one that stops names what is shared.
    BOXAL_ROUTER::OPTIONS tight = free_sharing;
    tight.work_per_first_iteration = 1e-9;
    tight.work_per_element = 0.0;
    bool routed_past_the_bound = false;
    for (std::size_t nets = 2; nets <= half; ++nets) {
        const DESIGN some = make(nets);
        if (router.route(some.nets, some.sites, tight)) {
            routed_past_the_bound = routed_past_the_bound || router.get_iterations() > 1;
        } else {
            EXPECT_EQ(router.get_stop(), BOXAL_ROUTER::STOP::WORK) << nets;
            EXPECT_FALSE(router.get_overused_nodes().empty()) << nets;
        }
    }
    EXPECT_TRUE(routed_past_the_bound);
    // One net more than the block has lines: refused before any search,
    // naming exactly the block's lines.
    const DESIGN over = make(line_count + 1);
    ASSERT_FALSE(router.route(over.nets, over.sites, {}));
    EXPECT_EQ(router.get_stop(), BOXAL_ROUTER::STOP::BLOCK_INPUTS);
    EXPECT_EQ(router.get_work(), 0);
    ASSERT_EQ(router.get_overfull_blocks().size(), 1u);
    EXPECT_EQ(router.get_overfull_blocks().front().nets, long(line_count + 1));
    EXPECT_EQ(router.get_overfull_blocks().front().inputs, long(line_count));
    EXPECT_EQ(std::set<int>(router.get_overused_nodes().begin(), router.get_overused_nodes().end()), target_lines);
    // As many nets as lines: negotiated, and it routes.
    const DESIGN exact = make(line_count);
    EXPECT_TRUE(router.route(exact.nets, exact.sites, {})) << int(router.get_stop());

    // The other way: more nets leaving the LAB than its output elements
    // (each net starts on one of its own) is refused before any search,
    // naming them; as many nets as outputs is not.
    std::set<int> outputs;
    for (MOLP_GID cell : blocks.at(target))
        for (int node : fabric.get_output_nodes(cell)) outputs.insert(node);
    ASSERT_GE(outputs.size(), 2u);
    auto leaving = [&](std::size_t nets) {
        DESIGN design;
        const std::vector<MOLP_GID>& cells = blocks.at(target);
        for (std::size_t n = 0; n < nets; ++n) {
            const int driver = design.atom(cells[n % cells.size()]);
            design.connect(driver, {design.atom(blocks.at(others[n % others.size()].second).front())});
        }
        return design;
    };
    const DESIGN out_over = leaving(outputs.size() + 1);
    ASSERT_FALSE(router.route(out_over.nets, out_over.sites, {}));
    EXPECT_EQ(router.get_stop(), BOXAL_ROUTER::STOP::BLOCK_OUTPUTS);
    EXPECT_EQ(router.get_work(), 0);
    ASSERT_EQ(router.get_overfull_blocks().size(), 1u);
    EXPECT_EQ(router.get_overfull_blocks().front().nets, long(outputs.size() + 1));
    EXPECT_EQ(std::set<int>(router.get_overused_nodes().begin(), router.get_overused_nodes().end()), outputs);
    const DESIGN out_exact = leaving(outputs.size());
    router.route(out_exact.nets, out_exact.sites, {});
    EXPECT_NE(router.get_stop(), BOXAL_ROUTER::STOP::BLOCK_OUTPUTS);
}

// A part of 10 x 10 tiles with thin channels, where random three-sink nets
// come just to what it can route, and its logic cells.
struct THIN_PART {
    std::unique_ptr<MOLP_DIE_INFO> die = boxal_test_generated_die(10, 1.0);
    std::unique_ptr<BOXAL_FABRIC> fabric =
        die != nullptr ? std::make_unique<BOXAL_FABRIC>(die->get_place_info(), die->get_route_info()) : nullptr;
    std::vector<MOLP_GID> cells = fabric != nullptr ? router_stop_logic_cells(*die, *fabric) : std::vector<MOLP_GID>();
};

// Each net of a routed run of three-sink nets is a tree from its root:
// every edge leaves an element already in it, and every sink's element is
// in it.
void expect_whole_trees(const BOXAL_ROUTER& router, const std::string& where)
{
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        EXPECT_EQ(r.sink_nodes.size(), 3u) << where;
        std::set<int> tree{r.root};
        for (auto [parent, child] : r.edges) {
            EXPECT_EQ(tree.count(parent), 1u) << where << ", net " << r.net;
            EXPECT_TRUE(tree.insert(child).second) << where;
        }
        for (auto [sink, node] : r.sink_nodes) EXPECT_EQ(tree.count(node), 1u) << where;
    }
}

// Calls VISIT(router, design, where) for each of the thin part's designs
// of 72 and 78 random three-sink nets (seeds 1 to 12), with one router.
template <class VISIT> void for_each_thin_design(VISIT visit)
{
    const THIN_PART part;
    ASSERT_NE(part.fabric, nullptr);
    BOXAL_ROUTER router(part.fabric.get(), nullptr);
    for (int nets : {72, 78})
        for (unsigned seed = 1; seed <= 12; ++seed)
            visit(router, router_stop_three_sink_nets(part.cells, nets, seed),
                  std::to_string(nets) + " nets, seed " + std::to_string(seed));
}

// Random three-sink nets on a part with little wire, just at what it can
// route: negotiation often gets down to one or two shared elements that
// the nets holding them cannot leave while the nets that could make room
// hold nothing shared. Routing again the branches through the tiles around
// them once the tail is stuck routes every design the plain negotiation
// routes, and more.
TEST(BoxalRouterStop, AStuckTailIsFreedByRoutingTheNetsAroundItAgain)
{
    BOXAL_ROUTER::OPTIONS plain;
    plain.hot_after = 0;
    int routed = 0, routed_plain = 0;
    for_each_thin_design([&](BOXAL_ROUTER& router, const DESIGN& design, const std::string& where) {
        const bool plain_routes = router.route(design.nets, design.sites, plain);
        const bool routes = router.route(design.nets, design.sites, {});
        EXPECT_TRUE(routes || !plain_routes) << where;
        if (routes) {
            EXPECT_TRUE(router.get_overused_nodes().empty());
            expect_whole_trees(router, where);
        }
        routed += routes ? 1 : 0;
        routed_plain += plain_routes ? 1 : 0;
    });
    EXPECT_GT(routed, routed_plain + 2);
}

// Where an iteration that routes the nets around a stuck tail again leaves
// more overuse than it found (here any rise), its nets go back to their
// routes before it: the iteration ends with the overuse of the one before,
// and every element's count of nets is that of the trees the nets hold.
TEST(BoxalRouterStop, AStuckTailGoesBackWhereRoutingItsSurroundingsAgainMadeItWorse)
{
    BOXAL_ROUTER::OPTIONS options;
    options.hot_go_back_factor = 1.0;
    int went_back = 0;
    for_each_thin_design([&](BOXAL_ROUTER& router, const DESIGN& design, const std::string& where) {
        if (router.route(design.nets, design.sites, options)) expect_whole_trees(router, where);
        const auto& overuse = router.get_iteration_overuse();
        const auto& reroutes = router.get_iteration_reroutes();
        for (std::size_t i = 1; i < overuse.size(); ++i) {
            if (reroutes[i].went_back_from < 0) continue;
            ++went_back;
            EXPECT_GT(reroutes[i].went_back_from, overuse[i - 1].first) << where << ", iteration " << i + 1;
            EXPECT_EQ(overuse[i].first, overuse[i - 1].first) << where << ", iteration " << i + 1;
        }
        std::vector<int> held(router.get_view().get_node_count(), 0);
        for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
            if (r.root >= 0) ++held[std::size_t(r.root)];
            for (auto [parent, child] : r.edges) ++held[std::size_t(child)];
        }
        for (std::size_t node = 0; node < held.size(); ++node)
            ASSERT_EQ(router.get_occupancy(static_cast<int>(node)), held[node]) << where << ", node " << node;
    });
    EXPECT_GT(went_back, 0);
}

// A search stopped by the bound on its steps goes on from where it stopped,
// and is not taken for a sink without a path: with a bound of one step,
// every search after the first iteration stops there and goes on (the
// element it stopped at included); the designs route as without the bound,
// into whole trees.
TEST(BoxalRouterStop, ASearchStoppedByItsBoundGoesOnFromWhereItStopped)
{
    BOXAL_ROUTER::OPTIONS unbounded, one_step;
    unbounded.capped_steps_per_tile = 0;
    one_step.capped_steps_per_tile = one_step.capped_steps_min = 1;
    const THIN_PART part;
    ASSERT_NE(part.fabric, nullptr);
    BOXAL_ROUTER router(part.fabric.get(), nullptr);
    int routed = 0, routed_unbounded = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const DESIGN design = router_stop_three_sink_nets(part.cells, 72, seed);
        routed_unbounded += router.route(design.nets, design.sites, unbounded) ? 1 : 0;
        const bool routes = router.route(design.nets, design.sites, one_step);
        EXPECT_NE(router.get_stop(), BOXAL_ROUTER::STOP::UNREACHABLE) << "seed " << seed;
        EXPECT_GT(router.get_iterations(), 1) << "seed " << seed;
        if (routes) expect_whole_trees(router, "seed " + std::to_string(seed));
        routed += routes ? 1 : 0;
    }
    EXPECT_GT(routed_unbounded, 6);
    EXPECT_GE(routed, routed_unbounded - 1);
}

} // namespace
