// Clock phase alignment of the KORVEL builder and the timing-netlist path
// searches it uses.
#include "vrl/dax/test/dax_roz_builder_korvel_test_support.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_device.h"

using namespace dax_korvel_test;

namespace {

// A builder's record over the fixture's compile, its slow corner only.
DAX_ROZ_BUILDER::ARGS dax_rbkc_slow_args(const DAX_FIXTURE& f, KRB_ATOM_NETLIST& atoms, ROZ_NETLIST* netlist)
{
    DAX_ROZ_BUILDER::ARGS args;
    args.m_netlist = netlist;
    args.m_facade = f.cmp;
    args.m_atom_netlist = &atoms;
    args.m_timing_models = {f.model(DAT_SLOW_MODEL)};
    return args;
}

} // namespace

TEST(DaxRozBuilderKorvelCpa, CommonClockPessimismRemoval)
{
    // A common portion of 80 / 100 ps without spreads: x = 20 ps.
    const DAX_TRANSITION_DELAYS common = DAX_TRANSITION_DELAYS::make(80e-12f, 80e-12f, 80e-12f, 80e-12f, 100e-12f,
                                                                      100e-12f, 100e-12f, 100e-12f);
    const float none[2] = {0, 0};
    const struct {
        bool full;
        int min_up, max_down;
    } cases[] = {{false, 20, 20}, {true, 30, 10}};
    for (const auto& c : cases) {
        DAX_TRANSITION_DELAYS comp = DAX_TRANSITION_DELAYS::make(-50e-12f, -50e-12f, -50e-12f, -50e-12f, 40e-12f,
                                                                  40e-12f, 40e-12f, 40e-12f);
        dax_korvel_remove_common_clock_pessimism(comp, common, none, none, c.full);
        int ps[8];
        dax_delays_to_int_ps(comp, ps);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(ps[k], -50 + c.min_up) << c.full;
            EXPECT_EQ(ps[4 + k], 40 - c.max_down) << c.full;
        }
    }
    // An illegal common portion (none measured) changes nothing.
    DAX_TRANSITION_DELAYS comp = DAX_TRANSITION_DELAYS::all(1e-12f);
    dax_korvel_remove_common_clock_pessimism(comp, DAX_TRANSITION_DELAYS(), none, none, true);
    EXPECT_EQ(comp, DAX_TRANSITION_DELAYS::all(1e-12f));
}

TEST(DaxRozBuilderKorvelCpa, FeedbackRegistersBreakWithoutCompensation)
{
    DAX_RBKT_SETUP s;
    cfg_set_on("a2t_disable_korvel_cpa_compensation");
    dax_korvel_reload_switches_for_test();
    auto builder = s.builder();
    KRB_ATOM_NODE* tc = s.atom(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "tc");
    DAX_ROZ_NETLIST_WRITER& w = builder->get_writer();
    const auto keeper = [&](const char* name) {
        ROZ_NODE* node = w.get_keeper_node(tc, name, false, false);
        node->set_flags(0x8000);
        return node;
    };
    ROZ_NODE* src = w.get_buried_node(tc, "src");
    ROZ_NODE* pd = keeper("pa_pd");
    ROZ_NODE* div = keeper("pa_feedback_div_core0_reg");
    ROZ_NODE* nff = keeper("pa_feedback_div_periph0_reg__nff");
    ROZ_EDGE* pd_clock = s.netlist.create_edge_in_fanin_group(src, pd, 0);
    ROZ_EDGE* pd_async = s.netlist.create_edge_in_fanin_group(src, pd, 1);
    ROZ_EDGE* pd_data = s.netlist.create_edge_in_fanin_group(src, pd, 2);
    ROZ_EDGE* div_clock = s.netlist.create_edge_in_fanin_group(src, div, 0);
    ROZ_EDGE* nff_clock = s.netlist.create_edge_in_fanin_group(src, nff, 0);
    ROZ_EDGE* nff_out = s.netlist.create_edge(nff, src, nullptr);
    // A used output (connected out and in): no flag while CPA is off.
    KRB_ATOM_OTERM* out = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
    KRB_ATOM_ITERM* in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
    out->insert_fanout(in);
    const ROZ_NODE* out_node = w.get_oterm_node(out);

    update_korvel_tile_ctrl_timing_for_atom(builder.get(), tc, 0);
    for (const ROZ_EDGE* edge : {pd_clock, pd_async, div_clock, nff_clock, nff_out})
        EXPECT_EQ(edge->get_flags() & 1u, 1u) << edge->get_id();
    EXPECT_EQ(pd_data->get_flags() & 1u, 0u) << "the data group stays";
    EXPECT_EQ(out_node->get_flags() & 0x40000u, 0u);
}

TEST(DaxRozTrace, FaninGroupsThroughNodesAndBrokenEdges)
{
    ROZ_NETLIST netlist(45);
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_NODE* reg = netlist.create_node("reg");
    ROZ_NODE* c = netlist.create_node("c");
    reg->set_flags(0x8000);
    c->set_flags(0x1);
    ROZ_EDGE* a_reg = netlist.create_edge_in_fanin_group(a, reg, 0); // clock
    ROZ_EDGE* b_reg = netlist.create_edge_in_fanin_group(b, reg, 1); // asynchronous
    ROZ_EDGE* c_a = netlist.create_edge(c, a, nullptr);
    ROZ_EDGE* c_b = netlist.create_edge(c, b, nullptr);
    // The group flag picks the clock or the asynchronous fan-in of a register.
    EXPECT_EQ(roz_trace_edge_path_b(10, &netlist, reg, c, false, true), (std::vector<ROZ_EDGE*>{c_a, a_reg}));
    EXPECT_EQ(roz_trace_edge_path_b(10, &netlist, reg, c, false, false), (std::vector<ROZ_EDGE*>{c_b, b_reg}));
    EXPECT_EQ(roz_trace_edge_path_dir(10, &netlist, reg, nullptr, 0x1, 0, false, true),
              (std::vector<ROZ_EDGE*>{c_a, a_reg}));
    c_a->set_flags(1);
    EXPECT_TRUE(roz_trace_edge_path_b(10, &netlist, reg, c, true, true).empty()) << "broken edges skipped";
    EXPECT_EQ(roz_trace_edge_path_fanin(10, &netlist, reg, nullptr, c, true).size(), 2u) << "and followed";
    EXPECT_TRUE(roz_trace_edge_path_fanin(10, &netlist, reg, a, c, true).empty()) << "never entering the avoided";
    EXPECT_TRUE(roz_trace_edge_path_b(1, &netlist, reg, c, false, true).empty()) << "depth limit";
    EXPECT_EQ(roz_trace_edge_path_dir(10, &netlist, c, b, 0x8000, 1, false, true), (std::vector<ROZ_EDGE*>{c_b, b_reg}))
        << "fan-out through b";
    EXPECT_EQ(dax_test_internal_error([&] { roz_trace_edge_path_dir(10, &netlist, c, nullptr, 1, 2, false, true); }),
              "Unknown trace direction");
}

TEST(DaxRozBuilderKorvelCpa, RegisterHopsFromTheCoreClockBySerialisationFactor)
{
    DAX_RBKT_SETUP s;
    const std::string div = "core|arch_inst|cpa_inst.cpa_div.core_div|";
    // Serialisation factor -> register hops: 4 none, 6 the output clock
    // register, 5 the three-atom divider path.
    const struct {
        int factor;
        std::size_t pairs;
    } cases[] = {{4, 1}, {8, 1}, {6, 2}, {10, 2}, {5, 4}, {9, 4}};
    for (const auto& c : cases) {
        const int stages = dax_korvel_serdes_factor_class(c.factor);
        KRB_ATOM_NODE* tc = s.atom(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "tc" + std::to_string(c.factor));
        KRB_ATOM_OTERM* core_out = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
        KRB_ATOM_ITERM* cpa_in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
        // Built from the CPA input backwards: each atom's output drives the
        // input made before.
        KRB_ATOM_ITERM* into = cpa_in;
        std::vector<std::pair<int, std::string>> atoms;
        if (stages == 1) atoms = {{463, div + "outclk_reg"}};
        if (stages == 2) atoms = {{463, div + "outclk_reg"}, {462, div + "lut"}, {463, div + "first_reg"}};
        for (const auto& [type, name] : atoms) {
            KRB_ATOM_NODE* atom = s.atom(type, name + std::to_string(c.factor));
            atom->create_oterm_by_type(type == 463 ? DB_REG_OUT : DB_COMB_OUT)->insert_fanout(into);
            into = atom->create_iterm_by_type(type == 463 ? DB_CLK : DB_DATA_A);
        }
        core_out->insert_fanout(into);
        const auto path = dax_korvel_core_to_cpa_register_path(cpa_in, core_out, stages);
        ASSERT_EQ(path.size(), c.pairs) << c.factor;
        EXPECT_EQ(path.back(), std::make_pair(cpa_in, core_out));
        if (c.pairs > 1) {
            EXPECT_EQ(path.front().second, cpa_in->get_source());
        }
    }
    // The wrong atom, and the right one under another name, stop the run.
    KRB_ATOM_NODE* tc = s.atom(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "tc_bad");
    KRB_ATOM_ITERM* cpa_in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
    KRB_ATOM_OTERM* core_out = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
    KRB_ATOM_NODE* logic = s.atom(462, div + "outclk_reg_lut");
    logic->create_oterm_by_type(DB_COMB_OUT)->insert_fanout(cpa_in);
    EXPECT_EQ(dax_test_internal_error([&] { dax_korvel_core_to_cpa_register_path(cpa_in, core_out, 1); }),
              "atom_type == expected_atom.first");
    KRB_ATOM_ITERM* cpa_in2 = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664), 1);
    KRB_ATOM_NODE* stray = s.atom(463, "elsewhere|reg");
    stray->create_oterm_by_type(DB_REG_OUT)->insert_fanout(cpa_in2);
    EXPECT_EQ(dax_test_internal_error([&] { dax_korvel_core_to_cpa_register_path(cpa_in2, core_out, 1); }),
              "Expected to find substring 'core|arch_inst|cpa_inst.cpa_div.core_div|outclk_reg' in atom id: " +
                  std::to_string(stray->get_id()) + " hpath: 'elsewhere|reg'");
    EXPECT_EQ(dax_test_internal_error([&] { dax_korvel_core_to_cpa_register_path(cpa_in2, core_out, 3); }),
              "Unexpected number of register hops from core to CPA");
}

TEST(DaxRozBuilderKorvelCpa, RoutingTrunkAndCommonPortionOfTheCoreClock)
{
    // A tile's core clock out O: hop 300 -> 301 -> (302 to the CPA input I,
    // 303 to a core register's clock K). Hop 301 is negative.
    DAX_FIXTURE f("KVS10", true);
    KRB_ATOM_NETLIST& atoms = *f.chip->get_atom_netlist();
    KRB_ATOM_NODE* tc = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, false);
    tc->set_instance_name("tc");
    atoms.add_node(tc);
    KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(463, false);
    reg->set_instance_name("core_reg");
    atoms.add_node(reg);
    KRB_ATOM_OTERM* out = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
    KRB_ATOM_ITERM* in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
    KRB_ATOM_ITERM* clock = reg->create_iterm_by_type(DB_CLK);
    out->insert_fanout(in);
    out->insert_fanout(clock);
    auto& forest = *f.chip->get_blc_re_network();
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    const int root = forest.append_root(300);
    map.bind_source(300, out);
    const int trunk = forest.append_child(root, 301);
    forest.append_child(trunk, 302);
    map.bind_sink(302, in);
    forest.append_child(trunk, 303);
    map.bind_sink(303, clock);

    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    DAX_ROZ_BUILDER_KORVEL builder(dax_rbkc_slow_args(f, atoms, netlist));
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(&atoms, DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
    ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    hops->create_re_tree(out, networks);
    const int leaf = hops->get_re_hop_for_iterm(in);
    ASSERT_GE(leaf, 0);
    const int middle = hops->get_parent(leaf);
    const int top = hops->get_parent(middle);
    ASSERT_GE(top, 0);
    ROZ_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(builder.get_internal_corner(0));
    table.resize(hops->get_num_hops());
    // Max rise, max fall, min rise, min fall.
    table.set_partial_sum(top, {1, {50e-12f, 60e-12f, 40e-12f, 45e-12f}});
    table.set_partial_sum_unateness(top, ROZ_UNATENESS_POSITIVE);
    table.set_min_max_spread_for_type(top, 0, {2e-12f, 3e-12f});
    table.set_partial_sum(middle, {1, {20e-12f, 30e-12f, 10e-12f, 15e-12f}});
    table.set_partial_sum_unateness(middle, ROZ_UNATENESS_NEGATIVE);
    for (const int hop : {leaf, hops->get_re_hop_for_iterm(clock)}) {
        table.set_partial_sum(hop, {1, {5e-12f, 5e-12f, 5e-12f, 5e-12f}});
        table.set_partial_sum_unateness(hop, ROZ_UNATENESS_POSITIVE);
    }
    const auto ps = [](const DAX_TRANSITION_DELAYS& d) {
        int out8[8];
        dax_delays_to_int_ps(d, out8);
        return std::vector<int>(out8, out8 + 8);
    };

    // The trunk ends where the route branches (after 301); the negative hop
    // swaps rise and fall of what came before, spreads included.
    DAX_TRANSITION_DELAYS d;
    float a[2] = {0, 0};
    float b[2] = {0, 0};
    dax_korvel_cpa_trunk_delays(&builder, out, d, a, b, 0);
    // rise: 60 + 20 max, 45 + 10 min; fall: 50 + 30 max, 40 + 15 min.
    EXPECT_EQ(ps(d), (std::vector<int>{55, 55, 55, 55, 80, 80, 80, 80}));
    EXPECT_FLOAT_EQ(a[0], 3e-12f);
    EXPECT_FLOAT_EQ(a[1], 2e-12f);

    // The core register's clock leaves the CPA input's route at 301: the
    // common portion is 301 then 300, walked up from the branch, without
    // the CPA input's own hop. Upward, the negative hop swaps what lies
    // below it: rise 20 + 50 max, 10 + 40 min; fall 30 + 60, 15 + 45.
    DAX_TRANSITION_DELAYS common;
    float ca[2] = {0, 0};
    float cb[2] = {0, 0};
    compute_cpa_common_portion(&builder, {reg}, out, out, in, common, ca, cb, 0, 0);
    EXPECT_EQ(ps(common), (std::vector<int>{50, 60, 50, 60, 70, 90, 70, 90}));
    EXPECT_FLOAT_EQ(ca[0], 2e-12f) << "the spreads of the hops walked";
    // Without a register on the route, it starts at the CPA input's hop.
    compute_cpa_common_portion(&builder, {}, out, out, in, common, ca, cb, 0, 0);
    EXPECT_EQ(ps(common), (std::vector<int>{55, 65, 55, 65, 75, 95, 75, 95}));

    // One register stage: O2 -> 500 -> 501 -> the divider's clock K; its
    // output Q -> 600 -> 601 -> the CPA input I2. The divider's delay adds
    // the larger of the two minima into each output edge and the smaller of
    // the two maxima, as the common portion has always done.
    KRB_ATOM_NODE* tc2 = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, false);
    tc2->set_instance_name("tc2");
    atoms.add_node(tc2);
    KRB_ATOM_NODE* div = KRB_ATOM_FACTORY::create_node(463, false);
    div->set_instance_name("core|arch_inst|cpa_inst.cpa_div.core_div|outclk_reg");
    atoms.add_node(div);
    KRB_ATOM_OTERM* out2 = tc2->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
    KRB_ATOM_ITERM* in2 = tc2->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
    KRB_ATOM_ITERM* div_clock = div->create_iterm_by_type(DB_CLK);
    KRB_ATOM_OTERM* div_out = div->create_oterm_by_type(DB_REG_OUT);
    out2->insert_fanout(div_clock);
    div_out->insert_fanout(in2);
    map.bind_source(500, out2);
    forest.append_child(forest.append_root(500), 501);
    map.bind_sink(501, div_clock);
    map.bind_source(600, div_out);
    forest.append_child(forest.append_root(600), 601);
    map.bind_sink(601, in2);
    const ROZ_RE_NETWORK_ATOM_MANAGER more(&atoms, DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
    hops->create_re_tree(out2, more);
    hops->create_re_tree(div_out, more);
    table.resize(hops->get_num_hops());
    for (const KRB_ATOM_ITERM* sink : {div_clock, in2}) {
        const int hop = hops->get_re_hop_for_iterm(sink);
        ASSERT_GE(hop, 0);
        for (const int h : {hop, hops->get_parent(hop)}) {
            table.set_partial_sum(h, {1, {10e-12f, 10e-12f, 5e-12f, 5e-12f}});
            table.set_partial_sum_unateness(h, ROZ_UNATENESS_POSITIVE);
        }
    }
    DAX_ROZ_NETLIST_WRITER& w = builder.get_writer();
    ROZ_EDGE* flop = netlist->create_edge(w.get_iterm_node(div_clock), w.get_oterm_node(div_out), div_clock);
    const int flop_ps[8] = {10, 12, 20, 14, 40, 42, 30, 44};
    flop->set_or_add_all_delays(flop_ps, builder.get_internal_corner(0), false);
    compute_cpa_common_portion(&builder, {}, out2, out2, in2, common, ca, cb, 0, 1);
    // Rise: max(10, 20) + 20 and min(40, 30) + 40; fall: max(12, 14) + 20 and
    // min(42, 44) + 40.
    EXPECT_EQ(ps(common), (std::vector<int>{40, 34, 40, 34, 70, 82, 70, 82}));
}

// Before routing, with no core register to tell where the core clocks
// leave the CPA input's route, the common portion starts at the third
// clock element of type 315 above the CPA input; once routed, at the CPA
// input's own hop.
TEST(DaxRozBuilderKorvelCpa, PreRouteCommonPortionStartsAtTheThirdType315Element)
{
    for (const bool pre_route : {true, false}) {
        DAX_FIXTURE f("KVS10", true);
        DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        ASSERT_TRUE(die->load_data(DEV_DIE_DATA_PLACE, ""));
        ASSERT_TRUE(die->load_data(2, ""));
        const MOLP_ROUTE_INFO* route = die->get_molp_die_info()->get_route_info();
        std::vector<MOLP_GID> switches;
        for (MOLP_GID gid : route->gids(315))
            if (switches.size() < 4) switches.push_back(gid);
        ASSERT_EQ(switches.size(), 4u);

        // The tile's core clock out O: four switch elements in a chain, the
        // last reaching the CPA input I.
        KRB_ATOM_NETLIST& atoms = *f.chip->get_atom_netlist();
        KRB_ATOM_NODE* tc = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, false);
        tc->set_instance_name("tc");
        atoms.add_node(tc);
        KRB_ATOM_OTERM* out = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696));
        KRB_ATOM_ITERM* in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664));
        out->insert_fanout(in);
        auto& forest = *f.chip->get_blc_re_network();
        ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
        int node = forest.append_root(static_cast<int>(switches[0]));
        map.bind_source(switches[0], out);
        for (std::size_t k = 1; k < switches.size(); ++k) node = forest.append_child(node, static_cast<int>(switches[k]));
        map.bind_sink(switches.back(), in);

        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        DAX_ROZ_BUILDER_KORVEL builder(dax_rbkc_slow_args(f, atoms, netlist));
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(&atoms, DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), pre_route,
                                                   false);
        ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        hops->set_pre_route(pre_route);
        hops->create_re_tree(out, networks);
        ROZ_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(builder.get_internal_corner(0));
        table.resize(hops->get_num_hops());
        // From the CPA input up: 5, 10, 20 and 40 ps.
        float ps = 5e-12f;
        for (int hop = hops->get_re_hop_for_iterm(in); hop >= 0; hop = hops->get_parent(hop), ps *= 2) {
            table.set_partial_sum(hop, {1, {ps, ps, ps, ps}});
            table.set_partial_sum_unateness(hop, ROZ_UNATENESS_POSITIVE);
        }

        DAX_TRANSITION_DELAYS common;
        float a[2] = {0, 0};
        float b[2] = {0, 0};
        compute_cpa_common_portion(&builder, {}, out, out, in, common, a, b, 0, 0);
        int d[8];
        dax_delays_to_int_ps(common, d);
        const int expected = pre_route ? 20 + 40 : 5 + 10 + 20 + 40;
        EXPECT_EQ(std::vector<int>(d, d + 8), std::vector<int>(8, expected)) << (pre_route ? "pre-route" : "routed");
    }
}

TEST(DaxRozBuilderKorvelCpa, LaneTileCompensationFromThePhyAndCoreClockPaths)
{
    DAX_RBKT_ROUTED r({{"a2t_strict_ic_edge_check", false}});
    ASSERT_NE(r.builder, nullptr);
    // The PLL sends its VCO clock (4350), load enable and LVDS feedback to a
    // lane tile control, whose core clock output 0 comes back to input 0;
    // output 1 is unused.
    KRB_ATOM_NODE* pll = r.add(KRB_ATOM_KORVEL_IOPLL_ENUM, "x_pll");
    KRB_ATOM_NODE* tc = r.add(KRB_ATOM_KORVEL_TILE_CTRL_B_ENUM, "x_tc");
    const auto wire = [&](int out_type, int in_type) {
        KRB_ATOM_OTERM* out = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(out_type));
        KRB_ATOM_ITERM* in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(in_type));
        out->insert_fanout(in);
        return std::make_pair(out, in);
    };
    const auto vco = wire(4350, 10680);
    const auto loaden = wire(4379, 10677);
    const auto fblvds = wire(12631, 10672);
    KRB_ATOM_OTERM* out0 = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 0);
    KRB_ATOM_OTERM* out1 = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 1);
    KRB_ATOM_ITERM* in0 = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664), 0);
    out0->insert_fanout(in0);
    ASSERT_TRUE(r.place(tc, r.device()->get_top_level_instance_ids().front()));

    DAX_ROZ_BUILDER_KORVEL& builder = *r.builder;
    DAX_ROZ_NETLIST_WRITER& w = builder.get_writer();
    ROZ_NODE* vcoph = w.get_buried_node(pll, "vcoph[0]");
    ROZ_NODE* vco_out = w.get_oterm_node(vco.first);
    ROZ_NODE* vco_in = w.get_iterm_node(vco.second);
    ROZ_NODE* out0_node = w.get_oterm_node(out0);
    ROZ_NODE* out1_node = w.get_oterm_node(out1);
    ROZ_NODE* in0_node = w.get_iterm_node(in0);
    ROZ_NODE* pd = w.get_keeper_node(tc, "pa_pd", false, false);
    pd->set_flags(0x8000);
    ROZ_NODE* phy_src = w.get_buried_node(tc, "phy_src");
    w.get_oterm_node(loaden.first);
    r.timed(vcoph, vco_out, 3, 7, 7);
    r.timed(vco_out, vco_in, 3, 7, 7);
    // The tile is an IO48 tile: the clock reaches the core clock output
    // through the PHY clock phase node, and the compensation sits there.
    ASSERT_TRUE(builder.is_io48_related(tc));
    ROZ_NODE* phy_clk = w.get_buried_node(tc, "io48tilelvds_0/x9/u1_0/x0/phy_clk_phs[0]");
    r.timed(vco_in, phy_clk, 3, 7, 7);
    ROZ_EDGE* comp = r.timed(phy_clk, out0_node, 3, 7, 7);
    r.timed(out0_node, in0_node, 3, 100, 120);
    ROZ_EDGE* core_in = r.timed(in0_node, pd, 1, 10, 10);
    r.timed(vcoph, phy_src, 3, 50, 60);
    ROZ_EDGE* phy_in = r.timed(phy_src, pd, 0, 5, 5);
    r.timed(vcoph, w.get_oterm_node(fblvds.first), 3, 20, 20);

    update_korvel_tile_ctrl_timing_for_atom(&builder, tc, 0);
    // PHY 55 / 65, core 110 / 130 (the clock edges through the tile zeroed):
    // COMP max = 60 - 120, min = -60 - 10 - 20; the common PHY portion has
    // no min/max difference to remove.
    int d[8];
    ASSERT_TRUE(comp->get_all_delays(builder.get_internal_corner(0), d));
    EXPECT_EQ(std::vector<int>(d, d + 8), (std::vector<int>{-90, -90, -90, -90, -60, -60, -60, -60}));
    EXPECT_NE(out0_node->get_flags() & 0x40000u, 0u);
    EXPECT_EQ(out1_node->get_flags() & 0x40000u, 0u) << "an unused output";
    EXPECT_EQ(core_in->get_flags() & 1u, 1u) << "the phase detector's edges break after the analysis";
    EXPECT_EQ(phy_in->get_flags() & 1u, 1u);
}

TEST(DaxRozBuilderKorvelCpa, CoreInterfaceTileThroughAUniversalInterfaceBlock)
{
    // d_type: the atom driving the core clock input; u_type: the atom behind
    // its input 7508 (a UIB) or its clock input 15874 (an ESRAM, 740, whose
    // PHY input 15915 starts the common PHY clock path).
    const struct {
        int d_type;
        int u_type;
        const char* error; // null: compensated
    } cases[] = {{743, 741, nullptr},
                 {743, 743, "ufi_atom->is_ufikz4h_uib()"},
                 {462, 741, "is_esram || is_uib"},
                 {740, 741, nullptr}};
    for (const auto& c : cases) {
        DAX_RBKT_ROUTED r({{"a2t_strict_ic_edge_check", false}});
        ASSERT_NE(r.builder, nullptr);
        KRB_ATOM_NODE* pll = r.add(KRB_ATOM_KORVEL_IOPLL_ENUM, "y_pll");
        KRB_ATOM_NODE* tc = r.add(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "y_tc");
        KRB_ATOM_NODE* d = r.add(c.d_type, "y_interface");
        KRB_ATOM_NODE* u = r.add(c.u_type, "y_uib");
        KRB_ATOM_OTERM* vco = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4350));
        KRB_ATOM_ITERM* vco_in = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10680));
        vco->insert_fanout(vco_in);
        KRB_ATOM_OTERM* loaden = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4379));
        loaden->insert_fanout(tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10677)));
        // Core clock out 0 -> the interface -> core clock in 0; the interface
        // hangs on a 4-high UIB whose own clock loop is open.
        KRB_ATOM_OTERM* out0 = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 0);
        KRB_ATOM_ITERM* d_in = d->create_iterm_by_type(DB_DATA_A);
        out0->insert_fanout(d_in);
        KRB_ATOM_ITERM* in0 = tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664), 0);
        d->create_oterm_by_type(DB_COMB_OUT)->insert_fanout(in0);
        const bool esram = c.d_type == 740;
        KRB_ATOM_ITERM* esram_phy = nullptr;
        if (esram) {
            // The atom behind the ESRAM's clock closes its own core clock loop.
            u->create_oterm_by_type(DB_COMB_OUT)
                ->insert_fanout(d->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(15874)));
            u->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(18228))
                ->insert_fanout(u->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(18794)));
            esram_phy = d->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(15915));
        } else {
            u->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(22193), 1)
                ->insert_fanout(d->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7508)));
            u->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(21606));
        }
        DAX_ROZ_BUILDER_KORVEL& builder = *r.builder;
        // A block outside the IO48 tiles.
        bool placed = false;
        for (const int tile : r.device()->get_top_level_instance_ids()) {
            ASSERT_TRUE(r.place(tc, tile));
            if ((placed = !builder.is_io48_related(tc))) break;
        }
        ASSERT_TRUE(placed);
        DAX_ROZ_NETLIST_WRITER& w = builder.get_writer();
        ROZ_NODE* vcoph = w.get_buried_node(pll, "vcoph[0]");
        ROZ_NODE* vco_out_node = w.get_oterm_node(vco);
        ROZ_NODE* vco_in_node = w.get_iterm_node(vco_in);
        ROZ_NODE* out0_node = w.get_oterm_node(out0);
        ROZ_NODE* in0_node = w.get_iterm_node(in0);
        ROZ_NODE* d_in_node = w.get_iterm_node(d_in);
        ROZ_NODE* pd = w.get_keeper_node(tc, "pa_pd", false, false);
        pd->set_flags(0x8000);
        ROZ_NODE* phy_src = w.get_buried_node(tc, "phy_src");
        r.timed(vcoph, vco_out_node, 3, 7, 7);
        r.timed(vco_out_node, vco_in_node, 3, 7, 7);
        ROZ_EDGE* comp = r.timed(vco_in_node, out0_node, 3, 7, 7);
        r.timed(out0_node, in0_node, 3, 100, 120);
        r.timed(in0_node, pd, 1, 10, 10);
        r.timed(vcoph, phy_src, 3, 50, 60);
        r.timed(phy_src, pd, 0, 5, 5);
        r.timed(vcoph, w.get_oterm_node(loaden), 3, 20, 20);
        if (esram) r.timed(vcoph, w.get_iterm_node(esram_phy), 3, 20, 20);

        if (c.error != nullptr) {
            EXPECT_EQ(dax_test_internal_error([&] { update_korvel_tile_ctrl_timing_for_atom(&builder, tc, 0); }),
                      c.error);
            continue;
        }
        update_korvel_tile_ctrl_timing_for_atom(&builder, tc, 0);
        // As for a lane tile, written straight after the tile's VCO input.
        int delays[8];
        ASSERT_TRUE(comp->get_all_delays(builder.get_internal_corner(0), delays));
        EXPECT_EQ(std::vector<int>(delays, delays + 8), (std::vector<int>{-90, -90, -90, -90, -60, -60, -60, -60}))
            << c.d_type;
        EXPECT_NE(d_in_node->get_flags() & 0x40000u, 0u) << "the core interface's clock input runs at VCO rate";
    }
}
