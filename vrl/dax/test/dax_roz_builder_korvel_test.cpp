#include "vrl/dax/test/dax_roz_builder_korvel_test_support.h"

#include "kfm_thr/thr_mutex.h"

#include <atomic>
#include <thread>

using namespace dax_korvel_test;

TEST(DaxRozBuilderKorvel, SerdesFactorClassesAndInterpolation)
{
    const struct {
        int factor;
        int expected; // -1: an internal error
    } cases[] = {{4, 0}, {8, 0}, {6, 1}, {10, 1}, {3, 2}, {5, 2}, {7, 2}, {9, 2}, {2, -1}, {11, -1}};
    for (const auto& c : cases) {
        if (c.expected >= 0) {
            EXPECT_EQ(dax_korvel_serdes_factor_class(c.factor), c.expected) << c.factor;
        } else {
            EXPECT_EQ(dax_test_internal_error([&] { dax_korvel_serdes_factor_class(c.factor); }),
                      "Invalid data width " + std::to_string(c.factor));
        }
    }
    EXPECT_DOUBLE_EQ(dax_korvel_interpolate(5000, 600, 600, 7, 9), 7) << "one point: y0 anywhere";
    EXPECT_DOUBLE_EQ(dax_korvel_interpolate(700, 600, 800, 10, 20), 15);
    EXPECT_EQ(dax_test_internal_error([] { dax_korvel_interpolate(900, 600, 800, 10, 20); }),
              "(x >= x0) && (x <= x1)");
}

TEST(DaxRozBuilderKorvel, DispatchAndPostProcessing)
{
    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    const struct {
        int type;
        DAX_ROZ_BUILDER_KORVEL::COMPENSATION_ROUTINE routine;
    } table[] = {{790, update_korvel_pll_timing_for_atom},        {660, update_korvel_tile_ctrl_timing_for_atom},
                 {825, update_korvel_tile_ctrl_timing_for_atom}, {787, update_korvel_io12lane_timing_for_atom},
                 {656, update_korvel_hssi_connections_to_refclk}, {657, update_korvel_hssi_connections_to_refclk},
                 {718, update_korvel_hssi_connections_to_refclk}, {749, update_korvel_hssi_connections_to_refclk},
                 {762, update_korvel_hssi_channel_connections},  {763, update_korvel_hssi_channel_connections},
                 {461, nullptr},                                  {59, nullptr}};
    for (const auto& row : table) EXPECT_EQ(DAX_ROZ_BUILDER_KORVEL::compensation_routine_for(row.type), row.routine);

    // A listed atom whose type has no routine stops the run; one whose cell
    // timing no block visit made is passed over.
    KRB_ATOM_NODE* obuf = s.atom(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "obuf");
    const std::vector<KRB_ATOM_NODE*> wrong = {obuf};
    EXPECT_EQ(dax_test_internal_error([&] { builder->post_process_atoms(&wrong, 0); }),
              "requires_compensation_update(atom)");
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    const std::vector<KRB_ATOM_NODE*> unvisited = {pll};
    EXPECT_EQ(dax_test_internal_error([&] { builder->post_process_atoms(&unvisited, 0); }), "(returned)");
    builder->post_process_atoms(nullptr, 0);

    // Jitter off (or update mode): nothing for any type, not even a DAG load.
    cfg_set_off("a2t_enable_korvel_jitter");
    auto quiet = s.builder();
    for (const int type : {790, 660, 657, 749, 762}) {
        KRB_ATOM_NODE* atom = s.atom(type, "quiet" + std::to_string(type));
        EXPECT_EQ(dax_test_internal_error([&] { quiet->update_family_timing_for_atom(atom); }), "(returned)");
        EXPECT_FALSE(quiet->has_family_timing(atom)) << type;
        // With jitter on these types have family timing (their blocks
        // commit under the builder's lock); a logic cell has none.
        EXPECT_TRUE(builder->has_family_timing(atom)) << type;
    }
    EXPECT_FALSE(builder->has_family_timing(s.atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut")));
    EXPECT_EQ(quiet->get_micro_tnodes_dag(), nullptr);
}

TEST(DaxRozBuilderKorvel, FamilyTimingDoesNotFollowTheWritersCornerMode)
{
    // A register visit switches the shared writer to update mode for its
    // later corners while it holds the builder's lock; another block asks
    // has_family_timing without the lock, and must get the pass's answer.
    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    builder->get_writer().set_update_roz_only(true);
    EXPECT_TRUE(builder->has_family_timing(pll)) << "the block would skip its locked commit";
    builder->get_writer().set_update_roz_only(false);

    // Threaded: one block's register visit (two corners: the mode switches)
    // commits; a lone logic cell's block then asks without the lock, as its
    // commit does first, and commits. The flag between them is relaxed, so
    // nothing orders the question after the first block's writes (the
    // commit itself goes on to synchronise with the first block through the
    // netlist's storage): ThreadSanitizer reports the question's read of
    // the writer's mode.
    const auto in = [](DAX_ATOM_TIMING_GRAPH& g, KRB_ATOM_ITERM* iterm, const std::string& port) {
        DAX_ATOM_TIMING_NODE node(KEVO_PORT_DIRECTION_INPUT);
        node.set_iterm(iterm);
        node.m_port_name = port;
        return g.add_node(node);
    };
    const auto out = [](DAX_ATOM_TIMING_GRAPH& g, KRB_ATOM_OTERM* oterm) {
        DAX_ATOM_TIMING_NODE node(KEVO_PORT_DIRECTION_OUTPUT);
        node.set_oterm(oterm);
        return g.add_node(node);
    };
    const DAX_TRANSITION_DELAYS d = DAX_TRANSITION_DELAYS::all(50e-12f);
    KRB_ATOM_NODE* ram = s.atom(KRB_ATOM_RAM_ENUM, "blk|r");
    DAX_ATOM_TIMING_GRAPH reg;
    const std::int32_t clk = in(reg, ram->create_iterm_by_type(DB_CLK), "X");
    const std::int32_t data = in(reg, ram->create_iterm_by_type(DB_DATA_A), "");
    const std::int32_t q = out(reg, ram->create_oterm_by_type(DB_REG_OUT));
    reg.add_edge(clk, data, DAX_ATOM_TIMING_ARC({d, d}, KEVO_PHYSICAL_EDGE_TSU));
    reg.add_edge(clk, q, DAX_ATOM_TIMING_ARC({d, d}, KEVO_PHYSICAL_EDGE_TCO));
    KRB_ATOM_NODE* lut = s.atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "blk|lut");
    DAX_ATOM_TIMING_GRAPH cell;
    const std::int32_t a = in(cell, lut->create_iterm_by_type(DB_DATA_A), "");
    cell.add_edge(a, out(cell, lut->create_oterm_by_type(DB_COMB_OUT)),
                  DAX_ATOM_TIMING_ARC({d, d}, KEVO_PHYSICAL_EDGE_SYNC));
    const DAX_BLOCK_CONTEXT context{};
    const DAX_ROZ_BUILDER::VISIT_PLAN_PTR reg_plan = builder->plan_visit(reg, context);
    const DAX_ROZ_BUILDER::VISIT_PLAN_PTR cell_plan = builder->plan_visit(cell, context);
    ASSERT_TRUE(builder->writes_cells_unlocked(*cell_plan));
    THR_MUTEX mutex;
    std::atomic<bool> registered{false};
    bool cell_timed = true;
    std::thread first([&] {
        builder->commit_visit_with_others(*reg_plan, &mutex);
        registered.store(true, std::memory_order_relaxed);
    });
    std::thread second([&] {
        while (!registered.load(std::memory_order_relaxed)) std::this_thread::yield();
        cell_timed = builder->has_family_timing(lut);
        builder->commit_visit_with_others(*cell_plan, &mutex);
    });
    first.join();
    second.join();
    EXPECT_FALSE(cell_timed);
    EXPECT_TRUE(builder->is_cell_supported(ram->get_id()));
    EXPECT_TRUE(builder->is_cell_supported(lut->get_id()));
    EXPECT_FALSE(builder->update_roz_only()) << "the register visit restores the build mode";
}

TEST(DaxRozBuilderKorvel, InputBufferSpreadAndOutputBufferEdges)
{
    DAX_RBKT_SETUP s;
    cfg_set_on("add_aiot_timing_spread");
    auto builder = s.builder();
    // ibuf: pad data in -> buffer out -> logic; the block gives the arc.
    const auto make_ibuf = [&](const std::string& name, std::initializer_list<float> ps) {
        KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, name);
        KRB_ATOM_ITERM* in = ibuf->create_iterm_by_type(DB_DATA);
        KRB_ATOM_OTERM* out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
        KRB_ATOM_NODE* logic = roz_test::add_lcell(s.atoms, name + "_logic");
        out->insert_fanout(logic->create_iterm_by_type(DB_DATA_A));
        DAX_ATOM_TIMING_GRAPH graph;
        DAX_ATOM_TIMING_NODE from(KEVO_PORT_DIRECTION_INPUT);
        from.set_iterm(in);
        DAX_ATOM_TIMING_NODE to(KEVO_PORT_DIRECTION_OUTPUT);
        to.set_oterm(out);
        DAX_TRANSITION_DELAYS d;
        int i = 0;
        for (float v : ps) d[i++] = v == DAX_RBKT_X ? DAX_RBKT_X : v * 1e-12f;
        const std::int32_t a = graph.add_node(from);
        const std::int32_t b = graph.add_node(to);
        graph.add_edge(a, b, DAX_ATOM_TIMING_ARC({d, d}, 0));
        // The block visit made both terminal nodes and the edge, with the
        // arc's delays.
        ROZ_EDGE* edge =
            s.netlist.create_edge(builder->get_writer().get_iterm_node(in), builder->get_writer().get_oterm_node(out), in);
        int written[8];
        dax_delays_to_int_ps(d, written);
        for (int c = 0; c < 2; ++c) edge->set_or_add_all_delays(written, s.corner(c), false);
        builder->annotate_input_buffer(ibuf, graph);
        return s.netlist.get_node_for_iterm(in)->get_fanout_edges().front();
    };
    // Min and max alike on every transition: 0 to d. Unequal: left alone.
    const ROZ_EDGE* even = make_ibuf("even", {90, 90, 90, 90, 90, 90, 90, 90});
    EXPECT_EQ(s.delays(even), (std::vector<int>{0, 0, 0, 0, 90, 90, 90, 90}));
    EXPECT_EQ(s.delays(even, 1), (std::vector<int>{0, 0, 0, 0, 90, 90, 90, 90}));
    const ROZ_EDGE* uneven = make_ibuf("uneven", {80, DAX_RBKT_X, DAX_RBKT_X, 85, 95, DAX_RBKT_X, DAX_RBKT_X, 99});
    EXPECT_EQ(s.delays(uneven), (std::vector<int>{80, DAX_RBKT_I, DAX_RBKT_I, 85, 95, DAX_RBKT_I, DAX_RBKT_I, 99}));

    // obuf: data (9) and enable (22) from logic, output to a pad.
    const auto make_obuf = [&](const std::string& name, int reserved) {
        KRB_ATOM_NODE* obuf = s.atom(KRB_ATOM_KORVEL_IO_OBUF_ENUM, name);
        KRB_ATOM_NODE* logic = roz_test::add_lcell(s.atoms, name + "_logic");
        logic->get_preferred_oterm()->insert_fanout(obuf->create_iterm_by_type(DB_BUFFER_IN));
        logic->get_preferred_oterm()->insert_fanout(obuf->create_iterm_by_type(DB_OUTPUT_ENABLE));
        KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, name + "_pad");
        pad->create_oterm_by_type(DB_PAD_OUT);
        pad->set_bit(KRB_IO_TYPE_OUTPUT);
        obuf->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(pad->create_iterm_by_type(DB_PAD_IN));
        s.lof().set_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, reserved);
        return obuf;
    };
    const auto graph_of = [&](KRB_ATOM_NODE* obuf, int arcs) {
        DAX_ATOM_TIMING_GRAPH graph;
        DAX_ATOM_TIMING_NODE to(KEVO_PORT_DIRECTION_OUTPUT);
        to.set_oterm(obuf->get_output_term_by_type(DB_BUFFER_OUT));
        const std::int32_t b = graph.add_node(to);
        const DB_INPUT_PORT_TYPE ports[] = {DB_BUFFER_IN, DB_OUTPUT_ENABLE};
        for (int i = 0; i < arcs; ++i) {
            DAX_ATOM_TIMING_NODE from(KEVO_PORT_DIRECTION_INPUT);
            from.set_iterm(obuf->get_input_term_by_type(ports[i]));
            const DAX_TRANSITION_DELAYS d = DAX_TRANSITION_DELAYS::all(50e-12f);
            graph.add_edge(graph.add_node(from), b, DAX_ATOM_TIMING_ARC({d, d}, 0));
        }
        return graph;
    };
    KRB_ATOM_NODE* reserved = make_obuf("reserved", 2);
    builder->annotate_output_buffer(reserved, graph_of(reserved, 2));
    EXPECT_EQ(s.netlist.get_node_for_oterm(reserved->get_output_term_by_type(DB_BUFFER_OUT)), nullptr)
        << "a reserved pad: no data edges, jitter or pad edge";

    KRB_ATOM_NODE* missing = make_obuf("missing", 0);
    EXPECT_EQ(dax_test_internal_error([&] { builder->annotate_output_buffer(missing, graph_of(missing, 1)); }),
              "Missing OBUF edge for OBUF missing (atom id " + std::to_string(missing->get_id()) + ")");

    KRB_ATOM_NODE* good = make_obuf("good", 0);
    ROZ_NODE* good_out = builder->get_writer().get_oterm_node(good->get_output_term_by_type(DB_BUFFER_OUT));
    for (KRB_ATOM_ITERM* iterm : good->iterms())
        s.set_delays(s.netlist.create_edge(builder->get_writer().get_iterm_node(iterm), good_out, iterm),
                     {50, 50, 50, 50, 50, 50, 50, 50});
    builder->annotate_output_buffer(good, graph_of(good, 2));
    const ROZ_NODE* out = s.netlist.get_node_for_oterm(good->get_output_term_by_type(DB_BUFFER_OUT));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->fanin_edges_size(), 2u);
    EXPECT_EQ(s.delays(out->get_fanin_edges().front())[4], 50);
    ASSERT_EQ(out->fanout_edges_size(), 1u) << "the pad edge";
}

namespace {

// An IOPLL cell with its feedback loop: vcoph[0] -> fb_clkout (100/120 ps)
// -> vco_fbclk (30/40) -> vctrl (10/10), vco_refclk -> vctrl, and the
// compensation edge vctrl -> vcoph[0].
struct DAX_RBKT_PLL {
    explicit DAX_RBKT_PLL(DAX_RBKT_SETUP& s, DAX_ROZ_BUILDER_KORVEL& b, int mode, int m_source = 0)
    {
        pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
        DAX_ROZ_NETLIST_WRITER& w = b.get_writer();
        for (const char* name : {"vcoph[0]", "fb_clkout", "pllmout", "vco_fbclk", "vco_refclk", "vctrl"})
            nodes.push_back(w.get_buried_node(pll, name));
        vcoph = nodes[0];
        ROZ_NODE* fb = nodes[1];
        ROZ_NODE* fbclk = nodes[3];
        ROZ_NODE* refclk = nodes[4];
        vctrl = nodes[5];
        s.set_delays(s.netlist.create_edge(vcoph, fb, nullptr), {100, DAX_RBKT_I, DAX_RBKT_I, 100, 120, DAX_RBKT_I, DAX_RBKT_I, 120});
        loop = s.netlist.create_edge(fb, fbclk, nullptr);
        s.set_delays(loop, {30, DAX_RBKT_I, DAX_RBKT_I, 30, 40, DAX_RBKT_I, DAX_RBKT_I, 40});
        s.set_delays(s.netlist.create_edge(fbclk, vctrl, nullptr), {10, DAX_RBKT_I, DAX_RBKT_I, 10, 10, DAX_RBKT_I, DAX_RBKT_I, 10});
        s.set_delays(s.netlist.create_edge(refclk, vctrl, nullptr), {7, DAX_RBKT_I, DAX_RBKT_I, 7, 7, DAX_RBKT_I, DAX_RBKT_I, 7});
        comp = s.netlist.create_edge(vctrl, vcoph, nullptr);
        s.set_delays(comp, {0, 0, 0, 0, 0, 0, 0, 0});
        s.lof().set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8568), mode);
        s.lof().set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(20167), m_source);
    }
    KRB_ATOM_NODE* pll = nullptr;
    std::vector<ROZ_NODE*> nodes;
    ROZ_NODE* vcoph = nullptr;
    ROZ_NODE* vctrl = nullptr;
    ROZ_EDGE* loop = nullptr;
    ROZ_EDGE* comp = nullptr;
};

} // namespace

TEST(DaxRozBuilderKorvelIopll, FeedbackCompensationAdjustmentAndBypasses)
{
    const struct {
        int family;
        bool buffer_fix;
        int offset;
    } cases[] = {{45, true, 0}, {45, false, -150}, {25, false, 0}};
    for (const auto& c : cases) {
        DAX_RBKT_SETUP s(c.family);
        if (!c.buffer_fix) cfg_set_off("g10_refclk_input_buffer_fix");
        auto builder = s.builder();
        DAX_RBKT_PLL p(s, *builder, 1);
        update_korvel_pll_timing_for_atom(builder.get(), p.pll, 0);
        // The loop measures 140 / 170 ps: the compensation is its negation,
        // minimum and maximum exchanged; transitions the loop lacks stay absent.
        EXPECT_EQ(s.delays(p.comp), (std::vector<int>{c.offset - 170, DAX_RBKT_I, DAX_RBKT_I, c.offset - 170,
                                                       c.offset - 140, DAX_RBKT_I, DAX_RBKT_I, c.offset - 140}))
            << c.family << " " << c.buffer_fix;
        EXPECT_EQ(s.delays(p.comp, 1)[4], 0) << "one corner at a time";
        EXPECT_EQ(p.loop->get_flags() & 1u, 1u) << "the loop is broken";
        EXPECT_NE(p.vcoph->get_flags() & 0x40000u, 0u);
    }

    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    DAX_RBKT_PLL fed_by_core(s, *builder, 1, 2);
    update_korvel_pll_timing_for_atom(builder.get(), fed_by_core.pll, 0);
    EXPECT_EQ(s.delays(fed_by_core.comp)[4], 0) << "M counter fed by another source: no compensation";
    EXPECT_EQ(fed_by_core.loop->get_flags() & 1u, 0u);

    DAX_RBKT_PLL external(s, *builder, 3);
    EXPECT_EQ(dax_test_internal_error([&] { update_korvel_pll_timing_for_atom(builder.get(), external.pll, 0); }),
              "!fb_in_edges.empty()");
}

TEST(DaxRozBuilderKorvelIopll, NormalModesEndThreeOutputPeriodsEarlier)
{
    for (const int mode : {7, 8}) {
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        DAX_RBKT_PLL p(s, *builder, mode, 3);
        // Output clock 0 (C counter 2 + 2, VCO period 1000 ps) leaves the
        // cell by its port node T, reached from vcoph[0] in 30 / 40 ps, and
        // is routed 400 -> 401 to a register's clock.
        s.lof().set_int_data(p.pll, static_cast<LOF_INT_DATA_ENUM>(505), 0);
        s.lof().set_int_data(p.pll, static_cast<LOF_INT_DATA_ENUM>(549), 2);
        s.lof().set_int_data(p.pll, static_cast<LOF_INT_DATA_ENUM>(550), 2);
        s.lof().set_bool_data(p.pll, static_cast<LOF_BOOL_DATA_ENUM>(1182), false);
        dax_rbkt_vco_period(s.lof(), p.pll, 1000);
        KRB_ATOM_OTERM* outclk = p.pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541));
        KRB_ATOM_NODE* reg = s.atom(463, "reg");
        KRB_ATOM_ITERM* clock = reg->create_iterm_by_type(DB_CLK);
        outclk->insert_fanout(clock);
        ROZ_NODE* port = builder->get_writer().get_buried_node(p.pll, "outclk_port");
        s.netlist.add_output_bcm_node(builder->get_writer().get_oterm_node(outclk), port);
        ROZ_EDGE* q = s.netlist.create_edge(p.vcoph, port, nullptr);
        s.set_delays(q, {30, DAX_RBKT_I, DAX_RBKT_I, 30, 40, DAX_RBKT_I, DAX_RBKT_I, 40});
        auto& forest = *s.f.chip->get_blc_re_network();
        const int root = forest.append_root(400);
        ROZ_RE_TERMINAL_MAP::get().bind_source(400, outclk);
        forest.append_child(root, 401);
        ROZ_RE_TERMINAL_MAP::get().bind_sink(401, clock);
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(&s.atoms, DAX_DELAY_ANNOTATOR(s.f.cmp).get_re_networks(), false,
                                                   false);
        ROZ_RE_HOP_MANAGER* hops = s.netlist.get_re_hop_manager();
        hops->create_re_tree(outclk, networks);
        const int leaf = hops->get_re_hop_for_iterm(clock);
        ASSERT_GE(leaf, 0);
        ROZ_RE_HOP_DELAYS& table = s.netlist.get_re_hop_delays(s.corner(0));
        table.resize(hops->get_num_hops());
        table.set_partial_sum(hops->get_parent(leaf), {1, {50e-12f, 50e-12f, 40e-12f, 40e-12f}});
        table.set_partial_sum_unateness(hops->get_parent(leaf), ROZ_UNATENESS_POSITIVE);
        table.set_partial_sum(leaf, {1, {30e-12f, 30e-12f, 15e-12f, 15e-12f}});
        table.set_partial_sum_unateness(leaf, ROZ_UNATENESS_POSITIVE);

        update_korvel_pll_timing_for_atom(builder.get(), p.pll, 0);
        // Feedback compensation (-170 / -140) less 3 * 1000 ps * 4.
        EXPECT_EQ(s.delays(p.comp), (std::vector<int>{-12170, DAX_RBKT_I, DAX_RBKT_I, -12170, -12140, DAX_RBKT_I,
                                                       DAX_RBKT_I, -12140}))
            << mode;
        // The output path's edge: minimum and maximum exchanged (40 / 30),
        // then the trunk's common pessimism (80 - 55 = 25) taken off both.
        EXPECT_EQ(s.delays(q), (std::vector<int>{65, DAX_RBKT_I, DAX_RBKT_I, 65, 5, DAX_RBKT_I, DAX_RBKT_I, 5}))
            << mode;
    }
}

TEST(DaxRozBuilderKorvelIopll, JitterFromTheClockUncertaintyData)
{
    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    builder->ensure_micro_tnodes_dag();
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    // The family's data (make_clock_uncertainty_text.py) for high bandwidth
    // and M up to 8: LFD 8 - i, HFR 16 - 2i, SPE 20 ps at frequency point i.
    const struct {
        long long period_ps;
        int m;
        int lfd, hfr, spe;
    } cases[] = {
        {625, 1, 4, 8, 20},   // 1600 MHz: the single top point; M 1 reads OFFSET2
        {1669, 4, 8, 16, 20}, // 599 MHz: the single bottom point
        {1000, 8, 6, 13, 20}, // 1000 MHz between 933 and 1250: 6.79 and 13.58 truncated
        {1000, 9, 6, 13, 24}, // the next M range adds 4 ps of SPE
    };
    for (const auto& c : cases) {
        dax_rbkt_vco_period(s.lof(), pll, c.period_ps);
        dax_rbkt_m_counter(s.lof(), pll, c.m, 2);
        const DAX_KORVEL_IOPLL_EXPERT expert(pll);
        const DAX_KORVEL_IOPLL_JITTER j = compute_iopll_jitter(builder.get(), expert);
        EXPECT_EQ(j.m_lfd, c.lfd) << c.period_ps << " " << c.m;
        EXPECT_EQ(j.m_hfr, c.hfr) << c.period_ps << " " << c.m;
        EXPECT_EQ(j.m_spe, c.spe) << c.period_ps << " " << c.m;
    }

    // A reference clock from the core (not an input buffer) with a used
    // output: SPE gains twice the extra jitter, HFR once.
    dax_rbkt_vco_period(s.lof(), pll, 625);
    dax_rbkt_m_counter(s.lof(), pll, 2, 2);
    KRB_ATOM_NODE* logic = roz_test::add_lcell(s.atoms, "core_clock");
    KRB_ATOM_ITERM* refclk = pll->create_iterm_by_type(DB_PLL_REFCLK);
    logic->get_preferred_oterm()->insert_fanout(refclk);
    KRB_ATOM_OTERM* outclk = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541));
    outclk->insert_fanout(roz_test::add_lcell(s.atoms, "user")->create_iterm_by_type(DB_DATA_A));
    const ROZ_NODE* in_node = builder->get_writer().get_iterm_node(refclk);
    const ROZ_NODE* out_node = builder->get_writer().get_oterm_node(outclk);
    builder->update_family_timing_for_atom(pll);
    const ROZ_JITTER_INFO_MANAGER& jitter = s.netlist.get_jitter_info_manager();
    EXPECT_EQ(jitter.get_jitters_for_node(in_node->get_id()),
              (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{2, 4, 2, -2}, {2, 4, 60, -60}}));
    EXPECT_EQ(jitter.get_jitters_for_node(out_node->get_id()),
              (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{1, 3, 29, -29}}));
}

// A tile control's clock outputs to the core take its PLL's output jitter
// (HFR, as plus and minus half of it): the PLL reached through the VCO input of type 825 or the VCO
// phase input of type 660; an output that drives nothing takes none.
TEST(DaxRozBuilderKorvelIopll, TileControlsTakeTheirPllsOutputJitter)
{
    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    dax_rbkt_vco_period(s.lof(), pll, 625);
    dax_rbkt_m_counter(s.lof(), pll, 1, 2); // HFR 8 ps (the 1600 MHz case above)
    KRB_ATOM_OTERM* vco = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541));
    const ROZ_JITTER_INFO_MANAGER& jitter = s.netlist.get_jitter_info_manager();
    const struct {
        int type;
        int clock_input;
        const char* undriven_error;
    } kinds[] = {{825, 10672, "pll_atom"}, {660, 10680, "vcoph_oterm"}};
    for (const auto& k : kinds) {
        const std::string name = "tc" + std::to_string(k.type);
        KRB_ATOM_NODE* tc = s.atom(k.type, name);
        vco->insert_fanout(tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(k.clock_input)));
        KRB_ATOM_OTERM* used = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 0);
        used->insert_fanout(roz_test::add_lcell(s.atoms, name + "_core")->create_iterm_by_type(DB_DATA_A));
        KRB_ATOM_OTERM* idle = tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 1);
        const ROZ_NODE* used_node = builder->get_writer().get_oterm_node(used);
        const ROZ_NODE* idle_node = builder->get_writer().get_oterm_node(idle);
        builder->update_family_timing_for_atom(tc);
        EXPECT_EQ(jitter.get_jitters_for_node(used_node->get_id()),
                  (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{1, 3, 4, -4}}))
            << k.type;
        EXPECT_EQ(jitter.get_jitter_count_for_node(idle_node->get_id()), 0u) << k.type;

        // The same tile control with its clock input undriven.
        KRB_ATOM_NODE* lost = s.atom(k.type, name + "_lost");
        lost->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(k.clock_input));
        lost->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), 0)
            ->insert_fanout(roz_test::add_lcell(s.atoms, name + "_lost_core")->create_iterm_by_type(DB_DATA_A));
        EXPECT_EQ(dax_test_internal_error([&] { builder->update_family_timing_for_atom(lost); }), k.undriven_error)
            << k.type;
    }
}

namespace {

// An I/O lane whose PHY clock comes from a tile control fed by a PLL with a
// 1250 ps VCO period (800 MHz); outputs k drive output buffers.
struct DAX_RBKT_LANE {
    DAX_RBKT_LANE(DAX_RBKT_SETUP& s, DAX_ROZ_BUILDER_KORVEL& b, bool phy_connected = true) : s(s), b(b)
    {
        lane = s.atom(KRB_ATOM_KORVEL_IO_12_LANE_ENUM, "lane");
        KRB_ATOM_NODE* tc = s.atom(KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "tc");
        pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "lane_pll");
        pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4350))
            ->insert_fanout(tc->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10680)));
        KRB_ATOM_ITERM* phy = lane->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7406));
        if (phy_connected) tc->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696))->insert_fanout(phy);
        dax_rbkt_vco_period(s.lof(), pll, 1250);
        reg = b.get_writer().get_buried_node(lane, "x~out_phy_reg");
        reg->set_flags(0x8000);
        b.get_writer().get_buried_node(lane, "x~out_phy_reg__nff")->set_flags(0x8000);
    }
    // Output k, phase setting `phase`, into `obuf`'s input `port` (a new
    // output buffer when null); answers the buffer input's edge.
    ROZ_EDGE* output(unsigned k, unsigned phase, KRB_ATOM_NODE*& obuf, DB_INPUT_PORT_TYPE port = DB_BUFFER_IN)
    {
        if (obuf == nullptr) {
            obuf = s.atom(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "obuf" + std::to_string(k));
            b.get_writer().get_buried_node(obuf, "cell"); // the block visit made its cell
        }
        KRB_ATOM_OTERM* out = lane->create_oterm_by_type(DB_PORT_OUT, k);
        KRB_ATOM_ITERM* in = obuf->create_iterm_by_type(port);
        out->insert_fanout(in);
        dax_rbkt_bits(s.lof(), lane, 16787 + static_cast<int>(k), phase);
        ROZ_EDGE* edge = s.netlist.create_edge(b.get_writer().get_oterm_node(out), b.get_writer().get_iterm_node(in), in);
        if (obuf->get_output_term_by_type(DB_BUFFER_OUT) == nullptr)
            b.get_writer().get_oterm_node(obuf->create_oterm_by_type(DB_BUFFER_OUT));
        s.set_delays(edge, {100, 100, 100, 100, 100, 100, 100, 100});
        return edge;
    }
    DAX_RBKT_SETUP& s;
    DAX_ROZ_BUILDER_KORVEL& b;
    KRB_ATOM_NODE* lane = nullptr;
    KRB_ATOM_NODE* pll = nullptr;
    ROZ_NODE* reg = nullptr;
};

} // namespace

TEST(DaxRozBuilderKorvelLane, OutputPhaseAndDqsDelaysOnce)
{
    DAX_RBKT_SETUP s;
    auto builder = s.builder();
    DAX_RBKT_LANE lane(s, *builder);
    KRB_ATOM_NODE* early = nullptr;
    KRB_ATOM_NODE* late = nullptr;
    KRB_ATOM_NODE* same = nullptr;
    ROZ_EDGE* early_edge = lane.output(0, 8, early);
    ROZ_EDGE* late_edge = lane.output(1, 16, late);
    ROZ_EDGE* same_edge = lane.output(2, 8, same);
    // Output 3, phased later still, reaches the late buffer a second time.
    ROZ_EDGE* again_edge = lane.output(3, 40, late, DB_OUTPUT_ENABLE);
    // A strobe node named after both strobes takes strobe a's setting.
    ROZ_NODE* dqs = builder->get_writer().get_buried_node(lane.lane, "xio_dqs_custom/dqs_out_a/xio_dqs_custom/dqs_out_b");
    ROZ_NODE* capture = builder->get_writer().get_buried_node(lane.lane, "capture_reg");
    capture->set_flags(0x8000);
    ROZ_EDGE* dqs_edge = s.netlist.create_edge(dqs, capture, nullptr);
    s.set_delays(dqs_edge, {10, 10, 10, 10, 10, 10, 10, 10});
    dax_rbkt_bits(s.lof(), lane.lane, 16782, 100);
    dax_rbkt_bits(s.lof(), lane.lane, 16783, 300);

    // Run twice, as an update pass would: nothing grows the second time.
    for (int run = 0; run < 2; ++run) {
        update_korvel_io12lane_timing_for_atom(builder.get(), lane.lane, 0);
        EXPECT_EQ(s.delays(early_edge)[0], 100) << "the earliest output adds nothing";
        EXPECT_EQ(s.delays(same_edge)[7], 100) << "equal phases add nothing";
        // 1e6 / 800 MHz * 8 / 128 = 78.125 ps.
        EXPECT_EQ(s.delays(late_edge), (std::vector<int>(8, 178)));
        EXPECT_EQ(s.delays(again_edge), (std::vector<int>(8, 178))) << "one delay per buffer, the first computed";
        // 100 * 1250 / 256 = 488.28 ps.
        EXPECT_EQ(s.delays(dqs_edge), (std::vector<int>(8, 498)));
        EXPECT_EQ(s.delays(late_edge, 1)[0], 100) << "the other corner untouched";
    }
    // An edge rewritten since (the next pass timed it anew) gets it again.
    s.set_delays(late_edge, {100, 100, 100, 100, 100, 100, 100, 100});
    update_korvel_io12lane_timing_for_atom(builder.get(), lane.lane, 0);
    EXPECT_EQ(s.delays(late_edge)[0], 178);

    DAX_RBKT_SETUP t;
    auto other = t.builder();
    DAX_RBKT_LANE unclocked(t, *other, false);
    EXPECT_EQ(dax_test_internal_error([&] { update_korvel_io12lane_timing_for_atom(other.get(), unclocked.lane, 0); }),
              "a2t_is_connected(phy_clk_phs_iterm)");

    // A VCO period of 0, or one too long for a whole MHz, names the lane.
    for (const long long period : {0LL, 1000001LL}) {
        DAX_RBKT_SETUP u;
        auto third = u.builder();
        DAX_RBKT_LANE odd(u, *third);
        dax_rbkt_vco_period(u.lof(), odd.pll, period);
        EXPECT_EQ(dax_test_internal_error([&] { update_korvel_io12lane_timing_for_atom(third.get(), odd.lane, 0); }),
                  "VCO period of " + std::to_string(period) + " ps for the PLL of lane lane (atom id " +
                      std::to_string(odd.lane->get_id()) + ")");
    }
}

namespace {

// Transceiver blocks: a CMU PLL (656) whose PLLCOUT feeds the adapter (657)
// input INT_PLLCOUT; the PLL's REFCLKIND comes from a selector (658).
struct DAX_RBKT_HSSI {
    DAX_RBKT_HSSI(DAX_RBKT_SETUP& s, DAX_ROZ_BUILDER_KORVEL& b) : s(s), b(b)
    {
        fpll = s.atom(KRB_ATOM_KORVEL_CMU_FPLL_ENUM, "fpll");
        adapter = s.atom(KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM, "adapter");
        selector = s.atom(658, "selector");
        KRB_ATOM_OTERM* pllcout = fpll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(KRB_OPORT_PLLCOUT));
        adapter_in = adapter->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_INT_PLLCOUT));
        pllcout->insert_fanout(adapter_in);
        adapter->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(KRB_OPORT_PLLCOUT))
            ->insert_fanout(roz_test::add_lcell(s.atoms, "fabric")->create_iterm_by_type(DB_DATA_A));
        selector->create_oterm_by_type(DB_PORT_OUT)
            ->insert_fanout(fpll->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_REFCLKIND)));
        // Inside the adapter: input <- comb <- divider register <(clock)-
        // divider <- the reference-clock node.
        DAX_ROZ_NETLIST_WRITER& w = b.get_writer();
        ROZ_NODE* in = w.get_iterm_node(adapter_in);
        refclk_node = w.get_buried_node(adapter, "fpll_ref_clk");
        ROZ_NODE* divider = w.get_buried_node(adapter, "div");
        ROZ_NODE* reg = w.get_buried_node(adapter, "div_reg");
        reg->set_flags(0x8000);
        ROZ_NODE* comb = w.get_buried_node(adapter, "comb");
        s.netlist.create_edge(refclk_node, divider, nullptr);
        s.netlist.create_edge_in_fanin_group(divider, reg, 0);
        s.netlist.create_edge(reg, comb, nullptr);
        s.netlist.create_edge(comb, in, nullptr);
    }
    // The dedicated pin: selector <- reference-clock input (736) <- ibuf.
    KRB_ATOM_OTERM* pin()
    {
        KRB_ATOM_NODE* input = s.atom(736, "refclk_in");
        KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "refclk_ibuf");
        input->create_oterm_by_type(DB_PORT_OUT)->insert_fanout(selector->create_iterm_by_type(DB_DATA_A));
        KRB_ATOM_OTERM* buffer = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
        buffer->insert_fanout(input->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_REFCLK_INP)));
        b.get_writer().get_oterm_node(buffer);
        return buffer;
    }
    // The core: selector CORE_REFCLK <- core reference-clock source (659).
    KRB_ATOM_OTERM* core()
    {
        KRB_ATOM_NODE* source = s.atom(659, "core_refclk");
        KRB_ATOM_OTERM* out = source->create_oterm_by_type(DB_PORT_OUT);
        out->insert_fanout(selector->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_CORE_REFCLK)));
        b.get_writer().get_oterm_node(out);
        return out;
    }
    DAX_RBKT_SETUP& s;
    DAX_ROZ_BUILDER_KORVEL& b;
    KRB_ATOM_NODE* fpll = nullptr;
    KRB_ATOM_NODE* adapter = nullptr;
    KRB_ATOM_NODE* selector = nullptr;
    KRB_ATOM_ITERM* adapter_in = nullptr;
    ROZ_NODE* refclk_node = nullptr;
};

} // namespace

TEST(DaxRozBuilderKorvelHssi, ReferenceClockPatternsAndSourceJitter)
{
    {
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        DAX_RBKT_HSSI h(s, *builder);
        KRB_ATOM_OTERM* buffer = h.pin();
        update_korvel_hssi_connections_to_refclk(builder.get(), h.fpll, 0);
        EXPECT_NE(s.netlist.get_node_for_oterm(buffer)->fanout_edges_find_edge_with_destination(h.refclk_node), nullptr)
            << "pattern A: the pin's buffer reaches the reference-clock node";
        // Source jitter: FPLL's HFR (6 ps) in halves; a node that has jitter keeps it.
        builder->update_family_timing_for_atom(h.adapter);
        const ROZ_JITTER_INFO_MANAGER& jitter = s.netlist.get_jitter_info_manager();
        EXPECT_EQ(jitter.get_jitters_for_node(h.refclk_node->get_id()),
                  (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{3, 1, 3, -3}}));
        builder->update_family_timing_for_atom(h.adapter);
        EXPECT_EQ(jitter.get_jitter_count_for_node(h.refclk_node->get_id()), 1u);
    }
    {
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        DAX_RBKT_HSSI h(s, *builder);
        KRB_ATOM_OTERM* core = h.core();
        update_korvel_hssi_connections_to_refclk(builder.get(), h.adapter, 0);
        EXPECT_NE(s.netlist.get_node_for_oterm(core)->fanout_edges_find_edge_with_destination(h.refclk_node), nullptr)
            << "pattern B: the core reference clock";
        builder->update_family_timing_for_atom(h.adapter);
        std::vector<ROZ_JITTER_INFO_MANAGER::RECORD> records =
            s.netlist.get_jitter_info_manager().get_jitters_for_node(h.refclk_node->get_id());
        EXPECT_EQ(records, (std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>{{3, 1, 15, -15}})) << "CORE_REFCLK: 30 ps";
    }
    {
        // Neither pattern: the selector has no input from a reference-clock
        // input atom, so the fallback looks for any buffer of the block's
        // tile; an unplaced block has no tile.
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        DAX_RBKT_HSSI h(s, *builder);
        EXPECT_EQ(dax_test_internal_error([&] { update_korvel_hssi_connections_to_refclk(builder.get(), h.adapter, 0); }),
                  "dst_id != -1");
        cfg_set_off("a2t_korvel_hssi_allow_any_refclk");
        dax_korvel_reload_switches_for_test();
        EXPECT_EQ(dax_test_internal_error([&] { update_korvel_hssi_connections_to_refclk(builder.get(), h.adapter, 0); }),
                  "Unexpected reference clock connectivity in the HSSI blocks");
    }
    {
        // A pattern failing on an atom type is never saved by the fallback.
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        KRB_ATOM_NODE* divider = s.atom(KRB_ATOM_KORVEL_HSSI_CR_REFCLK_DIVIDER_PLD_ADAPT_ENUM, "divider");
        KRB_ATOM_ITERM* in = divider->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_INT_REFCLK_C));
        s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "direct")->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(in);
        builder->get_writer().get_iterm_node(in);
        EXPECT_EQ(dax_test_internal_error([&] { update_korvel_hssi_connections_to_refclk(builder.get(), divider, 0); }),
                  "Unexpected reference clock connectivity in the HSSI blocks");
    }
    {
        // A CMU PLL whose PLLCOUT drives nothing: no edge, no error.
        DAX_RBKT_SETUP s;
        auto builder = s.builder();
        KRB_ATOM_NODE* lonely = s.atom(KRB_ATOM_KORVEL_CMU_FPLL_ENUM, "lonely");
        lonely->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(KRB_OPORT_PLLCOUT));
        const std::size_t edges = s.netlist.get_num_edges();
        update_korvel_hssi_connections_to_refclk(builder.get(), lonely, 0);
        EXPECT_EQ(s.netlist.get_num_edges(), edges);
    }
}

// A channel's internal divider registers: every edge out of them and the
// edges of fan-in group 3 into them are broken; other fan-ins and other
// registers stay. With the switch off nothing is broken; another atom type
// is an internal error.
TEST(DaxRozBuilderKorvelHssi, ChannelDividerRegistersAreCutOut)
{
    const auto broken = [](const ROZ_EDGE* e) { return (e->get_flags() & 1u) != 0; };
    const struct {
        int type;
        std::vector<const char*> dividers;
    } channels[] = {{762, {"aib_tx_internal_div.reg"}},
                    {763, {"aib_rx_internal_div.reg", "aib_hclk_internal_div.reg"}}};
    for (const bool cut : {true, false}) {
        DAX_RBKT_SETUP s;
        if (!cut) {
            cfg_set_on("a2t_disable_korvel_hssi_cut_channel_connections");
            dax_korvel_reload_switches_for_test();
        }
        auto builder = s.builder();
        for (const auto& c : channels) {
            KRB_ATOM_NODE* channel = s.atom(c.type, "ch" + std::to_string(c.type));
            const auto keeper = [&](const char* name) {
                return builder->get_writer().get_keeper_node(channel, name, false, false);
            };
            ROZ_NODE* other = keeper("aib_tx_other.reg");
            ROZ_NODE* around = s.netlist.create_node("around" + std::to_string(c.type));
            for (const char* name : c.dividers) {
                ROZ_NODE* divider = keeper(name);
                ROZ_EDGE* clock_in = s.netlist.create_edge_in_fanin_group(around, divider, 3);
                ROZ_EDGE* data_in = s.netlist.create_edge_in_fanin_group(other, divider, 0);
                ROZ_EDGE* out = s.netlist.create_edge_in_fanin_group(divider, other, 0);
                ROZ_EDGE* untouched = s.netlist.create_edge_in_fanin_group(around, other, 3);
                update_korvel_hssi_channel_connections(builder.get(), channel, 0);
                EXPECT_EQ(broken(clock_in), cut) << c.type << " " << name;
                EXPECT_EQ(broken(out), cut) << c.type << " " << name;
                EXPECT_FALSE(broken(data_in)) << c.type << " " << name;
                EXPECT_FALSE(broken(untouched)) << c.type << " " << name;
            }
        }
        if (cut) {
            KRB_ATOM_NODE* stray = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "stray");
            EXPECT_EQ(dax_test_internal_error([&] { update_korvel_hssi_channel_connections(builder.get(), stray, 0); }),
                      "Unexpected atom stray (atom id " + std::to_string(stray->get_id()) +
                          ") in update_korvel_hssi_channel_connections");
        }
    }
}

TEST(DaxRozBuilderKorvelIopll, BoardDelayOfTheZeroDelayBufferPad)
{
    DAX_RBKT_SETUP s;
    ZAL_FIXTURE names;
    // pad -> input buffer -> the IOPLL's zero-delay-buffer input (10614).
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "zdb_pll");
    KRB_ATOM_ITERM* zdb_in = pll->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(10614));
    EXPECT_EQ(dax_test_internal_error([&] { dax_korvel_zdb_board_delay_ps(pll); }), "zdbin_src_oterm");
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "zdb_ibuf");
    KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "zdb_pad");
    KRB_ATOM_OTERM* pad_out = pad->create_oterm_by_type(DB_PAD_OUT);
    pad_out->insert_fanout(ibuf->create_iterm_by_type(DB_DATA));
    ibuf->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(zdb_in);
    pad_out->set_instance_name(names.pin_a);
    EXPECT_EQ(dax_korvel_zdb_board_delay_ps(pll), 0) << "no board trace delay assigned";
    names.assign(242, "120 ps", names.pin_a);
    EXPECT_EQ(dax_korvel_zdb_board_delay_ps(pll), 120);
}

TEST(DaxRozBuilderKorvel, TheBuildRoadCompensatesEveryCorner)
{
    DAX_RBKT_SETUP s;
    cfg_set_off("g10_refclk_input_buffer_fix");
    auto builder = s.builder();
    EXPECT_EQ(builder->get_compensation_adjustment_ps(), -150);
    // An IOPLL whose cell a block visit made: the build road hands it to the
    // post-processing once per corner.
    DAX_RBKT_PLL p(s, *builder, 1);
    builder->mark_cell_supported(p.pll->get_id());
    builder->build_or_update_roz_netlist({p.pll}, nullptr, false);
    for (int corner = 0; corner < 2; ++corner) EXPECT_EQ(s.delays(p.comp, corner)[0], -150 - 170) << corner;
}

TEST(DaxRozBuilderKorvelHssi, AnyReferenceClockBufferOfTheTileOrWithItsSwitchAnyTile)
{
    for (const bool any_tile : {false, true}) {
        DAX_RBKT_ROUTED r({{"a2t_korvel_hssi_allow_any_refclk_different_tile", any_tile}});
        ASSERT_NE(r.builder, nullptr);
        // The adapter's PLL takes its reference clock from a selector that
        // has no input from a reference-clock input atom.
        KRB_ATOM_NODE* fpll = r.add(KRB_ATOM_KORVEL_CMU_FPLL_ENUM, "x_fpll");
        KRB_ATOM_NODE* adapter = r.add(KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM, "x_adapter");
        KRB_ATOM_NODE* selector = r.add(658, "x_selector");
        KRB_ATOM_ITERM* adapter_in = adapter->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_INT_PLLCOUT));
        fpll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(KRB_OPORT_PLLCOUT))->insert_fanout(adapter_in);
        selector->create_oterm_by_type(DB_PORT_OUT)
            ->insert_fanout(fpll->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_REFCLKIND)));
        // Two reference-clock inputs with their pin buffers: the first in
        // netlist order on another tile, the second on the selector's.
        std::vector<KRB_ATOM_OTERM*> buffers;
        std::vector<KRB_ATOM_NODE*> inputs;
        for (const char* name : {"x_far", "x_near"}) {
            KRB_ATOM_NODE* input = r.add(748, std::string(name) + "_in");
            KRB_ATOM_NODE* ibuf = r.add(KRB_ATOM_KORVEL_IO_IBUF_ENUM, std::string(name) + "_ibuf");
            buffers.push_back(ibuf->create_oterm_by_type(DB_BUFFER_OUT));
            buffers.back()->insert_fanout(input->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(KRB_IPORT_REFCLK_INP)));
            inputs.push_back(input);
        }
        const std::vector<int>& tiles = r.device()->get_top_level_instance_ids();
        ASSERT_GE(tiles.size(), 2u);
        ASSERT_TRUE(r.place(selector, tiles.front()));
        ASSERT_TRUE(r.place(inputs[0], tiles.back()));
        ASSERT_TRUE(r.place(inputs[1], tiles.front()));

        DAX_ROZ_NETLIST_WRITER& w = r.builder->get_writer();
        w.get_iterm_node(adapter_in);
        for (KRB_ATOM_OTERM* buffer : buffers) w.get_oterm_node(buffer);
        std::vector<KRB_ATOM_OTERM*> path;
        find_hssi_refclk_path(r.builder.get(), adapter, path);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), buffers[any_tile ? 0 : 1]) << any_tile;
    }
}
