// Delay annotation of the timing facade: full, refreshed and incremental,
// and the self-test that holds incremental rebuilds against full ones.
#include "fitter/gande/gande_muv_utility.h"

#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <string>
#include <unordered_set>

namespace {

constexpr const char* GANDE_MUV_UTILITY_DAT_SOURCE = "fitter/gande/gande_muv_utility";

// Base family whose routing-element hops are rebuilt before annotation.
constexpr int FAMILY_REBUILDS_RE_HOPS = 47;
// Base families that can rebuild the timing netlist for tainted atoms.
constexpr int TRAIT_INCREMENTAL_DAT = 151;

using RE_FOREST = FOM::FOREST<int, int>;
using RE_GID_SET = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_GID_SET;

// The switches of delay annotation that are read once per process.
struct DAT_SWITCHES {
    bool post_synth_idat;
    bool post_fit_idat;
    bool crf_filter;
    bool use_gou_model;
};

// With no setting made, incremental rebuilds are allowed after synthesis and refused after
// fitting, trees are not filtered, and GOU flagging is on.
DAT_SWITCHES read_dat_switches()
{
    DAT_SWITCHES s;
    s.post_synth_idat = GANDE_CONFIG::once("gande_enable_post_synth_idat", true);
    s.post_fit_idat = GANDE_CONFIG::once("gande_enable_post_fit_idat", false);
    s.crf_filter = GANDE_CONFIG::once("gande_crf_filter", false);
    s.use_gou_model = GANDE_CONFIG::once("gande_use_gou_model", true);
    return s;
}

ROZ_NETLIST* timing_netlist()
{
    return ROZ_MANAGER::get()->get_roz_netlist();
}

// A null netlist counts as having no corner, so before the first annotation no model is skipped as
// already loaded.
bool has_corner(const ROZ_NETLIST* netlist, const ROZ_TIMING_MODEL& model)
{
    return netlist != nullptr && netlist->get_corner_manager()->has_corner(model);
}

// Routing-element kinds whose trees are annotated from fast delay data.
bool is_fast_delay_data_kind(MOLP_ELEMENT kind)
{
    return kind == 282 || kind == 283 || kind == 284 || kind == 313;
}

// The routing graph of the current device, loaded when it is not yet.
const MOLP_ROUTE_INFO* current_route_info()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    MOLP_DIE_INFO* die = die_info != nullptr ? die_info->get_molp_die_info() : nullptr;
    if (die == nullptr) GANDE_INTERNAL_ERROR("molp_die_info != 0", GANDE_MUV_UTILITY_DAT_SOURCE);
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    const MOLP_ROUTE_INFO* route_info = die->get_route_info();
    if (route_info == nullptr) GANDE_INTERNAL_ERROR("route_info != 0", GANDE_MUV_UTILITY_DAT_SOURCE);
    return route_info;
}

// Routing-element ids of the forests are node ids of the routing graph.
class RE_KINDS {
public:
    MOLP_GID gid_of(const RE_FOREST& forest, int node)
    {
        return route_info()->get_global_id(0, forest.data(node));
    }
    MOLP_ELEMENT kind_of(const RE_FOREST& forest, int node)
    {
        return route_info()->get_dev_element_from_gid(gid_of(forest, node));
    }

private:
    const MOLP_ROUTE_INFO* route_info()
    {
        // Looked up at the first query and then kept, so a run that inspects no tree does not load
        // the routing graph. annotate_models makes one object per call, which filtering and
        // flagging share.
        if (m_route_info == nullptr) m_route_info = current_route_info();
        return m_route_info;
    }
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
};

// The next node of a pre-order walk of the tree below `top`; NONE at its end.
int next_in_pre_order(const RE_FOREST& forest, int node, int top)
{
    // For top 1 with children 2 and 3, where 2 has child 4, the walk from 1 gives 2, 4, 3, NONE.
    // From 4 the loop climbs to 2 and finds sibling 3; from 3 it climbs to 1 and stops. Testing
    // for top before looking at siblings keeps a walk that starts at a root from running into the
    // next tree.
    if (forest.first_child(node) != RE_FOREST::NONE) return forest.first_child(node);
    while (node != top) {
        if (forest.next_sibling(node) != RE_FOREST::NONE) return forest.next_sibling(node);
        node = forest.parent(node);
    }
    return RE_FOREST::NONE;
}

// Removes the trees rooted at fast-delay-data kinds from the copy.
void filter_crf_trees(RE_FOREST& forest, RE_KINDS& kinds)
{
    int removed = 0, total = 0;
    for (int root = forest.first_root(); root != RE_FOREST::NONE;) {
        // Read before the erase, because the erased root can no longer be asked for its sibling.
        const int next = forest.next_sibling(root);
        ++total;
        if (is_fast_delay_data_kind(kinds.kind_of(forest, root))) {
            forest.erase_subtree(root);
            ++removed;
        }
        root = next;
    }
    gande_debug_printf("Filtered %d / %d CRF trees for DAT", removed, total);
}

// Flags every routing element of the trees that consist of fast-delay-data
// kinds; a tree with a leaf of another kind is taken back.
void flag_fast_delay_data_elements(const RE_FOREST& forest, RE_KINDS& kinds, RE_GID_SET& flagged_gids)
{
    int flagged = 0, rejected = 0;
    for (int root = forest.first_root(); root != RE_FOREST::NONE; root = forest.next_sibling(root)) {
        if (!is_fast_delay_data_kind(kinds.kind_of(forest, root))) continue;
        // Holds just the ids this tree put into the set. An id flagged earlier by an accepted tree
        // is not listed, so rejecting this tree leaves it flagged.
        std::vector<MOLP_GID> added;
        bool reject = false;
        for (int node = root; node != RE_FOREST::NONE && !reject; node = next_in_pre_order(forest, node, root)) {
            const MOLP_GID gid = kinds.gid_of(forest, node);
            if (flagged_gids.insert(gid)) {
                added.push_back(gid);
                ++flagged;
            }
            // Leaves are judged, inner nodes are not: a tree with root 282, an inner node of
            // another kind and leaf 283 has all three elements flagged. The walk ends at the first
            // leaf of another kind, whose id is already in the set, so the undo below covers it
            // too.
            reject = forest.is_leaf(node) && !is_fast_delay_data_kind(kinds.kind_of(forest, node));
        }
        if (!reject) continue;
        // The counters hold elements, not trees. With 10 flagged before and 3 added by this tree,
        // flagged falls from 13 back to 10 and rejected grows by 3.
        for (MOLP_GID gid : added) {
            flagged_gids.erase(gid);
            --flagged;
            ++rejected;
        }
    }
    gande_debug_printf("Flagged %d / %d CRF REs for GOU DAT (%d rejected)", flagged,
                       static_cast<int>(forest.num_nodes()), rejected);
}

// use_dem_res overrides the invoke mode. Without it, POST_SYNTHESIS has its own mode and the
// others, POST_FITTING_KEEP_DELAYS included, are annotated as post-fitting.
DAX_DELAY_ANNOTATOR::INVOKE_MODE annotator_mode(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, bool use_dem_res)
{
    if (use_dem_res) return DAX_DELAY_ANNOTATOR::DEM;
    if (invoke_mode == MUV_ACCESSORIES::POST_SYNTHESIS) return DAX_DELAY_ANNOTATOR::POST_SYNTHESIS;
    return DAX_DELAY_ANNOTATOR::POST_FITTING;
}

// Changes one field of the package and writes the whole back, so the other fields stay as they
// were. The package holds a pointer, so the forest must live until another is handed over.
void hand_crf_network(DAX_DELAY_ANNOTATOR& annotator, RE_FOREST* forest)
{
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package = annotator.get_re_networks();
    package.m_crf_network = forest;
    annotator.set_re_networks(package);
}

// Leaves the CRF forest in the package alone, so it can be mixed with hand_crf_network in either
// order. Null withdraws the set.
void hand_fast_delay_data_set(DAX_DELAY_ANNOTATOR& annotator, const RE_GID_SET* gids)
{
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package = annotator.get_re_networks();
    package.m_fast_delay_data_re_gids = gids;
    annotator.set_re_networks(package);
}

// Lets refresh_dat put models in an unordered_set. Models that compare equal must hash alike, or a
// requested corner could be listed twice.
struct MODEL_HASH {
    std::size_t operator()(const ROZ_TIMING_MODEL& model) const { return model.hash(); }
};

} // namespace

// An incremental request either rebuilds for the tainted atoms and lets refresh_dat add corners,
// or, where that is not allowed, calls this function again for a full run. A full run picks the
// models that need work and sends them to annotate_models as one request.
void GANDE_MUV_UTILITY::initialize_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                       const std::vector<ROZ_TIMING_MODEL>& models, bool force_post_map_routing,
                                       bool try_incremental_rebuild, bool skip_loaded_models, RE_FOREST* crf_network,
                                       bool reuse_loaded_timing, bool use_dem_res)
{
    GEN_PROFILER bin("GANDE", "GANDE Initialize DAT");
    const int mode = static_cast<int>(invoke_mode);
    gande_debug_printf("Initialize DAT (mode=%d, num_models=%d)...", mode, static_cast<int>(models.size()));
    const DAT_SWITCHES switches = read_dat_switches();

    // refresh_dat compares later requests with this pair to tell an upgrade from a repeat. It is
    // recorded even when every model turns out to be skipped.
    m_invoke_mode = invoke_mode;
    m_force_post_map_routing = force_post_map_routing;

    if (try_incremental_rebuild) {
        const bool allowed =
            invoke_mode == MUV_ACCESSORIES::POST_SYNTHESIS ? switches.post_synth_idat : switches.post_fit_idat;
        // The switch and the base family must both agree. With default switches a POST_FITTING
        // request fails the first test and takes the full route, whatever the family.
        if (allowed && GANDE_ENV::family_has_trait(m_env->get_base_family_code(), TRAIT_INCREMENTAL_DAT)) {
            // Nothing tainted: nothing to rebuild, only missing corners to add.
            if (!muv_get_atom_netlist_taint_manager()->get_vec_of_tainted_atom_ids().empty()) incremental_dat(false);
            refresh_dat(invoke_mode, models, force_post_map_routing, false, skip_loaded_models, crf_network,
                        reuse_loaded_timing);
        } else {
            // The nested call passes false for try_incremental_rebuild, so it cannot come back to
            // this branch.
            MUV_ACCESSORIES* accessories = muv_get_accessories();
            if (accessories->get_timing_netlist() != nullptr) accessories->delete_analysis_nodes();
            initialize_dat(invoke_mode, models, force_post_map_routing, false, skip_loaded_models, crf_network,
                           reuse_loaded_timing, false);
        }
        finish_initialize_dat(invoke_mode, models.size());
        return;
    }

    // POST_FITTING_KEEP_DELAYS does not count as post_fit, nor does a fitted run forced to
    // post-map routing. Such runs can have their CRF trees filtered or flagged, and they do not
    // set the mark that the fitter ran DAT.
    const bool post_fit = invoke_mode == MUV_ACCESSORIES::POST_FITTING && !force_post_map_routing;

    // Old hops must go before annotation, or delays could rest on the former routing. They stay
    // when loaded timing is to be reused.
    if (m_env->get_base_family_code() == FAMILY_REBUILDS_RE_HOPS && !reuse_loaded_timing) {
        if (ROZ_NETLIST* netlist = timing_netlist()) {
            gen_hack_warning(GANDE_MUV_UTILITY_DAT_SOURCE, __LINE__, "fitter", 0, "Rebuilding RE hops since routing may have changed");
            netlist->delete_all_re_hops();
        }
    }

    std::vector<ROZ_TIMING_MODEL> chosen;
    for (const ROZ_TIMING_MODEL& model : models) {
        const std::string name = model.get_debug_string();
        // Either flag is enough to skip a loaded corner. With A loaded and A and B requested, a
        // set flag leaves B alone, while with neither flag A is annotated again too.
        if ((skip_loaded_models || reuse_loaded_timing) && has_corner(timing_netlist(), model)) {
            gande_debug_printf("Skipping DAT (mode=%d, model=%s)... because timing model already exists", mode,
                               name.c_str());
            continue;
        }
        gande_debug_printf("Starting DAT (mode=%d, model=%s)...", mode, name.c_str());
        chosen.push_back(model);
    }
    if (!chosen.empty()) annotate_models(invoke_mode, chosen, post_fit, crf_network, use_dem_res);

    if (post_fit) {
        CMP_FACADE* cmp = m_env->get_cmp();
        // Fetched after annotation, so corners just added are seen. The test looks at what the
        // netlist holds, not at the requested models: a run that adds just the fast corner sets
        // the mark if the slow one was loaded before.
        const ROZ_NETLIST* netlist = timing_netlist();
        if (has_corner(netlist, ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)) &&
            has_corner(netlist, ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL))) {
            gande_debug_printf("Setting Fitter ran DAT");
            cmp->set_fitter_ran_dat(true);
        }
    }
    finish_initialize_dat(invoke_mode, models.size());
}

// One annotator request for the chosen models, with the CRF forest replaced,
// filtered or flagged for fast delay data as asked, and restored after.
void GANDE_MUV_UTILITY::annotate_models(MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                        const std::vector<ROZ_TIMING_MODEL>& models, bool post_fit,
                                        RE_FOREST* crf_network, bool use_dem_res)
{
    const DAT_SWITCHES switches = read_dat_switches();
    CMP_FACADE* cmp = m_env->get_cmp();
    DAX_DELAY_ANNOTATOR annotator(cmp);
    if (post_fit && HEP_DEV_UTPL_UTIL::is_utpl_device(cmp, false) && HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(cmp) &&
        (GANDE_MUV_RETIMER_MODE::is_on() || top_partition_snapshot() == TOV_STATE::ROUTED) &&
        cfg_is_on("gande_muv_util_expand_labs_for_retimer", true)) {
        gande_debug_printf("GANDE_MUV_UTILITY set_retimer_mode!!");
        annotator.set_retimer_mode();
    }

    // Two forests are tracked: the one the annotator held at first and the one in use after any
    // replacement. With A held, B given and filtering on, the annotator gets B, then the filtered
    // copy, and on the way out B and A again.
    RE_FOREST* remembered_crf = annotator.get_re_networks().m_crf_network;
    if (crf_network != nullptr) hand_crf_network(annotator, crf_network);
    RE_FOREST* crf_in_use = annotator.get_re_networks().m_crf_network;

    RE_KINDS kinds;
    const bool filter = !post_fit && switches.crf_filter && crf_in_use != nullptr;
    const bool flag_gou = !post_fit && switches.use_gou_model && crf_in_use != nullptr;
    // Declared outside the branch because the annotator is given its address and uses it in
    // build_multicorner. The trees are erased from a copy so that the forest of the caller or
    // annotator keeps them.
    RE_FOREST filtered;
    if (filter) {
        filtered = *crf_in_use;
        filter_crf_trees(filtered, kinds);
        hand_crf_network(annotator, &filtered);
    }
    RE_GID_SET fast_delay_data_gids;
    if (flag_gou) {
        // Flags come from the unfiltered forest. Filtering removes the very trees whose roots
        // qualify for flagging, so the filtered copy would yield none.
        flag_fast_delay_data_elements(*crf_in_use, kinds, fast_delay_data_gids);
        hand_fast_delay_data_set(annotator, &fast_delay_data_gids);
    }

    gande_debug_printf("DG: calling build_multicoroner with use_dem_res=%d", use_dem_res ? 1 : 0);
    // The facade keeps no power information: asking for it would tie the
    // annotation to a single corner.
    annotator.build_multicorner(annotator_mode(invoke_mode, use_dem_res), post_fit, models, false);

    // Undone in reverse order of set-up. The gid set and the filtered copy are locals, so their
    // pointers must be withdrawn before this function returns.
    if (flag_gou) hand_fast_delay_data_set(annotator, nullptr);
    if (filter) hand_crf_network(annotator, crf_in_use);
    if (crf_network != nullptr) hand_crf_network(annotator, remembered_crf);
    for (const ROZ_TIMING_MODEL& model : models)
        gande_debug_printf("Finished DAT (mode=%d, model=%s).", static_cast<int>(invoke_mode),
                           model.get_debug_string().c_str());
}

// Runs at the end of both routes of initialize_dat, even when no corner was annotated. The logged
// num_models is the number requested, not the number annotated.
void GANDE_MUV_UTILITY::finish_initialize_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, std::size_t num_models) const
{
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    if (accessories->racad_timing_is_active()) accessories->set_up_racad_timing();
    gande_debug_printf("Finished initialize DAT (mode=%d, num_models=%d).", static_cast<int>(invoke_mode),
                       static_cast<int>(num_models));
}

// Works out which corners are due and leaves the annotation to initialize_dat. The unnamed
// parameter has no effect, because the list built here settles what is done again.
void GANDE_MUV_UTILITY::refresh_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                    const std::vector<ROZ_TIMING_MODEL>& models, bool force_post_map_routing,
                                    bool try_incremental_rebuild, bool /*skip_loaded_models*/, RE_FOREST* crf_network,
                                    bool reuse_loaded_timing)
{
    // The incremental route of initialize_dat ends in this function, so accepting the flag here
    // would let the two call each other in circles.
    if (try_incremental_rebuild) GANDE_INTERNAL_ERROR("try_incremental_rebuild == false", GANDE_MUV_UTILITY_DAT_SOURCE);
    // An upgrade is a higher mode, or the same mode going from forced post-map routing to
    // unforced. The first test rests on the order of the enum's values, so reordering them changes
    // what is annotated again.
    const bool upgrade = invoke_mode > m_invoke_mode || (invoke_mode == m_invoke_mode && !force_post_map_routing &&
                                                         m_force_post_map_routing);
    const ROZ_NETLIST* netlist = timing_netlist();
    std::vector<ROZ_TIMING_MODEL> to_annotate;
    if (upgrade) {
        to_annotate = models;
        if (netlist != nullptr) {
            // After an upgrade, corners loaded under the earlier mode are due again as well. With
            // A requested and A and B loaded, the list becomes A, B; the set keeps A from being
            // added twice.
            const std::unordered_set<ROZ_TIMING_MODEL, MODEL_HASH> requested(models.begin(), models.end());
            for (const ROZ_TIMING_MODEL& loaded : netlist->get_corner_manager()->get_loaded_timing_models())
                if (!requested.count(loaded)) to_annotate.push_back(loaded);
        }
    } else if (netlist != nullptr) {
        // Without an upgrade, loaded corners stand and the missing ones are added. With no netlist
        // the list stays empty and nothing is annotated.
        for (const ROZ_TIMING_MODEL& model : models)
            if (!has_corner(netlist, model)) to_annotate.push_back(model);
    }
    // With an empty list the stored mode stays as it is, since initialize_dat is what records it.
    if (!to_annotate.empty())
        initialize_dat(invoke_mode, to_annotate, force_post_map_routing, false, false, crf_network,
                       reuse_loaded_timing, false);
}

// Rebuilds the existing timing netlist for the tainted atoms alone. It needs at least one tainted
// atom, a design and a netlist. The taint is read and not cleared here, so the caller can use it
// afterwards to update the timing view.
void GANDE_MUV_UTILITY::incremental_dat(bool keep_scc)
{
    GEN_PROFILER bin("GANDE", "Incremental DAT");
    const std::vector<int> atom_id_vec = muv_get_atom_netlist_taint_manager()->get_vec_of_tainted_atom_ids();
    if (atom_id_vec.empty()) GANDE_INTERNAL_ERROR("!atom_id_vec.empty()", GANDE_MUV_UTILITY_DAT_SOURCE);
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", GANDE_MUV_UTILITY_DAT_SOURCE);

    const int max_atom_id = design->get_max_atom_id(false);
    std::vector<KRB_ATOM_NODE*> atoms;
    std::vector<unsigned> deleted_ids;
    for (int id : atom_id_vec) {
        // Each tainted id ends up in exactly one list. With a maximum of 100, id 120 counts as
        // deleted without a lookup, and id 40 does too if the design has no node for it.
        KRB_ATOM_NODE* atom = id > max_atom_id ? nullptr : design->get_krb_atom_node(id);
        if (atom == nullptr) {
            deleted_ids.push_back(static_cast<unsigned>(id));
        } else {
            atoms.push_back(atom);
        }
    }
    const int mode = static_cast<int>(m_invoke_mode);
    gande_debug_printf("Starting incremental DAT (mode=%d, model=all, num_nodes=%d, deleted_nodes=%d)...", mode,
                       static_cast<int>(atoms.size()), static_cast<int>(deleted_ids.size()));
    ROZ_NETLIST* roz_netlist = timing_netlist();
    if (roz_netlist == nullptr) GANDE_INTERNAL_ERROR("roz_netlist", GANDE_MUV_UTILITY_DAT_SOURCE);
    // keep_scc governs two steps that belong together: without it the SCCs are removed and all
    // routing is rebuilt, with it they stay and the rebuild is limited to touched routing.
    if (!keep_scc) roz_netlist->remove_scc();
    {
        DAX_DELAY_ANNOTATOR annotator(m_env->get_cmp());
        annotator.rebuild_netlist_for_atoms(atoms, deleted_ids,
                                            keep_scc ? DAX_DELAY_ANNOTATOR::REBUILD_TOUCHED_ROUTING
                                                     : DAX_DELAY_ANNOTATOR::REBUILD_ALL_ROUTING);
    }
    // The rebuild deleted and made edges: map the connections anew so that
    // no query reaches a deleted edge and new edges are timed.
    rebuild_connection_map(muv_get_accessories());
    gande_debug_printf("Finished incremental DAT (mode=%d, model=all, num_nodes=%d).", mode,
                       static_cast<int>(atoms.size()));
}

// Takes the text of a full build as reference, then marks one atom after another as modified
// without changing it and rebuilds. Since the atom netlist stays the same, each rebuild must
// reproduce the reference text.
void GANDE_MUV_UTILITY::test_incremental_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                             const std::vector<ROZ_TIMING_MODEL>& models, bool force_post_map_routing,
                                             bool /*perform_incremental_roz_netlist_rebuilds*/,
                                             bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                                             bool allow_test_incremental_a2t_rebuilds,
                                             bool dump_cell_delays_in_test_incremental_a2t_rebuild,
                                             RE_FOREST* crf_network, bool /*load_roz_netlist_from_disk*/,
                                             bool reuse_loaded_timing, const MUV_DEFAULT_CONSTRAINTS& constraints)
{
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    CMP_FACADE* cmp = m_env->get_cmp();
    KRB_ATOM_NETLIST* atom_netlist = m_env->get_atom_netlist();
    if (atom_netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist", GANDE_MUV_UTILITY_DAT_SOURCE);
    const bool keep_delays = invoke_mode == MUV_ACCESSORIES::POST_FITTING_KEEP_DELAYS;

    // The views of the test keep the annotated delays, so that each rebuild
    // is checked for its delays as well as its nodes and edges; the view is
    // left as set-up built it at the end.
    accessories->delete_analysis_nodes();
    initialize_dat(invoke_mode, models, force_post_map_routing, false, false, crf_network, reuse_loaded_timing, false);
    accessories->build_timing_view(cmp, atom_netlist, constraints, 0, false);
    const ROZ_NETLIST* netlist = timing_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("roz_netlist", GANDE_MUV_UTILITY_DAT_SOURCE);
    // Sorted text makes the comparison independent of the order in which a rebuild creates nodes
    // and edges.
    const std::string full = netlist->get_sorted_text();
    netlist->dump_to_file("netlist_full_dat.txt");
    // The full build has covered the whole netlist, so the loop starts without taint; atoms still
    // marked would be passed over by its first test.
    taint_manager->clear_tainted_atom_ids();
    taint_manager->indicate_muv_reflects_atom_netlist_exactly();

    // The incremental rebuild follows the taint through the hub's port maps:
    // a part that builds none is rebuilt in full for each atom.
    const bool incremental = invoke_mode == MUV_ACCESSORIES::POST_SYNTHESIS &&
                             GANDE_ENV::family_has_trait(m_env->get_base_family_code(), TRAIT_INCREMENTAL_DAT) &&
                             m_env->get_j4h4_director() != nullptr;
    int tested = 0;
    for (KRB_ATOM_NODE* atom : atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (taint_manager->is_tainted(atom->get_id())) continue;
        ++tested;
        taint_manager->indicate_that_atom_netlist_is_modified(atom->get_id());
        if (incremental) {
            // The hub's port maps follow the taint; the hub itself is not changed otherwise.
            const_cast<GANDE_ENV*>(m_env)->run_j4h4(taint_manager);
            // Delays come after the port maps and before the timing view, and all three steps work
            // from the same taint manager.
            initialize_dat(MUV_ACCESSORIES::POST_SYNTHESIS, models, force_post_map_routing, true, false, crf_network,
                           reuse_loaded_timing, false);
            accessories->reset_analysis_nodes();
            accessories->build_timing_view_incrementally(
                cmp, atom_netlist, taint_manager->get_vec_of_tainted_atom_ids(),
                condense_roz_id_space_during_incremental_roz_netlist_rebuilds, allow_test_incremental_a2t_rebuilds,
                dump_cell_delays_in_test_incremental_a2t_rebuild, constraints, 0);
        } else {
            accessories->delete_analysis_nodes();
            initialize_dat(invoke_mode, models, force_post_map_routing, false, false, crf_network,
                           reuse_loaded_timing, false);
            accessories->build_timing_view(cmp, atom_netlist, constraints, 0, false);
        }
        // Fetched again, as a rebuild may have put a new netlist in place of the former one.
        const ROZ_NETLIST* rebuilt = timing_netlist();
        if (rebuilt == nullptr) GANDE_INTERNAL_ERROR("roz_netlist", GANDE_MUV_UTILITY_DAT_SOURCE);
        if (rebuilt->get_sorted_text() != full) {
            // File names count from 1 and the message from 0: a difference at the first atom
            // writes netlist_incremental_1.txt and reports iteration 0.
            rebuilt->dump_to_file("netlist_incremental_" + std::to_string(tested) + ".txt");
            GANDE_INTERNAL_ERROR("Netlist changed on iteration " + std::to_string(tested - 1), GANDE_MUV_UTILITY_DAT_SOURCE);
        }
    }
    // The last argument is true here and false in the builds above, which keep the delays.
    // POST_FITTING_KEEP_DELAYS skips this step and stays with the view the test built last.
    if (!keep_delays) accessories->build_timing_view(cmp, atom_netlist, constraints, 0, true);
}
