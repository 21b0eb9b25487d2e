/*
 * Checks the timing data of atoms from the bottom up: arithmetic on eight transition delays, arcs
 * that hold such delays and an optional detailed graph per corner, and the graph that links nodes
 * through arcs. The eight values are the early delays RR, RF, FR, FF followed by the late ones in
 * the same order, the first letter being the source edge. An illegal value marks a transition that
 * does not exist and has to survive each operation as such. Failed conditions are compared by
 * their text, so a changed condition in the tested code also needs a change here.
 */
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr float DAX_ATG_TEST_X = DAX_ILLEGAL_DELAY;
using DAX_ATG_TEST_D = DAX_TRANSITION_DELAYS;

// Gives each corner the same delays and attaches no detailed graph; tests that need one assign it
// afterwards.
DAX_ATOM_TIMING_ARC dax_atg_test_arc(const DAX_ATG_TEST_D& d, int type, std::size_t corners = 1)
{
    return DAX_ATOM_TIMING_ARC(std::vector<DAX_ATG_TEST_D>(corners, d), type);
}

// One arc of 1 ps per transition. The tests look at whether the graph is still there and at the
// labels around it, not at these delays.
KEVO_DETAILED_TIMING_GRAPH dax_atg_test_detailed(const char* label)
{
    KEVO_DETAILED_TIMING_GRAPH g;
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = label;
    std::fill(arc.m_delays, arc.m_delays + 8, 1e-12f);
    g.append_arc(arc);
    return g;
}

// Returns the text of the failed condition, or a fixed phrase when the call succeeds, so that
// success can be compared in the same way as failure.
std::string dax_atg_test_condition(const std::function<void()>& call)
{
    return dax_test_internal_error(call, "(no internal error)");
}

} // namespace

TEST(DaxTransitionDelays, SeriesCompositionAndReverse)
{
    struct CASE {
        const char* what;
        DAX_ATG_TEST_D a, b, expected;
    };
    const float x = DAX_ATG_TEST_X;
    // The output edge of the first arc must match the source edge of the second. In the crossing
    // case RF is RR 1 + RF 10 = 11 and FR is FF 2 + FR 20 = 22. In the third case RR can pass
    // through a rise, 1 + 10, or a fall, 5 + 10: the early value is 11, the late one 15.
    const CASE cases[] = {
        {"positive then positive adds per transition", DAX_ATG_TEST_D::make(1, x, x, 2, 3, x, x, 4),
         DAX_ATG_TEST_D::make(10, x, x, 20, 30, x, x, 40), DAX_ATG_TEST_D::make(11, x, x, 22, 33, x, x, 44)},
        {"positive then negative crosses", DAX_ATG_TEST_D::make(1, x, x, 2, 3, x, x, 4),
         DAX_ATG_TEST_D::make(x, 10, 20, x, x, 30, 40, x), DAX_ATG_TEST_D::make(x, 11, 22, x, x, 33, 44, x)},
        {"min takes the smaller, max the larger path", DAX_ATG_TEST_D::make(1, 5, x, x, 1, 5, x, x),
         DAX_ATG_TEST_D::all(10), DAX_ATG_TEST_D::make(11, 11, x, x, 15, 15, x, x)},
        {"an illegal term makes the sum illegal", DAX_ATG_TEST_D{}, DAX_ATG_TEST_D::all(1), DAX_ATG_TEST_D{}},
    };
    for (const CASE& c : cases) EXPECT_EQ(dax_combine_arc_delays_in_series(c.a, c.b), c.expected) << c.what;

    // Reverse: min := -max with R->F and F->R exchanged, max := -min likewise.
    DAX_ATOM_TIMING_ARC arc = dax_atg_test_arc(DAX_ATG_TEST_D::make(1, 2, x, 4, 5, 6, 7, 8), KEVO_PHYSICAL_EDGE_TSU);
    arc.reverse();
    // The early RF is the negated late FR, -7. The illegal early FR becomes the late RF and stays
    // illegal instead of being negated.
    EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::make(-5, -7, -6, -8, -1, x, -2, -4));
}

TEST(DaxTransitionDelays, PicosecondConversionAndHoldReduction)
{
    struct CASE {
        float seconds;
        int ps;
    };
    // Halves round away from zero. One second does not fit and saturates; on the negative side it
    // stops at -2147483646, one above the integer that stands for the illegal delay.
    const CASE cases[] = {{1.5e-12f, 2}, {-1.5e-12f, -2}, {2.4e-12f, 2}, {0.0f, 0}, {DAX_ILLEGAL_DELAY, -2147483647},
                          {1.0f, 2147483647}, {-1.0f, -2147483646}};
    for (const CASE& c : cases) EXPECT_EQ(dax_delays_to_int_ps(c.seconds), c.ps) << c.seconds;
    EXPECT_EQ(dax_delays_from_int_ps(-2147483647), DAX_ILLEGAL_DELAY);
    EXPECT_FLOAT_EQ(dax_delays_from_int_ps(7), 7e-12f);

    ROZ_NETLIST netlist;
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_EDGE* edge = netlist.create_edge(a, b, nullptr);
    // The first two values are taken from the last argument, 10 - 1 = 9 and 10 - 2 = 8, and the
    // other two pass through. The marker passes unchanged, and the negative edge gets the same two
    // pairs in exchanged places.
    const int r[4] = {1, 2, 3, -2147483647};
    int got[4];
    dax_set_roz_edge_delays(r, *edge, 0, 10);
    edge->get_4_delays_for_corner(0, got);
    EXPECT_EQ((std::vector<int>(got, got + 4)), (std::vector<int>{3, 9, -2147483647, 8})) << "positive edge";
    edge->set_unateness(ROZ_NEG_UNATE);
    dax_set_roz_edge_delays(r, *edge, 1, 10);
    edge->get_4_delays_for_corner(1, got);
    EXPECT_EQ((std::vector<int>(got, got + 4)), (std::vector<int>{-2147483647, 8, 3, 9})) << "negative edge";
}

TEST(DaxTransitionDelays, ClassesDerateMergeAndText)
{
    const float x = DAX_ATG_TEST_X;
    struct CLASS_CASE {
        DAX_ATG_TEST_D d;
        int trigger, unateness;
    };
    // The trigger is 0 when only rising sources are valid, 1 for falling, 2 for both and 3 for
    // none. Unateness is 0 for RR or FF, 1 for RF or FR, 2 for a mix and 3 for none. The third
    // case has one early and one late value, so both halves count.
    const CLASS_CASE classes[] = {
        {DAX_ATG_TEST_D::make(1, x, x, x, x, x, x, x), 0, 0},
        {DAX_ATG_TEST_D::make(x, x, 1, 1, x, x, x, x), 1, 2},
        {DAX_ATG_TEST_D::make(x, 1, x, x, x, x, 1, x), 2, 1},
        {DAX_ATG_TEST_D{}, 3, 3},
    };
    for (const CLASS_CASE& c : classes) {
        EXPECT_EQ(c.d.get_trigger_edge(), c.trigger);
        EXPECT_EQ(dax_delays_valid_transitions(c.d), c.unateness);
    }

    // For -10 ps a plain product with 1.1 would give -11 ps; the expected value is -10 + 1 = -9 ps
    // for both factors. Illegal slots are not scaled.
    for (float factor : {0.9f, 1.1f}) {
        DAX_ATG_TEST_D d = DAX_ATG_TEST_D::make(-10e-12f, 10e-12f, x, x, x, x, x, x);
        d.derate(factor);
        EXPECT_NEAR(d[0], -9e-12f, 1e-18f) << "negative values shrink by |v(f-1)| whichever way f goes";
        EXPECT_NEAR(d[1], 10e-12f * factor, 1e-18f);
        EXPECT_EQ(d[2], x);
    }

    DAX_ATG_TEST_D a = DAX_ATG_TEST_D::make(5, x, 1, 1, 5, x, 1, 1);
    // Unlike in a series sum, an illegal value gives way to a legal one here: RF takes 2 from the
    // source and FR keeps its own 1. Otherwise the early half keeps the smaller value and the late
    // half the larger.
    dax_min_max_delays_merge(a, DAX_ATG_TEST_D::make(3, 2, x, 4, 3, 2, x, 4));
    EXPECT_EQ(a, DAX_ATG_TEST_D::make(3, 2, 1, 1, 5, 2, 1, 4));
    EXPECT_EQ(dax_delays_min_of_early(a), 1.0f);
    EXPECT_EQ(dax_delays_max_of_late(a), 5.0f);
    EXPECT_EQ(dax_delays_min_of_early(DAX_ATG_TEST_D{}), x);

    EXPECT_EQ(dax_transition_delays_to_string(DAX_ATG_TEST_D{}), "no valid delays");
    // Late transitions come first in capitals, then early ones in small letters, and illegal ones
    // are left out. Values are in ps; 0.05 would vanish at one decimal and is printed with an
    // exponent.
    EXPECT_EQ(dax_transition_delays_to_string(DAX_ATG_TEST_D::make(0, x, x, -1e-12f, 2.5e-12f, x, 5e-14f, x)),
              "RR:2.5,FR:5.000e-02,rr:0,ff:-1.0");
}

TEST(DaxAtomTimingArc, SetTypeFromTiming)
{
    const float x = DAX_ATG_TEST_X;
    DAX_TIMING_MODEL_ENTRY entry;
    entry.m_corners.resize(2);
    entry.m_corners[0].m_delays = DAX_ATG_TEST_D::make(1, 2, 3, 4, 5, 6, 7, 8);
    entry.m_corners[1].m_delays = DAX_ATG_TEST_D::make(1, 2, 3, 4, 5, 6, 7, 8);
    // Only corner 1 has a graph, and the arcs start with one corner, so the checks on corner 1
    // show that both the corner count and the graph come from the entry.
    entry.m_corners[1].m_detailed = dax_atg_test_detailed("MODEL");
    struct CASE {
        int timing, type;
        DAX_ATG_TEST_D expected;
    };
    const DAX_ATG_TEST_D all = DAX_ATG_TEST_D::make(1, 2, 3, 4, 5, 6, 7, 8);
    // Period and pulse width limits, 8 and 9, keep only the late values of a rising source. Types
    // 10 and 11 reduce each half to one number, the smallest early value 1 and the largest late
    // value 8, and store it under RR and RF.
    const CASE cases[] = {
        {0, KEVO_PHYSICAL_EDGE_SYNC, all},
        {1, KEVO_PHYSICAL_EDGE_SYNC, all},
        {2, KEVO_PHYSICAL_EDGE_TCO, all},
        {3, KEVO_PHYSICAL_EDGE_TDQ, all},
        {4, KEVO_PHYSICAL_EDGE_TSU, all},
        {5, KEVO_PHYSICAL_EDGE_RECOVERY, all},
        {8, KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, DAX_ATG_TEST_D::make(x, x, x, x, 5, 6, x, x)},
        {9, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, DAX_ATG_TEST_D::make(x, x, x, x, 5, 6, x, x)},
        {10, KEVO_PHYSICAL_EDGE_PULSE_WIDTH, DAX_ATG_TEST_D::make(1, 1, x, x, 8, 8, x, x)},
        {11, KEVO_PHYSICAL_EDGE_PULSE_WIDTH, DAX_ATG_TEST_D::make(1, 1, x, x, 8, 8, x, x)},
    };
    for (const CASE& c : cases) {
        DAX_ATOM_TIMING_ARC arc = dax_atg_test_arc(DAX_ATG_TEST_D{}, KEVO_PHYSICAL_EDGE_SYNC, 1);
        entry.m_timing_type = c.timing;
        arc.set_type_from_timing(entry);
        EXPECT_EQ(arc.get_type(), c.type) << c.timing;
        ASSERT_EQ(arc.size(), 2u);
        EXPECT_EQ(arc.corner(1), c.expected) << c.timing;
        EXPECT_TRUE(arc.corner_detailed_graph(1).exists());
    }
    // ASYNC keeps the corners it had.
    for (int timing : {6, 7}) {
        // The entry still has two corners, so a size of 1 shows that none of its delays were
        // taken.
        DAX_ATOM_TIMING_ARC arc = dax_atg_test_arc(DAX_ATG_TEST_D::all(3), KEVO_PHYSICAL_EDGE_SYNC, 1);
        entry.m_timing_type = timing;
        arc.set_type_from_timing(entry);
        EXPECT_EQ(arc.get_type(), KEVO_PHYSICAL_EDGE_ASYNC);
        ASSERT_EQ(arc.size(), 1u);
        EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::all(3));
    }
    entry.m_timing_type = 12;
    DAX_ATOM_TIMING_ARC arc;
    EXPECT_EQ(dax_atg_test_condition([&] { arc.set_type_from_timing(entry); }), "Error: Unhandled timing type 12");
}

TEST(DaxAtomTimingArc, MergeNamesAndTriggerEdges)
{
    const float x = DAX_ATG_TEST_X;
    DAX_ATOM_TIMING_ARC with = dax_atg_test_arc(DAX_ATG_TEST_D::make(2, x, x, 2, 2, x, x, 2), KEVO_PHYSICAL_EDGE_SYNC);
    with.corner_detailed_graph(0) = dax_atg_test_detailed("A");
    DAX_ATOM_TIMING_ARC without = dax_atg_test_arc(DAX_ATG_TEST_D::make(1, x, x, 3, 1, x, x, 3), KEVO_PHYSICAL_EDGE_SYNC);
    with.merge_corners(without);
    // Early RR is min(2, 1) = 1 and late FF is max(2, 3) = 3, so the merged corner mixes values of
    // both arcs.
    EXPECT_EQ(with.corner(0), DAX_ATG_TEST_D::make(1, x, x, 2, 2, x, x, 3));
    EXPECT_FALSE(with.corner_detailed_graph(0).exists()) << "the source lacks a graph: ours is dropped";
    // Corners are merged pairwise by index, so arcs with different corner counts are refused.
    DAX_ATOM_TIMING_ARC two = dax_atg_test_arc(DAX_ATG_TEST_D{}, KEVO_PHYSICAL_EDGE_SYNC, 2);
    EXPECT_EQ(dax_atg_test_condition([&] { with.merge_corners(two); }), "size() == src.size()");

    // A nameless clock-related arc is named after the source port, or the
    // destination's port id.
    DAX_ATOM_TIMING_ARC tsu = dax_atg_test_arc(DAX_ATG_TEST_D::all(1), KEVO_PHYSICAL_EDGE_TSU);
    tsu.set_flags(0);
    DAX_ATOM_TIMING_NODE src, dst;
    dst.m_bcm_port_id = 12;
    // Starts as true to show that the call itself writes false through the reference.
    bool hierarchical = true;
    EXPECT_EQ(tsu.get_register_name(src, dst, hierarchical), "12.reg");
    EXPECT_FALSE(hierarchical);
    src.m_port_name = "clk";
    EXPECT_EQ(tsu.get_register_name(src, dst, hierarchical), "clk.reg");
    // The flag suppresses the name although the source port now has one.
    tsu.set_flags(DAX_ATOM_TIMING_ARC::FLAG_NO_REGISTER_NAME);
    EXPECT_EQ(tsu.get_register_name(src, dst, hierarchical), "");
    // An arc of this type has no register: the derived name is empty even with the flag cleared,
    // and asking for its trigger edge or stored name is an error.
    DAX_ATOM_TIMING_ARC tdq = dax_atg_test_arc(DAX_ATG_TEST_D::all(1), KEVO_PHYSICAL_EDGE_TDQ);
    tdq.set_flags(0);
    EXPECT_EQ(tdq.get_register_name(src, dst, hierarchical), "");
    EXPECT_EQ(dax_atg_test_condition([&] { (void)tdq.get_trigger_edge(); }), "Edge type does not have a trigger edge!");
    EXPECT_EQ(dax_atg_test_condition([&] { (void)tdq.get_name(); }), "has_reg_name()");

    EXPECT_EQ(dax_atg_test_arc(DAX_ATG_TEST_D::make(x, x, 1, 1, x, x, x, x), KEVO_PHYSICAL_EDGE_TCO).get_trigger_edge(), 1);
    EXPECT_EQ(dax_atg_test_arc(DAX_ATG_TEST_D{}, KEVO_PHYSICAL_EDGE_TCO).get_trigger_edge(), 3);
    EXPECT_STREQ(DAX_ATOM_TIMING_ARC::type_name(9), "INVALID");
}

TEST(DaxAtomTimingArc, ReshapingOperations)
{
    const float x = DAX_ATG_TEST_X;
    // Summaries report non-unate as 0.
    DAX_ATOM_TIMING_ARC::CORNER corner{DAX_ATG_TEST_D::make(1, 2, 3, 4, 5, 6, 7, 8), {}};
    // Rise and fall refer to the output edge: the largest rise is max(RR 5, FR 7) = 7 and the
    // smallest fall is min(RF 2, FF 4) = 2.
    const DAX_ATOM_TIMING_ARC::SUMMARY s = DAX_ATOM_TIMING_ARC::summarize(corner);
    EXPECT_EQ(s.m_unateness, 0);
    EXPECT_EQ(s.m_max_rise, 7.0f);
    EXPECT_EQ(s.m_max_fall, 8.0f);
    EXPECT_EQ(s.m_min_rise, 1.0f);
    EXPECT_EQ(s.m_min_fall, 2.0f);

    DAX_ATOM_TIMING_ARC arc = dax_atg_test_arc(DAX_ATG_TEST_D::make(1, 2, x, x, 5, 6, x, x), KEVO_PHYSICAL_EDGE_SYNC);
    arc.corner_detailed_graph(0) = dax_atg_test_detailed("A");
    // The operations down to the clock-to-output step work on the same arc, each on the result of
    // the one before, so their order matters. This one exchanges the output edges, RR with RF and
    // FR with FF, and adds its step at the end of the path.
    arc.swap_rise_fall();
    EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::make(2, 1, x, x, 6, 5, x, x));
    EXPECT_EQ(arc.corner_detailed_graph(0).get_paths()[0].m_steps.back().m_arc.m_label, "HACKD");
    // Exchanges the source edges, so the RR and RF values move to FR and FF; the added step goes
    // to the front of the path.
    arc.swap_transitions();
    EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::make(x, x, 2, 1, x, x, 6, 5));
    EXPECT_EQ(arc.corner_detailed_graph(0).get_paths()[0].m_steps.front().m_arc.m_label, "HACKS");
    arc.legalize("n");
    EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::make(x, x, 1, 1, x, x, 6, 6)) << "each output takes the worst of both";

    // Valid transitions become zero and illegal ones stay illegal, so the arc still starts on a
    // falling source.
    arc.set_clock_to_output_register(true, nullptr, BLIX());
    EXPECT_EQ(arc.get_type(), KEVO_PHYSICAL_EDGE_TCO);
    EXPECT_EQ(arc.corner(0), DAX_ATG_TEST_D::make(x, x, 0, 0, x, x, 0, 0));

    // Folding onto non-inverting transitions.
    DAX_ATOM_TIMING_ARC fold = dax_atg_test_arc(DAX_ATG_TEST_D::make(1, 4, 2, 3, 5, 8, 6, 7), KEVO_PHYSICAL_EDGE_SYNC);
    fold.build_detailed_graphs();
    EXPECT_EQ(fold.corner(0), DAX_ATG_TEST_D::make(1, x, x, 3, 6, x, x, 8));

    // A rising-only inverting arc with a graph gets the "COMB" prefix path.
    DAX_ATOM_TIMING_ARC inv = dax_atg_test_arc(DAX_ATG_TEST_D::make(x, 1, x, x, x, 2, x, x), KEVO_PHYSICAL_EDGE_SYNC);
    inv.corner_detailed_graph(0) = dax_atg_test_detailed("INV");
    inv.build_detailed_graphs();
    EXPECT_EQ(inv.corner(0), DAX_ATG_TEST_D::make(x, x, x, 1, x, x, x, 2));
    ASSERT_EQ(inv.corner_detailed_graph(0).get_paths().size(), 1u);
    EXPECT_EQ(inv.corner_detailed_graph(0).get_paths()[0].m_steps.front().m_arc.m_label, "COMB");
}

TEST(DaxAtomTimingArc, ConstraintAbsorption)
{
    const float x = DAX_ATG_TEST_X;
    const DAX_ATG_TEST_D comb = DAX_ATG_TEST_D::make(1, x, x, 2, 3, x, x, 4);
    DAX_ATOM_TIMING_ARC tsu = dax_atg_test_arc(DAX_ATG_TEST_D::make(10, x, x, 10, 20, x, x, 20), KEVO_PHYSICAL_EDGE_TSU);
    // The clock path is added in series, early to early and late to late: 10 + 1 = 11 for early RR
    // and 20 + 4 = 24 for late FF.
    tsu.absorb_clock_fanout(dax_atg_test_arc(comb, KEVO_PHYSICAL_EDGE_SYNC), false);
    EXPECT_EQ(tsu.corner(0), DAX_ATG_TEST_D::make(11, x, x, 12, 23, x, x, 24));

    DAX_ATOM_TIMING_ARC setup = dax_atg_test_arc(DAX_ATG_TEST_D::make(10, x, x, 10, 20, x, x, 20), KEVO_PHYSICAL_EDGE_TSU);
    setup.add_comb_arc_to_constraint(dax_atg_test_arc(comb, KEVO_PHYSICAL_EDGE_SYNC));
    // Each half is reduced by the same half of the data path: 10 - 1 = 9 early and 20 - 3 = 17
    // late for RR.
    EXPECT_EQ(setup.corner(0), DAX_ATG_TEST_D::make(9, x, x, 8, 17, x, x, 16)) << "the data path comes off";

    // Minimum pulse width: S(a->b) = max over x of comb.max(x->a) - comb.min(x->b).
    DAX_ATOM_TIMING_ARC mpw = dax_atg_test_arc(DAX_ATG_TEST_D::make(0, x, x, x, 0, x, x, x), KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH);
    mpw.corner_detailed_graph(0) = dax_atg_test_detailed("P");
    mpw.absorb_clock_fanout(dax_atg_test_arc(comb, KEVO_PHYSICAL_EDGE_SYNC), false);
    EXPECT_EQ(mpw.corner(0), DAX_ATG_TEST_D::make(2, x, x, x, 2, x, x, x));
    EXPECT_FALSE(mpw.corner_detailed_graph(0).exists());
    EXPECT_EQ(dax_atg_test_condition([&] { mpw.add_comb_arc_to_constraint(dax_atg_test_arc(comb, KEVO_PHYSICAL_EDGE_SYNC)); }),
              "Cannot absorb clock fanout for MIN_PULSE_WIDTH arc");
    DAX_ATOM_TIMING_ARC sync = dax_atg_test_arc(comb, KEVO_PHYSICAL_EDGE_SYNC);
    EXPECT_EQ(dax_atg_test_condition([&] { sync.absorb_clock_fanout(sync, false); }), "is_constraint()");
    // The constraint is valid for falling sources only and the data arc for RR only, so there is
    // no delay to take off and the call is refused.
    DAX_ATOM_TIMING_ARC falls = dax_atg_test_arc(DAX_ATG_TEST_D::make(x, x, 1, 1, x, x, 1, 1), KEVO_PHYSICAL_EDGE_TSU);
    EXPECT_EQ(dax_atg_test_condition([&] {
                  falls.add_comb_arc_to_constraint(dax_atg_test_arc(DAX_ATG_TEST_D::make(1, x, x, x, 1, x, x, x),
                                                                    KEVO_PHYSICAL_EDGE_SYNC));
              }),
              "comb_arc.get_delays(0).has_fx_transfer()");
}

TEST(DaxAtomTimingGraph, ChainsFreeSlotsAndFinalize)
{
    DAX_ATOM_TIMING_GRAPH g;
    const std::int32_t a = g.add_node(DAX_ATOM_TIMING_NODE(KEVO_PORT_DIRECTION_INPUT));
    const std::int32_t b = g.add_node(DAX_ATOM_TIMING_NODE());
    const std::int32_t c = g.add_node(DAX_ATOM_TIMING_NODE(KEVO_PORT_DIRECTION_OUTPUT));
    const DAX_ATOM_TIMING_ARC arc = dax_atg_test_arc(DAX_ATG_TEST_D::all(1), KEVO_PHYSICAL_EDGE_SYNC);
    // The returned indices stay valid while other edges come and go, and the chains list edges in
    // the order they were added.
    const std::int32_t e0 = g.add_edge(a, b, arc);
    const std::int32_t e1 = g.add_edge(a, c, arc);
    const std::int32_t e2 = g.add_edge(b, c, arc);
    EXPECT_EQ(g.fanout(a), (std::vector<std::int32_t>{e0, e1}));
    EXPECT_EQ(g.fanin(c), (std::vector<std::int32_t>{e1, e2}));
    // Removing a node also removes the edges into and out of it, here e0 and e2. The edge e1
    // between the other two keeps its index.
    g.remove_node(b);
    EXPECT_EQ(g.fanout(a), (std::vector<std::int32_t>{e1}));
    EXPECT_EQ(g.fanin(c), (std::vector<std::int32_t>{e1}));
    EXPECT_EQ(g.nodes(), (std::vector<std::int32_t>{a, c}));
    EXPECT_EQ(g.edges(), (std::vector<std::int32_t>{e1}));
    EXPECT_EQ(g.add_node(DAX_ATOM_TIMING_NODE()), b) << "the freed slot is reused";
    EXPECT_EQ(g.add_edge(c, a, arc), e0) << "the most recently freed edge slot (b's fan-in, freed last) comes first";
    // After this the graph refuses new nodes.
    g.finalize();
    EXPECT_EQ(dax_atg_test_condition([&] { g.add_node(DAX_ATOM_TIMING_NODE()); }), "!is_finalized()");

    // Node objects follow the direction.
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* lcell = roz_test::add_lcell(atoms, "r");
    DAX_ATOM_TIMING_NODE out(KEVO_PORT_DIRECTION_OUTPUT);
    // Nodes with an input or output direction are bound through a terminal instead; set_oterm then
    // supplies the atom as well. Once an atom is bound the direction is fixed, as the next checks
    // show.
    EXPECT_EQ(dax_atg_test_condition([&] { out.set_atom(lcell); }),
              "m_port_direction != KEVO_PORT_DIRECTION_INPUT && m_port_direction != KEVO_PORT_DIRECTION_OUTPUT");
    out.set_oterm(lcell->get_preferred_oterm());
    EXPECT_EQ(out.get_atom(), lcell);
    EXPECT_EQ(dax_atg_test_condition([&] { out.set_direction(KEVO_PORT_DIRECTION_INPUT); }), "!m_atom");
    // A node can be marked top level only after it has a port id, so the id has to be assigned
    // first.
    DAX_ATOM_TIMING_NODE top;
    EXPECT_EQ(dax_atg_test_condition([&] { top.set_top_level(true); }), "m_bcm_port_id != IHC_ILLEGAL_PORT_ID");
}

TEST(DaxAtomTimingGraph, EdgeLookUpFollowsEveryAddAndRemove)
{
    // Random edits over a few nodes (so pairs repeat, slots are reused and
    // the index grows past dead keys); after each, every (source,
    // destination, type) must answer what a walk of the fan-out chain does.
    DAX_ATOM_TIMING_GRAPH g;
    std::vector<std::int32_t> live;
    for (int i = 0; i < 12; ++i) live.push_back(g.add_node(DAX_ATOM_TIMING_NODE()));
    std::uint32_t seed = 12345;
    // A fixed seed makes a failing step repeatable. The upper bits are used because the low bits
    // of such a generator repeat after short periods.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const auto check = [&](int step) {
        for (std::int32_t s : live)
            for (std::int32_t d : live)
                for (int type = 0; type < 3; ++type) {
                    // Parallel edges of one type are frequent here, so the expected answer is the
                    // first match in the chain and not just any match.
                    std::int32_t walked = DAX_ATOM_TIMING_GRAPH::NONE;
                    for (std::int32_t e : g.fanout(s))
                        if (g.edge_dst(e) == d && g.arc(e).get_type() == type) {
                            walked = e;
                            break;
                        }
                    ASSERT_EQ(g.find_fanout_edge(s, d, type), walked) << "step " << step << " " << s << "->" << d;
                }
    };
    // Of 20 draws 12 add an edge, 7 remove one and 1 replaces a node, so the graph tends to grow
    // while slots are still freed and reused. Source and destination may be the same node.
    for (int step = 0; step < 3000; ++step) {
        const std::uint32_t what = next(20);
        if (what < 12) {
            const std::int32_t s = live[next(static_cast<std::uint32_t>(live.size()))];
            const std::int32_t d = live[next(static_cast<std::uint32_t>(live.size()))];
            g.add_edge(s, d, dax_atg_test_arc(DAX_ATG_TEST_D::all(1), static_cast<int>(next(3))));
        } else if (what < 19) {
            const std::vector<std::int32_t> edges = g.edges();
            if (!edges.empty()) g.remove_edge(edges[next(static_cast<std::uint32_t>(edges.size()))]);
        } else {
            const std::size_t k = next(static_cast<std::uint32_t>(live.size()));
            // The new node can take over the freed slot, so look-ups on that index must no longer
            // find edges of the old node.
            g.remove_node(live[k]);
            live[k] = g.add_node(DAX_ATOM_TIMING_NODE());
        }
        // A check makes 12 * 12 * 3 = 432 look-ups, too many to repeat at each of 3000 steps.
        if (step % 50 == 0) check(step);
        // A failed ASSERT inside the lambda returns only from the lambda, so the test has to stop
        // here itself.
        if (::testing::Test::HasFatalFailure()) return;
    }
    check(3000);
    // A type changed in place is found under its new type.
    const std::int32_t e = g.add_edge(live[0], live[1], dax_atg_test_arc(DAX_ATG_TEST_D::all(1), 7));
    g.arc(e).set_type(8);
    EXPECT_EQ(g.find_fanout_edge(live[0], live[1], 7), DAX_ATOM_TIMING_GRAPH::NONE);
    EXPECT_EQ(g.find_fanout_edge(live[0], live[1], 8), e);
}

TEST(DaxAtomTimingGraph, DotText)
{
    const float x = DAX_ATG_TEST_X;
    DAX_ATOM_TIMING_GRAPH g;
    EXPECT_EQ(dax_timing_graph_dot(g, 0, nullptr), "digraph G {\n}\n");

    struct STYLE_CASE {
        DAX_ATG_TEST_D d;
        const char* style;
    };
    const STYLE_CASE styles[] = {{DAX_ATG_TEST_D::make(1, x, x, 1, 1, x, x, 1), "color=blue"},
                                 {DAX_ATG_TEST_D::make(x, 1, 1, x, x, 1, 1, x), "color=red"},
                                 {DAX_ATG_TEST_D::all(1), "color=black"}};
    for (const STYLE_CASE& c : styles)
        EXPECT_STREQ(dax_dot_edge_style(KEVO_PHYSICAL_EDGE_SYNC, c.d.get_unateness()), c.style);
    EXPECT_STREQ(dax_dot_edge_style(KEVO_PHYSICAL_EDGE_ASYNC, 1), "style=bold,color=green");
    EXPECT_STREQ(dax_dot_edge_style(KEVO_PHYSICAL_EDGE_PULSE_WIDTH, 3), "style=bold,style=dotted,color=purple");

    // Seven nodes fill indices 0 to 6, so the next one gets 7, which its label shows because it
    // has no port name.
    for (int i = 0; i < 7; ++i) g.add_node(DAX_ATOM_TIMING_NODE());
    const std::int32_t internal = g.add_node(DAX_ATOM_TIMING_NODE());
    EXPECT_EQ(internal, 7);
    EXPECT_EQ(dax_timing_node_label(g, internal, nullptr), "node7 [koj-1][port-1][index0][t0]");

    DAX_ATOM_TIMING_NODE port(KEVO_PORT_DIRECTION_INPUT);
    // The label is built from this id, 4, and not from the other port id, hence p4. The other id
    // is still needed for set_top_level to succeed.
    port.m_virsk_port_id = 4;
    port.m_bcm_port_id = 2;
    port.set_top_level(true);
    const std::int32_t named = g.add_node(port);
    const auto port_names = [](std::int32_t id) { return "p" + std::to_string(id); };
    EXPECT_EQ(dax_timing_node_label(g, named, port_names), "p4 [koj-1][port-1][index0][t1][I]");

    g.add_edge(named, internal, dax_atg_test_arc(DAX_ATG_TEST_D{}, KEVO_PHYSICAL_EDGE_TSU));
    DAX_ATOM_TIMING_ARC timed = dax_atg_test_arc(DAX_ATG_TEST_D::make(x, x, x, x, 2.5e-12f, x, x, x), KEVO_PHYSICAL_EDGE_TCO);
    timed.corner_detailed_graph(0) = dax_atg_test_detailed("D");
    g.add_edge(internal, named, timed);
    // An edge without valid delays is still drawn, with a text in place of numbers. A detailed
    // graph follows its edge inside a comment, so programs that read the dot text skip it.
    const std::string dot = dax_timing_graph_dot(g, 0, port_names);
    EXPECT_NE(dot.find("\"p4 [koj-1][port-1][index0][t1][I]\" -> \"node7 [koj-1][port-1][index0][t0]\" "
                       "[style=bold,style=dotted,color=black,label=\"no valid delays(TSU)\"];\n"),
              std::string::npos)
        << dot;
    EXPECT_NE(dot.find("[style=bold,color=blue,label=\"RR:2.5(TCO)\"];\n/*\n*** start detailed timing graph for "
                       "preceding edge ***\n"),
              std::string::npos)
        << dot;
    // The closing marks of the last edge and the brace of the graph are 34 + 3 + 2 = 39
    // characters, so nothing may follow them.
    EXPECT_EQ(dot.substr(dot.size() - 39), "*** end detailed timing graph ***\n*/\n}\n");
    // The arcs have one corner, so corner 1 is out of range and is refused instead of drawn.
    EXPECT_EQ(dax_atg_test_condition([&] { (void)dax_timing_graph_dot(g, 1, port_names); }), "i < m_corners.size()");
}

TEST(DaxAtomTimingGraph, ClockBufferNeedsMinimumPeriodArc)
{
    // Edge 0 is the arc into the buffer and edge 1, when present, the period arc from the buffer
    // to itself. The remove_edge calls below depend on this order.
    const auto clkbuf_graph = [](KRB_ATOM_NODE* clkbuf, bool with_period) {
        DAX_ATOM_TIMING_GRAPH g;
        DAX_ATOM_TIMING_NODE in(KEVO_PORT_DIRECTION_INTERNAL);
        const std::int32_t src = g.add_node(in);
        DAX_ATOM_TIMING_NODE reg;
        reg.set_atom(clkbuf);
        const std::int32_t dst = g.add_node(reg);
        g.add_edge(src, dst, dax_atg_test_arc(DAX_ATG_TEST_D::all(1), KEVO_PHYSICAL_EDGE_SYNC));
        if (with_period) g.add_edge(dst, dst, dax_atg_test_arc(DAX_ATG_TEST_D::all(1), KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD));
        return g;
    };
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* clkbuf = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_CLKBUF_ENUM, false);
    atoms.add_node(clkbuf);
    DAX_FIXTURE f{"KVS10"};
    EXPECT_EQ(dax_atg_test_condition([&] { clkbuf_graph(clkbuf, true).check_clkbuf_min_period_arcs(); }),
              "(no internal error)");
    EXPECT_EQ(dax_atg_test_condition([&] { clkbuf_graph(clkbuf, false).check_clkbuf_min_period_arcs(); }),
              "Found CLKBUF atom with NO min period arc. Atom id=" + std::to_string(clkbuf->get_id()));
    // Removed edges are passed over: neither the only edge into the buffer
    // nor a removed period arc counts.
    DAX_ATOM_TIMING_GRAPH gone = clkbuf_graph(clkbuf, false);
    // With its only incoming edge gone the buffer needs no period arc, so the check passes.
    gone.remove_edge(0);
    EXPECT_EQ(dax_atg_test_condition([&] { gone.check_clkbuf_min_period_arcs(); }), "(no internal error)");
    DAX_ATOM_TIMING_GRAPH period_gone = clkbuf_graph(clkbuf, true);
    // The slot of the removed period arc still exists but must not satisfy the check, so the same
    // error as without the arc is expected.
    period_gone.remove_edge(1);
    EXPECT_EQ(dax_atg_test_condition([&] { period_gone.check_clkbuf_min_period_arcs(); }),
              "Found CLKBUF atom with NO min period arc. Atom id=" + std::to_string(clkbuf->get_id()));

    // Families other than MIRADONTE keep their arcs as they are.
    DAX_ATOM_TIMING_GRAPH g = clkbuf_graph(clkbuf, false);
    const DAX_ATG_TEST_D before = g.arc(0).corner(0);
    g.apply_terminal_inversions(25);
    EXPECT_EQ(g.arc(0).corner(0), before);
}
