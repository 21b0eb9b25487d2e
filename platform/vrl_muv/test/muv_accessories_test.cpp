// The accessories' view over the timing database's netlist: building it,
// longest-path slacks and delay annotation.
#include "vrl_muv/muv_accessories.h"

#include "vrl_muv/muv_clock_util.h"

#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

struct MuvAccessoriesTest : ::testing::Test {
    void SetUp() override
    {
        ROZ_MANAGER::reset();
        muv_reset();
        muv_set_clock_util(nullptr);
    }
    void TearDown() override
    {
        muv_set_clock_util(nullptr);
        muv_reset();
        ROZ_MANAGER::reset();
    }

    static MUV_DEFAULT_CONSTRAINTS period(int ps)
    {
        MUV_DEFAULT_CONSTRAINTS constraints;
        constraints.default_period_ps = ps;
        return constraints;
    }
    static std::vector<int> delays(const ROZ_EDGE* edge)
    {
        std::vector<int> out(4);
        edge->get_4_delays(out.data());
        return out;
    }
};

namespace {

TEST_F(MuvAccessoriesTest, ViewNeedsTheDatabaseNetlist)
{
    MUV_ACCESSORIES* muv = muv_get_accessories();
    EXPECT_EQ(muv, muv_get_accessories());
    EXPECT_FALSE(muv->build_timing_view(nullptr, nullptr, period(100), 0, true));
    EXPECT_FALSE(muv->build_timing_view_incrementally(nullptr, nullptr, {1}, true, true, false, period(100), 0));
    EXPECT_FALSE(muv->has_timing_view());
    EXPECT_EQ(muv->get_num_view_builds(), 0u);

    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_EDGE* edge = netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"), nullptr);
    muv->annotate_edge_delays(edge, 5, 6, 1, 2, true);

    // Keeping the delays, then clearing them.
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, period(100), 0, false));
    EXPECT_EQ(delays(edge), (std::vector<int>{5, 6, 1, 2}));
    EXPECT_EQ(muv->get_timing_netlist(), netlist);
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, period(100), 0, true));
    EXPECT_EQ(delays(edge), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(muv->build_timing_view_incrementally(nullptr, nullptr, {1}, true, true, false, period(100), 0));
    EXPECT_EQ(muv->get_num_view_builds(), 3u);

    // The view ends with the netlist it was built over, also when the
    // database replaces it.
    ASSERT_TRUE(ROZ_MANAGER::get()->write_roz_netlist_to_disk());
    ASSERT_TRUE(ROZ_MANAGER::get()->read_roz_netlist_from_disk(false));
    EXPECT_FALSE(muv->has_timing_view());
    EXPECT_EQ(muv->get_roz_netlist(), nullptr);
    muv->run_timing_analysis(0, true, 0, 1); // nothing to analyse
    EXPECT_EQ(muv->get_figure_of_merit(), 0);
    // An incremental build without a view builds it from scratch.
    ASSERT_TRUE(muv->build_timing_view_incrementally(nullptr, nullptr, {1}, true, true, false, period(100), 0));
    EXPECT_EQ(muv->get_timing_netlist(), ROZ_MANAGER::get()->get_roz_netlist());
    muv->delete_analysis_nodes();
    EXPECT_FALSE(muv->has_timing_view());
}

// a -> b -> c, and x -> b: the path x, b, c is the longest for setup.
struct GRAPH {
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_NODE* a = netlist->create_node("a");
    ROZ_NODE* b = netlist->create_node("b");
    ROZ_NODE* c = netlist->create_node("c");
    ROZ_NODE* x = netlist->create_node("x");
    ROZ_EDGE* ab = netlist->create_edge(a, b, nullptr);
    ROZ_EDGE* bc = netlist->create_edge(b, c, nullptr);
    ROZ_EDGE* xb = netlist->create_edge(x, b, nullptr);
    GRAPH()
    {
        MUV_ACCESSORIES* muv = muv_get_accessories();
        muv->annotate_edge_delays(ab, 10, 12, 4, 5, true);
        muv->annotate_edge_delays(bc, 20, 21, 7, 6, true);
        muv->annotate_edge_delays(xb, 30, 25, 9, 8, true);
    }
};

TEST_F(MuvAccessoriesTest, SlacksAreTheWorstPathThroughEachEdge)
{
    struct CASE {
        const char* name;
        int min_analysis;
        int period;
        int ab, xb, bc; // expected slacks
        float ratio_xb;
    } cases[] = {
        // a and x are input ports, c an output port: port-to-port paths
        // against the default period.
        // Setup: max delays ab 12, bc 21, xb 30; arrival at b is 30.
        {"setup", 0, 100, 100 - (0 + 12 + 21), 100 - (0 + 30 + 21), 100 - (30 + 21 + 0), 0.49f},
        // Hold: min delays ab 4, bc 6, xb 8; the shortest path through an
        // edge is its slack (no hold requirement).
        {"hold", 1, 100, 0 + 4 + 6, 0 + 8 + 6, 4 + 6, 0.14f},
        // A negative slack has ratio 0.
        {"violated", 0, 40, 40 - 33, 40 - 51, 40 - 51, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ROZ_MANAGER::reset();
        GRAPH g;
        MUV_ACCESSORIES* muv = muv_get_accessories();
        ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, period(c.period), 0, false));
        EXPECT_EQ(g.ab->get_wc_slack(), ROZ_ILLEGAL_DELAY);
        muv->run_timing_analysis(c.min_analysis, true, 0, 1);
        EXPECT_EQ(g.ab->get_wc_slack(), c.ab);
        EXPECT_EQ(g.xb->get_wc_slack(), c.xb);
        EXPECT_EQ(g.bc->get_wc_slack(), c.bc);
        EXPECT_FLOAT_EQ(g.xb->get_slack_ratio(), c.ratio_xb);
        EXPECT_EQ(muv->get_figure_of_merit(), std::min({c.ab, c.xb, c.bc}));
    }
}

TEST_F(MuvAccessoriesTest, AnnotationSkewAndReset)
{
    GRAPH g;
    MUV_ACCESSORIES* muv = muv_get_accessories();
    muv->annotate_edge_delay(g.ab, 40, 3);
    EXPECT_EQ(delays(g.ab), (std::vector<int>{40, 40, 3, 3}));
    muv->annotate_edge_delays(nullptr, 1, 2, 3, 4, true); // ignored
    muv->annotate_edge_delay(nullptr, 1, 2);

    g.bc->set_previous_adjusted_skew(-17);
    EXPECT_EQ(muv->get_previous_adjusted_skew(g.bc), -17);
    EXPECT_EQ(muv->get_previous_adjusted_skew(nullptr), 0);

    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, period(100), 0, false));
    muv->run_timing_analysis(0, true, 0, 1);
    EXPECT_EQ(g.ab->get_wc_slack(), 100 - 61);
    muv->reset_analysis_nodes();
    EXPECT_TRUE(muv->has_timing_view());
    EXPECT_EQ(g.ab->get_wc_slack(), ROZ_ILLEGAL_DELAY);
    EXPECT_FLOAT_EQ(g.ab->get_slack_ratio(), 1.0f);
    EXPECT_EQ(muv->get_figure_of_merit(), 0);
}

} // namespace
