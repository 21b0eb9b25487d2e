/*
 * Checks the numeric status check_tappable_flag_for_pins gives for an I/O atom's output, the text
 * for such a status, and the yes-or-no answer of catch_tappable_mistakes_in_wysiwyg. The pin tests
 * set direction bits, pad items and LOF attributes through one fixture, then ask about output 7 or
 * 9. A check can change the pin it looks at, so the order of calls within a test matters. The LOF
 * interface is global and outlives a fixture. The last test runs a table of atoms, each in its own
 * netlist, under a netsounder whose family code is set per row.
 */
#include "fitter/gande/gande_netsounder_impl.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_pad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives all pins of a test the same pad, so a case controls the pad side by setting items on
// `pad`. Such a change also affects pins that were created and checked earlier.
class PADDED_NETSOUNDER : public GANDE_NETSOUNDER_IMPL {
public:
    using GANDE_NETSOUNDER_IMPL::GANDE_NETSOUNDER_IMPL;
    DEV_PAD pad{3};

protected:
    const DEV_PAD* get_pin_pad(KRB_ATOM_NODE*) const override { return &pad; }
};

// Declaration order matters: netsounder is built from the addresses of netlist and chip, so both
// must stand before it and, being destroyed in reverse order, outlive it. The chip starts without
// netsounder info; a test that expects a conversion calls initialize_netsounder_info() first.
struct PINS {
    ZAL_NAMESPACE ns{"top"};
    KRB_ATOM_NETLIST netlist;
    KRB_CHIP_DB_ENTRY chip;
    PADDED_NETSOUNDER netsounder{&netlist, &chip};

    // A pin with direction bits BITS, a data input, and its pad (7) and
    // combinational (9) outputs.
    KRB_ATOM_NODE* pin(const std::string& name, const std::vector<int>& bits,
                       KRB_ATOM_TYPE type = KRB_ATOM_QZV_IO_ENUM)
    {
        KRB_ATOM_NODE* node = KRB_ATOM_FACTORY::create_node(type, false);
        node->set_instance_name(ns.get_root()->create_child(name));
        for (int bit : bits) node->set_bit(bit);
        if (LOF_INTERFACE* lof = lof_current_interface()) {
            // Explicitly unset: attributes are kept by atom address.
            lof->set_int_data(node, LOF_INT_IO_DQS_PERIOD, 0);
            // Period 0 and -1 for the other three mean not set. The DQS table below uses the same
            // values to switch an attribute off.
            lof->set_int_data(node, LOF_INT_IO_DQS_PHASE_SHIFT, -1);
            lof->set_int_data(node, LOF_INT_IO_DQS_DELAY_SETTING, -1);
            lof->set_enum_data(node, LOF_ENUM_IO_PIN_KIND, -1);
        }
        node->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(20));
        node->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7));
        node->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9));
        netlist.add_node(node);
        return node;
    }
    // The status belongs to the pair of pin and output, not to the pin alone: with bits 4 and 24,
    // port 7 gives 10 and port 9 gives 18. Only 7 and 9 name terms that pin() creates.
    int check(KRB_ATOM_NODE* node, int port)
    {
        return netsounder.check_tappable_flag_for_pins(
            node, node->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port)));
    }
};

} // namespace

TEST(GandeNetsounderProbeSource, StatusTextsWithUndefinedOnesNamedSo)
{
    EXPECT_STREQ(convert_status_to_report_string(0), "assignment not initialized");
    EXPECT_STREQ(convert_status_to_report_string(33), "switched from a physical pad to a comb out");
    EXPECT_STREQ(convert_status_to_report_string(48), "unknown error");
    // 6 is a gap among the defined numbers, 49 lies just past 48 and -1 lies below 0, so the
    // lookup has to handle holes as well as both ends. 48 has a text of its own and is not the
    // fallback.
    for (int undefined : {6, 49, -1}) EXPECT_STREQ(convert_status_to_report_string(undefined), "Status undefined");
    EXPECT_TRUE(GANDE_NETSOUNDER_IMPL::element_supported_as_netsounder_sink(649));
    EXPECT_FALSE(GANDE_NETSOUNDER_IMPL::element_supported_as_netsounder_sink(161));
}

// The steps share one pin and build on each other. Port 9 gives 33 the first time and 1 once bit 6
// has replaced bit 5, so moving a check changes what the later ones see.
TEST(GandeNetsounderProbeSource, OutputPinTurnsBidirectionalOnceAndKeepsItsIdentity)
{
    PINS pins;
    KRB_ATOM_NODE* out = pins.pin("out", {5});
    // No output-to-bidir list yet: the conversion is refused by name.
    try {
        pins.check(out, 9);
        // Reached only when check() returns normally, so a conversion accepted without a list
        // fails the test.
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(std::string(e.what()).find("out"), std::string::npos) << e.what();
    }
    // Creates the list in which conversions are recorded, so the pin refused above can now be
    // checked again.
    pins.chip.initialize_netsounder_info();
    EXPECT_EQ(pins.check(out, 7), 33) << "an output pad is a source once converted";
    // Taken before the port 9 check, so that the comparison below can tell a pin changed in place
    // from one replaced by a new node.
    const int id = out->get_id();
    EXPECT_EQ(pins.check(out, 9), 33);
    EXPECT_TRUE(out->test_bit(6));
    EXPECT_FALSE(out->test_bit(5));
    EXPECT_EQ(pins.check(out, 7), 33) << "converted bidir pad";
    EXPECT_EQ(pins.check(out, 9), 1) << "a bidir comb out with a data input";
    EXPECT_EQ(out->get_id(), id);
    // Several checks of the same pin leave one entry, so checking a converted pin again does not
    // record it twice.
    EXPECT_EQ(pins.chip.get_netsounder_info()->m_output_to_bidir_names.size(), 1u);

    KRB_ATOM_NODE* bidir = pins.pin("io", {6});
    // The direction bit alone does not decide: this pin has bit 6 like the converted one, but no
    // conversion recorded it, and its pad gives 8 instead of 33.
    EXPECT_EQ(pins.check(bidir, 7), 8) << "not converted";

    // The negative pad of a differential pair cannot be a source; the
    // positive one can.
    lof_init_for(DEV_FAMILY_KORVEL);
    // Both pins are created after lof_init_for, so pin() resets their attributes in the same
    // interface that receives the polarity flags below.
    KRB_ATOM_NODE* negative = pins.pin("out_n", {5});
    KRB_ATOM_NODE* positive = pins.pin("out_p", {5});
    lof_current_interface()->set_bool_data(negative, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, false);
    lof_current_interface()->set_bool_data(positive, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, true);
    EXPECT_EQ(pins.check(negative, 7), 11);
    // Asserts only that the polarity rule does not fire; which other status comes back is left
    // open.
    EXPECT_NE(pins.check(positive, 7), 11);
}

TEST(GandeNetsounderProbeSource, InputPadsAndProgrammingPadsAreRefused)
{
    PINS pins;
    pins.chip.initialize_netsounder_info();
    EXPECT_EQ(pins.check(pins.pin("in", {4}), 7), 10);
    // Bit 24 beside bit 4 matters for the combinational output, which gives 18 here and 1 for the
    // plain input below; the pad output gives 10 with or without it.
    EXPECT_EQ(pins.check(pins.pin("ddio_in", {4, 24}), 7), 10);
    EXPECT_EQ(pins.check(pins.pin("ddio_in2", {4, 24}), 9), 18);
    KRB_ATOM_NODE* plain = pins.pin("plain", {4});
    EXPECT_EQ(pins.check(plain, 9), 1);
    // Probing's own pins, whatever their direction.
    KRB_ATOM_NODE* probe = pins.pin("probe", {5, KRB_ATOM_BITS_NETSOUNDER_ATOM});
    EXPECT_EQ(pins.check(probe, 7), 21);
    EXPECT_EQ(pins.check(probe, 9), 21);
    // An ordinary output pin asked about port 9 would have bit 5 replaced by bit 6. Status 21 is
    // decided without that change.
    EXPECT_FALSE(probe->test_bit(6)) << "not converted";
    // Must come after the checks above: the pad is shared, so item 54 turns the earlier answers, 1
    // for plain and 21 for probe, into 8.
    pins.netsounder.pad.set_bool_data(54, true);
    EXPECT_EQ(pins.check(plain, 9), 8);
    EXPECT_EQ(pins.check(probe, 7), 8) << "a programming pad wins over 21";
    EXPECT_EQ(pins.check(pins.pin("o2", {5}), 7), 8);
}

TEST(GandeNetsounderProbeSource, DqsPinsAndPinsNeedingTheirOwnVrefAreRefused)
{
    // pad_bools are items set on the fixture's pad, and the four integers become LOF attributes of
    // the pin, with 0 for the period and -1 for the others meaning not set.
    struct CASE {
        const char* what;
        KRB_ATOM_TYPE type;
        std::vector<int> bits;
        int port;
        std::vector<int> pad_bools;
        int period, phase_shift, delay, pin_kind;
        int expected;
    };
    const KRB_ATOM_TYPE QZV = KRB_ATOM_QZV_IO_ENUM;
    const KRB_ATOM_TYPE MEROVAX = KRB_ATOM_MEROVAX_IO_ENUM;
    // In the first row, pad item 24, period 5 and phase shift 90 together give 12. Taking away the
    // item, the period or the shift gives 33, the ordinary result for an output pad. On the
    // MEROVAX atom a delay setting can stand in for the shift: 63 counts, 64 does not. Precedence
    // is covered too: item 69 beside 24 gives 33, and bit 26 gives 18 before DQS can give 12. Pin
    // kinds 22 and 43 give 14 without any DQS data.
    const std::vector<CASE> cases = {
        {"DQS output pad with a phase shift", QZV, {5}, 7, {24}, 5, 90, -1, -1, 12},
        {"no phase shift: not DQS", QZV, {5}, 7, {24}, 5, -1, -1, -1, 33},
        {"no DQS period: not DQS", QZV, {5}, 7, {24}, 0, 90, -1, -1, 33},
        {"pad without the DQS item", QZV, {5}, 7, {}, 5, 90, -1, -1, 33},
        {"an earlier pad item decides first", QZV, {5}, 7, {69, 24}, 5, 90, -1, -1, 33},
        {"delay setting in range", MEROVAX, {5}, 7, {24}, 5, -1, 63, -1, 12},
        {"delay setting out of range", MEROVAX, {5}, 7, {24}, 5, -1, 64, -1, 33},
        {"DQS bidir comb out", QZV, {6}, 9, {24}, 5, 90, -1, -1, 12},
        {"DDIO bidir comb out before DQS", QZV, {6, 26}, 9, {24}, 5, 90, -1, -1, 18},
        {"pin kind needing its own VREF", QZV, {5}, 7, {}, 0, -1, -1, 22, 14},
        {"pin kind 43", QZV, {5}, 7, {}, 0, -1, -1, 43, 14},
        {"other pin kinds pass", QZV, {5}, 7, {}, 0, -1, -1, 20, 33},
    };
    lof_init_for(DEV_FAMILY_KORVEL);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row, because pad items and recorded conversions pile up in it and
        // nothing here clears them.
        PINS pins;
        pins.chip.initialize_netsounder_info();
        for (int item : c.pad_bools) pins.netsounder.pad.set_bool_data(item, true);
        KRB_ATOM_NODE* node = pins.pin("p", c.bits, c.type);
        LOF_INTERFACE* lof = lof_current_interface();
        // pin() has just written unset values to these four attributes, so the row's own values
        // must follow it and precede check().
        lof->set_int_data(node, LOF_INT_IO_DQS_PERIOD, c.period);
        lof->set_int_data(node, LOF_INT_IO_DQS_PHASE_SHIFT, c.phase_shift);
        lof->set_int_data(node, LOF_INT_IO_DQS_DELAY_SETTING, c.delay);
        lof->set_enum_data(node, LOF_ENUM_IO_PIN_KIND, c.pin_kind);
        EXPECT_EQ(pins.check(node, c.port), c.expected);
    }
}

namespace {

// A netsounder of a chosen internal family.
class FAMILY_NETSOUNDER : public GANDE_NETSOUNDER_IMPL {
public:
    using GANDE_NETSOUNDER_IMPL::GANDE_NETSOUNDER_IMPL;
    // Read through the override when a check runs, so it can be set after construction.
    int family = 0;

protected:
    int get_internal_family_code() const override { return family; }
};

} // namespace

TEST(GandeNetsounderProbeSource, WysiwygAtomsSayWhichOutputsMustNotBeProbed)
{
    // `set` configures the atom and may be null; `untappable` is true when the output must not be
    // probed. Some rows differ in one detail to show where a rule ends: RAM output 41 is refused
    // for mode 3 on port index 0 but not on index 1, and a type 2 PLL in family 61 is refused at
    // output 14 but not at 13.
    struct CASE {
        const char* what;
        KRB_ATOM_TYPE type;
        int usage;
        bool connected;
        int family;
        std::function<void(KRB_ATOM_NODE*)> set;
        bool untappable;
    } cases[] = {
        {"plain I/O", KRB_ATOM_QZV_IO_ENUM, 9, true, 0, nullptr, false},
        {"transceiver I/O", KRB_ATOM_MEROVAX_IO_ENUM, 9, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_MEROVAX_IO::cast(a)->set_hssi(true); }, true},
        {"transceiver I/O, unconnected", KRB_ATOM_OKT_IO_ENUM, 9, false, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_OKT_IO::cast(a)->set_hssi(true); }, true},
        {"RAM output 41 in mode 3 of port A", KRB_ATOM_QZV_EC_ENUM, 41, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_QZV_EC::cast(a)->set_ram_mode(3, 0, true); }, true},
        {"RAM output 41, mode 3 on port B only", KRB_ATOM_OKT_EC_ENUM, 41, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_OKT_EC::cast(a)->set_ram_mode(3, 1, true); }, false},
        {"RAM output 40 in mode 3", KRB_ATOM_WENDRIKII_EC_ENUM, 40, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_WENDRIKII_EC::cast(a)->set_ram_mode(3, 0, true); }, false},
        {"PLL of type 6", KRB_ATOM_QZV_PLL_ENUM, 13, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_QZV_PLL::cast(a)->set_pll_type(6); }, true},
        {"PLL of type 1", KRB_ATOM_QZV_PLL_ENUM, 13, true, 0,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_QZV_PLL::cast(a)->set_pll_type(1); }, true},
        {"PLL of type 2, output 14, family 61", KRB_ATOM_QZV_PLL_ENUM, 14, true, 61,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_QZV_PLL::cast(a)->set_pll_type(2); }, true},
        {"PLL of type 2, output 13, family 61", KRB_ATOM_QZV_PLL_ENUM, 13, true, 61,
         [](KRB_ATOM_NODE* a) { KRB_ATOM_QZV_PLL::cast(a)->set_pll_type(2); }, false},
        {"PLL of type 2, output 14, other family", KRB_ATOM_QZV_PLL_ENUM, 14, true, 60, nullptr, false},
        {"atom the library never taps", KRB_ATOM_LCELL_COMB_ENUM, 9, true, 0,
         [](KRB_ATOM_NODE* a) { krb_set_never_tappable(a, true); }, true},
        {"output usage the library never taps", KRB_ATOM_FF_ENUM, 9, true, 0,
         [](KRB_ATOM_NODE* a) { krb_set_output_never_tappable(a, static_cast<DB_OUTPUT_PORT_TYPE>(9), true); }, true},
        {"another usage of that atom", KRB_ATOM_FF_ENUM, 10, true, 0,
         [](KRB_ATOM_NODE* a) { krb_set_output_never_tappable(a, static_cast<DB_OUTPUT_PORT_TYPE>(9), true); }, false},
        {"unconnected register output", KRB_ATOM_FF_ENUM, 9, false, 0, nullptr, true},
        {"unconnected logic cell output", KRB_ATOM_QZV_LCELL_ENUM, 9, false, 0, nullptr, false},
        {"unconnected pin output", KRB_ATOM_QZV_IO_ENUM, 9, false, 0, nullptr, false},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NETLIST netlist;
        KRB_CHIP_DB_ENTRY chip;
        FAMILY_NETSOUNDER netsounder(&netlist, &chip);
        netsounder.family = c.family;
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(c.type, false);
        netlist.add_node(atom);
        KRB_ATOM_OTERM* oterm = atom->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(c.usage));
        // The register input is what makes the output connected. It decides the register rows:
        // output 9 of an FF without fan-out is refused, while a logic cell or plain pin without
        // fan-out passes.
        if (c.connected) {
            KRB_ATOM_NODE* sink = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
            netlist.add_node(sink);
            sink->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(1))->insert_fanin(oterm);
        }
        if (c.set) c.set(atom);
        EXPECT_EQ(netsounder.catch_tappable_mistakes_in_wysiwyg(atom, oterm), c.untappable) << c.what;
    }
    KRB_ATOM_NETLIST netlist;
    KRB_CHIP_DB_ENTRY chip;
    FAMILY_NETSOUNDER netsounder(&netlist, &chip);
    try {
        // Both arguments are null and the reported condition names the atom, so the atom is tested
        // first. The comparison is with the condition's text, so rewording that condition breaks
        // this test.
        netsounder.catch_tappable_mistakes_in_wysiwyg(nullptr, nullptr);
        ADD_FAILURE() << "a null atom is accepted";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "atom_node != NULL");
    }
    // Forms are only of their own types.
    KRB_ATOM_NODE* lcell = KRB_ATOM_FACTORY::create_node(KRB_ATOM_QZV_LCELL_ENUM, false);
    netlist.add_node(lcell);
    // cast() answers a wrong type or a null atom with an empty result, not an error, so
    // has_value() must be true before the form is used. The setters in the table skip that test
    // because each row's type matches its cast.
    EXPECT_FALSE(KRB_ATOM_QZV_PLL::cast(lcell).has_value());
    EXPECT_FALSE(KRB_ATOM_QZV_EC::cast(nullptr).has_value());
    KRB_ATOM_NODE* ram = KRB_ATOM_FACTORY::create_node(KRB_ATOM_QZV_EC_ENUM, false);
    netlist.add_node(ram);
    // A refused mode is reported by the return value, and the query afterwards does not find it
    // set.
    EXPECT_FALSE(KRB_ATOM_QZV_EC::cast(ram)->set_ram_mode(4096, 0, true));
    EXPECT_FALSE(KRB_ATOM_QZV_EC::cast(ram)->ram_mode_is(4096, 0));
}
