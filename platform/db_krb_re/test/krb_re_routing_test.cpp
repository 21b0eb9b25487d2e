#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

std::vector<int> data_of(const KRB_RE_ROUTING& routing, const std::vector<KRB_RE_ROUTING_NODE>& nodes)
{
    std::vector<int> out;
    for (const KRB_RE_ROUTING_NODE& n : nodes) out.push_back(routing.get_forest().data(n.get_id()));
    return out;
}

} // namespace

TEST(KrbReRouting, KeepsRootsAndChildrenInNodeOrderWhateverTheOrderOfAdding)
{
    KRB_RE_ROUTING routing;
    KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
    const KRB_RE_ROUTING_NODE b = modifier.append_root(20);
    modifier.append_root(30);
    modifier.append_root(10);
    modifier.append_root(25);
    EXPECT_EQ(data_of(routing, routing.get_roots()), (std::vector<int>{10, 20, 25, 30}));
    for (int child : {7, 3, 9, 5}) modifier.append_child(b, child);
    EXPECT_EQ(data_of(routing, routing.get_children(b)), (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(routing.size(), 8u);

    const KRB_RE_ROUTING_NODE child = routing.get_children(b).front();
    EXPECT_EQ(routing.get_parent(child), b);
    EXPECT_FALSE(routing.get_parent(b).is_valid());
    EXPECT_EQ(child.get_global_id(), molp_router_gid(3));
    EXPECT_TRUE(child.is_routing_element());

    // Erasing a subtree frees its nodes and keeps the rest in order.
    routing.erase(b);
    EXPECT_EQ(routing.size(), 3u);
    EXPECT_EQ(data_of(routing, routing.get_roots()), (std::vector<int>{10, 25, 30}));
    EXPECT_THROW(routing.erase(b), MSG_INTERNAL_ERROR_EXCEPTION);

    KRB_RE_ROUTING::FOREST copy;
    routing.copy_to_network(copy);
    KRB_RE_ROUTING other;
    KRB_RE_ROUTING_MODIFIER(&other, "copy").create_from_network(copy);
    EXPECT_EQ(data_of(other, other.get_roots()), (std::vector<int>{10, 25, 30}));
}

TEST(KrbReRouting, PlacesRootsAddedInAnyOrderInFewStepsEach)
{
    // A router hands over its nets in its own order: placing each root must
    // not walk the roots already there, and equal elements keep the order in
    // which they came. An erase made on the routing itself in between (a
    // freed slot reused by the next root) must not mislead the index.
    for (const int n : {2000, 20000}) {
        KRB_RE_ROUTING routing;
        KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        std::vector<KRB_RE_ROUTING_NODE> added;
        unsigned state = 12345;
        for (int i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            added.push_back(modifier.append_root(static_cast<int>((state >> 8) % unsigned(n / 2))));
            if (i == n / 2) routing.erase(added[std::size_t(n / 4)]);
        }
        const std::vector<KRB_RE_ROUTING_NODE> roots = routing.get_roots();
        ASSERT_EQ(roots.size(), std::size_t(n - 1));
        for (std::size_t r = 1; r < roots.size(); ++r) {
            const int a = routing.get_forest().data(roots[r - 1].get_id()), b = routing.get_forest().data(roots[r].get_id());
            ASSERT_LE(a, b);
            // Among equal elements, the later root is the later one added
            // (slots are reused only by the root right after the erase).
            if (a == b && roots[r].get_id() != added[std::size_t(n / 2 + 1)].get_id()) {
                ASSERT_LT(roots[r - 1].get_id(), roots[r].get_id());
            }
        }
        EXPECT_LE(modifier.get_root_steps(), std::size_t(4 * n)) << n << " roots";
    }
}

TEST(KrbReRouting, AttachesTerminalsToANetlistAndLetsGoOfThem)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* driver = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* sink = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    driver->set_instance_name("d");
    sink->set_instance_name("s");
    netlist.add_node(driver);
    netlist.add_node(sink);
    const DB_OUTPUT_PORT_TYPE out_port = driver->get_type_info().outputs.front();
    const DB_INPUT_PORT_TYPE in_port = sink->get_type_info().ordered_inputs.front();
    driver->create_oterm_by_type(out_port)->insert_fanout(sink->create_iterm_by_type(in_port));

    KRB_RE_ROUTING routing;
    {
        KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        const KRB_RE_ROUTING_NODE root = modifier.append_root(4);
        const KRB_RE_ROUTING_NODE wire = modifier.append_child(root, 11);
        const KRB_RE_ROUTING_NODE leaf = modifier.append_child(wire, 2);
        modifier.attach_term(root, {driver->get_id(), int(out_port), 0, true});
        modifier.attach_term(leaf, {sink->get_id(), int(in_port), 0, false});
        // A terminal of an atom the netlist lacks is counted, not attached.
        modifier.attach_term(leaf, {sink->get_id() + 1000, int(in_port), 0, false});
    }
    KRB_RE_NETLIST re_netlist;
    EXPECT_EQ(routing.attach_atom_netlist(&netlist, &re_netlist), 1);
    EXPECT_EQ(re_netlist.size(), 3u);
    EXPECT_EQ(re_netlist.find_node(molp_router_gid(4))->get_single_oterm(), driver->get_output_term_by_type(out_port));
    EXPECT_EQ(re_netlist.find_node(molp_router_gid(2))->get_single_iterm(), sink->get_input_term_by_type(in_port));
    EXPECT_EQ(re_netlist.find_node(molp_router_gid(11))->get_single_iterm(), nullptr);

    std::ostringstream dump;
    routing.debug_dump(dump);
    EXPECT_EQ(dump.str(), "net 0: 3 nodes\n  node 4 <- oterm d." + std::to_string(int(out_port)) +
                              "\n    node 11\n      node 2 -> iterm s." + std::to_string(int(in_port)) +
                              " -> iterm " + std::to_string(sink->get_id() + 1000) + "." + std::to_string(int(in_port)) +
                              "\n");

    // Detached, the elements stay and their terminals go; attaching again
    // finds them anew.
    routing.detach_atom_netlist();
    EXPECT_EQ(routing.get_atom_netlist(), nullptr);
    EXPECT_TRUE(re_netlist.has_nodes());
    EXPECT_EQ(re_netlist.find_node(molp_router_gid(4))->get_single_oterm(), nullptr);
    routing.attach_atom_netlist(&netlist, &re_netlist);
    EXPECT_EQ(re_netlist.find_node(molp_router_gid(4))->get_single_oterm(), driver->get_output_term_by_type(out_port));
    re_netlist.clear_all_data();
    EXPECT_FALSE(re_netlist.has_nodes());
}

// Ripping up one sink removes the elements that served only it: a branch
// of a shared tree up to the fork, a whole tree of one sink (its root and
// driver with it), nothing for a sink the routing does not hold.
TEST(KrbReRouting, RippingUpASinkRemovesWhatServedOnlyIt)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* driver = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    driver->set_instance_name("d");
    netlist.add_node(driver);
    const DB_OUTPUT_PORT_TYPE out_port = driver->get_type_info().outputs.front();
    KRB_ATOM_OTERM* out = driver->create_oterm_by_type(out_port);
    std::vector<KRB_ATOM_ITERM*> sinks;
    for (const char* name : {"s0", "s1", "s2", "s3"}) {
        KRB_ATOM_NODE* sink = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
        sink->set_instance_name(name);
        netlist.add_node(sink);
        sinks.push_back(sink->create_iterm_by_type(sink->get_type_info().ordered_inputs.front()));
        out->insert_fanout(sinks.back());
    }
    // Tree A: 4 -> 11 -> {2 (s0), 12 -> 3 (s1)}; tree B: 20 -> 21 (s2).
    KRB_RE_ROUTING routing;
    KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
    const KRB_RE_ROUTING_NODE a = modifier.append_root(4);
    const KRB_RE_ROUTING_NODE fork = modifier.append_child(a, 11);
    modifier.attach_term(modifier.append_child(fork, 2), KRB_RE_TERM_REF::of(*sinks[0]));
    modifier.attach_term(modifier.append_child(modifier.append_child(fork, 12), 3), KRB_RE_TERM_REF::of(*sinks[1]));
    modifier.attach_term(a, KRB_RE_TERM_REF::of(*out));
    const KRB_RE_ROUTING_NODE b = modifier.append_root(20);
    modifier.attach_term(b, KRB_RE_TERM_REF::of(*out));
    modifier.attach_term(modifier.append_child(b, 21), KRB_RE_TERM_REF::of(*sinks[2]));
    KRB_RE_NETLIST re_netlist;
    routing.attach_atom_netlist(&netlist, &re_netlist);

    const struct {
        int sink;
        int removed;
        std::vector<int> elements; // left, in forest order
    } cases[] = {
        {1, 2, {4, 11, 2, 20, 21}},
        {3, 0, {4, 11, 2, 20, 21}},
        {2, 2, {4, 11, 2}},
        {0, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sink);
        EXPECT_EQ(modifier.remove_connectivity_for_iterm(*sinks[std::size_t(c.sink)]), c.removed);
        std::vector<int> left;
        for (const KRB_RE_ROUTING_NODE& n : routing.nodes()) left.push_back(n.get_route_graph_id());
        EXPECT_EQ(left, c.elements);
        // The routing-element netlist follows.
        EXPECT_EQ(re_netlist.size(), c.elements.size());
    }
    // A new root still goes in its place after the rip-ups.
    modifier.append_root(7);
    EXPECT_EQ(routing.get_roots().size(), 1u);
}

TEST(KrbReRouting, RoutingSwitchDefaultsOff)
{
    EXPECT_FALSE(KRB_RE_ROUTING_INI::use_krb_re_routing());
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
    EXPECT_TRUE(KRB_RE_ROUTING_INI::use_krb_re_routing());
    KRB_RE_ROUTING_INI::reset_for_test();
    EXPECT_FALSE(KRB_RE_ROUTING_INI::use_krb_re_routing());
}

namespace {

// A port map that puts every port of every atom on the block port named
// after its port type and index, except for the ports it is told to move
// elsewhere; with EMPTY, it knows no block ports at all.
class TEST_PORT_MAP final : public J4H4_PORT_MAP_INTERFACE {
public:
    bool empty = false;
    std::map<std::uint32_t, std::string> moved; // atom -> block port of all its inputs

    J4H4_PORT_MAP_DB* get_port_map_db() const override { return nullptr; }
    std::vector<std::string> get_input_block_ports(std::uint32_t atom, DB_INPUT_PORT_TYPE type, unsigned index,
                                                   bool top_level) const override
    {
        EXPECT_TRUE(top_level);
        if (empty) return {};
        auto it = moved.find(atom);
        if (it != moved.end()) return {it->second};
        return {"blk:in" + std::to_string(int(type)) + "_" + std::to_string(index)};
    }
    std::vector<std::string> get_output_block_ports(std::uint32_t, DB_OUTPUT_PORT_TYPE type, unsigned index,
                                                    bool) const override
    {
        if (empty) return {};
        return {"blk:out" + std::to_string(int(type)) + "_" + std::to_string(index)};
    }
};

// A driver on site 100 feeding two registers on sites 200 and 300 over one
// routed tree: root 4 -> wire 11 -> leaves 2 (first sink) and 3 (second).
struct REROUTED_DESIGN {
    KRB_ATOM_NETLIST netlist;
    KRB_RE_ROUTING routing;
    KRB_RE_NETLIST re_netlist;
    KRB_ATOM_NODE* driver = nullptr;
    KRB_ATOM_NODE* sinks[2] = {};
    KRB_RE_ROUTING_NODE root, leaves[2];
    DB_OUTPUT_PORT_TYPE out_port{};
    DB_INPUT_PORT_TYPE in_port{};

    KRB_ATOM_NODE* add(KRB_ATOM_TYPE type, const char* name, std::uint32_t site)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_instance_name(name);
        atom->set_location(0, site);
        netlist.add_node(atom);
        return atom;
    }

    REROUTED_DESIGN()
    {
        driver = add(KRB_ATOM_LCELL_COMB_ENUM, "d", 100);
        sinks[0] = add(KRB_ATOM_FF_ENUM, "s0", 200);
        sinks[1] = add(KRB_ATOM_FF_ENUM, "s1", 300);
        out_port = driver->get_type_info().outputs.front();
        in_port = sinks[0]->get_type_info().ordered_inputs.front();
        KRB_ATOM_OTERM* o = driver->create_oterm_by_type(out_port);
        for (KRB_ATOM_NODE* s : sinks) o->insert_fanout(s->create_iterm_by_type(in_port));
        KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        root = modifier.append_root(4);
        const KRB_RE_ROUTING_NODE wire = modifier.append_child(root, 11);
        modifier.attach_term(root, {driver->get_id(), int(out_port), 0, true});
        for (int s = 0; s < 2; ++s) {
            leaves[s] = modifier.append_child(wire, 2 + s);
            modifier.attach_term(leaves[s], {sinks[s]->get_id(), int(in_port), 0, false});
        }
        routing.attach_atom_netlist(&netlist, &re_netlist);
    }

    // A new atom of ATOM's kind on ATOM's site that takes over its
    // connections; ATOM goes.
    KRB_ATOM_NODE* recreate(KRB_ATOM_NODE* atom, const char* name)
    {
        KRB_ATOM_NODE* fresh = add(atom->get_atom_type(), name, atom->get_location_index());
        for (KRB_ATOM_OTERM* o : atom->oterms())
            fresh->create_oterm_by_type(o->get_port_type(), o->get_literal_index())->adopt_fanouts(o);
        for (KRB_ATOM_ITERM* i : atom->iterms()) {
            KRB_ATOM_OTERM* source = i->get_source();
            KRB_ATOM_ITERM* mine = fresh->create_iterm_by_type(i->get_port_type(), i->get_literal_index());
            if (source != nullptr) {
                source->delete_fanout(i);
                source->insert_fanout(mine);
            }
        }
        netlist.delete_node(atom);
        delete atom;
        return fresh;
    }
};

} // namespace

TEST(KrbReRouting, ReattachesRoutingToTheTerminalsNowOnItsBlockPorts)
{
    // How the port map sees the first sink's replacement: on the same block
    // port, on another one, or not at all (then port type and index count).
    struct CASE {
        const char* name;
        bool map_empty;
        bool replacement_moved;
        int reattached, dropped;
    };
    for (const CASE& c : {CASE{"same block port", false, false, 2, 1}, CASE{"map knows none", true, false, 2, 1},
                          CASE{"another block port", false, true, 1, 2}}) {
        SCOPED_TRACE(c.name);
        REROUTED_DESIGN f;
        // The driver and the first sink are re-created on their sites; the
        // second sink leaves the net; an unconnected register on the second
        // sink's site must not take its place.
        KRB_ATOM_NODE* driver = f.recreate(f.driver, "d_new");
        KRB_ATOM_NODE* sink = f.recreate(f.sinks[0], "s0_new");
        driver->get_output_term_by_type(f.out_port)->delete_fanout(f.sinks[1]->get_input_term_by_type(f.in_port));
        f.add(KRB_ATOM_FF_ENUM, "bystander", 300)->create_iterm_by_type(f.in_port);

        TEST_PORT_MAP port_map;
        port_map.empty = c.map_empty;
        if (c.replacement_moved) port_map.moved[std::uint32_t(sink->get_id())] = "blk:elsewhere";
        KRB_RE_ROUTING_MODIFIER modifier(&f.routing, "update");
        const KRB_RE_ROUTING::REATTACH_COUNTS counts = modifier.detach_and_reattach_ports(&port_map);
        EXPECT_EQ(counts.kept, 0);
        EXPECT_EQ(counts.reattached, c.reattached);
        EXPECT_EQ(counts.dropped, c.dropped);

        // Every attachment points at a live terminal, the tree keeps its
        // elements and the element netlist follows.
        EXPECT_EQ(f.routing.size(), 4u);
        EXPECT_EQ(f.routing.get_terms(f.root),
                  (std::vector<KRB_RE_TERM_REF>{{driver->get_id(), int(f.out_port), 0, true}}));
        EXPECT_EQ(f.re_netlist.find_node(molp_router_gid(4))->get_single_oterm(),
                  driver->get_output_term_by_type(f.out_port));
        if (c.replacement_moved) {
            EXPECT_TRUE(f.routing.get_terms(f.leaves[0]).empty());
        } else {
            EXPECT_EQ(f.routing.get_terms(f.leaves[0]),
                      (std::vector<KRB_RE_TERM_REF>{{sink->get_id(), int(f.in_port), 0, false}}));
            EXPECT_EQ(f.re_netlist.find_node(molp_router_gid(2))->get_single_iterm(),
                      sink->get_input_term_by_type(f.in_port));
        }
        EXPECT_TRUE(f.routing.get_terms(f.leaves[1]).empty());
        EXPECT_EQ(f.re_netlist.find_node(molp_router_gid(3))->get_single_iterm(), nullptr);

        // Nothing changed since: a second run keeps everything.
        const KRB_RE_ROUTING::REATTACH_COUNTS again = modifier.detach_and_reattach_ports(&port_map);
        EXPECT_EQ(again.kept, c.reattached);
        EXPECT_EQ(again.reattached + again.dropped, 0);
    }
}

TEST(KrbReRouting, ReattachingNeedsAPortMapAndAnAttachedNetlist)
{
    REROUTED_DESIGN f;
    EXPECT_THROW(f.routing.detach_and_reattach_ports(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
    TEST_PORT_MAP port_map;
    f.routing.detach_atom_netlist();
    EXPECT_THROW(f.routing.detach_and_reattach_ports(&port_map), MSG_INTERNAL_ERROR_EXCEPTION);
}
