// Removals through the stitched network reach the routing-element networks
// at commit.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using SN = KRB_RE_STITCHED_NETWORK_NODE;

std::set<int> krb_re_snm_elements(const FOM::FOREST<int, int>& network)
{
    std::set<int> out;
    for (int id : network) out.insert(network.data(id));
    return out;
}

// A driver feeding two inputs of a register: BLC routes 10 -> 11 -> {12,
// 13}, input a entering by 12 and input b by 13; FCD holds 20 -> 21, also
// into input b.
struct KRB_RE_SNM_WORLD {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* driver = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* sink = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    KRB_ATOM_ITERM* a = nullptr;
    KRB_ATOM_ITERM* b = nullptr;
    FOM::FOREST<int, int> blc, fcd;

    KRB_RE_SNM_WORLD()
    {
        netlist.add_node(driver);
        netlist.add_node(sink);
        KRB_ATOM_OTERM* o = driver->create_oterm_by_type(driver->get_type_info().outputs.front());
        a = sink->create_iterm_by_type(sink->get_type_info().ordered_inputs.at(0));
        b = sink->create_iterm_by_type(sink->get_type_info().ordered_inputs.at(1));
        o->insert_fanout(a);
        o->insert_fanout(b);
        const int r = blc.append_root(10), m = blc.append_child(r, 11);
        blc.append_child(m, 12);
        blc.append_child(m, 13);
        fcd.append_child(fcd.append_root(20), 21);
    }
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched() const
    {
        auto s = std::make_unique<KRB_RE_STITCHED_NETWORK>();
        const int root = s->append_root(SN::atom_output_port(driver->get_id(), 0, 0));
        const int m = s->append_child(s->append_child(root, SN::routing_element(10)), SN::routing_element(11));
        s->append_child(s->append_child(m, SN::routing_element(12)), SN::atom_input_port(sink->get_id(), static_cast<int>(a->get_port_type()), 0));
        s->append_child(s->append_child(m, SN::routing_element(13)), SN::atom_input_port(sink->get_id(), static_cast<int>(b->get_port_type()), 0));
        const int f = s->append_child(s->append_root(SN::routing_element(20)), SN::routing_element(21));
        s->append_child(f, SN::atom_input_port(sink->get_id(), static_cast<int>(b->get_port_type()), 0));
        return s;
    }
};

} // namespace

TEST(KrbReStitchedNetworkModifier, RemovesWhatLeadsOnlyToTheTerminal)
{
    KRB_RE_SNM_WORLD w;
    KRB_RE_STITCHED_NETWORK_MODIFIER modifier(w.stitched(), &w.blc, &w.fcd, nullptr);
    // Input b: 13 (11 still leads to a) and the whole FCD tree.
    EXPECT_EQ(modifier.remove_connectivity_for_iterm(w.b, nullptr), 3);
    EXPECT_EQ(modifier.get_pending_removals(), (std::vector<int>{13, 21, 20}));
    EXPECT_EQ(krb_re_snm_elements(w.blc), (std::set<int>{10, 11, 12, 13}));  // not before commit
    modifier.commit();
    EXPECT_EQ(krb_re_snm_elements(w.blc), (std::set<int>{10, 11, 12}));
    EXPECT_TRUE(w.fcd.empty());
    // A terminal done already, or one the network does not reach, removes nothing.
    EXPECT_EQ(modifier.remove_connectivity_for_iterm(w.b, nullptr), 0);
    EXPECT_EQ(modifier.remove_connectivity_for_iterm(nullptr, nullptr), 0);
    // Input a: everything up to the driver but the element kept.
    EXPECT_EQ(modifier.remove_connectivity_for_iterm(w.a, [](unsigned re) { return re == 10; }), 2);
    modifier.commit();
    EXPECT_EQ(krb_re_snm_elements(w.blc), (std::set<int>{10}));
}

TEST(KrbReStitchedNetworkModifier, WithoutNetworkOrRouteInfoNothingIsRemoved)
{
    KRB_RE_SNM_WORLD w;
    KRB_RE_STITCHED_NETWORK_MODIFIER modifier(&w.netlist, &w.blc, &w.fcd, nullptr, nullptr, nullptr);
    EXPECT_EQ(modifier.get_stitched_network(), nullptr);
    EXPECT_EQ(modifier.remove_connectivity_for_iterm(w.a, nullptr), 0);
    modifier.commit();
    EXPECT_EQ(krb_re_snm_elements(w.blc), (std::set<int>{10, 11, 12, 13}));
}
