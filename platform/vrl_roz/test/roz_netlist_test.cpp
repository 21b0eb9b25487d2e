// The timing netlist: corners, copies, loop breaking and its text form.
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Gives every model the same part, so that two of them differ only by their id unless a test names
// another part itself.
ROZ_TIMING_MODEL model(dat_timing_models id) { return ROZ_TIMING_MODEL(id, "P1"); }

TEST(RozCornerManager, InsertionOrderCurrentCornerAndChange)
{
    ROZ_NETLIST netlist;
    ROZ_CORNER_MANAGER* corners = netlist.get_corner_manager();
    EXPECT_EQ(corners->get_current_model(), nullptr);
    // A corner that isn't loaded is reported as -1, since 0 is the number of the first one
    // inserted.
    EXPECT_EQ(corners->get_internal_corner(model(DAT_SLOW_MODEL)), -1);

    EXPECT_EQ(corners->insert_corner(model(DAT_FAST_MODEL), &netlist), 0);
    // A later insertion gets the next number but doesn't become current; only the first insertion
    // into an empty manager did that.
    EXPECT_EQ(corners->insert_corner(model(DAT_SLOW_MODEL), &netlist), 1);
    EXPECT_EQ(corners->insert_corner(model(DAT_FAST_MODEL), &netlist), 0); // already loaded
    // The same id on another part is another corner.
    EXPECT_EQ(corners->insert_corner(ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "P2"), &netlist), 2);
    EXPECT_EQ(corners->get_loaded_timing_models(),
              (std::vector<ROZ_TIMING_MODEL>{model(DAT_FAST_MODEL), model(DAT_SLOW_MODEL),
                                             ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "P2")}));

    // The first corner stays current until changed.
    ASSERT_NE(corners->get_current_model(), nullptr);
    EXPECT_EQ(*corners->get_current_model(), model(DAT_FAST_MODEL));
    EXPECT_TRUE(corners->change_corner(model(DAT_SLOW_MODEL)));
    EXPECT_EQ(corners->get_current_internal_corner(), 1);
    // A model that was never inserted is refused, and the slow corner chosen before, number 1,
    // stays current.
    EXPECT_FALSE(corners->change_corner(ROZ_TIMING_MODEL(DAT_FAST_MODEL, "P2")));
    EXPECT_EQ(corners->get_current_internal_corner(), 1);
}

TEST(RozTimingModel, DebugStringsAndHash)
{
    // Without a facade the part is empty, and the text is the model's name with no space in front
    // of it.
    EXPECT_EQ(ROZ_TIMING_MODEL::create_default_timing_model(nullptr, DAT_FAST_MODEL).get_debug_string(), "fast");
    EXPECT_EQ(model(DAT_SLOW_MODEL).get_debug_string(), "P1 slow");
    // An id with no name of its own is printed as a number, so an unexpected value can still be
    // read in a log.
    EXPECT_EQ(ROZ_TIMING_MODEL(static_cast<dat_timing_models>(5), "").get_debug_string(), "model 5");
    // Equal models have to hash alike even when built separately, or a hashed lookup would miss a
    // corner that is loaded.
    EXPECT_EQ(model(DAT_SLOW_MODEL).hash(), ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "P1").hash());
    EXPECT_NE(model(DAT_SLOW_MODEL).hash(), model(DAT_FAST_MODEL).hash());
}

// a -> b -> c with delays, one deleted edge a -> c, and the corners.
struct CHAIN {
    // The order of the members matters: the nodes are made in this netlist and the edges join
    // those nodes, and members are initialised as declared. It also fixes the ids: a, b and c are
    // nodes 0 to 2, and ab, ac and bc are edges 0 to 2.
    ROZ_NETLIST netlist{7};
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_NODE* c = netlist.create_node("c");
    ROZ_EDGE* ab = netlist.create_edge(a, b, nullptr);
    ROZ_EDGE* ac = netlist.create_edge(a, c, nullptr);
    ROZ_EDGE* bc = netlist.create_edge(b, c, nullptr, false);
    CHAIN()
    {
        const int d1[4] = {10, 12, 4, 5};
        const int d2[4] = {20, 21, 7, 6};
        ab->set_4_delays(d1);
        bc->set_4_delays(d2);
        bc->set_flags(ROZ_EDGE::FLAG_CLOCK);
        bc->set_wc_slack(-3);
        // Deleting the middle edge leaves slot 1 empty between two live edges, which the tests of
        // ids and copies rely on.
        netlist.delete_edge(ac);
        netlist.get_corner_manager()->insert_corner(model(DAT_SLOW_MODEL), &netlist);
    }
};

TEST(RozNetlist, EdgesKeepTheirSlotsWhenDeleted)
{
    CHAIN g;
    // The first count is of slots, including the empty one, and is the bound for a loop over ids.
    // The second is of edges that still exist.
    EXPECT_EQ(g.netlist.get_num_edges(), 3u);
    EXPECT_EQ(g.netlist.get_num_live_edges(), 2u);
    EXPECT_EQ(g.netlist.get_edge(1), nullptr);
    EXPECT_EQ(g.netlist.get_edge(2), g.bc);
    EXPECT_EQ(g.a->get_fanout_edges(), std::vector<ROZ_EDGE*>{g.ab});
    EXPECT_EQ(g.c->get_fanin_edges(), std::vector<ROZ_EDGE*>{g.bc});
    EXPECT_EQ(g.bc->get_max_delay(), 21);
    // Slot 1 reads as null, so this asks for a null edge to be deleted, which is refused.
    EXPECT_FALSE(g.netlist.delete_edge(g.netlist.get_edge(1)));

    ROZ_NETLIST other;
    ROZ_NODE* stranger = other.create_node("x");
    // An edge may not join nodes of two netlists. The refusal returns null and uses up no id: the
    // slot count stays at 3.
    EXPECT_EQ(g.netlist.create_edge(g.a, stranger, nullptr), nullptr);
    EXPECT_EQ(g.netlist.get_num_edges(), 3u);
    // A netlist deletes only its own edges. In the other one, id 2 doesn't exist at all, so the
    // owner has to be checked and not just the id.
    EXPECT_FALSE(other.delete_edge(g.bc));

    EXPECT_TRUE(g.netlist.delete_edge(g.ab));
    EXPECT_FALSE(g.netlist.delete_edge(g.ab)); // already deleted
    EXPECT_EQ(g.netlist.get_num_live_edges(), 1u);
    EXPECT_TRUE(g.a->get_fanout_edges().empty());
    EXPECT_TRUE(g.b->get_fanin_edges().empty());
}

TEST(RozNetlist, CloneIsDeepAndEqual)
{
    CHAIN g;
    std::unique_ptr<ROZ_NETLIST> copy = g.netlist.clone();
    EXPECT_EQ(copy->get_sorted_text(), g.netlist.get_sorted_text());
    // Lines are sorted as text, which puts edges before nodes. Each edge line ends with its four
    // delays in the order they were set, and the deleted edge a -> c has no line.
    EXPECT_EQ(copy->get_sorted_text(), "edge a -> b 10 12 4 5\nedge b -> c 20 21 7 6\nnode a\nnode b\nnode c\n");
    EXPECT_EQ(copy->get_family_code(), 7);
    EXPECT_EQ(copy->get_num_edges(), 3u);
    EXPECT_EQ(copy->get_edge(1), nullptr);
    ROZ_EDGE* bc = copy->get_edge(2);
    ASSERT_NE(bc, nullptr);
    EXPECT_NE(bc, g.bc);
    // Edges of the copy must lead to the copy's nodes. A pointer left to the original's node b
    // would break once the original is gone.
    EXPECT_EQ(bc->get_src_node(), copy->get_node(1));
    EXPECT_EQ(bc->get_src_node()->get_netlist(), copy.get());
    // The original edge was created with false as its last argument, and the copy has to carry
    // that over along with flags and slack.
    EXPECT_FALSE(bc->is_for_muv());
    EXPECT_EQ(bc->get_flags(), static_cast<std::uint32_t>(ROZ_EDGE::FLAG_CLOCK));
    EXPECT_EQ(bc->get_wc_slack(), -3);
    EXPECT_TRUE(copy->get_corner_manager()->has_corner(model(DAT_SLOW_MODEL)));

    // The copy is independent of the original.
    const int zero[4] = {0, 0, 0, 0};
    bc->set_4_delays(zero);
    // Edge 0 is deleted and the delays of edge 2 are cleared in the copy only; the original's text
    // must show neither change.
    EXPECT_TRUE(copy->delete_edge(copy->get_edge(0)));
    EXPECT_EQ(g.netlist.get_sorted_text(), "edge a -> b 10 12 4 5\nedge b -> c 20 21 7 6\nnode a\nnode b\nnode c\n");
}

TEST(RozNetlist, CloneKeepsClockInfosJitterAndEdgeRecords)
{
    CHAIN g;
    ROZ_PLL_CLOCK_INFO info;
    info.m_pll_atom_id = 4;
    info.set_clock_name("pll|outclk0");
    info.add_in_clk_period(g.bc, 2500, 400.0);
    g.netlist.get_pll_clock_info_manager().add_pll_clk_info(g.c->get_id(), info);
    // The first record is inserted and the second added to it, so node b ends up with both, in
    // that order.
    g.netlist.get_jitter_info_manager().insert_jitter_for_node(g.b->get_id(), {0, 1, 15, -15});
    g.netlist.get_jitter_info_manager().add_jitter_for_node(g.b->get_id(), {0, 2, 30, -30});
    g.netlist.add_output_bcm_node(g.a, g.b);
    ROZ_NETLIST::ADDED_DELAY added;
    added.m_added = 7;
    added.m_result[3] = 19;
    // The added delay is filed by edge id and corner. It can be found in the copy under the same
    // key because a copy keeps its edge ids.
    g.netlist.set_added_delay(g.bc->get_id(), 0, added);

    const std::unique_ptr<ROZ_NETLIST> copy = g.netlist.clone();
    const auto& infos = copy->get_pll_clock_info_manager().get_pll_clk_infos(g.c->get_id());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].get_clock_name(), "pll|outclk0");
    EXPECT_EQ(infos[0].get_in_clk_period_ps(), 2500);
    // The clock info holds a pointer to an edge, so copying the record is not enough: the pointer
    // has to be moved to the edge with the same id in the copy, while the original's record keeps
    // its own.
    EXPECT_EQ(infos[0].get_in_clk_edge(), copy->get_edge(g.bc->get_id())) << "the copy's own edge";
    EXPECT_EQ(g.netlist.get_pll_clock_info_manager().get_pll_clk_infos(g.c->get_id())[0].get_in_clk_edge(), g.bc);
    EXPECT_EQ(copy->get_jitter_info_manager().get_jitters_for_node(g.b->get_id()),
              (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{0, 1, 15, -15}, {0, 2, 30, -30}}));
    // The pair is looked up by the first node, a, and leads to b, both taken from the copy by the
    // original's ids.
    const ROZ_NETLIST::BCM_NODE_PAIRS outputs = copy->get_output_bcm_nodes(copy->get_node(g.a->get_id()));
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].first, copy->get_node(g.b->get_id()));
    ROZ_NETLIST::ADDED_DELAY found;
    ASSERT_TRUE(copy->get_added_delay(g.bc->get_id(), 0, found));
    EXPECT_EQ(found.m_added, 7);
    EXPECT_EQ(found.m_result[3], 19);

    // Changes to the copy's stores leave the original's alone.
    copy->get_jitter_info_manager().erase_jitter_for_node(g.b->get_id());
    EXPECT_EQ(g.netlist.get_jitter_info_manager().get_jitter_count_for_node(g.b->get_id()), 2u);
}

// Nodes and edges are made in opposite orders in the two netlists, so their ids differ: x is node
// 0 in one and 1 in the other. The text names nodes and not ids, which is why it can compare
// netlists built in different orders.
TEST(RozNetlist, SortedTextIgnoresCreationOrder)
{
    ROZ_NETLIST first, second;
    ROZ_NODE* x1 = first.create_node("x");
    ROZ_NODE* y1 = first.create_node("y");
    first.create_edge(y1, x1, nullptr);
    first.create_edge(x1, y1, nullptr);
    ROZ_NODE* y2 = second.create_node("y");
    ROZ_NODE* x2 = second.create_node("x");
    second.create_edge(x2, y2, nullptr);
    second.create_edge(y2, x2, nullptr);
    EXPECT_EQ(first.get_sorted_text(), second.get_sorted_text());
}

TEST(RozNetlist, RemoveSccBreaksEveryLoop)
{
    // a -> b -> c -> a, c -> d, d -> d, and e -> b from outside the loop.
    ROZ_NETLIST netlist;
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_NODE* c = netlist.create_node("c");
    ROZ_NODE* d = netlist.create_node("d");
    ROZ_NODE* e = netlist.create_node("e");
    netlist.create_edge(a, b, nullptr);
    netlist.create_edge(b, c, nullptr);
    const std::size_t ca = netlist.create_edge(c, a, nullptr)->get_id();
    netlist.create_edge(c, d, nullptr);
    const std::size_t dd = netlist.create_edge(d, d, nullptr)->get_id();
    netlist.create_edge(e, b, nullptr);

    // Two edges go: c -> a, which closes the loop of three, and d -> d, which is a loop by itself.
    // The edge e -> b leads into the loop but isn't part of it, so it stays.
    EXPECT_EQ(netlist.remove_scc(), 2u);
    EXPECT_EQ(netlist.get_edge(ca), nullptr);
    EXPECT_EQ(netlist.get_edge(dd), nullptr);
    EXPECT_EQ(netlist.get_sorted_text(),
              "edge a -> b 0 0 0 0\nedge b -> c 0 0 0 0\nedge c -> d 0 0 0 0\nedge e -> b 0 0 0 0\n"
              "node a\nnode b\nnode c\nnode d\nnode e\n");
    // A second pass finds nothing left to break, so the call may be repeated without losing edges.
    EXPECT_EQ(netlist.remove_scc(), 0u);

    // Every remaining edge runs forward in the walk's order.
    std::vector<std::size_t> position(netlist.get_num_nodes());
    const std::vector<ROZ_NODE*> order = netlist.get_topological_order();
    ASSERT_EQ(order.size(), netlist.get_num_nodes());
    // Turns the order around, so that the place of a node can be looked up by its id. No node was
    // deleted, so every entry of the table is filled.
    for (std::size_t i = 0; i < order.size(); ++i) position[order[i]->get_id()] = i;
    for (std::size_t id = 0; id < netlist.get_num_edges(); ++id) {
        if (const ROZ_EDGE* edge = netlist.get_edge(id)) {
            // Strictly less is required, so an edge from a node to itself would fail here too.
            EXPECT_LT(position[edge->get_src_node()->get_id()], position[edge->get_dst_node()->get_id()]);
        }
    }
}

TEST(RozNetlist, RemoveSccKeepsLoopsThroughRegisters)
{
    // A counter bit: reg -> lut -> reg is no combinational loop; lut -> mux
    // -> lut beside it is one.
    ROZ_NETLIST netlist;
    ROZ_NODE* reg = netlist.create_node("reg");
    ROZ_NODE* lut = netlist.create_node("lut");
    ROZ_NODE* mux = netlist.create_node("mux");
    // This flag makes the node register-like. Without it reg -> lut -> reg would count as a loop
    // as well, and one of its edges would have to go.
    reg->set_flags(0x8000);
    ASSERT_TRUE(reg->is_register_like());
    netlist.create_edge(reg, lut, nullptr);
    const std::size_t d_input = netlist.create_edge(lut, reg, nullptr)->get_id();
    netlist.create_edge(lut, mux, nullptr);
    netlist.create_edge(mux, lut, nullptr);

    // Only mux -> lut is removed. The edge lut -> reg is the register's data input, and losing it
    // would drop a real path from the analysis.
    EXPECT_EQ(netlist.remove_scc(), 1u);
    EXPECT_NE(netlist.get_edge(d_input), nullptr);
    EXPECT_EQ(netlist.get_sorted_text(),
              "edge lut -> mux 0 0 0 0\nedge lut -> reg 0 0 0 0\nedge reg -> lut 0 0 0 0\n"
              "node lut\nnode mux\nnode reg\n");
}

TEST(RozNetlist, DumpWritesTheSortedText)
{
    CHAIN g;
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("roz_dump_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "netlist.txt").string();
    ASSERT_TRUE(g.netlist.dump_to_file(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), g.netlist.get_sorted_text());
    // The parent directory doesn't exist. The dump reports failure and doesn't create it.
    EXPECT_FALSE(g.netlist.dump_to_file((dir / "missing" / "netlist.txt").string()));
    std::filesystem::remove_all(dir);
}

} // namespace

TEST(RozNetlist, IdsPastTheFirst256EntriesAddressTheirOwnItems)
{
    ROZ_NETLIST netlist;
    std::vector<ROZ_NODE*> nodes;
    for (int i = 0; i < 300; ++i) nodes.push_back(netlist.create_node("n" + std::to_string(i)));
    // Edge i - 1 leads from node 0 to node i, so the edge ids run one behind the node ids.
    for (int i = 1; i < 300; ++i) netlist.create_edge(nodes[0], nodes[static_cast<std::size_t>(i)], nullptr);
    // Chunks hold 256 entries, so 255 is the last entry of the first chunk and 256 the first of
    // the second. A mistake in splitting the id would show at one of these.
    for (const std::size_t id : {255u, 256u, 257u, 299u}) {
        EXPECT_EQ(netlist.get_node(id), nodes[id]);
        EXPECT_EQ(netlist.get_node(id)->get_string_name(), "n" + std::to_string(id));
        ASSERT_NE(netlist.get_edge(id - 1), nullptr);
        EXPECT_EQ(netlist.get_edge(id - 1)->get_dst_node(), nodes[id]);
    }
    // There are 300 nodes with ids 0 to 299 but only 299 edges, so 300 and 299 are the first ids
    // past each end, and both read as null.
    EXPECT_EQ(netlist.get_node(300), nullptr);
    EXPECT_EQ(netlist.get_edge(299), nullptr);
    EXPECT_TRUE(netlist.delete_edge(netlist.get_edge(255)));
    // The last entry of the first chunk is emptied, and its neighbour in the next chunk must not
    // be affected.
    EXPECT_EQ(netlist.get_edge(255), nullptr) << "a freed entry reads as none";
    EXPECT_NE(netlist.get_edge(256), nullptr);
}

TEST(RozNetlist, ChunkedEntriesAndStalePointers)
{
    EXPECT_EQ(ROZ_CHUNKED_TABLE<int>::chunk_of(256), 1u);
    EXPECT_EQ(ROZ_CHUNKED_TABLE<int>::entry_of(256), 0u);
    EXPECT_EQ(ROZ_CHUNKED_TABLE<int>::chunk_of(255), 0u);
    // The lower eight bits of an id choose the entry and the rest the chunk: 511 = 256 + 255 is
    // the last entry of chunk 1.
    EXPECT_EQ(ROZ_CHUNKED_TABLE<int>::entry_of(511), 255u);

    ROZ_NETLIST netlist;
    ROZ_NETLIST other;
    std::vector<ROZ_NODE*> nodes;
    for (int i = 0; i < 260; ++i) nodes.push_back(netlist.create_node("n" + std::to_string(i)));
    // One end of the edge is node 257 in the second chunk, so that deleting the node has an edge
    // to take along.
    ROZ_EDGE* edge = netlist.create_edge(nodes[1], nodes[257], nullptr);
    ROZ_NODE* stranger = other.create_node("x");
    // The stranger has id 0, which is also a valid id here. The refusal therefore can't rest on
    // the id alone.
    EXPECT_FALSE(netlist.delete_node(stranger)) << "a node of another netlist";
    EXPECT_TRUE(netlist.delete_node(nodes[257]));
    EXPECT_EQ(netlist.get_num_live_edges(), 0u) << "the node's edges go with it";
    // The freed entries stay in their chunk: deleting again is refused
    // without touching freed memory.
    EXPECT_FALSE(netlist.delete_node(nodes[257]));
    EXPECT_FALSE(netlist.delete_edge(edge));
    EXPECT_EQ(netlist.get_num_live_nodes(), 259u);
    EXPECT_EQ(netlist.get_node(258), nodes[258]);
    // A copy keeps ids and freed entries.
    const auto copy = netlist.clone();
    EXPECT_EQ(copy->get_node(257), nullptr);
    EXPECT_EQ(copy->get_node(259)->get_string_name(), "n259");
    // The copy still counts 260 slots, with 257 empty. Packing them would shift every later id and
    // break whatever is filed by id.
    EXPECT_EQ(copy->get_num_nodes(), 260u);
}

TEST(RozNetlist, EdgeDelaysOfEveryCornerBeyondTheFirstTwo)
{
    // Two corners live in the edge itself, later ones beside it: all read
    // back, in the edge and in a copy of the netlist.
    ROZ_NETLIST netlist;
    ROZ_EDGE* edge = netlist.create_edge(netlist.create_node("a"), netlist.create_node("b"), nullptr);
    // Eight values that tell the corner and the slot apart: corner 4 with base 100 gives 140 to
    // 147. A value read from the wrong corner or slot can't match.
    const auto values = [](int corner, int base) {
        std::array<int, 8> v{};
        for (int i = 0; i < 8; ++i) v[static_cast<std::size_t>(i)] = base + 10 * corner + i;
        return v;
    };
    // The highest corner is set first, so the storage has to make room past corners not yet
    // written and then fill those in. Corner 3 is left out on purpose, to be read back as passed
    // over.
    for (const int corner : {4, 0, 1, 2}) {
        edge->set_or_add_all_delays(values(corner, 100).data(), corner, false);
        edge->set_4_delays_for_corner(corner, values(corner, 500).data());
        // Three stores are filled for each corner from bases 100, 500 and 900, so that a mix-up
        // between them shows in the numbers.
        edge->set_min_max_spread_for_type(1, values(corner, 900).data(), corner);
    }
    const std::unique_ptr<ROZ_NETLIST> copy = netlist.clone();
    const ROZ_EDGE* const edges[] = {edge, copy->get_edge(0)};
    for (const ROZ_EDGE* e : edges) {
        ASSERT_NE(e, nullptr);
        for (const int corner : {0, 1, 2, 4}) {
            int all[8];
            ASSERT_TRUE(e->get_all_delays(corner, all)) << corner;
            const std::array<int, 8> want = values(corner, 100);
            EXPECT_EQ(std::vector<int>(all, all + 8), std::vector<int>(want.begin(), want.end())) << corner;
            int four[4];
            e->get_4_delays_for_corner(corner, four);
            EXPECT_EQ(four[3], 500 + 10 * corner + 3) << corner;
            int spread[4];
            ASSERT_TRUE(e->get_min_max_spread_for_type(1, corner, spread)) << corner;
            EXPECT_EQ(spread[0], 900 + 10 * corner) << corner;
            // Only type 1 was given a spread. Asking for type 0 must report that it isn't there
            // and not return the other type's values.
            EXPECT_FALSE(e->get_min_max_spread_for_type(0, corner, spread)) << corner;
        }
        int all[8];
        EXPECT_FALSE(e->get_all_delays(3, all)) << "a corner passed over";
        EXPECT_FALSE(e->get_all_delays(5, all)) << "a corner never set";
        // A corner passed over has its four delays, zeros; one past the last
        // set has none.
        EXPECT_TRUE(e->has_4_delays_for_corner(3));
        // The array starts at 1, so the zeros checked below must have been written by the call.
        int four[4] = {1, 1, 1, 1};
        e->get_4_delays_for_corner(3, four);
        EXPECT_EQ(std::vector<int>(four, four + 4), std::vector<int>(4, 0));
        EXPECT_FALSE(e->has_4_delays_for_corner(5));
    }
    // Adding to a later corner adds to what it holds.
    edge->set_or_add_all_delays(values(0, 1).data(), 4, true);
    int all[8];
    ASSERT_TRUE(edge->get_all_delays(4, all));
    EXPECT_EQ(all[7], (100 + 40 + 7) + (1 + 7));
    EXPECT_TRUE(copy->get_edge(0)->get_all_delays(4, all));
    EXPECT_EQ(all[7], 100 + 40 + 7) << "the copy's delays are its own";
}

TEST(RozNetlist, MicroDelaysAndInstanceNamesOfFewNodesSurviveACopy)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* plain = netlist.create_node("plain");
    ROZ_NODE* reg = netlist.create_node("reg");
    // The arguments are index 2, the delay 1500 and corner 3. The checks below read around that
    // one entry: another index, a lower corner and a higher one all give the illegal delay.
    reg->set_micro_delay(2, 1500, 3);
    reg->set_instance_name("top|reg");
    reg->set_bcm_port_id(7);
    const std::unique_ptr<ROZ_NETLIST> copy = netlist.clone();
    // The original is changed after the copy was taken. If the two shared these values, the copy
    // would now show 1 and "changed".
    reg->set_micro_delay(2, 1, 3);
    reg->set_instance_name("changed");
    const ROZ_NODE* twin = copy->get_node(reg->get_id());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->get_micro_delay(2, 3), 1500);
    EXPECT_EQ(twin->get_micro_delay(0, 3), ROZ_ILLEGAL_DELAY) << "an index of the corner never set";
    EXPECT_EQ(twin->get_micro_delay(2, 1), ROZ_ILLEGAL_DELAY) << "a corner below the one set";
    EXPECT_EQ(twin->get_micro_delay(2, 4), ROZ_ILLEGAL_DELAY) << "a corner above it";
    EXPECT_EQ(twin->get_instance_name(), "top|reg");
    EXPECT_EQ(twin->get_bcm_port_id(), 7);
    for (const ROZ_NODE* node : {plain, copy->get_node(plain->get_id())}) {
        // A node that was never given these values answers with defaults, an illegal delay, an
        // empty name and port -1, and its copy must do the same.
        EXPECT_EQ(node->get_micro_delay(0, 0), ROZ_ILLEGAL_DELAY);
        EXPECT_EQ(node->get_instance_name(), "");
        EXPECT_EQ(node->get_bcm_port_id(), -1);
    }
}

TEST(RozNetlist, WritersPreparingStorageOutsideTheirLockGetEveryNodeOnce)
{
    ROZ_NETLIST netlist;
    std::mutex lock;
    constexpr int THREADS = 8;
    constexpr int EACH = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            ROZ_NODE* previous = nullptr;
            for (int k = 0; k < EACH; ++k) {
                // Storage is made ready before the lock is taken, so only the creation itself runs
                // under it. Another thread may use up what was prepared, and the creation must
                // still succeed.
                netlist.prepare_for_writes();
                std::lock_guard<std::mutex> hold(lock);
                ROZ_NODE* node = netlist.create_node("t" + std::to_string(t) + "_" + std::to_string(k));
                // Each thread chains its own nodes, holding on to the previous one while others
                // create theirs. The first node has no predecessor, so a thread makes 399 edges
                // for its 400 nodes.
                if (previous != nullptr) netlist.create_edge(previous, node, nullptr);
                previous = node;
            }
        });
    for (std::thread& writer : writers) writer.join();
    ASSERT_EQ(netlist.get_num_live_nodes(), static_cast<std::size_t>(THREADS * EACH));
    EXPECT_EQ(netlist.get_num_live_edges(), static_cast<std::size_t>(THREADS * (EACH - 1)));
    std::set<std::string> names;
    for (std::size_t id = 0; id < netlist.get_num_nodes(); ++id) {
        const ROZ_NODE* node = netlist.get_node(id);
        ASSERT_NE(node, nullptr) << id;
        // A node must know the id under which it is found, whichever thread made it. The ids of
        // different threads are mixed, so only the set of names is compared.
        EXPECT_EQ(node->get_id(), id);
        names.insert(node->get_string_name());
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(THREADS * EACH));
}

// Several huge-page blocks' worth of small items, made by threads that also
// prepare the storage ahead (spare chunks and the next block): every item
// starts zeroed and every id is handed out once.
TEST(RozChunkedTable, WritersCrossingHugePageBlocksGetFreshItemsOnce)
{
    using ITEM = std::array<int, 8>;
    ROZ_CHUNKED_TABLE<ITEM> table;
    constexpr int THREADS = 8;
    constexpr int EACH = 24000; // about five 2 MB blocks of 64-byte entries in all
    std::atomic<int> stale{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < EACH; ++k) {
                // Only every sixteenth step prepares a spare chunk, so creations run both with
                // storage ready and while another thread is preparing it.
                if (k % 16 == 0) table.prepare_spare_chunk();
                std::size_t id = 0;
                ITEM* item = table.create(id);
                // The item is checked before it is written to. Anything but zero would be left
                // over from earlier use of the memory or written by another thread that got the
                // same item.
                for (int v : *item)
                    if (v != 0) stale.fetch_add(1);
                (*item)[0] = t + 1;
                (*item)[1] = k;
            }
        });
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(stale.load(), 0);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(THREADS * EACH));
    std::vector<std::vector<bool>> seen(THREADS, std::vector<bool>(EACH, false));
    for (std::size_t id = 0; id < table.size(); ++id) {
        const ITEM* item = table.get(id);
        ASSERT_NE(item, nullptr) << id;
        // The thread number is stored plus one, so an item nobody wrote reads as -1 here and fails
        // the range check instead of passing for thread 0.
        const int t = (*item)[0] - 1;
        const int k = (*item)[1];
        ASSERT_TRUE(t >= 0 && t < THREADS && k >= 0 && k < EACH) << id;
        // Together with the size check this proves a one-to-one match: 192000 items, and no pair
        // of thread and step seen twice.
        EXPECT_FALSE(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)]) << id;
        seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] = true;
    }
}

TEST(RozShardedIdMap, KeysKeepTheirIdsThroughGrowthCopiesAndRefiling)
{
    // Neighbouring objects share a shard: 5000 of them grow one shard's
    // array from its first room many times over; spread keys fill others.
    std::vector<std::array<char, 8>> near(5000);
    std::vector<std::unique_ptr<int>> spread;
    for (int k = 0; k < 300; ++k) spread.push_back(std::make_unique<int>(k));
    ROZ_SHARDED_ID_MAP<const void*> map;
    map.reserve(100);
    for (std::size_t k = 0; k < near.size(); ++k) map.assign(near[k].data(), k);
    // These ids start at 10000, clear of the 0 to 4999 given to the neighbouring keys, so an entry
    // found under the wrong key is noticed.
    for (std::size_t k = 0; k < spread.size(); ++k) map.assign(spread[k].get(), 10000 + k);
    map.assign(nullptr, 7); // not filed
    // Checks every key of a map. first_near is the id expected for near[0], the one key that is
    // refiled later, and more is the number of entries beyond the two groups.
    const auto expect_all = [&](const ROZ_SHARDED_ID_MAP<const void*>& m, std::size_t first_near, std::size_t more) {
        std::size_t id = 0;
        for (std::size_t k = 0; k < near.size(); ++k) {
            ASSERT_TRUE(m.find(near[k].data(), id)) << k;
            EXPECT_EQ(id, k == 0 ? first_near : k) << k;
        }
        for (std::size_t k = 0; k < spread.size(); ++k) {
            ASSERT_TRUE(m.find(spread[k].get(), id)) << k;
            EXPECT_EQ(id, 10000 + k) << k;
        }
        EXPECT_FALSE(m.find(nullptr, id));
        const int missing = 0;
        EXPECT_FALSE(m.find(&missing, id));
        std::size_t walked = 0;
        // The comma counts the entry and then returns false, which lets the walk go on to the end.
        m.for_each([&](const void*, std::size_t) { return ++walked, false; });
        EXPECT_EQ(walked, near.size() + spread.size() + more);
    };
    expect_all(map, 0, 0);

    // Refiling: an id that is kept stays, any other is replaced.
    const void* key = near[0].data();
    // The callback is given the id already filed and decides whether it stays. Here that is 0, so
    // 42 is turned down and 0 returned; the next call refuses to keep it, and 42 takes its place.
    EXPECT_EQ(map.file(key, 42, [](std::size_t filed) { return filed == 0; }), 0u);
    EXPECT_EQ(map.file(key, 42, [](std::size_t) { return false; }), 42u);
    const int fresh = 0;
    EXPECT_EQ(map.file(&fresh, 43, [](std::size_t) { return true; }), 43u) << "a new key takes the id";
    std::size_t id = 0;
    EXPECT_TRUE(map.find(&fresh, id));
    EXPECT_EQ(id, 43u);

    ROZ_SHARDED_ID_MAP<const void*> copy;
    copy = map;
    map.assign(key, 1); // the copy keeps its own entries
    EXPECT_TRUE(copy.find(&fresh, id));
    // The copy was taken after the refiling, so near[0] has 42 and the one extra entry is &fresh.
    // Assigning 1 in the original afterwards must not show.
    expect_all(copy, 42, 1);
    std::size_t stop_after = 0;
    copy.for_each([&](const void*, std::size_t) { return ++stop_after == 3; });
    EXPECT_EQ(stop_after, 3u) << "true from the callback ends the walk";
}

TEST(RozShardedIdLists, ListsKeepTheirOrderPastTheSlotAndThroughGrowth)
{
    // Key k gets k % 30 ids (past the ids a slot holds for some), filed in
    // two appends per key, interleaved with other keys; 4000 keys grow the
    // shards from little room.
    ROZ_SHARDED_ID_LISTS lists;
    // Little room is reserved for thousands of keys, so lists have to move while they are already
    // partly filled.
    lists.reserve(10);
    constexpr int KEYS = 4000;
    for (int half = 0; half < 2; ++half)
        for (int key = 0; key < KEYS; ++key) {
            std::vector<std::size_t> ids;
            const int n = key % 30;
            // The first round files the first n / 2 ids and the second the rest. Key 5 gets 500
            // and 501, then 502 to 504. With n = 1 the first round has nothing to file.
            for (int i = half == 0 ? 0 : n / 2; i < (half == 0 ? n / 2 : n); ++i)
                ids.push_back(static_cast<std::size_t>(key) * 100 + static_cast<std::size_t>(i));
            if (!ids.empty()) lists.append(key, ids.data(), ids.size());
        }
    for (int key = 0; key < KEYS; ++key) {
        std::vector<std::size_t> seen;
        const bool known = lists.visit(key, [&](std::size_t id) { seen.push_back(id); });
        const int n = key % 30;
        // A key whose remainder is 0 was never appended to, so visiting it reports an unknown key
        // and doesn't call back.
        EXPECT_EQ(known, n != 0) << key;
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(n)) << key;
        for (int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], key * 100u + i) << key;
    }
    EXPECT_FALSE(lists.visit(-1, [](std::size_t) {}));
    // This is the first id that no longer fits in 32 bits, and building it needs a 64-bit size_t.
    const std::size_t big = std::size_t{1} << 32;
    // A negative key is refused even with a count of 0, so it is the key that is checked here and
    // not the id.
    EXPECT_THROW(lists.append(-1, &big, 0), std::logic_error);
    EXPECT_THROW(lists.append(5, &big, 1), std::logic_error);
    std::size_t count = 0;
    // Key 5 still has its five ids: the refused id must be noticed before anything is filed.
    lists.visit(5, [&](std::size_t) { ++count; });
    EXPECT_EQ(count, 5u) << "nothing filed by a refused append";
}

namespace {

// Overrides nothing; it is there only so that the netlist has an observer registered.
class ROZ_TEST_CREATION_OBSERVER : public ROZ_CALLBACK_OBSERVER {};

// Logic cells in a ring: cell i feeds cell i + 1, inputs[i] is cell i's
// input.
struct ROZ_TEST_RING {
    // Needs at least one cell. Each cell after the first is connected to the one before it, and
    // the input of cell 0 is made last, when its driver exists. It goes in at the front so that
    // inputs and cells share an index.
    ROZ_TEST_RING(KRB_ATOM_NETLIST& atoms, int count)
    {
        for (int i = 0; i < count; ++i) {
            cells.push_back(roz_test::add_lcell(atoms, "c" + std::to_string(i)));
            if (i > 0) inputs.push_back(roz_test::connect(cells[static_cast<std::size_t>(i - 1)], cells.back()));
        }
        inputs.insert(inputs.begin(), roz_test::connect(cells.back(), cells.front()));
    }
    std::vector<KRB_ATOM_NODE*> cells;
    std::vector<KRB_ATOM_ITERM*> inputs;
};

} // namespace

TEST(RozNetlist, ReservedIdsAreTakenInOrderAndWhatIsLeftIsGivenBack)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* a = netlist.create_node("a");
    {
        // Node a has id 0, so this sets aside node ids 1 to 3 and edge ids 0 and 1. Creations pick
        // them up without being told, for as long as the object lives.
        const ROZ_NETLIST::RESERVED_IDS ids(netlist, 3, 2);
        ROZ_NODE* b = netlist.create_node("b");
        EXPECT_EQ(b->get_id(), 1u);
        EXPECT_EQ(netlist.create_edge(a, b, nullptr)->get_id(), 0u);
    }
    // Nobody took ids after the reservation: the unused ones go back.
    EXPECT_EQ(netlist.get_num_nodes(), 2u);
    EXPECT_EQ(netlist.get_num_edges(), 1u);
    // The unused ids 2 and 3 went back, so this node gets 2 and no gap is left.
    EXPECT_EQ(netlist.create_node("c")->get_id(), 2u);

    {
        const ROZ_NETLIST::RESERVED_IDS outer(netlist, 3, 0); // ids 3-5
        EXPECT_EQ(netlist.create_node("d")->get_id(), 3u);
        {
            const ROZ_NETLIST::RESERVED_IDS inner(netlist, 1, 0); // id 6
            // The innermost reservation is used first. Once its single id 6 is gone, the next node
            // gets 7 from the netlist and doesn't fall back on the outer ids 4 and 5.
            EXPECT_EQ(netlist.create_node("e")->get_id(), 6u);
            EXPECT_EQ(netlist.create_node("f")->get_id(), 7u) << "past the reservation: the next free id";
        }
        EXPECT_EQ(netlist.create_node("g")->get_id(), 4u) << "the outer reservation again";
    }
    // Ids were taken after the outer reservation: its unused id 5 stays an
    // empty slot, as a deleted node's.
    EXPECT_EQ(netlist.get_num_nodes(), 8u);
    // Eight slots with seven nodes: id 5 could not be given back because 6 and 7 were already in
    // use.
    EXPECT_EQ(netlist.get_num_live_nodes(), 7u);
    EXPECT_EQ(netlist.get_node(5), nullptr);
    std::vector<std::string> names;
    for (std::size_t id = 0; id < netlist.get_num_nodes(); ++id)
        if (ROZ_NODE* node = netlist.get_node(id)) names.push_back(node->get_string_name());
    // Listed by id and not by time of creation, so g with id 4 comes before e and f with 6 and 7.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "g", "e", "f"}));
    EXPECT_EQ(netlist.clone()->get_num_live_nodes(), 7u);

    // Another netlist's creations don't use the reservation.
    ROZ_NETLIST other;
    const ROZ_NETLIST::RESERVED_IDS ids(netlist, 2, 0);
    // The first free id of the other netlist is 0, though a reservation for ids from 8 on is open
    // on this thread.
    EXPECT_EQ(other.create_node("x")->get_id(), 0u);
    EXPECT_EQ(netlist.create_node("h")->get_id(), 8u);
}

TEST(RozNetlist, TerminalNodesFoundOrMadeAreTheSameWithIdsReservedOrNot)
{
    // Per case: each call's node id and name, then the nodes made.
    const auto run = [](bool reserved) {
        KRB_ATOM_NETLIST atoms;
        KRB_ATOM_NODE* a = roz_test::add_lcell(atoms, "a");
        KRB_ATOM_NODE* b = roz_test::add_lcell(atoms, "b");
        KRB_ATOM_ITERM* in = roz_test::connect(a, b);
        KRB_ATOM_OTERM* out = a->get_preferred_oterm();
        ROZ_NETLIST netlist;
        std::vector<std::string> seen;
        const auto note = [&](ROZ_NODE* node) {
            seen.push_back(std::to_string(node->get_id()) + " " + node->get_string_name());
            return node;
        };
        {
            std::optional<ROZ_NETLIST::RESERVED_IDS> ids;
            // Five ids are reserved and three used. The optional lets one body run with and
            // without a reservation, and it ends with the inner block, before the totals are read.
            if (reserved) ids.emplace(netlist, 5, 0);
            ROZ_NODE* first = note(netlist.find_or_create_node(0, in, "in"));
            EXPECT_EQ(note(netlist.find_or_create_node(0, in, "again")), first) << "found, nothing made";
            EXPECT_EQ(netlist.get_node_for_iterm(in), first);
            note(netlist.find_or_create_node(0, out, "out"));
            // A terminal whose node is gone gets a new one.
            netlist.delete_node(first);
            // The terminal was filed under a node that is now deleted, and that entry must not be
            // taken for a hit. The new node gets id 2, as a deleted id isn't handed out again.
            ROZ_NODE* second = note(netlist.find_or_create_node(0, in, "in2"));
            EXPECT_EQ(netlist.get_node_for_iterm(in), second);
            EXPECT_EQ(note(netlist.find_or_create_node(0, out, "out2")), netlist.get_node_for_oterm(out));
        }
        seen.push_back(std::to_string(netlist.get_num_nodes()) + " ids, " +
                       std::to_string(netlist.get_num_live_nodes()) + " live");
        return seen;
    };
    const std::vector<std::string> plain = run(false);
    // The repeated "0 in" and "1 out" are the calls that found a node: the names "again" and
    // "out2" offered with them are not used.
    EXPECT_EQ(plain, (std::vector<std::string>{"0 in", "0 in", "1 out", "2 in2", "1 out", "3 ids, 2 live"}));
    EXPECT_EQ(run(true), plain);

    // Writers of distinct atoms at once, ids reserved per atom: every
    // terminal has one node, under the ids handed out, none left over.
    constexpr int THREADS = 8;
    constexpr int EACH = 200;
    KRB_ATOM_NETLIST atoms;
    const ROZ_TEST_RING ring(atoms, THREADS * EACH);
    ROZ_NETLIST netlist;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < EACH; ++k) {
                const auto at = static_cast<std::size_t>(t * EACH + k);
                // Two ids for the two terminals of an atom, both used up before the object goes,
                // so no empty slots remain. This is also why the output's id is the input's plus
                // one, whatever the other threads do.
                const ROZ_NETLIST::RESERVED_IDS ids(netlist, 2, 0);
                netlist.find_or_create_node(0, ring.inputs[at], ROZ_NETLIST::term_node_name(ring.inputs[at]));
                netlist.find_or_create_node(0, ring.cells[at]->get_preferred_oterm(),
                                            ROZ_NETLIST::term_node_name(ring.cells[at]->get_preferred_oterm()));
            }
        });
    for (std::thread& writer : writers) writer.join();
    ASSERT_EQ(netlist.get_num_nodes(), 2 * ring.cells.size());
    ASSERT_EQ(netlist.get_num_live_nodes(), 2 * ring.cells.size());
    for (std::size_t at = 0; at < ring.cells.size(); ++at) {
        const ROZ_NODE* in = netlist.get_node_for_iterm(ring.inputs[at]);
        const ROZ_NODE* out = netlist.get_node_for_oterm(ring.cells[at]->get_preferred_oterm());
        ASSERT_NE(in, nullptr) << at;
        ASSERT_NE(out, nullptr) << at;
        EXPECT_EQ(in->get_string_name(), ROZ_NETLIST::term_node_name(ring.inputs[at])) << at;
        EXPECT_EQ(out->get_id(), in->get_id() + 1) << "an atom's run: " << at;
        // The name "x" must have no effect, since the node is found through its terminal; the
        // count after the loop confirms that nothing was made.
        EXPECT_EQ(netlist.find_or_create_node(0, ring.inputs[at], "x"), in) << at;
        const std::vector<ROZ_NODE*> filed = netlist.get_atom_nodes(ring.cells[at]->get_id());
        EXPECT_EQ(std::vector<const ROZ_NODE*>(filed.begin(), filed.end()), (std::vector<const ROZ_NODE*>{in, out}))
            << "filed with the atom once the writer's ids went: " << at;
    }
    EXPECT_EQ(netlist.get_num_nodes(), 2 * ring.cells.size()) << "found again, nothing made";
}

TEST(RozNetlist, AtomNodeListsAreTheSameWithIdsReservedOrNot)
{
    // Nodes of atoms 1 and 2 (and none), 20 of atom 1: more than a writer
    // keeps waiting at once. Atom 2 had a node before. Per case: the lists
    // as the writer reads them between its creations, then after.
    const auto list = [](const ROZ_NETLIST& netlist, int atom) {
        std::string text = std::to_string(atom) + ":";
        for (const ROZ_NODE* node : netlist.get_atom_nodes(atom)) text += " " + node->get_string_name();
        return text;
    };
    const auto run = [&](bool reserved, bool finished) {
        ROZ_NETLIST netlist;
        // Made before any reservation, so the list of atom 2 has an entry already and the later
        // nodes have to be added behind it.
        netlist.create_node("early", 2);
        std::vector<std::string> seen;
        {
            std::optional<ROZ_NETLIST::RESERVED_IDS> outer;
            if (reserved) outer.emplace(netlist, 30, 0);
            netlist.create_node("a0", 1);
            netlist.create_node("b0", 2);
            netlist.create_node("free", -1);
            {
                std::optional<ROZ_NETLIST::RESERVED_IDS> inner;
                if (reserved) inner.emplace(netlist, 3, 0);
                netlist.create_node("b1", 2);
                // Read while both reservations are open: b0 was made under the outer one and b1
                // under the inner, and both must be listed already, in order of creation.
                seen.push_back(list(netlist, 2) + (netlist.has_atom_nodes(1) ? " (1 has nodes)" : ""));
                // Finishing by hand comes before the destructor, which still runs at the end of
                // the block. The result must be the same as when the destructor does it all.
                if (finished && inner) inner->finish();
            }
            for (int k = 1; k < 20; ++k) netlist.create_node("a" + std::to_string(k), 1);
            ROZ_NETLIST_CELL* cell = netlist.get_cell_from_atom_node_id(1);
            // The 20 nodes are a0 and a1 to a19. The cell has to count them all while the outer
            // reservation is still open.
            seen.push_back(std::to_string(cell != nullptr ? cell->get_nodes().size() : 0) + " nodes of atom 1");
            netlist.create_node("b2", 2);
            if (finished && outer) outer->finish();
        }
        seen.push_back(list(netlist, 1));
        seen.push_back(list(netlist, 2));
        return seen;
    };
    const std::vector<std::string> plain = run(false, false);
    EXPECT_EQ(plain, (std::vector<std::string>{"2: early b0 b1 (1 has nodes)", "20 nodes of atom 1",
                                               "1: a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 a17 "
                                               "a18 a19",
                                               "2: early b0 b1 b2"}));
    EXPECT_EQ(run(true, false), plain);
    EXPECT_EQ(run(true, true), plain);
}

TEST(RozNetlist, StorageBlocksOfANetlistGoneServeTheNextOnesAsFresh)
{
    // Pairs of nodes joined by an edge with delays of their own, written by
    // `threads` writers at once; enough of them to fill huge-page blocks.
    const auto build = [](std::size_t pairs, int threads) {
        auto netlist = std::make_unique<ROZ_NETLIST>();
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                // Thread t takes the pairs t, t + threads and so on, so each pair is written by
                // one thread and all are covered for any number of threads.
                for (std::size_t i = static_cast<std::size_t>(t); i < pairs; i += static_cast<std::size_t>(threads)) {
                    netlist->prepare_for_writes();
                    const ROZ_NETLIST::RESERVED_IDS ids(*netlist, 2, 1);
                    ROZ_NODE* a = netlist->create_node("a" + std::to_string(i));
                    ROZ_NODE* b = netlist->create_node("b" + std::to_string(i));
                    const int d = static_cast<int>(i);
                    // The delays depend on the pair's number, so values left over from another
                    // netlist in a reused block would change the text.
                    const int delays[4] = {d, d + 1, d + 2, d + 3};
                    netlist->create_edge(a, b, nullptr)->set_4_delays(delays);
                }
            });
        for (std::thread& writer : writers) writer.join();
        return netlist;
    };
    // Past the ids handed out, nothing reads as made.
    const auto nothing_past_the_end = [](const ROZ_NETLIST& netlist) {
        // Looking 600 ids past the end covers more than two chunks of 256 entries, where a reused
        // block might still hold an earlier netlist's items.
        for (std::size_t k = 0; k < 600; ++k) {
            if (netlist.get_node(netlist.get_num_nodes() + k) != nullptr) return false;
            if (netlist.get_edge(netlist.get_num_edges() + k) != nullptr) return false;
        }
        return true;
    };
    constexpr std::size_t PAIRS = 30000;
    // Kept blocks are released first, so that the reference text comes from a netlist built on new
    // storage.
    roz_release_kept_table_blocks();
    const std::string fresh = build(PAIRS, 1)->get_sorted_text();
    // A larger netlist leaves blocks full of its items.
    build(3 * PAIRS, 4).reset();
    const std::size_t kept = roz_num_kept_table_blocks();
    ASSERT_GT(kept, 4u);
    for (const int threads : {1, 8}) {
        const std::unique_ptr<ROZ_NETLIST> again = build(PAIRS, threads);
        // The count is lower while this netlist is alive, which shows that it runs on kept blocks.
        // It goes at the end of each round, so both rounds start from the same number.
        EXPECT_LT(roz_num_kept_table_blocks(), kept) << threads << " threads: kept blocks used";
        EXPECT_EQ(again->get_num_live_nodes(), 2 * PAIRS) << threads;
        EXPECT_EQ(again->get_num_live_edges(), PAIRS) << threads;
        EXPECT_TRUE(nothing_past_the_end(*again)) << threads;
        // The sorted text doesn't depend on ids, so eight threads creating in any order must give
        // the same text as one.
        EXPECT_EQ(again->get_sorted_text(), fresh) << threads << " threads";
    }
    EXPECT_EQ(roz_release_kept_table_blocks(), kept) << "every block came back";
    EXPECT_EQ(roz_num_kept_table_blocks(), 0u);
}

TEST(RozNetlist, WritersOfDistinctAtomsCreateTheirNodesAndEdgesAtOnce)
{
    // Each thread writes the terminal nodes, a keeper and two edges of its
    // own atoms, with no lock of its own.
    constexpr int THREADS = 8;
    constexpr int EACH = 300;
    KRB_ATOM_NETLIST atoms;
    const ROZ_TEST_RING ring(atoms, THREADS * EACH);
    const std::vector<KRB_ATOM_NODE*>& cells = ring.cells;
    const std::vector<KRB_ATOM_ITERM*>& inputs = ring.inputs;
    ROZ_NETLIST netlist;
    ASSERT_TRUE(netlist.takes_concurrent_writes());
    struct MADE {
        ROZ_NODE* in = nullptr;
        ROZ_NODE* out = nullptr;
        ROZ_NODE* keeper = nullptr;
    };
    // Sized before the threads start, so that each one writes only its own elements and the vector
    // never moves under them.
    std::vector<MADE> made(cells.size());
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < EACH; ++k) {
                const auto a = static_cast<std::size_t>(t * EACH + k);
                KRB_ATOM_NODE* atom = cells[a];
                netlist.prepare_for_writes();
                // Half the writers take each atom's ids at once.
                std::optional<ROZ_NETLIST::RESERVED_IDS> reserved;
                if (t % 2 == 0) reserved.emplace(netlist, 3, 2);
                MADE& m = made[a];
                m.in = netlist.create_node(0, inputs[a]);
                m.out = netlist.create_node(0, atom->get_preferred_oterm());
                m.keeper = netlist.create_node(1, atom->get_id(), atom->get_string_hpath(), "reg");
                // Filing the keeper under its atom, instance and name is what lets find_cell_node
                // return it below.
                netlist.register_node_with_atom(m.keeper, atom->get_string_hpath(), "reg");
                netlist.create_edge(m.in, m.out, nullptr);
                netlist.create_edge(m.out, m.keeper, nullptr);
            }
        });
    for (std::thread& writer : writers) writer.join();

    const std::size_t count = cells.size();
    // 2400 atoms with three nodes and two edges each: 7200 slots, all live, so the reservations of
    // the even threads left no gaps.
    ASSERT_EQ(netlist.get_num_nodes(), 3 * count);
    ASSERT_EQ(netlist.get_num_live_nodes(), 3 * count);
    ASSERT_EQ(netlist.get_num_live_edges(), 2 * count);
    std::set<std::size_t> ids;
    for (std::size_t a = 0; a < count; ++a) {
        const MADE& m = made[a];
        const int atom = cells[a]->get_id();
        EXPECT_EQ(netlist.get_node_for_iterm(inputs[a]), m.in) << a;
        EXPECT_EQ(m.in->get_string_name(), ROZ_NETLIST::term_node_name(inputs[a])) << a;
        EXPECT_EQ(netlist.get_node_for_oterm(cells[a]->get_preferred_oterm()), m.out) << a;
        EXPECT_EQ(netlist.find_cell_node(atom, "reg", 1, cells[a]->get_string_hpath()), m.keeper) << a;
        std::vector<ROZ_NODE*> own = {m.in, m.out, m.keeper};
        // Within one atom the order is that of creation, since a single thread wrote it; between
        // atoms no order is promised.
        EXPECT_EQ(netlist.get_atom_nodes(atom), own) << "in creation order: " << a;
        ASSERT_EQ(m.in->get_fanout_edges().size(), 1u) << a;
        EXPECT_EQ(m.in->get_fanout_edges().front()->get_dst_node(), m.out) << a;
        EXPECT_EQ(m.keeper->get_fanin_edges().size(), 1u) << a;
        for (const ROZ_NODE* node : own) {
            EXPECT_EQ(netlist.get_node(node->get_id()), node) << a;
            ids.insert(node->get_id());
        }
    }
    // A set drops repeats, so its full size means that no two nodes share an id.
    EXPECT_EQ(ids.size(), 3 * count) << "every id handed out once";

    // Creations heard one by one, or a cell layout kept up, take one writer
    // at a time.
    ROZ_TEST_CREATION_OBSERVER observer;
    netlist.create_callback_mgr()->add_observer(&observer);
    EXPECT_FALSE(netlist.takes_concurrent_writes());
    {
        // While callbacks are suppressed the observer isn't told of each creation, so concurrent
        // writes are accepted again although it is still registered.
        const ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING quiet(&netlist, {});
        EXPECT_TRUE(netlist.takes_concurrent_writes());
    }
    netlist.get_callback_mgr()->remove_observer(&observer);
    EXPECT_TRUE(netlist.takes_concurrent_writes());
    // Once a cell layout exists, later nodes have to be placed in it, and concurrent writes stay
    // refused even without an observer.
    netlist.reorder_nodes_and_edges_by_cell({cells.front()->get_id()});
    EXPECT_FALSE(netlist.takes_concurrent_writes());
}
