// The timing netlist's cell-by-cell layout, its cells and latch conversion.
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Reduces a node order to ids, so that the layouts of a netlist and its copy can be compared
// although their node pointers differ.
std::vector<std::size_t> roz_layout_test_ids(const std::vector<ROZ_NODE*>& nodes)
{
    std::vector<std::size_t> ids;
    for (const ROZ_NODE* n : nodes) ids.push_back(n->get_id());
    return ids;
}

// A node filed in its atom's cell, as the timing-netlist builder files them.
ROZ_NODE* roz_layout_test_node(ROZ_NETLIST& netlist, int kind, int atom, const std::string& instance,
                               const std::string& name)
{
    ROZ_NODE* node = netlist.create_node(kind, atom, instance, name);
    netlist.register_node_with_atom(node, instance, name);
    return node;
}

TEST(RozNetlistLayout, ReorderLaysNodesAndEdgesOutCellByCell)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* free0 = netlist.create_node("free0");                   // 0, no atom
    ROZ_NODE* a0 = roz_layout_test_node(netlist, 0, 1, "a", "in");               // 1
    ROZ_NODE* b0 = roz_layout_test_node(netlist, 0, 2, "b", "in");               // 2
    ROZ_NODE* a1 = roz_layout_test_node(netlist, 1, 1, "a", "keeper");           // 3
    ROZ_NODE* b1 = roz_layout_test_node(netlist, 0, 2, "b", "out");              // 4
    ROZ_NODE* c0 = roz_layout_test_node(netlist, 0, 3, "c", "in");               // 5, an atom not listed
    ROZ_EDGE* e_b = netlist.create_edge(b0, b1, nullptr);
    ROZ_EDGE* e_a = netlist.create_edge(a0, a1, nullptr);
    ROZ_EDGE* e_ab = netlist.create_edge(a1, b0, nullptr);
    ROZ_EDGE* e_free = netlist.create_edge(free0, c0, nullptr);
    EXPECT_EQ(roz_layout_test_ids(netlist.get_nodes_in_layout_order()), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}))
        << "id order before any reorder";

    // Atom 2 is listed twice and only its first place counts. Its nodes 2 and 4 come first, then
    // nodes 1 and 3 of atom 1, then what belongs to no listed atom, 0 and 5, in id order.
    netlist.reorder_nodes_and_edges_by_cell({2, 1, 2});
    EXPECT_EQ(roz_layout_test_ids(netlist.get_nodes_in_layout_order()), (std::vector<std::size_t>{2, 4, 1, 3, 0, 5}));
    // The source nodes of these edges are 2, 1, 3 and 0, which is the order those nodes now stand
    // in.
    EXPECT_EQ(netlist.get_edges_in_layout_order(), (std::vector<ROZ_EDGE*>{e_b, e_a, e_ab, e_free}));
    EXPECT_EQ(b0->get_id(), 2u) << "ids stay";
    // The list is kept exactly as given, with the repeated 2.
    EXPECT_EQ(netlist.get_cell_order(), (std::vector<int>{2, 1, 2}));

    // Later nodes follow; deleted ones drop out.
    ROZ_NODE* late = roz_layout_test_node(netlist, 0, 1, "a", "late");
    ASSERT_TRUE(netlist.delete_node(b1));
    netlist.shrink_to_fit();
    EXPECT_EQ(roz_layout_test_ids(netlist.get_nodes_in_layout_order()),
              (std::vector<std::size_t>{2, 1, 3, 0, 5, late->get_id()}));
    EXPECT_EQ(roz_layout_test_ids(netlist.clone()->get_nodes_in_layout_order()),
              roz_layout_test_ids(netlist.get_nodes_in_layout_order()));
}

TEST(RozNetlistLayout, ACellShrinksItsNodesLists)
{
    ROZ_NETLIST netlist;
    // An atom that has no nodes has no cell, and the lookup returns null instead of making one.
    EXPECT_EQ(netlist.get_cell_from_atom_node_id(7), nullptr);
    ROZ_NODE* in = roz_layout_test_node(netlist, 0, 7, "x", "in");
    ROZ_NODE* out = roz_layout_test_node(netlist, 0, 7, "x", "out");
    ROZ_NODE* other = roz_layout_test_node(netlist, 0, 8, "y", "in");
    for (int i = 0; i < 5; ++i) netlist.create_edge(in, out, nullptr);
    for (int i = 0; i < 5; ++i) netlist.create_edge(other, in, nullptr);
    // The loop runs over a copy of the list because each delete_edge changes the fan-in list
    // itself. One of the five edges stays, so the list has one entry and room for more.
    for (ROZ_EDGE* e : std::vector<ROZ_EDGE*>(out->get_fanin_edges().begin() + 1, out->get_fanin_edges().end()))
        netlist.delete_edge(e);
    // Both lists must have spare room at this point, or the checks after the shrink would hold
    // without it doing anything.
    ASSERT_GT(out->get_fanin_edges().capacity(), out->get_fanin_edges().size());
    ASSERT_GT(other->get_fanout_edges().capacity(), other->get_fanout_edges().size());
    ROZ_NETLIST_CELL* cell = netlist.get_cell_from_atom_node_id(7);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(netlist.get_cell_from_atom_node_id(7), cell) << "one cell per atom";
    EXPECT_EQ(cell->get_nodes(), (std::vector<ROZ_NODE*>{in, out}));
    EXPECT_GT(cell->shrink_to_fit(), 0u);
    EXPECT_EQ(out->get_fanin_edges().capacity(), out->get_fanin_edges().size());
    EXPECT_EQ(in->get_fanout_edges().capacity(), in->get_fanout_edges().size());
    EXPECT_GT(other->get_fanout_edges().capacity(), other->get_fanout_edges().size()) << "another atom's node";
    // A second shrink finds nothing to give back and returns 0.
    EXPECT_EQ(cell->shrink_to_fit(), 0u);
}

TEST(RozNetlistLayout, LatchConversionTurnsLatchKeepersIntoLatchNodes)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* latch_atom = roz_test::add_lcell(atoms, "l");
    KRB_ATOM_NODE* reg_atom = roz_test::add_lcell(atoms, "r");
    const int l = latch_atom->get_id(), r = reg_atom->get_id();
    ROZ_NETLIST netlist;
    // A latch: clock and data into its keeper (the setup edge flagged as a
    // latch edge), keeper to output, and the true-latch data-to-output edge.
    ROZ_NODE* clk = roz_layout_test_node(netlist, 0, l, "l", "clk");
    ROZ_NODE* d = roz_layout_test_node(netlist, 0, l, "l", "d");
    ROZ_NODE* keeper = roz_layout_test_node(netlist, 1, l, "l", "");
    ROZ_NODE* q = roz_layout_test_node(netlist, 0, l, "l", "q");
    // Clock and data enter the keeper in separate fan-in groups, 0 and 1, and only the data edge
    // carries the latch flag.
    netlist.create_edge_in_fanin_group(clk, keeper, 0);
    netlist.create_edge_in_fanin_group(d, keeper, 1)->set_flags(ROZ_EDGE::FLAG_LATCH);
    netlist.create_edge(keeper, q, nullptr);
    ROZ_EDGE* dq = netlist.create_edge(d, q, nullptr);
    dq->set_flags(ROZ_EDGE::FLAG_TRUE_LATCH_DQ);
    // In the second corner the largest delay is 210 in the second slot, not the 200 in the first,
    // so the update below has to compare the slots and cannot just read one.
    const int dq_delays[2][4] = {{300, 280, 100, 90}, {200, 210, 60, 70}};
    for (int c = 0; c < 2; ++c) dq->set_4_delays_for_corner(c, dq_delays[c]);
    // A plain register.
    ROZ_NODE* reg_keeper = roz_layout_test_node(netlist, 1, r, "r", "");
    // This data edge has no latch flag, so the register's keeper must come through the conversion
    // unchanged.
    netlist.create_edge_in_fanin_group(roz_layout_test_node(netlist, 0, r, "r", "d"), reg_keeper, 1);

    // The null entry has to be skipped, as a list of atoms may have gaps.
    const std::vector<KRB_ATOM_NODE*> list{nullptr, latch_atom, reg_atom};
    // With the last argument false the keeper is left as it was. The mask 0x18000 covers the two
    // bits 0x8000 and 0x10000, of which a keeper here has just one at a time.
    roz_convert_latches(&netlist, list, true, false);
    EXPECT_EQ(keeper->get_flags() & 0x18000u, 0x8000u) << "only the data edge is a latch edge";
    roz_convert_latches(&netlist, list, true, true);
    // Conversion clears 0x8000 and sets 0x10000. The node still counts as register-like, so code
    // that asks for that treats it as before.
    EXPECT_EQ(keeper->get_flags() & 0x18000u, 0x10000u);
    EXPECT_TRUE(keeper->is_register_like());
    EXPECT_EQ(reg_keeper->get_flags() & 0x18000u, 0x8000u);
    // Running the conversion again must not record the latch twice. The count of 3 checked below
    // is of calls, including the first one, which converted nothing.
    roz_convert_latches(&netlist, list, true, true);
    ASSERT_EQ(netlist.get_converted_latches().size(), 1u);
    const std::vector<ROZ_NETLIST::CONVERTED_LATCH>& converted = netlist.get_converted_latches().at(l);
    ASSERT_EQ(converted.size(), 1u) << "converted once";
    EXPECT_EQ(converted[0].m_node, keeper->get_id());
    EXPECT_EQ(converted[0].m_dq_edges, (std::vector<std::size_t>{dq->get_id()}));
    EXPECT_EQ(netlist.get_latch_record().m_conversions, 3);

    // Each call files the largest data-to-output delay under its corner: 300 for corner 0 and 210
    // for corner 1.
    for (int c = 0; c < 2; ++c) roz_update_converted_latches(&netlist, c, list);
    EXPECT_EQ(converted[0].m_dq_max, (std::map<int, int>{{0, 300}, {1, 210}}));
    netlist.delete_edge(dq);
    // With the edge deleted, its recorded id leads to no live edge, and corner 0's old 300 is
    // overwritten with the illegal delay. Every call is recorded, so corner 0 appears twice in the
    // list below.
    roz_update_converted_latches(&netlist, 0, list);
    EXPECT_EQ(converted[0].m_dq_max.at(0), ROZ_ILLEGAL_DELAY) << "no live data-to-output edge";
    EXPECT_EQ(netlist.get_latch_record().m_updated_corners, (std::vector<int>{0, 1, 0}));
}

} // namespace
