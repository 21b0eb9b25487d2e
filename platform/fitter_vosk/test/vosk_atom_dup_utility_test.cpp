// Duplicating the driver of an output: which atoms may be copied, and what
// the copy carries over.
#include "fitter_vosk/vosk_atom_dup_utility.h"

#include "db_krb_atom/test/krb_atom_test_fixture.h"

#include "comp_zof_facade/zof_name_binder.h"
#include "db_zal/zal_namespace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace krb_test;

namespace {

// A logic cell with a LUT, a carry function and an implementation mode,
// whose four data inputs are driven four ways (by a register, by the same
// register through an inversion, by a logical VCC tie and by a plain GND
// tie), and whose combinational output feeds a register.
struct CELL {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* src = add_atom(netlist, KRB_ATOM_FF_ENUM, "top|src");
    KRB_ATOM_NODE* lut = add_atom(netlist, KRB_ATOM_QZV_LCELL_ENUM, "top|lut");
    KRB_ATOM_NODE* sink = add_atom(netlist, KRB_ATOM_FF_ENUM, "top|sink");

    CELL()
    {
        lut->set_mode(7);
        lut->set_sum_lutmask(KRB_LUTMASK::imask(4, 2), true);
        lut->set_carry_lutmask(KRB_LUTMASK(2, 0x8), false);
        lut->create_oterm_by_type(DB_REG_OUT)->set_instance_name("top|lut~q");
        // Data A is used, as a loaded design's driven inputs are; data B
        // is driven but not marked.
        wire(src, lut, DB_DATA_A)->set_used(true);
        wire(src, lut, DB_DATA_B)->set_invert();
        lut->create_iterm_by_type(DB_DATA_C)->set_logical_vcc();
        lut->create_iterm_by_type(DB_DATA_D)->set_gnd();
        lut->create_iterm_by_type(DB_CLK);
        wire(lut, sink, DB_DATA_IN);
    }
};

// Names of the hierarchy name library, read as text through the compiler's
// binder while the fixture lives.
struct NAMES {
    ZAL_NAMESPACE name_space{"top"};
    ZOF_NAME_BINDER binder;
    KRB_INSTANCE_NAME_BINDER* previous = krb_set_instance_name_binder(&binder);
    ~NAMES() { krb_set_instance_name_binder(previous); }
    ZAL_INSTANCE_NAME* make(const std::string& below_top) { return name_space.create_instance_name_from_path(below_top); }
};

TEST(VoskAtomDupUtility, OnlyModifiableAtomsWithTheOutputAreCopied)
{
    struct CASE {
        const char* what;
        std::function<KRB_ATOM_NODE*(CELL&)> atom;
        DB_OUTPUT_PORT_TYPE port;
        bool legal;
    } cases[] = {
        {"logic cell, combinational output", [](CELL& c) { return c.lut; }, DB_COMB_OUT, true},
        {"logic cell, registered output", [](CELL& c) { return c.lut; }, DB_REG_OUT, true},
        {"register", [](CELL& c) { return c.src; }, DB_REG_OUT, true},
        {"no atom", [](CELL&) { return nullptr; }, DB_COMB_OUT, false},
        {"output the atom lacks", [](CELL& c) { return c.lut; }, DB_CARRY_OUT, false},
        {"unmodifiable atom",
         [](CELL& c) {
             c.lut->set_modifiable(false);
             return c.lut;
         },
         DB_COMB_OUT, false},
        {"atom of an unmodifiable netlist",
         [](CELL& c) {
             c.netlist.set_modifiable(false);
             return c.lut;
         },
         DB_COMB_OUT, false},
        {"blackbox", [](CELL& c) { return HIERARCHY::box(c.netlist, "top|u_box"); }, DB_PORT_OUT, false},
        {"boundary port", [](CELL& c) { return add_port(c.netlist, "top|in", true); }, DB_PORT_OUT, false},
    };
    for (const CASE& k : cases) {
        CELL c;
        KRB_ATOM_NODE* atom = k.atom(c);
        const int size = c.netlist.size();
        VOSK_ATOM_DUP_UTILITY util;
        EXPECT_EQ(util.is_legal_to_duplicate(atom, k.port), k.legal) << k.what;
        KRB_ATOM_NODE* copy = util.duplicate(atom, k.port, nullptr, nullptr, true);
        EXPECT_EQ(copy != nullptr, k.legal) << k.what;
        EXPECT_EQ(c.netlist.size(), size + (k.legal ? 1 : 0)) << k.what;
        EXPECT_EQ(check_consistency(c.netlist), "") << k.what;
    }

    // An atom outside any netlist has nowhere to put its copy.
    std::unique_ptr<KRB_ATOM_NODE> loose(KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, true));
    VOSK_ATOM_DUP_UTILITY util;
    EXPECT_FALSE(util.is_legal_to_duplicate(loose.get(), DB_COMB_OUT));
    EXPECT_EQ(util.duplicate(loose.get(), DB_COMB_OUT, nullptr, nullptr, true), nullptr);
}

TEST(VoskAtomDupUtility, CopyComputesTheSameFunctionUnderItsOwnNames)
{
    constexpr std::uint32_t k_ties =
        KRB_ATOM_ITERM::FLAG_VCC | KRB_ATOM_ITERM::FLAG_GND | KRB_ATOM_ITERM::FLAG_LOGICAL_TIE;
    for (bool copy_fanin : {true, false}) {
        SCOPED_TRACE(copy_fanin ? "with fan-in" : "without fan-in");
        NAMES names;
        CELL c;
        const int src_fanout = c.src->get_preferred_oterm()->get_number_of_fanout();
        std::unique_ptr<GANDE_ATOM_DUP_UTILITY> util = std::make_unique<VOSK_ATOM_DUP_UTILITY>();
        ZAL_INSTANCE_NAME* out_name = names.make("lut_dup~q");
        KRB_ATOM_NODE* copy = util->duplicate(c.lut, DB_REG_OUT, names.make("lut_dup"), out_name, copy_fanin);
        ASSERT_NE(copy, nullptr);

        EXPECT_EQ(copy->get_parent_netlist(), &c.netlist);
        EXPECT_NE(copy->get_id(), c.lut->get_id());
        EXPECT_EQ(c.netlist.get_atom("lut_dup"), copy);
        EXPECT_EQ(c.netlist.get_atom("top|lut"), c.lut);
        EXPECT_EQ(copy->get_atom_type(), KRB_ATOM_QZV_LCELL_ENUM);
        EXPECT_EQ(copy->get_mode(), 7);
        EXPECT_EQ(copy->get_lutmask(), KRB_LUTMASK::imask(4, 2));
        EXPECT_TRUE(copy->is_sum_lutmask_from_user());
        EXPECT_EQ(copy->get_carry_lutmask(), KRB_LUTMASK(2, 0x8));

        // Only the output asked for, named and unloaded.
        ASSERT_EQ(copy->get_num_oterms(), 1);
        KRB_ATOM_OTERM* out = copy->get_output_term_by_type(DB_REG_OUT);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->get_instance_name(), out_name);
        EXPECT_FALSE(copy->has_fanout());

        // Every input of the original, inverted where it is; driven and tied
        // as the original's only when asked.
        ASSERT_EQ(copy->get_num_iterms(), c.lut->get_num_iterms());
        for (const KRB_ATOM_ITERM* original : c.lut->iterms()) {
            const KRB_ATOM_ITERM* mine = copy->get_input_term_by_type(original->get_port_type(), original->get_literal_index());
            ASSERT_NE(mine, nullptr) << original->get_port_type();
            EXPECT_EQ(mine->is_inverted(), original->is_inverted()) << original->get_port_type();
            EXPECT_EQ(mine->get_source(), copy_fanin ? original->get_source() : nullptr) << original->get_port_type();
            EXPECT_EQ(mine->get_flags() & k_ties, copy_fanin ? original->get_flags() & k_ties : 0u)
                << original->get_port_type();
            // Used where the original is: timing maps only used inputs.
            EXPECT_EQ(mine->is_used(), copy_fanin && original->is_used()) << original->get_port_type();
        }
        EXPECT_EQ(c.src->get_preferred_oterm()->get_number_of_fanout(), src_fanout + (copy_fanin ? 2 : 0));
        EXPECT_EQ(c.lut->get_output_term_by_type(DB_COMB_OUT)->get_number_of_fanout(), 1);
        EXPECT_EQ(check_consistency(c.netlist), "");
    }
}

} // namespace
