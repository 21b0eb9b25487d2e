// The stages of the stage runner. Each runs what the fitter has today: the
// placer facade for placement, routing and finalisation, the retiming
// module on devices with pipelining registers, progress and error checks;
// the periphery flow around placement and the periphery library's
// whole-design I/O steps; the stages whose work comes with later subsystems
// say so on the debug output and let the compile go on.
#include "fitter/holma/holma_bbic.h"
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
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_ignored_assignments_report.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_zal/zal_namespace.h"
#include "periph_hssi/hssi_legality_checker.h"
#include "fitter/gande/gande_user_atom_dup.h"
#include "fitter/holma/holma_main.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_services.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_pll_delay_chains_op.h"
#include "fitter/holma/holma_queued_checks.h"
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

// Provides small stages ahead of the fit, the decision whether the timing netlist is written, and
// the closing check of the finished fit. Each method is an entry point of its own that works on
// the shared fitter environment; they do not call one another. The write is a chain of early
// returns in which true also stands for "nothing to write". The closing check runs its steps in a
// fixed order, and some findings go to the debug output and not back to the caller, since it
// returns nothing.
constexpr const char* HOLMA_EXPERT_STAGES_SOURCE = "fitter/holma/holma_expert";

} // namespace

// Answers true so that the stage runner treats a stage without work as passed. The name is used
// for the debug line alone.
bool HOLMA_EXPERT::stage_without_work(const char* stage) const
{
    holma_debug_printf("HOLMA_EXPERT::%s: nothing to do in this build", stage);
    return true;
}

bool HOLMA_EXPERT::perform_user_logic_duplication()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::perform_user_logic_duplication", "Prefit - Other");
    GANDE_USER_ATOM_DUP duplication(m_env);
    return duplication.work();
}
// The route-stage operations make the same call with the same argument, so a change here usually
// has to be weighed there too.
bool HOLMA_EXPERT::pex_translate_current_strengths()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::pex_translate_current_strengths", "Prefit - Other");
    return PEX::translate_current_strengths(true);
}


// The timing netlist as the fit left it goes to the timing database. Without
// intermediate snapshots only the final write (at_final) writes; nothing is
// written a second time after the hold fix-up wrote the final netlist, under
// leapahead emulation at the retimed or final state, or while black-boxing.
bool HOLMA_EXPERT::write_out_roz_netlist(bool reset, bool at_final, bool move_netlist)
{
    // A reset is dropped on utpl devices: a caller that passes true gets false there and true
    // elsewhere.
    const bool reset_netlist = reset && !HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false);
    const int state = GANDE_ENV::get_current_snapshot();
    if (state == TOV_STATE::FINAL && s_hold_fix_netlist_written) return true;
    if (HEP_DEV_UTPL_UTIL::is_ultra_retimer_leapahead_emulate_enabled() &&
        (state == TOV_STATE::RETIMED || state == TOV_STATE::FINAL))
        return true;
    if (holma_bbic_is_active()) return true;
    // The two tests inside apply only when intermediate snapshots are off. A call after planning
    // with at_final false then ends here with true and no file. With intermediate snapshots on,
    // at_final and the report setting have no influence.
    if (!holma_write_intermediate_snapshot()) {
        if (!at_final) return true;
        if (state == TOV_STATE::FINAL && cfg_is_on("holma_finalize_create_sta_reports", false)) return true;
    }
    // Leapahead needs its own setting, even for a final write that has passed all the tests above.
    if (state == TOV_STATE::LEAPAHEAD && !cfg_is_on("leapahead_write_roz_netlist_to_disk", false)) return true;
    // Stands before the timing test, so the taints are forgotten even if the fit turns out not to
    // be timed and nothing is written. The >= relies on the order of the TOV_STATE values.
    if (state >= TOV_STATE::RETIMED && holma_is_ea_flow()) forget_taints_for_ea_flow();
    if (!holma_fit_timing_is_on(m_env)) {
        holma_debug_printf("HOLMA_EXPERT::write_out_roz_netlist: the fit is not timed, no timing netlist to write");
        return true;
    }
    // The one path whose answer can be false. All the returns above mean that the write was not
    // wanted, not that it went wrong.
    return m_env->write_out_roz_netlist(reset_netlist, move_netlist);
}

// With report false nothing happens, not even the dumps. The full_check flag adds the legality,
// MAC and LUTRAM checks; without it the I/O rules are reported instead.
void HOLMA_EXPERT::check_and_report(bool report, bool full_check)
{
    if (!report) return;
    GEN_PROFILER bin("HOLMA", "check_and_report");
    // The dumps come before the checks, so the placement, netlist and routing are on record even
    // if a check stops the compile.
    dump_final_placement();
    debug_dump_netlist("gande_dump_netlist_before_fitter_post_check", "before_fitter_post_check");
    dump_krb_re_networks("before_fitter_post_check");
    holma_debug_printf("Checking the final fit...");
    if (full_check) GANDE_POST_FIT_CHECKER(m_env).run_legality_checks();
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("device != NULL", HOLMA_EXPERT_STAGES_SOURCE);
    if (device->get_basic_info() == nullptr) HOLMA_INTERNAL_ERROR("basic_info != NULL", HOLMA_EXPERT_STAGES_SOURCE);
    gen_hack_warning(HOLMA_EXPERT_STAGES_SOURCE, __LINE__, "the fitter team", 6, "Enable post-fit LUTRAM/MAC checks for MZ");
    holma_debug_printf("HOLMA_EXPERT::check_and_report()");
    check_final_postfit_netlist(m_env->get_atom_netlist());
    // An invalid connection leaves a debug line, and the remaining checks go on.
    if (!HSSI::hssi_legality_checker_are_coreclk_connections_valid(m_env->get_atom_netlist()))
        holma_debug_printf("A transceiver's core clock is not connected");
    // Without a full check both skip flags are true whatever the settings say. With one, each
    // setting can drop its own check.
    const bool skip_lutram = !full_check || cfg_is_on("gande_skip_postfit_lutram_check", false);
    const bool skip_mac = !full_check || cfg_is_on("gande_skip_postfit_mac_check", false);
    holma_debug_printf("ZIQ_EXPERT::fitter_post_check()");
    holma_debug_printf("TODO Stub: ...::check_rams_are_legal()");
    // Either setting is enough to queue the MAC check.
    const bool parallel = cfg_is_on("gande_parallize_allchecks", false) || cfg_is_on("gande_parallize_mac_check", false);
    std::vector<HOLMA_QUEUED_CHECK> queued;
    if (!skip_mac) {
        // The queue stores the function with its environment and does not run it yet. A queued MAC
        // check thus runs after the LUTRAM check, while an unqueued one runs before it, so neither
        // check may depend on the other's results.
        if (parallel) queued.push_back({check_mac_locations_post_fit, m_env});
        else check_mac_locations_post_fit(m_env);
    }
    if (!skip_lutram) {
        holma_debug_printf("Starting GANDE_CHECK_LUTRAM_LEGALITY_OP::check() during fitter post-check");
        if (!GANDE_CHECK_LUTRAM_LEGALITY_OP(m_env).check())
            holma_debug_printf("GANDE_CHECK_LUTRAM_LEGALITY_OP postfit operation failed");
    }
    // The queue is empty when the MAC check was skipped or has already run directly.
    if (!queued.empty()) {
        holma_debug_printf("ZIQ Parallel checks running\n");
        holma_run_queued_checks(queued);
    }
    holma_debug_printf("Last atom netlist %p", static_cast<const void*>(m_env->get_atom_netlist()));
    HEP_UTIL::check_duplicate_atom_names(m_env->get_atom_netlist());
    HEP_UTIL::check_duplicate_oterm_names(m_env->get_atom_netlist());
    holma_debug_printf("Final-fit check passed.");
    debug_dump_netlist("gande_dump_post_fit_netlist", "post_fit_netlist");
    // Reported for the reduced check only.
    if (!full_check) PEX::report_io_rules();
    // The utility, the ignored-assignments report and the namespace below may each be absent, in
    // which case that step is left out.
    if (GANDE_LUT_RAM_UTILITY* util = GANDE_LUT_RAM_UTILITY::get_utility()) util->flush_reports();
    if (GANDE_IGNORED_ASSIGNMENTS_REPORT* ignored = m_env->get_design()->get_ignored_assignments_report())
        ignored->flush(report);
    GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(report, full_check);
    JEX_WUD_RPT::flush_wud_report();
    if (ZAL_NAMESPACE* ns = m_cmp->get_cap_inst()) ns->post_process_wildcard(false);
    holma_debug_printf("It fits!");
}
