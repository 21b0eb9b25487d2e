/*
 * Exercises routing-element hop trees from their creation out of an atom network to the delays
 * they give interconnect edges, along with node deletion and callbacks in the netlist that owns
 * them. Most tests build a small routed net, wrap its networks in an atom manager and have a hop
 * manager turn one output terminal's routing into numbered hops. Partial delays set per hop are
 * then summed along each path from the root, and an edge takes the sum at the hop reaching its
 * input. Input bindings live in a terminal map shared by all tests, so it has to be cleared before
 * a net is routed.
 */
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_netlist_atom_deletor.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// a drives b and c; a's tree is root 100 with a branch 101 (to b) and a
// two-hop branch 102 -> 103 (to c).
struct ROUTED {
    ROUTED()
    {
        // The map outlives each test, so bindings left by an earlier one must go before the same
        // gids are bound again here.
        ROZ_RE_TERMINAL_MAP::get().clear();
        a = roz_test::add_lcell(atoms, "a");
        b = roz_test::add_lcell(atoms, "b");
        c = roz_test::add_lcell(atoms, "c");
        to_b = roz_test::connect(a, b);
        to_c = roz_test::connect(a, c);
        const int root = roz_test::route(blc, a->get_preferred_oterm(), 100, {{101, to_b}});
        // Element 102 is appended without a binding, which is why its hop later has a null input.
        // Its child 103 is bound to c's input in a step of its own.
        const int mid = blc.append_child(root, 102);
        blc.append_child(mid, 103);
        ROZ_RE_TERMINAL_MAP::get().bind_sink(103, to_c);
        networks.m_blc_network = &blc;
    }
    // The destructor body runs before the members are destroyed, so the map lets go of its input
    // pointers while the atom netlist still exists.
    ~ROUTED() { ROZ_RE_TERMINAL_MAP::get().clear(); }
    // A copy's package would still point at the source's blc member, and destroying the copy would
    // empty the shared map under the source.
    ROUTED(const ROUTED&) = delete;
    ROUTED& operator=(const ROUTED&) = delete;

    KRB_ATOM_OTERM* oterm() const { return a->get_preferred_oterm(); }

    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = nullptr;
    KRB_ATOM_NODE* b = nullptr;
    KRB_ATOM_NODE* c = nullptr;
    KRB_ATOM_ITERM* to_b = nullptr;
    KRB_ATOM_ITERM* to_c = nullptr;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks;
};

// Fills every delay slot with the same value, so a result does not depend on which edge is picked.
// A test that needs rise and fall to differ overwrites single slots afterwards.
ROZ_RE_HOP hop_of(float seconds)
{
    ROZ_RE_HOP hop;
    hop.m_value = 1;
    for (float& d : hop.m_delays) d = seconds;
    return hop;
}

} // namespace

TEST(RozReHops, TreesFollowTheBoundNetworkAndCanBeDeletedAndDuplicated)
{
    ROUTED r;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, true, false);
    ROZ_RE_HOP_MANAGER m;
    // A terminal without routing yields -1 and uses up no index, as the next tree still starts at
    // hop 0.
    EXPECT_EQ(m.create_re_tree(r.b->get_preferred_oterm(), networks), -1) << "b drives no routing";
    const int root = m.create_re_tree(r.oterm(), networks);
    ASSERT_EQ(root, 0);
    ASSERT_EQ(m.get_num_live_hops(), 4u);
    // Pre-order: 100, 101, 102, 103.
    const std::uint32_t gids[] = {100, 101, 102, 103};
    // Parents are hop indices, not gids: 103 hangs below 102, which is hop 2. The root has -1.
    const int parents[] = {-1, 0, 0, 2};
    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(m.get_hop(h).m_gid, gids[h]);
        EXPECT_EQ(m.get_hop(h).m_parent, parents[h]);
    }
    EXPECT_EQ(m.get_hop_for_iterm(r.to_b), 1);
    EXPECT_EQ(m.get_hop_for_iterm(r.to_c), 3);
    EXPECT_EQ(m.get_hop(2).m_iterm, nullptr);

    // Making the tree again replaces it.
    EXPECT_EQ(m.create_re_tree(r.oterm(), networks), 4);
    EXPECT_EQ(m.get_num_live_hops(), 4u);
    EXPECT_TRUE(m.get_hop(0).m_deleted);
    EXPECT_EQ(m.get_re_hops_for_oterm(r.oterm()), std::vector<int>{4});

    // Two copies are appended behind the tree at 4, giving roots 8 and 12 and 3 * 4 = 12 live
    // hops. Parents shift with their copy: hop 11 is the last of the first copy, and its parent is
    // 8 + 2 = 10. Input lookups keep answering with the hop of the tree that was copied.
    ROZ_RE_HOP_MANAGER::duplicate_re_tree(&m, r.oterm(), 2);
    EXPECT_EQ(m.get_num_live_hops(), 12u);
    EXPECT_EQ(m.get_re_hops_for_oterm(r.oterm()), (std::vector<int>{4, 8, 12}));
    EXPECT_EQ(m.get_hop(11).m_parent, 10);
    EXPECT_EQ(m.get_hop_for_iterm(r.to_c), 7) << "copies reach no input";

    // One call removes the terminal's tree together with both duplicates, so the second call finds
    // nothing and returns false.
    EXPECT_TRUE(m.delete_re_tree(r.oterm()));
    EXPECT_FALSE(m.delete_re_tree(r.oterm()));
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.get_hop_for_iterm(r.to_b), -1);
    EXPECT_TRUE(m.get_oterms().empty());
    // Indices 0 to 15 have been handed out by now. A deleted hop can still be read, but an index
    // that never existed throws.
    EXPECT_THROW(m.get_hop(99), MSG_INTERNAL_ERROR_EXCEPTION);
}

// A terminal's tree that passes the roots of the BLC network's pieces (held
// as node ids or as gids) marks those hops, and only those, BLC roots; a
// piece's inner elements are not roots.
TEST(RozReHops, HopsAtTheRootsOfTheBlcNetworksPiecesAreBlcRoots)
{
    ROUTED r;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK pieces;
    pieces.append_child(pieces.append_root(102), 103);
    // This root is stored with its top bit set, yet it must still match the hop whose gid is plain
    // 101.
    pieces.append_root(static_cast<int>(0x80000000u | 101u));
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_crf_network = &r.blc; // the whole tree: 100, 101, 102 -> 103
    package.m_blc_network = &pieces;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, package, false, false);
    ROZ_RE_HOP_MANAGER m;
    ASSERT_EQ(m.create_re_tree(r.oterm(), networks), 0);
    EXPECT_EQ(m.get_hop(2).m_gid, 102u);
    // By hop index: 100 is no piece's root, 101 and 102 are, and 103 is an inner element of the
    // piece rooted at 102.
    const bool roots[] = {false, true, true, false};
    for (int h = 0; h < 4; ++h) EXPECT_EQ(m.is_blc_root_node(h), roots[h]) << "hop " << h;
    EXPECT_EQ(m.clone()->is_blc_root_node(2), true);
    // Without BLC network nothing is marked.
    package.m_blc_network = nullptr;
    ROZ_RE_NETWORK_ATOM_MANAGER plain(&r.atoms, package, false, false);
    // Making the tree again moves it to fresh indices, so the loop starts from the returned root
    // rather than from 0.
    const int again = m.create_re_tree(r.oterm(), plain);
    for (int h = again; h < again + 4; ++h) EXPECT_FALSE(m.is_blc_root_node(h)) << "hop " << h;
}

// An input line of a block that feeds several cells of the block: every
// input of the net the element reaches is reached by its hop, the first one
// bound is the hop's own, inputs of other nets bound there are not, and
// deleting the tree forgets them all.
TEST(RozReHops, AnElementReachingSeveralInputsOfItsNetReachesThemAll)
{
    ROUTED r;
    KRB_ATOM_NODE* d = roz_test::add_lcell(r.atoms, "d");
    KRB_ATOM_ITERM* to_d = roz_test::connect(r.a, d);
    // This input sits on d as well but is driven by b, so it belongs to a different net than to_d.
    KRB_ATOM_ITERM* from_b = roz_test::connect(r.b, d, 1);
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    map.add_sink(103, to_d);
    map.add_sink(103, from_b);
    // Adding an input a second time changes nothing: the list keeps one entry for each input, in
    // the order they were first bound.
    map.add_sink(103, to_d);
    EXPECT_EQ(map.get_sinks(103), (std::vector<KRB_ATOM_ITERM*>{r.to_c, to_d, from_b}));
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, false, false);
    // The map returns everything bound at the element, while the manager keeps just the inputs on
    // the given terminal's net, so from_b drops out.
    EXPECT_EQ(networks.get_iterms_at(103, r.oterm()), (std::vector<KRB_ATOM_ITERM*>{r.to_c, to_d}));

    ROZ_RE_HOP_MANAGER m;
    m.create_re_tree(r.oterm(), networks);
    EXPECT_EQ(m.get_hop(3).m_iterm, r.to_c);
    EXPECT_EQ(m.get_hop_for_iterm(r.to_c), 3);
    EXPECT_EQ(m.get_hop_for_iterm(to_d), 3);
    EXPECT_EQ(m.get_hop_for_iterm(from_b), -1);
    EXPECT_TRUE(m.delete_re_tree(r.oterm()));
    EXPECT_EQ(m.get_hop_for_iterm(to_d), -1);

    // Binding the element anew leaves it one input.
    map.bind_sink(103, r.to_c);
    EXPECT_EQ(map.get_sinks(103), std::vector<KRB_ATOM_ITERM*>{r.to_c});
}

// A net of many loads, each reached at its own element: every input gets
// its hop, and the net's fan-out is read once for the tree, not once for
// each input it reaches.
TEST(RozReHops, ATreeOfManyLoadsReadsItsFanOutOnce)
{
    ROZ_RE_TERMINAL_MAP::get().clear();
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* driver = roz_test::add_lcell(atoms, "driver");
    constexpr int LOADS = 2000;
    std::vector<std::pair<std::uint32_t, KRB_ATOM_ITERM*>> sinks;
    // Load k is bound at gid 1001 + k directly below root 1000. Pre-order numbering therefore puts
    // it at hop k + 1, from hop 1 for the first load to hop 2000 for the last.
    for (int k = 0; k < LOADS; ++k)
        sinks.emplace_back(1001u + std::uint32_t(k), roz_test::connect(driver, roz_test::add_lcell(atoms, "l" + std::to_string(k))));
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK crf;
    roz_test::route(crf, driver->get_preferred_oterm(), 1000, sinks);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks;
    networks.m_crf_network = &crf;
    ROZ_RE_NETWORK_ATOM_MANAGER manager(&atoms, networks, false, false);
    ROZ_RE_HOP_MANAGER m;
    ASSERT_EQ(m.create_re_tree(driver->get_preferred_oterm(), manager), 0);
    for (int k = 0; k < LOADS; ++k) ASSERT_EQ(m.get_hop_for_iterm(sinks[std::size_t(k)].second), k + 1);
    // The counter goes up by one for each input read, so one pass over the net gives 2000.
    // Scanning the fan-out again for every input reached would give 2000 * 2000 = 4,000,000.
    EXPECT_EQ(manager.get_fanout_reads(), std::size_t(LOADS));
    ROZ_RE_TERMINAL_MAP::get().clear();
}

TEST(RozReHops, PathSumsFollowUnateness)
{
    ROUTED r;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, false, false);
    ROZ_RE_HOP_MANAGER m;
    m.create_re_tree(r.oterm(), networks);
    ROZ_RE_HOP_DELAYS delays;
    // One entry for each of the four hops. Index 4 is therefore the first outside the table, and
    // reading it throws.
    delays.resize(4);
    ROZ_RE_HOP root = hop_of(0);
    root.m_delays[0] = 1e-12f; // max rise
    root.m_delays[1] = 5e-12f; // max fall
    delays.set_partial_sum(0, root);
    delays.set_partial_sum_unateness(0, ROZ_UNATENESS_POSITIVE);
    delays.set_partial_sum(2, hop_of(2e-12f));
    delays.set_partial_sum_unateness(2, ROZ_UNATENESS_NEGATIVE);
    delays.set_partial_sum(3, hop_of(1e-12f));
    delays.set_partial_sum_unateness(3, ROZ_UNATENESS_NON_UNATE);
    // Sums run from parent to child, in picoseconds here. The root gives rise 1 and fall 5. Hop 2
    // is negative unate and swaps them before adding its 2: rise 5 + 2 = 7, fall 1 + 2 = 3. Hop 3
    // is non-unate, so both edges take the worse input: max(7, 3) + 1 = 8. Hop 1 was never set and
    // passes the root's values on.
    m.compute_partial_sums(delays);
    EXPECT_FLOAT_EQ(delays.get_path_sum(2).m_delays[0], 7e-12f) << "rise after a negative hop comes from fall";
    EXPECT_FLOAT_EQ(delays.get_path_sum(2).m_delays[1], 3e-12f);
    EXPECT_EQ(delays.get_path_unateness(2), ROZ_UNATENESS_NEGATIVE);
    EXPECT_FLOAT_EQ(delays.get_path_sum(3).m_delays[1], 8e-12f) << "worse edge behind a non-unate hop";
    EXPECT_EQ(delays.get_path_unateness(3), ROZ_UNATENESS_NON_UNATE);
    EXPECT_FLOAT_EQ(delays.get_path_sum(1).m_delays[0], 1e-12f) << "an unset hop adds nothing";
    EXPECT_THROW(delays.get_partial_sum(4), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(RozReHops, InterconnectEdgesTakeTheirPathDelayPerCorner)
{
    ROUTED r;
    ROZ_NETLIST netlist(47);
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, false, false);
    netlist.get_re_hop_manager()->create_re_tree(r.oterm(), networks);
    ROZ_EDGE* edge = netlist.create_edge(netlist.create_node("a", r.a->get_id()), netlist.create_node("c", r.c->get_id()),
                                         r.to_c);
    // The edge is found through the input it was created with; b's input has no edge and gives
    // null.
    EXPECT_EQ(netlist.get_ic_edge_to_iterm(r.to_c), edge);
    EXPECT_EQ(netlist.get_ic_edge_to_iterm(r.to_b), nullptr);

    for (int corner : {0, 1}) {
        ROZ_RE_HOP_DELAYS& delays = netlist.get_re_hop_delays(corner);
        // Each hop gets 1.3 ps in corner 0 and 2.6 ps in corner 1, so mixing up the corners would
        // show in the results.
        for (int h = 0; h < 4; ++h) delays.set_partial_sum(h, hop_of(1.3e-12f * float(corner + 1)));
        netlist.get_re_hop_manager()->compute_partial_sums(delays);
    }
    // Starts at a value no lookup here returns, so the later check proves that the call wrote the
    // hop index.
    int hop = -2;
    EXPECT_TRUE(netlist.set_ic_delay_from_re_hops(edge, r.to_c, ROZ_POS_UNATE, hop, 1));
    EXPECT_EQ(hop, 3);
    int ps[4];
    edge->get_4_delays_for_corner(1, ps);
    EXPECT_EQ(ps[0], 8) << "3 hops of 2.6 ps: 7.8 ps rounds to 8";
    edge->get_4_delays_for_corner(0, ps);
    EXPECT_EQ(ps[0], 0) << "corner 0 not set yet";
    // The hop follows from the input passed in, not from the one the edge was created with: b's
    // input leads to hop 1 although the edge ends at c.
    EXPECT_TRUE(netlist.set_ic_delay_from_re_hops(edge, r.to_b, ROZ_POS_UNATE, hop, 0));
    EXPECT_EQ(hop, 1);
    EXPECT_FALSE(netlist.set_ic_delay_from_re_hops(nullptr, r.to_b, ROZ_POS_UNATE, hop, 0));

    // Clones keep trees, delays and interconnect edges.
    std::unique_ptr<ROZ_NETLIST> copy = netlist.clone();
    EXPECT_EQ(copy->get_num_re_hops(), 4u);
    EXPECT_NE(copy->get_ic_edge_to_iterm(r.to_c), nullptr);
    EXPECT_FLOAT_EQ(copy->get_re_hop_delays(1).get_path_sum(3).m_delays[0], 3 * 2.6e-12f);

    // Dropping the hops also empties the delay tables, which are indexed by hop.
    netlist.delete_all_re_hops();
    EXPECT_EQ(netlist.get_num_re_hops(), 0u);
    EXPECT_EQ(netlist.get_re_hop_delays(0).size(), 0u);
}

TEST(RozReHops, ACornersHopDelaysStayWhereTheyAreWhenLaterCornersAreMade)
{
    // Callers keep a corner's table while asking for later corners; a table
    // that moved would leave them writing into freed memory.
    ROUTED r;
    ROZ_NETLIST netlist;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, false, false);
    netlist.get_re_hop_manager()->create_re_tree(r.oterm(), networks);
    ROZ_RE_HOP_DELAYS* first = &netlist.get_re_hop_delays(0);
    first->set_partial_sum(0, hop_of(2e-12f));
    // Asking for a corner that does not exist yet creates its table. Growing to 40 corners would
    // force tables held by value in one contiguous array to move.
    for (int corner = 1; corner < 40; ++corner) netlist.get_re_hop_delays(corner);
    EXPECT_EQ(&netlist.get_re_hop_delays(0), first);
    EXPECT_FLOAT_EQ(first->get_partial_sum(0).m_delays[0], 2e-12f);

    // Deleting every hop empties the tables in place.
    netlist.delete_all_re_hops();
    EXPECT_EQ(first->size(), 0u);
    netlist.get_re_hop_manager()->create_re_tree(r.oterm(), networks);
    EXPECT_EQ(&netlist.get_re_hop_delays(0), first);
    // The size is 4 and not 8: after deleting every hop the old ones take up no slots, unlike
    // after replacing a single tree.
    EXPECT_EQ(first->size(), 4u);
    EXPECT_EQ(first->get_partial_sum_unateness(0), ROZ_UNATENESS_UNSET) << "nothing of the old trees is left";
}

TEST(RozReHops, DeletorRemovesTheCollectedAtomsNodesAndEdges)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* a = netlist.create_node("a", 1);
    ROZ_NODE* b = netlist.create_node("b", 2);
    ROZ_NODE* c = netlist.create_node("c", 3);
    netlist.create_edge(a, b, nullptr);
    netlist.create_edge(b, c, nullptr);
    ROZ_NETLIST_ATOM_DELETOR deletor(&netlist);
    // Deletion is by atom id, so 2 means node b. No node carries id 9, and collecting it is
    // harmless and adds nothing to the count returned later.
    deletor.delete_roz_objects_of_atom(2);
    deletor.delete_roz_objects_of_atom(9);
    EXPECT_EQ(netlist.get_num_live_nodes(), 3u) << "collecting deletes nothing";
    EXPECT_EQ(deletor.delete_collected_objects(), 1u);
    EXPECT_EQ(netlist.get_num_live_nodes(), 2u);
    // The deleted node's slot remains, so the total stays 3 and the other nodes keep their
    // indices. Slot 1, which held b, now yields null. Both edges touched b and went with it.
    EXPECT_EQ(netlist.get_num_nodes(), 3u);
    EXPECT_EQ(netlist.get_node(1), nullptr);
    EXPECT_EQ(netlist.get_num_live_edges(), 0u);
    EXPECT_EQ(netlist.get_sorted_text(), "node a\nnode c\n");
    EXPECT_EQ(netlist.clone()->get_sorted_text(), "node a\nnode c\n");
    EXPECT_EQ(netlist.get_topological_order().size(), 2u);
    // The first run used up the collected atoms, so running again deletes nothing.
    EXPECT_EQ(deletor.delete_collected_objects(), 0u);
    EXPECT_FALSE(netlist.delete_node(b)) << "already deleted";
    EXPECT_FALSE(netlist.delete_node(nullptr));
}

TEST(RozReHops, CallbacksAreSuppressedUntilAfterReordering)
{
    // Counts events only and never dereferences what it is handed, which lets the test pass null
    // atoms further down.
    struct OBSERVER : ROZ_CALLBACK_OBSERVER {
        void node_created(ROZ_NODE*) override { ++nodes; }
        void edge_created(ROZ_EDGE*) override { ++edges; }
        void netlist_reordered(const std::vector<KRB_ATOM_NODE*>& atoms) override { reordered += int(atoms.size()); }
        int nodes = 0, edges = 0, reordered = 0;
    } observer;
    ROZ_NETLIST netlist;
    EXPECT_EQ(netlist.get_callback_mgr(), nullptr);
    ROZ_CALLBACK_MGR* callbacks = netlist.create_callback_mgr();
    EXPECT_FALSE(callbacks->any_observers_of_create_node_or_edge_events());
    callbacks->add_observer(&observer);
    EXPECT_TRUE(callbacks->any_observers_of_create_node_or_edge_events());
    netlist.create_edge(netlist.create_node("a"), netlist.create_node("b"), nullptr);
    EXPECT_EQ(observer.nodes, 2);
    EXPECT_EQ(observer.edges, 1);
    {
        // While this guard lives, node creation is not reported. When the scope ends it sends one
        // reordering event with the atoms it was given, here two. The creation of c is not made up
        // for later: after d the count is 3, not 4.
        ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING quiet(&netlist, {nullptr, nullptr});
        netlist.create_node("c");
        EXPECT_EQ(observer.nodes, 2);
        EXPECT_EQ(observer.reordered, 0);
    }
    EXPECT_EQ(observer.reordered, 2);
    netlist.create_node("d");
    EXPECT_EQ(observer.nodes, 3);
    callbacks->remove_observer(&observer);
    EXPECT_FALSE(callbacks->any_observers_of_create_node_or_edge_events());
}

TEST(RozReHops, SequentialDumpsCountAndCarryHopDelays)
{
    ROUTED r;
    ROZ_NETLIST netlist;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&r.atoms, r.networks, false, false);
    netlist.get_re_hop_manager()->create_re_tree(r.oterm(), networks);
    ROZ_RE_HOP_DELAYS& delays = netlist.get_re_hop_delays(0);
    delays.set_partial_sum(0, hop_of(2e-12f));
    netlist.get_re_hop_manager()->compute_partial_sums(delays);
    const std::string dir = ::testing::TempDir();
    // The same prefix is passed twice, and the running number added to the name keeps the second
    // dump from overwriting the first.
    const std::string first = netlist.dump_sequential_netlist(dir + "seq", 0, 0);
    const std::string second = netlist.dump_sequential_netlist(dir + "seq", 0, 0);
    EXPECT_EQ(first, dir + "seq_0.roz_netlist");
    EXPECT_EQ(second, dir + "seq_1.roz_netlist");
    std::ifstream in(second);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("hop 0 gid 100 parent -1 2 2 2 2 u0\n"), std::string::npos) << text.str();
    // The 2 after parent is the index of the parent hop, and the next four are path delays in
    // picoseconds. Only the root has a delay of its own, so hop 3 shows the root's 2 ps carried
    // down unchanged.
    EXPECT_NE(text.str().find("hop 3 gid 103 parent 2 2 2 2 2 u1\n"), std::string::npos) << text.str();
    std::remove(first.c_str());
    std::remove(second.c_str());
}
