// Legality check, connection filter, implicit local-interconnect indices, the
// output index and the PR node queries of the routing-element library.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_re/krb_re_block_local_network.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_netlist_validator.h"
#include "db_krb_re/krb_re_network_filter.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Answers as configured; the device allows every edge but those listed.
class TEST_VALIDATOR : public KRB_RE_NETLIST_VALIDATOR_INTERFACE {
public:
    bool single_driver = true;
    bool driver_terms = true;
    bool device_edges = true;
    bool global_ids = true;
    // With INT_MAX no fan-out can exceed the limit, so the rule stays quiet until a case lowers
    // the number.
    int limit = INT_MAX;
    // Each pair is directed, driver first. The pairs hold global ids rather than node pointers, so
    // a case can list an edge without looking its nodes up.
    std::vector<std::pair<MOLP_GID, MOLP_GID>> forbidden;

    bool check_single_driver() const override { return single_driver; }
    bool check_driver_terminals() const override { return driver_terms; }
    bool can_drive(const KRB_RE_NODE& a, const KRB_RE_NODE& b) const override
    {
        // Both ends must match in this order: the pair (1, 3) refuses 1 -> 3 but still lets 3
        // drive 1.
        for (const auto& [from, to] : forbidden)
            if (from == a.get_global_id() && to == b.get_global_id()) return false;
        return true;
    }
    bool check_device_edges() const override { return device_edges; }
    bool require_global_ids() const override { return global_ids; }
    int get_fanout_limit(const KRB_RE_NODE&) const override { return limit; }
};

// Two atoms: a driver and a register whose first input the driver feeds.
struct TWO_ATOMS {
    KRB_ATOM_NETLIST netlist;
    // The member initializers create both atoms before the constructor body runs, so the body can
    // name them and read their port types at once.
    KRB_ATOM_NODE* driver = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* sink = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    DB_OUTPUT_PORT_TYPE out_port;
    DB_INPUT_PORT_TYPE in_a;
    DB_INPUT_PORT_TYPE in_b;
    TWO_ATOMS()
    {
        driver->set_instance_name("d");
        sink->set_instance_name("s");
        netlist.add_node(driver);
        netlist.add_node(sink);
        out_port = driver->get_type_info().outputs.front();
        // The two inputs must be of different port types, because iterm() tells them apart by type
        // alone.
        in_a = sink->get_type_info().ordered_inputs.at(0);
        in_b = sink->get_type_info().ordered_inputs.at(1);
        KRB_ATOM_OTERM* o = driver->create_oterm_by_type(out_port);
        // Both inputs of the register hang on the one output, which gives a net with two sinks on
        // a single atom. The filter test relies on this to keep one sink and drop the other.
        o->insert_fanout(sink->create_iterm_by_type(in_a));
        o->insert_fanout(sink->create_iterm_by_type(in_b));
    }
    KRB_ATOM_ITERM* iterm(DB_INPUT_PORT_TYPE p) const { return sink->get_input_term_by_type(p); }
};

} // namespace

TEST(KrbReNetlistValidator, FindsTheFirstBrokenRule)
{
    // Element 1 drives 2 and 3; each case adds what breaks a rule.
    struct CASE {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; whatever a case alters
        // has to come in through these two parameters.
        void (*change)(KRB_RE_NETLIST&, TEST_VALIDATOR&);
        const char* reason; // "" when legal
    };
    const CASE cases[] = {
        {"legal", [](KRB_RE_NETLIST&, TEST_VALIDATOR&) {}, ""},
        {"two drivers",
         [](KRB_RE_NETLIST& n, TEST_VALIDATOR&) { n.find_node(molp_router_gid(3))->add_fanout(n.find_node(molp_router_gid(2))); },
         "node 0x80000002 is driven by nodes 0x80000001 and 0x80000003"},
        {"two drivers allowed",
         [](KRB_RE_NETLIST& n, TEST_VALIDATOR& v) {
             // Same extra edge as in the case before, giving node 2 a second driver. With only the
             // single-driver rule switched off the netlist must pass, which shows that no other
             // rule objects to the edge.
             n.find_node(molp_router_gid(3))->add_fanout(n.find_node(molp_router_gid(2)));
             v.single_driver = false;
         },
         ""},
        {"edge the device lacks",
         [](KRB_RE_NETLIST&, TEST_VALIDATOR& v) { v.forbidden.emplace_back(molp_router_gid(1), molp_router_gid(3)); },
         "node 0x80000001 cannot drive node 0x80000003"},
        {"edges unchecked",
         [](KRB_RE_NETLIST&, TEST_VALIDATOR& v) {
             // The edge stays on the forbidden list, so the case passes only if the validator
             // leaves out the edge check when check_device_edges() is false.
             v.forbidden.emplace_back(molp_router_gid(1), molp_router_gid(3));
             v.device_edges = false;
         },
         ""},
        {"fan-out over the limit", [](KRB_RE_NETLIST&, TEST_VALIDATOR& v) { v.limit = 1; },
         "node 0x80000001 drives 2 nodes, more than its limit of 1"},
        {"no global id", [](KRB_RE_NETLIST& n, TEST_VALIDATOR&) { n.add_node(7); },
         "node 0x00000007 has no routing-element global id"},
        {"global ids not required",
         [](KRB_RE_NETLIST& n, TEST_VALIDATOR& v) {
             // The bare 7 does not go through molp_router_gid(), which sets the top bit: element 1
             // shows up as 0x80000001 in the messages above, while this node stays 0x00000007 and
             // so is no routing-element id.
             n.add_node(7);
             v.global_ids = false;
         },
         ""},
    };
    for (const CASE& c : cases) {
        // Netlist and validator are built anew for each case, so that an added edge or a changed
        // switch cannot leak into the next one.
        KRB_RE_NETLIST netlist;
        KRB_RE_NODE* a = netlist.add_node(molp_router_gid(1));
        a->add_fanout(netlist.add_node(molp_router_gid(2)));
        a->add_fanout(netlist.add_node(molp_router_gid(3)));
        TEST_VALIDATOR validator;
        c.change(netlist, validator);
        // Starting from a non-empty text proves that the validator clears the reason on success:
        // the legal cases expect "" afterwards, not "stale".
        std::string reason = "stale";
        // The expected verdict is derived from the expected message: an empty reason means the
        // call must return true, and a non-empty one means false.
        EXPECT_EQ(krb_re_validate_re_netlist(netlist, validator, reason), *c.reason == '\0') << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }

    // A driver's element that another element drives.
    TWO_ATOMS atoms;
    KRB_RE_NETLIST netlist;
    KRB_RE_NODE* a = netlist.add_node(molp_router_gid(1));
    KRB_RE_NODE* b = netlist.add_node(molp_router_gid(2));
    a->add_fanout(b);
    // Node 2 now holds the driver's output although node 1 feeds it. A signal should start at the
    // element with the output terminal, so this edge breaks the driver-terminal rule and no other.
    b->add_oterm(atoms.driver->get_output_term_by_type(atoms.out_port));
    TEST_VALIDATOR validator;
    std::string reason;
    EXPECT_FALSE(krb_re_validate_re_netlist(netlist, validator, reason));
    EXPECT_EQ(reason, "node 0x80000002 holds a driver's output terminal but is driven by node 0x80000001");
    // The netlist is unchanged; switching off this one rule is enough to make it legal.
    validator.driver_terms = false;
    EXPECT_TRUE(krb_re_validate_re_netlist(netlist, validator, reason));
}

TEST(KrbReNetlist, KeepsImplicitInterconnectIndicesAndTheAssociatedNetlist)
{
    TWO_ATOMS atoms;
    KRB_RE_ROUTING routing;
    // The routing needs no terminals here, since the test only looks at the association and the
    // indices. The modifier is a temporary and is gone before the netlist is attached.
    KRB_RE_ROUTING_MODIFIER(&routing, "test").append_root(4);
    KRB_RE_NETLIST re_netlist;
    routing.attach_atom_netlist(&atoms.netlist, &re_netlist);
    EXPECT_EQ(re_netlist.get_associated_atom_netlist(), &atoms.netlist);

    KRB_ATOM_ITERM* a = atoms.iterm(atoms.in_a);
    KRB_ATOM_ITERM* b = atoms.iterm(atoms.in_b);
    // -1 stands for "no index", which is also the answer for a terminal that was never given one.
    EXPECT_EQ(re_netlist.get_implicit_leim_index(a), -1);
    re_netlist.set_implicit_leim_index(a, 3);
    // 0 is a real index and must stay distinct from the -1 for none.
    re_netlist.set_implicit_leim_index(b, 0);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(a), 3);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(b), 0);
    // Storing -1 takes the index back.
    re_netlist.set_implicit_leim_index(b, -1);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(b), -1);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(nullptr), -1);

    // Letting go of the netlist lets go of the indices of its terminals.
    routing.detach_atom_netlist();
    EXPECT_EQ(re_netlist.get_associated_atom_netlist(), nullptr);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(a), -1);
    // Detaching has already dropped the index, so a new one is set first; otherwise the -1
    // expected after clear_all_data() would hold anyway and show nothing.
    re_netlist.set_implicit_leim_index(a, 2);
    re_netlist.clear_all_data();
    EXPECT_EQ(re_netlist.get_implicit_leim_index(a), -1);
}

TEST(KrbReNetworkFilter, KeepsThePathsToTheChosenInputs)
{
    // One net: 4 -> 11 -> {2 (input a), 5 -> 6 (input b)}; a second net 20 -> 21
    // feeds input a of an atom the netlist lacks.
    TWO_ATOMS atoms;
    KRB_RE_ROUTING routing;
    {
        KRB_RE_ROUTING_MODIFIER m(&routing, "test");
        const KRB_RE_ROUTING_NODE root = m.append_root(4);
        const KRB_RE_ROUTING_NODE wire = m.append_child(root, 11);
        const KRB_RE_ROUTING_NODE leaf_a = m.append_child(wire, 2);
        // The inner call puts 5 below the wire and the outer one puts 6 below 5, so input b sits
        // one element deeper than input a.
        const KRB_RE_ROUTING_NODE leaf_b = m.append_child(m.append_child(wire, 5), 6);
        // A terminal is recorded by atom id and port, not by pointer; the last field is true for
        // an output and false for an input.
        m.attach_term(root, {atoms.driver->get_id(), int(atoms.out_port), 0, true});
        m.attach_term(leaf_a, {atoms.sink->get_id(), int(atoms.in_a), 0, false});
        m.attach_term(leaf_b, {atoms.sink->get_id(), int(atoms.in_b), 0, false});
        const KRB_RE_ROUTING_NODE other = m.append_root(20);
        // Being recorded by id alone, a terminal can name an atom that is not in the netlist.
        m.attach_term(m.append_child(other, 21), {atoms.sink->get_id() + 1000, int(atoms.in_a), 0, false});
    }
    KRB_RE_STITCHED_NETWORK stitched;
    krb_re_create_stitched_network(routing, &stitched);
    // The sinks are leaves below the elements they enter by.
    int inputs = 0;
    for (int id : stitched)
        if (stitched.data(id).is_atom_input_port()) {
            ++inputs;
            EXPECT_TRUE(stitched.data(stitched.parent(id)).is_routing_element());
            EXPECT_FALSE(stitched.data(id).is_atom_output_port());
        }
    // The two inputs of the register plus the one of the absent atom: a sink counts whether or not
    // its atom can be found.
    EXPECT_EQ(inputs, 3);

    // Writes a forest as text in pre-order, each node indented by its depth, so that one string
    // comparison covers elements, nesting and order. The path 4 -> 11 -> 5 -> 6 becomes "4; 11;
    // 5;   6;".
    auto shape = [](const KRB_RE_NETWORK_FILTER::NETWORK& f) {
        std::string text;
        std::vector<std::pair<int, int>> stack;
        // The stack reverses what is pushed, so roots, and children further down, go on from last
        // to first and come off in forest order.
        for (int r = f.last_root(); r != f.NONE; r = f.prev_sibling(r)) stack.emplace_back(r, 0);
        while (!stack.empty()) {
            auto [id, depth] = stack.back();
            stack.pop_back();
            text += std::string(std::size_t(depth), ' ') + std::to_string(f.data(id)) + ";";
            for (int c = f.last_child(id); c != f.NONE; c = f.prev_sibling(c)) stack.emplace_back(c, depth + 1);
        }
        return text;
    };
    struct CASE {
        std::set<KRB_ATOM_ITERM*> chosen;
        bool invert;
        // The number of connections kept, not of elements: the first case keeps one connection
        // that runs over four elements.
        unsigned kept;
        std::string crf;
    };
    // Choosing only input b drops element 2, which serves input a alone, but keeps 4 and 11, which
    // both share. Inverting the same choice keeps the other two of the three sinks, so 5 and 6 go
    // and the tree 20 -> 21 appears. An empty choice keeps nothing.
    const CASE cases[] = {
        {{atoms.iterm(atoms.in_b)}, false, 1, "4; 11;  5;   6;"},
        {{atoms.iterm(atoms.in_a), atoms.iterm(atoms.in_b)}, false, 2, "4; 11;  2;  5;   6;"},
        {{}, false, 0, ""},
        {{atoms.iterm(atoms.in_b)}, true, 2, "4; 11;  2;20; 21;"},
    };
    for (const CASE& c : cases) {
        KRB_RE_NETWORK_FILTER::NETWORK blc, fcd, crf;
        // The leftover node shows that the filter empties its output networks; without it, the
        // check that blc is empty would pass even if the filter never touched it.
        blc.append_root(99);
        EXPECT_EQ(KRB_RE_NETWORK_FILTER::filter_by_connection(stitched, c.chosen, &blc, &fcd, &crf, c.invert,
                                                              "test_filter", false),
                  c.kept);
        EXPECT_EQ(shape(crf), c.crf);
        EXPECT_TRUE(blc.empty());
        EXPECT_TRUE(fcd.empty());
    }
}

TEST(KrbRePrNodeQueries, AnswerFromTheDeviceRoutingGraph)
{
    MOLP_DIE_INFO die("KVS10");
    // The checks that follow all read the routing graph, so the test stops here if it cannot be
    // loaded.
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    EXPECT_EQ(KRB_RE_PR_NODE_QUERIES::alloc_relevant_node_queries(0, nullptr), nullptr);
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<KRB_RE_PR_NODE_QUERIES> q(KRB_RE_PR_NODE_QUERIES::alloc_relevant_node_queries(0, route));
    ASSERT_NE(q, nullptr);

    // A wire kind (H3, 271) and a block input port kind (LAB_LINE, 279).
    struct CASE {
        MOLP_ELEMENT kind;
        // Also gives the expected inter-block answer, which is its opposite: the wire's ids lie
        // between blocks, those of the port kind do not.
        bool port;
    };
    for (const CASE& c : {CASE{271, false}, CASE{279, true}}) {
        // Without this the loop over the ids could run zero times and the case would pass without
        // checking one.
        ASSERT_GT(q->get_num_element(c.kind), 0) << c.kind;
        EXPECT_TRUE(q->is_routing_element_kind(c.kind));
        EXPECT_EQ(q->is_block_port_kind(c.kind), c.port) << c.kind;
        EXPECT_EQ(q->get_element_category(c.kind), route->get_graph_category(c.kind));
        int seen = 0;
        for (MOLP_GID gid : q->gids(c.kind)) {
            EXPECT_EQ(q->get_routing_element_enum(gid), c.kind);
            EXPECT_EQ(q->is_inter_block_gid(gid), !c.port);
            EXPECT_FALSE(q->is_global_gid(gid));
            ++seen;
        }
        EXPECT_EQ(seen, q->get_num_element(c.kind));
    }
    // A kind the graph lacks, and a gid that is no routing element.
    EXPECT_FALSE(q->is_routing_element_kind(9999));
    // Unknown kinds and illegal ids are answered with 0 or false, not with an error.
    EXPECT_EQ(q->get_element_category(9999), 0);
    EXPECT_EQ(q->get_routing_element_enum(MOLP_ILLEGAL_GID), 0);
    EXPECT_FALSE(q->is_inter_block_gid(MOLP_ILLEGAL_GID));
}

// The unified network keeps every tree of its networks, in list order, with
// its shape; every node is a routing element.
TEST(KrbReUnifiedNetwork, JoinsTheTreesOfItsNetworksInOrder)
{
    FOM::FOREST<int, int> blc;
    const int root = blc.append_root(10);
    // The inner call returns the new node 11, which becomes the parent of 12; 13 is then a second
    // child of the root.
    blc.append_child(blc.append_child(root, 11), 12);
    blc.append_child(root, 13);
    FOM::FOREST<int, int> fcd;
    fcd.append_root(20);
    // The null entry must be skipped without leaving a gap or an extra root between the trees of
    // its neighbours.
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> unified(krb_re_create_unified_network({&blc, nullptr, &fcd}));
    // Four nodes from the first network and one from the second.
    ASSERT_EQ(unified->num_nodes(), 5u);
    const int first = unified->first_root();
    // The whole key is compared here, so the kind of node is checked along with the element
    // number; low() gives just the number.
    EXPECT_EQ(unified->data(first).key, KRB_RE_STITCHED_NETWORK_NODE::routing_element(10).key);
    const int second = unified->next_sibling(first);
    ASSERT_NE(second, FOM::INVALID_ID);
    EXPECT_EQ(unified->data(second).low(), 20u);
    EXPECT_EQ(unified->next_sibling(second), FOM::INVALID_ID);
    const int eleven = unified->first_child(first);
    EXPECT_EQ(unified->data(eleven).low(), 11u);
    EXPECT_EQ(unified->data(unified->first_child(eleven)).low(), 12u);
    EXPECT_EQ(unified->data(unified->next_sibling(eleven)).low(), 13u);
    EXPECT_TRUE(unified->data(unified->next_sibling(eleven)).is_routing_element());
}

TEST(KrbReOtermIndex, FindsTheLowestNodeHoldingAnOutput)
{
    TWO_ATOMS atoms;
    KRB_ATOM_OTERM* held = atoms.driver->get_output_term_by_type(atoms.out_port);
    // This output exists on the register, but no routing element is given it, so looking it up
    // must yield null.
    KRB_ATOM_OTERM* free_output = atoms.sink->create_oterm_by_type(atoms.sink->get_type_info().outputs.front());
    KRB_RE_NETLIST re;
    // Node 5 gets the output before node 3 does, so the lookup below can only return 3 if the
    // lowest id wins rather than the first one added.
    re.add_node(molp_router_gid(5))->add_oterm(held);
    re.add_node(molp_router_gid(3))->add_oterm(held);
    re.add_node(molp_router_gid(4));
    const KRB_RE_OTERM_INDEX index(&re);
    EXPECT_EQ(index.find(held), re.find_node(molp_router_gid(3)));
    EXPECT_EQ(index.find(free_output), nullptr);
    // The lookup answers for the atom's terminals through the index, so it must name the same
    // element as index.find().
    const KRB_ATOM_PORT_LOOKUP lookup(atoms.driver, &index);
    ASSERT_EQ(lookup.get_atom_oterms().size(), 1u);
    EXPECT_EQ(lookup.get_equivalent_re_oterm(held), re.find_node(molp_router_gid(3)));
    // Without a netlist (or an index) nothing has a routing element.
    EXPECT_EQ(KRB_RE_OTERM_INDEX(nullptr).find(held), nullptr);
    EXPECT_EQ(KRB_ATOM_PORT_LOOKUP(atoms.driver, nullptr).get_equivalent_re_oterm(held), nullptr);
}

// The block-local network keeps the runs of block-local edges of a routing,
// each rooted where its run starts; the other edges are left out.
TEST(KrbReBlockLocalNetwork, KeepsTheBlockLocalRunsOfEachTree)
{
    MOLP_DIE_INFO die("MDS20");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    const auto graph_of = [route](std::uint32_t from, std::uint32_t to) {
        return route->get_top_level_graph_from_edge(molp_router_gid(from), molp_router_gid(to));
    };
    // A block-local edge a -> b, and an edge x -> y of another graph.
    std::uint32_t a = 0, b = 0, x = 0, y = 0;
    // Separate flags are needed because 0 is itself a valid node number and cannot mean "not found
    // yet".
    bool blc_edge = false, other_edge = false;
    for (std::uint32_t n = 0; n < route->get_node_count() && !(blc_edge && other_edge); ++n) {
        // A node number may have no element; the loop condition below tests for null before it
        // reads the fan-outs.
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(molp_router_gid(n));
        for (int i = 0; e != nullptr && i < e->get_fanout_size(); ++i) {
            const std::uint32_t m = molp_gid_index(e->get_fanout(i));
            const int graph = graph_of(n, m);
            if (graph == MOLP_GRAPH_BLC && !blc_edge) {
                a = n;
                b = m;
                blc_edge = true;
            }
            // Edges of the general routing graph are passed over as well, so x -> y belongs to
            // some graph that is neither of the two.
            if (graph != MOLP_GRAPH_BLC && graph != MOLP_GRAPH_ROUTING && !other_edge) {
                x = n;
                y = m;
                other_edge = true;
            }
        }
    }
    const bool found = blc_edge && other_edge;
    // If either edge were missing, its ends would still be 0 and the trees built below would test
    // nothing useful.
    ASSERT_TRUE(found);
    // x -> y -> a -> b: the run starts at a (y and a need not be
    // neighbours: an edge of no graph is no block-local edge either).
    FOM::FOREST<int, int> routing;
    const int root = routing.append_root(int(x));
    // Read from the inside out: y goes below x, then a below y, then b below a.
    routing.append_child(routing.append_child(routing.append_child(root, int(y)), int(a)), int(b));
    // A second tree of the edge x -> y alone keeps nothing.
    routing.append_child(routing.append_root(int(x)), int(y));
    FOM::FOREST<int, int> blc;
    blc.append_root(7); // replaced
    krb_re_fill_block_local_network(*route, routing, blc);
    // Only a and b are left: x and y are on no block-local edge, and the old node 7 is gone.
    ASSERT_EQ(blc.num_nodes(), 2u);
    const int run = blc.first_root();
    EXPECT_EQ(blc.data(run), int(a));
    // A single root shows that the second tree left nothing behind, not even a lone node.
    EXPECT_EQ(blc.next_sibling(run), FOM::INVALID_ID);
    ASSERT_NE(blc.first_child(run), FOM::INVALID_ID);
    EXPECT_EQ(blc.data(blc.first_child(run)), int(b));
    EXPECT_TRUE(blc.is_leaf(blc.first_child(run)));
}
