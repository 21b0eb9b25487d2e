// DSP sign extension: signed inputs widened by their top bit, scan chains
// widened block after block, coefficient-select B copied from A.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_mac_sign_extension.h"

#include "db_hep/hep_mac_unified_util.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "koj_lof/lof_interface.h"
#include "db_zal/zal_instance_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Ports are given by number, and the same number is part of the parameter names, as in
// in_width_408, so a terminal and its parameters have to use the same one.
constexpr auto MAC_TEST_IN(int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); }
constexpr auto MAC_TEST_CHAIN_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(223);

// The environment is built on the fixture's compile, so the fixture is declared first and outlives
// it. The two signals belong to atoms of the environment's netlist and are only borrowed here.
struct MAC_HUB {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    KRB_ATOM_OTERM* a;  // two signals to drive inputs with
    KRB_ATOM_OTERM* b;

    MAC_HUB() : fixture(HUB_SETUP())
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // Has to happen before mac() is called, which sets the mode through the current interface.
        lof_init_for(fixture.cmp->get_family());
        a = atom_named(*env, "cnt[0]")->get_output_term_by_type(DB_REG_OUT);
        b = atom_named(*env, "cnt[1]")->get_output_term_by_type(DB_REG_OUT);
    }
    ~MAC_HUB()
    {
        // The environment goes while the fixture's compile still exists. The calls after it clear
        // state kept outside this object, so that the next hub in the same process starts afresh.
        env.reset();
        hep_clear_observable_oterms();
        lof_reset_current();
    }
    KRB_ATOM_NODE* mac(const std::string& name, int mode)
    {
        KRB_ATOM_NODE* m = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MAC_ENUM, true);
        env->get_atom_netlist()->add_node(m, true);
        ZAL_INSTANCE_NAME* iname = fixture.cmp->get_cap_inst()->create_instance_name_from_path(name, nullptr, true);
        m->set_instance_name(iname);
        // The node and its output terminals share one instance name, and the atom enters the
        // design only after it is named.
        for (KRB_ATOM_OTERM* o : m->oterms()) o->set_instance_name(iname);
        env->get_design()->insert_atom(m, false);
        lof_current_interface()->set_int_data(m, LOF_INT_MAC_BASIC_MODE, mode);
        return m;
    }
    // Port PORT of width W (bits driven by a, the top one by SIGN), natural
    // width N, signed or not.
    static void port(KRB_ATOM_NODE* m, int port, int w, int n, bool is_signed, KRB_ATOM_OTERM* sign)
    {
        // The code under test reads widths and signedness from these parameters, so they are set
        // along with the terminals.
        HEP_MAC_UNIFIED_UTIL::set_param(m, "in_width_" + std::to_string(port), w);
        HEP_MAC_UNIFIED_UTIL::set_param(m, "in_natural_width_" + std::to_string(port), n);
        HEP_MAC_UNIFIED_UTIL::set_param(m, "in_signed_" + std::to_string(port), is_signed);
        // Terminals are made for the W present bits only; those between W and N are left for the
        // extension to create. SIGN drives each present bit, and a null SIGN leaves them all
        // unconnected.
        for (int i = 0; i < w; ++i) {
            KRB_ATOM_ITERM* t = m->create_iterm_by_type(MAC_TEST_IN(port), static_cast<unsigned>(i));
            if (sign != nullptr) sign->insert_fanout(t);
        }
    }
    static const KRB_ATOM_OTERM* source(const KRB_ATOM_NODE* m, int port, int i)
    {
        // Null covers both a missing terminal and one without a source, so a test for null does
        // not tell the two apart.
        const KRB_ATOM_ITERM* t = m->get_input_term_by_type(MAC_TEST_IN(port), static_cast<unsigned>(i));
        return t != nullptr ? t->get_source() : nullptr;
    }
};

} // namespace

TEST(HolmaMacSignExtension, SignedPortsAreWidenedByTheirTopBit)
{
    MAC_HUB hub;
    KRB_ATOM_NODE* widened = hub.mac("widened", 1);
    MAC_HUB::port(widened, 408, 2, 4, true, hub.a);
    KRB_ATOM_NODE* plain = hub.mac("unsigned", 1);
    MAC_HUB::port(plain, 408, 2, 4, false, hub.a);
    KRB_ATOM_NODE* empty = hub.mac("empty", 1);
    // Width 0 leaves no top bit to copy, so this port must stay at 0 although it is signed and its
    // natural width is 4.
    MAC_HUB::port(empty, 408, 0, 4, true, hub.a);
    KRB_ATOM_NODE* kept = hub.mac("kept", 1);
    MAC_HUB::port(kept, 408, 2, 3, true, hub.a);
    hub.a->insert_fanout(kept->create_iterm_by_type(MAC_TEST_IN(408), 2));  // an upper bit already the sign

    EXPECT_TRUE(HOLMA_MAC_SIGN_EXTENSION(hub.env.get()).work());
    for (int i : {2, 3}) EXPECT_EQ(MAC_HUB::source(widened, 408, i), hub.a) << i;
    HEP_MAC_UNIFIED_UTIL util;
    EXPECT_EQ(util.get_input_port_width(widened, MAC_TEST_IN(408)), 4);
    EXPECT_EQ(MAC_HUB::source(plain, 408, 2), nullptr);
    EXPECT_EQ(util.get_input_port_width(plain, MAC_TEST_IN(408)), 2);
    EXPECT_EQ(util.get_input_port_width(empty, MAC_TEST_IN(408)), 0);
    EXPECT_EQ(MAC_HUB::source(kept, 408, 2), hub.a);
    EXPECT_FALSE(hub.fixture.debug_lines_with("Number of MACs of mode 1: 4").empty());
    // Of the four blocks only the first counts: one is unsigned, one has no bits, and the last
    // already has the sign on bit 2, its single upper bit.
    EXPECT_FALSE(hub.fixture.debug_lines_with("number of these sign extended: 1").empty());
}

TEST(HolmaMacSignExtension, UnconnectedTopBitIsAnError)
{
    MAC_HUB hub;
    KRB_ATOM_NODE* bad = hub.mac("bad", 1);
    MAC_HUB::port(bad, 408, 2, 4, true, nullptr);
    // Messages from setting up the hub are left out by comparing only those after this point.
    const std::size_t before = hub.fixture.capture.messages.size();
    EXPECT_FALSE(HOLMA_MAC_SIGN_EXTENSION(hub.env.get()).work());
    EXPECT_EQ(hub.fixture.message_ids(before), std::vector<int>{12475});
}

TEST(HolmaMacSignExtension, CoefficientSelectBFollowsA)
{
    struct CASE {
        const char* name;
        int clock_a, clock_b;
        bool ok;
        int clock_b_after;
    } cases[] = {
        {"unset B takes A's clock", 5, 0, true, 5},
        {"same clocks", 5, 5, true, 5},
        {"mismatch", 5, 6, false, 6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        MAC_HUB hub;
        KRB_ATOM_NODE* m = hub.mac("m", 9);
        lof_current_interface()->set_enum_data(m, static_cast<LOF_ENUM_DATA_ENUM>(175), 0);
        // Only port 3045 (A) gets terminals, so whatever is found on 3048 (B) afterwards was made
        // by the extension. With natural width 0 and no sign, the port itself is not widened.
        MAC_HUB::port(m, 3045, 2, 0, false, hub.b);
        HEP_MAC_UNIFIED_UTIL::set_param(m, "in_clock_3045", c.clock_a);
        HEP_MAC_UNIFIED_UTIL::set_param(m, "in_clock_3048", c.clock_b);
        const std::size_t before = hub.fixture.capture.messages.size();
        EXPECT_EQ(HOLMA_MAC_SIGN_EXTENSION(hub.env.get()).work(), c.ok);
        // Checked in every case: a clock mismatch makes work() fail and leaves B's clock at 6, yet
        // B's inputs are still connected to A's signal.
        for (int i : {0, 1}) EXPECT_EQ(MAC_HUB::source(m, 3048, i), hub.b);
        EXPECT_EQ(HEP_MAC_UNIFIED_UTIL().get_input_port_clock(m, MAC_TEST_IN(3048)), c.clock_b_after);
        EXPECT_EQ(hub.fixture.message_ids(before), c.ok ? std::vector<int>{} : std::vector<int>{12474});
    }
}

TEST(HolmaMacSignExtension, ChainWideningStopsAtAnUnconnectedChainOrMissing488)
{
    MAC_HUB hub;  // KVS10: family 45
    // first -> second -> third by the scan chain (one bit); 27x27 mode, so
    // port 409 widens the chain when attribute 482 is clear.
    KRB_ATOM_NODE* first = hub.mac("first", 9);
    KRB_ATOM_NODE* second = hub.mac("second", 9);
    KRB_ATOM_NODE* third = hub.mac("third", 9);
    for (KRB_ATOM_NODE* m : {first, second, third})
        lof_current_interface()->set_enum_data(m, static_cast<LOF_ENUM_DATA_ENUM>(175), 1);
    // Links two blocks by one chain bit. The width parameter is written as well, since the checks
    // below read port widths and not only terminals.
    auto chain = [](KRB_ATOM_NODE* from, KRB_ATOM_NODE* to) {
        KRB_ATOM_OTERM* o = from->get_output_term_by_type(MAC_TEST_CHAIN_OUT, 0);
        if (o == nullptr) o = from->create_oterm_by_type(MAC_TEST_CHAIN_OUT, 0);
        o->insert_fanout(to->create_iterm_by_type(MAC_TEST_IN(244), 0));
        HEP_MAC_UNIFIED_UTIL::set_param(from, "out_width_223", 1);
    };
    chain(first, second);
    chain(second, third);
    lof_current_interface()->set_bool_data(second, static_cast<LOF_BOOL_DATA_ENUM>(488), true);
    // One present bit with natural width 3 adds two bits, so the chain has to grow from 1 to 3 as
    // well. Attribute 488 is set on the second block alone, and that carries the widening on to
    // the third block's input.
    MAC_HUB::port(first, 409, 1, 3, true, hub.a);
    EXPECT_TRUE(HOLMA_MAC_SIGN_EXTENSION(hub.env.get()).work());
    HEP_MAC_UNIFIED_UTIL util;
    EXPECT_EQ(util.get_output_port_width(first, MAC_TEST_CHAIN_OUT), 3);
    EXPECT_EQ(util.get_output_port_width(second, MAC_TEST_CHAIN_OUT), 3) << "488 on the second block: widening goes on";
    EXPECT_EQ(util.get_input_port_width(third, MAC_TEST_IN(244)), 3);
    EXPECT_EQ(util.get_output_port_width(third, MAC_TEST_CHAIN_OUT), 0) << "the third block's chain output is unconnected";
}
