// The placer delay trees the router's routes give, net by net.

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/test/dax_gou_routed_support.h"
#include "vrl/dax/test/dax_re_family_test_support.h"

#include <gtest/gtest.h>

#include <tbb/info.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <set>

// The placer delay trees of a routed design: the driver's site at the
// root, the route below it, and each sink's leaf the element it enters its
// block by.
TEST(DaxGouPlacerTrees, EveryRoutedNetOfTheExampleDesign)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    ASSERT_NE(design, nullptr);
    DAX_E2E_ROUTED routed;
    ASSERT_TRUE(dax_e2e_place_and_route(routed, "KVS10", *design->get_top_netlist()));
    ASSERT_FALSE(routed.routes.empty());
    for (const auto& route : routed.routes) {
        const BOXAL_NET& net = routed.placer->get_nets()[std::size_t(route.net)];
        std::vector<s_tim_delay_tree_node*> leaves;
        BOXAL_TIM_DELAY_TREE tree = boxal_build_tim_delay_tree(route, net, routed.sites, &leaves);
        ASSERT_EQ(tree.size(), route.edges.size() + 2);
        ASSERT_EQ(leaves.size(), net.sinks.size());
        EXPECT_EQ(tree.get_root()->gid, routed.sites[std::size_t(net.driver)]);
        ASSERT_EQ(tree.get_root()->num_children, 1);
        EXPECT_EQ(tree.get_root()->children[0]->gid, molp_router_gid(std::uint32_t(route.root)));
        std::set<unsigned> tree_leaves, entries;
        for (const s_tim_delay_tree_node& node : tree.nodes())
            if (node.num_children == 0) tree_leaves.insert(node.gid);
        for (const auto& [position, node] : route.sink_nodes) {
            entries.insert(molp_router_gid(std::uint32_t(node)));
            ASSERT_NE(leaves[std::size_t(position)], nullptr);
            EXPECT_EQ(leaves[std::size_t(position)]->gid, molp_router_gid(std::uint32_t(node)));
        }
        EXPECT_EQ(tree_leaves, entries);
    }
}


// Every net of each example design, placed and routed on its part, takes a
// delay at every sink from the part's family annotator, by circuit
// simulation or with the part's fixed routing delays, for every timing
// model the part loads (a pad's path to its buffer too); one thread and all
// threads give the same delays.
struct DAX_GOU_ROUTED_CASE {
    const char* part;
    const char* design;
    bool fixed_delays;
};

class DaxGouRoutedDesigns : public ::testing::TestWithParam<DAX_GOU_ROUTED_CASE> {};

TEST_P(DaxGouRoutedDesigns, EverySinkTakesAPositiveDelayOnAnyNumberOfThreads)
{
    const DAX_GOU_ROUTED_CASE& k = GetParam();
    DAX_RE_FAMILY_FIXTURE x(k.part);
    x.f.set("dax_use_fixed_routing_delays", k.fixed_delays ? "on" : "off");
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(k.design));
    ASSERT_NE(design, nullptr);
    DAX_E2E_ROUTED routed;
    ASSERT_TRUE(dax_e2e_place_and_route(routed, k.part, *design->get_top_netlist()));
    ASSERT_FALSE(routed.routes.empty());
    const DEV_FAMILY_ENUM family = YUST_UTILITY::get_current_device()->get_family_enum();
    // The fixed-delay table has no row for the clock spine (659): a clock
    // routed on the device's clock network stops the fixed-delay
    // annotation with that internal error.
    const MOLP_ROUTE_GRAPH* graph = routed.die->get_route_info()->get_route_graph(0);
    bool spine = false;
    for (const auto& route : routed.routes)
        for (const auto& [up, down] : route.edges)
            spine = spine || graph->get_molp_route_element(std::uint32_t(down))->get_element_enum() == 659;
    int models = 0;
    for (dat_timing_models model : {DAT_SLOW_MODEL, DAT_FAST_MODEL, DAT_FASTEST_SLOW_MODEL, DAT_TYPICAL_MODEL}) {
        if (YUST_UTILITY::get_loaded_timing_model_enum(model) == DEV_TIMING_MODEL_INVALID) continue;
        ++models;
        if (k.fixed_delays && spine) {
            EXPECT_INTERNAL_ERROR(dax_e2e_annotate(routed, family, x.f.chip, model, 1),
                                  "Invalid dev element ELEMENT_659");
            continue;
        }
        const auto one = dax_e2e_annotate(routed, family, x.f.chip, model, 1);
        const auto all = dax_e2e_annotate(routed, family, x.f.chip, model, tbb::info::default_concurrency());
        EXPECT_TRUE(one == all) << "model " << model;
        for (std::size_t n = 0; n < one.size(); ++n) {
            // A net whose sinks all sit in its driver's block has no route.
            ASSERT_EQ(one[n].sinks.size(), routed.routes[n].sink_nodes.size()) << "net " << n;
            // Positive, and no connection of these small designs takes
            // 20 ns: a delay in the wrong unit stands out.
            for (const auto& d : one[n].sinks)
                for (float v : d) {
                    EXPECT_GT(v, 0.0f) << "net " << n << " model " << model;
                    EXPECT_LT(v, 20e-9f) << "net " << n << " model " << model;
                }
        }
    }
    EXPECT_GT(models, 0);
}

INSTANTIATE_TEST_SUITE_P(ExampleDesigns, DaxGouRoutedDesigns,
                         ::testing::Values(DAX_GOU_ROUTED_CASE{"KVS10", "counter", true},
                                           DAX_GOU_ROUTED_CASE{"KVS10", "io_split", true},
                                           DAX_GOU_ROUTED_CASE{"MDS20", "partitioned", true},
                                           DAX_GOU_ROUTED_CASE{"MDS20", "io_heavy", true},
                                           DAX_GOU_ROUTED_CASE{"KVS10", "counter", false},
                                           DAX_GOU_ROUTED_CASE{"KVS10", "io_split", false},
                                           DAX_GOU_ROUTED_CASE{"MDS20", "partitioned", false},
                                           DAX_GOU_ROUTED_CASE{"MDS20", "io_heavy", false}));

// The simulated routing delays of every routed sink agree with the placer's
// fast delay model on the same trees: the median ratio of their max delays
// lies within 0.7 to 1.4.
class DaxGouSimulatedAgainstFastModel : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(DaxGouSimulatedAgainstFastModel, MedianRatioIsNearOne)
{
    const auto& [part, design_name] = GetParam();
    DAX_RE_FAMILY_FIXTURE x(part);
    x.f.set("dax_use_gou_routing_delays", "off");
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(design_name));
    ASSERT_NE(design, nullptr);
    DAX_E2E_ROUTED routed;
    ASSERT_TRUE(dax_e2e_place_and_route(routed, part, *design->get_top_netlist()));
    const DEV_FAMILY_ENUM family = YUST_UTILITY::get_current_device()->get_family_enum();
    // The part's configuration-bit chip, as a compile loads it: the MZ
    // families time their LAB outputs through the LAB's block netlist.
    J4H4_PORT_MAP_DB ports;
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(
        WAPL_DB_MANAGER::create_instance("ratio")->create_chip(WAPL_DEVICE::get_device(part)),
        x.f.chip->get_atom_netlist(), &ports));
    const auto simulated = dax_e2e_annotate(routed, family, x.f.chip, DAT_SLOW_MODEL, 1);
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    WAPL_DB_MANAGER::destroy_instance();

    x.f.set("dax_use_gou_routing_delays", "on");
    std::vector<std::unique_ptr<DAX_GOU_RE_TREE_ANNOTATOR>> fast;
    fast.push_back(std::make_unique<DAX_GOU_RE_TREE_ANNOTATOR>(family, x.f.chip, DAT_SLOW_MODEL, false));
    fast.front()->get_body()->load_gou_model();
    tbb::task_arena one(1);
    const auto modelled = dax_e2e_run(routed, fast, one);

    ASSERT_EQ(simulated.size(), modelled.size());
    std::vector<double> ratios;
    for (std::size_t n = 0; n < simulated.size(); ++n) {
        ASSERT_EQ(simulated[n].sinks.size(), modelled[n].sinks.size());
        for (std::size_t s = 0; s < simulated[n].sinks.size(); ++s) {
            const auto& a = simulated[n].sinks[s];
            const auto& b = modelled[n].sinks[s];
            ASSERT_GT(b[0] + b[1], 0.0f) << "net " << n << " sink " << s;
            ratios.push_back(double(a[0] + a[1]) / double(b[0] + b[1]));
        }
    }
    ASSERT_GE(ratios.size(), 5u);
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("%s %s: %zu sinks, median ratio simulated / fast model %.3f\n", part, design_name, ratios.size(),
                median);
    EXPECT_GE(median, 0.7);
    EXPECT_LE(median, 1.4);
}

INSTANTIATE_TEST_SUITE_P(ExampleDesigns, DaxGouSimulatedAgainstFastModel,
                         ::testing::Values(std::make_tuple("KVS10", "counter"), std::make_tuple("KVS10", "io_split"),
                                           std::make_tuple("MDS20", "partitioned"), std::make_tuple("MDS20", "io_heavy")));
