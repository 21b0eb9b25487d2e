/*
 * Tests the building, joining, dumping and verifying of detailed timing graphs, along with the
 * unateness and capacitance types and the marks kept by the hop manager. The graph tests build
 * short chains from the helper arcs and compare steps, printed text or composed delays. The hop
 * test needs more set-up: atoms are connected, a route is described in a transfer package, and the
 * network manager made from both feeds the tree on which the marks are set. It also uses the
 * global terminal map, which it clears before and after.
 */
#include "vrl_roz/kevo_detailed_timing_graph.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using KEVO_GRAPH_ARC = KEVO_DETAILED_TIMING_ARC;

// An arc with max and min straight slots (rise-to-rise, fall-to-fall).
KEVO_GRAPH_ARC kevo_graph_straight_arc(float rise, float fall, const char* label = "W")
{
    KEVO_GRAPH_ARC arc;
    arc.m_label = label;
    arc.m_delays[KEVO_GRAPH_ARC::MAX_RR] = arc.m_delays[KEVO_GRAPH_ARC::MIN_RR] = rise;
    arc.m_delays[KEVO_GRAPH_ARC::MAX_FF] = arc.m_delays[KEVO_GRAPH_ARC::MIN_FF] = fall;
    return arc;
}

// Zero delay in the crossed slots only, so the arc swaps rise and fall without changing the total.
KEVO_GRAPH_ARC kevo_graph_inverting_arc()
{
    KEVO_GRAPH_ARC arc;
    arc.m_label = "INV";
    arc.m_delays[KEVO_GRAPH_ARC::MAX_RF] = arc.m_delays[KEVO_GRAPH_ARC::MAX_FR] = 0.0f;
    arc.m_delays[KEVO_GRAPH_ARC::MIN_RF] = arc.m_delays[KEVO_GRAPH_ARC::MIN_FR] = 0.0f;
    return arc;
}

KEVO_DETAILED_TIMING_NODE kevo_graph_named(const char* name)
{
    KEVO_DETAILED_TIMING_NODE node;
    node.m_name = name;
    return node;
}

} // namespace

TEST(KevoDetailedGraph, BuildsPathsAndConcatenatesThem)
{
    KEVO_DETAILED_TIMING_GRAPH g;
    EXPECT_FALSE(g.exists());
    g.set_src(kevo_graph_named("src"));
    // A source alone is enough for the graph to exist, before any arc is added.
    EXPECT_TRUE(g.exists());
    g.append_arc(kevo_graph_named("mid"), kevo_graph_straight_arc(1e-10f, 2e-10f, "A"));
    // Prepending puts P ahead of A although A was added first, so after the next append the order
    // is P, A, B. An arc given without a node still makes a step.
    g.prepend_arc(kevo_graph_straight_arc(5e-11f, 5e-11f, "P"));
    g.append_arc(kevo_graph_straight_arc(1e-11f, 1e-11f, "B"));

    KEVO_DETAILED_TIMING_GRAPH tail;
    tail.set_src(kevo_graph_named("t"));
    tail.append_arc(kevo_graph_named("end"), kevo_graph_straight_arc(3e-10f, 3e-10f, "C"));
    KEVO_DETAILED_TIMING_GRAPH copy = g;
    // The three steps gain one, C, to make four: the tail's own source t does not become a step.
    copy.unsafe_append_paths(tail);
    ASSERT_EQ(copy.get_paths().size(), 1u);
    const auto& steps = copy.get_paths()[0].m_steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].m_arc.m_label, "P");
    EXPECT_EQ(steps[1].m_arc.m_label, "A");
    EXPECT_EQ(steps[3].m_arc.m_label, "C");
    EXPECT_EQ(steps[3].m_node.m_name, "end");
    EXPECT_EQ(g.get_paths()[0].m_steps.size(), 3u) << "the copy is independent";

    // An empty graph takes the other's paths.
    KEVO_DETAILED_TIMING_GRAPH empty;
    empty.unsafe_append_paths(tail);
    // The comparison covers the source too, so the empty graph must also have taken over t.
    EXPECT_EQ(empty, tail);

    std::ostringstream out;
    copy.dump(out);
    EXPECT_NE(out.str().find("path 0: src"), std::string::npos);
    // The eight slots are printed in picoseconds, minimum half first, with a dash for each unset
    // one; a straight arc therefore shows its crossed slots as dashes.
    EXPECT_NE(out.str().find("  C 300.000 - - 300.000 300.000 - - 300.000 -> end"), std::string::npos) << out.str();
    g.clear();
    EXPECT_FALSE(g.exists());
}

TEST(KevoDetailedGraph, VerifyComposesTransitionByTransition)
{
    // 1e-10 straight, an inversion, then 2e-10 rise / 3e-10 fall: an input
    // rise arrives as a fall after 1e-10 + 3e-10.
    KEVO_DETAILED_TIMING_GRAPH g;
    g.set_src(kevo_graph_named("s"));
    g.append_arc(kevo_graph_straight_arc(1e-10f, 1e-10f));
    g.append_arc(kevo_graph_inverting_arc());
    g.append_arc(kevo_graph_straight_arc(2e-10f, 3e-10f));

    KEVO_GRAPH_ARC expected;
    // A falling input goes the other way round: 1e-10, then inverted to a rise, then 2e-10, which
    // makes 3e-10 for FR.
    expected.m_delays[KEVO_GRAPH_ARC::MAX_RF] = expected.m_delays[KEVO_GRAPH_ARC::MIN_RF] = 4e-10f;
    expected.m_delays[KEVO_GRAPH_ARC::MAX_FR] = expected.m_delays[KEVO_GRAPH_ARC::MIN_FR] = 3e-10f;
    std::ostringstream quiet;
    // The last argument is the allowed difference in seconds: 1e-14 is 0.01 ps, enough to absorb
    // float rounding but far below the 1 ps change tried next. A match writes nothing to the
    // stream.
    EXPECT_TRUE(g.verify_delays(quiet, "store_re_delay", "re", expected, 1e-14));
    EXPECT_TRUE(quiet.str().empty());

    // A changed arc is reported, naming the slot and both values.
    KEVO_DETAILED_TIMING_GRAPH changed = g;
    KEVO_DETAILED_TIMING_GRAPH tail;
    tail.append_arc(kevo_graph_straight_arc(1e-12f, 1e-12f));
    changed.unsafe_append_paths(tail);
    std::ostringstream report;
    // The extra straight arc adds 1 ps after the inversion, so RF grows from 400 to 401 ps.
    EXPECT_FALSE(changed.verify_delays(report, "store_re_delay", "re", expected, 1e-14));
    EXPECT_NE(report.str().find("store_re_delay: re path 0 max RF expected 400.000 ps, graph gives 401.000 ps"),
              std::string::npos)
        << report.str();

    // A slot the graph cannot produce is a difference too.
    KEVO_GRAPH_ARC straight = kevo_graph_straight_arc(1e-10f, 1e-10f);
    std::ostringstream missing;
    EXPECT_FALSE(g.verify_delays(missing, "x", "y", straight, 1e-14));
    EXPECT_NE(missing.str().find("graph gives -"), std::string::npos);
}

TEST(RozDelayTypes, UnatenessAndCapacitance)
{
    EXPECT_EQ(roz_get_unateness_from_krb_unateness(KRB_POS_UNATE), ROZ_UNATENESS_POSITIVE);
    EXPECT_EQ(roz_get_unateness_from_krb_unateness(KRB_NEG_UNATE), ROZ_UNATENESS_NEGATIVE);
    EXPECT_EQ(roz_get_unateness_from_krb_unateness(KRB_NON_UNATE), ROZ_UNATENESS_NON_UNATE);
    EXPECT_FALSE(ROZ_SLEW().all_set());
    ROZ_CAP total;
    ROZ_CAP part;
    part.m_values[0] = 1e-15f;
    // The total starts unset, so the first addition has to take over 1e-15 rather than add it to
    // the marker; the second then gives 2e-15.
    total += part;
    total += part;
    EXPECT_FLOAT_EQ(total.m_values[0], 2e-15f);
    EXPECT_EQ(total.m_values[1], ROZ_UNSET_FLOAT) << "an unset slot stays unset";
}

TEST(RozReHops, GouAndBlcRootMarksFollowTheHopsAndTheirCopies)
{
    KRB_ATOM_NETLIST atoms;
    // The map is a singleton, so entries left by another test would otherwise still be there when
    // the tree is built.
    ROZ_RE_TERMINAL_MAP::get().clear();
    KRB_ATOM_NODE* a = roz_test::add_lcell(atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(atoms, "b");
    KRB_ATOM_ITERM* to_b = roz_test::connect(a, b);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    roz_test::route(blc, a->get_preferred_oterm(), 100, {{101, to_b}});
    // The package only points at the network, so blc has to stay alive while the package is in
    // use.
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_blc_network = &blc;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&atoms, package, true, false);
    ROZ_RE_HOP_MANAGER m;
    ASSERT_EQ(m.create_re_tree(a->get_preferred_oterm(), networks), 0);

    EXPECT_FALSE(m.is_using_gou_model(1));
    m.set_using_gou_model(1, true);
    m.set_blc_root_node(0, true);
    m.set_gou_model_flag(true);
    EXPECT_TRUE(m.is_using_gou_model(1));
    EXPECT_FALSE(m.is_using_gou_model(0));
    // Queries with an index outside the tree answer false, whereas setting a mark out of range, as
    // with index 2 below, raises the internal error.
    EXPECT_FALSE(m.is_using_gou_model(-1));
    EXPECT_FALSE(m.is_using_gou_model(99));
    EXPECT_TRUE(m.is_blc_root_node(0));
    EXPECT_THROW(m.set_blc_root_node(2, true), MSG_INTERNAL_ERROR_EXCEPTION);

    // The clone is examined before the original is cleared; it has to carry the per-hop marks as
    // well as the manager-wide flag.
    auto copy = m.clone();
    EXPECT_TRUE(copy->is_using_gou_model(1));
    EXPECT_TRUE(copy->is_blc_root_node(0));
    EXPECT_TRUE(copy->get_gou_model_flag());
    m.clear();
    // Clearing has to drop the marks along with the hops, or a tree built later at the same
    // indices would inherit them.
    EXPECT_FALSE(m.is_blc_root_node(0));
    EXPECT_FALSE(m.get_gou_model_flag());
    ROZ_RE_TERMINAL_MAP::get().clear();
}
