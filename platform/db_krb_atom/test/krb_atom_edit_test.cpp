// Edits of the atom netlist keep drivers and fan-out lists in step.
#include "krb_atom_test_fixture.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

using namespace krb_test;

namespace {

// The initialisers run in declaration order, so the netlist must come before the atoms and the
// atoms before the wires that use them. At the start src drives a, b and d in that order, and alt
// drives nothing.
struct CHAIN {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* src = add_atom(netlist, KRB_ATOM_FF_ENUM, "src");
    KRB_ATOM_NODE* alt = add_atom(netlist, KRB_ATOM_FF_ENUM, "alt");
    KRB_ATOM_NODE* lut = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    KRB_ATOM_NODE* dst = add_atom(netlist, KRB_ATOM_FF_ENUM, "dst");
    KRB_ATOM_ITERM* a = wire(src, lut, DB_DATA_A);
    KRB_ATOM_ITERM* b = wire(src, lut, DB_DATA_B);
    KRB_ATOM_ITERM* d = wire(src, dst, DB_DATA_IN);
};

TEST(KrbAtomEdit, ConnectionsAreSeenFromBothSidesInOrder)
{
    CHAIN c;
    KRB_ATOM_OTERM* out = c.src->get_preferred_oterm();
    // The list has one entry for each terminal, not for each atom, so lut appears twice.
    EXPECT_EQ(fanout_names(out, KRB_TRAVERSE::LOCAL), (std::vector<std::string>{"lut", "lut", "dst"}));
    EXPECT_EQ(out->get_first_fanout(), c.a);
    EXPECT_EQ(c.a->get_next_fanout(), c.b);
    EXPECT_EQ(c.d->get_prev_fanout(), c.b);
    EXPECT_EQ(c.d->get_source(), out);
    EXPECT_TRUE(krb_is_connected(out));
    EXPECT_TRUE(krb_is_connected(c.d));
    EXPECT_EQ(c.lut->get_number_of_non_constant_fanin(), 2);
    EXPECT_EQ(check_consistency(c.netlist), "");

    // Connecting a driven terminal elsewhere takes it from its old driver.
    c.alt->get_preferred_oterm()->insert_fanout(c.b);
    // Three terminals less the moved b leaves two, and a must now link straight to d.
    EXPECT_EQ(out->get_number_of_fanout(), 2);
    EXPECT_EQ(c.b->get_source(), c.alt->get_preferred_oterm());
    EXPECT_EQ(c.a->get_next_fanout(), c.d);
    EXPECT_EQ(check_consistency(c.netlist), "");
}

TEST(KrbAtomEdit, DisconnectLeavesTheStateAsked)
{
    struct CASE {
        KRB_NET_ITERM::CONNECT_STATE state;
        bool vcc, gnd;
    } cases[] = {
        {KRB_NET_ITERM::DISCONNECT, false, false},
        {KRB_NET_ITERM::GND, false, true},
        {KRB_NET_ITERM::VCC, true, false},
    };
    // Each state gets a fresh chain, and b is the middle entry of the list, so the links on both
    // sides of it have to be closed.
    for (const CASE& k : cases) {
        CHAIN c;
        c.src->get_preferred_oterm()->delete_fanout(c.b, k.state);
        EXPECT_FALSE(c.b->is_connected()) << k.state;
        EXPECT_EQ(c.b->is_vcc(), k.vcc) << k.state;
        EXPECT_EQ(c.b->is_gnd(), k.gnd) << k.state;
        EXPECT_EQ(fanout_names(c.src->get_preferred_oterm(), KRB_TRAVERSE::LOCAL),
                  (std::vector<std::string>{"lut", "dst"}));
        EXPECT_EQ(check_consistency(c.netlist), "") << k.state;
    }
    // A tie replaces the driver; a driver replaces the tie.
    CHAIN c;
    // Tying d drops it from src's list, which goes from three terminals to two.
    c.d->set_logical_vcc();
    EXPECT_TRUE(c.d->is_logical_vcc());
    EXPECT_FALSE(c.d->is_connected());
    EXPECT_EQ(c.src->get_preferred_oterm()->get_number_of_fanout(), 2);
    c.d->insert_fanin(c.alt->get_preferred_oterm());
    EXPECT_FALSE(c.d->is_vcc_or_gnd());
    EXPECT_EQ(check_consistency(c.netlist), "");
}

// Timing maps only used inputs: an input any pass wires to a driver (a new
// one, a tied one, one taken from another driver) is used from then on; a
// terminal that only changes driver through adopt_fanouts keeps its flag.
TEST(KrbAtomEdit, AWiredInputIsUsed)
{
    CHAIN c;
    KRB_ATOM_OTERM* alt = c.alt->get_preferred_oterm();
    // A terminal that is only created starts out unused.
    KRB_ATOM_ITERM* made = c.lut->create_iterm_by_type(DB_DATA_C, 0);
    EXPECT_FALSE(made->is_used());
    made->insert_fanin(alt);
    EXPECT_TRUE(made->is_used());

    KRB_ATOM_ITERM* tied = c.lut->create_iterm_by_type(DB_DATA_D, 0);
    // A constant tie does not count as use; the flag changes only when a driver takes the tied
    // terminal over, which also clears the tie.
    tied->set_gnd();
    EXPECT_FALSE(tied->is_used());
    alt->insert_fanout(tied);
    EXPECT_TRUE(tied->is_used());
    EXPECT_FALSE(tied->is_gnd());

    // The flag is cleared by hand so that the check below can only pass if insert_fanout sets it
    // again.
    c.b->set_used(false);
    alt->insert_fanout(c.b);
    EXPECT_TRUE(c.b->is_used());

    c.d->set_used(false);
    alt->adopt_fanouts(c.src->get_preferred_oterm());
    EXPECT_EQ(c.d->get_source(), alt);
    EXPECT_FALSE(c.d->is_used());
    EXPECT_EQ(check_consistency(c.netlist), "");
}

TEST(KrbAtomEdit, AdoptFanoutsMovesTheWholeListInOrder)
{
    CHAIN c;
    KRB_ATOM_OTERM* from = c.src->get_preferred_oterm();
    KRB_ATOM_OTERM* to = c.alt->get_preferred_oterm();
    // Gives the receiving terminal a fan-out of its own, so the test shows that adopted entries
    // are appended: one plus three makes four, with extra still first and d last.
    KRB_ATOM_ITERM* extra = wire(c.alt, c.lut, DB_DATA_C);
    to->adopt_fanouts(from);
    EXPECT_FALSE(from->has_fanout());
    EXPECT_EQ(to->get_number_of_fanout(), 4);
    EXPECT_EQ(to->get_first_fanout(), extra);
    EXPECT_EQ(to->get_last_local_fanout(), c.d);
    EXPECT_EQ(c.a->get_source(), to);
    EXPECT_EQ(check_consistency(c.netlist), "");
    // A terminal that is not in the fan-out cannot be deleted from it.
    EXPECT_THROW(from->delete_fanout(c.a), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(KrbAtomEdit, DeletingAnAtomDisconnectsBothSides)
{
    CHAIN c;
    KRB_ATOM_ITERM* lut_from_alt = wire(c.alt, c.lut, DB_DATA_C);
    KRB_ATOM_ITERM* dst_from_lut = wire(c.lut, c.dst, DB_ENA);
    // Frees the atom together with its terminals, so c.a, c.b and lut_from_alt must not be
    // followed afterwards. The terminal dst_from_lut belongs to dst and survives without a driver.
    delete c.lut;  // drives dst, is driven by src and alt
    EXPECT_EQ(c.netlist.size(), 3);
    EXPECT_EQ(c.netlist.get_atom("lut"), nullptr);
    EXPECT_FALSE(dst_from_lut->is_connected());
    EXPECT_EQ(c.dst->get_input_term_by_type(DB_ENA), dst_from_lut);
    EXPECT_EQ(fanout_names(c.src->get_preferred_oterm(), KRB_TRAVERSE::LOCAL), (std::vector<std::string>{"dst"}));
    EXPECT_FALSE(c.alt->get_preferred_oterm()->has_fanout());
    EXPECT_EQ(check_consistency(c.netlist), "");
    (void)lut_from_alt;
}

TEST(KrbAtomEdit, RemovedAtomsKeepConnectionsUntilFreed)
{
    CHAIN c;
    // Takes the atom out of the netlist without freeing it; its two terminals stay in src's
    // fan-out, which therefore still counts three.
    c.netlist.delete_node(c.lut);
    EXPECT_EQ(c.lut->get_parent_netlist(), nullptr);
    EXPECT_EQ(c.src->get_preferred_oterm()->get_number_of_fanout(), 3);
    KRB_ATOM_NETLIST other;
    other.add_node(c.lut);
    EXPECT_EQ(c.lut->get_parent_netlist(), &other);
    EXPECT_EQ(other.get_atom("lut"), c.lut);

    // Flagged atoms go, and are freed by the netlist that owns them.
    c.dst->set_flags(KRB_ATOM_FLAG_DELETE);
    EXPECT_EQ(c.netlist.delete_flagged_nodes(), 1);
    // Four atoms at first, less lut, which moved to the other netlist, and dst, which was flagged,
    // leaves src and alt.
    EXPECT_EQ(c.netlist.size(), 2);
    EXPECT_EQ(fanout_names(c.src->get_preferred_oterm(), KRB_TRAVERSE::LOCAL),
              (std::vector<std::string>{"lut", "lut"}));

    // A working collection lists atoms without becoming their parent.
    KRB_ATOM_NETLIST work;
    // Has to be set before add_node, or the collection would take src over as its parent.
    work.set_own_all_nodes(false);
    work.add_node(c.src);
    EXPECT_EQ(c.src->get_parent_netlist(), &c.netlist);
    c.src->set_flags(KRB_ATOM_FLAG_DELETE);
    // The count covers atoms dropped from the collection; src itself stays alive and listed in its
    // own netlist.
    EXPECT_EQ(work.delete_flagged_nodes(), 1);
    EXPECT_EQ(c.netlist.get_atom("src"), c.src);
    EXPECT_EQ(check_consistency(c.netlist), "");
}

TEST(KrbAtomEdit, TerminalSlotsAndReplacement)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* ff = add_atom(n, KRB_ATOM_FF_ENUM, "ff");
    KRB_ATOM_NODE* drv = add_atom(n, KRB_ATOM_FF_ENUM, "drv");
    // Ordered ports go to their slot whatever the order they come in.
    KRB_ATOM_ITERM* clk = ff->create_iterm_by_type(DB_CLK);
    KRB_ATOM_ITERM* data = ff->create_iterm_by_type(DB_DATA_IN);
    KRB_ATOM_ITERM* extra = ff->create_input_term(DB_PORT_A_ADDRESS);
    ff->insert_unordered_fanin_term(extra);
    std::vector<KRB_ATOM_ITERM*> order(ff->begin_iterm(), ff->end_iterm());
    // The data input comes first although clk was created before it, and the unordered terminal
    // follows the ordered ones.
    EXPECT_EQ(order, (std::vector<KRB_ATOM_ITERM*>{data, clk, extra}));
    EXPECT_EQ(ff->get_input_port_number(DB_CLK), 1);
    EXPECT_EQ(ff->get_input_port_number(DB_PORT_A_ADDRESS), ff->get_ordered_input_count());
    // The CLK slot is already taken, so the call below throws and this terminal is never attached;
    // the unique_ptr frees it.
    std::unique_ptr<KRB_ATOM_ITERM> second_clk(ff->create_input_term(DB_CLK));
    EXPECT_THROW(ff->set_input_term_by_type(second_clk.get(), DB_CLK, 0), MSG_INTERNAL_ERROR_EXCEPTION);

    // Replacing a driven terminal disconnects and deletes the old one.
    drv->get_preferred_oterm()->insert_fanout(clk);
    KRB_ATOM_ITERM* clk2 = ff->create_input_term(DB_CLK);
    // The old clk is deleted here, so that pointer must not be used any more.
    ff->replace_input_term_by_type(clk2);
    EXPECT_EQ(ff->get_input_term_by_type(DB_CLK), clk2);
    EXPECT_FALSE(drv->get_preferred_oterm()->has_fanout());
    EXPECT_EQ(*ff->begin_iterm(), data);

    // A terminal deleted on its own leaves its atom and its driver.
    drv->get_preferred_oterm()->insert_fanout(data);
    delete data;
    EXPECT_EQ(ff->get_input_term_by_type(DB_DATA_IN), nullptr);
    EXPECT_FALSE(drv->get_preferred_oterm()->has_fanout());
    // What remains is clk2 and extra.
    EXPECT_EQ(ff->get_num_iterms(), 2);
    EXPECT_EQ(check_consistency(n), "");
}

TEST(KrbAtomEdit, AssimilateTakesOverEveryAtom)
{
    auto old = std::make_unique<KRB_ATOM_NETLIST>();
    KRB_ATOM_NODE* a = add_atom(*old, KRB_ATOM_FF_ENUM, "a");
    KRB_ATOM_NODE* b = add_atom(*old, KRB_ATOM_LCELL_COMB_ENUM, "b");
    wire(a, b, DB_DATA_A);
    KRB_ATOM_NETLIST keeper;
    // The old netlist gives up ownership before the hand-over, because it is destroyed two lines
    // later while a and b must live on in keeper.
    old->set_own_all_nodes(false);
    keeper.assimilate(old.get());
    old.reset();
    EXPECT_EQ(keeper.size(), 2);
    EXPECT_EQ(a->get_parent_netlist(), &keeper);
    EXPECT_EQ(keeper.get_atom("b"), b);
    keeper.delete_node(a);  // the list positions moved along
    EXPECT_EQ(walk(keeper, KRB_TRAVERSE::LOCAL), (std::vector<std::string>{"b"}));
    // No netlist holds a after delete_node, so the test frees it, and that must also disconnect
    // the input it drove on b.
    delete a;
    EXPECT_FALSE(b->get_input_term_by_type(DB_DATA_A)->is_connected());
}

} // namespace
