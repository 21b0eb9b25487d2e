// The edge-skip decision: each rule with its switch, on small atom graphs.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_edge_skip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A new fixture object is built for each test, so m_netlist and m_graph start empty. Inside one
// test they keep growing: the tests that loop over families add a second set of atoms with the
// same names, told apart by pointer and node index.
class DaxEdgeSkipRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reload must follow the reset: the rules work from switch values read at reload, so
        // clearing the configuration alone would leave them deciding by what an earlier test had
        // set.
        cfg_reset_for_test();
        dax_edge_skip_reload_for_test();
        gen_reset_hack_warnings_for_test();
    }
    void TearDown() override
    {
        // The transceiver test makes an LOF interface current; dropping it here keeps attribute
        // data from reaching the next test.
        lof_reset_current();
        cfg_reset_for_test();
        dax_edge_skip_reload_for_test();
    }
    void set_switch(const char* key, bool on)
    {
        // Setting the value is not enough, because the rules see it only after the reload.
        // Switches set earlier in the test stay as they are.
        cfg_set_value(key, on ? "on" : "off");
        dax_edge_skip_reload_for_test();
    }

    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        // Types are passed as plain numbers. The instance name matters later, since the expected
        // messages print it in front of the port name, as in next~in.
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        m_netlist.add_node(a);
        return a;
    }
    KRB_ATOM_ITERM* in(KRB_ATOM_NODE* a, int port_type)
    {
        // An existing terminal is reused, so a port wired by chain() and later given a timing node
        // is one and the same terminal. For example, chain(lut, next) creates input 2 of next, and
        // input_node(next, 2) then finds it with its carry connection in place.
        KRB_ATOM_ITERM* t = a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type));
        return t != nullptr ? t : a->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type));
    }
    KRB_ATOM_OTERM* out(KRB_ATOM_NODE* a, int port_type)
    {
        KRB_ATOM_OTERM* t = a->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port_type));
        return t != nullptr ? t : a->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port_type));
    }
    // The carry output of `from` drives the carry input of `to`.
    void chain(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to) { out(from, 0)->insert_fanout(in(to, 2)); }

    std::int32_t input_node(KRB_ATOM_NODE* a, int port_type, const std::string& name = "in")
    {
        // The timing node refers to its atom through the terminal, which is how skip() gets from a
        // node index back to an atom. The returned index is valid for m_graph alone.
        DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INPUT);
        n.set_iterm(in(a, port_type));
        n.m_port_name = name;
        return m_graph.add_node(n);
    }
    std::int32_t output_node(KRB_ATOM_NODE* a, int port_type, const std::string& name = "out")
    {
        DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_OUTPUT);
        n.set_oterm(out(a, port_type));
        n.m_port_name = name;
        return m_graph.add_node(n);
    }
    static DAX_ATOM_TIMING_ARC arc(int type)
    {
        // Every arc carries the same single delay, so differing answers come from the end nodes,
        // the arc type and the switches.
        return DAX_ATOM_TIMING_ARC({DAX_TRANSITION_DELAYS::all(1e-10f)}, type);
    }
    bool skip(std::int32_t src, std::int32_t dst, int type = KEVO_PHYSICAL_EDGE_SYNC)
    {
        // The atom handed to the rules is the destination's, and the source is known by its node
        // index alone. The fixed 77 is the block's carry input port id; a node counts as the carry
        // input when its own port id is set to match. True means that the arc is dropped.
        const KRB_ATOM_NODE* dst_atom = m_graph.node(dst).get_atom();
        return dax_skip_atom_timing_arc(dst_atom, m_graph, src, dst, arc(type), 77,
                                        kevo_edge_type_is_clock_related(type));
    }

    KRB_ATOM_NETLIST m_netlist;
    DAX_ATOM_TIMING_GRAPH m_graph;
};

// The fabric's logic cell and register of each family: both families'
// blocks are timed through these rules.
struct DAX_ES_FAMILY {
    const char* name;
    // Atom type numbers, passed as they are to atom().
    int lcell, ff;
};
constexpr DAX_ES_FAMILY dax_es_families[] = {{"Miradonte", 430, 431}, {"Korvel", 462, 463}};

// The rule follows carry connections backwards from the destination atom and keeps the arc if it
// meets the source atom. From c the walk goes to b and then a, so an arc from a is kept, while x
// is never met and its arc is cut.
TEST_F(DaxEdgeSkipRules, ArithmeticArcsAreKeptOnlyAlongTheDestinationsCarryChain)
{
    for (const DAX_ES_FAMILY& family : dax_es_families) {
        SCOPED_TRACE(family.name);
        // Set again in each pass, because the previous family's pass ends with the switch off.
        set_switch("a2t_mz_cut_false_arith_arcs", true);
        // a -> b -> c on one chain (c two positions down from a), x on
        // another, and a loop y -> z -> y the walk must leave.
        KRB_ATOM_NODE* a = atom(family.lcell, "a");
        KRB_ATOM_NODE* b = atom(family.lcell, "b");
        KRB_ATOM_NODE* c = atom(family.lcell, "c");
        KRB_ATOM_NODE* x = atom(family.lcell, "x");
        KRB_ATOM_NODE* y = atom(family.lcell, "y");
        KRB_ATOM_NODE* z = atom(family.lcell, "z");
        chain(a, b);
        chain(b, c);
        chain(y, z);
        // Closes the loop: going back from z leads to y and then to z again, so there is no head
        // at which the walk could stop.
        chain(z, y);
        const std::int32_t a_in = input_node(a, 20);
        const std::int32_t x_in = input_node(x, 20);
        const std::int32_t c_sum = output_node(c, 8);
        const std::int32_t c_cout = output_node(c, 0);
        const std::int32_t z_sum = output_node(z, 8);

        EXPECT_FALSE(skip(a_in, c_sum));
        EXPECT_TRUE(skip(x_in, c_sum));
        // A cell beside a chain's head: the block's arc from its input
        // through its own unused adder into the head's carry output.
        EXPECT_TRUE(skip(x_in, c_cout));
        EXPECT_TRUE(skip(a_in, z_sum)); // the loop ends the walk
        // Asks the predicate directly, without an arc or a type, and expects the same answers that
        // skip() gave for these two pairs.
        EXPECT_TRUE(dax_is_false_arith_arc(m_graph, x_in, c_sum));
        EXPECT_FALSE(dax_is_false_arith_arc(m_graph, a_in, c_sum));

        set_switch("a2t_mz_cut_false_arith_arcs", false);
        // The very arc that was cut above into the carry output is kept once the switch is off,
        // which ties that cut to this rule.
        EXPECT_FALSE(skip(x_in, c_cout));
    }
}

TEST_F(DaxEdgeSkipRules, LutMaskIgnorantArcs)
{
    for (const DAX_ES_FAMILY& family : dax_es_families) {
        SCOPED_TRACE(family.name);
        set_switch("a2t_mz_cut_lutmask_ignorant_arcs", true);
        // Off while the table runs and turned on further down for the message check; the previous
        // family's pass leaves it on.
        set_switch("a2t_dump_bcm_supported_atom_messages", false);
        KRB_ATOM_NODE* lut = atom(family.lcell, "lut");
        KRB_ATOM_NODE* next = atom(family.lcell, "next");
        KRB_ATOM_NODE* reg = atom(family.ff, "reg");
        KRB_ATOM_NODE* reg2 = atom(family.ff, "reg2");
        // Lets the carry output of lut feed next, which the case from next's input into lut's sum
        // output depends on.
        chain(lut, next);
        const std::int32_t lut_a = input_node(lut, 3);
        const std::int32_t lut_comb = output_node(lut, 9);
        const std::int32_t lut_sum = output_node(lut, 8);
        const std::int32_t next_a = input_node(next, 3);
        const std::int32_t next_cin = input_node(next, 2);
        const std::int32_t reg_d = input_node(reg, 20);
        const std::int32_t reg_q = output_node(reg, 0);
        const std::int32_t reg2_d = input_node(reg2, 20);
        // The carry input node's port id is the block's carry input.
        m_graph.node(next_cin).m_virsk_port_id = 77;

        // With the arithmetic rule on, next_a to lut_sum would be cut by that rule as well, since
        // going back from lut never meets next. Turning it off leaves the drops in the table to
        // the LUT mask rule.
        set_switch("a2t_mz_cut_false_arith_arcs", false);
        struct CASE {
            const char* what;
            std::int32_t src, dst;
            bool dropped;
        };
        // The two rows that end at reg2_d differ only in the source: a register's input is no real
        // start for a path into another register, while a register's output is, so the first is
        // dropped and the second kept.
        const CASE cases[] = {
            {"same atom", lut_a, lut_comb, false},
            {"other atom into a combinational output", next_a, lut_comb, true},
            {"register output into a sum output", reg_q, lut_sum, true},
            {"input into a sum whose carry out feeds the source", next_a, lut_sum, true},
            {"register input into a LUT input", reg_d, next_a, true},
            {"register output into the carry input", reg_q, next_cin, true},
            {"register input into a register input", reg_d, reg2_d, true},
            {"register output into a register input", reg_q, reg2_d, false},
        };
        for (const CASE& c : cases) EXPECT_EQ(skip(c.src, c.dst), c.dropped) << c.what;

        // Declared before the call whose message it has to hold. The arc is the table's second
        // row, now with messages switched on.
        MSG_CAPTURE capture;
        set_switch("a2t_dump_bcm_supported_atom_messages", true);
        EXPECT_TRUE(skip(next_a, lut_comb));
        EXPECT_TRUE(capture.has_debug("Cutting LAB/MLAB LUT path next~in -> lut~out"));

        // The arithmetic switch is still off here, so no cut by that rule can hide the effect of
        // this one.
        set_switch("a2t_mz_cut_lutmask_ignorant_arcs", false);
        EXPECT_FALSE(skip(next_a, lut_comb));
    }
}

TEST_F(DaxEdgeSkipRules, ClockBufferArcsBetweenAtomsStopOrAreCut)
{
    KRB_ATOM_NODE* one = atom(434, "one");
    KRB_ATOM_NODE* two = atom(434, "two");
    const std::int32_t one_in = input_node(one, 35, "inclk");
    const std::int32_t two_out = output_node(two, 9, "outclk");
    const std::int32_t one_out = output_node(one, 9, "outclk");

    // No switch has been set yet, so an arc from one buffer into another ends in an internal
    // error, whose text the helper returns.
    const std::string error = internal_error_of([&] { skip(one_in, two_out); });
    // A result of 0 from rfind with position 0 means that the text starts with this prefix. The
    // rest holds atom ids and is left out of the comparison.
    EXPECT_EQ(error.rfind("Found clkbuf arcs between different atoms:\nFrom inclk (atom ", 0), 0u) << error;
    EXPECT_FALSE(skip(one_in, one_out));

    // Turns the stop into a cut: the same arc is now dropped with a debug message.
    set_switch("a2t_mz_cut_false_clock_arcs", true);
    MSG_CAPTURE capture;
    EXPECT_TRUE(skip(one_in, two_out));
    EXPECT_TRUE(capture.has_debug("Skipping clkbuf arcs between different atoms: From inclk"));
}

TEST_F(DaxEdgeSkipRules, SelfLoopsAndSelfFeedingConstraints)
{
    KRB_ATOM_NODE* pll = atom(914, "pll");
    KRB_ATOM_NODE* lane = atom(787, "lane");
    const std::int32_t pll_in = input_node(pll, 20, "refclk");
    const std::int32_t lane_data = input_node(lane, 20);
    const std::int32_t lane_clock = input_node(lane, 11);

    // A node with an arc to itself is judged by the arc type. A combinational type is an error
    // that names the atom type, id and port.
    EXPECT_EQ(internal_error_of([&] { skip(pll_in, pll_in, KEVO_PHYSICAL_EDGE_SYNC); }),
              " ATOM Type: MIRADONTE_IOPLL (atom id " + std::to_string(pll->get_id()) +
                  ") with node refclk has a combinational edge to itself");
    EXPECT_TRUE(skip(pll_in, pll_in, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH));
    // For a minimum period the port decides: the data input's constraint on itself is dropped and
    // the clock input's is kept.
    EXPECT_TRUE(skip(lane_data, lane_data, KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD));
    EXPECT_FALSE(skip(lane_clock, lane_clock, KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD));
}

TEST_F(DaxEdgeSkipRules, InvalidLutramArcsAreCutWithTheirMessage)
{
    KRB_ATOM_NODE* ram = atom(432, "ram");
    const std::int32_t address = input_node(ram, 109, "addr");
    const std::int32_t clock = input_node(ram, 35, "clk");
    const std::int32_t data = output_node(ram, 42, "dout");

    MSG_CAPTURE capture;
    // Source port and arc type both count. The address may not launch the data output even with a
    // clock-to-output type, and the clock may do so with that type but not with a combinational
    // one.
    EXPECT_TRUE(skip(address, data, KEVO_PHYSICAL_EDGE_TCO));
    EXPECT_TRUE(capture.has_debug("Invalid LUTRAM arc addr (DB_PORT_A_ADDRESS) -> dout (DB_PORT_B_DATA_OUT) in ATOM_ID="));
    EXPECT_TRUE(skip(clock, data, KEVO_PHYSICAL_EDGE_SYNC));
    EXPECT_TRUE(capture.has_debug("Invalid LUTRAM arc clk (DB_CLOCK0) -> dout"));
    EXPECT_FALSE(skip(clock, data, KEVO_PHYSICAL_EDGE_TCO));
}

TEST_F(DaxEdgeSkipRules, FalseTransceiverClockAndFeedbackArcs)
{
    KRB_ATOM_NODE* tx = atom(909, "tx");
    KRB_ATOM_NODE* rx = atom(908, "rx");
    KRB_ATOM_NODE* rx_other = atom(910, "rx_other");
    KRB_ATOM_NODE* cdr = atom(892, "cdr");
    KRB_ATOM_NODE* lc = atom(895, "lc");
    const std::int32_t tx_clock = input_node(tx, 18564, "clk");
    const std::int32_t rx_out = output_node(rx, 7, "out");
    const std::int32_t rx_other_out = output_node(rx_other, 7, "out");
    const std::int32_t cdr_dn = output_node(cdr, 4260, "cmu_pfd_dn");
    const std::int32_t cdr_in = input_node(cdr, 3156, "refclk");
    const std::int32_t lc_dn = output_node(lc, 17791, "cmu_pfd_dn");
    const std::int32_t lc_in = input_node(lc, 3156, "refclk");

    // Cut without any switch being set, so this rule is on by default. The next line changes just
    // the receiver's atom type, from 908 to 910, and the arc stays.
    EXPECT_TRUE(skip(tx_clock, rx_out));
    EXPECT_FALSE(skip(tx_clock, rx_other_out));
    set_switch("a2t_mz_cut_false_pma_tx_pma_clk_arcs", false);
    EXPECT_FALSE(skip(tx_clock, rx_out));

    // The CDR PLL's feedback names count only with its attribute 12528 at 1.
    EXPECT_TRUE(skip(lc_in, lc_dn));
    // No LOF interface is current yet, so the attribute cannot be read and the arc is kept. The
    // arc of lc was cut without any attribute.
    EXPECT_FALSE(skip(cdr_in, cdr_dn));
    lof_init_for(15);
    LOF_INTERFACE* lof = lof_current_interface();
    ASSERT_NE(lof, nullptr);
    // A value other than 1 must not cut the arc: 2 keeps it, and the change to 1 below cuts it.
    lof->set_enum_data(cdr, static_cast<LOF_ENUM_DATA_ENUM>(12528), 2);
    EXPECT_FALSE(skip(cdr_in, cdr_dn));
    lof->set_enum_data(cdr, static_cast<LOF_ENUM_DATA_ENUM>(12528), 1);
    EXPECT_TRUE(skip(cdr_in, cdr_dn));
    set_switch("a2t_mz_cut_false_cdr_feedback_arcs", false);
    EXPECT_FALSE(skip(cdr_in, cdr_dn));
    lof->clear_data(cdr);
}

} // namespace
