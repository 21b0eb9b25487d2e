// Transfer groups without a design: register sites behind LAB routing
// elements, constraint texts, the solver retry schemes against a scripted
// solver, route publication and the report table.
#include "fitter/holma/holma_periphery_to_core_transfers.h"

#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "fitter/holma/holma_forest.h"
#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the transfer helpers as plain functions over literal inputs, so no device or design has
// to be set up. The retry tests share SCRIPTED_SOLVER: a test hands its group() or domain()
// callback to a solve function, that function calls back into run(), and the test then reads the
// recorded calls to see which destinations were tried, in what order and with which limits. Solved
// routes come back as a forest, which roots_of() reduces to a set of destinations for comparison.
// The remaining tests build small constraint records, forests and status maps by hand and compare
// exact texts, node counts and sets.
TEST(HolmaP2cTransfers, RegisterSitesBehindLabElements)
{
    struct CASE {
        int family;
        int index;
        int sub_location;
        bool disable;
    };
    const CASE cases[] = {{47, 9, 8, true}, {47, 16, 13, false}, {47, 80, -1, false}, {47, 7, 5, false},
                          {47, 14, 10, true}, {47, 2, -1, false},  {45, 3, 1, true},   {45, 8, 8, false},
                          {45, 7, 5, false},  {45, 12, 10, true},  {45, 1, -1, false}, {15, 0, -1, false}};
    for (const CASE& c : cases) {
        // Starts as the opposite of the expected value, so the check below passes only if the call
        // really wrote the flag. Rows expecting -1 skip that check and leave the flag's content
        // open.
        bool disable = !c.disable;
        EXPECT_EQ(holma_p2c_register_sub_location(c.family, c.index, disable), c.sub_location)
            << c.family << " " << c.index;
        if (c.sub_location != -1) {
            EXPECT_EQ(disable, c.disable) << c.family << " " << c.index;
        }
    }
    // LAB outputs 90 to 129 on family 47 (and every family but 45), 94 to
    // 133 on family 45.
    const struct {
        int family;
        int index;
        int sub_location;
    } outputs[] = {{47, 90, 1},  {47, 91, 2},  {47, 95, 8},   {47, 126, 55}, {47, 129, 59}, {47, 89, -1},
                   {47, 130, -1}, {15, 90, 1}, {45, 94, 1},   {45, 99, 8},   {45, 133, 59}, {45, 93, -1},
                   {45, 134, -1}};
    for (const auto& c : outputs)
        EXPECT_EQ(holma_c2p_register_sub_location(c.family, c.index), c.sub_location) << c.family << " " << c.index;
}

// The slack estimation's tightness rule for automatic windows: a narrow
// window or one starting at 900 to 1300 ps is optimised, provided it ends
// by 2800 ps.
TEST(HolmaP2cTransfers, TightSlackWindows)
{
    // The rows sit on the limits. 1301 to 2301 is 1000 ps wide and tight by width alone, while
    // 1301 to 2302 is 1001 ps wide, starts too late for the other rule and is not. 1300 to 2801
    // starts in range but ends 1 ps too late. The last row's width, 4294967294, does not fit a
    // 32-bit int and must still come out as not tight.
    const struct {
        int min, max;
        bool tight;
    } cases[] = {{1000, 2500, true}, {500, 1400, true},  {1400, 2500, false}, {500, 3000, false},
                 {900, 2800, true},  {1300, 2801, false}, {1301, 2301, true}, {1301, 2302, false},
                 {-2147483647, 2147483647, false}};
    for (const auto& c : cases)
        EXPECT_EQ(holma_p2c_slack_window_is_tight(c.min, c.max), c.tight) << c.min << " to " << c.max;
}

TEST(HolmaP2cTransfers, ConstraintRecordsAndTheirTexts)
{
    HOLMA_P2C_MATRIX m;
    EXPECT_TRUE(m.is_wire_only());
    m.max_wire = 3;
    // A minimum of 0 drops the lower bound from the text; the 2 set next switches the wording to
    // "between".
    m.min_wire = 0;
    EXPECT_EQ(holma_p2c_describe_transfer_constraint(m), "within 3 routing wire(s) from the periphery");
    m.min_wire = 2;
    EXPECT_EQ(holma_p2c_describe_transfer_constraint(m), "between 2 and 3 routing wire(s) from the periphery");
    HOLMA_P2C_MATRIX other = m;
    EXPECT_TRUE(other == m);
    // The copy is independent of m, and a fixed location alone is enough to make two records with
    // equal wire limits differ.
    other.fixed_location = {1, 2, 3};
    EXPECT_FALSE(other == m);
    // One delay bound is enough to end the wire-only state. The wire limits 2 and 3 are still set,
    // but the text now names only the delay.
    m.max_delay = BIG_TIME(800, BIG_TIME_UNIT_PS);
    EXPECT_FALSE(m.is_wire_only());
    EXPECT_EQ(holma_p2c_describe_transfer_constraint(m), "within the delay range of 800 ps from the periphery");
    m.min_delay = BIG_TIME(300, BIG_TIME_UNIT_PS);
    EXPECT_EQ(holma_p2c_describe_transfer_constraint(m), "within the delay between 300 ps and 800 ps from the periphery");
    EXPECT_FLOAT_EQ(holma_p2c_delay_seconds(m.max_delay), 800e-12f);
    // A full second does not convert to 1.0: the expected result is -3e38f, a value close to the
    // lowest a float can hold.
    EXPECT_FLOAT_EQ(holma_p2c_delay_seconds(BIG_TIME(1, BIG_TIME_UNIT_S)), -3e38f);
}

// A solver that solves the destinations its rule accepts, one chain
// (destination, destination + 1000) each, and records every request.
struct SCRIPTED_SOLVER {
    struct CALL {
        std::vector<int> destinations;
        bool last_try;
        int max_wires;
    };
    // Decides per destination. The call argument is the zero-based index of the request, so "call
    // >= 1" means solvable from the first retry on. The member order matters, because the tests
    // initialise the struct as {rule, {}}.
    std::function<bool(int id, std::size_t call, int max_wires)> solvable;
    std::vector<CALL> calls;

    HOLMA_P2C_FOREST run(const std::vector<int>& destinations, bool last_try, int max_wires, std::vector<int>& leftovers)
    {
        // Taken before the push, so the first request has index 0 and matches its own entry in
        // calls.
        const std::size_t call = calls.size();
        calls.push_back({destinations, last_try, max_wires});
        HOLMA_P2C_FOREST forest;
        for (const int id : destinations) {
            if (!solvable(id, call, max_wires)) {
                // Leftovers are appended in request order and the list is not cleared first; the
                // caller decides what it already holds.
                leftovers.push_back(id);
                continue;
            }
            forest.append_child(forest.append_root(id), id + 1000);
        }
        return forest;
    }
    // The returned callback captures this, so the solver object must outlive its use. Group
    // requests carry no wire limit and are recorded with max_wires -1; domain requests are
    // recorded with last_try false.
    HOLMA_P2C_SOLVE group()
    {
        return [this](const std::vector<int>& d, bool last, std::vector<int>& left) { return run(d, last, -1, left); };
    }
    HOLMA_P2C_WIRE_SOLVE domain()
    {
        return [this](const std::vector<int>& d, int wires, std::vector<int>& left) { return run(d, false, wires, left); };
    }
};

// Collects the data of the root nodes, not their node ids. Children such as id + 1000 are left
// out, and the set hides the order in which the trees were added.
std::set<int> roots_of(const HOLMA_P2C_FOREST& forest)
{
    std::set<int> roots;
    for (int r = forest.first_root(); r != HOLMA_P2C_FOREST::NONE; r = forest.next_sibling(r))
        roots.insert(forest.data(r));
    return roots;
}

TEST(HolmaP2cTransfers, GroupRetriesStopWhenNothingCanImprove)
{
    // Every destination fails: no retry.
    SCRIPTED_SOLVER none{[](int, std::size_t, int) { return false; }, {}};
    EXPECT_TRUE(roots_of(holma_p2c_solve_group({1, 2, 3}, 5, false, none.group())).empty());
    EXPECT_EQ(none.calls.size(), 1u);
    // A group of one is not retried.
    SCRIPTED_SOLVER single{[](int, std::size_t call, int) { return call > 0; }, {}};
    EXPECT_TRUE(roots_of(holma_p2c_solve_group({1}, 5, false, single.group())).empty());
    EXPECT_EQ(single.calls.size(), 1u);
    // Effort 0: the first solve's leftovers are never retried and the result is empty.
    SCRIPTED_SOLVER effort0{[](int id, std::size_t, int) { return id != 2; }, {}};
    EXPECT_TRUE(roots_of(holma_p2c_solve_group({1, 2, 3}, 0, false, effort0.group())).empty());
    EXPECT_EQ(effort0.calls.size(), 1u);
    EXPECT_FALSE(effort0.calls[0].last_try);
}

TEST(HolmaP2cTransfers, GroupRetriesSolveToughAndWorkingSets)
{
    // 2 is solved alone on the first level, 4 on the second: the tough sets
    // are last tries, the working set only on the last level.
    SCRIPTED_SOLVER solver{[](int id, std::size_t call, int) { return id == 2 ? call >= 1 : id == 4 ? call >= 3 : true; },
                           {}};
    EXPECT_EQ(roots_of(holma_p2c_solve_group({3, 1, 2, 4}, 2, false, solver.group())), (std::set<int>{1, 2, 3, 4}));
    // A fatal check, because the lines below index calls up to 4 and would read past the end of a
    // shorter list.
    ASSERT_EQ(solver.calls.size(), 5u);
    EXPECT_FALSE(solver.calls[0].last_try);
    EXPECT_EQ(solver.calls[1].destinations, (std::vector<int>{2, 4}));
    EXPECT_TRUE(solver.calls[1].last_try);
    EXPECT_EQ(solver.calls[2].destinations, (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(solver.calls[2].last_try);
    EXPECT_EQ(solver.calls[3].destinations, (std::vector<int>{4}));
    EXPECT_TRUE(solver.calls[3].last_try);
    EXPECT_EQ(solver.calls[4].destinations, (std::vector<int>{1, 3}));
    EXPECT_TRUE(solver.calls[4].last_try);

    // The tough set keeps failing: its members join the working set, and a
    // level that leaves as many as before stops the retries.
    SCRIPTED_SOLVER stuck{[](int id, std::size_t, int) { return id != 2; }, {}};
    EXPECT_EQ(roots_of(holma_p2c_solve_group({1, 2, 3}, 9, false, stuck.group())), (std::set<int>{1, 3}));
    ASSERT_EQ(stuck.calls.size(), 3u);
    // The unsolved 2 goes behind the solved 1 and 3 instead of being sorted in. One destination is
    // left over, as after call 0, so the retries end after three calls despite effort 9, and the
    // routes of 1 and 3 are kept.
    EXPECT_EQ(stuck.calls[2].destinations, (std::vector<int>{1, 3, 2}));
    EXPECT_FALSE(stuck.calls[2].last_try);
}

TEST(HolmaP2cTransfers, UibEsramDomainTries)
{
    SCRIPTED_SOLVER easy{[](int, std::size_t, int) { return true; }, {}};
    EXPECT_EQ(roots_of(holma_p2c_solve_uib_esram_domain({5, 4}, false, easy.domain())), (std::set<int>{4, 5}));
    EXPECT_EQ(easy.calls.size(), 1u);

    // Destination 4 needs a limit of exactly 3 wires. It fails in the first request, so the others
    // are solved again with 1 wire and 4 gets a request of its own with 3.
    SCRIPTED_SOLVER wide{[](int id, std::size_t, int wires) { return id != 4 || wires == 3; }, {}};
    EXPECT_EQ(roots_of(holma_p2c_solve_uib_esram_domain({5, 4, 6}, false, wide.domain())), (std::set<int>{4, 5, 6}));
    ASSERT_EQ(wide.calls.size(), 3u);
    EXPECT_EQ(wide.calls[1].destinations, (std::vector<int>{5, 6}));
    EXPECT_EQ(wide.calls[1].max_wires, 1);
    EXPECT_EQ(wide.calls[2].destinations, (std::vector<int>{4}));
    EXPECT_EQ(wide.calls[2].max_wires, 3);

    SCRIPTED_SOLVER never{[](int id, std::size_t, int) { return id != 4; }, {}};
    // When the separate request for 4 fails too, there is no further fallback: the solve stops
    // with an internal error whose text is the violated condition.
    EXPECT_EQ(internal_error_of([&] { holma_p2c_solve_uib_esram_domain({5, 4}, true, never.domain()); }),
              "tough_set_leftovers.empty()");
}

TEST(HolmaP2cTransfers, PublishingMergesAndMarksHardNodes)
{
    HOLMA_P2C_FOREST network;
    network.append_child(network.append_root(7), 8);
    std::unordered_set<int> hard;
    HOLMA_P2C_FOREST soft;
    soft.append_child(soft.append_root(7), 9);
    holma_p2c_publish_routing(soft, network, hard, false, false);
    EXPECT_TRUE(hard.empty());
    EXPECT_EQ(roots_of(network), (std::set<int>{7}));
    // Both forests have a root 7, which is merged: 7, 8 and 9 make three nodes where a plain
    // append would give four.
    EXPECT_EQ(network.num_nodes(), 3u);

    HOLMA_P2C_FOREST routed;
    routed.append_child(routed.append_root(3), 4);
    holma_p2c_publish_routing(routed, network, hard, true, false);
    // Only the nodes of the forest being published are marked, roots and children alike. The 7, 8
    // and 9 already in the network stay unmarked.
    EXPECT_EQ(hard, (std::unordered_set<int>{3, 4}));
    EXPECT_EQ(roots_of(network), (std::set<int>{3, 7}));

    HOLMA_P2C_FOREST empty;
    holma_p2c_publish_routing(empty, network, hard, true, false);
    EXPECT_EQ(hard.size(), 2u);
}

TEST(HolmaP2cTransfers, ChainsEndInOneLeafAndRemovedTreesGo)
{
    HOLMA_P2C_FOREST forest;
    const int a = forest.append_root(1);
    const int a1 = forest.append_child(a, 2);
    const int a2 = forest.append_child(a1, 3);
    const int b = forest.append_root(10);
    forest.append_child(b, 11);
    forest.append_child(b, 12);
    // The result is a node id, not the data 3 stored there. A node with two children has no single
    // leaf, so the walk from b raises an internal error.
    EXPECT_EQ(holma_p2c_chain_leaf(forest, a), a2);
    EXPECT_EQ(internal_error_of([&] { holma_p2c_chain_leaf(forest, b); }), "network.get_num_children(leaf_id) == 1");
    holma_p2c_remove_trees(forest, {b});
    EXPECT_EQ(roots_of(forest), (std::set<int>{1}));
    // Removing by root id takes the children along: six nodes become the three of the remaining
    // chain.
    EXPECT_EQ(forest.num_nodes(), 3u);
}

TEST(HolmaP2cTransfers, ReportRowsCarryTheRegisterStatus)
{
    const std::vector<std::pair<std::string, std::string>> p2c = {{"pin_a", "reg_a"}, {"pin_b", "reg_b"}};
    const std::vector<std::pair<std::string, std::string>> c2p = {{"reg_c", "pin_c"}};
    // Status is looked up by register name, which is the second of a periphery-to-core pair but
    // the first of a core-to-periphery pair. Code 2 reads "Placed and Routed" and 1 "Placed but
    // Not Routed"; reg_b has no entry and becomes "Not Optimized".
    std::unordered_map<std::string, int> p2c_status = {{"reg_a", 2}};
    std::unordered_map<std::string, int> c2p_status = {{"reg_c", 1}};
    KUB_TABLE_OBJECT table(KUB_P2C_OPTIMIZATION_TABLE_NAME);
    holma_p2c_fill_report_table(&table, {&p2c, &c2p, &p2c_status, &c2p_status});
    // One header, two section rows and three transfers make six. The check is fatal because the
    // rows are dereferenced below.
    ASSERT_EQ(table.get_number_of_rows(), 6);
    EXPECT_EQ(table.get_row(0)->get_texts(),
              (std::vector<std::string>{KUB_REC_FROM_HDR, KUB_REC_TO_HDR, KUB_REC_STATUS_HDR}));
    EXPECT_EQ(table.get_row(1)->get_texts(), (std::vector<std::string>{"Periphery to Core Transfer", "", ""}));
    EXPECT_EQ(table.get_row(2)->get_texts(), (std::vector<std::string>{"pin_a", "reg_a", "Placed and Routed"}));
    EXPECT_EQ(table.get_row(3)->get_texts(), (std::vector<std::string>{"pin_b", "reg_b", "Not Optimized"}));
    EXPECT_EQ(table.get_row(4)->get_texts(), (std::vector<std::string>{"Core to Periphery Transfer", "", ""}));
    EXPECT_EQ(table.get_row(5)->get_texts(), (std::vector<std::string>{"reg_c", "pin_c", "Placed but Not Routed"}));
}

} // namespace
