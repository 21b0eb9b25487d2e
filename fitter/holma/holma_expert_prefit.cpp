// The stage runner's pre-fit stages: the checks and netlist adjustment of
// the device-independent preparation, the constraint legality checks, the
// routing-model prefit, the chain of the end of planning and the pre-fit
// netlist check.
#include "fitter/holma/holma_expert.h"
#include "fitter/gande/gande_tov_wirelut.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_hep/hep_util.h"
#include "db_j4h4_cfg/j4h4_config_creator_module.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_mac_location_check.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_chain_loc_propagate_op.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/holma/holma_register_packer.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter/holma/holma_main.h"
#include "fitter/holma/holma_prefit_netlist_check_op.h"
#include "fitter/holma/holma_services.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "h/vek_hash_set_lite.h"
#include "bey_clk/clk_block_db.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "legality_firo/firo_startup.h"
#include "vrl_muv/muv_accessories.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The source text handed to internal errors and hack warnings. The retiming stages of the same
// class use the same string, so reports from both carry one source name.
constexpr const char* PREFIT_SOURCE = "fitter/holma/holma_expert";
// This code and the next one are the base families for which post_plan_ops turns dax_use_dem off
// by default, which in turn makes its ROZ netlist write default to on.
constexpr int PREFIT_FAMILY_15 = 15;
constexpr int PREFIT_FAMILY_47 = 47;
constexpr int LUZ_ALGORITHM_GROUND_BLACKBOX_INPUTS = 9;
// The size counts the terminating zero, so a formatted text keeps at most 4,095 characters.
constexpr std::size_t MAX_INTERNAL_ERROR_TEXT = 4096;

// The fast-recompile flow has nothing to do in any partition.
bool prefit_all_partitions_can_skip_fitter()
{
    return QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions();
}

// The text of an internal error, formatted into at most 4,096 characters.
__attribute__((format(printf, 1, 2))) std::string bounded_text(const char* format, ...)
{
    char buffer[MAX_INTERNAL_ERROR_TEXT];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts an overlong text at the buffer size and still terminates it, so a long port
    // or blackbox path shortens the message instead of overrunning the stack buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The conversion to std::string copies the text, so the result outlives the local buffer.
    return buffer;
}

} // namespace

// Runs the checks first and the netlist adjustment second, and succeeds only if both do. Errors
// already pending at entry end the stage before either one touches the netlist.
bool HOLMA_EXPERT::process_design_without_device()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPORT::process_design_without_device", "Prefit - Other");
    m_env->report_fitter_status(0, FITTER_STAGE_PLAN);
    m_stage_start_time = gen_get_current_time_seconds();
    if (new_errors_occurred()) return false;
    // The check result is kept in a variable so that the adjustment runs whatever the checks
    // return. Writing both calls in one && with the checks first would skip the adjustment after a
    // failed check.
    const bool checked = run_prefit_checks();
    return adjust_prefit_netlist() && checked;
}

// Fatal findings go through HOLMA_INTERNAL_ERROR and not through the result, which is true
// wherever the function returns normally. The cookie and the netlist dump are taken here, ahead of
// adjust_prefit_netlist, so they describe the netlist as the fitter received it.
bool HOLMA_EXPERT::run_prefit_checks()
{
    GANDE_DESIGN* design = m_env->get_design();
    const unsigned long long cookie = design->get_cookie();
    holma_debug_printf("Initial gande netlist cookie: %llu", cookie);
    gen_log_cookie("Atom Netlist (Initial gande)", cookie);
    debug_dump_netlist("gande_dump_pre_fit_netlist", "pre_fit_netlist");
    if (!hep_sanity_check_latch_info(m_env->get_atom_netlist(), true))
        HOLMA_INTERNAL_ERROR("Circuit has insane latches at the beginning of the fitter", PREFIT_SOURCE);
    HEP_UTIL::report_migration_io_info();
    // This preparation is off by default and needs MUV. With MUV off it leaves a debug line and
    // the stage goes on. The verification sets are built before the adjustment steps change
    // anything.
    if (cfg_is_on("luz_run_post_fit_check", false)) {
        if (m_env->muv_is_on()) {
            GANDE_MUV_UTILITY* muv = m_env->get_muv_utility_or_create_if_necessary(
                GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, static_cast<dat_timing_models>(5), false,
                false, false, false, nullptr, false, false);
            if (muv == nullptr) HOLMA_INTERNAL_ERROR("muv_utility", PREFIT_SOURCE);
            // The refresh brings the checker in line with the utility just obtained and has to
            // come before the sets are built from it.
            m_env->get_atom_mod_drc()->refresh_if_necessary(muv);
            m_env->get_atom_mod_drc()->build_dont_touch_verification_sets();
        } else {
            holma_debug_printf("The LUZ post-fit checker will not run because MUV is off.");
        }
    }
    return true;
}

// A chain in which each step runs only if the one before it succeeded: grounding, power-up
// settings, netlist adjustment, global assignments, delay chains, the add/sub conversion and the
// metastable register conversion. The result starts as false and only the last conversion can set
// it, so a break anywhere in the chain reports failure. The hack warnings sit outside the
// conditions and are issued either way.
bool HOLMA_EXPERT::adjust_prefit_netlist()
{
    bool result = false;
    // The skip needs both an ECO compile and its skip setting, and it leaves out the delay-chain
    // preparation alone. The conversions after it still run, because chains_ok starts as true.
    const bool skip_vpr = m_env->get_eco()->is_eco_compile() && m_env->get_eco()->eco_skip_vpr();
    gen_hack_warning(PREFIT_SOURCE, __LINE__, "the fitter team", 1, "Implement FF modes, maybe");
    const bool grounded = ground_blackbox_inputs();
    if (grounded) VOSK_FF_POWER_UP_OP(m_env).work(0);
    gen_hack_warning(PREFIT_SOURCE, __LINE__, "the fitter team", 2, "Apply power-up settings before the netlist adjustment");
    if (grounded && VOSK_PRE_FIT_NETLIST_ADJUST_OP(m_env).work()) {
        const bool assigned = VOSK_GLOBAL_ASGN_OP(m_env).work();
        if (!assigned) holma_debug_printf("Failed VOSK_GLOBAL_ASGN_OP");
        if (assigned) {
            bool chains_ok = true;
            // The users' settings read quietly and range-checked (the chains
            // belong to a device: a compile without one has none).
            if (!skip_vpr) chains_ok = prepare_delay_chains();
            if (chains_ok && vosk_dll_adjust_dynamic_add_and_dynamic_sub_to_dynamic_addnsub(m_env))
                result = VOSK_METASTABLE_FF_CONVERSION_OP(m_env).work();
        }
    }
    gen_hack_warning(PREFIT_SOURCE, __LINE__, "the fitter team", 3, "Process WOB assignments for HSSI PMA atoms");
    // Chain assignments are propagated only over a fully adjusted netlist, and that step's result
    // then becomes the result of the whole adjustment.
    if (!result) return false;
    return holma_propagate_chain_assignments(m_env);
}

// Visits the modifiable blackboxes in the full hierarchy and ties their undriven inputs to ground.
// An input with a source or one already at ground is left alone, an undriven input set high is an
// internal error, and an undriven input with neither setting is tied. The function returns true
// whenever it returns, so problems surface as errors and not as false.
bool HOLMA_EXPERT::ground_blackbox_inputs()
{
    LUZ_ATOM_MOD_UTILITY* mod = m_env->create_atom_mod_utility_for_algorithm(LUZ_ALGORITHM_GROUND_BLACKBOX_INPUTS, nullptr);
    if (mod == nullptr) HOLMA_INTERNAL_ERROR("atom_mod_utility", PREFIT_SOURCE);
    // The utility is a raw pointer owned by this function. It is deleted both after the loop and
    // in the catch block, which then rethrows, so a new early return inside the loop would have to
    // delete it too.
    try {
        for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            KRB_ATOM_BLACKBOX* box = atom->cast_to_blackbox();
            if (box == nullptr) continue;
            // A blackbox that may not be changed is passed over whole, so its unsourced inputs are
            // neither grounded nor tested for being driven high.
            if (!box->is_modifiable()) {
                gen_hack_warning(PREFIT_SOURCE, __LINE__, "the fitter team", 4, "EMIF shouldn't create ungrounded unconnected ports");
                continue;
            }
            const std::string& box_name = box->get_string_hpath();
            holma_debug_printf("Grounding unsourced iterms on blackbox %s", box_name.c_str());
            for (KRB_ATOM_ITERM* iterm : box->iterms()) {
                if (iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr || iterm->is_gnd()) continue;
                const std::string& port = box->get_name(iterm);
                // Reached only for an input without a source, so a high input that has a driver
                // does not raise the error.
                if (iterm->is_vcc())
                    HOLMA_INTERNAL_ERROR(bounded_text("Port %s on bb %s has no driver but is set to be driven high.",
                                                      port.c_str(), box_name.c_str())
                                             .c_str(),
                                         PREFIT_SOURCE);
                if (mod->tie_to_ground(iterm)) holma_debug_printf("...Grounding iterm %s", port.c_str());
            }
        }
    } catch (...) {
        delete mod;
        throw;
    }
    delete mod;
    return true;
}

// The RAM location check runs only if the MAC check passes, so a design with both kinds of problem
// stops at the MAC check.
bool HOLMA_EXPERT::check_constraint_legality()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::check_constraint_legality", "Prefit - Other");
    m_env->report_fitter_status(5, FITTER_STAGE_PLAN);
    return GANDE_MAC_LOCATION_CHECK::check_legality(m_env, "first", false) &&
           VOSK_RAM_LOCATION_CHECK::check_legality(m_env, false);
}

// Builds the routing model or records why it did not. An empty skip reason after the call means
// the model run was really started. Both skips return true, so a caller has to read the reason to
// tell a skip from a completed run.
bool HOLMA_EXPERT::run_j4h4_prefit()
{
    m_j4h4_prefit_skip_reason.clear();
    if (prefit_all_partitions_can_skip_fitter()) {
        holma_debug_printf("QUICKMEND is skipping HOLMA_EXPERT::run_j4h4_prefit and re-using previous J4H4 model");
        // Nothing is added to this set, so the module is handed no atom locations when the
        // previous model is kept.
        VEK_HASH_SET_LITE<std::uint32_t> none(vek_hash_lite_get_next_prime(60));
        J4H4_CONFIG_CREATOR_MODULE::set_atom_locations(none, m_env->get_chip_db_entry());
        m_j4h4_prefit_skip_reason = "every partition skips the fitter; the previous model is kept";
        return true;
    }
    gen_hack_warning(PREFIT_SOURCE, __LINE__, "the fitter team", 5, "Move the FIRO initialization somewhere better");
    // This set-up comes after the recompile skip but before the director test, so families that
    // build no port maps go through it as well.
    firo_initialize_threads();
    lab_dummy();
    bey_clk_dummy();
    // Only a family with the port-map director has a routing model to build.
    if (m_env->get_j4h4_director() == nullptr) {
        holma_debug_printf("No J4H4 prefit: the device family builds no port maps");
        m_j4h4_prefit_skip_reason = "the part builds no port maps";
        return true;
    }
    return m_env->run_j4h4_prefit();
}

// Finishes planning in three parts: the partial-reconfiguration checks, the netlist operations,
// and the timing netlist write with a routing-model refresh. The first part returns at once on
// failure, while the later parts pass their outcome on in ok. The parameter is only handed on to
// the ROZ netlist write.
bool HOLMA_EXPERT::post_plan_ops(bool w)
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::post_plan_ops", "Prefit - Other");
    const int family = m_env->get_base_family_code();
    // The partial-reconfiguration id is processed on every family: the
    // example PR designs are of family 45 and their id file is expected.
    if (cfg_is_on("holma_process_prpof_id", true) && !holma_bbic_is_active() &&
        !GANDE_PR_POF_UTILITY::process_prpof_id())
        return false;
    // Checked on every family and also when all partitions are preserved, since it stands before
    // the recompile test.
    if (!GANDE_PR_POF_UTILITY::check_stored_digests()) return false;
    bool ok = true;
    if (prefit_all_partitions_can_skip_fitter()) {
        holma_debug_printf("Skip post-plan ops because QM says all partitions are preserved!");
        holma_debug_printf("Running LUTRAM depop in QM in case lutram atoms are changed.");
        // This is the one netlist operation of the full chain that also runs when all partitions
        // are preserved.
        ok = HOLMA_RETIMER::force_depop_ffs_for_utpl(m_env);
    } else {
        // The order matters: wireluts are inserted, put back at their stored locations and
        // constrained before registers are packed around them. The first step to return false
        // stops the rest.
        ok = holma_insert_wireluts() && GANDE_TOV_WIRELUT::restore_wirelut_locations() &&
             GANDE_TOV_WIRELUT::constrain_wireluts(family) &&
             HOLMA_REGISTER_PACKER::do_packing(m_env) &&
             convert_lutram() && HOLMA_RETIMER::force_depop_ffs_for_utpl(m_env) && perform_user_logic_duplication() &&
             HOLMA_RETIMER::generate_ultra_reg_restriction_report(m_env) && perform_p2c();
        if (ok && cfg_is_on("early_retiming_in_plan", true)) ok = HOLMA_RETIMER::run_prefit_early_retiming_flow(m_env);
        // The setting names the skip and defaults to on, so this depopulation runs only when
        // skip_early_depop is turned off.
        if (ok && !cfg_is_on("skip_early_depop", true))
            ok = HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(m_cmp, m_env);
        // A failure here goes straight to the timing-netlist step, which
        // only says why it skips the write.
        if (ok) ok = pex_translate_current_strengths();
    }
    // The ROZ write defaults to the opposite of this value. With no settings given, family 45 gets
    // use_dem true and no write, while family 15 gets use_dem false and a write. An explicit
    // setting overrides either default.
    const bool use_dem = cfg_is_on("dax_use_dem", family != PREFIT_FAMILY_15 && family != PREFIT_FAMILY_47);
    if (ok && cfg_is_on("tov_write_out_roz_netlist_after_plan", !use_dem)) {
        ok = write_out_roz_netlist(true, w);
    } else {
        holma_debug_printf("Skipping post-plan ROZ netlist write because dax_use_dem=%d or "
                           "tov_write_out_roz_netlist_after_plan=%d",
                           use_dem ? 1 : 0, cfg_is_on("tov_write_out_roz_netlist_after_plan", false) ? 1 : 0);
    }
    // The steps above may have changed the netlist, so the routing model is run again unless the
    // timing utility still matches it exactly. In a compile where all partitions are preserved,
    // that call takes its own reuse path.
    if (ok && !m_env->muv_utility_reflects_atom_netlist_exactly()) ok = run_j4h4_prefit();
    return ok;
}

// Both skips count as success, so a caller cannot take true as proof that the netlist was checked.
// BBIC is tested first, which means the setting cannot force the check while BBIC is active.
bool HOLMA_EXPERT::run_mz_prefit_netlist_check()
{
    if (holma_bbic_is_active()) {
        holma_debug_printf("Skipped MZ prefit netlist check because BBIC is active");
        return true;
    }
    if (!cfg_is_on("enable_mz_prefit_netlist_check", false)) {
        holma_debug_printf("Skipped MZ prefit netlist check!! Enable it using ini enable_mz_prefit_netlist_check=on");
        return true;
    }
    holma_debug_printf("Starting HOLMA_PREFIT_NETLIST_CHECK_OP::work at end of pre-fitter");
    GEN_PROFILER bin("HOLMA", "Check Netlist Legality");
    const bool ok = HOLMA_PREFIT_NETLIST_CHECK_OP(m_env).work();
    if (!ok) holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP operation failed");
    return ok;
}
