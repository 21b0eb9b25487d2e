// Neighbour searches, logic-cell questions, atom data kept beside the
// netlist and the whole-netlist helpers of the atom-utility library.
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_ram_util.h"
#include "db_hep/hep_util.h"
#include "db_hep/hep_virtual_io_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using krb_test::add_atom;
using krb_test::names;
using krb_test::wire;

// a -> w1 -> w2 (wire cells) -> r.DATA_IN; a -> inv -> r.ENA; carry chain
// c0 -> c1 -> c2.
struct CELLS {
    KRB_ATOM_NETLIST netlist;
    // The netlist owns these atoms; the pointers are only handles for the tests.
    KRB_ATOM_NODE *a, *w1, *w2, *inv, *r, *c0, *c1, *c2;
    CELLS()
    {
        netlist.set_own_all_nodes(true);
        a = add_atom(netlist, KRB_ATOM_FF_ENUM, "a");
        // The first mask argument is the number of inputs and the second the index of the one
        // passed through, so (2, 1) passes input B and (1, 0) passes input A. The port that gets
        // wired has to match that index.
        w1 = lut("w1", KRB_LUTMASK::imask(2, 1), a, DB_DATA_B);
        w2 = lut("w2", KRB_LUTMASK::imask(1, 0), w1, DB_DATA_A);
        // The same one-input mask with its bits flipped, which turns the wire into an inverter.
        inv = lut("inv", KRB_LUTMASK::imask(1, 0).inverted(), a, DB_DATA_A);
        r = add_atom(netlist, KRB_ATOM_FF_ENUM, "r");
        wire(w2, r, DB_DATA_IN);
        wire(inv, r, DB_ENA);
        c0 = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "c0");
        c1 = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "c1");
        c2 = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "c2");
        // c0 gets no carry input and c2 no carry output, which makes them the head and the tail of
        // the chain.
        c0->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(c1->create_iterm_by_type(DB_CARRY_IN));
        c1->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(c2->create_iterm_by_type(DB_CARRY_IN));
    }
    // Creates a cell and wires its only driven input at once, so the driving atom must exist
    // first; the constructor therefore builds from source to sink.
    KRB_ATOM_NODE* lut(const char* name, const KRB_LUTMASK& mask, KRB_ATOM_NODE* from, DB_INPUT_PORT_TYPE port)
    {
        KRB_ATOM_NODE* cell = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, name);
        cell->set_sum_lutmask(mask, false);
        wire(from, cell, port);
        return cell;
    }
};

// The searches start from one terminal and return its neighbour, with optional wire skipping and
// an optional filter; each expectation can be traced on the drawing above the fixture.
TEST(HepAtomUtil, NeighbourSearches)
{
    CELLS c;
    const auto hier = KRB_TRAVERSE::HIERARCHICAL;
    // With skipping off the direct driver w2 is returned; with skipping on the search passes w2
    // and w1 and ends at the register a.
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_iterm(c.r, DB_DATA_IN, 0, false, nullptr, hier), c.w2);
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_iterm(c.r, DB_DATA_IN, 0, true, nullptr, hier), c.a);
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_iterm(c.r, DB_ENA, 0, true, nullptr, hier), c.inv);  // not a wire
    // An unconnected port is a normal case that gives null, not an error.
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_iterm(c.r, DB_CLK, 0, false, nullptr, hier), nullptr);
    auto is_ff = [](const KRB_ATOM_NODE* atom) { return atom->is_ff(); };
    // The filter judges the neighbour that was found and does not extend the search: w2 is no
    // register, so the result is null even though the register a lies behind it.
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_iterm(c.r, DB_DATA_IN, 0, false, is_ff, hier), nullptr);
    const DB_OUTPUT_PORT_TYPE q = c.a->get_preferred_oterm()->get_port_type();
    // a drives both w1 and inv. Without a filter the answer is w1, which was wired first; with one
    // the search goes on to the sink that matches.
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_oterm(c.a, q, 0, nullptr, hier), c.w1);
    auto is_inv = [&](const KRB_ATOM_NODE* atom) { return atom == c.inv; };
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_atom_oterm(c.a, q, 0, is_inv, hier), c.inv);
    // Here the sink's port type selects the neighbour: inv feeds r only at DB_ENA, so asking for
    // DB_DATA_IN finds nothing.
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_oterm_iterm(c.inv, DB_ENA, nullptr, hier), c.r);
    EXPECT_EQ(HEP_ATOM_UTIL::get_atom_via_oterm_iterm(c.inv, DB_DATA_IN, nullptr, hier), nullptr);
    std::vector<KRB_ATOM_NODE*> found;
    // w1 and inv are both logic cells driven by a, but only inv is driven at input A, so the port
    // type decides.
    HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(c.a, q, DB_DATA_A, KRB_ATOM_BASIC_TYPE_LCELL_COMB, found, hier);
    EXPECT_EQ(names(found), (std::vector<std::string>{"inv"}));
    // Emptied so that the next comparison cannot pick up inv from the search before.
    found.clear();
    // With -1 in place of an atom type the port alone selects the sink, here w1 at input B.
    HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(c.a, q, DB_DATA_B, -1, found, hier);
    EXPECT_EQ(names(found), (std::vector<std::string>{"w1"}));
    // A chain is listed from head to tail whichever member is asked, once
    // even when it closes on itself.
    for (KRB_ATOM_NODE* member : {c.c0, c.c1, c.c2}) {
        std::vector<KRB_ATOM_NODE*> chain;
        HEP_LCELL_UTIL::get_atoms_in_chain(member, chain);
        EXPECT_EQ(names(chain), (std::vector<std::string>{"c0", "c1", "c2"})) << member->get_string_hpath();
        EXPECT_TRUE(HEP_LCELL_UTIL::is_atom_part_of_chain(member));
    }
    // Joins the tail back to the head, so no member is without a carry input and a walk that waits
    // for a free end would never stop.
    c.c2->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(c.c0->create_iterm_by_type(DB_CARRY_IN));
    std::vector<KRB_ATOM_NODE*> loop;
    HEP_LCELL_UTIL::get_atoms_in_chain(c.c1, loop);
    // Only the size is compared, because a closed chain has no natural first member.
    EXPECT_EQ(loop.size(), 3u);
    EXPECT_FALSE(HEP_LCELL_UTIL::is_atom_part_of_chain(c.w1));
}

// The questions are answered from the mask and the driven inputs together, so the test changes
// each in turn and asks again.
TEST(HepLcellUtil, WiresInvertersAndConstants)
{
    CELLS c;
    EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_wire_lut(c.w1));  // input B of a two-input mask
    // The terminal that carries the signal is B, the input the mask passes, not simply the first
    // input of the cell.
    EXPECT_EQ(HEP_LCELL_UTIL::get_wire_lut_iterm(c.w1), c.w1->get_input_term_by_type(DB_DATA_B));
    EXPECT_FALSE(HEP_LCELL_UTIL::atom_is_inverter_lut(c.w1));
    EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_inverter_lut(c.inv));
    EXPECT_EQ(HEP_LCELL_UTIL::get_inverter_lut_iterm(c.inv), c.inv->get_input_term_by_type(DB_DATA_A));
    EXPECT_FALSE(HEP_LCELL_UTIL::atom_is_wire_lut(c.r));
    // A second driven input makes it no wire.
    wire(c.a, c.w1, DB_DATA_A);
    // The mask still ignores input A, so it is the extra connection alone that changes the answer.
    EXPECT_FALSE(HEP_LCELL_UTIL::atom_is_wire_lut(c.w1));

    // Router-made wires are passed to reach the real input.
    c.w2->set_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
    KRB_ATOM_ITERM* data = c.r->get_input_term_by_type(DB_DATA_IN);
    EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_router_created_wire(c.w2));
    // From r the search steps back over w2 and stops at w2's own input, because the driver of that
    // input, w1, is not marked as router-made.
    EXPECT_EQ(HEP_LCELL_UTIL::get_iterm_from_non_router_created_wire(data), c.w2->get_input_term_by_type(DB_DATA_A));
    // inv is not router-made, so nothing is passed and the terminal that was asked about comes
    // back.
    EXPECT_EQ(HEP_LCELL_UTIL::get_iterm_from_non_router_created_wire(c.r->get_input_term_by_type(DB_ENA)),
              c.r->get_input_term_by_type(DB_ENA));

    // c0 and c1 become constants through their masks, whatever their carry connections; c2 is left
    // without a mask for comparison.
    c.c0->set_sum_lutmask(KRB_LUTMASK::get_gnd_mask(4), false);
    c.c1->set_sum_lutmask(KRB_LUTMASK::get_vcc_mask(4), false);
    EXPECT_TRUE(HEP_LCELL_UTIL::node_is_comb_gnd(c.c0));
    EXPECT_TRUE(HEP_LCELL_UTIL::oterm_is_comb_gnd(c.c0->get_preferred_oterm()));
    EXPECT_TRUE(HEP_LCELL_UTIL::oterm_is_comb_vcc(c.c1->get_preferred_oterm()));
    EXPECT_FALSE(HEP_LCELL_UTIL::oterm_is_comb_vcc(c.c0->get_preferred_oterm()));
    EXPECT_FALSE(HEP_LCELL_UTIL::node_is_comb_gnd(c.c2));  // no mask yet

    // New wire and inverter cells take over the sink.
    ZAL_NAMESPACE ns("top");
    ZAL_INSTANCE_NAME* name = ns.create_instance_name_from_path("r~wire");
    // The sink was driven by w2 until now. The new cell is put between a's output and that sink,
    // so the sink has to change its source.
    KRB_ATOM_NODE* made = HEP_LCELL_UTIL::create_wire_lcell_atom(DEV_FAMILY_KORVEL, name, nullptr,
                                                                 c.a->get_preferred_oterm(), data, &c.netlist);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_wire_lut(made));
    EXPECT_EQ(data->get_source()->get_node(), made);
    // No sink is given this time: the inverter is driven by the new wire cell and its output stays
    // open.
    KRB_ATOM_NODE* inverter = HEP_LCELL_UTIL::create_inverter_lcell_atom(
        DEV_FAMILY_KORVEL, ns.create_instance_name_from_path("r~inv"), nullptr, made->get_preferred_oterm(), nullptr,
        &c.netlist);
    ASSERT_NE(inverter, nullptr);
    EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_inverter_lut(inverter));
    EXPECT_EQ(HEP_LCELL_UTIL::create_wire_lcell_atom(DEV_FAMILY_LORMA, name, nullptr, nullptr, nullptr, &c.netlist),
              nullptr);
    // Moving a sink touches the terminals on both sides; an empty string means the netlist found
    // them in agreement. It is asked before the new atoms are taken out again.
    EXPECT_EQ(krb_test::check_consistency(c.netlist), "");
    c.netlist.delete_node(made);  // its name belongs to the namespace that goes first
    // delete_node() only takes the atom out of the netlist, so it must be freed here.
    delete made;
    c.netlist.delete_node(inverter);
    delete inverter;
}

// Slice and latch data live beside the netlist in static storage, looked up by atom, and for
// slices by output as well.
TEST(HepAtomData, SlicesAndLatchesAreKeptPerAtom)
{
    // Clears what earlier tests in the same process may have stored.
    HEP_RAM_UTIL::reset_for_test();
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* ram = add_atom(netlist, KRB_ATOM_MIRADONTE_RAM_BLOCK_ENUM, "ram");
    // Two outputs on one RAM, of which only the second gets a slice, show that the data is kept
    // per output.
    KRB_ATOM_OTERM* q0 = ram->create_oterm_by_type(DB_PORT_A_DATA_OUT, 0);
    KRB_ATOM_OTERM* q1 = ram->create_oterm_by_type(DB_PORT_A_DATA_OUT, 1);
    KRB_ATOM_NODE* cell = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "cell");
    KRB_RAM_SLICE_INFO slice;
    slice.mif_file = "init.mif";
    slice.logical_width = 8;
    slice.bit_number = 1;
    ASSERT_TRUE(HEP_RAM_UTIL::set_slice_info(ram, q1, slice));
    KRB_RAM_SLICE_INFO back;
    ASSERT_TRUE(HEP_RAM_UTIL::get_slice_info(ram, q1, &back));
    EXPECT_EQ(back.mif_file, "init.mif");
    EXPECT_EQ(back.bit_number, 1u);
    // An output without stored data gives false, although its sibling on the same atom has some.
    EXPECT_FALSE(HEP_RAM_UTIL::get_slice_info(ram, q0, &back));
    EXPECT_FALSE(HEP_RAM_UTIL::set_slice_info(cell, cell->get_preferred_oterm(), slice));  // no RAM
    EXPECT_FALSE(HEP_RAM_UTIL::set_slice_info(ram, cell->get_preferred_oterm(), slice));   // not its output

    KRB_ATOM_LATCH_INFO latch;
    latch.flags = KRB_ATOM_LATCH_INFO::FLAG_LATCH | KRB_ATOM_LATCH_INFO::FLAG_LATCH_HEAD;
    latch.enable = DB_DATA_C;
    ASSERT_TRUE(hep_set_atom_latch_info(cell, latch));
    KRB_ATOM_LATCH_INFO read;
    ASSERT_TRUE(hep_get_atom_latch_info(cell, &read));
    EXPECT_TRUE(read.is_latch_head());
    EXPECT_EQ(read.enable, DB_DATA_C);
    // Latch data is accepted for the logic cell and refused for the RAM, the reverse of the slice
    // data above.
    EXPECT_FALSE(hep_set_atom_latch_info(ram, latch));
    // The same call drops either kind of data: the latch record of the cell and the slice record
    // of the RAM. Both atoms still exist, so the lookups below fail for lack of data alone.
    HEP_RAM_UTIL::forget_atom(cell);
    HEP_RAM_UTIL::forget_atom(ram);
    EXPECT_FALSE(hep_get_atom_latch_info(cell, &read));
    EXPECT_FALSE(HEP_RAM_UTIL::get_slice_info(ram, q1, &back));
}

TEST(HepUtil, NamesJtagPinsAndVirtualPins)
{
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* a = add_atom(netlist, KRB_ATOM_FF_ENUM, "a");
    KRB_ATOM_NODE* pad = add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, "tck");
    EXPECT_EQ(HEP_UTIL::find_atom_by_name(&netlist, "tck"), pad);
    EXPECT_EQ(HEP_UTIL::find_atom_by_name(&netlist, "nope"), nullptr);
    // These checks return nothing and signal a duplicate by an exception, so with distinct names
    // plain calls are the whole test.
    HEP_UTIL::check_duplicate_atom_names(&netlist);
    HEP_UTIL::check_duplicate_oterm_names(&netlist);
    // Selects the family's attribute interface, which must happen before lof_current_interface()
    // is used below.
    lof_init_for(DEV_FAMILY_KORVEL);
    EXPECT_FALSE(HEP_UTIL::is_jtag_pin(pad));
    lof_current_interface()->set_bool_data(pad, LOF_BOOL_IO_JTAG_PIN, true);
    EXPECT_TRUE(HEP_UTIL::is_jtag_pin(pad));
    bool flag = false;
    int number = 0;
    EXPECT_TRUE(hep_lof_get_bool_data(pad, LOF_BOOL_IO_JTAG_PIN, &flag) && flag);
    // False means that no value was stored, which a caller can tell apart from a stored zero.
    EXPECT_FALSE(hep_lof_get_int_data(pad, LOF_INT_IO_OUTPUT_LOAD, &number));
    lof_current_interface()->set_int_data(pad, LOF_INT_IO_OUTPUT_LOAD, 4);
    EXPECT_TRUE(hep_lof_get_int_data(pad, LOF_INT_IO_OUTPUT_LOAD, &number) && number == 4);
    // An attribute number out of range is answered with false, not with an internal error.
    EXPECT_FALSE(hep_lof_get_int_data(pad, -1, &number));
    // A second atom named "a" makes both the atom names and the output names collide.
    KRB_ATOM_NODE* twin = add_atom(netlist, KRB_ATOM_FF_ENUM, "a");
    // Caught by hand because the condition text, which names the duplicate, is compared as well.
    try {
        HEP_UTIL::check_duplicate_atom_names(&netlist);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "Duplicate atom name a");
    }
    EXPECT_THROW(HEP_UTIL::check_duplicate_oterm_names(&netlist), MSG_INTERNAL_ERROR_EXCEPTION);
    // The attributes are held by the interface and not by the atom, so they are cleared while the
    // pad still exists.
    lof_current_interface()->clear_data(pad);
    {
        MSG_CAPTURE capture;
        for (int divisor : {1, 2, 64, 256}) EXPECT_TRUE(HEP_UTIL::check_crc_clock_divisor(divisor, nullptr)) << divisor;
        EXPECT_TRUE(capture.messages.empty());
        // One value for each way to fail: zero, not a power of two, above 256, and negative. Each
        // gives one message, hence the count of four.
        for (int divisor : {0, 3, 512, -1}) EXPECT_FALSE(HEP_UTIL::check_crc_clock_divisor(divisor, a)) << divisor;
        ASSERT_EQ(capture.messages.size(), 4u);
        EXPECT_EQ(capture.messages[0].text, "CRC clock divisor 0 is not supported: it must be a power of two from 1 to 256");
    }
    (void)a;
    (void)twin;

    ZAL_NAMESPACE ns("top");
    ZAL_INSTANCE_NAME* on = ns.create_instance_name_from_path("u|on");
    ZAL_INSTANCE_NAME* off = ns.create_instance_name_from_path("u|off");
    ZAL_INSTANCE_NAME* dflt = ns.create_instance_name_from_path("u|dflt");
    auto assign = [&](const char* target, const char* value, bool is_default) {
        ZAL_CREATE_ASGN_INFO info(25, 2004, value);
        info.target_text = target;
        // Bit 9 marks the assignment as a default and not as one made by the user.
        if (is_default) info.flags = 1u << 9;
        ns.create_assignment(info);
    };
    // The mixed-case value is deliberate: "On" must count the same as "ON".
    assign("u|on", "On", false);
    assign("u|off", "OFF", false);
    assign("u|dflt", "ON", true);
    // Resolves the three targets to their instance names, one assignment each, before the names
    // are asked.
    ASSERT_EQ(ns.post_process_wildcard(true), 3);
    EXPECT_TRUE(HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(on));
    EXPECT_FALSE(HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(off));
    // The value is ON, but a default does not count as a user's assignment.
    EXPECT_FALSE(HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(dflt));
    EXPECT_FALSE(HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(nullptr));
}

} // namespace
