// Timing analysis by clock domain: hand-computed arrival, required time,
// slack and slack ratio of a small register netlist, cut paths between
// clocks, ports, loops and clock period assignments.
#include "vrl_muv/muv_accessories.h"

#include "kfm_msg/msg_sink.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_pll_clock_info.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int UNTIMED = std::numeric_limits<int>::max();

struct MuvClockDomainTest : ::testing::Test {
    void SetUp() override
    {
        ROZ_MANAGER::reset();
        muv_reset();
    }
    void TearDown() override
    {
        muv_reset();
        ROZ_MANAGER::reset();
    }
};

MUV_DEFAULT_CONSTRAINTS with_periods(std::vector<MUV_CLOCK_PERIOD_ASSIGNMENT> assigned, bool cut = true)
{
    MUV_DEFAULT_CONSTRAINTS constraints;
    constraints.default_period_ps = 1000;
    constraints.cut_unrelated_clock_paths = cut;
    constraints.default_input_delay = ROZ_ILLEGAL_DELAY;
    constraints.default_output_delay = ROZ_ILLEGAL_DELAY;
    constraints.default_hold_requirement = ROZ_ILLEGAL_DELAY;
    constraints.clock_periods = std::move(assigned);
    return constraints;
}

// Three registers and two logic cells; registers r1 and r2 on clock clk,
// r3 on clk (or on clk2 when `second_clock`):
//   r1 -> l1 -> l2 -> r3,  r2 -> l2,  l1 -> r2
struct DESIGN {
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_NODE* clk = netlist->create_node("clk");
    ROZ_NODE* clk2 = netlist->create_node("clk2|o5[0]"); // a terminal node: the clock is clk2
    ROZ_NODE* r1 = reg("r1");
    ROZ_NODE* r2 = reg("r2");
    ROZ_NODE* r3 = reg("r3");
    ROZ_NODE* l1 = netlist->create_node("l1");
    ROZ_NODE* l2 = netlist->create_node("l2");
    ROZ_EDGE* r1_l1 = data(r1, l1, 100, 120, 40, 50);
    ROZ_EDGE* l1_l2 = data(l1, l2, 200, 180, 60, 70);
    ROZ_EDGE* r2_l2 = data(r2, l2, 50, 50, 20, 25);
    ROZ_EDGE* l2_r3 = data(l2, r3, 300, 310, 90, 80);
    ROZ_EDGE* l1_r2 = data(l1, r2, 150, 140, 30, 35);
    ROZ_EDGE* clk_r1;
    ROZ_EDGE* clk_r3;

    explicit DESIGN(bool second_clock)
    {
        clk_r1 = netlist->create_edge_in_fanin_group(clk, r1, 0);
        netlist->create_edge_in_fanin_group(clk, r2, 0);
        clk_r3 = netlist->create_edge_in_fanin_group(second_clock ? clk2 : clk, r3, 0);
    }
    ROZ_NODE* reg(const char* name)
    {
        ROZ_NODE* node = netlist->create_node(name);
        node->set_flags(0x8000);
        return node;
    }
    ROZ_EDGE* data(ROZ_NODE* src, ROZ_NODE* dst, int max_rise, int max_fall, int min_rise, int min_fall)
    {
        ROZ_EDGE* edge = dst->is_register_like() ? netlist->create_edge_in_fanin_group(src, dst, 1)
                                                 : netlist->create_edge(src, dst, nullptr);
        muv_get_accessories()->annotate_edge_delays(edge, max_rise, max_fall, min_rise, min_fall, true);
        return edge;
    }
};

TEST_F(MuvClockDomainTest, OneClockMatchesHandComputedSlacks)
{
    // clk has the assigned period 2 ns. Edge delays for setup (the larger
    // max delay): r1_l1 120, l1_l2 200, r2_l2 50, l2_r3 310, l1_r2 150;
    // for hold (the smaller min delay): 40, 60, 20, 80, 30.
    // Setup arrivals: l1 = 120, l2 = max(120 + 200, 0 + 50) = 320; onward
    // to a capture: l2 310, l1 max(200 + 310, 150) = 510; required 2000.
    // Hold arrivals: l1 = 40, l2 = min(100, 20) = 20; onward: l2 80,
    // l1 min(140, 30) = 30; required 0.
    struct EDGE_CASE {
        ROZ_EDGE* DESIGN::*edge;
        int arrival_at_src, delay, onward, slack;
        float ratio;
    };
    struct CASE {
        const char* name;
        int min_analysis;
        std::vector<EDGE_CASE> edges;
        int figure_of_merit;
        // The worst path of the domain, node by node with its arrivals, and
        // the slack of the second end point.
        std::vector<std::pair<std::string, int>> worst_path;
        int second_slack;
    } cases[] = {
        {"setup",
         0,
         {{&DESIGN::r1_l1, 0, 120, 510, 2000 - 630, 1370 / 2000.0f},
          {&DESIGN::l1_l2, 120, 200, 310, 2000 - 630, 1370 / 2000.0f},
          {&DESIGN::r2_l2, 0, 50, 310, 2000 - 360, 1640 / 2000.0f},
          {&DESIGN::l2_r3, 320, 310, 0, 2000 - 630, 1370 / 2000.0f},
          {&DESIGN::l1_r2, 120, 150, 0, 2000 - 270, 1730 / 2000.0f}},
         1370,
         {{"r1", 0}, {"l1", 120}, {"l2", 320}, {"r3", 630}},
         1730},
        {"hold",
         1,
         {{&DESIGN::r1_l1, 0, 40, 30, 70, 70 / 2000.0f},
          {&DESIGN::l1_l2, 40, 60, 80, 180, 180 / 2000.0f},
          {&DESIGN::r2_l2, 0, 20, 80, 100, 100 / 2000.0f},
          {&DESIGN::l2_r3, 20, 80, 0, 100, 100 / 2000.0f},
          {&DESIGN::l1_r2, 40, 30, 0, 70, 70 / 2000.0f}},
         70,
         {{"r1", 0}, {"l1", 40}, {"r2", 70}},
         100},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ROZ_MANAGER::reset();
        DESIGN d(false);
        MUV_ACCESSORIES* muv = muv_get_accessories();
        ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}), 0, false));
        muv->run_timing_analysis(c.min_analysis, true, 0, 1);
        for (const EDGE_CASE& e : c.edges) {
            const ROZ_EDGE* edge = d.*e.edge;
            SCOPED_TRACE(edge->get_src_node()->get_string_name() + " -> " + edge->get_dst_node()->get_string_name());
            const int path = e.arrival_at_src + e.delay + e.onward;
            EXPECT_EQ(c.min_analysis == 0 ? 2000 - path : path, e.slack);
            EXPECT_EQ(edge->get_wc_slack(), e.slack);
            EXPECT_FLOAT_EQ(edge->get_slack_ratio(), e.ratio);
        }
        // Clock edges are on no data path.
        EXPECT_EQ(d.clk_r1->get_wc_slack(), UNTIMED);
        EXPECT_FLOAT_EQ(d.clk_r1->get_slack_ratio(), 1.0f);
        EXPECT_EQ(muv->get_figure_of_merit(), c.figure_of_merit);
        EXPECT_EQ(muv->get_clock_periods(), (std::map<std::string, int>{{"clk", 2000}}));

        // The worst path to each end point (r2 and r3), least slack first;
        // the domain's worst is the first, and every data edge is timed in
        // it.
        const std::vector<MUV_TIMING_PATH>& paths = muv->get_worst_paths();
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[1].slack, c.second_slack);
        const MUV_TIMING_PATH& worst = paths[0];
        EXPECT_EQ(worst.clock, "clk");
        EXPECT_EQ(worst.period, 2000);
        EXPECT_EQ(worst.slack, c.figure_of_merit);
        std::vector<std::pair<std::string, int>> steps;
        int sum = 0;
        for (const MUV_PATH_STEP& step : worst.steps) {
            steps.emplace_back(step.node, step.arrival);
            sum += step.incremental;
        }
        EXPECT_EQ(steps, c.worst_path);
        EXPECT_EQ(worst.delay, c.worst_path.back().second);
        EXPECT_EQ(sum, worst.delay);
        EXPECT_EQ(worst.cell_delay, worst.delay); // no edge ends on an atom terminal
        EXPECT_EQ(worst.routing_delay, 0);
        ASSERT_EQ(muv->get_clock_domain_results().size(), 1u);
        const MUV_CLOCK_DOMAIN_RESULT& domain = muv->get_clock_domain_results()[0];
        EXPECT_EQ(domain.clock, "clk");
        EXPECT_EQ(domain.timed_edges, 5u);
        EXPECT_EQ(domain.worst.steps.size(), worst.steps.size());
        EXPECT_EQ(muv->last_analysis_was_hold(), c.min_analysis != 0);
    }
}

TEST_F(MuvClockDomainTest, PathsBetweenUnrelatedClocksAreCut)
{
    // r3 on clk2 (no assignment: 1 ns). The paths r1 -> l1 -> l2 -> r3 and
    // r2 -> l2 -> r3 cross from clk to clk2.
    DESIGN d(true);
    MUV_ACCESSORIES* muv = muv_get_accessories();
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}), 0, false));
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(muv->get_clock_periods(), (std::map<std::string, int>{{"clk", 2000}, {"clk2", 1000}}));
    // Only r1 -> l1 -> r2 stays: 120 + 150.
    EXPECT_EQ(d.r1_l1->get_wc_slack(), 2000 - 270);
    EXPECT_EQ(d.l1_r2->get_wc_slack(), 2000 - 270);
    EXPECT_EQ(d.l1_l2->get_wc_slack(), UNTIMED);
    EXPECT_EQ(d.r2_l2->get_wc_slack(), UNTIMED);
    EXPECT_EQ(d.l2_r3->get_wc_slack(), UNTIMED);
    EXPECT_EQ(muv->get_figure_of_merit(), 1730);

    // Not cut, the crossing is timed against the capturing clock (1 ns).
    ROZ_MANAGER::reset();
    DESIGN e(true);
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}, false), 0, false));
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(e.l2_r3->get_wc_slack(), 1000 - 630);
    EXPECT_EQ(e.r1_l1->get_wc_slack(), 1000 - 630);
    EXPECT_FLOAT_EQ(e.r1_l1->get_slack_ratio(), 370 / 1000.0f);
}

// A PLL output with a clock description is a clock of its own, its period
// its reference's times divide over multiply; paths between the two are
// timed against the nearest later capture edge, the PLL clock's edges
// moved by its phase. A clock of another root stays cut off.
TEST_F(MuvClockDomainTest, APllClockIsRelatedToItsReference)
{
    struct CASE {
        double phase;
        int into_pll;   // reference register -> PLL register: the setup relationship
        int out_of_pll; // PLL register -> reference register
    } cases[] = {{0.0, 4000, 4000}, {0.25, 1000, 3000}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.phase);
        ROZ_MANAGER::reset();
        muv_reset();
        DESIGN d(false);
        ROZ_NODE* pll_out = d.netlist->create_node("pll|o4541[0]");
        d.netlist->create_edge(d.clk, pll_out, nullptr);
        ROZ_NODE* fast = d.reg("fast");
        ROZ_NODE* other = d.reg("other");
        d.netlist->create_edge_in_fanin_group(pll_out, fast, 0);
        d.netlist->create_edge_in_fanin_group(d.clk2, other, 0);
        ROZ_EDGE* into = d.data(d.r3, fast, 300, 300, 10, 10);
        ROZ_EDGE* out_of = d.data(fast, d.r1, 500, 500, 10, 10);
        ROZ_EDGE* cut = d.data(other, fast, 100, 100, 10, 10);
        ROZ_PLL_CLOCK_INFO info;
        info.m_value_a = 8; // M
        info.m_value_b = 4; // N x C
        info.m_output_phase = c.phase;
        info.set_clock_name("pll|clk_out[0]");
        d.netlist->get_pll_clock_info_manager().add_pll_clk_info(pll_out->get_id(), info);

        MUV_ACCESSORIES* muv = muv_get_accessories();
        ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "8"}}), 0, false));
        muv->run_timing_analysis(0, true, 0, 1);
        EXPECT_EQ(muv->get_clock_periods(),
                  (std::map<std::string, int>{{"clk", 8000}, {"clk2", 1000}, {"pll|clk_out[0]", 4000}}));
        EXPECT_EQ(into->get_wc_slack(), c.into_pll - 300);
        EXPECT_EQ(out_of->get_wc_slack(), c.out_of_pll - 500);
        EXPECT_EQ(cut->get_wc_slack(), UNTIMED);
    }
    // Without an assigned reference period the PLL's own input period is
    // the base; a description without a name names the clock after its
    // node.
    ROZ_MANAGER::reset();
    muv_reset();
    DESIGN d(false);
    ROZ_NODE* pll_out = d.netlist->create_node("pll|o4541[0]");
    d.netlist->create_edge(d.clk, pll_out, nullptr);
    ROZ_NODE* fast = d.reg("fast");
    d.netlist->create_edge_in_fanin_group(pll_out, fast, 0);
    ROZ_PLL_CLOCK_INFO info;
    info.m_value_a = 8;
    info.m_value_b = 4;
    info.add_in_clk_period(nullptr, 10000, 100.0);
    d.netlist->get_pll_clock_info_manager().add_pll_clk_info(pll_out->get_id(), info);
    MUV_ACCESSORIES* muv = muv_get_accessories();
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({}), 0, false));
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(muv->get_clock_periods(), (std::map<std::string, int>{{"clk", 1000}, {"pll", 5000}}));
}

TEST_F(MuvClockDomainTest, PortsAreTimedAgainstTheirClock)
{
    // in -> l -> r (clk, 800 ps) and r -> out; in -> out2 has no clock.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_NODE* clk = netlist->create_node("clk");
    ROZ_NODE* in = netlist->create_node("in");
    ROZ_NODE* l = netlist->create_node("l");
    ROZ_NODE* r = netlist->create_node("r");
    r->set_flags(0x8000);
    ROZ_NODE* out = netlist->create_node("out");
    ROZ_NODE* out2 = netlist->create_node("out2");
    MUV_ACCESSORIES* muv = muv_get_accessories();
    ROZ_EDGE* in_l = netlist->create_edge(in, l, nullptr);
    ROZ_EDGE* l_r = netlist->create_edge_in_fanin_group(l, r, 1);
    ROZ_EDGE* r_out = netlist->create_edge(r, out, nullptr);
    ROZ_EDGE* in_out2 = netlist->create_edge(in, out2, nullptr);
    ROZ_EDGE* clk_r = netlist->create_edge(clk, r, nullptr);
    clk_r->set_flags(ROZ_EDGE::FLAG_CLOCK);
    muv->annotate_edge_delay(in_l, 100, 10);
    muv->annotate_edge_delay(l_r, 200, 20);
    muv->annotate_edge_delay(r_out, 300, 30);
    muv->annotate_edge_delay(in_out2, 400, 40);

    MUV_DEFAULT_CONSTRAINTS constraints = with_periods({{"clk", "800ps"}});
    constraints.default_input_delay = 50;
    constraints.default_output_delay = 60;
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, constraints, 0, false));
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(in_l->get_wc_slack(), 800 - (50 + 100 + 200));
    EXPECT_EQ(l_r->get_wc_slack(), 800 - 350);
    EXPECT_EQ(r_out->get_wc_slack(), 800 - 300 - 60);
    EXPECT_EQ(in_out2->get_wc_slack(), 1000 - (50 + 400) - 60);
    EXPECT_EQ(clk_r->get_wc_slack(), UNTIMED);
    EXPECT_EQ(muv->get_figure_of_merit(), 440);

    // Port to port under the empty name first; a path out of r belongs to
    // r's clock, one into r to its clock as well. A path from an input port
    // starts at its input delay.
    const std::vector<MUV_CLOCK_DOMAIN_RESULT>& domains = muv->get_clock_domain_results();
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0].clock, "");
    EXPECT_EQ(domains[0].period, 1000);
    EXPECT_EQ(domains[0].worst.slack, 490);
    EXPECT_EQ(domains[0].worst.delay, 450);
    EXPECT_EQ(domains[0].timed_edges, 1u);
    EXPECT_EQ(domains[1].clock, "clk");
    EXPECT_EQ(domains[1].worst.slack, 440);
    ASSERT_EQ(domains[1].worst.steps.size(), 2u);
    EXPECT_EQ(domains[1].worst.steps[0].node, "r");
    EXPECT_EQ(domains[1].worst.steps[1].node, "out");
    EXPECT_EQ(domains[1].timed_edges, 3u);
    const std::vector<MUV_TIMING_PATH>& paths = muv->get_worst_paths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].slack, 440);
    EXPECT_EQ(paths[1].slack, 450);
    EXPECT_EQ(paths[1].steps.front().node, "in");
    EXPECT_EQ(paths[1].steps.front().arrival, 50);
    EXPECT_EQ(paths[2].slack, 490);
}

TEST_F(MuvClockDomainTest, LoopsAreBrokenAtOneEdgeWithAWarning)
{
    // r1 -> l1 <-> l2 -> r2, then a ring of many logic cells behind l2:
    // both loops are broken, one edge each, without recursion.
    DESIGN d(false);
    ROZ_EDGE* l2_l1 = d.data(d.l2, d.l1, 10, 10, 5, 5);
    ROZ_NODE* first = d.netlist->create_node("ring0");
    d.data(d.l2, first, 1, 1, 1, 1);
    ROZ_NODE* prev = first;
    for (int i = 1; i < 100000; ++i) {
        ROZ_NODE* node = d.netlist->create_node("ring" + std::to_string(i));
        d.data(prev, node, 1, 1, 1, 1);
        prev = node;
    }
    d.data(prev, first, 1, 1, 1, 1);
    MUV_ACCESSORIES* muv = muv_get_accessories();
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}), 0, false));
    MSG_CAPTURE capture;
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(muv->get_num_broken_loop_edges(), 2u);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    EXPECT_EQ(capture.messages[0].id, static_cast<int>(MUV_ACCESSORIES::MSG_ID_COMBINATIONAL_LOOP));
    EXPECT_NE(capture.messages[0].text.find("from l2 to l1"), std::string::npos) << capture.messages[0].text;
    EXPECT_NE(capture.messages[1].text.find("to ring0"), std::string::npos) << capture.messages[1].text;
    // The broken edge is still timed by the worst path over it:
    // arrival 320 at l2, then l1 -> l2 -> r3 onward (510).
    EXPECT_EQ(l2_l1->get_wc_slack(), 2000 - (320 + 10 + 510));
    EXPECT_EQ(d.l1_l2->get_wc_slack(), 2000 - 630);
}

TEST_F(MuvClockDomainTest, ALoopIsBrokenOnItselfAndReportedOncePerCompile)
{
    // Logic cells made before the loop's own nodes and fed by it: the
    // analysis must break the loop at one of its edges, not at the edge
    // into the cell behind it. Each case: the loop's nodes (an edge from
    // each to the next, the last back to the first; r1 feeds the first,
    // the last feeds the cells behind), the cells behind it. Of a loop's
    // edges, the one into the first name breaks.
    struct CASE {
        const char* what;
        std::vector<std::string> loop;
        int cells_behind;
        const char* broken; // "from X to Y"
    } cases[] = {
        {"two cells", {"la", "lb"}, 1, "from lb to la"},
        {"a cell feeding itself", {"self"}, 2, "from self to self"},
        {"three cells before a long tail", {"lx", "ly", "lz"}, 50, "from lz to lx"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ROZ_MANAGER::reset();
        muv_reset();
        DESIGN d(false);
        // The cells behind: made first, so that their ids are the lowest
        // left when the loop holds the ordering up; a chain into r3.
        std::vector<ROZ_NODE*> behind;
        for (int i = 0; i < c.cells_behind; ++i) behind.push_back(d.netlist->create_node("t" + std::to_string(i)));
        std::vector<ROZ_NODE*> loop;
        for (const std::string& name : c.loop) loop.push_back(d.netlist->create_node(name));
        d.data(d.r1, loop.front(), 10, 10, 5, 5);
        for (std::size_t i = 0; i < loop.size(); ++i) d.data(loop[i], loop[(i + 1) % loop.size()], 10, 10, 5, 5);
        d.data(loop.back(), behind.back(), 10, 10, 5, 5);
        for (std::size_t i = behind.size() - 1; i > 0; --i) d.data(behind[i], behind[i - 1], 10, 10, 5, 5);
        ROZ_EDGE* into_r3 = d.data(behind.front(), d.r3, 10, 10, 5, 5);
        MUV_ACCESSORIES* muv = muv_get_accessories();
        ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}), 0, false));
        MSG_CAPTURE capture;
        muv->run_timing_analysis(0, true, 0, 1);
        EXPECT_EQ(muv->get_num_broken_loop_edges(), 1u);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.messages[0].text.find(c.broken), std::string::npos) << capture.messages[0].text;
        // The path through the loop into r3 is timed: r1, the loop up to
        // the broken edge, the cells behind.
        const int path = 10 * static_cast<int>(1 + loop.size() + behind.size());
        EXPECT_EQ(into_r3->get_wc_slack(), 2000 - path);
        // Analysed again, and over a new build of the same compile: the
        // loop is broken again, but not reported again.
        muv->run_timing_analysis(0, true, 0, 1);
        ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", "2"}}), 0, false));
        muv->run_timing_analysis(0, true, 0, 1);
        EXPECT_EQ(muv->get_num_broken_loop_edges(), 1u);
        EXPECT_EQ(capture.messages.size(), 1u);
    }
}

TEST_F(MuvClockDomainTest, BadClockPeriodsAreUserErrorsAndWriteNothing)
{
    struct CASE {
        const char* value;
        int ps; // 0: bad
    } cases[] = {
        {"2.5", 2500}, {"3 ns", 3000}, {"800ps", 800}, {" 4 ", 4000},
        {"0", 0},      {"-2", 0},      {"abc", 0},     {"", 0},
        {"nan", 0},    {"inf", 0},     {"1e400", 0},   {"5x", 0},
        {"0.0001", 0}, {"2000000", 0}, {"ns", 0},      {"-0.5ns", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value);
        int ps = 0;
        EXPECT_EQ(muv_parse_clock_period(c.value, ps), c.ps != 0);
        if (c.ps != 0) {
            EXPECT_EQ(ps, c.ps);
        }

        ROZ_MANAGER::reset();
        DESIGN d(false);
        MUV_ACCESSORIES* muv = muv_get_accessories();
        MSG_CAPTURE capture;
        const bool built = muv->build_timing_view(nullptr, nullptr, with_periods({{"clk", c.value}}), 0, true);
        EXPECT_EQ(built, c.ps != 0);
        if (c.ps != 0) continue;
        ASSERT_EQ(capture.messages.size(), 1u);
        const MSG_RECORD& error = capture.messages[0];
        EXPECT_EQ(error.severity, 'E');
        EXPECT_EQ(error.id, static_cast<int>(MUV_ACCESSORIES::MSG_ID_BAD_CLOCK_PERIOD));
        EXPECT_NE(error.text.find("Clock clk has the period \"" + std::string(c.value) + "\""), std::string::npos)
            << error.text;
        // Nothing written: no view, delays kept, no slacks.
        EXPECT_FALSE(muv->has_timing_view());
        int delays[4];
        d.r1_l1->get_4_delays(delays);
        EXPECT_EQ(delays[1], 120);
        muv->run_timing_analysis(0, true, 0, 1);
        EXPECT_EQ(d.r1_l1->get_wc_slack(), ROZ_ILLEGAL_DELAY);
    }
}

} // namespace
