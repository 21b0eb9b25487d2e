/*
 * Checks the arithmetic on sets of edge delays, their conversion between seconds and picoseconds,
 * and the utilities that set delays on a netlist edge or search for a path. An unset slot takes no
 * part in a minimum or maximum and makes the matching slot of a sum unset too. In picoseconds the
 * unset state is the single integer -2147483647, which the quad delays also carry through
 * untouched. The quad-delay test changes a configuration switch, so it resets and reloads the
 * configuration at both ends.
 */
#include "vrl_roz/kevo_timing_edge_delays.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using SET = KEVO_TIMING_EDGE_DELAYS;
constexpr float U = SET::UNSET;

// Fills the slots from the first on and leaves the others unset, as in a default SET. The list
// must be no longer than m_slots, because the index is not checked.
SET set_of(std::initializer_list<float> slots)
{
    SET d;
    int i = 0;
    for (float s : slots) d.m_slots[i++] = s;
    return d;
}

} // namespace

TEST(KevoDelays, SetsCombineAndClassify)
{
    EXPECT_FLOAT_EQ(kevo_get_earliest(set_of({U, 2e-10f, U, 1e-10f, 5e-10f, U, U, U})), 1e-10f);
    EXPECT_EQ(kevo_get_earliest(SET{}), U);
    EXPECT_EQ(kevo_get_latest(SET{}), U);
    // The 9e-10 in slot 0 is passed over: the latest delay comes from the last four slots, where
    // 4e-10 is the larger of the two set.
    EXPECT_FLOAT_EQ(kevo_get_latest(set_of({9e-10f, U, U, U, U, 3e-10f, 4e-10f, U})), 4e-10f);

    const SET a = set_of({1e-10f, U, U, 2e-10f, 3e-10f, U, U, 4e-10f});
    const SET negated = kevo_negate(a);
    EXPECT_FLOAT_EQ(negated.m_slots[0], -1e-10f);
    EXPECT_EQ(negated.m_slots[1], U);
    const SET sum = kevo_sum(a, set_of({1e-10f, 1e-10f, U, U, U, U, U, 1e-10f}));
    EXPECT_FLOAT_EQ(sum.m_slots[0], 2e-10f);
    EXPECT_EQ(sum.m_slots[1], U) << "unset in one operand";
    EXPECT_EQ(sum.m_slots[3], U);
    EXPECT_FLOAT_EQ(sum.m_slots[7], 5e-10f);

    // A reaches x from both starts, B reaches y = rise from rise only.
    const SET path_a = set_of({4e-10f, U, 6e-10f, U, 4e-10f, U, 6e-10f, U});
    const SET path_b = set_of({1e-10f, U, U, U, 1e-10f, U, U, U});
    // B's delay is taken from A's, 4e-10 - 1e-10 = 3e-10. A's 6e-10 has no partner in B, so its
    // slot comes out unset instead of keeping A's value.
    const SET diff = kevo_path_difference(path_a, path_b);
    EXPECT_FLOAT_EQ(diff.m_slots[SET::MIN_RR], 3e-10f);
    EXPECT_FLOAT_EQ(diff.m_slots[SET::MAX_RR], 3e-10f);
    EXPECT_EQ(diff.m_slots[SET::MIN_FR], U) << "B never ends falling";

    // With slots 0 and 3 set the unateness is 0, with 1 and 2 it is 1, with a mix 2 and with
    // nothing 3. The straight-first form groups the slots differently: 0 and 1 together give 0, 2
    // and 3 give 1, and one from each pair gives 2.
    struct CASE {
        SET set;
        int unateness;
        int straight_first;
    } cases[] = {
        {SET{}, 3, 3},
        {set_of({1, U, U, 1, 1, U, U, 1}), 0, 2},
        {set_of({U, 1, 1, U, U, 1, 1, U}), 1, 2},
        {set_of({1, 1, U, U, U, U, U, U}), 2, 0},
        {set_of({U, U, 1, 1, U, U, U, U}), 2, 1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(kevo_get_unateness(c.set), c.unateness);
        EXPECT_EQ(kevo_get_unateness_straight_first(c.set), c.straight_first);
    }
}

TEST(KevoDelays, PicosecondsRoundHalfAwayFromZero)
{
    EXPECT_EQ(kevo_seconds_to_ps(2.6e-12f), 3);
    EXPECT_EQ(kevo_seconds_to_ps(-2.6e-12f), -3);
    EXPECT_EQ(kevo_seconds_to_ps(2.4e-12f), 2);
    EXPECT_EQ(kevo_seconds_to_ps(U), -2147483647);
    EXPECT_EQ(kevo_seconds_to_ps(1.0f), 2147483647) << "held at the end of the range";
    EXPECT_EQ(kevo_seconds_to_ps(std::numeric_limits<float>::infinity()), 2147483647);
    // Minus infinity stops one above -2147483647, so a very early delay is not mistaken for an
    // unset one.
    EXPECT_EQ(kevo_seconds_to_ps(-std::numeric_limits<float>::infinity()), -2147483646);
    EXPECT_EQ(kevo_seconds_to_ps(std::numeric_limits<float>::quiet_NaN()), -2147483647) << "NaN is an unset delay";
    EXPECT_EQ(kevo_to_ps(set_of({std::nanf("")})).m_slots[0], -2147483647);
    EXPECT_EQ(kevo_ps_to_seconds(-2147483647), U);
    EXPECT_FLOAT_EQ(kevo_ps_to_seconds(3), 3e-12f);
    const KEVO_TIMING_EDGE_DELAYS_PS ps = kevo_to_ps(set_of({1e-12f, U}));
    EXPECT_EQ(ps.m_slots[0], 1);
    EXPECT_EQ(ps.m_slots[1], -2147483647);
    EXPECT_EQ(kevo_from_ps(ps).m_slots[1], U);
    for (int type : {0, 5, 6, 7, 8}) EXPECT_TRUE(kevo_edge_type_is_constraint(type));
    for (int type : {1, 4, 9}) EXPECT_FALSE(kevo_edge_type_is_constraint(type));
}

TEST(RozUtility, QuadDelaysTakeTheHoldReductionAndTheEdgeKind)
{
    cfg_reset_for_test();
    cfg_set_value("roz_global_hold_reduction", "10");
    // The new value is set before the reload, which has to run again after the reset at the end so
    // that later tests don't inherit the reduction of 10.
    ROZ_UTILITY::reload_switches_for_test();
    ROZ_NETLIST netlist;
    ROZ_EDGE* edge = netlist.create_edge(netlist.create_node("a"), netlist.create_node("b"), nullptr);
    const int quad[4] = {1, -2147483647, 3, 4};
    int out[4];
    ROZ_UTILITY::set_4_delays(&netlist, edge, quad, 0);
    edge->get_4_delays_for_corner(0, out);
    // The 4 and the 3 arrive unchanged and the 1 arrives as 9, which is 10 - 1. The unset entry
    // stays unset: the reduction must not turn it into a real number.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{4, -2147483647, 3, 9}));
    edge->set_flags(0x4000);
    ROZ_UTILITY::set_4_delays(&netlist, edge, quad, 0);
    edge->get_4_delays_for_corner(0, out);
    // Flag 0x4000 swaps the two halves of the result: {4, unset, 3, 9} becomes {3, 9, 4, unset}.
    // With 0x8000 set as well, below, the first delay is 4 again.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{3, 9, 4, -2147483647}));
    edge->set_flags(0xc000);
    ROZ_UTILITY::set_4_delays(&netlist, edge, quad, 0);
    edge->get_4_delays_for_corner(0, out);
    EXPECT_EQ(out[0], 4);
    cfg_reset_for_test();
    ROZ_UTILITY::reload_switches_for_test();
}

TEST(RozUtility, PathsComeTargetEndFirstAndFanOutSearchesReverse)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_NODE* c = netlist.create_node("c");
    ROZ_NODE* d = netlist.create_node("d");
    ROZ_EDGE* ab = netlist.create_edge(a, b, nullptr);
    ROZ_EDGE* bc = netlist.create_edge(b, c, nullptr);
    ROZ_EDGE* ad = netlist.create_edge(a, d, nullptr);
    ROZ_EDGE* dc = netlist.create_edge(d, c, nullptr);
    netlist.create_edge(c, a, nullptr); // a loop the search must not follow round
    std::vector<ROZ_EDGE*> path;
    // Both routes to c have two edges; the one through b, whose edge was created first, is found.
    EXPECT_TRUE(ROZ_UTILITY::find_path(a, c, ROZ_UTILITY::TRACE_FANOUT, 5, false, path));
    EXPECT_EQ(path, (std::vector<ROZ_EDGE*>{ab, bc}));
    path.clear();
    EXPECT_TRUE(ROZ_UTILITY::find_fanin_path(c, a, 5, path));
    EXPECT_EQ(path, (std::vector<ROZ_EDGE*>{ab, bc})) << "target end first";
    path.clear();
    ab->set_flags(1);
    // With the fifth argument true, the flagged edge ab is avoided and the route through d is
    // found.
    EXPECT_TRUE(ROZ_UTILITY::find_path(a, c, ROZ_UTILITY::TRACE_FANOUT, 5, true, path));
    EXPECT_EQ(path, (std::vector<ROZ_EDGE*>{ad, dc}));
    path.clear();
    // The shortest route needs two edges, so a limit of 1 fails and leaves the path empty.
    EXPECT_FALSE(ROZ_UTILITY::find_path(a, c, ROZ_UTILITY::TRACE_FANOUT, 1, false, path)) << "too deep";
    EXPECT_TRUE(path.empty());
    EXPECT_THROW(ROZ_UTILITY::find_path(a, c, 2, 5, false, path), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(ROZ_UTILITY::find_path(nullptr, c, 1, 5, false, path), MSG_INTERNAL_ERROR_EXCEPTION);
}
