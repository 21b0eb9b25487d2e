// The KZ families' look-ups in the timing-routing-delay tables: clock-tree
// arcs with fan-out scaling and spreads, point-to-point arcs, chains.
#include "vrl/dax/dax_re_tree_annotator_family.h"
#include "vrl/dax/test/dax_re_family_test_support.h"

#include <gtest/gtest.h>

namespace {

// Routing gids here are this top bit plus a small offset, so masking with 0xFF gives the offset
// back: R+3 becomes 3.
constexpr unsigned DAX_TRD_R = 0x80000000u;

// A node with children of the given elements, gids R+1, R+2, ... and hop
// indices 1, 2, ... (the first listed ends up first).
std::unique_ptr<DAX_RE_TREE_NODE> dax_trd_node(unsigned gid, int element, const std::vector<int>& children)
{
    auto node = std::make_unique<DAX_RE_TREE_NODE>(gid, dax_re_el(element));
    // The loop runs backwards because each push lands in front of the earlier ones. The test comes
    // before the decrement, so the unsigned index stops cleanly at zero and an empty list adds no
    // child.
    for (std::size_t i = children.size(); i-- > 0;) {
        // The gid follows the position in the list, not the order of pushing. Trees built for the
        // same parent gid therefore share their table keys, and a row set for one tree also serves
        // the next.
        auto* c = new DAX_RE_TREE_NODE(DAX_TRD_R + 1 + static_cast<unsigned>(i), dax_re_el(children[i]));
        c->set_re_hop_index(static_cast<int>(i) + 1);
        node->push_child(c);
    }
    return node;
}

// Walks the sibling links from the first child; index 0 is that child itself. The index must be
// below the number of children, since the walk does not test for the end of the list.
const DAX_RE_TREE_NODE* dax_trd_child(const DAX_RE_TREE_NODE& node, int index)
{
    const DAX_RE_TREE_NODE* c = node.get_first_child();
    while (index-- > 0) c = c->get_next_sibling();
    return c;
}

} // namespace

// Runs one tree twice and changes only the mode of its second child, so that the mode alone
// decides between the assertion and a recorded BLC delay.
TEST(DaxReKzTrd, ClockTreeBlcAndCrfChildren)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    // In the order used here, the flags mean: a TRD corner exists, pair data is required,
    // autofilled arcs are forbidden, clock data is required, CRF fan-out is scaled.
    kz->set_trd_flags_for_test(true, false, false, false, true);
    DAX_RE_TREE_NODE parent(DAX_TRD_R + 100, dax_re_el(301));
    auto node = dax_trd_node(DAX_TRD_R + 50, 318, {318, 315});
    DAX_RE_SPREAD_SINK sink;
    DAX_RE_RECORDING_VISITOR visitor;
    kz->trd_modes[{DAX_TRD_R + 50, DAX_TRD_R + 2}] = 0;
    EXPECT_INTERNAL_ERROR(kz->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor), "!(is_blc && is_crf)");
    kz->trd_modes[{DAX_TRD_R + 50, DAX_TRD_R + 2}] = 1;
    kz->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor);
    EXPECT_EQ(visitor.text(), "add_blc_delay(1)");
    EXPECT_INTERNAL_ERROR(kz->evaluate_clock_tree_delay(node.get(), nullptr, sink, visitor), "node && parent_node");
}

// The steps share one kz object, and its flags and table rows stay in force until a later step
// replaces them, so the order of the steps matters.
TEST(DaxReKzTrd, ClockSwitchBoxFanoutScalingAndSpreads)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    kz->set_trd_flags_for_test(true, false, false, false, true);
    DAX_RE_TREE_NODE parent(DAX_TRD_R + 100, dax_re_el(301));
    const unsigned n = DAX_TRD_R + 50;
    auto node = dax_trd_node(n, 310, {315, 315, 315});
    // Each switch box leads into a terminal outside any PR-able partition.
    for (DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        auto* dest = new DAX_RE_TREE_NODE(c->get_gid() & 0xFFu, dax_re_el(557));
        // The node's own address serves as a unique, non-null terminal identity. It does not point
        // to a real KRB_ATOM_ITERM and must not be dereferenced as one.
        dest->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(dest));
        c->push_child(dest);
    }
    for (unsigned i = 1; i <= 3; ++i) {
        kz->node_types[DAX_TRD_R + i] = 0;
        // The key is source gid, destination gid and mode. The arc's values are picoseconds in the
        // order max rise, max fall, min rise, min fall.
        kz->trd_delays[{n, DAX_TRD_R + i, 0}] = dax_re_test_arc(100, 200, 50, 80);
    }
    DAX_RE_SPREAD_SINK sink;
    DAX_RE_RECORDING_VISITOR visitor;
    kz->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor);
    const DAX_RE_PROPAGATED_DATA& first = dax_trd_child(*node, 0)->get_transient_data();
    // With three CRF children both corners grow by the same factor of 1.085: 100 ps becomes 108.5
    // ps and the 80 ps min fall becomes 86.8 ps.
    EXPECT_NEAR(first.get_max_rise_delay(), 108.5e-12, 1e-15);
    EXPECT_NEAR(first.get_min_fall_delay(), 86.8e-12, 1e-15);
    EXPECT_FALSE(first.get_rise_waveform()->empty());
    EXPECT_EQ(visitor.text(), "");
    // Spreads 0, 1 and 3 of each child; 6 for the spine; no wire pair.
    EXPECT_TRUE(sink.spreads.count({1, 0}) && sink.spreads.count({1, 1}) && sink.spreads.count({1, 3}));
    EXPECT_EQ(sink.spreads.count({1, 2}), 0u);
    // The key pairs the child's hop index with the spread kind. Indexing a missing key would
    // insert {0, 0}, which differs from the expected pair, so an absent spread still fails the
    // check.
    EXPECT_EQ(sink.spreads[(std::pair<int, int>{1, 6})], (std::pair<float, float>{3.0f, -1.0f}));
    // Five CRF children stop the run; without the CRF flag nothing scales.
    auto five = dax_trd_node(n, 310, {315, 315, 315, 315, 315});
    // Children four and five need rows too, so that the fan-out limit stops the run and not a
    // missing arc.
    for (unsigned i = 1; i <= 5; ++i) {
        kz->node_types[DAX_TRD_R + i] = 0;
        kz->trd_delays[{n, DAX_TRD_R + i, 0}] = dax_re_test_arc(100, 200, 50, 80);
    }
    EXPECT_INTERNAL_ERROR(kz->evaluate_clock_tree_delay(five.get(), &parent, sink, visitor),
                          "Don't expect more than 4 fanouts to clock switch box");
    kz->set_trd_flags_for_test(true, false, false, false, false);
    auto plain = dax_trd_node(n, 310, {315, 315, 315});
    kz->evaluate_clock_tree_delay(plain.get(), &parent, sink, visitor);
    // The same 100 ps row now comes through without the 1.085 factor.
    EXPECT_NEAR(dax_trd_child(*plain, 0)->get_transient_data().get_max_rise_delay(), 100e-12, 1e-15);

    // A PR-able clock edge gets spread 0 but not spread 1.
    DAX_RE_SPREAD_SINK pr_sink;
    auto pr = dax_trd_node(n, 310, {315});
    auto* dest = new DAX_RE_TREE_NODE(9, dax_re_el(557));
    dest->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(dest));
    const_cast<DAX_RE_TREE_NODE*>(pr->get_first_child())->push_child(dest);
    // Matching goes by address, so this must be the same pointer that was given to set_destination
    // above.
    kz->pr_able_iterms = {dest};
    kz->evaluate_clock_tree_delay(pr.get(), &parent, pr_sink, visitor);
    EXPECT_EQ(pr_sink.spreads.count({1, 0}), 1u);
    // This check needs a sink of its own, because the shared one already holds {1, 1} from the
    // first tree.
    EXPECT_EQ(pr_sink.spreads.count({1, 1}), 0u);

    // Missing data: an error only where the device requires clock data.
    auto missing = dax_trd_node(n, 311, {316});
    // This overwrites the row that the earlier trees used under the same key. The CRF flag is
    // already off, and no flag yet demands clock data, so the delay simply stays zero.
    kz->trd_delays[{n, DAX_TRD_R + 1, 0}] = DSPF_DELAY::no_data();
    kz->evaluate_clock_tree_delay(missing.get(), &parent, sink, visitor);
    EXPECT_FLOAT_EQ(dax_trd_child(*missing, 0)->get_transient_data().get_max_rise_delay(), 0.0f);
    kz->set_trd_flags_for_test(true, false, false, true, false);
    EXPECT_INTERNAL_ERROR(kz->evaluate_clock_tree_delay(missing.get(), &parent, sink, visitor), "Missing CCT data from ");
    // An autofilled arc stops a device that forbids them.
    DSPF_DELAY filled = dax_re_test_arc(1, 1, 1, 1);
    filled.set_autofilled(true);
    // The row now holds real numbers, so only the autofilled mark can stop the run.
    kz->trd_delays[{n, DAX_TRD_R + 1, 0}] = filled;
    kz->set_trd_flags_for_test(true, false, true, false, false);
    EXPECT_INTERNAL_ERROR(kz->evaluate_clock_tree_delay(missing.get(), &parent, sink, visitor),
                          "is autofilled when this device is set to assert no autofilled TRD");
}

// No table rows are set up, so the zero delays come from the path without a corner. That path
// reports no spreads either.
TEST(DaxReKzTrd, WithoutTrdCornerChildrenGetFixedArcsAndNoWaveforms)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    kz->set_trd_flags_for_test(false, false, false, false, false);
    kz->set_detailed_timing_for_test(true);
    kz->set_use_fixed_routing_delays_for_test(false);
    DAX_RE_TREE_NODE parent(DAX_TRD_R + 100, dax_re_el(301));
    auto node = dax_trd_node(DAX_TRD_R + 50, 310, {315, 279});
    DAX_RE_SPREAD_SINK sink;
    DAX_RE_RECORDING_VISITOR visitor;
    kz->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor);
    for (int i = 0; i < 2; ++i) {
        const DAX_RE_PROPAGATED_DATA& d = dax_trd_child(*node, i)->get_transient_data();
        EXPECT_FLOAT_EQ(d.get_max_rise_delay(), 0.0f);
        EXPECT_TRUE(d.get_rise_waveform()->empty());
    }
    EXPECT_TRUE(sink.spreads.empty());
    // A 310 node over a 279 wire is simulated as well.
    EXPECT_EQ(visitor.text(), "set_fixed_slew_waveform_if_unset setup_initial_driver_type simulate_delay(0)");
}

// Moves the child by one column between two otherwise equal runs, to show that wire spreads appear
// only when source and destination lie apart.
TEST(DaxReKzTrd, WireSpreadsOfFamily25)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz(25);
    kz->set_trd_flags_for_test(true, false, false, false, false);
    DAX_RE_TREE_NODE parent(DAX_TRD_R + 100, dax_re_el(301));
    const unsigned n = DAX_TRD_R + 50;
    kz->trd_delays[{n, DAX_TRD_R + 1, 0}] = dax_re_test_arc(100, 200, 50, 80);
    for (int x2 : {3, 4}) {
        kz->xy[n] = {3, 1};
        kz->xy[DAX_TRD_R + 1] = {x2, 1};
        auto node = dax_trd_node(n, 315, {315});
        // A fresh sink for each pass keeps the spreads of one location out of the checks for the
        // other.
        DAX_RE_SPREAD_SINK sink;
        DAX_RE_RECORDING_VISITOR visitor;
        kz->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor);
        if (x2 == 3) {
            EXPECT_EQ(sink.spreads.count({1, 5}), 0u);
            EXPECT_EQ(sink.spreads.count({1, 2}), 0u);
        } else {
            EXPECT_EQ(sink.spreads[(std::pair<int, int>{1, 5})], (std::pair<float, float>{1.0f, 0.0f}));
            // ODV wire spread: (max - min) × 1 in seconds.
            EXPECT_NEAR(sink.spreads[(std::pair<int, int>{1, 2})].first, 50e-12, 1e-15);
        }
    }
    // A 318 node's location spread: region × 100000 + plane.
    kz->planes[n] = 2;
    kz->region = 7;
    auto global = dax_trd_node(n, 318, {315});
    DAX_RE_SPREAD_SINK sink;
    DAX_RE_RECORDING_VISITOR visitor;
    kz->trd_modes[{n, DAX_TRD_R + 1}] = 0;
    kz->evaluate_clock_tree_delay(global.get(), &parent, sink, visitor);
    // With region 7 and plane 2 this is 7 × 100000 + 2 = 700002, a whole number small enough for a
    // float to hold exactly.
    EXPECT_EQ(sink.spreads[(std::pair<int, int>{1, 6})], (std::pair<float, float>{3.0f, 700002.0f}));
    // Other families have no wire-pair rules.
    auto other = x.kz(12);
    other->set_trd_flags_for_test(true, false, false, false, false);
    // The row matches the one family 25 accepted for the same pair of elements, so the family is
    // what stops this run.
    other->trd_delays[{n, DAX_TRD_R + 1, 0}] = dax_re_test_arc(100, 200, 50, 80);
    auto node = dax_trd_node(n, 315, {315});
    EXPECT_INTERNAL_ERROR(other->evaluate_clock_tree_delay(node.get(), &parent, sink, visitor), "unsupported family");
}

// Gives the three children a looked-up mode, mode 0 and no mode at all, and expects a different
// source of delay for each.
TEST(DaxReKzTrd, PointToPointArcs)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    kz->set_trd_flags_for_test(true, false, false, false, false);
    const unsigned n = DAX_TRD_R + 50;
    auto node = dax_trd_node(n, 2465, {2466, 2467, 278});
    kz->trd_modes[{n, DAX_TRD_R + 1}] = 2;
    // The row sits under mode 2, the mode set for this pair just above; a row under another mode
    // would not be found.
    kz->trd_delays[{n, DAX_TRD_R + 1, 2}] = dax_re_test_arc(40, 60, 20, 30, 30, 1);
    kz->trd_modes[{n, DAX_TRD_R + 2}] = 0;
    kz->evaluate_timing_routing_delay(node.get());
    const DAX_RE_DELAYS& looked = dax_trd_child(*node, 0)->get_transient_data().get_delays();
    EXPECT_NEAR(looked.m_max_fall, 60e-12, 1e-15);
    EXPECT_EQ(looked.m_unateness, KRB_POS_UNATE);
    const DAX_RE_DELAYS& other_mode = dax_trd_child(*node, 1)->get_transient_data().get_delays();
    // The mode 0 arc has no row and gets wide bounds instead: 1e-7 s, or 100 ns, on the max side
    // and zero on the min side.
    EXPECT_FLOAT_EQ(other_mode.m_max_rise, 1e-7f);
    EXPECT_FLOAT_EQ(other_mode.m_min_fall, 0.0f);
    EXPECT_FLOAT_EQ(dax_trd_child(*node, 2)->get_transient_data().get_max_rise_delay(), 0.0f);
    // Unlike a clock arc, which falls back to zero by default, a point-to-point arc without data
    // stops even though no flag asks for data.
    kz->trd_delays[{n, DAX_TRD_R + 1, 2}] = DSPF_DELAY::no_data();
    EXPECT_INTERNAL_ERROR(kz->evaluate_timing_routing_delay(node.get()),
                          "Unexpected arc going through korvel_p2p_3vio_delay_lookup");
    auto wrong = dax_trd_node(n, 278, {2465});
    EXPECT_INTERNAL_ERROR(kz->evaluate_timing_routing_delay(wrong.get()), "is_plova_re(node_dev_elem)");
}

// Covers chain arcs, which are looked up under mode 4, and the redundancy multiplexer, whose mode
// depends on the child's element.
TEST(DaxReKzTrd, RedundancyAndChainArcs)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    kz->set_trd_flags_for_test(true, false, false, false, false);
    const unsigned n = DAX_TRD_R + 50;
    kz->xy[n] = {2, 9};
    kz->region = 3;
    auto chain = dax_trd_node(n, 282, {282});
    // The chain's destination must itself have exactly one child, and this node fills that place.
    auto* carry_in = new DAX_RE_TREE_NODE(DAX_TRD_R + 60, dax_re_el(282));
    carry_in->set_re_hop_index(8);
    const_cast<DAX_RE_TREE_NODE*>(chain->get_first_child())->push_child(carry_in);
    kz->trd_delays[{n, DAX_TRD_R + 1, 4}] = dax_re_test_arc(33, 44, 11, 22, 60);
    kz->trd_unscaled[{n, DAX_TRD_R + 1, 4}] = dax_re_test_arc(30, 40, 10, 25);
    DAX_RE_SPREAD_SINK sink;
    kz->evaluate_redundancy_chain_delay(chain.get(), sink);
    EXPECT_NEAR(chain->get_first_child()->get_transient_data().get_max_fall_delay(), 44e-12, 1e-15);
    // The spread comes from the unscaled arc, in picoseconds: 30 - 10 = 20 for rise and 40 - 25 =
    // 15 for fall. The scaled arc would give 22 for both.
    EXPECT_EQ(sink.spreads[(std::pair<int, int>{1, 4})], (std::pair<float, float>{20.0f, 15.0f}));
    // The location spread holds the region, 3, and the source node's y, 9; its x of 2 does not
    // appear.
    EXPECT_EQ(sink.spreads[(std::pair<int, int>{1, 7})], (std::pair<float, float>{3.0f, 9.0f}));
    // A chain whose destination fans out twice stops.
    auto* second = new DAX_RE_TREE_NODE(DAX_TRD_R + 61, dax_re_el(282));
    const_cast<DAX_RE_TREE_NODE*>(chain->get_first_child())->push_child(second);
    kz->trd_delays[{n, DAX_TRD_R + 1, 4}] = dax_re_test_arc(33, 44, 11, 22, 60);
    auto again = dax_trd_node(n, 282, {282});
    const_cast<DAX_RE_TREE_NODE*>(again->get_first_child())->push_child(new DAX_RE_TREE_NODE(1, dax_re_el(282)));
    const_cast<DAX_RE_TREE_NODE*>(again->get_first_child())->push_child(new DAX_RE_TREE_NODE(2, dax_re_el(282)));
    EXPECT_INTERNAL_ERROR(kz->evaluate_redundancy_chain_delay(again.get(), sink),
                          "Found multiple fanouts from ChainCT dest node, but only one is expected");
    auto bare = dax_trd_node(n, 282, {282});
    EXPECT_INTERNAL_ERROR(kz->evaluate_redundancy_chain_delay(bare.get(), sink),
                          "Found KORVEL_CHAIN delay with no children!");

    // A chain child without data keeps its delays and waveforms, unless the
    // device asks for pair data; a pair that is no arc stops.
    auto dsp = dax_trd_node(n, 283, {283});
    kz->trd_delays[{n, DAX_TRD_R + 1, 4}] = DSPF_DELAY::no_data();
    kz->evaluate_redundancy_chain_delay(dsp.get(), sink);
    EXPECT_TRUE(dsp->get_first_child()->get_transient_data().get_rise_waveform()->empty());
    kz->set_trd_flags_for_test(true, true, false, false, false);
    EXPECT_INTERNAL_ERROR(kz->evaluate_redundancy_chain_delay(dsp.get(), sink), "Missing RedCT/ClkRedCT/ChainCT data");
    // A row marked as no data still says that the arc exists. Removing the row makes the pair no
    // arc at all, which raises a different error.
    kz->trd_delays.erase({n, DAX_TRD_R + 1, 4});
    EXPECT_INTERNAL_ERROR(kz->evaluate_redundancy_chain_delay(dsp.get(), sink), "Bad RedCT/ChainCT query: ");
    // The redundancy multiplexer's modes: 5 into clock elements, else 3.
    auto redmux = dax_trd_node(n, 2509, {318, 278});
    // Each row exists only under the mode expected for its child, and the two delays differ, so a
    // wrong mode or a swapped child would show.
    kz->trd_delays[{n, DAX_TRD_R + 1, 5}] = dax_re_test_arc(5, 5, 5, 5);
    kz->trd_delays[{n, DAX_TRD_R + 2, 3}] = dax_re_test_arc(7, 7, 7, 7);
    kz->evaluate_redundancy_chain_delay(redmux.get(), sink);
    EXPECT_NEAR(dax_trd_child(*redmux, 0)->get_transient_data().get_max_rise_delay(), 5e-12, 1e-15);
    EXPECT_NEAR(dax_trd_child(*redmux, 1)->get_transient_data().get_max_rise_delay(), 7e-12, 1e-15);
    auto wrong = dax_trd_node(n, 284, {284});
    EXPECT_INTERNAL_ERROR(kz->evaluate_redundancy_chain_delay(wrong.get(), sink),
                          "KZ redundancy queries only possible on MP_MAC_RE, LAB_RE, and REDMUX");
    // Without a TRD corner the children get an empty piece.
    kz->set_trd_flags_for_test(false, false, false, false, false);
    // This tree has no row left under mode 4 and no node below its destination. Either would
    // matter with a corner, but here the child just gets zero.
    auto none = dax_trd_node(n, 282, {282});
    kz->evaluate_redundancy_chain_delay(none.get(), sink);
    EXPECT_FLOAT_EQ(none->get_first_child()->get_transient_data().get_max_rise_delay(), 0.0f);
}
