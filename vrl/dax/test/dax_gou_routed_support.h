#pragma once
// Example designs placed and routed by the placer stand-in, and the family
// annotator run over the placer delay tree of every routed net, on a given
// number of threads: shared by the tests and the benchmark.
#include "db_krb_atom/krb_atom_netlist.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_tim_delay_tree_builder.h"
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_gou_re_tree_annotator.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <tbb/task_arena.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

struct DAX_E2E_ROUTED {
    MOLP_DIE_INFO* die = nullptr;
    std::unique_ptr<BOXAL_FABRIC> fabric;
    std::unique_ptr<BOXAL_TEST_FITTER> fitter;
    std::unique_ptr<BOXAL_PLACER> placer;
    std::vector<MOLP_GID> sites;
    std::vector<BOXAL_ROUTER::ROUTE> routes;
};

inline bool dax_e2e_place_and_route(DAX_E2E_ROUTED& r, const std::string& part, KRB_ATOM_NETLIST& netlist,
                                    const BOXAL_ROUTER::OPTIONS& options = BOXAL_ROUTER::OPTIONS())
{
    // The device's own die, as the fitter's placer uses: the annotators
    // read the same routing graph.
    r.die = MOLP_DIE_INFO::get_instance(part);
    if (!r.die->is_data_loaded(MOLP_DIE_DATA_TIMING) && !r.die->load(MOLP_DIE_DATA_TIMING, "")) return false;
    r.fabric = std::make_unique<BOXAL_FABRIC>(r.die->get_place_info(), r.die->get_route_info());
    r.fitter = std::make_unique<BOXAL_TEST_FITTER>(r.die->get_place_info());
    r.placer = std::make_unique<BOXAL_PLACER>(r.fitter.get(), r.fabric.get());
    if (!r.placer->run(&netlist, BOXAL_PLACER::OPTIONS())) return false;
    for (std::size_t a = 0; a < r.placer->get_atoms().size(); ++a) r.sites.push_back(r.placer->get_site(int(a)));
    BOXAL_ROUTER router(r.fabric.get(), nullptr);
    if (!router.route(r.placer->get_nets(), r.sites, options)) return false;
    r.routes = router.get_routes();
    return true;
}


// The sink delays of one routed net (max rise, max fall, min rise, min
// fall, of each sink's leaf in the route's sink order).
struct DAX_E2E_NET {
    std::vector<std::array<float, 4>> sinks;
    bool operator==(const DAX_E2E_NET&) const = default;
};

// Annotates every routed net in ARENA, one annotator per arena slot.
inline std::vector<DAX_E2E_NET> dax_e2e_run(const DAX_E2E_ROUTED& routed,
                                            const std::vector<std::unique_ptr<DAX_GOU_RE_TREE_ANNOTATOR>>& annotators,
                                            tbb::task_arena& arena)
{
    std::vector<DAX_E2E_NET> out(routed.routes.size());
    arena.execute([&] {
        dax_parallel_for(std::size_t(0), routed.routes.size(), [&](std::size_t i) {
            const auto& route = routed.routes[i];
            const BOXAL_NET& net = routed.placer->get_nets()[std::size_t(route.net)];
            std::vector<s_tim_delay_tree_node*> leaves;
            BOXAL_TIM_DELAY_TREE tree = boxal_build_tim_delay_tree(route, net, routed.sites, &leaves);
            DAX_GOU_RE_TREE_ANNOTATOR& gou = *annotators[std::size_t(tbb::this_task_arena::current_thread_index())];
            gou.annotate_vpr_delay_tree(tree.get_root());
            for (const auto& [position, entry] : route.sink_nodes) {
                const s_tim_delay_tree_node* leaf = leaves[std::size_t(position)];
                out[i].sinks.push_back({leaf->delay[0], leaf->delay[1], leaf->delay[2], leaf->delay[3]});
            }
        });
    });
    return out;
}

inline std::vector<std::unique_ptr<DAX_GOU_RE_TREE_ANNOTATOR>> dax_e2e_annotators(DEV_FAMILY_ENUM family,
                                                                                    KRB_CHIP_DB_ENTRY* chip,
                                                                                    dat_timing_models model, int n)
{
    std::vector<std::unique_ptr<DAX_GOU_RE_TREE_ANNOTATOR>> annotators;
    for (int i = 0; i < n; ++i) annotators.push_back(std::make_unique<DAX_GOU_RE_TREE_ANNOTATOR>(family, chip, model, true));
    return annotators;
}

inline std::vector<DAX_E2E_NET> dax_e2e_annotate(const DAX_E2E_ROUTED& routed, DEV_FAMILY_ENUM family,
                                                 KRB_CHIP_DB_ENTRY* chip, dat_timing_models model, int threads)
{
    tbb::task_arena arena(threads);
    return dax_e2e_run(routed, dax_e2e_annotators(family, chip, model, arena.max_concurrency()), arena);
}
