#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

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

TEST(KrbReRouting, RoutingSwitchDefaultsOff)
{
    EXPECT_FALSE(KRB_RE_ROUTING_INI::use_krb_re_routing());
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
    EXPECT_TRUE(KRB_RE_ROUTING_INI::use_krb_re_routing());
    KRB_RE_ROUTING_INI::reset_for_test();
    EXPECT_FALSE(KRB_RE_ROUTING_INI::use_krb_re_routing());
}
