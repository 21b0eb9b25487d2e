/*
 * Checks the operations that rework whole detailed timing graphs: merging, isolating critical
 * paths, transposing, prepending, constraining unateness and propagating illegal transitions. The
 * graphs are tiny and built by hand from two helpers, with delays of a few picoseconds so that the
 * expected results can be added up by eye. Slots a helper leaves alone keep the arc's default, and
 * the legality checks rely on that default being unset.
 */
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <gtest/gtest.h>

namespace {

// Takes rising-input delays only and writes each to both the minimum and the maximum side; passing
// unset as rf gives an arc that only a rise gets through.
KEVO_DETAILED_TIMING_ARC kevo_ops_test_arc(const char* label, float rr, float rf)
{
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = label;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RR] = arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR] = rr;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RF] = arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF] = rf;
    return arc;
}

KEVO_DETAILED_TIMING_NODE kevo_ops_test_node(const char* name)
{
    KEVO_DETAILED_TIMING_NODE node;
    node.m_name = name;
    return node;
}

} // namespace

TEST(KevoDetailedTimingGraphOps, MergeKeepsTheCriticalPathAndTransposeReverses)
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    KEVO_DETAILED_TIMING_GRAPH slow, fast;
    slow.set_src(kevo_ops_test_node("a"));
    // The slow graph goes from a to c through b in 5 + 5 = 10 ps, while the fast one goes there
    // directly in 8 ps. Sharing both ends makes them rivals, so isolating the critical paths has
    // to leave the slow one.
    slow.append_arc(kevo_ops_test_node("b"), kevo_ops_test_arc("S1", 5e-12f, unset));
    slow.append_arc(kevo_ops_test_node("c"), kevo_ops_test_arc("S2", 5e-12f, unset));
    fast.set_src(kevo_ops_test_node("a"));
    fast.append_arc(kevo_ops_test_node("c"), kevo_ops_test_arc("F", 8e-12f, unset));
    EXPECT_FLOAT_EQ(slow.get_path_max_delay(0), 10e-12f);

    KEVO_DETAILED_TIMING_GRAPH merged = fast;
    merged.merge_paths(slow);
    ASSERT_EQ(merged.get_paths().size(), 2u);
    merged.isolate_critical_paths();
    ASSERT_EQ(merged.get_paths().size(), 1u);
    EXPECT_EQ(merged.get_paths()[0], slow.get_paths()[0]);

    merged.transpose();
    const auto& path = merged.get_paths()[0];
    // Reversing a, S1, b, S2, c makes c the source, and each arc now leads to the node it used to
    // leave.
    EXPECT_EQ(path.m_src.m_name, "c");
    ASSERT_EQ(path.m_steps.size(), 2u);
    EXPECT_EQ(path.m_steps[0].m_arc.m_label, "S2");
    EXPECT_EQ(path.m_steps[0].m_node.m_name, "b");
    EXPECT_EQ(path.m_steps[1].m_node.m_name, "a");

    // Delay slots: transposing swaps RF and FR, swapping min and max the halves.
    KEVO_DETAILED_TIMING_GRAPH g;
    KEVO_DETAILED_TIMING_ARC arc;
    // Every slot holds its own index, so the result shows where each came from: transposing gives
    // 0, 2, 1, 3, 4, 6, 5, 7, and exchanging the halves then puts 4, 6, 5, 7 in front.
    for (int i = 0; i < 8; ++i) arc.m_delays[i] = static_cast<float>(i);
    g.append_arc(arc);
    g.transpose_delays();
    g.swap_min_max_delays();
    const float* d = g.get_paths()[0].m_steps[0].m_arc.m_delays;
    EXPECT_EQ((std::vector<float>(d, d + 8)), (std::vector<float>{4, 6, 5, 7, 0, 2, 1, 3}));

    // Prepending puts the other graph's paths in front.
    KEVO_DETAILED_TIMING_GRAPH tail;
    tail.append_arc(kevo_ops_test_arc("T", 1e-12f, unset));
    tail.prepend_paths(fast);
    ASSERT_EQ(tail.get_paths()[0].m_steps.size(), 2u);
    EXPECT_EQ(tail.get_paths()[0].m_steps[0].m_arc.m_label, "F");

    // Constraining to positive unateness drops the inverting slots.
    KEVO_DETAILED_TIMING_GRAPH both;
    both.append_arc(kevo_ops_test_arc("B", 1e-12f, 2e-12f));
    both.constrain_unateness(0);
    EXPECT_EQ(both.get_paths()[0].m_steps[0].m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF], unset);
    EXPECT_EQ(both.get_paths()[0].m_steps[0].m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR], 1e-12f);
}

TEST(KevoDetailedTimingGraphOps, IllegalTransitionsPropagateAlongEachPathAndSideAndDecideLegality)
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    using A = KEVO_DETAILED_TIMING_ARC;
    // The first arc passes only R->R, so the second arc's slots with a
    // falling input (F->F, F->R) can never occur.
    KEVO_DETAILED_TIMING_GRAPH g;
    g.set_src(kevo_ops_test_node("a"));
    g.append_arc(kevo_ops_test_node("b"), kevo_ops_test_arc("ONE", 1e-12f, unset));  // only R->R
    KEVO_DETAILED_TIMING_ARC second;
    // MAX_FR is set without MIN_FR, so the two sides differ and each has to be pruned by itself.
    for (int slot : {A::MIN_RR, A::MIN_FF, A::MAX_RR, A::MAX_FF, A::MAX_FR}) second.m_delays[slot] = 2e-12f;
    g.append_arc(kevo_ops_test_node("c"), second);
    // Already legal before pruning, because a rise passes both arcs; pruning must not change that.
    EXPECT_TRUE(g.is_legal());
    g.propagate_illegal_transitions();
    const KEVO_DETAILED_TIMING_ARC& after = g.get_paths()[0].m_steps[1].m_arc;
    EXPECT_EQ(after.m_delays[A::MIN_RR], 2e-12f);  // a rising output of ONE reaches it
    EXPECT_EQ(after.m_delays[A::MAX_RR], 2e-12f);
    EXPECT_EQ(after.m_delays[A::MIN_FF], unset);   // ONE never gives a falling output
    EXPECT_EQ(after.m_delays[A::MAX_FF], unset);
    EXPECT_EQ(after.m_delays[A::MAX_FR], unset);
    EXPECT_TRUE(g.is_legal());

    // A path that no transition passes is not legal; an empty graph is.
    KEVO_DETAILED_TIMING_GRAPH broken;
    broken.set_src(kevo_ops_test_node("a"));
    // The first arc delivers only a fall and the second accepts only a rise, so each arc is usable
    // alone but nothing passes the pair.
    broken.append_arc(kevo_ops_test_node("b"), kevo_ops_test_arc("RISE_TO_FALL", unset, 1e-12f));
    broken.append_arc(kevo_ops_test_node("c"), kevo_ops_test_arc("RISE_ONLY", 1e-12f, unset));
    EXPECT_FALSE(broken.is_legal());
    EXPECT_TRUE(KEVO_DETAILED_TIMING_GRAPH().is_legal());
}
