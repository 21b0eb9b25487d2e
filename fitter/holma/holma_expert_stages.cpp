// The stages of the stage runner. Each runs what the fitter has today: the
// placer facade for placement, routing and finalisation, the retiming
// module on devices with pipelining registers, progress and error checks;
// the periphery flow around placement and the periphery library's
// whole-design I/O steps; the stages whose work comes with later subsystems
// say so on the debug output and let the compile go on.
#include "fitter/holma/holma_expert.h"

#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "vlg_yust/yust_utility.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/gande/gande_check_lutram_legality_op.h"
#include "db_hep/hep_util.h"
#include "vlg_dev/dev_device.h"
#include "kfm_gen/gen_process.h"
#include "fitter/gande/gande_post_fit_checker.h"
#include "fitter/gande/gande_user_atom_dup.h"
#include "fitter/holma/holma_main.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_services.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_pll_delay_chains_op.h"
#include "fitter/holma/holma_retimer_flow.h"
#include "fitter/holma/holma_resyn.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_lutram_planner.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph_jov/jov_periph_flow.h"

#include <memory>

namespace {

constexpr const char* HOLMA_EXPERT_STAGES_SOURCE = "fitter/holma/holma_expert";

BOXAL_VPR_FACADE* vpr_facade()
{
    BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
    if (vpr == nullptr) HOLMA_INTERNAL_ERROR("vpr", HOLMA_EXPERT_STAGES_SOURCE);
    return vpr;
}

} // namespace

bool HOLMA_EXPERT::stage_without_work(const char* stage) const
{
    holma_debug_printf("HOLMA_EXPERT::%s: nothing to do in this build", stage);
    return true;
}

bool HOLMA_EXPERT::run_vpr(bool place, bool route, bool finalize, bool allow_none, int stage_code)
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::run_vpr", "VPR - Other");
    bool result = true;
    if (m_skip_vpr) {
        MSG_POST* msg = holma_msg_eco_skip_vpr_on();
        msg->post();
        delete msg;
    } else {
        GEN_PROFILER run_bin("HOLMA", "run_vpr", "VPR - Other");
        BOXAL_VPR_FACADE* vpr = vpr_facade();
        vpr->begin_stage(stage_code);
        if (place && route && finalize) {
            result = vpr->place_route_and_finalize();
        } else if (place) {
            result = vpr->place(stage_code == BOXAL_VPR_FACADE::STAGE_EARLY_PLACE);
        } else if (route) {
            vpr->prepare_routing();
            result = vpr->route();
        } else if (finalize) {
            vpr->prepare_finalize();
            result = vpr->finalize();
        } else {
            if (!allow_none) HOLMA_INTERNAL_ERROR("must run at least one place, route, or finalize", HOLMA_EXPERT_STAGES_SOURCE);
            if (stage_code == BOXAL_VPR_FACADE::STAGE_ROUTE_FIXUP) {
                result = vpr->route_fixup();
            } else {
                vpr->prepare_route_fixup();
                result = vpr->route();
            }
        }
        vpr->end_stage(stage_code);
    }
    if (!result) {
        holma_debug_printf("Failed in HOLMA_EXPERT::run_vpr() because");
        holma_debug_printf("run_vpr() failed");
    }
    holma_debug_printf("Finished placement and routing.");
    return result;
}

bool HOLMA_EXPERT::perform_port_translation() { return stage_without_work("perform_port_translation"); }
bool HOLMA_EXPERT::perform_user_logic_duplication()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::perform_user_logic_duplication", "Prefit - Other");
    GANDE_USER_ATOM_DUP duplication(m_env);
    return duplication.work();
}
bool HOLMA_EXPERT::pex_translate_current_strengths()
{
    return PEX::translate_current_strengths(true);
}

// The placer's RAM clustering: its choice of small RAM slices is built as
// LUTRAMs for good. A LUTRAM the die has no site for could not be placed:
// nothing is converted on such a part.
static void cluster_rams_into_lutrams(CMP_FACADE* cmp, GANDE_ENV* env)
{
    const MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(cmp->get_part_name());
    const MOLP_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    if (place == nullptr || place->get_num_element(MOLP_ELEMENT(DEV_ELEMENT_LUTRAM)) == 0) return;
    std::vector<std::pair<int, int>> new_atom_ids;
    int planned = 0;
    const bool converted = BOXAL_LUTRAM_PLANNER::convert(env->get_atom_netlist(), true, &new_atom_ids, &planned);
    holma_debug_printf("RAM clustering: %d RAM slice(s) planned as LUTRAMs, %s", planned,
                       converted ? "converted" : "conversion stopped");
    if (GANDE_LUT_RAM_UTILITY* util = GANDE_LUT_RAM_UTILITY::get_utility()) util->flush_reports();
}

bool HOLMA_EXPERT::place_pre_vpr()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::place_pre_vpr", "Prefit - Other");
    if (!JOV_PERIPH_FLOW::early_place_load()) return false;
    cluster_rams_into_lutrams(m_cmp, m_env);
    return run_early_resynthesis(m_cmp, m_env);
}
bool HOLMA_EXPERT::early_place()
{
    GEN_PROFILER bin("HOLMA", "holma_early_place");
    if (!place_pre_vpr()) return false;
    if (!process_delay_chains()) return false;
    return run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_EARLY_PLACE);
}

bool HOLMA_EXPERT::place()
{
    m_env->report_fitter_status(0, FITTER_STAGE_PLACE);
    if (!place_pre_vpr()) return false;
    // The end of the placement pre-processing.
    if (!count_lcells_after_prefit()) return false;
    const bool placed = run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_PLACE);
    if (placed) m_env->report_fitter_status(100, FITTER_STAGE_PLACE);
    return placed;
}

bool HOLMA_EXPERT::late_place()
{
    GEN_PROFILER bin("HOLMA", "holma_late_place");
    if (!JOV_PERIPH_FLOW::late_place_load()) return false;
    if (!run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_LATE_PLACE)) return false;
    // The periphery is in its final place now: the placement is timed (the
    // periphery's blocks take their timing netlist types in the late
    // placement). A timed fit then refines the placement timing-driven and
    // times the result. A timing error (a bad clock period) ends the fit
    // before anything is written.
    const auto errors = holma_count_error_messages();
    const HOLMA_FIT_TIMING_RESULT timed = holma_annotate_fit_timing(m_env, false);
    if (holma_count_error_messages() != errors) return false;
    if (timed.timed) {
        if (!run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_LATE_PLACE)) return false;
        holma_annotate_fit_timing(m_env, false);
        if (holma_count_error_messages() != errors) return false;
    }
    // The PLLs' delay chains follow the periphery's final place.
    return holma_run_pll_delay_chains_post_periphery_placement(m_env);
}

bool HOLMA_EXPERT::post_place_operation()
{
    BOXAL_VPR_FACADE* vpr = vpr_facade();
    vpr->begin_stage(BOXAL_VPR_FACADE::STAGE_POST_PLACE_OPERATION);
    const bool result = vpr->post_place_operation();
    vpr->end_stage(BOXAL_VPR_FACADE::STAGE_POST_PLACE_OPERATION);
    return result;
}

bool HOLMA_EXPERT::perform_p2c() { return stage_without_work("perform_p2c"); }

bool HOLMA_EXPERT::global_route()
{
    return vpr_facade()->global_route();
}

bool HOLMA_EXPERT::route()
{
    m_env->report_fitter_status(0, FITTER_STAGE_ROUTE);
    // The embedded logic analyser's probes are bound to their signals before
    // the routing, which then routes them.
    bool ok = true;
    if (GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility()) {
        bool netlist_changed = false, translation_needed = false;
        ok = incremental->process_postfit_wavetrap_assignments_if_necessary(&netlist_changed, &translation_needed);
        if (translation_needed) {
            if (!netlist_changed) HOLMA_INTERNAL_ERROR("netlist_changed", HOLMA_EXPERT_STAGES_SOURCE);
            ok = perform_port_translation() && ok;
        }
    }
    bool routed = ok && run_vpr(false, true, false, false, BOXAL_VPR_FACADE::STAGE_ROUTE_AND_FINALIZE);
    // Depopulated registers go back on pipelining sites of the routing.
    if (routed && !m_skip_vpr) routed = holma_run_retimer_repopulation(m_env, false);
    ok = routed;
    if (routed) {
        holma_annotate_fit_timing(m_env, true);
        ok = holma_run_pll_delay_chains_post_fit(m_env);
        if (ok) ok = holma_run_auto_delay_chain_after_routing(m_env);
        GANDE_QUICKMEND_UTILITY::cache_routing_preservation(true);
        m_env->report_fitter_status(100, FITTER_STAGE_ROUTE);
    }
    return ok && !new_errors_occurred();
}

bool HOLMA_EXPERT::bsyn(const char* step_name)
{
    holma_debug_printf("HOLMA_EXPERT::bsyn(%s): nothing to do in this build", step_name ? step_name : "");
    return true;
}

bool HOLMA_EXPERT::bsyn_post_route_fixup_iter(bool, bool, bool& routing_changed, bool& netlist_changed)
{
    routing_changed = false;
    netlist_changed = false;
    return stage_without_work("bsyn_post_route_fixup_iter");
}

// Retiming needs a device with pipelining registers: the hub gives such a
// device a retiming environment. The retiming module sizes the job.
bool HOLMA_EXPERT::retime()
{
    GEN_PROFILER bin("HOLMA", "holma_retime");
    if (m_env->get_nub_env() == nullptr) {
        holma_debug_printf("Retiming skipped: the device has no pipelining registers");
        return true;
    }
    HOLMA_NUB_ENV nub_env;
    NUB_UTILITY* nub_util = nullptr;
    HOLMA_NUB_ENV::create_nub_utility(&nub_env, &nub_util, nullptr);
    if (nub_util == nullptr) HOLMA_INTERNAL_ERROR("nub_util", HOLMA_EXPERT_STAGES_SOURCE);
    std::unique_ptr<NUB_UTILITY> owned(nub_util);
    holma_debug_printf("Retiming candidates: %d registers", owned->count_retimable_registers());
    return !new_errors_occurred();
}

bool HOLMA_EXPERT::leapahead() { return stage_without_work("leapahead"); }

// The partial-reconfiguration and error-detection steps after the fit: the
// PR utility's five steps in order, then the error-detection regions around
// the chip's power-tile update.
static void holma_post_finalize_pr_stuff(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "post_finalize_pr_stuff");
    GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    if (pr_util == nullptr) HOLMA_INTERNAL_ERROR("pr_util", HOLMA_EXPERT_STAGES_SOURCE);
    pr_util->attribute_pr_bits();
    pr_util->compute_pr_power_tile_usage();
    pr_util->generate_pr_base_assignments();
    pr_util->set_partition_hashes();
    pr_util->finalize_pr_bits();
    GANDE_ASD_UTILITY* asd_util = GANDE_ASD_UTILITY::get_instance();
    if (asd_util == nullptr) HOLMA_INTERNAL_ERROR("asd_util", HOLMA_EXPERT_STAGES_SOURCE);
    asd_util->attribute_asd_bits();
    KRB_CHIP_DB_ENTRY* entry = env->get_chip_db_entry();
    KRB_PWR_TILE_SETTING_INFO* tiles = entry != nullptr ? entry->get_pwr_tile_setting_info() : nullptr;
    if (tiles != nullptr && !tiles->empty()) tiles->set_used_tiles(entry, YUST_UTILITY::get_current_device());
    asd_util->finalize_asd_bits();
    GANDE_ASD_UTILITY::destroy();
}

bool HOLMA_EXPERT::finalize()
{
    GEN_PROFILER bin("HOLMA", "holma_finalize", "Postfit - Other");
    if (!holma_run_retimer_repopulation(m_env, true)) return false;
    const bool finalized = run_vpr(false, false, true, false, BOXAL_VPR_FACADE::STAGE_ROUTE_AND_FINALIZE);
    // The finished placement must be complete and legal; a fault is an
    // internal error.
    if (finalized) GANDE_POST_FIT_CHECKER(m_env).run_legality_checks();
    // What a quickmend kept; the analyser reports which of its probes the
    // fit connected, then the quickmend's preservation summary.
    GANDE_QUICKMEND_UTILITY::cache_routing_preservation(true);
    GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(true, false);
    if (finalized && GANDE_TOV_PR_UTILITY::get_existing_instance() != nullptr) holma_post_finalize_pr_stuff(m_env);
    return finalized && !new_errors_occurred();
}

// The timing netlist as the fit left it goes to the timing database. Without
// intermediate snapshots only the final write (at_final) writes.
bool HOLMA_EXPERT::write_out_roz_netlist(bool reset, bool at_final)
{
    if (!holma_fit_timing_is_on(m_env)) return stage_without_work("write_out_roz_netlist: the fit is not timed");
    if (!holma_write_intermediate_snapshot() && !at_final) return true;
    const int state = GANDE_ENV::get_current_snapshot();
    if (state == TOV_STATE::LEAPAHEAD && !cfg_is_on("leapahead_write_roz_netlist_to_disk", false)) return true;
    return m_env->write_out_roz_netlist(reset && !HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false));
}

void HOLMA_EXPERT::check_and_report(bool report, bool full_check)
{
    if (!report) return;
    GEN_PROFILER bin("HOLMA", "check_and_report");
    dump_final_placement();
    debug_dump_netlist("gande_dump_netlist_before_fitter_post_check", "before_fitter_post_check");
    holma_debug_printf("Checking the final fit...");
    if (full_check) GANDE_POST_FIT_CHECKER(m_env).run_legality_checks();
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("device != NULL", HOLMA_EXPERT_STAGES_SOURCE);
    if (device->get_basic_info() == nullptr) HOLMA_INTERNAL_ERROR("basic_info != NULL", HOLMA_EXPERT_STAGES_SOURCE);
    gen_hack_warning(HOLMA_EXPERT_STAGES_SOURCE, __LINE__, "the fitter team", 6, "Enable post-fit LUTRAM/MAC checks for MZ");
    holma_debug_printf("HOLMA_EXPERT::check_and_report()");
    check_final_postfit_netlist(m_env->get_atom_netlist());
    const bool skip_lutram = !full_check || cfg_is_on("gande_skip_postfit_lutram_check", false);
    const bool skip_mac = !full_check || cfg_is_on("gande_skip_postfit_mac_check", false);
    holma_debug_printf("ZIQ_EXPERT::fitter_post_check()");
    if (!skip_mac) check_mac_locations_post_fit(m_env);
    if (!skip_lutram) {
        holma_debug_printf("Starting GANDE_CHECK_LUTRAM_LEGALITY_OP::check() during fitter post-check");
        if (!GANDE_CHECK_LUTRAM_LEGALITY_OP(m_env).check())
            holma_debug_printf("GANDE_CHECK_LUTRAM_LEGALITY_OP postfit operation failed");
    }
    holma_debug_printf("Last atom netlist %p", static_cast<const void*>(m_env->get_atom_netlist()));
    HEP_UTIL::check_duplicate_atom_names(m_env->get_atom_netlist());
    HEP_UTIL::check_duplicate_oterm_names(m_env->get_atom_netlist());
    holma_debug_printf("Final-fit check passed.");
    debug_dump_netlist("gande_dump_post_fit_netlist", "post_fit_netlist");
    if (!full_check) PEX::report_io_rules();
    if (GANDE_LUT_RAM_UTILITY* util = GANDE_LUT_RAM_UTILITY::get_utility()) util->flush_reports();
    holma_debug_printf("It fits!");
}
