// The placer delay trees the router's routes give, net by net.

#include "db_krb_mgr/krb_design_loader.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_tim_delay_tree_builder.h"
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_gou_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/info.h>

namespace {

struct DAX_E2E_ROUTED {
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::unique_ptr<BOXAL_FABRIC> fabric;
    std::unique_ptr<BOXAL_TEST_FITTER> fitter;
    std::unique_ptr<BOXAL_PLACER> placer;
    std::vector<MOLP_GID> sites;
    std::vector<BOXAL_ROUTER::ROUTE> routes;
};

bool dax_e2e_place_and_route(DAX_E2E_ROUTED& r, const std::string& part, KRB_ATOM_NETLIST& netlist)
{
    r.die = boxal_test_load_die(part);
    if (r.die == nullptr) return false;
    r.fabric = std::make_unique<BOXAL_FABRIC>(r.die->get_place_info(), r.die->get_route_info());
    r.fitter = std::make_unique<BOXAL_TEST_FITTER>(r.die->get_place_info());
    r.placer = std::make_unique<BOXAL_PLACER>(r.fitter.get(), r.fabric.get());
    if (!r.placer->run(&netlist, BOXAL_PLACER::OPTIONS())) return false;
    for (std::size_t a = 0; a < r.placer->get_atoms().size(); ++a) r.sites.push_back(r.placer->get_site(int(a)));
    BOXAL_ROUTER router(r.fabric.get(), nullptr);
    if (!router.route(r.placer->get_nets(), r.sites, {})) return false;
    r.routes = router.get_routes();
    return true;
}

} // namespace

// The placer delay trees of a routed design: the driver's site at the
// root, the route below it and every sink's site under its entry element.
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
        BOXAL_TIM_DELAY_TREE tree = boxal_build_tim_delay_tree(route, net, routed.sites);
        ASSERT_EQ(tree.size(), route.edges.size() + 2 + route.sink_nodes.size());
        EXPECT_EQ(tree.get_root()->gid, routed.sites[std::size_t(net.driver)]);
        ASSERT_EQ(tree.get_root()->num_children, 1);
        EXPECT_EQ(tree.get_root()->children[0]->gid, molp_router_gid(std::uint32_t(route.root)));
        std::multiset<unsigned> leaves, sites;
        for (const s_tim_delay_tree_node& node : tree.nodes())
            if (node.num_children == 0) leaves.insert(node.gid);
        for (const auto& [position, node] : route.sink_nodes)
            sites.insert(routed.sites[std::size_t(net.sinks[std::size_t(position)].first)]);
        EXPECT_EQ(leaves, sites);
    }
}

namespace {

// The sink delays of one routed net (max rise, max fall, min rise, min
// fall, sink leaves in tree order) and whether its route stays on the
// dedicated paths inside an I/O block (pad to buffer), which carry no
// routing delay of their own.
struct DAX_E2E_NET {
    std::vector<std::array<float, 4>> sinks;
    bool io_path_only = true;
    bool operator==(const DAX_E2E_NET&) const = default;
};

std::vector<DAX_E2E_NET> dax_e2e_annotate(const DAX_E2E_ROUTED& routed, DEV_FAMILY_ENUM family,
                                          KRB_CHIP_DB_ENTRY* chip, dat_timing_models model, int threads)
{
    tbb::task_arena arena(threads);
    // One annotator per arena slot, made up front.
    std::vector<std::unique_ptr<DAX_GOU_RE_TREE_ANNOTATOR>> annotators;
    for (int i = 0; i < arena.max_concurrency(); ++i)
        annotators.push_back(std::make_unique<DAX_GOU_RE_TREE_ANNOTATOR>(family, chip, model, true));
    std::vector<DAX_E2E_NET> out(routed.routes.size());
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), routed.routes.size(), [&](std::size_t i) {
            const auto& route = routed.routes[i];
            const BOXAL_NET& net = routed.placer->get_nets()[std::size_t(route.net)];
            BOXAL_TIM_DELAY_TREE tree = boxal_build_tim_delay_tree(route, net, routed.sites);
            DAX_GOU_RE_TREE_ANNOTATOR& gou = *annotators[std::size_t(tbb::this_task_arena::current_thread_index())];
            gou.annotate_vpr_delay_tree(tree.get_root());
            const DAX_FAMILY_INFO_MANAGER& info = gou.get_body()->get_family_info_manager();
            for (const s_tim_delay_tree_node& node : tree.nodes()) {
                if (node.num_children == 0)
                    out[i].sinks.push_back({node.delay[0], node.delay[1], node.delay[2], node.delay[3]});
                if ((node.gid & 0x80000000u) == 0) continue;
                const int element = static_cast<int>(info.get_dev_elem_for_gid(node.gid));
                if (element < 888 || element > 891) out[i].io_path_only = false;
            }
        });
    });
    return out;
}

} // namespace

// Every net of each example design, placed and routed on its part, takes a
// delay at every sink from the part's family annotator, for every timing
// model the part loads; one thread and all threads give the same delays.
class DaxGouRoutedDesigns : public ::testing::TestWithParam<std::tuple<const char*, const char*, bool>> {};

TEST_P(DaxGouRoutedDesigns, EverySinkTakesAPositiveDelayOnAnyNumberOfThreads)
{
    const auto& [part, design_name, fixed] = GetParam();
    DAX_RE_FAMILY_FIXTURE x(part);
    x.f.set("dax_use_fixed_routing_delays", fixed ? "on" : "off");
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(design_name));
    ASSERT_NE(design, nullptr);
    DAX_E2E_ROUTED routed;
    ASSERT_TRUE(dax_e2e_place_and_route(routed, part, *design->get_top_netlist()));
    ASSERT_FALSE(routed.routes.empty());
    const DEV_FAMILY_ENUM family = YUST_UTILITY::get_current_device()->get_family_enum();
    int models = 0, routed_nets = 0;
    for (dat_timing_models model : {DAT_SLOW_MODEL, DAT_FAST_MODEL, DAT_FASTEST_SLOW_MODEL, DAT_TYPICAL_MODEL}) {
        if (YUST_UTILITY::get_loaded_timing_model_enum(model) == DEV_TIMING_MODEL_INVALID) continue;
        ++models;
        const auto one = dax_e2e_annotate(routed, family, x.f.chip, model, 1);
        const auto all = dax_e2e_annotate(routed, family, x.f.chip, model, tbb::info::default_concurrency());
        EXPECT_TRUE(one == all) << "model " << model;
        for (std::size_t n = 0; n < one.size(); ++n) {
            ASSERT_FALSE(one[n].sinks.empty()) << "net " << n;
            routed_nets += one[n].io_path_only ? 0 : 1;
            for (const auto& d : one[n].sinks)
                for (float v : d) {
                    if (one[n].io_path_only)
                        EXPECT_EQ(v, 0.0f) << "net " << n << " model " << model;
                    else
                        EXPECT_GT(v, 0.0f) << "net " << n << " model " << model;
                }
        }
    }
    EXPECT_GT(models, 0);
    EXPECT_GT(routed_nets, 0);
}

INSTANTIATE_TEST_SUITE_P(ExampleDesigns, DaxGouRoutedDesigns,
                         ::testing::Values(std::make_tuple("KVS10", "counter", true),
                                           std::make_tuple("KVS10", "io_split", true)));
