// The finalisation stage of the stage runner and what it calls: the
// placer's finalisation (or, on devices with pipelining registers and the
// retimer on, the route fix-up with repopulation), the sweep of sector clock
// gates left without loads, the post-finalisation operations and the end
// messages.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_postroute_ops.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_j4h4_krb/j4h4_check_op.h"
#include "db_r9w/r9w_directive_generator.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_netsounder.h"
#include "fitter/gande/gande_post_fit_checker.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/gande_unload.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter/holma/holma_retimer_flow.h"
#include "fitter/holma/holma_services.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_sta_reports.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_krb_re/krb_re_stitched_network_dump.h"
#include "kfm_blix/blix.h"
#include "legality_firo/firo_atom_converter_kz.h"
#include "legality_wendo/wendo_utpl_manager.h"
#include "db_wif/wif_path.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "fitter/holma/holma_routing_ports.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_timing_model.h"

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

using namespace holma_expert_detail;

bool HOLMA_EXPERT::s_hold_fix_netlist_written = false;

namespace {

constexpr int SECTOR_CLK_GATE_OUTPUT_PORT = 4541;

constexpr int FAMILY_25 = 25;

// "do_lcell_to_lm_conversion", read once per process: the logic-cell
// conversion after the fit, with a full delay-annotation rebuild at the end
// of finalisation.
std::optional<bool>& lcell_to_lm_switch()
{
    static std::optional<bool> value;
    return value;
}

bool lcell_to_lm_conversion()
{
    std::optional<bool>& value = lcell_to_lm_switch();
    if (!value) value = cfg_is_on("do_lcell_to_lm_conversion", false);
    return *value;
}

bool is_retimed_or_final(int state)
{
    return state == TOV_STATE::RETIMED || state == TOV_STATE::FINAL;
}

WAPL_BUNDLE* required_bundle()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle != NULL", EXPERT_SOURCE);
    return bundle;
}

const MOLP_ROUTE_INFO* current_route_info()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_route_info() : nullptr;
}

const J4H4_PORT_MAP_INTERFACE* current_port_map()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    return bundle != nullptr && bundle->get_port_map_db() != nullptr
               ? J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db())
               : nullptr;
}

// The timing facade over the finished fit, built with the fit's own timing
// passes.
void create_post_fit_timing_facade(GANDE_ENV* env)
{
    const HOLMA_FIT_TIMING_PASSES passes;
    env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                static_cast<dat_timing_models>(5), false, false, false, false,
                                                nullptr, false, false);
}

// The timing facade over the finished fit after the whole netlist was
// tainted: every atom timed again.
void refresh_post_fit_timing_facade(GANDE_ENV* env)
{
    env->indicate_that_atom_netlist_is_modified();
    const HOLMA_FIT_TIMING_PASSES passes;
    env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                static_cast<dat_timing_models>(5), false, false, true, true, nullptr,
                                                false, false);
}

// The post-fit debug taps before the route fix-up: the tap pass runs again
// in the final snapshot, so that it can reach registers the retimer made
// and serve the taps it could not serve before; the inputs it rewires lose
// their routing there, and the route fix-up that follows routes them. The
// timing netlist is rebuilt over the new connections and stored.
void run_pre_spar_taps(GANDE_ENV* env)
{
    if (!cfg_is_on("holma_pre_spar_glor", true)) return;
    GANDE_INCREMENTAL_UTILITY* incremental = env->get_netlist_reuse_utility();
    if (incremental == nullptr) HOLMA_INTERNAL_ERROR("incr_util", EXPERT_SOURCE);
    bool netlist_changed = false;
    bool periphery_changed = false;
    if (!incremental->process_postfit_wavetrap_assignments_if_necessary(&netlist_changed, &periphery_changed)) {
        holma_debug_printf("SPAR failed!");
        return;
    }
    if (!netlist_changed && !periphery_changed) return;
    incremental->set_has_unrouted_postfit_wavetrap_connections(true);
    if (cfg_is_on("holma_pre_spar_glor_global_taint", true)) env->indicate_that_atom_netlist_is_modified();
    // An untimed fit keeps no timing netlist to rebuild.
    if (!holma_fit_timing_is_on(env)) return;
    create_post_fit_timing_facade(env);
    ROZ_MANAGER* roz = ROZ_MANAGER::get();
    if (roz == nullptr) HOLMA_INTERNAL_ERROR("roz_manager", EXPERT_SOURCE);
    if (roz->get_roz_netlist() == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist", EXPERT_SOURCE);
    roz->write_roz_netlist_to_disk();
}

} // namespace

bool HOLMA_EXPERT::runs_spar_flow(bool skip) const
{
    return HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true) && HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(m_cmp) &&
           cfg_is_on("holma_finalize_spar_flow", true) && !skip;
}

bool HOLMA_EXPERT::finalize()
{
    GEN_PROFILER bin("HOLMA", "holma_finalize", "Finalize");
    const std::int64_t start = gen_get_current_time_seconds();
    s_hold_fix_netlist_written = false;
    const int state = holma_get_current_snapshot_state();
    if (HEP_DEV_UTPL_UTIL::is_ultra_retimer_leapahead_emulate_enabled() && is_retimed_or_final(state)) {
        post_and_delete(holma_msg_ultra_retimer_leapahead_emulate_no_finalize());
        return true;
    }
    cleanup_dangling_clock_routing();
    // The conversion needs the port maps; a fit that built none (an untimed
    // quickmend) keeps its routing in the networks. The readers after it
    // (region masks, power tiles, the routing kept for the next compile)
    // read the converted routing.
    if (cfg_is_on("holma_finalize_use_krb_re_routing", true)) {
        if (current_port_map() != nullptr) holma_convert_routing();
        else holma_debug_printf("holma_finalize: no port maps, the routing stays in the routing-element networks");
    }
    if (!holma_is_ea_flow() && !holma_bbic_is_active()) {
        if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->enable_j4h4_routing(true);
        run_j4h4_if_supported(m_env);
    }
    holma_check_routing_and_j4h4_database();
    if (m_env->get_muv_utility_ptr() == nullptr && !holma_bbic_is_active() && holma_fit_timing_is_on(m_env))
        load_timing_netlist_for_finalize();
    const bool skip_spar = holma_is_ea_flow();
    bool result = true;
    if (!HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true))
        result = run_vpr(false, false, true, false, BOXAL_VPR_FACADE::STAGE_ROUTE_AND_FINALIZE);
    if (runs_spar_flow(skip_spar)) result = run_spar_flow();
    // The time-borrowing flow sets the programmable clock skew of the
    // pipelining registers: as the ini asks, or optimised.
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true) && cfg_is_on("holma_finalize_enable_tborrow_flow", false)) {
        const int type = cfg_is_on("holma_kz_tbff_set_by_ini", false) ? 0 : 3;
        holma_debug_printf("Time-borrowing flow: programmable clock skew of type %d", type);
        VOSK_PROGRAMMABLE_CLOCK_SKEW_OP(m_env).work(type);
    }
    // Black-boxed partitions take their full contents back before the checks.
    // The routing saved for the next compile at the end of routing covered
    // only what the emptied partitions kept: it is saved again over the full
    // contents.
    if (holma_bbic_is_active()) {
        bbic_restore_full_contents();
        if (result) gande_wud_save_map_kwf(m_env);
    }
    // The finished placement must be complete and legal; a fault is an
    // internal error.
    if (result) GANDE_POST_FIT_CHECKER(m_env).run_legality_checks();
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->enable_j4h4_routing(true);
    if (cfg_is_on("holma_finalize_unload_vpr_after_spar", true)) unload_and_clear_placer();
    do_post_finalize_ops(result);

    const bool refreshed = result && post_fit_dat_refresh();
    if (refreshed) result = finish_timing_and_check(skip_spar);
    else result = false;

    const std::int64_t elapsed = gen_get_current_time_seconds() - start;
    post_and_delete(holma_msg_fitter_post_operation_end(gen_format_elapsed_time(elapsed < 0 ? 0 : elapsed)));
    if (result) m_env->report_fitter_status(100, FITTER_STAGE_ROUTE);
    return result && !new_errors_occurred();
}

// The end of finalisation after a successful refresh: the timing netlist
// rebuilt from the finished fit where the route fix-up asks for it (unless
// the hold fix-up already did), for the summary reports or for black-boxed
// partitions; then the final placement checks and, when asked, the
// timing-analysis summary panels. An untimed fit has no timing netlist to
// rebuild.
bool HOLMA_EXPERT::finish_timing_and_check(bool skip_spar)
{
    bool rebuild = false;
    bool hold_fixing = false;
    if (runs_spar_flow(skip_spar) && cfg_is_on("fit_finalize_ending_roz_rebuild", true)) {
        rebuild = true;
        hold_fixing = cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true);
    }
    const bool reports = cfg_is_on("holma_finalize_create_sta_reports", false);
    // A pass of the finalisation that changed the routing (the dangling
    // clock-routing cleanup) leaves the timing netlist behind the netlist:
    // it is rebuilt here, while the timing passes are at hand, not by the
    // write-out after the fit.
    const bool behind = !muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly();
    rebuild = rebuild || reports || holma_bbic_is_active() || behind;
    const bool timed = holma_fit_timing_is_on(m_env);
    if (lcell_to_lm_conversion()) {
        // The converted logic cells are timed afresh: the whole netlist.
        rebuild = true;
        if (timed) {
            refresh_post_fit_timing_facade(m_env);
            m_cmp->set_fitter_ran_dat(true);
        }
    } else if (rebuild && !hold_fixing && timed) {
        rebuild_timing_facade();
    }
    if (!final_lutram_check() || !run_p2c2p_utpl_check()) return false;
    if (rebuild && reports) {
        holma_create_sta_reports(m_cmp);
        // The final write-out skips the write after the reports (their
        // netlist is the final one), so it is stored here.
        if (timed) ROZ_MANAGER::get()->write_roz_netlist_to_disk();
    }
    return true;
}

void HOLMA_EXPERT::rebuild_timing_facade()
{
    create_post_fit_timing_facade(m_env);
    m_cmp->set_fitter_ran_dat(true);
}

// A design with a partition that may not change takes its timing netlist
// as it is built; otherwise the one the fit stored is loaded, or, on a part
// with pipelining registers and the retimer on, one is built. Without
// either the fit goes on without a timing facade.
void HOLMA_EXPERT::load_timing_netlist_for_finalize()
{
    TOV_ROOT* root = TOV_ROOT::get();
    if (root == nullptr || root->get_wif_manager() == nullptr) HOLMA_INTERNAL_ERROR("wif", EXPERT_SOURCE);
    TOV_DESIGN* design = root->get_design("");
    if (design == nullptr) return;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (netlist != nullptr && !netlist->is_modifiable()) {
            m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                          static_cast<dat_timing_models>(5), false, false, false, false,
                                                          nullptr, false, false);
            return;
        }
    }
    WIF_PATH path(design->get_database_path());
    path.set_model("timing_netlist");
    holma_debug_printf("Checking for timing model at %s", path.as_string().c_str());
    const bool stored = ROZ_MANAGER::get() != nullptr && ROZ_MANAGER::get()->has_roz_netlist_on_disk();
    if (!stored && !(HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true) && HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(m_cmp)))
        return;
    GEN_PROFILER bin("HOLMA", "holma_finalize: Load ROZ netlist");
    m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::READ_FROM_DISK, MUV_ACCESSORIES::POST_FITTING,
                                                  static_cast<dat_timing_models>(5), false, false, true, true, nullptr,
                                                  false, false);
}

void HOLMA_EXPERT::unload_and_clear_placer()
{
    holma_debug_printf("Unloading VPR after SPaR.");
    BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
    if (vpr == nullptr) return;
    vpr->unload_placer();
    delete vpr;
    BOXAL_ENV::clear_vpr_facade();
}

// The route fix-up of devices with pipelining registers: hard routing kept,
// the rest re-routed with the device data of the finalisation unloaded,
// then the registers repopulated and the netlist swept.
bool HOLMA_EXPERT::run_spar_flow()
{
    const std::int64_t spar_start = gen_get_current_time_seconds();
    bool result = true;
    // The routing run works on the port maps; a fit that built none (an
    // untimed one) keeps the routing it has.
    const bool has_port_maps = current_port_map() != nullptr;
    if (!has_port_maps) holma_debug_printf("holma_finalize: no port maps, the route fix-up keeps the routing");
    if (cfg_is_on("holma_finalize_run_spar", true) && has_port_maps) {
        run_pre_spar_taps(m_env);
        spar_preamble();
        {
            GANDE_UNLOAD_WRAPPER unloaded(GANDE_UNLOAD_FINALIZE);
            if (cfg_is_on("holma_finalize_unload_vpr_before_prf", false)) vpr_facade()->unload_placer();
            // The router times the fix-up with the timing facade as it
            // stands: it must be the netlist's.
            if (holma_fit_timing_is_on(m_env) && !m_env->muv_utility_reflects_atom_netlist_exactly())
                HOLMA_INTERNAL_ERROR("m_env->muv_utility_reflects_atom_netlist_exactly()", EXPERT_SOURCE);
            GEN_PROFILER fixup_bin("HOLMA", "holma_finalize_run_vpr_route_fixup");
            result = run_vpr(false, true, false, false, BOXAL_VPR_FACADE::STAGE_ROUTE_AND_FINALIZE);
            if (cfg_is_on("holma_dump_post_spar_atmx", false))
                m_env->get_design()->dump_current_atom_netlist_to_koj_file(m_cmp->get_output_base_name() + ".post_spar.koj");
            if (cfg_is_on("holma_dump_post_spar_routing", false)) dump_post_spar_routing();
        }
    }
    if (result) {
        if (cfg_is_on("holma_finalize_unload_vpr_after_spar_before_repop", true)) unload_and_clear_placer();
        if (cfg_is_on("parasitic_fixup_incremental_updates_after_spar", false)) {
            holma_debug_printf("Read ROZ_NETLIST after SPAR.");
            ROZ_MANAGER::get()->read_roz_netlist_from_disk(true);
        }
        if (cfg_is_on("holma_finalize_run_repop", true)) {
            GEN_PROFILER repop_bin("HOLMA", "holma_finalize_run_repop");
            result = holma_run_retimer_repopulation(m_env, true);
        } else if (cfg_is_on("fit_retime_run_utpl_router", true)) {
            // The registers stay where the fix-up left them; their clock
            // routing is committed as it stands.
            holma_debug_printf("holma_finalize: no repopulation; committing the pipelining registers' clock routing");
            WENDO_UTPL_MANAGER(m_env->get_chip_db_entry()).commit_clock_routing();
        }
        holma_update_routing_ports();
        if (cfg_is_on("parasitic_fixup_incremental_updates_after_spar", false) && holma_fit_timing_is_on(m_env))
            incremental_timing_after_spar();
        KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        std::vector<int> marked;
        for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it)
            if (HEP_ATOM_UTIL::is_utpl_marked_reg(*it)) marked.push_back((*it)->get_id());
        for (int id : marked) m_env->indicate_that_atom_netlist_is_modified(id, false);
        if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->enable_j4h4_routing(true);
        final_cleanup_sweep();
        if (cfg_is_on("fit_post_retimer_global_taint", true)) m_env->indicate_that_atom_netlist_is_modified();
        if (holma_bbic_is_active()) bbic_push_routing_to_partitions();
    }
    post_and_delete(holma_msg_fitter_route_fixup_end(gen_format_elapsed_time(gen_get_current_time_seconds() - spar_start)));
    // An untimed fit has no timing netlist to rebuild.
    if (cfg_is_on("fit_spar_ending_roz_rebuild", false) && holma_fit_timing_is_on(m_env)) rebuild_timing_facade();
    return result;
}

// The timing netlist read back after the route fix-up is brought up to date
// for what the fix-up changed only: the atoms it routed again and the
// pipelining registers it took off their routing sites.
void HOLMA_EXPERT::incremental_timing_after_spar()
{
    holma_debug_printf("Incremental DAT after SPAR.");
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
    taints->clear_tainted_atom_ids();
    taints->indicate_muv_reflects_atom_netlist_exactly();
    const std::vector<int>& modified = QUICKMEND_OP::get_spar_modified_atom_ids();
    if (modified.empty()) return;
    m_env->indicate_that_atom_netlist_is_modified(&modified, false);
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(atom) || atom->get_location_index() == KRB_ATOM_NO_LOCATION ||
            QUICKMEND_OP::is_routing_resource_containing_utpls(atom->get_location_index()))
            continue;
        m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        holma_debug_printf("SPAR found modified UTPL atom id %u: %s", static_cast<unsigned>(atom->get_id()),
                           name != nullptr ? name->get_short_hpath().c_str() : atom->get_string_hpath().c_str());
    }
    m_env->enable_j4h4_routing(true);
    // The hub refreshes the facade for the tainted atoms only.
    create_post_fit_timing_facade(m_env);
    ROZ_MANAGER::get()->write_roz_netlist_to_disk();
}

// The routing after the route fix-up, joined to the atoms' terminals: from
// the routing database when the fit's routing is there (the networks are
// empty then), else from the three routing-element networks.
void HOLMA_EXPERT::dump_post_spar_routing() const
{
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip", EXPERT_SOURCE);
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle", EXPERT_SOURCE);
    if (bundle->get_port_map_db() == nullptr) HOLMA_INTERNAL_ERROR("port_map_db", EXPERT_SOURCE);
    const J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db());
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", EXPERT_SOURCE);
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched;
    if (KRB_RE_ROUTING_INI::use_krb_re_routing() && chip->get_routing() != nullptr) {
        stitched = std::make_unique<KRB_RE_STITCHED_NETWORK>();
        krb_re_create_stitched_network(*chip->get_routing(), stitched.get());
    } else {
        stitched.reset(krb_re_create_stitched_network(chip->get_blc_re_network(), chip->get_fcd_re_network(),
                                                      chip->get_crf_re_network(), m_env->get_atom_netlist(), port_map,
                                                      current_route_info()));
    }
    if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", EXPERT_SOURCE);
    krb_re_dump_stitched_network(stitched.get(), m_env->get_atom_netlist(), "post_spar_routing.echo");
}

bool HOLMA_EXPERT::final_cleanup_sweep()
{
    static const bool skip = cfg_is_on("holma_skip_sweeping_unused_slclkgates", false);
    if (skip) return true;
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip_entry", EXPERT_SOURCE);
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    const BLIX group_key = BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE_GROUP");
    std::vector<KRB_ATOM_NODE*> gates;
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it)
        if ((*it)->get_atom_type() == KRB_ATOM_SECTOR_CLK_GATE_ENUM &&
            !r9w->get_atom_metadata((*it)->get_id(), group_key).is_null())
            gates.push_back(*it);
    if (gates.empty()) return true;

    LUZ_ATOM_MOD_UTILITY* mod = m_env->create_atom_mod_utility_for_algorithm(9, nullptr);
    std::unique_ptr<KRB_RE_STITCHED_NETWORK_MODIFIER> editor;
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing())
        editor = std::make_unique<KRB_RE_STITCHED_NETWORK_MODIFIER>(
            netlist, chip->get_blc_re_network(), chip->get_fcd_re_network(), chip->get_crf_re_network(),
            current_route_info(), current_port_map());
    GANDE_DESIGN* design = m_env->get_design();
    std::unordered_set<const KRB_ATOM_NODE*> queued;
    for (KRB_ATOM_NODE* gate : gates) {
        if (queued.count(gate) != 0) continue;
        const KRB_ATOM_OTERM* out =
            gate->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(SECTOR_CLK_GATE_OUTPUT_PORT));
        if (out != nullptr && out->get_number_of_fanout(KRB_TRAVERSE::LOCAL) != 0) continue;
        std::deque<KRB_ATOM_NODE*> queue{gate};
        queued.insert(gate);
        while (!queue.empty()) {
            KRB_ATOM_NODE* atom = queue.front();
            queue.pop_front();
            std::vector<KRB_ATOM_ITERM*> inputs;
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) inputs.push_back(iterm);
            for (KRB_ATOM_ITERM* iterm : inputs) {
                KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
                if (source == nullptr) continue;
                KRB_ATOM_NODE* driver = source->get_node();
                if (editor != nullptr) editor->remove_connectivity_for_iterm(iterm, nullptr);
                design->break_connection_between_iterm_and_oterm(source, iterm);
                if (driver == nullptr || queued.count(driver) != 0) continue;
                bool loaded = false;
                for (const KRB_ATOM_OTERM* oterm : driver->oterms())
                    loaded = loaded || oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) != 0;
                if (!loaded) {
                    queued.insert(driver);
                    queue.push_back(driver);
                }
            }
            if (editor != nullptr)
                for (const KRB_ATOM_OTERM* oterm : atom->oterms()) editor->remove_connectivity_for_oterm(oterm);
            holma_debug_printf("Final clean-up sweep deletes atom %d", atom->get_id());
            mod->delete_atom(atom, 0);
        }
    }
    if (editor != nullptr) editor->commit();
    m_env->free_atom_mod_utility_for_algorithm(mod);
    return true;
}

void HOLMA_EXPERT::do_post_finalize_ops(bool success)
{
    if (!success) return;
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::do_post_finalize_ops", "Postfit - Other");
    GEN_PROFILER user_bin("HOLMA", "", "Finalize Post-Processing");
    holma_debug_printf("Performing all post finalize operations...");
    const bool ea_flow = holma_is_ea_flow();
    if (lcell_to_lm_conversion()) convert_lcells_to_logic_modules();
    if (runs_spar_flow(ea_flow) && cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true))
        do_post_finalize_hold_fixing({}, 0);
    if (cfg_is_on("gande_rebuild_j4h_bcm_netlist", true) && !ea_flow) {
        m_env->run_j4h4_postfit();
        WAPL_BUNDLE* bundle = required_bundle();
        if (cfg_is_on("j4h4_generate_r9w_directives", m_env->get_base_family_code() != FAMILY_25))
            R9W_DIRECTIVE_GENERATOR::create(m_env->get_base_family_code(), m_env->get_chip_db_entry(), bundle)->generate();
    }
    if (cfg_is_on("j4h4_run_post_fit_checks", true) && !ea_flow) {
        WAPL_BUNDLE* bundle = required_bundle();
        J4H4_CHECK_OP(J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db())).work(m_env->get_chip_db_entry());
    }
    post_finalize_pr_stuff();
    if (cfg_is_on("luz_run_post_fit_check", false) && m_env->muv_is_on()) {
        GEN_PROFILER luz_bin("HOLMA", "LUZ Post-fit check");
        GANDE_ATOM_MOD_DRC(m_env).verify_dont_touch();
    }
    if (GANDE_NETSOUNDER* probes = m_env->get_netsounder()) {
        probes->update_oterm_zal_instance_tappable_flags();
        if (probes->is_save_to_database()) probes->save_netsounder_required_info();
    }
    holma_check_routing_and_j4h4_database();
    do_common_post_route_post_finalize_ops(success);
}

void HOLMA_EXPERT::reset_finalize_switches_for_test() { lcell_to_lm_switch().reset(); }

// Each partition whose netlist may change goes through the family's
// logic-cell converter, with the chip's routing network; the design's
// per-atom table is then loaded again over the converted netlist.
void HOLMA_EXPERT::convert_lcells_to_logic_modules()
{
    LUZ_ATOM_MOD_UTILITY* mod = m_env->create_atom_mod_utility_for_algorithm(9, nullptr);
    if (mod == nullptr) HOLMA_INTERNAL_ERROR("atom_mod_util", EXPERT_SOURCE);
    mod->set_duplication_flags(true, false);
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip_entry", EXPERT_SOURCE);
    FIRO_ATOM_CONVERTER_KZ converter(YUST_UTILITY::get_current_device(), mod);
    int partitions = 0;
    int cells = 0;
    TOV_ROOT* root = TOV_ROOT::get();
    if (TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr) {
        for (const TOV_PARTITION* partition : design->get_partitions()) {
            KRB_ATOM_NETLIST* netlist = partition->get_netlist();
            if (netlist == nullptr || !netlist->is_modifiable()) continue;
            const int taken = converter.convert(netlist, chip->get_crf_re_network());
            holma_debug_printf("Logic-cell conversion: partition %s, %d logic cells", partition->get_name().c_str(),
                               taken);
            ++partitions;
            cells += taken;
        }
    }
    m_env->get_design()->load_basic_atom_information();
    m_env->free_atom_mod_utility_for_algorithm(mod);
    m_lcell_conversion_summary = std::to_string(cells) + (cells == 1 ? " logic cell in " : " logic cells in ") +
                                 std::to_string(partitions) + (partitions == 1 ? " partition" : " partitions") +
                                 " counted, none converted";
}

// The partial-reconfiguration and error-detection steps after the fit: the
// PR utility's five steps in order, the atoms' configuration-bit
// information, then the error-detection regions around the chip's
// power-tile update. Without a PR utility (a fit of a design without
// reconfigurable partitions makes none) there is nothing to attribute.
void HOLMA_EXPERT::post_finalize_pr_stuff()
{
    GEN_PROFILER bin("HOLMA", "post_finalize_pr_stuff");
    GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    if (pr_util == nullptr) return;
    pr_util->attribute_pr_bits();
    pr_util->compute_pr_power_tile_usage();
    pr_util->generate_pr_base_assignments();
    pr_util->set_partition_hashes();
    pr_util->finalize_pr_bits();
    m_env->get_design()->set_post_fit_atom_bit_info();
    GANDE_ASD_UTILITY* asd_util = GANDE_ASD_UTILITY::get_instance();
    if (asd_util == nullptr) HOLMA_INTERNAL_ERROR("asd_util", EXPERT_SOURCE);
    asd_util->attribute_asd_bits();
    KRB_CHIP_DB_ENTRY* entry = m_env->get_chip_db_entry();
    KRB_PWR_TILE_SETTING_INFO* tiles = entry != nullptr ? entry->get_pwr_tile_setting_info() : nullptr;
    if (tiles != nullptr && !tiles->empty()) {
        GEN_PROFILER tiles_bin("HOLMA", "HSLP compute used power tiles");
        tiles->set_used_tiles(entry, YUST_UTILITY::get_current_device());
    }
    asd_util->finalize_asd_bits();
    GANDE_ASD_UTILITY::destroy();
}

bool HOLMA_EXPERT::post_fit_dat_refresh()
{
    if (m_env->get_nub_env() == nullptr) return true;
    if (cfg_is_on("holma_enable_post_fit_dat_refresh", false)) {
        GEN_PROFILER bin("HOLMA", "Post-Fit DAT Refresh");
        refresh_post_fit_timing_facade(m_env);
    }
    if (cfg_is_on("gande_enable_post_route_nub", false)) return do_retime(holma_get_current_snapshot_state());
    return true;
}

// In the EA flow the netlist is not rebuilt for the write: the taints are
// listed (at most "gande_kz_taint_debug" + 1 lines) and forgotten.
void HOLMA_EXPERT::forget_taints_for_ea_flow()
{
    if (m_env->muv_utility_reflects_atom_netlist_exactly()) return;
    holma_debug_printf("Ignoring taints for EA flow since we don't want to rebuild J4H4/DAT/ROZ!");
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
    if (taints == nullptr) HOLMA_INTERNAL_ERROR("muv_taint_mgr", EXPERT_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design", EXPERT_SOURCE);
    const int limit = cfg_get_int_value("gande_kz_taint_debug", 20);
    std::unordered_map<int, const KRB_ATOM_NODE*> by_id;
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it)
        by_id.emplace((*it)->get_id(), *it);
    int printed = 0;
    for (int id : taints->get_set_of_tainted_atom_ids()) {
        if (printed++ > limit) break;
        const auto found = by_id.find(id);
        const KRB_ATOM_NODE* atom = found != by_id.end() ? found->second : nullptr;
        holma_debug_printf("Atom %d was tainted: %s", id, atom != nullptr ? atom->get_string_hpath().c_str() : "unknown");
    }
    taints->clear_tainted_atom_ids();
    taints->indicate_muv_reflects_atom_netlist_exactly();
}
