/*
 * Exercises how the builder turns PLL clock constraints into clock infos stored on netlist nodes,
 * and how it adds delay spread along a register's clock path. A setup object owns the device
 * fixture, the atoms and the netlist, and hands out builders that work on them through shared
 * arguments. The constraint tests register a constraint, or let one be derived from the PLL's
 * settings, apply it for a list of atoms, and read the result back from the netlist under the
 * clock output's node id. The spread tests set delays first, run the spread step for a register
 * atom, then read edges or routing hops. Expected failures are compared as error text.
 */
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/test/dev_family_trait_scope.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

namespace {

// Inherits the base constructors, so a test can build it straight from the argument struct, and
// replaces a single virtual hook.
class DAX_RBPLLT_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    // Left empty so that no family timing is computed for an atom here. The delays the spread
    // tests rely on are the ones they set by hand.
    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}
};

// Two corners, an atom netlist of our own, a PLL fed by an input buffer.
struct DAX_RBPLLT_SETUP {
    // The defaults give a Korvel device in full-build mode. A test for another family has to pass
    // a matching part as well, because the code goes to the netlist and the part to the fixture.
    explicit DAX_RBPLLT_SETUP(int family_code = DEV_FAMILY_KORVEL, bool update = false, const std::string& part = "KVS10")
        : f(part), netlist(family_code)
    {
        // The arguments hold the addresses of this object's own members, so the setup must stay
        // where it is and outlive each builder made from it.
        args.m_netlist = &netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        // The position in this list is the builder's corner number: 0 is the slow model and 1 the
        // fast one. The netlist may number them differently, which is why the spread tests
        // translate with get_internal_corner().
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        args.m_update = update;
        args.m_routing_in_scope = true;
    }
    // Each call makes a fresh builder. Constraints and PLL utility settings are given to one
    // builder, so a test that registers something must apply it through that same object. Results
    // land in the shared netlist and remain after the builder is gone.
    std::unique_ptr<DAX_RBPLLT_BUILDER> builder() { return std::make_unique<DAX_RBPLLT_BUILDER>(args); }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        // The atom joins the netlist after it has its name. The raw pointer returned is for use
        // while the setup lives.
        atoms.add_node(made);
        return made;
    }
    // ibuf.out -> pll.refclk, pll.clkout; the nodes of all three terminals.
    void make_pll()
    {
        // Fills the pointer fields that constraint() and the tests read, so it must run before
        // them. It joins the buffer and the PLL by a netlist edge alone; a test that needs the
        // terminals connected as fan-out adds that itself.
        ibuf = atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "ibuf");
        ibuf_out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
        pll = atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
        pll->set_location(1, 0); // a placed PLL, unless a test takes its location away
        refclk = pll->create_iterm_by_type(DB_PLL_REFCLK);
        clkout = pll->create_oterm_by_type(DB_PLL_CLK_OUT);
        // The edge runs from the buffer output to the reference input, and registered constraints
        // are expected to report it as their input clock edge.
        ref_edge = netlist.create_edge(netlist.create_node(0, ibuf_out), netlist.create_node(0, refclk), refclk);
        // The clock output gets a node but no edge. Its node id is the key under which the clock
        // infos are stored.
        clkout_node = netlist.create_node(0, clkout);
    }
    // Returns a valid constraint for the PLL of make_pll(), which must have run or the pointers
    // are null. The input period is left at its default, which counts as having none, so a test
    // that wants one sets it on the returned value.
    MOREK_CLOCK_INFO constraint(const std::string& name) const
    {
        MOREK_CLOCK_INFO c;
        c.m_pll_atom = pll;
        c.m_clk_out_oterm = clkout;
        c.m_ref_src_oterm = ibuf_out;
        c.m_clock_name = name;
        c.m_value_a = 3;
        c.m_value_b = 4;
        c.m_flags = 0x5;
        c.m_phase_offset = BIG_FRACTION(1, 8);
        c.m_duty_cycle = BIG_FRACTION(2, 5);
        return c;
    }

    // Members are built in the order of declaration and destroyed in reverse, so the device
    // fixture exists before the netlists and goes away after them.
    DAX_FIXTURE f;
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST netlist;
    DAX_ROZ_BUILDER::ARGS args;
    KRB_ATOM_NODE* ibuf = nullptr;
    KRB_ATOM_OTERM* ibuf_out = nullptr;
    KRB_ATOM_NODE* pll = nullptr;
    KRB_ATOM_ITERM* refclk = nullptr;
    KRB_ATOM_OTERM* clkout = nullptr;
    ROZ_EDGE* ref_edge = nullptr;
    ROZ_NODE* clkout_node = nullptr;
};

} // namespace

TEST(DaxRozBuilderPll, ConstraintsBecomeClockInfosOnTheOutputNode)
{
    // Registers three constraints for the same output, which must all be kept, in the order of
    // registration.
    DAX_RBPLLT_SETUP s;
    s.make_pll();
    auto builder = s.builder();
    // With a period: the reference edge found by the empty destination name.
    MOREK_CLOCK_INFO with_period = s.constraint("c0");
    with_period.m_in_clk_period_ps = 10000;
    with_period.m_in_clk_frequency = 100.0;
    // Without one: the edge alone.
    MOREK_CLOCK_INFO without_period = s.constraint("c1");
    // No reference terminal: no reference edge.
    MOREK_CLOCK_INFO no_reference = s.constraint("c2");
    no_reference.m_ref_src_oterm = nullptr;
    no_reference.m_in_clk_period_ps = 8000;
    for (const auto& c : {with_period, without_period, no_reference})
        builder->get_clk_constraint_gen().register_constraint(s.pll->get_id(), c);
    // The shift is given in degrees and comes back as a fraction of a turn: 90 / 360 = 0.25. It is
    // separate from the constraint's own phase offset of 1/8, which is passed through unchanged.
    builder->get_pll_util().set_output_phase_shift(s.clkout, 90.0);
    // Once a PLL is marked as supporting a time delay, its output needs a known delay too. The
    // second setup below leaves that out and gets an error.
    builder->get_pll_util().set_time_delay_supported(s.pll, true);
    builder->get_pll_util().set_time_delay(s.clkout, 150);

    builder->apply_clock_constraints({s.pll});

    const auto& infos = s.netlist.get_pll_clock_info_manager().get_pll_clk_infos(s.clkout_node->get_id());
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].get_clock_name(), "c0");
    EXPECT_EQ(infos[0].m_pll_atom_id, s.pll->get_id());
    EXPECT_EQ(infos[0].m_value_a, 3);
    EXPECT_EQ(infos[0].m_value_b, 4);
    EXPECT_EQ(infos[0].m_flags, 0x5);
    EXPECT_EQ(infos[0].m_phase_offset, BIG_FRACTION(1, 8));
    EXPECT_EQ(infos[0].m_duty_cycle, BIG_FRACTION(2, 5));
    EXPECT_DOUBLE_EQ(infos[0].m_output_phase, 0.25);
    EXPECT_EQ(infos[0].m_delay_ps, 150);
    EXPECT_FALSE(infos[0].m_delay_is_zero);
    EXPECT_EQ(infos[0].get_in_clk_edge(), s.ref_edge);
    EXPECT_TRUE(infos[0].has_in_clk_period());
    EXPECT_EQ(infos[0].get_in_clk_period_ps(), 10000);
    // The second constraint has the same reference edge but no period, which shows that the edge
    // is looked up whether or not a period is given.
    EXPECT_EQ(infos[1].get_in_clk_edge(), s.ref_edge);
    EXPECT_FALSE(infos[1].has_in_clk_period());
    // The third one is the reverse: a period without a reference terminal is kept, and the edge is
    // null.
    EXPECT_EQ(infos[2].get_in_clk_edge(), nullptr);
    EXPECT_TRUE(infos[2].has_in_clk_period());
    EXPECT_EQ(infos[2].get_in_clk_period_ps(), 8000);

    // A PLL with a time delay but none known for the output.
    DAX_RBPLLT_SETUP t;
    t.make_pll();
    auto second = t.builder();
    second->get_clk_constraint_gen().register_constraint(t.pll->get_id(), t.constraint("c"));
    second->get_pll_util().set_time_delay_supported(t.pll, true);
    EXPECT_EQ(dax_test_internal_error([&] { second->apply_clock_constraints({t.pll}); }),
              "time_delay != KRB_ILLEGAL_VRL_DELAY");
}

// A PLL without registered constraints gets one per used clock output from
// its counters, VCO period, phase and duty settings and reference input.
TEST(DaxRozBuilderPll, ConstraintsAreDerivedFromThePllsSettings)
{
    DAX_RBPLLT_SETUP s;
    s.make_pll();
    // Derivation looks at connections between terminals, so the reference input and the clock
    // output both get real fan-out here, not just nodes.
    s.ibuf_out->insert_fanout(s.refclk);
    KRB_ATOM_NODE* load = s.atom(KRB_ATOM_FF_ENUM, "load");
    s.clkout->insert_fanout(load->create_iterm_by_type(DB_CLK));
    // This second output has no fan-out and no node. Were it taken as used, the placed PLL would
    // stop the build for want of a node.
    KRB_ATOM_OTERM* unused = s.pll->create_oterm_by_type(DB_PLL_CLK_OUT, 1);
    LOF_INTERFACE* lof = lof_current_interface();
    ASSERT_NE(lof, nullptr);
    // M = 4 + 4, C0 = 2 + 3, a VCO of 1 ns, output 0 shifted by 100 ps at 40 %.
    const std::pair<int, int> settings[] = {{542, 4}, {543, 4}, {549, 2}, {550, 3}, {551, 100}, {552, 40}};
    // The value types are plain integers, so the attribute number is cast for the call and printed
    // on failure to tell which setting was refused.
    for (const auto& [attribute, value] : settings)
        ASSERT_TRUE(lof->set_int_data(s.pll, static_cast<LOF_INT_DATA_ENUM>(attribute), value)) << attribute;
    ASSERT_TRUE(lof->set_time_data(s.pll, static_cast<LOF_TIME_DATA_ENUM>(82), BIG_TIME(1, BIG_TIME_UNIT_NS)));
    // A derived constraint is expected to report this edge inside the PLL, from reference input to
    // clock output, and not the buffer's edge that registered ones report. It has to exist before
    // the constraints are applied.
    ROZ_EDGE* inside = s.netlist.create_edge(s.netlist.get_node_for_iterm(s.refclk), s.clkout_node, nullptr);
    auto builder = s.builder();
    builder->apply_clock_constraints({s.ibuf, s.pll, load});

    const auto& infos = s.netlist.get_pll_clock_info_manager().get_pll_clk_infos(s.clkout_node->get_id());
    ASSERT_EQ(infos.size(), 1u) << "one used output; the buffer and the register are no PLLs";
    EXPECT_EQ(infos[0].get_clock_name(), "pll|DB_PLL_CLK_OUT[0]");
    // The multiplier is 4 + 4 = 8 and the divider 2 + 3 = 5, so the output period is 1000 ps * 5 =
    // 5000 ps.
    EXPECT_EQ(infos[0].m_value_a, 8);
    EXPECT_EQ(infos[0].m_value_b, 5);
    EXPECT_EQ(infos[0].get_in_clk_edge(), inside);
    ASSERT_TRUE(infos[0].has_in_clk_period());
    // No N counter is set, so N counts as 1 and the input period is 1000 ps * 8 / 1 = 8000 ps.
    EXPECT_EQ(infos[0].get_in_clk_period_ps(), 8000) << "the VCO's 1000 ps times M / N";
    EXPECT_EQ(infos[0].m_phase_offset, BIG_FRACTION(100, 5000)) << "100 ps of the output's 5 ns";
    // The setting of 40 percent becomes the reduced fraction 2/5.
    EXPECT_EQ(infos[0].m_duty_cycle, BIG_FRACTION(2, 5));
    EXPECT_DOUBLE_EQ(infos[0].m_output_phase, 0.02) << "the PLL utility reads the same shift";
    EXPECT_EQ(s.netlist.get_node_for_oterm(unused), nullptr);

    // Settings out of any counter's or VCO's range count as not set.
    ASSERT_TRUE(lof->set_int_data(s.pll, static_cast<LOF_INT_DATA_ENUM>(542), 70000));
    ASSERT_TRUE(lof->set_time_data(s.pll, static_cast<LOF_TIME_DATA_ENUM>(82), BIG_TIME(2, BIG_TIME_UNIT_MS)));
    std::vector<MOREK_CLOCK_INFO> wild;
    // Called directly, without a builder, so the raw constraints can be seen before they turn into
    // clock infos.
    MOREK_CLK_CONSTRAINT_GEN::derive_pll_constraints(s.pll, wild);
    ASSERT_EQ(wild.size(), 1u);
    EXPECT_EQ(wild[0].m_value_a, 1);
    EXPECT_EQ(wild[0].m_in_clk_period_ps, MOREK_ILLEGAL_PERIOD);
    // The 100 ps shift is still set, but without a valid VCO period there is no output period to
    // divide it by, so the offset is zero.
    EXPECT_EQ(wild[0].m_phase_offset, BIG_FRACTION(0, 1));

    // Registered constraints take the place of derived ones.
    DAX_RBPLLT_SETUP t;
    t.make_pll();
    // The output is used, so a derived constraint would be possible here as well. A single info
    // named "given" shows that the two kinds are not added together.
    t.clkout->insert_fanout(t.atom(KRB_ATOM_FF_ENUM, "load")->create_iterm_by_type(DB_CLK));
    auto registered = t.builder();
    registered->get_clk_constraint_gen().register_constraint(t.pll->get_id(), t.constraint("given"));
    registered->apply_clock_constraints({t.pll});
    const auto& given = t.netlist.get_pll_clock_info_manager().get_pll_clk_infos(t.clkout_node->get_id());
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].get_clock_name(), "given");
}

TEST(DaxRozBuilderPll, OutdatedInfosAreRegeneratedOutsideTheListAndUpdateModeDoesNothing)
{
    // The old info is stored under the output's node id but marked outdated by the PLL's atom id,
    // so the store has to match the two through m_pll_atom_id.
    DAX_RBPLLT_SETUP s;
    s.make_pll();
    auto builder = s.builder();
    builder->get_clk_constraint_gen().register_constraint(s.pll->get_id(), s.constraint("c0"));
    ROZ_PLL_CLOCK_INFO_MANAGER& store = s.netlist.get_pll_clock_info_manager();
    ROZ_PLL_CLOCK_INFO stale;
    stale.m_pll_atom_id = s.pll->get_id();
    stale.set_clock_name("stale");
    store.add_pll_clk_info(s.clkout_node->get_id(), stale);
    store.mark_outdated(s.pll->get_id());

    // The list is empty, so the PLL is handled purely because its infos are outdated. One info
    // named "c0" means that the old one was removed and not merely joined by the new one.
    builder->apply_clock_constraints({});
    const auto& infos = store.get_pll_clk_infos(s.clkout_node->get_id());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].get_clock_name(), "c0");
    EXPECT_FALSE(store.has_outdated_pll_clk_info());

    // In update mode applying constraints returns quietly and stores nothing, while adding a clock
    // info directly is an internal error.
    DAX_RBPLLT_SETUP u(DEV_FAMILY_KORVEL, true);
    u.make_pll();
    auto updating = u.builder();
    updating->get_clk_constraint_gen().register_constraint(u.pll->get_id(), u.constraint("c0"));
    updating->apply_clock_constraints({u.pll});
    EXPECT_EQ(u.netlist.get_pll_clock_info_manager().size(), 0u);
    ROZ_PLL_CLOCK_INFO info;
    EXPECT_EQ(dax_test_internal_error([&] { updating->add_pll_clock_info(u.clkout_node, info); }),
              "!update_roz_only()");
}

TEST(DaxRozBuilderPll, ConstraintErrors)
{
    // Each row spoils one part of an otherwise valid constraint and gives the start of the message
    // it must cause.
    struct CASE {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and receive the setup
        // and the constraint as arguments.
        void (*change)(DAX_RBPLLT_SETUP&, MOREK_CLOCK_INFO&);
        std::string error;
    };
    const CASE cases[] = {
        {"no PLL", [](DAX_RBPLLT_SETUP&, MOREK_CLOCK_INFO& c) { c.m_pll_atom = nullptr; }, "pll_atom"},
        {"synthesized clock-out missing",
         [](DAX_RBPLLT_SETUP& s, MOREK_CLOCK_INFO& c) {
             // The terminal is cleared so that the lookup goes by atom and synthesized name, and
             // no node of that name exists in the PLL.
             c.m_clk_out_oterm = nullptr;
             c.m_clk_out_atom = s.pll;
             c.m_clk_out_node_name = "vcoph[0]";
         },
         "Cannot find ROZ node with synthesized name vcoph[0] in atom "},
        {"reference source without node",
         [](DAX_RBPLLT_SETUP& s, MOREK_CLOCK_INFO& c) {
             c.m_ref_src_oterm = nullptr;
             // A newly created input has no netlist node, which is the condition under test.
             c.m_ref_src_iterm = s.pll->create_iterm_by_type(DB_DATA);
         },
         "ROZ node not found for koj"},
        {"named destination missing",
         [](DAX_RBPLLT_SETUP& s, MOREK_CLOCK_INFO& c) {
             c.m_ref_dst_atom = s.pll;
             c.m_ref_dst_node_name = "fb";
         },
         "Buried ROZ node (fb) not found for edge\n\tibuf:"},
        {"source without fan-out",
         [](DAX_RBPLLT_SETUP& s, MOREK_CLOCK_INFO& c) {
             c.m_ref_src_oterm = nullptr;
             // The reference input does have a node, but no edge leaves it, so the search gets
             // past the node and fails at the fan-out.
             c.m_ref_src_iterm = s.refclk;
         },
         "No ROZ edge for ref_clk_edge_src_node "},
        {"no edge between source and destination",
         [](DAX_RBPLLT_SETUP& s, MOREK_CLOCK_INFO& c) { c.m_ref_dst_oterm = s.clkout; },
         "No ROZ edge for\nref_clk_edge_src_node\n\t"},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.name);
        DAX_RBPLLT_SETUP s;
        s.make_pll();
        auto builder = s.builder();
        MOREK_CLOCK_INFO c = s.constraint("c");
        // The change must come before registration so that the spoiled constraint is the one
        // registered.
        test.change(s, c);
        builder->get_clk_constraint_gen().register_constraint(s.pll->get_id(), c);
        const std::string error = dax_test_internal_error([&] { builder->apply_clock_constraints({s.pll}); });
        // Only the start is compared, since messages may go on with details of the atoms. The full
        // text is printed on a mismatch.
        EXPECT_EQ(error.substr(0, test.error.size()), test.error) << error;
    }
}

TEST(DaxRozBuilderPll, MissingClockOutNodeIsAnErrorUnlessSkipped)
{
    // The PLL stays placed in both passes. An unplaced one would skip the missing node without the
    // option, as the next test shows.
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        DAX_RBPLLT_SETUP s;
        s.make_pll();
        if (skip) cfg_set_on("a2t_skip_ie_applying_clock_constraint_on_missing_roz_node");
        auto builder = s.builder();
        // An output created here, after make_pll(), has a terminal but no node.
        KRB_ATOM_OTERM* lock = s.pll->create_oterm_by_type(DB_PLL_CLK_OUT, 1);
        MOREK_CLOCK_INFO c = s.constraint("c");
        c.m_clk_out_oterm = lock;
        builder->get_clk_constraint_gen().register_constraint(s.pll->get_id(), c);
        const std::string error = dax_test_internal_error([&] { builder->apply_clock_constraints({s.pll}); });
        if (skip) {
            // The helper gives "(returned)" when the call ends without an internal error. The
            // constraint is then dropped, so the store stays empty.
            EXPECT_EQ(error, "(returned)");
            EXPECT_EQ(s.netlist.get_pll_clock_info_manager().size(), 0u);
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(error.rfind("Cannot generate clock constraint since ROZ node is missing for ", 0), 0u) << error;
            EXPECT_NE(error.find(" oterm \"pll:"), std::string::npos) << error;
        }
    }
}

// Timing asked for before placement: an unplaced PLL without a node for its
// clock output, by terminal or by synthesized name, leaves its clock for the
// placement instead of stopping the build; one with its node is constrained.
TEST(DaxRozBuilderPll, AnUnplacedPllWithoutItsClockOutNodeWaitsForPlacement)
{
    // The by_name flag picks the lookup by synthesized name, node tells whether the output has a
    // node, and infos is the number of clock infos expected.
    const struct {
        const char* name;
        bool by_name;
        bool node;
        std::size_t infos;
    } cases[] = {{"terminal without node", false, false, 0u},
                 {"synthesized name without node", true, false, 0u},
                 {"terminal with its node", false, true, 1u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAX_RBPLLT_SETUP s;
        s.make_pll();
        // Takes back the location set by make_pll(). The assertion below guards the premise,
        // because a placed PLL would raise an error in the first two cases.
        s.pll->set_location(0, KRB_ATOM_NO_LOCATION);
        ASSERT_FALSE(s.pll->is_placed());
        auto builder = s.builder();
        MOREK_CLOCK_INFO constraint = s.constraint("c");
        if (c.by_name) {
            constraint.m_clk_out_oterm = nullptr;
            constraint.m_clk_out_atom = s.pll;
            constraint.m_clk_out_node_name = "vcoph[0]";
        } else if (!c.node) {
            // Swaps in an output without a node. The third case keeps the one from make_pll() and
            // so gets its info although the PLL is unplaced.
            constraint.m_clk_out_oterm = s.pll->create_oterm_by_type(DB_PLL_CLK_OUT, 1);
        }
        builder->get_clk_constraint_gen().register_constraint(s.pll->get_id(), constraint);
        EXPECT_EQ(dax_test_internal_error([&] { builder->apply_clock_constraints({s.pll}); }), "(returned)");
        EXPECT_EQ(s.netlist.get_pll_clock_info_manager().size(), c.infos);
    }
}

namespace {

// A register fed through two core cells: d.in -> d.out (2000 ps) -> c.in ->
// c.out (1000 ps) -> ff.clk -> keeper (150 ps, clock group).
struct DAX_RBPLLT_CLOCK_PATH {
    // Builds the whole path into the setup's netlist, so the pointers kept here are good only
    // while that setup lives.
    explicit DAX_RBPLLT_CLOCK_PATH(DAX_RBPLLT_SETUP& s)
    {
        d = s.atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "d");
        c = s.atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "c");
        ff = s.atom(KRB_ATOM_KORVEL_FF_ENUM, "ff");
        KRB_ATOM_ITERM* c_in = c->create_iterm_by_type(DB_DATA_A);
        KRB_ATOM_ITERM* ff_clk = ff->create_iterm_by_type(DB_CLK);
        ROZ_NODE* d_in = s.netlist.create_node(0, d->create_iterm_by_type(DB_DATA_A));
        ROZ_NODE* d_out = s.netlist.create_node(0, d->create_oterm_by_type(DB_COMB_OUT));
        ROZ_NODE* c_in_node = s.netlist.create_node(0, c_in);
        ROZ_NODE* c_out = s.netlist.create_node(0, c->create_oterm_by_type(DB_COMB_OUT));
        ROZ_NODE* clk = s.netlist.create_node(0, ff_clk);
        // The register node is made from the atom's id and names and not from a terminal, so the
        // next call ties it to its atom explicitly.
        keeper = s.netlist.create_node(1, ff->get_id(), "ff", "reg");
        s.netlist.register_node_with_atom(keeper, "ff", "reg");
        // Edges inside a cell are created with a null input terminal, while the connections
        // between cells name the terminal they lead to.
        d_edge = s.netlist.create_edge(d_in, d_out, nullptr);
        s.netlist.create_edge(d_out, c_in_node, c_in);
        c_edge = s.netlist.create_edge(c_in_node, c_out, nullptr);
        s.netlist.create_edge(c_out, clk, ff_clk);
        ff_edge = s.netlist.create_edge_in_fanin_group(clk, keeper, 0);
        for (int corner = 0; corner < 2; ++corner) {
            // The first and third values are the maxima and the others the minima. The first one
            // doubles in corner 1, so the two corners need different spreads: 2000 ps against 4000
            // ps.
            d_edge->set_4_delays(2000 * (corner + 1), 1800, 1900, 1700, corner);
            // Here the third value is the larger maximum, 1000 against 900, so a spread taken from
            // the first alone would come out wrong.
            c_edge->set_4_delays(900, 800, 1000, 700, corner);
            ff_edge->set_4_delays(150, 100, 140, 90, corner);
        }
    }
    // Gives the four stored spread values, or an empty vector when the edge has none in that
    // corner, so tests can compare both outcomes in the same way.
    static std::vector<int> spread(const ROZ_EDGE* edge, int corner)
    {
        int out[4];
        if (!edge->get_min_max_spread_for_type(0, corner, out)) return {};
        return {out[0], out[1], out[2], out[3]};
    }
    KRB_ATOM_NODE* d = nullptr;
    KRB_ATOM_NODE* c = nullptr;
    KRB_ATOM_NODE* ff = nullptr;
    ROZ_NODE* keeper = nullptr;
    ROZ_EDGE* d_edge = nullptr;
    ROZ_EDGE* c_edge = nullptr;
    ROZ_EDGE* ff_edge = nullptr;
};

} // namespace

TEST(DaxRozBuilderPll, ClockPathSpreadOnCoreCellEdges)
{
    DAX_RBPLLT_SETUP s;
    DAX_RBPLLT_CLOCK_PATH path(s);
    EXPECT_TRUE(path.keeper->is_register_like());
    auto builder = s.builder();
    // Takes the register atom, and the spread has to reach the two cells that lie before it on its
    // clock path.
    builder->add_psij_spread({path.ff});
    for (int corner = 0; corner < 2; ++corner) {
        SCOPED_TRACE(corner);
        const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));
        // The spread is 0.5 percent of the larger maximum: 2000 * 0.005 = 10 and 4000 * 0.005 =
        // 20. It is chosen by the internal corner because the delays were set by that index.
        const int d = internal == 0 ? 10 : 20;
        EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.d_edge, internal), (std::vector<int>{d, d, d, d}));
        EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.c_edge, internal), (std::vector<int>{5, 5, 5, 5}));
        // The register's own edge from clock to keeper has legal delays but gets no spread.
        EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.ff_edge, internal), std::vector<int>{});
    }
}

// An edge whose maxima are illegal takes its spread from the legal one, and
// none when neither is legal.
TEST(DaxRozBuilderPll, ClockPathSpreadSkipsIllegalMaxima)
{
    DAX_RBPLLT_SETUP s;
    DAX_RBPLLT_CLOCK_PATH path(s);
    auto builder = s.builder();
    const int internal = builder->get_internal_corner(0);
    // The legal maximum is 1600, which gives 1600 * 0.005 = 8. The minimum of 1800 is larger on
    // purpose: if minima were counted, the result would be 9.
    path.d_edge->set_4_delays(ROZ_ILLEGAL_DELAY, 1800, 1600, 1700, internal);
    // Both minima are legal here, yet they do not stand in for the missing maxima.
    path.c_edge->set_4_delays(ROZ_ILLEGAL_DELAY, 800, ROZ_ILLEGAL_DELAY, 700, internal);
    builder->add_psij_spread({path.ff});
    EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.d_edge, internal), (std::vector<int>{8, 8, 8, 8}));
    EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.c_edge, internal), std::vector<int>{});
}

TEST(DaxRozBuilderPll, NoSpreadOnMiradonteOrWithTheSwitchOff)
{
    {
        // Each setup has its own block, so the first device fixture is gone before the next one is
        // built.
        DAX_RBPLLT_SETUP s(DEV_FAMILY_MIRADONTE, false, "MDS20");
        DAX_RBPLLT_CLOCK_PATH path(s);
        s.builder()->add_psij_spread({path.ff});
        // This edge gets a spread of 5 in the default setup, so an empty result comes from the
        // family, and in the next block from the switch.
        EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.c_edge, 0), std::vector<int>{});
    }
    {
        DAX_RBPLLT_SETUP s;
        DAX_RBPLLT_CLOCK_PATH path(s);
        cfg_set_off("dax_add_psij_core_resources");
        s.builder()->add_psij_spread({path.ff});
        EXPECT_EQ(DAX_RBPLLT_CLOCK_PATH::spread(path.c_edge, 0), std::vector<int>{});
    }
}

namespace {

// The element kinds that count as clock routing in the hop test. They must agree with the
// builder's choice of clock elements, or the hop expected to be collected would be the wrong one.
const std::unordered_set<int> DAX_RBPLLT_CLOCK_KINDS = {264, 267, 270, 271, 273, 276, 278, 279, 280, 281, 282,
                                                      283, 284, 286, 287, 288, 289, 290, 291, 292, 293, 294,
                                                      300, 557, 643, 648, 911};

// A gid of the current die whose element type is (or is not) a clock
// element; 0 when none.
std::uint32_t dax_rbpllt_gid(bool clock)
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    MOLP_DIE_INFO* die = device != nullptr && device->get_die_info() != nullptr
                             ? device->get_die_info()->get_molp_die_info()
                             : nullptr;
    if (die == nullptr) return 0;
    // The routing data is loaded on demand and has to be there before the element kinds are
    // listed.
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    const MOLP_ROUTE_INFO* info = die->get_route_info();
    for (MOLP_ELEMENT element : info->get_element_kinds()) {
        // Skips a kind when its membership in the set differs from what was asked. With clock
        // true, kind 264 gives true != true and is kept; with clock false it is skipped.
        if ((DAX_RBPLLT_CLOCK_KINDS.count(static_cast<int>(element)) != 0) != clock) continue;
        // Gid 0 is passed over because 0 is the answer for nothing found, and a gid without a
        // route element cannot serve as a hop. The caller asserts that both of its results are
        // nonzero.
        for (MOLP_GID gid : info->gids(element))
            if (gid != 0 && info->get_route_element(gid) != nullptr) return static_cast<std::uint32_t>(gid);
    }
    return 0;
}

} // namespace

TEST(DaxRozBuilderPll, ClockRoutingHopsOnTheClockPathGetSpread)
{
    DAX_RBPLLT_SETUP s;
    // A route whose root is not a clock element and whose last hop is one.
    const std::uint32_t clock_gid = dax_rbpllt_gid(true);
    const std::uint32_t other_gid = dax_rbpllt_gid(false);
    ASSERT_NE(clock_gid, 0u);
    ASSERT_NE(other_gid, 0u);

    KRB_ATOM_NODE* src = roz_test::add_lcell(s.atoms, "src");
    KRB_ATOM_NODE* ff = s.atom(KRB_ATOM_KORVEL_FF_ENUM, "ff");
    KRB_ATOM_ITERM* clk = ff->create_iterm_by_type(DB_CLK);
    KRB_ATOM_OTERM* out = src->get_preferred_oterm();
    out->insert_fanout(clk);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    // The route has two hops, the non-clock root and the clock element that ends at the register's
    // clock input.
    roz_test::route(blc, out, other_gid, {{clock_gid, clk}});
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_blc_network = &blc;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&s.atoms, package, false, false);
    ROZ_RE_HOP_MANAGER* manager = s.netlist.get_re_hop_manager();
    // The hop tree must exist before hops can be looked up by terminal or asked for their parent.
    ASSERT_EQ(manager->create_re_tree(out, networks), 0);
    const int clock_hop = manager->get_hop_for_iterm(clk);
    const int root_hop = manager->get_parent(clock_hop);
    ASSERT_NE(root_hop, -1);

    ROZ_NODE* out_node = s.netlist.create_node(0, out);
    ROZ_NODE* clk_node = s.netlist.create_node(0, clk);
    ROZ_NODE* keeper = s.netlist.create_node(1, ff->get_id(), "ff", "reg");
    s.netlist.register_node_with_atom(keeper, "ff", "reg");
    // This edge is the interconnect the hops belong to. The one after it lies inside the register
    // and serves to show that the collector refuses other kinds of edges.
    ROZ_EDGE* ic = s.netlist.create_edge(out_node, clk_node, clk);
    ROZ_EDGE* cell = s.netlist.create_edge_in_fanin_group(clk_node, keeper, 0);

    auto builder = s.builder();
    std::vector<int> hops;
    std::unordered_set<int> visited;
    dax_collect_clock_re_hops(builder.get(), ic, hops, visited);
    EXPECT_EQ(hops, std::vector<int>{clock_hop});
    // The root is marked as visited although it is not collected, so the walk goes over the whole
    // route and filters by element kind.
    EXPECT_EQ(visited, (std::unordered_set<int>{clock_hop, root_hop}));
    dax_collect_clock_re_hops(builder.get(), ic, hops, visited);
    EXPECT_EQ(hops, std::vector<int>{clock_hop}) << "visited hops are not taken twice";
    EXPECT_EQ(dax_test_internal_error([&] { dax_collect_clock_re_hops(builder.get(), cell, hops, visited); }),
              "roz_edge->get_delay_element() == ::ROZ_IC");

    // 0.5 % of the larger of the hop's max rise and max fall, per corner.
    const int internal = builder->get_internal_corner(0);
    ROZ_RE_HOP_DELAYS& delays = s.netlist.get_re_hop_delays(internal);
    ROZ_RE_HOP record;
    record.m_value = 1;
    // Hop delays are in seconds. The larger one is 400 ps, and 0.5 percent of it is the 2 ps
    // expected below.
    record.m_delays[0] = 200e-12f;
    record.m_delays[1] = 400e-12f;
    delays.set_partial_sum(clock_hop, record);
    // The root gets the same delays as the clock hop, so its lack of spread can be due only to its
    // element kind.
    delays.set_partial_sum(root_hop, record);
    builder->add_psij_spread({ff});
    ROZ_RE_MIN_MAX_SPREAD spread;
    ASSERT_TRUE(s.netlist.get_re_hop_delays(internal).get_min_max_spread_for_type(clock_hop, 0, spread));
    EXPECT_FLOAT_EQ(spread.m_first, 2e-12f);
    EXPECT_FLOAT_EQ(spread.m_second, 2e-12f);
    EXPECT_FALSE(s.netlist.get_re_hop_delays(internal).get_min_max_spread_for_type(root_hop, 0, spread))
        << "not a clock element";
    // Delays were written for one corner alone, and a hop without a delay record gets no spread in
    // the other.
    EXPECT_FALSE(s.netlist.get_re_hop_delays(builder->get_internal_corner(1))
                     .get_min_max_spread_for_type(clock_hop, 0, spread))
        << "no delay in that corner";
}
