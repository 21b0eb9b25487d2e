#include "fitter_boxal/test/boxal_place_test_support.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_route_view.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_graph.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <limits>
#include <numeric>
#include <queue>
#include <random>
#include <set>

namespace {

struct PLACED {
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::unique_ptr<BOXAL_FABRIC> fabric;
    std::unique_ptr<BOXAL_TEST_FITTER> fitter;
    std::unique_ptr<BOXAL_PLACER> placer;
    std::vector<MOLP_GID> sites;

    explicit PLACED(std::unique_ptr<MOLP_DIE_INFO> d) : die(std::move(d))
    {
        fabric = std::make_unique<BOXAL_FABRIC>(die->get_place_info(), die->get_route_info());
        fitter = std::make_unique<BOXAL_TEST_FITTER>(die->get_place_info());
        placer = std::make_unique<BOXAL_PLACER>(fitter.get(), fabric.get());
    }
    bool place(KRB_ATOM_NETLIST& netlist, const BOXAL_PLACER::OPTIONS& options)
    {
        if (!placer->run(&netlist, options)) return false;
        sites.clear();
        for (std::size_t a = 0; a < placer->get_atoms().size(); ++a) sites.push_back(placer->get_site(int(a)));
        return true;
    }
};

// The block a port element belongs to covers the atom's site: the site
// itself or one of its containers.
bool port_serves(const MOLP_PLACE_INFO* place, const MOLP_ROUTE_INFO* route, int node, MOLP_GID site)
{
    const MOLP_GID owner = route->get_blc_place_block_gid(molp_router_gid(std::uint32_t(node)));
    for (const MOLP_PLACE_BLOCK* b = place->get_place_block(site); b != nullptr; b = b->get_container_block())
        if (b->get_global_id() == owner) return true;
    return false;
}

// Checks a placement and routing from the device graph alone: every atom
// on a site of its type's element, no site twice; every route a tree of
// graph edges from an output of the driver's block to an input of each
// sink's block, and no element in two routes.
void expect_legal(const PLACED& p, const BOXAL_ROUTER& router, const std::string& what)
{
    const MOLP_PLACE_INFO* place = p.die->get_place_info();
    const MOLP_ROUTE_INFO* route = p.die->get_route_info();
    std::set<MOLP_GID> taken;
    for (std::size_t a = 0; a < p.sites.size(); ++a) {
        const KRB_ATOM_NODE* atom = p.placer->get_atoms()[a];
        EXPECT_EQ(place->get_place_block(p.sites[a])->get_element_enum(), atom->get_type_info().default_dev_element)
            << what << ": " << atom->get_string_hpath();
        EXPECT_TRUE(taken.insert(p.sites[a]).second) << what << ": site used twice";
    }
    std::set<int> used;
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        if (r.root < 0) continue;
        const BOXAL_NET& net = p.placer->get_nets()[std::size_t(r.net)];
        EXPECT_TRUE(port_serves(place, route, r.root, p.sites[std::size_t(net.driver)])) << what;
        EXPECT_TRUE(used.insert(r.root).second) << what << ": element " << r.root << " in two routes";
        std::set<int> in_tree{r.root};
        for (auto& [parent, child] : r.edges) {
            EXPECT_TRUE(in_tree.count(parent)) << what;
            EXPECT_GE(graph->get_molp_route_element(std::uint32_t(parent))->find_fanout_edge(molp_router_gid(std::uint32_t(child))), 0)
                << what << ": no edge " << parent << " -> " << child;
            in_tree.insert(child);
            EXPECT_TRUE(used.insert(child).second) << what << ": element " << child << " in two routes";
        }
        std::set<int> reached;
        for (auto& [sink, node] : r.sink_nodes) {
            EXPECT_TRUE(in_tree.count(node)) << what;
            EXPECT_TRUE(port_serves(place, route, node, p.sites[std::size_t(net.sinks[std::size_t(sink)].first)])) << what;
            reached.insert(sink);
        }
        EXPECT_EQ(reached.size(), net.sinks.size()) << what << ": a sink without a route";
    }
}

// Corral-region settings (region, variable without "CORRAL_REGION_",
// value) made in NS, which is then ready for lookups.
void add_region_settings(ZAL_NAMESPACE& ns, const std::vector<std::array<std::string, 3>>& settings)
{
    const std::map<std::string, int> variables = {{"STATE", WOB_VARIABLE_CORRAL_REGION_STATE},
                                                  {"ORIGIN", WOB_VARIABLE_CORRAL_REGION_ORIGIN},
                                                  {"WIDTH", WOB_VARIABLE_CORRAL_REGION_WIDTH},
                                                  {"HEIGHT", WOB_VARIABLE_CORRAL_REGION_HEIGHT},
                                                  {"PARENT", WOB_VARIABLE_CORRAL_REGION_PARENT},
                                                  {"RESERVED", WOB_VARIABLE_CORRAL_REGION_RESERVED}};
    for (const auto& [region, variable, value] : settings) {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CORRAL_REGION, variables.at(variable), value);
        info.section_name = region;
        ns.create_assignment(info);
    }
    ns.post_process_wildcard(true);
}

} // namespace

TEST(BoxalPlaceRoute, PlacesAndRoutesLegallyAndTheSameSeedGivesTheSameResult)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    ASSERT_NE(design, nullptr);
    std::vector<std::vector<MOLP_GID>> sites_by_run;
    std::vector<std::vector<BOXAL_ROUTER::ROUTE>> routes_by_run;
    for (std::uint32_t seed : {1u, 1u, 7u}) {
        PLACED p(boxal_test_load_die("KVS10"));
        BOXAL_PLACER::OPTIONS options;
        options.seed = seed;
        ASSERT_TRUE(p.place(*design->get_top_netlist(), options));
        EXPECT_LE(p.placer->get_wirelength(), p.placer->get_start_wirelength());
        BOXAL_ROUTER router(p.fabric.get(), nullptr);
            ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, {}));
        expect_legal(p, router, "seed " + std::to_string(seed));
        sites_by_run.push_back(p.sites);
        routes_by_run.push_back(router.get_routes());
    }
    EXPECT_EQ(sites_by_run[0], sites_by_run[1]);
    ASSERT_EQ(routes_by_run[0].size(), routes_by_run[1].size());
    for (std::size_t i = 0; i < routes_by_run[0].size(); ++i) {
        EXPECT_EQ(routes_by_run[0][i].root, routes_by_run[1][i].root);
        EXPECT_EQ(routes_by_run[0][i].edges, routes_by_run[1][i].edges);
    }
}

// The router's per-element arrays: from 2 MB on they are mapped on huge
// pages, below that they come from the heap. Growing, copying and shrinking
// across that size keeps every value, and each block goes back where it
// came from (a mismatch fails under the sanitizers).
TEST(BoxalPlaceRoute, BigArraysKeepTheirValuesAcrossTheHugePageSize)
{
    const int big = int(vek_detail::HUGE_PAGE_BYTES / sizeof(int)) + 1000;
    BOXAL_BIG_VECTOR<int> values;
    for (int i = 0; i < big; ++i) values.push_back(i);
    BOXAL_BIG_VECTOR<int> copy(values);
    ASSERT_EQ(copy.size(), std::size_t(big));
    EXPECT_EQ(copy.front(), 0);
    EXPECT_EQ(copy[std::size_t(big) / 2], big / 2);
    EXPECT_EQ(copy.back(), big - 1);
    copy.resize(100);
    copy.shrink_to_fit();
    EXPECT_EQ(copy.back(), 99);
    values.assign(std::size_t(big) * 2, 7);
    EXPECT_EQ(values.back(), 7);
    values.assign(10, 3);
    values.shrink_to_fit();
    EXPECT_EQ(values, BOXAL_BIG_VECTOR<int>(10, 3));
}

TEST(BoxalPlaceRoute, AnnealingBeatsARandomPlacementAndNegotiationResolvesSharedElements)
{
    // A dense design on a small generated part.
    auto netlist = boxal_test_generated_design(600, 3);
    PLACED p(boxal_test_generated_die(16));
    ASSERT_NE(p.die, nullptr);
    ASSERT_TRUE(p.place(*netlist, {}));
    EXPECT_LT(p.placer->get_wirelength() * 2, p.placer->get_start_wirelength())
        << p.placer->get_wirelength() << " vs " << p.placer->get_start_wirelength();
    EXPECT_EQ(p.placer->get_port_overuse(), 0);
    // The annealer's running total is the wirelength of where atoms ended.
    EXPECT_EQ(BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), p.sites), p.placer->get_wirelength());

    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, {}))
        << int(router.get_stop()) << " after " << router.get_iterations() << " iterations, work " << router.get_work();
    expect_legal(p, router, "generated");
    // Sharing made cheap at first: the first pass leaves elements shared,
    // and negotiation still gives each net its own.
    BOXAL_ROUTER::OPTIONS cheap_sharing;
    cheap_sharing.first_present_factor = 0.0;
    BOXAL_ROUTER::OPTIONS one_pass = cheap_sharing;
    one_pass.max_iterations = 1;
    EXPECT_FALSE(router.route(p.placer->get_nets(), p.sites, one_pass));
    EXPECT_FALSE(router.get_overused_nodes().empty());
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, cheap_sharing));
    EXPECT_GT(router.get_iterations(), 1);
    expect_legal(p, router, "negotiated");
    // After the first pass a net routed again keeps the branches that met
    // no shared element: fewer searches than the blocks its sinks enter.
    const auto& reroutes = router.get_iteration_reroutes();
    ASSERT_EQ(reroutes.size(), std::size_t(router.get_iterations()));
    EXPECT_EQ(reroutes[0].searches, reroutes[0].sink_blocks);
    long searches = 0, sink_blocks = 0;
    for (std::size_t i = 1; i < reroutes.size(); ++i) {
        searches += reroutes[i].searches;
        sink_blocks += reroutes[i].sink_blocks;
    }
    EXPECT_GT(searches, 0);
    EXPECT_LT(searches, sink_blocks);
}

TEST(BoxalPlaceRoute, ConstraintsAreHonouredAndImpossibleOnesAreUserErrors)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    KRB_ATOM_NETLIST& netlist = *design->get_top_netlist();
    KRB_ATOM_NODE* ff = nullptr;
    for (KRB_ATOM_NODE* atom : netlist.nodes())
        if (ff == nullptr && atom->is_ff()) ff = atom;
    ASSERT_NE(ff, nullptr);

    PLACED p(boxal_test_load_die("KVS10"));
    const MOLP_PLACE_INFO* place = p.die->get_place_info();
    // A register held to a rectangle stays in it.
    p.fitter->constraints[ff] =
        BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 9, 5, 10, 6), CONSTRAINT_SOURCE_USER_REGION);
    ASSERT_TRUE(p.place(netlist, {}));
    const auto& atoms = p.placer->get_atoms();
    const std::size_t at = std::size_t(std::find(atoms.begin(), atoms.end(), ff) - atoms.begin());
    const MOLP_PLACE_BLOCK* block = place->get_place_block(p.sites[at]);
    EXPECT_TRUE(block->get_x() >= 9 && block->get_x() <= 10 && block->get_y() >= 5 && block->get_y() <= 6)
        << block->get_debug_coordinate_string();
    // Moves of the held register and of the pads with their buffers keep
    // the running boxes on where the atoms are.
    EXPECT_EQ(BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), p.sites), p.placer->get_wirelength());

    // A register pinned where no register can go is refused, by name.
    MSG_CAPTURE capture;
    p.fitter->constraints[ff] = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(0, 0, 0, 0), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    EXPECT_FALSE(p.place(netlist, {}));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("Can't place " + ff->get_string_hpath() +
                                            ": its location constraint (X0_Y0_N0) allows no site that accepts an atom of type KORVEL_FF"),
              std::string::npos)
        << capture.messages[0].text;
}

TEST(BoxalPlaceRoute, TheFloorplanResultRecordsEachRegionWherePlacementPutItAndEachMembersRegion)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    KRB_ATOM_NETLIST& netlist = *design->get_top_netlist();
    std::vector<KRB_ATOM_NODE*> ffs, combs;
    for (KRB_ATOM_NODE* atom : netlist.nodes()) {
        if (atom->is_ff()) ffs.push_back(atom);
        if (atom->is_lcell_comb()) combs.push_back(atom);
    }
    ASSERT_GE(ffs.size(), 2u);
    ASSERT_GE(combs.size(), 2u);

    // "pinned" is locked at X9_Y5, 2 x 2; "boxed" floats with a size;
    // "loose" floats and sizes itself; "spare", inside "loose", has no
    // members.
    ZAL_NAMESPACE ns("top");
    const std::vector<std::array<std::string, 3>> settings = {
        {"pinned", "STATE", "LOCKED"}, {"pinned", "ORIGIN", "X9_Y5"}, {"pinned", "WIDTH", "2"},
        {"pinned", "HEIGHT", "2"},     {"boxed", "WIDTH", "2"},        {"boxed", "HEIGHT", "2"},
        {"loose", "STATE", "FLOATING"}, {"spare", "PARENT", "loose"}};
    add_region_settings(ns, settings);
    PLACED p(boxal_test_load_die("KVS10"));
    p.fitter->cap = &ns;
    BOXAL_BURIN_REGION_LIST regions(p.fitter.get());
    ASSERT_FALSE(regions.error_in_regions());
    ASSERT_EQ(regions.get_num_regions(), 4);
    BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(0, nullptr, &regions, nullptr);
    struct RESET {
        ~RESET() { BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(0, nullptr, nullptr, nullptr); }
    } reset;

    const int pinned = regions.find_region("pinned"), boxed = regions.find_region("boxed"),
              loose = regions.find_region("loose"), spare = regions.find_region("spare");
    const std::map<KRB_ATOM_NODE*, int> members = {
        {ffs[0], pinned}, {combs[0], boxed}, {ffs[1], loose}, {combs[1], loose}};
    for (auto [atom, region] : members)
        p.fitter->constraints[atom] = BOXAL_LOCATION_CONSTRAINT(
            BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{region, BOXAL_FLOATING_CONSTRAINT::NO_OFFSET,
                                                                 BOXAL_FLOATING_CONSTRAINT::NO_OFFSET, -1},
            CONSTRAINT_SOURCE_USER_REGION);
    ASSERT_TRUE(p.place(netlist, {}));

    // What an earlier compile left is replaced.
    KRB_DFP_RESULT result;
    result.add_dfp_result_xr(KRB_DFP_RESULT_XR("old", "", "X1_Y1", 1, 1, true));
    result.add_atom_zrg_id(12345, 0);
    p.placer->write_floorplan(result);
    EXPECT_EQ(result.get_atom_zrg_id(12345), -1);
    ASSERT_EQ(result.get_num_dfp_result_xrs(), 4);

    const MOLP_PLACE_INFO* place = p.die->get_place_info();
    std::map<int, std::vector<const MOLP_PLACE_BLOCK*>> blocks; // by region
    const auto& atoms = p.placer->get_atoms();
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        auto member = members.find(atoms[a]);
        const int region = member != members.end() ? member->second : -1;
        EXPECT_EQ(result.get_atom_zrg_id(atoms[a]->get_id()), region) << atoms[a]->get_string_hpath();
        if (region >= 0) blocks[region].push_back(place->get_place_block(p.sites[a]));
    }
    for (int region = 0; region < 4; ++region) {
        const KRB_DFP_RESULT_XR* xr = result.get_dfp_result_xr(region);
        ASSERT_NE(xr, nullptr);
        EXPECT_EQ(xr->get_name(), regions.get_name(region));
        EXPECT_EQ(xr->get_region_id(), region);
        EXPECT_EQ(xr->get_parent(), region == spare ? "loose" : "");
        EXPECT_EQ(xr->is_fixed_size(), region == pinned || region == boxed);
        EXPECT_EQ(xr->is_region_placed(), region != spare) << xr->get_name();
        if (region == spare) {
            EXPECT_EQ(xr->get_origin(), "");
            continue;
        }
        // Every member lies inside the recorded rectangle; a region that
        // sizes itself is exactly its members' extent.
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(xr->get_origin().c_str(), "X%d_Y%d", &x, &y), 2) << xr->get_origin();
        int xmax = x, ymax = y;
        for (const MOLP_PLACE_BLOCK* b : blocks[region]) {
            EXPECT_TRUE(b->get_x() >= x && b->get_x() < x + xr->get_width() && b->get_y() >= y &&
                        b->get_y() < y + xr->get_height())
                << xr->get_name() << " " << xr->get_origin() << " " << b->get_debug_coordinate_string();
            xmax = std::max(xmax, b->get_x());
            ymax = std::max(ymax, b->get_y());
        }
        if (region == loose) {
            EXPECT_EQ(xr->get_width(), xmax - x + 1);
            EXPECT_EQ(xr->get_height(), ymax - y + 1);
        } else {
            EXPECT_EQ(xr->get_width(), 2);
            EXPECT_EQ(xr->get_height(), 2);
        }
    }
    EXPECT_EQ(result.get_dfp_result_xr(pinned)->get_origin(), "X9_Y5");
}

TEST(BoxalPlaceRoute, MoreAtomsOfATypeThanSitesIsAUserErrorThatTouchesNothing)
{
    PLACED p(boxal_test_load_die("KVS10"));
    int cells = 0;
    for (MOLP_GID site : p.fabric->get_sites())
        cells += p.die->get_place_info()->get_place_block(site)->get_element_enum() == 557 ? 1 : 0;
    auto netlist = boxal_test_generated_design(2 * (cells + 1), 5);
    const int atoms_before = netlist->size();
    MSG_CAPTURE capture;
    EXPECT_FALSE(p.place(*netlist, {}));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("the design has " + std::to_string(cells + 1) +
                                            " atoms of type LCELL_COMB but the device has " + std::to_string(cells) +
                                            " sites for them"),
              std::string::npos)
        << capture.messages[0].text;
    EXPECT_EQ(netlist->size(), atoms_before);
    for (KRB_ATOM_NODE* atom : netlist->nodes()) EXPECT_FALSE(atom->is_placed());
}

// The true cost from START to every element, by a plain search over the
// graph (START's own cost left out; inputs of blocks lead nowhere).
static std::vector<float> boxal_test_true_costs(const BOXAL_FABRIC& fabric, const BOXAL_ROUTE_VIEW& view, int start)
{
    const MOLP_ROUTE_GRAPH* graph = fabric.get_route_info()->get_route_graph(0);
    std::vector<float> best(view.get_node_count(), std::numeric_limits<float>::infinity());
    using ENTRY = std::pair<float, int>;
    std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> heap;
    best[std::size_t(start)] = 0.0f;
    heap.emplace(0.0f, start);
    while (!heap.empty()) {
        const auto [cost, node] = heap.top();
        heap.pop();
        if (cost > best[std::size_t(node)] || (node != start && fabric.is_input_port(node))) continue;
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(std::uint32_t(node));
        for (int e = 0; e < element->get_fanout_size(); ++e) {
            const int next = int(molp_gid_index(element->get_fanout(e)));
            const float through = cost + view.get_base_cost(next);
            if (through < best[std::size_t(next)]) {
                best[std::size_t(next)] = through;
                heap.emplace(through, next);
            }
        }
    }
    return best;
}

// The cheapest true cost in COSTS to an input of block TARGET.
static float boxal_test_cost_to(const BOXAL_FABRIC& fabric, const std::vector<float>& costs, MOLP_GID target)
{
    float truth = std::numeric_limits<float>::infinity();
    for (int input : fabric.get_input_nodes(target)) truth = std::min(truth, costs[std::size_t(input)]);
    return truth;
}

TEST(BoxalPlaceRoute, TheLookaheadNeverExceedsTheTrueCostOfARoute)
{
    struct CASE {
        const char* what;
        std::unique_ptr<MOLP_DIE_INFO> die;
        bool delays;
    };
    CASE cases[] = {{"KVS10 with its delays", boxal_test_load_die("KVS10"), true},
                    {"generated 40 x 40 (sampled), uniform costs", boxal_test_generated_die(40), false}};
    for (CASE& c : cases) {
        ASSERT_NE(c.die, nullptr) << c.what;
        BOXAL_FABRIC fabric(c.die->get_place_info(), c.die->get_route_info());
        std::shared_ptr<const GOU_TIMING_MODEL> delays;
        if (c.delays) {
            delays = boxal_test_load_delays(c.die.get());
            ASSERT_NE(delays, nullptr);
        }
        BOXAL_ROUTE_VIEW view(&fabric, delays.get());
        // Targets: blocks with inputs; starts: elements that are not inputs.
        std::vector<MOLP_GID> targets;
        for (MOLP_GID site : fabric.get_sites()) {
            const MOLP_GID block = fabric.get_port_block(site);
            if (block != MOLP_ILLEGAL_GID && !fabric.get_input_nodes(site).empty() &&
                std::find(targets.begin(), targets.end(), block) == targets.end())
                targets.push_back(block);
        }
        ASSERT_FALSE(targets.empty());
        std::mt19937 random(11);
        int compared = 0, tight = 0, guided = 0, bounded = 0;
        for (int sample = 0; sample < 60; ++sample) {
            // Late ports (a LAB's transfer ports) have no edges of the graph's own.
            const std::size_t late = c.die->get_route_info()->get_first_late_port_node();
            int start = int(random() % late);
            while (fabric.is_input_port(start)) start = int(random() % late);
            const std::vector<float> best = boxal_test_true_costs(fabric, view, start);
            for (std::size_t t = 0; t < targets.size(); t += 1 + targets.size() / 40) {
                const float truth = boxal_test_cost_to(fabric, best, targets[t]);
                if (truth == std::numeric_limits<float>::infinity()) continue;
                const float estimate = view.estimate_to(start, targets[t]);
                EXPECT_LE(estimate, truth * 1.0001f + 1e-4f) << c.what << ": from element " << start << " to block "
                                                             << targets[t];
                ++compared;
                tight += estimate >= 0.5f * truth ? 1 : 0;
                // The search's guide: never below the bound.
                const float guide = view.guide_to(start, targets[t]);
                EXPECT_GE(guide, estimate) << c.what << ": from element " << start << " to block " << targets[t];
                guided += guide >= 0.8f * truth && guide <= 1.2f * truth ? 1 : 0;
                bounded += estimate >= 0.8f * truth ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 500) << c.what;
        // And it is worth having: mostly within half of the truth.
        EXPECT_GT(tight, compared * 3 / 4) << c.what;
        // The guide is the closer: mostly within a fifth of the truth, where
        // a sampled bound seldom is.
        EXPECT_GT(guided, compared * 2 / 3) << c.what << ": " << guided << " of " << compared;
        EXPECT_GE(guided, bounded) << c.what;
    }
}

// The view's fan-ins are the graph's real edges turned round, sources in
// ascending order, block inputs (where every route ends) left out as
// sources; KVS10 has purely redundant edges, which are not among them.
TEST(BoxalPlaceRoute, TheViewsFaninsAreTheRealFanoutsReversed)
{
    auto die = boxal_test_load_die("KVS10");
    ASSERT_NE(die, nullptr);
    const MOLP_ROUTE_GRAPH* graph = die->get_route_info()->get_route_graph(0);
    ASSERT_TRUE(graph->has_purely_redundant_edges());
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_ROUTE_VIEW view(&fabric, nullptr);
    const std::size_t n = view.get_node_count();
    std::vector<std::vector<int>> expected(n);
    std::size_t redundant = 0;
    for (std::size_t from = 0; from < n; ++from) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(std::uint32_t(from));
        redundant += std::size_t(element->get_fanout_size_incl_purely_redundant_edges() - element->get_fanout_size());
        if (fabric.is_input_port(int(from))) continue;
        for (int e = 0; e < element->get_fanout_size(); ++e)
            expected[molp_gid_index(element->get_fanout(e))].push_back(int(from));
    }
    ASSERT_GT(redundant, 0u);
    std::size_t listed = 0;
    for (std::size_t node = 0; node < n; ++node) {
        const auto [first, last] = view.fanins(int(node));
        ASSERT_EQ(std::vector<int>(first, last), expected[node]) << "fan-ins of node " << node;
        listed += expected[node].size();
    }
    EXPECT_GT(listed, n);
}

// A sampled table measures each offset only between the blocks it sampled;
// between others (here a DSP output on the bottom edge and the DSP 20
// columns on) a route can be a little cheaper than any sample saw.
TEST(BoxalPlaceRoute, TheSampledLookaheadHoldsBetweenBlocksNoSampleStoodFor)
{
    auto die = boxal_test_generated_die(32);
    ASSERT_NE(die, nullptr);
    const auto delays = boxal_test_generated_delays(die.get());
    ASSERT_NE(delays, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_ROUTE_VIEW view(&fabric, delays.get());
    int start = -1;
    for (const MOLP_ROUTE_ELEMENT* e : die->get_route_info()->route_element_ptrs(283))
        if (e->get_x() == 5 && e->get_y() == 0) start = int(molp_gid_index(e->get_global_id()));
    ASSERT_GE(start, 0);
    const std::vector<float> best = boxal_test_true_costs(fabric, view, start);
    int compared = 0;
    for (MOLP_GID site : fabric.get_sites()) {
        const MOLP_GID block = fabric.get_port_block(site);
        if (block == MOLP_ILLEGAL_GID || fabric.get_input_nodes(site).empty() || fabric.get_y(block) != 0) continue;
        const float truth = boxal_test_cost_to(fabric, best, block);
        if (truth == std::numeric_limits<float>::infinity()) continue;
        EXPECT_LE(view.estimate_to(start, block), truth * 1.0001f + 1e-4f)
            << "to the block at " << fabric.get_x(block) << ", 0";
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

TEST(BoxalPlaceRoute, TheAnnealBeatsTheNetlistOrderFillOnADesignWhoseConnectionsSpanIt)
{
    auto netlist = boxal_test_span_design(800, 2, BOXAL_TEST_WIRING::SPAN_CLOCKED);
    PLACED p(boxal_test_generated_die(24));
    ASSERT_NE(p.die, nullptr);
    ASSERT_TRUE(p.place(*netlist, {}));
    const std::vector<MOLP_GID> fill = boxal_test_serpentine_fill(
        p.die->get_place_info(), p.fabric->get_sites(), 24, 24, p.placer->get_atoms(), 2);
    ASSERT_EQ(std::count(fill.begin(), fill.end(), MOLP_ILLEGAL_GID), 0);
    const long fill_hpwl = BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), fill);
    EXPECT_LT(p.placer->get_wirelength() * 10, fill_hpwl * 9)
        << p.placer->get_wirelength() << " against the serpentine fill's " << fill_hpwl;
    // The running boxes are those of where the atoms ended.
    EXPECT_EQ(BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), p.sites), p.placer->get_wirelength());
}

TEST(BoxalPlaceRoute, AQuickPlacementSkipsTheAnnealYetDrawsTheDesignTogetherWithinItsPorts)
{
    auto netlist = boxal_test_span_design(800, 2, BOXAL_TEST_WIRING::SPAN_CLOCKED);
    PLACED quick(boxal_test_generated_die(24)), annealed(boxal_test_generated_die(24));
    ASSERT_NE(quick.die, nullptr);
    ASSERT_NE(annealed.die, nullptr);
    BOXAL_PLACER::OPTIONS options;
    options.quick = true;
    ASSERT_TRUE(quick.place(*netlist, options));
    ASSERT_TRUE(annealed.place(*netlist, {}));
    EXPECT_EQ(quick.placer->get_num_temperatures(), 0);
    EXPECT_GT(annealed.placer->get_num_temperatures(), 0);
    // Far fewer moves than the anneal, every block within its ports, and
    // the running total is that of where the atoms ended.
    EXPECT_LT(quick.placer->get_num_moves() * 10, annealed.placer->get_num_moves());
    EXPECT_EQ(quick.placer->get_port_overuse(), 0);
    EXPECT_EQ(BOXAL_PLACER::wirelength(*quick.fabric, quick.placer->get_nets(), quick.sites),
              quick.placer->get_wirelength());
    // Well below the random start, and not far above the anneal.
    EXPECT_LT(quick.placer->get_wirelength() * 4, quick.placer->get_start_wirelength())
        << quick.placer->get_wirelength() << " vs " << quick.placer->get_start_wirelength();
    EXPECT_LT(quick.placer->get_wirelength(), annealed.placer->get_wirelength() * 2)
        << quick.placer->get_wirelength() << " vs the anneal's " << annealed.placer->get_wirelength();
}

TEST(BoxalPlaceRoute, TheSpreadStartLeavesEveryAtomOnASiteOfItsOwnAndHeldAtomsWhereTheyAreHeld)
{
    // Enough atoms that the start draws them together and spreads them
    // over the middle of the part, where 24 registers are held.
    auto netlist = boxal_test_span_design(800, 2, BOXAL_TEST_WIRING::SPAN_CLOCKED);
    std::vector<KRB_ATOM_NODE*> held;
    for (KRB_ATOM_NODE* atom : netlist->nodes())
        if (atom->is_ff() && held.size() < 24) held.push_back(atom);
    ASSERT_EQ(held.size(), 24u);
    std::vector<std::vector<MOLP_GID>> runs;
    for (int run = 0; run < 2; ++run) {
        PLACED p(boxal_test_generated_die(24));
        ASSERT_NE(p.die, nullptr);
        for (KRB_ATOM_NODE* atom : held)
            p.fitter->constraints[atom] = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 10, 10, 13, 13),
                                                                    CONSTRAINT_SOURCE_USER_REGION);
        ASSERT_TRUE(p.place(*netlist, {}));
        const MOLP_PLACE_INFO* place = p.die->get_place_info();
        std::set<MOLP_GID> taken;
        for (std::size_t a = 0; a < p.sites.size(); ++a) {
            const KRB_ATOM_NODE* atom = p.placer->get_atoms()[a];
            const MOLP_PLACE_BLOCK* block = place->get_place_block(p.sites[a]);
            EXPECT_EQ(block->get_element_enum(), atom->get_type_info().default_dev_element) << atom->get_string_hpath();
            EXPECT_TRUE(taken.insert(p.sites[a]).second) << "site used twice";
            if (std::find(held.begin(), held.end(), atom) != held.end()) {
                EXPECT_TRUE(block->get_x() >= 10 && block->get_x() <= 13 && block->get_y() >= 10 && block->get_y() <= 13)
                    << block->get_debug_coordinate_string();
            }
        }
        EXPECT_EQ(BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), p.sites), p.placer->get_wirelength());
        EXPECT_EQ(p.placer->get_port_overuse(), 0);
        runs.push_back(p.sites);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(BoxalPlaceRoute, TheAnnealSpreadsCrowdedBlocksItself)
{
    // Dense enough that an anneal weighing overuse lightly throughout
    // crowds a few dozen LABs beyond their ports, leaving them to the pass
    // after it.
    auto netlist = boxal_test_span_design(1500, 2, BOXAL_TEST_WIRING::SPAN);
    PLACED p(boxal_test_generated_die(24));
    ASSERT_NE(p.die, nullptr);
    ASSERT_TRUE(p.place(*netlist, {}));
    EXPECT_EQ(p.placer->get_anneal_overuse(), 0);
    EXPECT_EQ(p.placer->get_port_overuse(), 0);
    EXPECT_EQ(BOXAL_PLACER::wirelength(*p.fabric, p.placer->get_nets(), p.sites), p.placer->get_wirelength());
}

// Per port block of the die, the nets entering it and leaving it, counted
// from the atoms' sites and the nets alone (not from the placer's own
// counts): a net enters each block holding a sink that has input elements,
// and leaves its driver's block when any such sink exists. Every block must
// hold within its input and output elements.
void expect_ports_within_capacity(const PLACED& p)
{
    EXPECT_EQ(boxal_test_blocks_past_ports(*p.fabric, p.placer->get_nets(), p.sites), 0);
}

// KVS10 LAB logic cells whose inputs would need COUNT distinct nets into
// their LAB if they all shared it: TOGETHER cells read one common net and
// COUNT - 1 private nets between them, each from a cell of its own; the
// common net and the short private ones draw them into one LAB.
std::unique_ptr<KRB_ATOM_NETLIST> boxal_test_hub_design(int together, int count)
{
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    KRB_ATOM_NODE* common = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "common");
    std::vector<KRB_ATOM_NODE*> hubs;
    for (int h = 0; h < together; ++h)
        hubs.push_back(boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "hub" + std::to_string(h)));
    for (KRB_ATOM_NODE* hub : hubs) (*common->oterms().begin())->insert_fanout(*hub->iterms().begin());
    std::vector<std::size_t> used(hubs.size(), 1); // inputs taken per hub
    for (int n = 0; n < count - 1; ++n) {
        const std::size_t h = std::size_t(n % together);
        KRB_ATOM_NODE* source = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "src" + std::to_string(n));
        auto in = hubs[h]->iterms().begin();
        std::advance(in, used[h]++);
        (*source->oterms().begin())->insert_fanout(*in);
    }
    return netlist;
}

TEST(BoxalPlaceRoute, ABlockNeverTakesMoreNetsThanItsPortsEvenWhereTheWireWouldGainByIt)
{
    // Ten cells that fill a LAB and want to share it, needing one input
    // net more than its LAB lines: one of them goes elsewhere. With
    // exactly as many nets as lines they may share it.
    for (const int extra : {1, 0}) {
        PLACED p(boxal_test_load_die("KVS10"));
        const MOLP_GID lab = p.die->get_place_info()->get_global_id(226, 4, 2, -1);
        const int lines = int(p.fabric->get_input_nodes(lab).size());
        ASSERT_GE(lines, 20) << "a LAB takes enough nets for its cells";
        auto netlist = boxal_test_hub_design(10, lines + extra);
        ASSERT_TRUE(p.place(*netlist, {})) << extra;
        EXPECT_EQ(p.placer->get_port_overuse(), 0);
        expect_ports_within_capacity(p);
        std::set<MOLP_GID> hub_blocks;
        for (std::size_t a = 0; a < p.placer->get_atoms().size(); ++a)
            if (p.placer->get_atoms()[a]->get_string_hpath().rfind("hub", 0) == 0)
                hub_blocks.insert(p.fabric->get_port_block(p.sites[a]));
        if (extra == 1) {
            EXPECT_GE(hub_blocks.size(), 2u) << "the extra cell elsewhere";
        }
    }
}

TEST(BoxalPlaceRoute, PortOveruseLeftAfterPlacementIsAUserErrorNamingTheBlockTypes)
{
    // Every logic cell of the part, each reading six nets from far away:
    // sixty nets a full LAB, more than its lines.
    PLACED p(boxal_test_load_die("KVS10"));
    const int cells = boxal_test_count_sites(p.die->get_place_info(), p.fabric->get_sites(), 557);
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    std::vector<KRB_ATOM_NODE*> made;
    for (int c = 0; c < cells; ++c)
        made.push_back(boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "c" + std::to_string(c)));
    std::mt19937 random(5);
    for (int c = 0; c < cells; ++c) {
        auto in = made[std::size_t(c)]->iterms().begin();
        for (int k = 1; k <= 6; ++k, ++in)
            (*made[random() % made.size()]->oterms().begin())->insert_fanout(*in);
    }
    MSG_CAPTURE capture;
    EXPECT_FALSE(p.place(*netlist, {}));
    ASSERT_EQ(capture.messages.size(), 1u);
    const std::string& text = capture.messages[0].text;
    EXPECT_NE(text.find("Can't place the design: its nets need "), std::string::npos) << text;
    EXPECT_NE(text.find(" more block ports than the blocks they were placed in have: LAB ("), std::string::npos)
        << text;
    for (KRB_ATOM_NODE* atom : netlist->nodes()) EXPECT_FALSE(atom->is_placed());
}

TEST(BoxalPlaceRoute, AnUnroutableDesignEndsEarlyNamingTheMostSharedElementsFirst)
{
    // A span design on a part with a quarter of the usual wires.
    auto netlist = boxal_test_span_design(500, 6, BOXAL_TEST_WIRING::SPAN);
    PLACED p(boxal_test_generated_die(16, 0.25));
    ASSERT_NE(p.die, nullptr);
    ASSERT_TRUE(p.place(*netlist, {}));
    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    BOXAL_ROUTER::OPTIONS options;
    options.max_iterations = 1000;
    EXPECT_FALSE(router.route(p.placer->get_nets(), p.sites, options));
    EXPECT_TRUE(router.get_stop() == BOXAL_ROUTER::STOP::STALLED || router.get_stop() == BOXAL_ROUTER::STOP::WORK);
    EXPECT_LT(router.get_iterations(), 100);
    const std::vector<int>& shared = router.get_overused_nodes();
    ASSERT_GT(shared.size(), 1u);
    for (std::size_t i = 1; i < shared.size(); ++i)
        EXPECT_GE(router.get_occupancy(shared[i - 1]), router.get_occupancy(shared[i]));
    EXPECT_GT(router.get_occupancy(shared.front()), 1);
}

// Two clocks on MDS20 from the pads at (0, 0), whose buffers' outputs
// reach the clock network, to registers held next to them; one clock also
// feeds an output buffer, which the clock network does not reach. With
// every element counted alike, a register next to its pad is nearer over a
// general wire than over the clock network; each register's clock still
// runs row crossing, clock row, clock sector, spine, LAB line, without a
// general wire, and the output buffer's branch takes general wires.
TEST(BoxalPlaceRoute, AClockKeepsToTheClockNetworkWhereTheDeviceOffersOne)
{
    PLACED p(boxal_test_load_die("MDS20"));
    ASSERT_NE(p.die, nullptr);
    auto hold = [&](const KRB_ATOM_NODE* atom, int x1, int y1) {
        p.fitter->constraints[atom] = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, x1, y1),
                                                                CONSTRAINT_SOURCE_USER_REGION);
    };
    KRB_ATOM_NETLIST netlist;
    std::vector<KRB_ATOM_NODE*> clock_buffers;
    for (int c = 0; c < 2; ++c) {
        const std::string name = "clk" + std::to_string(c);
        KRB_ATOM_NODE* pad = boxal_test_add_atom(netlist, KRB_ATOM_MIRADONTE_IO_PAD_ENUM, name);
        hold(pad, 0, 0);
        KRB_ATOM_NODE* ibuf = boxal_test_add_atom(netlist, KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, name + "~ibuf");
        (*pad->oterms().begin())->insert_fanout(ibuf->get_input_term_by_type(DB_DATA));
        for (int r = 0; r < 3; ++r) {
            KRB_ATOM_NODE* reg = boxal_test_add_atom(netlist, KRB_ATOM_MIRADONTE_FF_ENUM, name + "_r" + std::to_string(r));
            hold(reg, 2, 2);
            (*ibuf->oterms().begin())->insert_fanout(reg->get_input_term_by_type(DB_CLK));
        }
        clock_buffers.push_back(ibuf);
    }
    KRB_ATOM_NODE* obuf = boxal_test_add_atom(netlist, KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "out~obuf");
    KRB_ATOM_NODE* out = boxal_test_add_atom(netlist, KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "out");
    (*clock_buffers[0]->oterms().begin())->insert_fanout(obuf->get_input_term_by_type(DB_BUFFER_IN));
    (*obuf->oterms().begin())->insert_fanout(out->get_input_term_by_type(DB_PAD_IN));

    ASSERT_TRUE(p.place(netlist, {}));
    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, {}));
    expect_legal(p, router, "MDS20 clocks");

    const MOLP_ROUTE_GRAPH* graph = p.die->get_route_info()->get_route_graph(0);
    int registers = 0, nearest = std::numeric_limits<int>::max();
    bool output_over_general_wires = false;
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        if (r.root < 0) continue;
        const BOXAL_NET& net = p.placer->get_nets()[std::size_t(r.net)];
        if (std::find(clock_buffers.begin(), clock_buffers.end(), net.oterm->get_node()) == clock_buffers.end())
            continue;
        const MOLP_GID from = p.sites[std::size_t(net.driver)];
        std::map<int, int> parent;
        for (auto& [up, down] : r.edges) parent[down] = up;
        for (auto& [sink, node] : r.sink_nodes) {
            const KRB_ATOM_NODE* atom = p.placer->get_atoms()[std::size_t(net.sinks[std::size_t(sink)].first)];
            std::vector<int> kinds; // from the root down
            bool general = false;
            for (int at = node;; at = parent[at]) {
                kinds.insert(kinds.begin(), graph->get_molp_route_element(std::uint32_t(at))->get_element_enum());
                general = general || router.get_view().is_general(at);
                if (!parent.count(at)) break;
            }
            if (!atom->is_ff()) {
                output_over_general_wires = general;
                continue;
            }
            ++registers;
            const MOLP_GID to = p.sites[std::size_t(net.sinks[std::size_t(sink)].first)];
            nearest = std::min(nearest, std::abs(p.fabric->get_x(to) - p.fabric->get_x(from)) +
                                            std::abs(p.fabric->get_y(to) - p.fabric->get_y(from)));
            EXPECT_FALSE(general) << atom->get_string_hpath() << ": " << ::testing::PrintToString(kinds);
            EXPECT_EQ(std::vector<int>(kinds.end() - std::min<std::ptrdiff_t>(6, std::ssize(kinds)), kinds.end()),
                      (std::vector<int>{1720, 1622, 1632, 1632, 659, 279}))
                << atom->get_string_hpath() << ": " << ::testing::PrintToString(kinds);
        }
    }
    EXPECT_EQ(registers, 6);
    EXPECT_LE(nearest, 2) << "a register next to its clock's pad";
    EXPECT_TRUE(output_over_general_wires);
}

// A clock pad locked at the origin whose input buffer clocks REGISTERS
// registers; returns the buffer.
static KRB_ATOM_NODE* boxal_test_clock_from_origin(PLACED& p, KRB_ATOM_NETLIST& netlist, int registers)
{
    KRB_ATOM_NODE* pad = boxal_test_add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, "clk");
    p.fitter->constraints[pad] = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 0, 0),
                                                           CONSTRAINT_SOURCE_USER_REGION);
    KRB_ATOM_NODE* ibuf = boxal_test_add_atom(netlist, KRB_ATOM_KORVEL_IO_IBUF_ENUM, "clk~ibuf");
    (*pad->oterms().begin())->insert_fanout(ibuf->get_input_term_by_type(DB_DATA));
    for (int r = 0; r < registers; ++r) {
        KRB_ATOM_NODE* reg = boxal_test_add_atom(netlist, KRB_ATOM_KORVEL_FF_ENUM, "r" + std::to_string(r));
        (*ibuf->oterms().begin())->insert_fanout(reg->get_input_term_by_type(DB_CLK));
    }
    return ibuf;
}

TEST(BoxalPlaceRoute, AKvs10ClockFromThePinAtTheOriginTakesTheGlobalClockWires)
{
    PLACED p(boxal_test_load_die("KVS10"));
    ASSERT_NE(p.die, nullptr);
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* ibuf = boxal_test_clock_from_origin(p, netlist, 4);
    ASSERT_TRUE(p.place(netlist, {}));
    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, {}));
    expect_legal(p, router, "KVS10 clock");
    const MOLP_ROUTE_GRAPH* graph = p.die->get_route_info()->get_route_graph(0);
    int clock_wires = 0, general = 0;
    for (const BOXAL_ROUTER::ROUTE& r : router.get_routes()) {
        if (r.root < 0 || p.placer->get_nets()[std::size_t(r.net)].oterm->get_node() != ibuf) continue;
        for (auto& [up, down] : r.edges) {
            clock_wires += graph->get_molp_route_element(std::uint32_t(down))->get_element_enum() == 318 ? 1 : 0;
            general += router.get_view().is_general(down) ? 1 : 0;
        }
    }
    EXPECT_GT(clock_wires, 0) << "the clock enters the global clock wires";
    EXPECT_EQ(general, 0) << "and takes no general wire";
}

// A clock from the pin at the origin to registers over a generated part of
// 30 x 30 KVS10 tiles: its tree holds hundreds of clock-network elements.
// Searched first from those nearest each target, its routes are the ones
// the searches from the whole tree find, for fewer steps.
TEST(BoxalPlaceRoute, ALargeClockIsSearchedFromTheTreeNearItsTarget)
{
    PLACED p(boxal_test_generated_die(30));
    ASSERT_NE(p.die, nullptr);
    KRB_ATOM_NETLIST netlist;
    boxal_test_clock_from_origin(p, netlist, 1500);
    BOXAL_PLACER::OPTIONS quick;
    quick.inner_num = 0.1;
    ASSERT_TRUE(p.place(netlist, quick));
    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    BOXAL_ROUTER::OPTIONS whole_tree;
    whole_tree.near_clock_seeds = 0;
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, whole_tree));
    const std::vector<BOXAL_ROUTER::ROUTE> routes = router.get_routes();
    const long steps = router.get_work();
    ASSERT_TRUE(router.route(p.placer->get_nets(), p.sites, {}));
    expect_legal(p, router, "large clock");
    long clock_elements = 0;
    for (std::size_t n = 0; n < routes.size(); ++n) {
        EXPECT_EQ(router.get_routes()[n].edges, routes[n].edges) << n;
        EXPECT_EQ(router.get_routes()[n].sink_nodes, routes[n].sink_nodes) << n;
        for (auto& [up, down] : routes[n].edges) clock_elements += router.get_view().is_general(down) ? 0 : 1;
    }
    EXPECT_GT(clock_elements, 200);
    EXPECT_LT(3 * router.get_work(), 2 * steps) << steps;
}

TEST(BoxalPlaceRoute, AReservedRegionHoldsOnlyItsMembersAndThoseOfTheRegionsInsideIt)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    KRB_ATOM_NETLIST& netlist = *design->get_top_netlist();
    std::vector<KRB_ATOM_NODE*> ffs;
    for (KRB_ATOM_NODE* atom : netlist.nodes())
        if (atom->is_ff()) ffs.push_back(atom);
    ASSERT_GE(ffs.size(), 3u);

    // "outer" (X2_Y1, 6 x 6) is reserved and holds "inner" (X3_Y2, 2 x 2),
    // also reserved; "open" (X9_Y1, 2 x 2) is not reserved.
    ZAL_NAMESPACE ns("top");
    add_region_settings(ns, {{"outer", "STATE", "LOCKED"}, {"outer", "ORIGIN", "X2_Y1"}, {"outer", "WIDTH", "6"},
                             {"outer", "HEIGHT", "6"}, {"outer", "RESERVED", "ON"}, {"inner", "STATE", "LOCKED"},
                             {"inner", "ORIGIN", "X3_Y2"}, {"inner", "WIDTH", "2"}, {"inner", "HEIGHT", "2"},
                             {"inner", "PARENT", "outer"}, {"inner", "RESERVED", "ON"}, {"open", "STATE", "LOCKED"},
                             {"open", "ORIGIN", "X9_Y1"}, {"open", "WIDTH", "2"}, {"open", "HEIGHT", "2"}});
    PLACED p(boxal_test_load_die("KVS10"));
    p.fitter->cap = &ns;
    BOXAL_BURIN_REGION_LIST regions(p.fitter.get());
    ASSERT_FALSE(regions.error_in_regions());
    ASSERT_TRUE(regions.is_reserved(regions.find_region("outer")));
    BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(0, nullptr, &regions, nullptr);
    struct RESET {
        ~RESET() { BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(0, nullptr, nullptr, nullptr); }
    } reset;
    const int outer = regions.find_region("outer"), inner = regions.find_region("inner"),
              open = regions.find_region("open");
    auto member_of = [](int region) {
        return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(),
                                         BOXAL_FLOATING_CONSTRAINT{region, BOXAL_FLOATING_CONSTRAINT::NO_OFFSET,
                                                                   BOXAL_FLOATING_CONSTRAINT::NO_OFFSET, -1},
                                         CONSTRAINT_SOURCE_USER_REGION);
    };
    const std::map<KRB_ATOM_NODE*, int> members = {{ffs[0], outer}, {ffs[1], inner}, {ffs[2], open}};
    for (auto [atom, region] : members) p.fitter->constraints[atom] = member_of(region);
    ASSERT_TRUE(p.place(netlist, {}));

    const MOLP_PLACE_INFO* place = p.die->get_place_info();
    auto inside = [&](const MOLP_PLACE_BLOCK* b, int region) {
        const BOXAL_BURIN_REGION& r = regions.get_region(region);
        return b->get_x() >= r.x1 && b->get_x() <= r.x2 && b->get_y() >= r.y1 && b->get_y() <= r.y2;
    };
    const auto& atoms = p.placer->get_atoms();
    int others = 0;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const MOLP_PLACE_BLOCK* b = place->get_place_block(p.sites[a]);
        auto member = members.find(atoms[a]);
        const int region = member != members.end() ? member->second : -1;
        if (region >= 0) {
            EXPECT_TRUE(inside(b, region)) << atoms[a]->get_string_hpath();
        }
        // Only members of "outer" and "inner" stand in "outer"; only those
        // of "inner" in "inner".
        EXPECT_EQ(inside(b, outer), region == outer || region == inner)
            << atoms[a]->get_string_hpath() << " at " << b->get_debug_coordinate_string();
        EXPECT_EQ(inside(b, inner), region == inner)
            << atoms[a]->get_string_hpath() << " at " << b->get_debug_coordinate_string();
        others += region < 0 ? 1 : 0;
    }
    EXPECT_GT(others, 0);

    // An atom held to a site inside a reserved region it is not a member of
    // is refused, by name.
    MSG_CAPTURE capture;
    p.fitter->constraints[ffs[2]] =
        BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 5, 5, 6, 6), CONSTRAINT_SOURCE_USER_REGION);
    EXPECT_FALSE(p.place(netlist, {}));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("Can't place " + ffs[2]->get_string_hpath() +
                                            ": every site that its location constraint (X5_Y5 to X6_Y6) allows for "
                                            "an atom of type KORVEL_FF lies in a reserved region it is not a member of"),
              std::string::npos)
        << capture.messages[0].text;
}

namespace {

// A span design with carry chains of LENGTHS added: each chain's cells feed
// each other from carry output to carry input, and their sums feed the
// design's registers.
std::unique_ptr<KRB_ATOM_NETLIST> carry_test_design(const std::vector<int>& lengths,
                                                    std::vector<std::vector<KRB_ATOM_NODE*>>& chains,
                                                    bool linked = true, int atoms = 200)
{
    auto netlist = boxal_test_span_design(atoms, 3, BOXAL_TEST_WIRING::SPAN);
    std::vector<KRB_ATOM_NODE*> registers;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_ff()) registers.push_back(atom);
    std::size_t next_register = 0;
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        std::vector<KRB_ATOM_NODE*>& chain = chains.emplace_back();
        for (int i = 0; i < lengths[c]; ++i) {
            KRB_ATOM_NODE* cell = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM,
                                                      "chain" + std::to_string(c) + "_" + std::to_string(i));
            cell->create_oterm_by_type(DB_CARRY_OUT);
            if (linked && !chain.empty())
                chain.back()->get_output_term_by_type(DB_CARRY_OUT)->insert_fanout(cell->create_iterm_by_type(DB_CARRY_IN));
            KRB_ATOM_NODE* reg = registers[next_register++ % registers.size()];
            (*cell->oterms().begin())->insert_fanout(reg->create_iterm_by_type(DB_DATA_IN, 1 + int(next_register)));
            chain.push_back(cell);
        }
    }
    return netlist;
}

// Per tile, the sites of ELEMENT in cell order.
std::map<std::pair<int, int>, std::vector<MOLP_GID>> carry_test_cells(const PLACED& p, MOLP_ELEMENT element)
{
    std::map<std::pair<int, int>, std::vector<MOLP_GID>> cells;
    for (MOLP_GID site : p.fabric->get_sites())
        if (p.die->get_place_info()->get_place_block(site)->get_element_enum() == element)
            cells[{p.fabric->get_x(site), p.fabric->get_y(site)}].push_back(site);
    for (auto& [tile, list] : cells) std::sort(list.begin(), list.end());
    return cells;
}

// Each chain's cells follow each other: the next cell of the tile, or the
// tile below's first after the tile's last.
void expect_chains_consecutive(const PLACED& p, const std::vector<std::vector<KRB_ATOM_NODE*>>& chains,
                               const std::string& what)
{
    std::map<const KRB_ATOM_NODE*, MOLP_GID> site_of;
    for (std::size_t a = 0; a < p.sites.size(); ++a) site_of[p.placer->get_atoms()[a]] = p.sites[a];
    const auto cells = carry_test_cells(p, chains.front().front()->get_type_info().default_dev_element);
    for (const std::vector<KRB_ATOM_NODE*>& chain : chains) {
        // One tile's cells hold a short chain; a longer one starts at a
        // tile's first cell.
        const MOLP_GID head = site_of.at(chain.front());
        const std::vector<MOLP_GID>& first = cells.at({p.fabric->get_x(head), p.fabric->get_y(head)});
        const std::size_t offset = std::size_t(std::find(first.begin(), first.end(), head) - first.begin());
        if (chain.size() <= first.size()) EXPECT_LE(offset + chain.size(), first.size()) << what;
        else EXPECT_EQ(offset, 0u) << what;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const MOLP_GID at = site_of.at(chain[i]), next = site_of.at(chain[i + 1]);
            const std::pair<int, int> tile{p.fabric->get_x(at), p.fabric->get_y(at)};
            const std::vector<MOLP_GID>& list = cells.at(tile);
            const std::size_t k = std::size_t(std::find(list.begin(), list.end(), at) - list.begin());
            ASSERT_LT(k, list.size());
            const MOLP_GID expected =
                k + 1 < list.size() ? list[k + 1] : cells.at({tile.first, tile.second - 1}).front();
            EXPECT_EQ(next, expected) << what << ": " << chain[i + 1]->get_string_hpath() << " after "
                                      << chain[i]->get_string_hpath();
        }
    }
}

} // namespace

// A carry chain lands in consecutive cells, running on into the block below
// when it is longer than a block's cells or starts late in one; the anneal,
// a quick placement and a late placement that keeps it all hold it so.
TEST(BoxalPlaceRoute, ACarryChainLandsInConsecutiveCells)
{
    std::vector<std::vector<KRB_ATOM_NODE*>> chains;
    auto netlist = carry_test_design({2, 5, 10, 16, 27}, chains);
    PLACED annealed(boxal_test_load_die("KVS10")), quick(boxal_test_load_die("KVS10"));
    ASSERT_NE(annealed.die, nullptr);
    ASSERT_TRUE(annealed.place(*netlist, {}));
    expect_chains_consecutive(annealed, chains, "anneal");
    BOXAL_ROUTER router(annealed.fabric.get(), nullptr);
    ASSERT_TRUE(router.route(annealed.placer->get_nets(), annealed.sites, {}));
    expect_legal(annealed, router, "anneal");

    BOXAL_PLACER::OPTIONS options;
    options.quick = true;
    ASSERT_TRUE(quick.place(*netlist, options));
    expect_chains_consecutive(quick, chains, "quick");

    // A late placement starts from the placement made.
    for (std::size_t a = 0; a < annealed.sites.size(); ++a)
        annealed.placer->get_atoms()[a]->set_location(
            annealed.placer->get_atoms()[a]->get_type_info().default_dev_element, annealed.sites[a]);
    PLACED late(boxal_test_load_die("KVS10"));
    options = {};
    options.refine = true;
    ASSERT_TRUE(late.place(*netlist, options));
    expect_chains_consecutive(late, chains, "late");

    // A chain longer than any column holds is a user error naming it.
    std::map<int, int> column_cells;
    for (const auto& [tile, list] : carry_test_cells(late, chains.front().front()->get_type_info().default_dev_element))
        column_cells[tile.first] += static_cast<int>(list.size());
    int longest = 0;
    for (const auto& [x, cells] : column_cells) longest = std::max(longest, cells);
    std::vector<std::vector<KRB_ATOM_NODE*>> too_long;
    auto long_netlist = carry_test_design({longest + 1}, too_long);
    MSG_CAPTURE capture;
    PLACED none(boxal_test_load_die("KVS10"));
    EXPECT_FALSE(none.place(*long_netlist, {}));
    bool named = false;
    for (const auto& r : capture.messages)
        named = named || (r.text.find("chain0_0") != std::string::npos && r.text.find("carry chain") != std::string::npos);
    EXPECT_TRUE(named) << (capture.messages.empty() ? std::string("no message") : capture.messages.front().text);
}

// The anneal moves a carry chain as it moves a lone cell, within the
// window and onto cells that lone atoms hold (they take the cells the chain
// leaves): the same cells without their carry links place nearly as short.
// A chain that could only jump to free cells anywhere on the die all but
// stayed where the start put it.
TEST(BoxalPlaceRoute, CarryChainsPlaceAsShortAsLooseCells)
{
    std::vector<int> lengths;
    for (int c = 0; c < 20; ++c) lengths.push_back(5 + (c * 7) % 9);
    std::vector<std::vector<KRB_ATOM_NODE*>> chains, loose;
    auto linked = carry_test_design(lengths, chains, true, 1000);
    auto unlinked = carry_test_design(lengths, loose, false, 1000);
    PLACED with_chains(boxal_test_generated_die(30)), without(boxal_test_generated_die(30));
    ASSERT_NE(with_chains.die, nullptr);
    ASSERT_TRUE(with_chains.place(*linked, {}));
    ASSERT_TRUE(without.place(*unlinked, {}));
    expect_chains_consecutive(with_chains, chains, "anneal");
    // 1.14 here; 1.26 when a chain only jumped anywhere on the die.
    EXPECT_LE(double(with_chains.placer->get_wirelength()), 1.2 * double(without.placer->get_wirelength()));
}

namespace {

// The tiles holding at least one atom.
std::size_t boxal_test_tiles_used(const PLACED& p)
{
    std::set<std::pair<int, int>> tiles;
    for (MOLP_GID site : p.sites) tiles.emplace(p.fabric->get_x(site), p.fabric->get_y(site));
    return tiles.size();
}

// The overuse after one routing iteration of P's placement.
long boxal_test_first_overuse(PLACED& p)
{
    BOXAL_ROUTER router(p.fabric.get(), nullptr);
    BOXAL_ROUTER::OPTIONS options;
    options.max_iterations = 1;
    router.route(p.placer->get_nets(), p.sites, options);
    return router.get_iteration_overuse().empty() ? -1 : router.get_iteration_overuse().front().first;
}

} // namespace

TEST(BoxalPlaceRoute, WhereTheDesignWantsMoreWiresThanTheTilesHaveTheAnnealSpreadsItOut)
{
    // Thin channels: the middle of the design wants more wires than its
    // tiles have.
    auto netlist = boxal_test_span_design(1500, 2, BOXAL_TEST_WIRING::SPAN);
    // The design is a large share of the logic blocks: not held to it
    // here, the map has its plain weights.
    BOXAL_PLACER::OPTIONS plain, weighed;
    plain.fill_binds = weighed.fill_binds = 2.0;
    plain.congestion_slope = 0.0;
    PLACED tight(boxal_test_generated_die(24, 1.0)), spread(boxal_test_generated_die(24, 1.0));
    ASSERT_NE(tight.die, nullptr);
    ASSERT_NE(spread.die, nullptr);
    ASSERT_TRUE(tight.place(*netlist, plain));
    ASSERT_TRUE(spread.place(*netlist, weighed));
    EXPECT_GT(boxal_test_tiles_used(spread), boxal_test_tiles_used(tight))
        << boxal_test_tiles_used(spread) << " tiles against " << boxal_test_tiles_used(tight);
    const long tight_overuse = boxal_test_first_overuse(tight), spread_overuse = boxal_test_first_overuse(spread);
    EXPECT_LT(spread_overuse, tight_overuse) << spread_overuse << " against " << tight_overuse;
    EXPECT_GE(spread_overuse, 0);
    // What the placement reports is the plain wirelength.
    EXPECT_EQ(BOXAL_PLACER::wirelength(*spread.fabric, spread.placer->get_nets(), spread.sites),
              spread.placer->get_wirelength());

    // Where no tile wants that many of its wires, the cost is the plain
    // wirelength and the placement the same.
    auto small = boxal_test_span_design(300, 2, BOXAL_TEST_WIRING::SPAN);
    PLACED a(boxal_test_generated_die(24)), b(boxal_test_generated_die(24));
    BOXAL_PLACER::OPTIONS high;
    high.congestion_threshold = 0.5;
    ASSERT_TRUE(a.place(*small, plain));
    ASSERT_TRUE(b.place(*small, high));
    EXPECT_EQ(a.sites, b.sites);
    EXPECT_EQ(a.placer->get_wirelength(), b.placer->get_wirelength());
}

// On a die with a quarter of the wires along its rows, the wire map weighs
// a net's width against those and its height against the wires along the
// columns: the design's nets come out narrower against their height than
// without the map.
TEST(BoxalPlaceRoute, TheWireMapWeighsWidthAgainstRowWiresAndHeightAgainstColumnWires)
{
    auto netlist = boxal_test_span_design(1500, 2, BOXAL_TEST_WIRING::SPAN);
    BOXAL_PLACER::OPTIONS off, on;
    off.fill_binds = on.fill_binds = 2.0;
    off.congestion_slope = 0.0;
    PLACED plain(boxal_test_generated_die(24, 1.0, 0.25)), weighed(boxal_test_generated_die(24, 1.0, 0.25));
    ASSERT_NE(plain.die, nullptr);
    ASSERT_NE(weighed.die, nullptr);
    ASSERT_TRUE(plain.place(*netlist, off));
    ASSERT_TRUE(weighed.place(*netlist, on));
    auto spans = [](const PLACED& p) {
        long width = 0, height = 0;
        for (const BOXAL_NET& net : p.placer->get_nets()) {
            int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
            auto add = [&](int atom) {
                const MOLP_GID site = p.sites[std::size_t(atom)];
                x0 = std::min(x0, p.fabric->get_x(site)), x1 = std::max(x1, p.fabric->get_x(site));
                y0 = std::min(y0, p.fabric->get_y(site)), y1 = std::max(y1, p.fabric->get_y(site));
            };
            add(net.driver);
            for (const auto& sink : net.sinks) add(sink.first);
            width += x1 - x0;
            height += y1 - y0;
        }
        return std::pair<long, long>(width, height);
    };
    const auto [plain_width, plain_height] = spans(plain);
    const auto [weighed_width, weighed_height] = spans(weighed);
    ASSERT_GT(plain_height, 0);
    ASSERT_GT(weighed_height, 0);
    const double plain_ratio = double(plain_width) / double(plain_height);
    const double weighed_ratio = double(weighed_width) / double(weighed_height);
    EXPECT_LT(weighed_ratio, 0.88 * plain_ratio) << weighed_ratio << " against " << plain_ratio;
}

TEST(BoxalPlaceRoute, OnlyADesignHeldToItsShareOfTheLogicBlocksTakesTheFullDesignWeightsOfTheWireMap)
{
    // On thin channels both designs turn the wire map on; only the large
    // one is held to its share of the logic blocks, and only its placement
    // follows the weights of the full design (a threshold of their own, a
    // steeper factor): the smaller one places as before whatever they are.
    struct CASE {
        int atoms;
        bool held;
    };
    for (const CASE c : {CASE{1500, true}, CASE{300, false}}) {
        SCOPED_TRACE(c.atoms);
        auto netlist = boxal_test_span_design(c.atoms, 2, BOXAL_TEST_WIRING::SPAN);
        BOXAL_PLACER::OPTIONS plain;
        plain.full_congestion_threshold = plain.congestion_threshold;
        plain.full_congestion_slope = plain.congestion_slope;
        plain.full_congestion_max = plain.congestion_max;
        BOXAL_PLACER::OPTIONS off;
        off.congestion_slope = off.full_congestion_slope = 0.0;
        PLACED full(boxal_test_generated_die(24, 1.0)), as_plain(boxal_test_generated_die(24, 1.0)),
            without(boxal_test_generated_die(24, 1.0));
        ASSERT_NE(full.die, nullptr);
        ASSERT_TRUE(full.place(*netlist, {}));
        ASSERT_TRUE(as_plain.place(*netlist, plain));
        ASSERT_TRUE(without.place(*netlist, off));
        EXPECT_NE(full.sites, without.sites) << "the map is not on: the case shows nothing";
        if (c.held) {
            EXPECT_NE(full.sites, as_plain.sites);
        } else {
            EXPECT_EQ(full.sites, as_plain.sites);
        }
        // Whatever the map weighs, what the placement reports is the plain
        // wirelength.
        EXPECT_EQ(BOXAL_PLACER::wirelength(*full.fabric, full.placer->get_nets(), full.sites),
                  full.placer->get_wirelength());
    }
}

namespace {

// Per port block a placement uses: its atoms and the distinct nets that
// enter it from another block.
struct BLOCK_USE {
    int atoms = 0;
    std::set<int> inputs;
};

std::map<MOLP_GID, BLOCK_USE> boxal_test_block_use(const PLACED& p)
{
    std::map<MOLP_GID, BLOCK_USE> use;
    auto block_of = [&](int atom) { return p.fabric->get_port_block(p.sites[std::size_t(atom)]); };
    for (std::size_t a = 0; a < p.sites.size(); ++a)
        if (block_of(int(a)) != MOLP_ILLEGAL_GID) ++use[block_of(int(a))].atoms;
    const std::vector<BOXAL_NET>& nets = p.placer->get_nets();
    for (std::size_t n = 0; n < nets.size(); ++n)
        for (const auto& sink : nets[n].sinks)
            if (const MOLP_GID b = block_of(sink.first); b != MOLP_ILLEGAL_GID && b != block_of(nets[n].driver))
                use[b].inputs.insert(int(n));
    return use;
}

} // namespace

TEST(BoxalPlaceRoute, ADesignThatFillsALargeShareOfTheLogicBlocksIsSpreadOverThem)
{
    // Logic cells and registers on a large share of the logic sites, each
    // cell reading six nets from anywhere in the design. Packed, the blocks
    // fill up and the design takes part of the die; held to their share
    // with a tenth to spare and to 32 of their 36 input lines, the blocks
    // used cover more of it.
    struct CASE {
        double fill;
        int most_atoms; // a block's share of the design and a tenth, of 20 sites
    };
    for (const CASE c : {CASE{0.3, 7}, CASE{0.6, 13}}) {
        SCOPED_TRACE(c.fill);
        PLACED spread(boxal_test_generated_die(12)), packed(boxal_test_generated_die(12));
        ASSERT_NE(spread.die, nullptr);
        ASSERT_NE(packed.die, nullptr);
        const int cells = boxal_test_count_sites(spread.die->get_place_info(), spread.fabric->get_sites(), 557);
        auto netlist = boxal_test_span_design(2 * static_cast<int>(c.fill * cells), 3, BOXAL_TEST_WIRING::SPAN, 6);
        BOXAL_PLACER::OPTIONS unbound, fixed;
        unbound.fill_binds = 2.0;
        unbound.input_line_share = 1.0;
        // Nor spread by the wire map, which spreads a design not held to
        // its share too.
        unbound.congestion_slope = 0.0;
        // The targets as set, not following the wire map.
        fixed.fill_demand_exponent = fixed.fill_demand_weight_exponent = 0.0;
        ASSERT_TRUE(spread.place(*netlist, fixed));
        ASSERT_TRUE(packed.place(*netlist, unbound));
        auto measure = [](const PLACED& p, int& blocks, int& most_atoms, int& most_inputs) {
            blocks = most_atoms = most_inputs = 0;
            for (const auto& [block, use] : boxal_test_block_use(p)) {
                if (use.atoms < 2) continue; // I/O and the like
                ++blocks;
                most_atoms = std::max(most_atoms, use.atoms);
                most_inputs = std::max(most_inputs, static_cast<int>(use.inputs.size()));
            }
        };
        int spread_blocks, spread_atoms, spread_inputs, packed_blocks, packed_atoms, packed_inputs;
        measure(spread, spread_blocks, spread_atoms, spread_inputs);
        measure(packed, packed_blocks, packed_atoms, packed_inputs);
        EXPECT_GT(packed_atoms, c.most_atoms) << "the design does not pack: it shows nothing";
        EXPECT_LE(spread_atoms, c.most_atoms);
        EXPECT_LE(spread_inputs, 32);
        EXPECT_GE(spread_blocks, packed_blocks);
        if (c.fill < 0.5) {
            EXPECT_GT(spread_blocks, packed_blocks);
        }
    }
}

TEST(BoxalPlaceRoute, WhereTheWireMapIsHighTheBoundBlocksHoldFewerAtoms)
{
    // A design on a large share of the logic sites, each cell reading six
    // nets from anywhere: the middle of the die wants the most wire. With
    // the fill targets following the map, the blocks there hold fewer of
    // the atoms, and the most crowded of them no more, than with the
    // targets as set.
    PLACED follows(boxal_test_generated_die(12)), fixed(boxal_test_generated_die(12));
    ASSERT_NE(follows.die, nullptr);
    const int cells = boxal_test_count_sites(follows.die->get_place_info(), follows.fabric->get_sites(), 557);
    auto netlist = boxal_test_span_design(2 * static_cast<int>(0.3 * cells), 3, BOXAL_TEST_WIRING::SPAN, 6);
    // The level is set below what this small die's tiles want, so that
    // its middle passes it.
    BOXAL_PLACER::OPTIONS low, as_set;
    low.fill_demand_share = 0.3;
    as_set.fill_demand_exponent = as_set.fill_demand_weight_exponent = 0.0;
    ASSERT_TRUE(follows.place(*netlist, low));
    ASSERT_TRUE(fixed.place(*netlist, as_set));
    auto middle = [](const PLACED& p, int& atoms, int& most) {
        atoms = most = 0;
        const int nx = p.fabric->get_nx(), ny = p.fabric->get_ny();
        for (const auto& [block, use] : boxal_test_block_use(p)) {
            const int x = p.fabric->get_x(block), y = p.fabric->get_y(block);
            if (use.atoms < 2 || 4 * x < nx || 4 * x >= 3 * nx || 4 * y < ny || 4 * y >= 3 * ny) continue;
            atoms += use.atoms;
            most = std::max(most, use.atoms);
        }
    };
    int follows_atoms, follows_most, fixed_atoms, fixed_most;
    middle(follows, follows_atoms, follows_most);
    middle(fixed, fixed_atoms, fixed_most);
    EXPECT_LT(follows_atoms, fixed_atoms);
    EXPECT_LE(follows_most, fixed_most);
    EXPECT_NE(follows.sites, fixed.sites);
}

// A design that fills a small share of the logic blocks, each cell reading
// six nets from anywhere: packing saves more wire than the lighter port
// target costs, and unbound the anneal fills blocks to nearly every input
// line, whose last ones the router then cannot always reach. Held to 32 of
// their 36 lines, the nets a block needs lines for (those driven inside it
// too) stay there or within a line or two.
TEST(BoxalPlaceRoute, LogicBlocksKeepInputLinesSpareOnADesignThatFillsFewOfThem)
{
    PLACED held(boxal_test_generated_die(12)), unbound(boxal_test_generated_die(12));
    ASSERT_NE(held.die, nullptr);
    ASSERT_NE(unbound.die, nullptr);
    const int cells = boxal_test_count_sites(held.die->get_place_info(), held.fabric->get_sites(), 557);
    auto netlist = boxal_test_span_design(2 * static_cast<int>(0.12 * cells), 5, BOXAL_TEST_WIRING::SPAN, 6);
    // The wire map, which spreads the design over more blocks, is off in
    // both: the limit is what holds the lines spare.
    BOXAL_PLACER::OPTIONS some_lines, all_lines;
    some_lines.congestion_slope = all_lines.congestion_slope = 0.0;
    all_lines.input_line_share = 1.0;
    ASSERT_TRUE(held.place(*netlist, some_lines));
    ASSERT_TRUE(unbound.place(*netlist, all_lines));
    // Per block, the most distinct nets with a sink in it, and the blocks
    // needing more than 32 lines.
    auto measure = [](const PLACED& p, int& most, int& over) {
        std::map<MOLP_GID, std::set<int>> entering;
        const std::vector<BOXAL_NET>& nets = p.placer->get_nets();
        for (std::size_t n = 0; n < nets.size(); ++n)
            for (const auto& sink : nets[n].sinks)
                if (const MOLP_GID b = p.fabric->get_port_block(p.sites[std::size_t(sink.first)]); b != MOLP_ILLEGAL_GID)
                    entering[b].insert(int(n));
        most = over = 0;
        for (const auto& [block, in] : entering) {
            most = std::max(most, static_cast<int>(in.size()));
            over += in.size() > 32 ? 1 : 0;
        }
    };
    int held_most, held_over, unbound_most, unbound_over;
    measure(held, held_most, held_over);
    measure(unbound, unbound_most, unbound_over);
    EXPECT_GT(unbound_most, 34) << "the design does not fill blocks' lines: it shows nothing";
    EXPECT_LE(held_most, 34);
    EXPECT_LT(held_over, std::max(1, unbound_over / 4));
}

// The routing's overuse, noted per tile along the wire's direction, and a
// refinement against it: the nets take less width across the tiles marked
// than a refinement of the same placement without it.
TEST(BoxalPlaceRoute, ARefinementAgainstTheWiresARoutingOverusedMovesWireOutOfTheirTiles)
{
    PLACED p(boxal_test_generated_die(24, 1.0));
    ASSERT_NE(p.die, nullptr);
    const int nx = p.fabric->get_nx(), ny = p.fabric->get_ny();
    const MOLP_ROUTE_INFO* route = p.die->get_route_info();
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    int wire = -1, port = -1;
    for (std::uint32_t n = 0; n < route->get_node_count() && (wire < 0 || port < 0); ++n) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(n);
        if (p.fabric->get_port_owner(int(n)) != MOLP_ILLEGAL_GID) {
            if (port < 0) port = int(n);
        } else if (wire < 0 && e->get_direction() == MOLP_DIRECTION_POS_X && e->get_length() >= 2 &&
                   e->get_x() + e->get_length() <= nx) {
            wire = int(n);
        }
    }
    ASSERT_GE(wire, 0);
    ASSERT_GE(port, 0);
    std::vector<float> across, along;
    BOXAL_PLACER::note_overused_wires(*p.fabric, {wire, port}, {2, 5}, across, along);
    ASSERT_EQ(across.size(), std::size_t(nx) * std::size_t(ny));
    ASSERT_EQ(along.size(), across.size());
    const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(std::uint32_t(wire));
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const std::size_t t = std::size_t(y) * std::size_t(nx) + std::size_t(x);
            const bool spanned = y == e->get_y() && x >= e->get_x() && x < e->get_x() + e->get_length();
            EXPECT_EQ(across[t] > 0.0f, spanned) << x << ", " << y;
            EXPECT_EQ(along[t], 0.0f) << x << ", " << y;
        }
    // A second attempt's overuse adds to the first's.
    const std::vector<float> once = across;
    BOXAL_PLACER::note_overused_wires(*p.fabric, {wire}, {2}, across, along);
    for (std::size_t t = 0; t < across.size(); ++t) EXPECT_FLOAT_EQ(across[t], 2.0f * once[t]);

    // A band of columns in the middle the routing found short of wires
    // along its rows, under a design held to its share of the logic blocks
    // (whose map weighs to the end).
    auto netlist = boxal_test_span_design(1500, 2, BOXAL_TEST_WIRING::SPAN);
    ASSERT_TRUE(p.place(*netlist, {}));
    for (std::size_t a = 0; a < p.sites.size(); ++a)
        p.placer->get_atoms()[a]->set_location(p.placer->get_atoms()[a]->get_type_info().default_dev_element, p.sites[a]);
    const int x0 = nx / 2 - 2, x1 = nx / 2 + 1;
    BOXAL_PLACER::OPTIONS refine, marked;
    refine.refine = marked.refine = true;
    // The same refinement, with no wire overused.
    refine.routed_excess_across.assign(across.size(), 0.0f);
    refine.routed_excess_along = marked.routed_excess_along = marked.routed_excess_across = refine.routed_excess_across;
    for (int y = 0; y < ny; ++y)
        for (int x = x0; x <= x1; ++x) marked.routed_excess_across[std::size_t(y) * std::size_t(nx) + std::size_t(x)] = 1.0f;
    // The nets' width within the band.
    auto in_band = [&](const PLACED& q) {
        long width = 0;
        for (const BOXAL_NET& net : q.placer->get_nets()) {
            int lo = INT_MAX, hi = INT_MIN;
            auto add = [&](int atom) {
                const int x = q.fabric->get_x(q.sites[std::size_t(atom)]);
                lo = std::min(lo, x), hi = std::max(hi, x);
            };
            add(net.driver);
            for (const auto& sink : net.sinks) add(sink.first);
            width += std::max(0, std::min(hi, x1 + 1) - std::max(lo, x0));
        }
        return width;
    };
    PLACED plain(boxal_test_generated_die(24, 1.0)), weighed(boxal_test_generated_die(24, 1.0));
    ASSERT_TRUE(plain.place(*netlist, refine));
    ASSERT_TRUE(weighed.place(*netlist, marked));
    const long plain_width = in_band(plain), weighed_width = in_band(weighed);
    EXPECT_LT(double(weighed_width), 0.9 * double(plain_width)) << weighed_width << " against " << plain_width;
    // The placement made again is annealed anew from the last one, not
    // nudged: most atoms leave their tile.
    std::size_t left_tile = 0;
    for (std::size_t a = 0; a < p.sites.size(); ++a)
        left_tile += p.fabric->get_x(weighed.sites[a]) != p.fabric->get_x(p.sites[a]) ||
                     p.fabric->get_y(weighed.sites[a]) != p.fabric->get_y(p.sites[a]);
    EXPECT_GT(2 * left_tile, p.sites.size()) << left_tile << " of " << p.sites.size();
}

// The order the connected start lays units out in along the curve: on
// graphs whose best line is known, given under shuffled node numbers, it
// comes near that line; every node appears once, and the same seed gives
// the same order.
TEST(BoxalPlaceRoute, TheLinearOrderKeepsConnectedNodesCloseWhateverTheirNumbering)
{
    using EDGES = std::vector<std::tuple<int, int, float>>;
    struct CASE {
        const char* name;
        int nodes;
        EDGES edges; // over the nodes' best-line numbers
        double within;
    };
    std::mt19937 rng(7);
    auto chain = [](int n) {
        EDGES e;
        for (int i = 1; i < n; ++i) e.emplace_back(i - 1, i, 1.0f);
        return e;
    };
    // Each node joined to nodes at distances drawn as 1 / d back along the
    // line, as a netlist's cells are fed from cells made before them.
    auto span = [&rng](int n) {
        EDGES e;
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const double d = std::exp(std::uniform_real_distribution<double>(0.0, std::log(double(i)))(rng));
                e.emplace_back(i - std::max(1, std::min(i, int(d))), i, 1.0f);
            }
        return e;
    };
    EDGES two_chains = chain(300);
    for (int i = 301; i < 600; ++i) two_chains.emplace_back(i - 1, i, 1.0f);
    const std::vector<CASE> cases = {
        {"chain", 2000, chain(2000), 1.1},
        {"two chains, apart", 600, two_chains, 1.1},
        {"spans", 20000, span(20000), 1.5},
        {"lone nodes", 5, {}, 1.0},
    };
    auto line_cost = [](const EDGES& edges, const std::vector<int>& pos) {
        double cost = 0.0;
        for (auto& [a, b, w] : edges) cost += w * std::abs(pos[std::size_t(a)] - pos[std::size_t(b)]);
        return cost;
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> label(std::size_t(c.nodes));
        std::iota(label.begin(), label.end(), 0);
        std::shuffle(label.begin(), label.end(), rng);
        EDGES shuffled;
        for (auto& [a, b, w] : c.edges) shuffled.emplace_back(label[std::size_t(a)], label[std::size_t(b)], w);
        const std::vector<int> order = boxal_linear_order(std::vector<double>(std::size_t(c.nodes), 1.0), shuffled, 3);
        ASSERT_EQ(order.size(), std::size_t(c.nodes));
        std::vector<int> pos(std::size_t(c.nodes), -1);
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_TRUE(order[i] >= 0 && order[i] < c.nodes);
            EXPECT_EQ(pos[std::size_t(order[i])], -1) << "node " << order[i] << " twice";
            pos[std::size_t(order[i])] = static_cast<int>(i);
        }
        std::vector<int> best(std::size_t(c.nodes));
        for (int v = 0; v < c.nodes; ++v) best[std::size_t(label[std::size_t(v)])] = v;
        const double cost = line_cost(shuffled, pos), best_cost = line_cost(shuffled, best);
        EXPECT_LE(cost, c.within * best_cost) << cost << " against the best line's " << best_cost;
        EXPECT_EQ(boxal_linear_order(std::vector<double>(std::size_t(c.nodes), 1.0), shuffled, 3), order);
    }
    EXPECT_TRUE(boxal_linear_order({}, {}, 1).empty());
}
