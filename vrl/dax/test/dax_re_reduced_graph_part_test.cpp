// The reduced routing graph over a part's own data and a family annotator:
// KVS10's LAB-output buffers are liberty routing elements, binned by their
// block, top-level block and output port.
#include "db_j4h4_routing/j4h4_irouting.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr MOLP_ELEMENT DAX_RGP_LEIMBUF = 267;

} // namespace

class DaxReReducedGraphPart : public ::testing::Test {
protected:
    void SetUp() override
    {
        WAPL_CHIP* wapl = WAPL_DB_MANAGER::create_instance("compile")->create_chip(WAPL_DEVICE::get_device("KVS10"));
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(wapl, nullptr, nullptr));
        annotator.reset(DAX_RE_TREE_ANNOTATOR::create(YUST_UTILITY::get_current_device()->get_family_enum(),
                                                      x.f.chip, x.f.model(DAT_SLOW_MODEL), x.f.cmp, nullptr, false,
                                                      false, false));
    }
    void TearDown() override
    {
        annotator.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
    }
    std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> build() const
    {
        auto graph = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(annotator->get_molp_route_info(),
                                                                 annotator->get_vune_engine(),
                                                                 annotator->get_dspf_wrapper());
        graph->build_reduced_graph(annotator.get(), nullptr);
        return graph;
    }

    DAX_RE_FAMILY_FIXTURE x{"KVS10"};
    std::unique_ptr<DAX_RE_TREE_ANNOTATOR> annotator;
};

TEST_F(DaxReReducedGraphPart, LibertyElementsOfOneBinningShareANode)
{
    ASSERT_NE(annotator->get_j4h4_routing(), nullptr);
    ASSERT_NE(annotator->get_wapl_chip(), nullptr);
    const MOLP_ROUTE_INFO* info = annotator->get_molp_route_info();
    ASSERT_NE(info, nullptr);
    std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> graph;
    ASSERT_EQ(dax_test_internal_error([&] { graph = build(); }, ""), "");

    // Per binning triple the class the graph gave its buffers, and how many.
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<int>> classes;
    int live = 0, dangling = 0;
    for (MOLP_GID gid : info->gids(DAX_RGP_LEIMBUF)) {
        const int wc = graph->get_wire_class(gid, 0xFFFFFFFFu);
        if (info->begin_fanin_gids(gid) == info->end_fanin_gids(gid) ||
            info->begin_fanout_gids(gid) == info->end_fanout_gids(gid)) {
            // Outside the LABs nothing drives a buffer, and one that ends
            // beside a memory or DSP column loads nothing: no liberty element.
            EXPECT_EQ(wc, -1) << info->get_name(gid);
            ++dangling;
            continue;
        }
        ++live;
        ASSERT_TRUE(annotator->is_liberty_re(gid)) << info->get_name(gid);
        ASSERT_GE(wc, 0) << info->get_name(gid);
        const auto [type, top, port] = annotator->get_liberty_re_binning_info(gid);
        ASSERT_FALSE(type.is_null() || top.is_null() || port.is_null()) << info->get_name(gid);
        classes[{type.cname(), top.cname(), port.cname()}].push_back(wc);
    }
    EXPECT_GT(live, 0);
    EXPECT_GT(dangling, 0);
    // Two buffers per LAB (an MLAB's end beside a memory column): two
    // triples, each one class that holds every buffer of its triple; no two
    // triples share a class.
    ASSERT_EQ(classes.size(), 2u);
    std::map<int, int> owner;
    for (const auto& [key, list] : classes) {
        SCOPED_TRACE(std::get<0>(key) + " " + std::get<2>(key));
        ASSERT_GE(list.size(), 2u);
        for (int wc : list) EXPECT_EQ(wc, list.front());
        const auto& circuit = graph->get_circuits().at(
            static_cast<std::size_t>(graph->get_nodes().at(static_cast<std::size_t>(list.front())).circuit));
        EXPECT_EQ(circuit.num_gids, static_cast<int>(list.size()));
        EXPECT_EQ(circuit.dev_elem, DAX_RGP_LEIMBUF);
        EXPECT_TRUE(owner.emplace(list.front(), 0).second) << "two triples in one class";
    }
    // A second build numbers the classes the same way.
    const std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> again = build();
    for (MOLP_GID gid : info->gids(DAX_RGP_LEIMBUF))
        EXPECT_EQ(again->get_wire_class(gid, 0xFFFFFFFFu), graph->get_wire_class(gid, 0xFFFFFFFFu));
}

// The estimator asks the annotator for the driver delay of a liberty class:
// the LAB's arc from its output into the buffer (38 ps fastest, 57 ps
// slowest, 1.5 ps more per fF of load), with the arc's output slew.
TEST_F(DaxReReducedGraphPart, LibertyClassesTakeTheBlocksArcThroughTheAnnotator)
{
    const std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> graph = build();
    std::unique_ptr<DAX_RE_CLASSIFICATION_SOURCE> source = dax_make_annotator_classification_source(annotator.get());
    DAX_RE_DELAY_ESTIMATOR_MODEL model(annotator->get_vune_engine(), *graph, 25.0, 0);
    ASSERT_EQ(dax_test_internal_error([&] { model.build_estimates(*source, false); }, ""), "");
    const MOLP_ROUTE_INFO* info = annotator->get_molp_route_info();
    int checked = 0;
    for (MOLP_GID gid : info->gids(DAX_RGP_LEIMBUF)) {
        const int wc = graph->get_wire_class(gid, 0xFFFFFFFFu);
        if (wc < 0) continue;
        const auto& w = model.get_class(wc);
        SCOPED_TRACE(info->get_name(gid));
        EXPECT_FALSE(w.dspf_net.has_data());
        for (float d : w.driver_delay) {
            EXPECT_GE(d, 57e-12f * 0.999f);
            EXPECT_LT(d, 200e-12f);
        }
        ASSERT_FALSE(w.slews.empty());
        for (float s : w.slews.front()) EXPECT_GT(s, 0.0f);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
