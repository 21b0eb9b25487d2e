// The RAM-enable conversion singleton: made by the flow library as its own
// subclass, deleted once, never left dangling.
#include "fitter_vosk/vosk_utility_bodies.h"

#include "db_krb_atom/test/krb_atom_test_fixture.h"

#include <gtest/gtest.h>

namespace {

class COUNTED_UTIL : public VOSK_RAM_ENABLE_CONVERSION_UTIL {
public:
    static COUNTED_UTIL* create(int* deleted)
    {
        auto* utility = new COUNTED_UTIL(deleted);
        s_utility = utility;
        return utility;
    }
    ~COUNTED_UTIL() override { ++*m_deleted; }

private:
    explicit COUNTED_UTIL(int* deleted) : m_deleted(deleted) {}
    int* m_deleted;
};

using UTIL = VOSK_RAM_ENABLE_CONVERSION_UTIL;

// Gives a logic cell of its netlist as the write-enable gate.
class GATING_UTIL : public VOSK_RAM_ENABLE_CONVERSION_UTIL {
public:
    explicit GATING_UTIL(KRB_ATOM_NETLIST& netlist) : m_netlist(netlist) {}
    KRB_ATOM_NODE* create_ram_enable_and_lcell(KRB_ATOM_NODE*) override
    {
        KRB_ATOM_NODE* gate = krb_test::add_atom(m_netlist, KRB_ATOM_LCELL_COMB_ENUM, "top|mem~we_gate");
        gate->create_oterm_by_type(DB_COMB_OUT);
        return gate;
    }

private:
    KRB_ATOM_NETLIST& m_netlist;
};

TEST(VoskRamEnableConversionUtil, DestroyDeletesTheSingletonOnce)
{
    int deleted = 0;
    UTIL::destroy_utility();
    EXPECT_EQ(UTIL::get_utility(), nullptr);

    COUNTED_UTIL* utility = COUNTED_UTIL::create(&deleted);
    EXPECT_EQ(UTIL::get_utility(), utility);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(UTIL::get_utility(), nullptr);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 1);

    // Deleted by its owner directly, it takes itself out of the singleton.
    delete COUNTED_UTIL::create(&deleted);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(UTIL::get_utility(), nullptr);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 2);
}

// The gate takes the RAM's write and clock enable drivers on inputs it uses
// (timing maps only used inputs) and drives the write enable.
TEST(VoskRamEnableConversionUtil, TheWriteEnableGateUsesItsInputs)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* we = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "top|we");
    KRB_ATOM_NODE* ena = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "top|ena");
    KRB_ATOM_NODE* ram = krb_test::add_atom(netlist, KRB_ATOM_RAM_ENUM, "top|mem");
    krb_test::wire(we, ram, static_cast<DB_INPUT_PORT_TYPE>(86));
    krb_test::wire(ena, ram, DB_ENA);
    GATING_UTIL util(netlist);
    ASSERT_TRUE(util.do_wren_conversion(ram));
    const KRB_ATOM_NODE* gate = netlist.get_atom("top|mem~we_gate");
    ASSERT_NE(gate, nullptr);
    const KRB_ATOM_ITERM* a = gate->get_input_term_by_type(DB_DATA_A);
    const KRB_ATOM_ITERM* b = gate->get_input_term_by_type(DB_DATA_B);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->get_source()->get_node(), we);
    EXPECT_EQ(b->get_source()->get_node(), ena);
    EXPECT_TRUE(a->is_used());
    EXPECT_TRUE(b->is_used());
    EXPECT_EQ(ram->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(86))->get_source()->get_node(), gate);
}

} // namespace
