// The hold fix-up after finalisation: for each selected timing corner, a
// hold analysis, a parallel search of the violations for unused wires that
// would slow them (one local routing annotator per slot), and the wires
// hung onto the routing in edge-id order. The wires are recorded as the
// owning partition's dangling wires and the netlist is tainted for a new
// delay annotation; a pass that added wires is followed by another.
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_hold_fixup.h"
#include "fitter/holma/holma_postroute_ops.h"
#include "fitter/holma/holma_routing_for_timing.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_routing_model.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_dem.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vlg_wapl/wapl_bundle.h"

#include <algorithm>
#include <deque>
#include <ostream>
#include <map>
#include <memory>

using namespace holma_expert_detail;

namespace {

constexpr int GLOBAL_CLOCK_ELEMENT = 318;
constexpr int HOLD_ANALYSIS = 1;
constexpr int PART_TRAIT_VID_CORNERS = 32;

const MOLP_ROUTE_INFO* route_info_of_device()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_route_info() : nullptr;
}

// The partitions of the current design, their common ancestors and the
// routing ids the fix-up may not touch.
struct PARTITIONS {
    std::vector<TOV_PARTITION*> list;
    std::map<std::pair<const KRB_ATOM_NETLIST*, const KRB_ATOM_NETLIST*>, TOV_PARTITION*> ancestor;
    std::unordered_set<std::uint32_t> preserved;

    PARTITIONS()
    {
        TOV_ROOT* root = TOV_ROOT::get();
        TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
        if (design == nullptr) return;
        list = design->get_partitions();
        for (TOV_PARTITION* a : list) {
            if (!a->has_netlist()) HOLMA_INTERNAL_ERROR("partition_a->has_netlist()", EXPERT_SOURCE);
            for (TOV_PARTITION* b : list) {
                if (!b->has_netlist()) HOLMA_INTERNAL_ERROR("partition_b->has_netlist()", EXPERT_SOURCE);
                TOV_PARTITION* lca = TOV_UTILS::get_lowest_common_ancestor_partition(a, b);
                if (lca == nullptr) HOLMA_INTERNAL_ERROR("lca_partition", EXPERT_SOURCE);
                ancestor[{a->get_netlist(), b->get_netlist()}] = lca;
            }
        }
        for (TOV_PARTITION* p : list) {
            if (p->has_netlist() && p->get_netlist()->is_modifiable()) continue;
            const KRB_ROUTING_MODEL* model = p->get_routing();
            const KRB_RE_ROUTING* routing = model != nullptr ? model->get_routing() : nullptr;
            if (routing == nullptr) continue;
            for (const KRB_RE_ROUTING_NODE& node : routing->nodes())
                if (node.is_routing_element()) preserved.insert(node.get_global_id());
        }
    }
    int index_of(const TOV_PARTITION* p) const
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == p) return static_cast<int>(i);
        return -1;
    }
};

std::string corner_name(const ROZ_TIMING_MODEL& corner)
{
    static const char* const names[] = {"slow", "fast", "fastest_slow", "typical"};
    const int id = static_cast<int>(corner.get_id());
    return std::string(id >= 0 && id < 4 ? names[id] : "unknown") + "_" + std::to_string(corner.get_voltage()) + "V_" +
           std::to_string(corner.get_temperature()) + "cc";
}

} // namespace

bool HOLMA_EXPERT::do_post_finalize_hold_fixing(std::vector<ROZ_TIMING_MODEL> corners, int start_index)
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::do_post_finalize_hold_fixing", "Postfit - Other");
    holma_debug_printf("Performing post finalize hold fixing operations...");
    HOLMA_HOLD_FIX_CORNER_SWITCHES switches;
    switches.voltage_filter = cfg_get_int_value("route_fixup_flow_analyze_voltage", -1);
    switches.vid_slow_cold = cfg_get_int_value("route_fixup_flow_analyze_vid_corners_slow_cold", 1);
    switches.vid_slow_hot = cfg_get_int_value("route_fixup_flow_analyze_vid_corners_slow_hot", 1);
    if (cfg_is_on("route_fixup_analyze_all_corners", false) || switches.vid_slow_cold >= 1) switches.voltage_filter = -2;
    const bool serialized = cfg_is_on("parasitic_fixup_serialize_roz_corners", false);
    const bool within_partition = cfg_is_on("hold_parasitics_fixing_routing_within_partition_only", false);
    const bool force = cfg_is_on("force_hold_parasitics_fixing", false);
    const bool incremental_dat = cfg_is_on("route_fixup_parasitics_run_incremental_dat", false);
    const int worst_case = cfg_get_int_value("route_fixup_flow_parasitics_worst_case_slack_to_fix", -200);
    const int max_failures = cfg_get_int_value("route_fixup_flow_parasitics_max_num_failures_to_fix", serialized ? 200 : 400);
    const int num_slots = std::max(1, std::min(cfg_get_int_value("route_fixup_flow_parasitics_num_parallel_threads", 8), 256));
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    switches.part_flag = device != nullptr && DEV_PART_MANAGER().test_part_trait_of(
                                                  device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(PART_TRAIT_VID_CORNERS));
    const ROZ_TIMING_MODEL slow = ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_SLOW_MODEL);
    const ROZ_TIMING_MODEL fast = ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_FAST_MODEL);

    // An untimed fit has no hold violations to look for.
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (!holma_fit_timing_is_on(m_env) || accessories == nullptr || !accessories->has_timing_view() || netlist == nullptr) {
        holma_debug_printf("No timing netlist to fix hold on; nothing to do.");
        return true;
    }

    // The hold analysis of one corner: the minimum-delay analysis of the
    // routed netlist as it stands, every connection reported.
    MUV_ANALYSIS_OPTIONS hold_options = accessories->get_current_analysis_options();
    hold_options.min_analysis = HOLD_ANALYSIS;
    hold_options.racad_timing = false;
    hold_options.router_mode = false;
    hold_options.incremental = true;
    hold_options.report_unconstrained = true;
    holma_debug_printf("TVZ Parameters: %d %d, %d %d, %d %d\n", hold_options.min_analysis, hold_options.racad_timing ? 1 : 0,
                       hold_options.clock_skew_from_edges ? 1 : 0, hold_options.incremental ? 1 : 0,
                       hold_options.report_unconstrained ? 1 : 0, hold_options.router_mode ? 1 : 0);

    // The fix-up edits the routing database: routing kept in the networks
    // is copied into it, and with "krb_re_routing_enabled_for_parasitics"
    // the database stays the fit's routing from here on.
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing()) {
        WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
        if (bundle == nullptr || bundle->get_port_map_db() == nullptr) {
            holma_debug_printf("The routing is not in the routing database and the part builds no port maps; no hold fix-up.");
            return true;
        }
        if (cfg_is_on("krb_re_routing_enabled_for_parasitics", true)) holma_convert_routing();
        else holma_fill_routing_from_networks();
    }
    if (chip == nullptr || chip->get_routing() == nullptr) HOLMA_INTERNAL_ERROR("routing", EXPERT_SOURCE);
    KRB_RE_ROUTING* routing = chip->get_routing();
    KRB_RE_ROUTING_MODIFIER editor(routing, "holma_parasitic_hold_fixup");
    const MOLP_ROUTE_INFO* route_info = route_info_of_device();
    if (route_info == nullptr) HOLMA_INTERNAL_ERROR("route_info", EXPERT_SOURCE);
    const PARTITIONS partitions;
    GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    // The delay annotator of the compile, for as long as the call runs: the
    // model unloads below are its.
    const DAX_DELAY_ANNOTATOR annotator(m_cmp);
    (void)annotator;
    const bool verbose = cfg_is_on("route_fixup_flow_verbose", false);
    const bool shut_down_dem = cfg_is_on("gou_use_delay_estimator_model", false);
    const auto unload_models = [shut_down_dem] {
        if (shut_down_dem && DAX_DELAY_ANNOTATOR::is_unload_all_models_allowed()) DAX_DEM::shutdown();
        holma_debug_printf("do_post_finalize_hold_fixing calls timing model unload");
        DAX_DELAY_ANNOTATOR::unload_all_models(true);
    };

    if (corners.empty()) {
        start_index = 0;
        if (verbose) {
            hep_dump_atom_netlist(m_env->get_atom_netlist(), "routing_fixup_parasitics_atom_netlist.echo", true);
            holma_write_dump("routing_fixup_parasitics_before.echo",
                             [routing](std::ostream& out) { routing->debug_dump(out); });
        }
        corners = holma_select_hold_fix_corners(ROZ_TIMING_MODEL::get_list_of_timing_models(m_cmp->get_part_name()), slow, fast, switches);
    }

    HOLMA_HOLD_FIX_APPLY apply;
    apply.routing = routing;
    apply.editor = &editor;
    apply.hop_gid = [&netlist](int hop) { return netlist->get_re_hop_manager()->get_gid(hop); };
    apply.route_graph_node = [route_info](std::uint32_t gid) { return route_info->get_node_id(gid); };
    apply.owner = [&partitions](const KRB_ATOM_NODE* sink, const KRB_ATOM_NODE* source) {
        if (sink == nullptr || source == nullptr || partitions.list.empty()) return 0;
        const auto it = partitions.ancestor.find({sink->get_parent_netlist(), source->get_parent_netlist()});
        if (it == partitions.ancestor.end()) return 0;
        return it->second->get_netlist()->is_modifiable() ? partitions.index_of(it->second) : -1;
    };
    apply.fanout_limit = [route_info](std::uint32_t gid, bool near_root) {
        return holma_adjusted_fanout_limit(route_info, gid, near_root);
    };
    if (pr_util != nullptr)
        apply.same_region = [pr_util](std::uint32_t a, std::uint32_t b) {
            return pr_util->get_gid_tile_region(a) == pr_util->get_gid_tile_region(b);
        };
    apply.preserved_ids = partitions.preserved;
    apply.build_id_map();

    bool all_fixed = true;
    std::vector<ROZ_TIMING_MODEL> unloaded; // corners written out and unloaded
    // The timing netlist is made again with the fit's own passes.
    const HOLMA_FIT_TIMING_PASSES timing_passes;
    HOLMA_HOLD_FIX_PASSES passes;
    passes.serialized = serialized;
    passes.window = [&](std::size_t from, std::size_t to) {
        std::vector<ROZ_TIMING_MODEL> window_corners;
        for (std::size_t i = from; i < to; ++i)
            if (std::find(window_corners.begin(), window_corners.end(), corners[i]) == window_corners.end())
                window_corners.push_back(corners[i]);
        // The first call analyses the finished fit's delays; a later one
        // follows a call that added wires, whose delays are annotated anew
        // rather than taken from the corners still loaded.
        const bool reuse_loaded_timing = from == 0;
        m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                      std::move(window_corners), false, false, true, false, nullptr,
                                                      reuse_loaded_timing, false);
        netlist = ROZ_MANAGER::get()->get_roz_netlist();
        if (netlist == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist", EXPERT_SOURCE);
        unload_models();
    };
    passes.corner = [&](std::size_t index, bool, bool& stop) {
        const ROZ_TIMING_MODEL& corner = corners[index];
        holma_debug_printf("Checking corner %s", corner_name(corner).c_str());
        // A corner written out and unloaded after use (corner by corner) is
        // annotated again when a later pass visits it.
        const auto was_unloaded = std::find(unloaded.begin(), unloaded.end(), corner);
        if (was_unloaded != unloaded.end()) {
            unloaded.erase(was_unloaded);
            m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                          std::vector<ROZ_TIMING_MODEL>{corner}, false, false, true,
                                                          false, nullptr, true, false);
            netlist = ROZ_MANAGER::get()->get_roz_netlist();
            if (netlist == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist", EXPERT_SOURCE);
            apply.build_id_map();
        }
        netlist->get_corner_manager()->change_corner(corner);
        unload_models();
        accessories->run_timing_analysis(hold_options);
        std::vector<DAX_LOCAL_ROUTING_ANNOTATOR> annotators;
        annotators.reserve(static_cast<std::size_t>(num_slots));
        for (int t = 0; t < num_slots; ++t) annotators.emplace_back(m_env->get_base_family_code(), chip, corner, m_cmp);
        HOLMA_HOLD_FIX_SEARCH search;
        search.netlist = netlist;
        search.num_slots = num_slots;
        search.max_failures = max_failures;
        search.worst_case_slack_ps = worst_case;
        search.force = force;
        search.within_partition_only = within_partition;
        search.propose = [&annotators](int slot, KRB_ATOM_ITERM* iterm, HOLMA_HOLD_FIX_PROPOSALS& out) {
            annotators[static_cast<std::size_t>(slot)].find_dangling_routes_to_increase_iterm_delay(out, iterm, -1.0f);
        };
        search.on_global_clock_route = [&](const HOLMA_HOLD_FIX_PROPOSALS& proposals) {
            auto node = apply.id_map.find(apply.hop_gid(proposals.front().hop));
            if (node == apply.id_map.end()) return false;
            for (KRB_RE_ROUTING_NODE at = node->second; at.is_valid(); at = routing->get_parent(at)) {
                const MOLP_ROUTE_ELEMENT* element = route_info != nullptr ? route_info->get_route_element(at.get_global_id()) : nullptr;
                if (element == nullptr) break;
                if (static_cast<int>(element->get_element_enum()) == GLOBAL_CLOCK_ELEMENT) return true;
            }
            return false;
        };
        {
            GEN_PROFILER find_bin("HOLMA", "Find parasitic wires");
            holma_hold_fix_search(search);
        }
        if (!search.all_fixed) all_fixed = false;
        if (search.stop) {
            stop = true;
            return 0;
        }
        const int added = apply.apply(*netlist, search.failures);
        if (!apply.all_fixed) all_fixed = false;
        return added;
    };
    passes.write_corner = [&](std::size_t index, bool whole_netlist) {
        if (whole_netlist) {
            ROZ_MANAGER::get()->write_roz_netlist_to_disk();
        } else {
            ROZ_MANAGER::get()->write_roz_corners_to_disk({corners[index]});
            if (netlist->get_corner_manager()->erase_corner(corners[index])) unloaded.push_back(corners[index]);
        }
    };
    passes.end_of_call = [&](int call_total, bool last_call) {
        for (const auto& [owner, wires] : apply.added_per_owner) {
            if (owner < 0 || static_cast<std::size_t>(owner) >= partitions.list.size()) continue;
            TOV_PARTITION* partition = partitions.list[static_cast<std::size_t>(owner)];
            KRB_ROUTING_MODEL* model = partition->get_routing();
            if (!partition->get_netlist()->is_modifiable()) {
                if (!wires.empty()) HOLMA_INTERNAL_ERROR("dangling_wires.size() == 0", EXPERT_SOURCE);
                continue;
            }
            if (model == nullptr) continue;
            std::vector<int> dangling = model->get_dangling_wires();
            for (std::uint32_t gid : wires) dangling.push_back(route_info->get_node_id(gid));
            model->set_dangling_wires(std::move(dangling));
        }
        apply.added_per_owner.clear();
        holma_debug_printf(all_fixed ? "All hold failures are fixed." : "Some hold failures remain.");
        if (last_call && verbose) {
            holma_write_dump("routing_fixup_parasitics_after.echo",
                             [routing](std::ostream& out) { routing->debug_dump(out); });
        }
        holma_debug_printf("%d dangling wires were added to fix hold failures.", call_total);

        if (call_total >= 1) {
            if (!incremental_dat) {
                m_env->indicate_that_atom_netlist_is_modified();
            } else if (serialized) {
                HOLMA_INTERNAL_ERROR("Incremental DAT currently not working with serialized ROZ loading / writing.",
                                     EXPERT_SOURCE);
            } else {
                // Only the drivers of the fixed connections are annotated
                // again; the result is the final timing netlist. The
                // annotation reads the routing with the added wires as the
                // routed fit's timing does: as a forest with its terminals
                // bound, standing in for the chip's CRF network meanwhile.
                const HOLMA_ROUTING_FOR_TIMING handed(chip);
                m_env->indicate_that_atom_netlist_is_modified(&apply.touched_sources, false);
                m_env->incremental_taint_rebuild_skip_j4h4();
                ROZ_MANAGER::get()->write_roz_netlist_to_disk();
                s_hold_fix_netlist_written = true;
            }
        } else {
            if (!serialized) ROZ_MANAGER::get()->write_roz_netlist_to_disk();
            s_hold_fix_netlist_written = true;
        }
    };
    passes.run(corners.size(), static_cast<std::size_t>(std::max(start_index, 0)));
    // Routing kept in the networks takes the added wires back and the
    // database copy goes; a fit whose routing is the database keeps it.
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing()) {
        if (chip->get_crf_re_network() == nullptr) HOLMA_INTERNAL_ERROR("crf", EXPERT_SOURCE);
        chip_networks_from_chip_routing(chip);
        routing->clear();
    }
    return all_fixed;
}
