// Simulated routing delays for the placer's delay trees: conversion to a
// routing-element tree, delays written back per node, queries and dumps.
#include "db_krb_atom/krb_port_type.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"

#include <cstdio>
#include <unistd.h>
#include "vrl/dax/dax_gou_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl_vune/vune_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string, so a check for content also proves that
// the file was written.
std::string dax_gou_read(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first n gids of an element kind of the current part.
std::vector<unsigned> dax_gou_gids(const DAX_GOU_RE_TREE_ANNOTATOR& gou, int element, std::size_t n)
{
    // n must be at least 1: the size is compared after each push, so 0 would never match and the
    // whole list would come back. A part with fewer than n such elements gives a shorter vector,
    // which the caller has to check.
    std::vector<unsigned> out;
    for (MOLP_GID g : gou.get_body()->get_molp_route_info()->gids(static_cast<MOLP_ELEMENT>(element))) {
        out.push_back(g);
        if (out.size() == n) break;
    }
    return out;
}

// root (273) -> a (271) -> a1 (273), root -> b (278) -> b1 (273).
struct DAX_GOU_TREE {
    BOXAL_TIM_DELAY_TREE tree;
    s_tim_delay_tree_node *root, *a, *b, *a1, *b1;
    explicit DAX_GOU_TREE(const DAX_GOU_RE_TREE_ANNOTATOR& gou)
    {
        // The root, a1 and b1 each need a gid of their own, so all three come from one list;
        // asking three times for the first gid would give the same element each time.
        const auto w273 = dax_gou_gids(gou, 273, 3);
        EXPECT_EQ(w273.size(), 3u);
        root = tree.add_node(w273[0], nullptr);
        a = tree.add_node(dax_gou_gids(gou, 271, 1)[0], root);
        b = tree.add_node(dax_gou_gids(gou, 278, 1)[0], root);
        a1 = tree.add_node(w273[1], a);
        b1 = tree.add_node(w273[2], b);
    }
};

} // namespace

TEST(DaxGouReTreeAnnotator, DelaysReachEveryPlacerNodeInItsOwnOrder)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    x.f.set("dax_use_fixed_routing_delays", "on");
    DAX_GOU_RE_TREE_ANNOTATOR gou(static_cast<DEV_FAMILY_ENUM>(45), x.f.chip, DAT_SLOW_MODEL, true);
    ASSERT_NE(gou.get_body(), nullptr);
    DAX_GOU_TREE t(gou);
    gou.annotate_vpr_delay_tree(t.root);
    // Fixed delays: 273 gives 61 ps to its children, 271 46 ps, 278 227 ps.
    EXPECT_FLOAT_EQ(t.root->delay[0], 0.0f);
    EXPECT_NEAR(t.a->delay[0], 61e-12, 1e-15);
    EXPECT_NEAR(t.b->delay[1], 61e-12, 1e-15);
    // A node's delay is the sum of what the elements above it give, without its own: a1 gets 61 +
    // 46 = 107 ps through root and a, b1 gets 61 + 227 = 288 ps through root and b.
    EXPECT_NEAR(t.a1->delay[0], 107e-12, 1e-15);
    EXPECT_NEAR(t.b1->delay[1], 288e-12, 1e-15);
    EXPECT_EQ(t.b1->unateness, 0);

    // The routing-element tree holds the children in reverse order; the
    // hop indices follow the placer's creation order.
    DAX_TIM_TREE_SINK sink;
    // With one node held, the only valid hop index is 0, so hop 1 is the first that must be
    // refused.
    sink.m_nodes = {t.root};
    EXPECT_INTERNAL_ERROR(sink.store_hop_delays(1, ROZ_RE_HOP(), KRB_POS_UNATE, KEVO_DETAILED_TIMING_GRAPH()),
                          "re_hop_id < m_nodes.size()");

    // A routing leaf is a destination only with partial paths (the switch
    // is read when an annotator is made).
    x.f.set("dax_gou_build_using_partial_paths", "off");
    DAX_GOU_RE_TREE_ANNOTATOR whole_paths(static_cast<DEV_FAMILY_ENUM>(45), x.f.chip, DAT_SLOW_MODEL, true);
    // The root has two children and passes this check; the walk stops at a routing leaf such as
    // a1, whose child count is 0.
    EXPECT_INTERNAL_ERROR(whole_paths.annotate_vpr_delay_tree(t.root), "vpr_node->num_children >= 1");
    BOXAL_TIM_DELAY_TREE bad;
    bad.add_node(~0u, nullptr);
    EXPECT_INTERNAL_ERROR(gou.annotate_vpr_delay_tree(bad.get_root()), "gid != DEV_ILLEGAL_GLOBAL_ID");

    // Queries: no parasitic net gives -1; a move leaves the source empty.
    EXPECT_EQ(gou.get_total_cap_for_dspf_circuit(5), -1.0f);
    EXPECT_FALSE(gou.is_liberty_re(t.a->gid));
    DAX_GOU_RE_TREE_ANNOTATOR moved(std::move(gou));
    EXPECT_EQ(gou.get_body(), nullptr);
    EXPECT_INTERNAL_ERROR(gou.get_total_cap_for_dspf_circuit(5), "m_body != NULL");
    EXPECT_GT(moved.get_vune_engine().get_vdd_from_model(), 0.0);
}

TEST(DaxGouReTreeAnnotator, DumpsThePlacerTreeWithItsSeparator)
{
    DAX_RE_TEST_FOLDER folder;
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    x.f.set("dax_use_fixed_routing_delays", "on");
    x.f.set("dax_dump_annotated_vpr_delay_trees", "on");
    x.f.set("dax_gou_dump_loading", "on");
    DAX_GOU_RE_TREE_ANNOTATOR gou(static_cast<DEV_FAMILY_ENUM>(45), x.f.chip, DAT_SLOW_MODEL, true);
    DAX_GOU_TREE t(gou);
    t.a->output_port_type = 1;
    t.a1->input_port_type = 2;
    gou.annotate_vpr_delay_tree(t.root);
    std::string expected;
    DAX_GOU_RE_TREE_ANNOTATOR::dump_vpr_delay_tree(expected, t.root, *gou.get_body());
    const std::string text = dax_gou_read("annotated_vpr_delay_tree.dump");
    EXPECT_EQ(text, expected + "\n------------------------------------------------\n\n");
    std::istringstream lines(expected);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One row per node, depth first with the parent before its children: a1 follows a in row 2
    // although b was created earlier. Each level indents by two more spaces.
    ASSERT_EQ(rows.size(), 5u);
    const std::string name273 = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(273));
    EXPECT_EQ(rows[0], name273 + "(" + std::to_string(t.root->gid) + ") (0, 0) (0, 0)");
    // With start position 0, rfind can match only at the head of the row, so this is a prefix
    // test. The output port type leads the row of a, while the input port type of a1 follows its
    // gid.
    EXPECT_EQ(rows[1].rfind(std::string("  ") + DB_OUTPUT_PORT_TYPE_STRING[1] + "->", 0), 0u) << rows[1];
    char delays[96];
    // The maximum of 107 ps is written out as 1.07e-10; %g keeps six digits, which hides the
    // rounding of the float sum.
    std::snprintf(delays, sizeof delays, " (%g, %g) (%g, %g)", 1.07e-10, 1.07e-10, static_cast<double>(t.a1->delay[2]),
                  static_cast<double>(t.a1->delay[3]));
    EXPECT_EQ(rows[2],
              "    " + name273 + "(" + std::to_string(t.a1->gid) + ")." + DB_INPUT_PORT_TYPE_STRING[2] + delays);
    const std::string re_dump = dax_gou_read("annotated_delay_tree_from_vpr.dump");
    EXPECT_FALSE(re_dump.empty());
    EXPECT_NE(dax_gou_read("annotated_vpr_delay_tree.load_dump").find("------------------------------------------------"),
              std::string::npos);

    // A new annotator empties the dumps; a symbolic link is not followed.
    std::ofstream("elsewhere.txt") << "kept";
    // symlink fails when the name already exists, so the dump left by the first annotator has to
    // go before the link is made.
    std::remove("annotated_vpr_delay_tree.dump");
    ASSERT_EQ(symlink("elsewhere.txt", "annotated_vpr_delay_tree.dump"), 0);
    DAX_GOU_RE_TREE_ANNOTATOR again(static_cast<DEV_FAMILY_ENUM>(45), x.f.chip, DAT_SLOW_MODEL, true);
    again.annotate_vpr_delay_tree(t.root);
    EXPECT_EQ(dax_gou_read("elsewhere.txt"), "kept");
    // Equal text also shows that the new annotator emptied this dump first: appended to the old
    // contents, the tree would be there twice.
    EXPECT_EQ(dax_gou_read("annotated_delay_tree_from_vpr.dump"), re_dump);
}
