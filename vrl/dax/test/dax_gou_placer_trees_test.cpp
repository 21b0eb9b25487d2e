// The placer delay trees the router's routes give, net by net.

#include "db_krb_mgr/krb_design_loader.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_tim_delay_tree_builder.h"
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "vrl/dax/dax_gou_re_tree_annotator.h"
#include "vrl/dax/test/dax_re_family_test_support.h"

#include <gtest/gtest.h>

#include <set>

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
