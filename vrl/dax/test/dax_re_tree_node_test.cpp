/*
 * Checks the values that travel along a routing tree while its delays are computed, from single
 * delays up to whole nodes. A delay piece holds four delays, a sense and, once something is
 * recorded, a graph of the arcs that made them up. Propagated data wraps such a piece together
 * with waveforms, indices and capacitances, and a tree node carries propagated data of its own.
 * The later tests store pieces in a keyed map and write nodes and waveforms to files in a scratch
 * folder. Configuration values are global, so the test that changes them resets them before and
 * after.
 */
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Compared below with equality, so an unset delay must come back as exactly this value and not
// merely as something close to it.
constexpr float DAX_RE_TEST_UNSET = DAX_RE_UNSET;

// One append: `own` is the piece that is extended and `other` the piece put behind it. The
// remaining fields are the delays and the sense expected in the extended piece.
struct DAX_RE_APPEND_CASE {
    const char* what;
    DAX_RE_DELAYS own;
    DAX_RE_DELAYS other;
    float max_rise, max_fall, min_rise, min_fall;
    KRB_UNATENESS_ENUM unateness;
};

} // namespace

TEST(DaxReDelays, AppendAddsOrCrossesAndCombinesUnateness)
{
    // When the appended piece inverts, its rise starts from the fall of the piece before it. In
    // the first case max rise is 2e-10 + 3e-10 = 5e-10 and max fall is 1e-10 + 0 = 1e-10. Without
    // an inversion like is added to like, as in the second case. In the last case a value that is
    // unset on either side leaves the sum unset, so the marker is not added as if it were a
    // number.
    const DAX_RE_APPEND_CASE cases[] = {
        {"negative behind positive crosses", {1e-10f, 2e-10f, 0, 0}, {3e-10f, 0, 0, 0, KRB_NEG_UNATE},
         5e-10f, 1e-10f, 0, 0, KRB_NEG_UNATE},
        {"positive behind positive adds", {1e-10f, 2e-10f, 3e-10f, 4e-10f}, {1e-10f, 1e-10f, 1e-10f, 1e-10f},
         2e-10f, 3e-10f, 4e-10f, 5e-10f, KRB_POS_UNATE},
        {"negative behind negative is positive", {0, 0, 0, 0, KRB_NEG_UNATE}, {1e-10f, 0, 0, 0, KRB_NEG_UNATE},
         1e-10f, 0, 0, 0, KRB_POS_UNATE},
        {"a non-unate side makes non-unate", {0, 0, 0, 0, KRB_NON_UNATE}, {1e-10f, 0, 0, 0},
         1e-10f, 0, 0, 0, KRB_NON_UNATE},
        {"unset stays unset", {DAX_RE_TEST_UNSET, 1e-10f, 0, DAX_RE_TEST_UNSET}, {1e-10f, DAX_RE_TEST_UNSET, 0, 1e-10f},
         DAX_RE_TEST_UNSET, DAX_RE_TEST_UNSET, 0, DAX_RE_TEST_UNSET, KRB_POS_UNATE},
    };
    for (const auto& c : cases) {
        // Works on a copy, because append changes the piece it is called on and the table is
        // const.
        DAX_RE_DELAYS d = c.own;
        d.append(c.other);
        EXPECT_FLOAT_EQ(d.m_max_rise, c.max_rise) << c.what;
        EXPECT_FLOAT_EQ(d.m_max_fall, c.max_fall) << c.what;
        EXPECT_FLOAT_EQ(d.m_min_rise, c.min_rise) << c.what;
        EXPECT_FLOAT_EQ(d.m_min_fall, c.min_fall) << c.what;
        EXPECT_EQ(d.get_unateness(), c.unateness) << c.what;
        EXPECT_FALSE(d.is_recording()) << c.what;
    }
    DAX_RE_DELAYS d;
    // The order matters for non-unate pieces: the table accepts one in front, but appending one
    // behind is an internal error.
    EXPECT_THROW(d.append(DAX_RE_DELAYS(0, 0, 0, 0, KRB_NON_UNATE)), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(DaxReDelays, InversionsAndAdjustmentsRecordTheirArcs)
{
    // Inverting at the source twice is positive again; non-unate becomes
    // positive; nothing records while the graph is empty.
    DAX_RE_DELAYS d(1e-10f, 2e-10f, 3e-10f, 4e-10f);
    // An inversion at the source flips the sense and leaves the four delays where they are. Only
    // an inversion at the destination swaps rise with fall, which the max rise check further down
    // relies on.
    d.invert_unateness_at_src();
    EXPECT_EQ(d.get_unateness(), KRB_NEG_UNATE);
    d.invert_unateness_at_src();
    EXPECT_EQ(d.get_unateness(), KRB_POS_UNATE);
    DAX_RE_DELAYS non(0, 0, 0, 0, KRB_NON_UNATE);
    non.invert_unateness_at_dst();
    EXPECT_EQ(non.get_unateness(), KRB_POS_UNATE);
    EXPECT_FALSE(d.is_recording());

    // A default piece with no name clears its graph instead of recording.
    DAX_RE_DELAYS zero;
    zero.set_detailed_arc("X", "", ROZ_SLEW(), ROZ_SLEW(), 0, 0);
    EXPECT_FALSE(zero.is_recording());

    // Slews go in as nanoseconds and are kept in the graph as seconds, so 0.2 is read back as
    // 0.2e-9. The entries run max rise, max fall, min rise, min fall. Entry 1 is therefore the max
    // fall slew, and entry 3 holds the second load, 2e-15.
    d.set_detailed_arc("WIRE", "n1", ROZ_SLEW(0.1f, 0.2f, 0.1f, 0.2f), ROZ_SLEW(), 1e-15f, 2e-15f);
    ASSERT_TRUE(d.is_recording());
    const auto& first = d.m_graph.get_paths()[0];
    EXPECT_FLOAT_EQ(first.m_src.m_slew_load[1].first, 0.2e-9f);
    EXPECT_EQ(first.m_steps[0].m_node.m_name, "n1");
    EXPECT_FLOAT_EQ(first.m_steps[0].m_node.m_slew_load[3].second, 2e-15f);
    EXPECT_FLOAT_EQ(first.m_steps[0].m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR], 1e-10f);

    d.invert_unateness_at_dst();
    d.invert_unateness_at_src();
    // Fetched again instead of reusing `first`, because the two inversions have added steps to the
    // path in the meantime.
    const auto& steps = d.m_graph.get_paths()[0].m_steps;
    // The recorded arc now sits between two inversion arcs: the one at the source is put in front
    // and the one at the destination behind, whatever the order of the calls.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.front().m_arc.m_label, "INVS");
    EXPECT_EQ(steps.back().m_arc.m_label, "INVD");
    // An inversion costs no time and exists only from rise to fall or from fall to rise. Its
    // crossing entry is 0 and its straight entry is unset.
    EXPECT_EQ(steps.back().m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF], 0.0f);
    EXPECT_EQ(steps.back().m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR], DAX_RE_TEST_UNSET);
    EXPECT_FLOAT_EQ(d.m_max_rise, 2e-10f) << "rise and fall swap at the destination";

    // scale_delays: 1.0 records nothing; 1.5 one arc of differences.
    DAX_RE_PROPAGATED_DATA data;
    data.set_delays(d);
    data.scale_delays(1.0f, "CORR");
    EXPECT_EQ(data.get_delays().m_graph.get_paths()[0].m_steps.size(), 3u);
    data.scale_delays(1.5f, "CORR");
    const auto& scaled = data.get_delays().m_graph.get_paths()[0].m_steps;
    ASSERT_EQ(scaled.size(), 4u);
    EXPECT_EQ(scaled.back().m_arc.m_label, "CORR");
    // The new arc holds only what the scaling added: max rise goes from 2e-10 to 3e-10, so the arc
    // carries 1e-10. The steps of the path then still add up to the scaled delay.
    EXPECT_NEAR(scaled.back().m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR], 1e-10, 1e-16);
    EXPECT_FLOAT_EQ(data.get_max_rise_delay(), 3e-10f);

    // Offsets must be positive unate.
    EXPECT_THROW(data.apply_delay_offsets(DAX_RE_DELAYS(0, 0, 0, 0, KRB_NEG_UNATE), "FIXED"),
                 MSG_INTERNAL_ERROR_EXCEPTION);
    // The first scale applies to the min delays and the second to the max delays. Max rise goes
    // from 3e-10 to 6e-10. Min rise was 4e-10 after the swap, became 6e-10 by the factor 1.5 and
    // ends at 3e-10.
    data.apply_derating(DAX_DELAY_SCALE{0.5f, 2.0f}, "MINS");
    EXPECT_FLOAT_EQ(data.get_max_rise_delay(), 6e-10f);
    EXPECT_FLOAT_EQ(data.get_min_rise_delay(), d.m_min_rise * 1.5f * 0.5f);
}

TEST(DaxRePropagatedData, IndicesWaveformsAndReset)
{
    // Must exist before the refused calls, since it collects the debug text they issue ahead of
    // the internal error.
    MSG_CAPTURE capture;
    DAX_RE_PROPAGATED_DATA data;
    // The lowest accepted values differ: -2 for the measurement index and -1 for the load index.
    // One below each is refused.
    data.set_measurement_idx(-2);
    data.set_load_idx(-1);
    EXPECT_THROW(data.set_measurement_idx(-3), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_TRUE(capture.has_debug("Measurement index = -3, out of bound"));
    EXPECT_THROW(data.set_load_idx(-2), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_TRUE(capture.has_debug("Load index = -2, out of bound"));
    EXPECT_THROW(data.get_waveform(VUNE_TRANSITION_NONE), MSG_INTERNAL_ERROR_EXCEPTION);

    // Slews: none while a waveform is empty; min from max is 0.8 of it.
    data.get_rise_waveform()->set_linear_waveform(1.0, 1e-10, VUNE_TRANSITION_RISING);
    // One waveform is not enough: with the fall side still empty no slew at all is derived, not
    // even for rise.
    EXPECT_FALSE(data.derive_slew(1.0, false).all_set());
    data.get_fall_waveform()->set_linear_waveform(1.0, 2e-10, VUNE_TRANSITION_FALLING);
    // Ramps of 1e-10 s and 2e-10 s give slews of 0.1 and 0.2, again in nanoseconds. The min values
    // follow as 0.08 and 0.16.
    const ROZ_SLEW slew = data.derive_slew(1.0, true);
    EXPECT_NEAR(slew.get_max_rise(), 0.1, 1e-4);
    EXPECT_NEAR(slew.get_max_fall(), 0.2, 1e-4);
    EXPECT_FLOAT_EQ(slew.get_min_rise(), 0.8f * slew.get_max_rise());
    EXPECT_FLOAT_EQ(slew.get_min_fall(), 0.8f * slew.get_max_fall());
    EXPECT_TRUE(data.derive_exponential_slew(1.0, false).all_set());

    // delete_waveforms returns every field to its default.
    data.set_delays(DAX_RE_DELAYS(1, 2, 3, 4, KRB_NEG_UNATE));
    data.set_output_rise_capacitance(1e-15f);
    data.set_driver_switch_model_id(7);
    data.set_wire_mux(12, 3);
    data.set_includes_driver_delay();
    data.set_pr_able(DAX_RE_PR_ABLE_YES);
    data.set_redtax_paid_max_rise(1e-11f);
    data.delete_waveforms();
    EXPECT_TRUE(data.get_rise_waveform()->empty());
    EXPECT_TRUE(data.get_fall_waveform()->empty());
    EXPECT_EQ(data.get_max_rise_delay(), 0.0f);
    EXPECT_EQ(data.get_unateness(), KRB_POS_UNATE);
    EXPECT_EQ(data.get_output_rise_capacitance(), 0.0f);
    EXPECT_EQ(data.get_measurement_idx(), -1);
    EXPECT_EQ(data.get_load_idx(), -1);
    EXPECT_EQ(data.get_driver_switch_model_id(), -1);
    // The defaults are not all zero: the mux gid goes back to all ones, the mux fan-out to 1, and
    // the indices and the switch model to -1.
    EXPECT_EQ(data.get_wm_fanin_gid(), ~0u);
    EXPECT_EQ(data.get_wm_internal_fanout(), 1);
    EXPECT_FALSE(data.includes_driver_delay());
    EXPECT_EQ(data.get_pr_able(), DAX_RE_PR_ABLE_UNKNOWN);
    EXPECT_EQ(data.get_redtax_paid().m_max_rise, 0.0f);
}

TEST(DaxReInfoMap, StoresByAtomPortAndIndex)
{
    DAX_RE_INFO_MAP map;
    DAX_RE_DELAYS first(1e-10f, 0, 0, 0);
    first.set_detailed_arc("A", "n", ROZ_SLEW(), ROZ_SLEW(), 0, 0);
    // The result tells whether the key was already there: false for a new entry, true when an
    // entry was replaced. The replacement is complete, as the delay and sense read back below
    // show.
    EXPECT_FALSE(map.set_re_info(7, 3, 1, first));
    EXPECT_TRUE(map.set_re_info(7, 3, 1, DAX_RE_DELAYS(2e-10f, 0, 0, 0, KRB_NEG_UNATE)));
    EXPECT_FALSE(map.set_re_info(7, 3, 2, first)) << "another terminal index is another key";
    // Filled with 9 so that a failed lookup that wrote to its argument would be noticed.
    DAX_RE_DELAYS out(9, 9, 9, 9);
    EXPECT_FALSE(map.get_re_info(8, 3, 1, out));
    EXPECT_EQ(out.m_max_rise, 9.0f) << "a miss leaves the argument";
    ASSERT_TRUE(map.get_re_info(7, 3, 1, out));
    EXPECT_FLOAT_EQ(out.m_max_rise, 2e-10f);
    EXPECT_EQ(out.get_unateness(), KRB_NEG_UNATE);
    ASSERT_TRUE(map.get_re_info(7, 3, 2, out));
    EXPECT_TRUE(out.is_recording()) << "the graph is copied too";

    // The highest port number the key accepts is one past NO_PORT. Anything larger is an internal
    // error both when storing and when looking up, not a plain miss.
    const unsigned larger = static_cast<unsigned>(DAX_RE_TREE_NODE::NO_PORT);
    EXPECT_FALSE(map.set_re_info(1, larger + 1, 0, first));
    EXPECT_THROW(map.set_re_info(1, larger + 2, 0, first), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(map.get_re_info(1, larger + 2, 0, out), MSG_INTERNAL_ERROR_EXCEPTION);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
}

TEST(DaxReTreeNode, DumpsTheTreeOneLinePerNode)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = roz_test::add_lcell(atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(atoms, "b");
    KRB_ATOM_ITERM* to_b = roz_test::connect(a, b);

    auto* root = new DAX_RE_TREE_NODE(5, DEV_ELEMENT_LAB);
    root->set_source(a->get_preferred_oterm());
    auto* wire = new DAX_RE_TREE_NODE(0x80000010u, DEV_ELEMENT_GENERIC);
    auto* leaf = new DAX_RE_TREE_NODE(6, DEV_ELEMENT_INVALID);
    leaf->set_destination(to_b);
    wire->push_child(leaf);
    root->push_child(wire);
    // Pushed last but printed first in the expected text, because push_child puts the new child at
    // the front of the list. Callers that care about sibling order have to push in reverse.
    root->push_child(new DAX_RE_TREE_NODE(0x80000011u, DEV_ELEMENT_IO));
    EXPECT_EQ(root->get_num_children(), 2u);

    std::ostringstream out;
    root->dump_subtree(out, 0);
    const std::string oport = DB_OUTPUT_PORT_TYPE_STRING[a->get_preferred_oterm()->get_port_type()];
    const std::string iport = DB_INPUT_PORT_TYPE_STRING[to_b->get_any_usage_as()];
    // Each level is indented by two spaces. The source terminal is printed in front of its element
    // and the destination terminal behind it. The gids appear in decimal, so 0x80000011 reads
    // 2147483665.
    EXPECT_EQ(out.str(), "SRC: " + oport + ".LAB(5)\n" + "  IO(2147483665)\n" + "  DEV_ELEMENT_GENERIC(2147483664)\n" +
                             "    DEST: DEV_ELEMENT_INVALID(6)." + iport + "\n");
    EXPECT_THROW(root->print(out, -1), MSG_INTERNAL_ERROR_EXCEPTION);

    DAX_RE_TEST_FOLDER folder;
    root->dump_working_node();
    // The second dump replaces the first one, so the file holds the tree once, followed by two
    // line ends.
    root->dump_working_node();
    EXPECT_EQ(DAX_RE_TEST_FOLDER::read(folder.file("working_node.dump")), out.str() + "\n\n")
        << "the working dump starts afresh";
    // Not written through a symbolic link.
    std::filesystem::remove(folder.file("working_node.dump"));
    // The link points to a file that does not exist. Writing through the link would create that
    // file, and its absence afterwards shows that the dump was refused.
    std::filesystem::create_symlink(folder.file("elsewhere"), folder.file("working_node.dump"));
    root->dump_working_node();
    EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere")));
    delete root;
}

TEST(DaxReTreeNode, GnuplotWaveformDumpsKeepSafeNames)
{
    cfg_reset_for_test();
    DAX_RE_TEST_FOLDER folder;
    DAX_RE_TREE_NODE node(12, DEV_ELEMENT_LAB);
    // Only the rise waveform is filled. The fall file is still expected further down, so an empty
    // waveform does not suppress its file.
    node.get_transient_data().get_rise_waveform()->set_linear_waveform(1.0, 1e-10, VUNE_TRANSITION_RISING);
    dump_gnuplot_waveforms(nullptr, node, "iterm", 3);
    EXPECT_FALSE(std::filesystem::exists(folder.file("rise_3_iterm"))) << "off by default";

    MSG_CAPTURE capture;
    cfg_set_on("dax_dump_gnuplot_waveforms");
    // The label becomes part of a file name, so characters that do not belong there are replaced.
    // The slash and the space turn into underscores, which makes "../w 1" into ".._w_1", and a dot
    // separates it from the rest: "rise_3_iterm" + "." + ".._w_1".
    cfg_set_value("dax_wedge_label", "../w 1");
    dump_gnuplot_waveforms(nullptr, node, "iterm", 3);
    EXPECT_TRUE(capture.has_debug("Dumping waveform rise_3_iterm..._w_1"));
    const std::string rise = DAX_RE_TEST_FOLDER::read(folder.file("rise_3_iterm..._w_1"));
    EXPECT_EQ(rise.rfind("# place block\n", 0), 0u) << rise;
    EXPECT_GT(rise.size(), std::string("# place block\n").size());
    EXPECT_TRUE(std::filesystem::exists(folder.file("fall_3_iterm..._w_1")));

    EXPECT_EQ(dax_re_wedge_label_suffix(""), "");
    // A label that consists of two dots only is dropped altogether, while dots inside a longer
    // label are kept.
    EXPECT_EQ(dax_re_wedge_label_suffix(".."), "");
    EXPECT_EQ(dax_re_wedge_label_suffix("run-2.a"), ".run-2.a");
    cfg_reset_for_test();
}
