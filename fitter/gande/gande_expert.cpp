/*
 * Runs one fit from start to result, with each stage as a method that works through the hub held
 * in m_env. invoke_fitter sets the order: entry checks, preparation, preservation of earlier
 * results, place and route, post operations, final check, then closing steps that run on success
 * and failure alike. Stages pass data to each other through the hub's design, netlist and
 * utilities rather than through arguments, so their order matters. A stage that can fail returns
 * false and prints a debug trail, while a broken precondition is raised as an internal error. Most
 * dumps and consistency checks hang on ini options that default to off.
 */
#include "fitter/gande/gande_expert.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expert_support.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_ignored_assignments_report.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_netsounder.h"
#include "fitter/gande/gande_post_fit_checker.h"
#include "fitter/gande/gande_validate_re_netlist_op.h"
#include "fitter/gande/gande_wud_flow.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "fitter_lumo/lumo_ram_usage.h"
#include "fitter_lumo/lumo_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_report.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/fitter_zorapi/zorapi_entries.h"

#include <memory>
#include <string>

using gande_expert_support::SOURCE;
using gande_expert_support::default_report_has_errors;
using gande_expert_support::family_expert;
using gande_expert_support::post_elapsed;
using gande_expert_support::processor_seconds;
using gande_expert_support::set_regtest_status;

GANDE_EXPERT::GANDE_EXPERT(CMP_FACADE* cmp, int mode)
{
    m_env = new GANDE_ENV(cmp, mode, nullptr);
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", SOURCE);
}

GANDE_EXPERT::~GANDE_EXPERT()
{
    // The hub goes first: nothing of the fit API module may outlive it.
    delete m_env;
    m_env = nullptr;
    // The handle is still null when run_vpr was never called, so an expert that stopped before
    // place and route has nothing to unload.
    if (m_fit_api_module != nullptr) thr_drl_unload(m_fit_api_module);
    m_fit_api_module = nullptr;
}

// With wik_debug_ini off this returns at once, and a compile without a boundary port manager
// passes. A failed check is an internal error, not a false result, so the callers have nothing to
// test. invoke_fitter repeats the call between stages, which narrows a broken port down to the
// stage that ran just before.
void GANDE_EXPERT::check_boundary_ports() const
{
    if (!cfg_is_on("wik_debug_ini", false)) return;
    const KSH_BOUNDARY_PORT_MANAGER* bp_manager = m_env->get_boundary_port_manager();
    if (bp_manager != nullptr && !bp_manager->check_bp_info(false))
        GANDE_INTERNAL_ERROR("bp_manager->check_bp_info()", SOURCE);
}

// KEY is an ini option that defaults to off. SUFFIX is appended directly to the output base name,
// so it must bring its own leading dot.
void GANDE_EXPERT::dump_netlist(const char* key, const char* suffix) const
{
    if (!cfg_is_on(key, false)) return;
    HEP_ATOM_DUMPER(m_env->get_chip_db_entry())
        .dump_current_atom_netlist(FIO_PATH(m_env->get_cmp()->get_output_base_name() + suffix), true);
}

void GANDE_EXPERT::dump_koj_netlist(const char* key, const char* suffix, const char* text) const
{
    if (!cfg_is_on(key, false)) return;
    gande_debug_printf("%s", text);
    m_env->get_design()->dump_current_atom_netlist_to_koj_file(m_env->get_cmp()->get_output_base_name() + suffix);
}

void GANDE_EXPERT::dump_preparation_results() const
{
    dump_netlist("gande_dump_post_fit_prep_netlist", ".post_fit_prep");
    dump_koj_netlist("gande_dump_post_fit_prep_koj_netlist", ".post_fit_prep.koj",
                     "Dumping post-fit preparation atom netlist...");
    if (cfg_is_on("gande_dump_pre_fit_user_location_constraints", false)) {
        gande_debug_printf("Dumping pre-fit user location constraints...");
        // Unlike the two netlist dumps above, this one goes to a fixed file name that does not
        // carry the output base name.
        m_env->get_design()->dump_user_location_constraints("gande_pre_fit_user_location_constraints.echo");
    }
}

void GANDE_EXPERT::dump_final_placement() const
{
    if (cfg_is_on("gande_dump_final_placement", false)) {
        gande_debug_printf("Dumping final placement annotated on atoms to file gande_final_placement.echo...");
        m_env->get_design()->dump_locations_annotated_on_atoms("gande_final_placement.echo");
    }
}

// Keeps the outcome in OK, which starts true and, once false, is never set back. No failure
// returns early: the rest of the body is skipped through OK and body_done, and control falls
// through to the end-of-fit steps. A new failure path should do the same, because those steps
// restore, report and clean up, and close the profile bins opened here.
bool GANDE_EXPERT::invoke_fitter() const
{
    bool ok = true;
    gande_debug_printf("Starting GANDE flow...");
    GEN_PROFILE_BINS::open_with_tag("GANDE", "GANDE Invoke Fitter");
    GEN_PROFILE_BINS::open_with_tag("GANDE", "Prefit");
    // Names the inner profile bin that is open at the moment, so that the single close at the end
    // matches on whichever path was taken. A change-order or post-operations-only compile never
    // switches to Postfit and therefore closes Prefit there.
    const char* open_bin = "Prefit";
    const double start_seconds = processor_seconds();
    double vpr_end_seconds = start_seconds;
    // Set when the flow gets to the place-and-route step, even if an earlier failure then keeps
    // place_and_route from being called. It decides whether the closing time line is printed.
    bool vpr_reached = false;

    GANDE_NETSOUNDER* netsounder = m_env->get_netsounder();
    if (netsounder == nullptr) GANDE_INTERNAL_ERROR("netsounder != 0", SOURCE);
    GANDE_ECO* eco = m_env->get_eco();
    if (eco == nullptr) GANDE_INTERNAL_ERROR("eco != 0", SOURCE);
    const bool is_eco_compile = eco->is_eco_compile();
    CMP_FACADE* cmp = m_env->get_cmp();
    GANDE_DESIGN* design = m_env->get_design();

    gande_debug_printf("Initial gande netlist cookie: %llu", static_cast<unsigned long long>(design->get_cookie()));
    dump_netlist("gande_dump_pre_fit_netlist", ".pre_fit_netlist");
    dump_koj_netlist("gande_dump_fit_entry_koj_netlist", ".fit_entry.koj", "Dumping pre-fit entry atom netlist...");
    check_boundary_ports();

    // Errors already in the report skip the whole body, including the netlist fixes, but the
    // end-of-fit steps still run and report the failure.
    if (default_report_has_errors()) {
        ok = false;
    } else {
        // The family may alter the netlist here, so the latch and boundary port checks come after
        // it and see the netlist that preparation will work on.
        check_and_fix_netlist_for_fitter();
        if (!hep_sanity_check_latch_info(m_env->get_atom_netlist(), true))
            GANDE_INTERNAL_ERROR("Circuit has insane latches at the beginning of the fitter", SOURCE);
        check_boundary_ports();

        // True when the flow ended early, by a failure or by a requested exit, and the tappable
        // flag update after the branches must not run.
        bool body_done = false;
        if (!is_eco_compile) {
            // Such a compile skips preparation, preservation and place and route, and goes
            // straight to the final placement dumps and the post operations.
            const bool post_operations_only = cmp->is_fitter_post_operations_only();
            if (!post_operations_only) {
                // A failed preparation does not stop the next few steps: the user location
                // constraints and the cached atom changes are still written and the dumps still
                // made, which leaves something to look at after a failure.
                if (!fitter_preparation()) {
                    ok = false;
                    gande_debug_printf("Failed in GANDE_EXPERT::invoke_fitter() because");
                    gande_debug_printf("GANDE_EXPERT::fitter_preparation() failed");
                }
                design->write_user_location_constraints_to_db();
                m_env->get_atom_mod_drc()->write_cached_atom_mod_info(nullptr);
                if (cmp->get_cap_inst() != nullptr) cmp->get_cap_inst()->post_process_wildcard(false);
                gande_debug_printf("Final gande prefit netlist cookie: %llu",
                                   static_cast<unsigned long long>(design->get_cookie()));
                dump_preparation_results();
                if (ok) check_boundary_ports();
            }
            if (cmp->m_fitter_exit_after_preprocess) {
                // Reached whatever OK says, so the exactly locked locations are put on the atoms
                // even when preparation failed. This exit also bypasses place and route and the
                // post operations.
                write_back_boxal_locations_to_atoms();
                body_done = true;
            } else {
                if (!post_operations_only) {
                    GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility();
                    if (ok && incremental != nullptr) {
                        // Locked nodes are hidden before preservation is prepared and the kwf is
                        // created, and are shown again after place and route. If the prepare call
                        // fails, the three calls after it still run, and OK then keeps
                        // place_and_route from starting.
                        if (incremental->is_empty_flow_enabled()) incremental->hide_locked_nodes(nullptr);
                        if (!gande_wud_prepare_preservation(m_env, incremental)) ok = false;
                        incremental->create_postfit_kwf();
                        gande_wud_finish_preservation(m_env, incremental);
                        incremental->save_kwf_for_retry();
                    }
                    // Prefit has to close here, before run_vpr opens its own bin. Postfit opens
                    // only after place and route, so neither bin counts that time.
                    GEN_PROFILE_BINS::close("Prefit");
                    gande_debug_printf("Spent %ld seconds in GANDE before VPR",
                                       static_cast<long>(processor_seconds() - start_seconds));
                    vpr_reached = true;
                    if (ok && !place_and_route()) {
                        ok = false;
                        gande_debug_printf("Failed in GANDE_EXPERT::invoke_fitter() because");
                        gande_debug_printf("GANDE_EXPERT::place_and_route() failed");
                    }
                    vpr_end_seconds = processor_seconds();
                    if (ok) gande_wud_save_map_kwf(m_env);
                    // Runs on failure too, since nodes hidden before place and route would
                    // otherwise stay hidden for the closing dumps and reports. OK tells the
                    // utility which outcome it is restoring from.
                    if (incremental != nullptr) incremental->show_locked_nodes(ok, false);
                    GEN_PROFILE_BINS::open_with_tag("GANDE", "Postfit");
                    open_bin = "Postfit";
                }
                if (!ok) {
                    body_done = true;
                } else {
                    dump_final_placement();
                    dump_netlist("gande_dump_final_placement_netlist", ".post_place");
                    dump_koj_netlist("gande_dump_final_placement_koj_netlist", ".post_place.koj",
                                     "Dumping final placement atom netlist...");
                    check_boundary_ports();
                    // A compile that writes the post-operations database leaves out both the
                    // operations and the check. The exit after placement leaves out the check
                    // alone.
                    if (!cmp->is_write_fitter_post_operations_database()) {
                        fitter_post_operations();
                        if (!cmp->m_fitter_exit_after_placement) fitter_post_check();
                    }
                }
            }
        } else if (!invoke_fitter_for_fitter_eco_compile()) {
            // On success body_done stays false, so a change-order compile also gets the tappable
            // flag update below.
            ok = false;
            gande_debug_printf("Failed in GANDE_EXPERT::invoke_fitter() because");
            gande_debug_printf("GANDE_EXPERT::invoke_fitter_for_fitter_eco_compile() failed");
            body_done = true;
        }

        // The exit flag is tested again for the change-order path, which does not set body_done
        // when it succeeds. On the normal path that exit has already set it.
        if (!body_done && !cmp->m_fitter_exit_after_preprocess) {
            netsounder->update_oterm_zal_instance_tappable_flags();
            if (netsounder->is_save_to_database()) netsounder->save_netsounder_required_info();
        }
    }

    // End of fit: also after errors reported before the fit, which skip only
    // the fit body.
    dump_netlist("gande_dump_post_fit_netlist", ".post_fit_netlist");
    dump_koj_netlist("gande_dump_post_fit_koj_netlist", ".post_fit_netlist.koj", "Dumping post-fit atom netlist...");
    if (ok) check_boundary_ports();
    // This comparison depends on its option and on a boundary port manager, not on OK, so it also
    // runs after a failed fit.
    if (cfg_is_on("wud_post_fit_preservation_checks", false)) {
        if (KSH_BOUNDARY_PORT_MANAGER* bp_manager = m_env->get_boundary_port_manager())
            JEX_POSTFIT_COMPARE_UTIL(cmp, bp_manager, m_env->get_atom_netlist()).compare_postfit_netlist_to_disk();
    }
    design->get_ignored_assignments_report()->flush(ok);
    independent_fitter_post_operations();

    // Comes after the ignored-assignments and independent reports, so the verdict follows them,
    // and before the family's cleanup.
    report_success_or_failure(ok);
    fitter_post_cleanup();
    // This call is made on every path. The one after preparation is extra and belongs to compiles
    // that really prepare.
    if (cmp->get_cap_inst() != nullptr) cmp->get_cap_inst()->post_process_wildcard(false);
    GEN_PROFILE_BINS::close(open_bin);
    // Measures from the end of place and route to here. If the fit started at 10 processor
    // seconds, entered place and route at 40 and left it at 250, and the clock now shows 300, the
    // earlier line printed 30 and this one prints 50.
    if (vpr_reached)
        gande_debug_printf("Spent %ld seconds in GANDE after VPR",
                           static_cast<long>(processor_seconds() - vpr_end_seconds));
    gande_debug_printf("Finished GANDE flow.");
    GEN_PROFILE_BINS::close("GANDE Invoke Fitter");
    return ok;
}

// Succeeds when four things hold in turn: the atom information loads, the family hook returns
// true, the default report has no errors, and the location assignments validate. Each is tried
// only if the ones before it held. Failures are collected in FAILED rather than returned, so that
// the closing status, elapsed time message and regression status are issued in every case.
bool GANDE_EXPERT::fitter_preparation() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_EXPERT::fitter_preparation");
    const std::int64_t start = gen_get_current_time_seconds();
    gande_debug_printf("Beginning fitter preparation...");
    m_env->report_fitter_status(0, FITTER_STAGE_PLAN);
    GANDE_DESIGN* design = m_env->get_design();
    // The messages are queued now and flushed further down only when preparation succeeds. On a
    // failure this method leaves them in the queue.
    design->queue_zrg_removal_messages();
    HEP_UTIL::report_migration_io_info();
    bool failed = false;
    if (!get_information_needed_by_fitter()) {
        gande_debug_printf("Failed in GANDE_EXPERT::fitter_preparation");
        gande_debug_printf("because this->get_information_needed_by_fitter() failed");
        failed = true;
    } else {
        // First half of a pair: the sets built here are what verify_dont_touch compares against in
        // fitter_post_operations. Both places test the same option and the same MUV state, so a
        // change to one condition needs the same change in the other.
        if (cfg_is_on("luz_run_post_fit_check", false)) {
            if (m_env->muv_is_on()) {
                GANDE_MUV_UTILITY* muv_utility = m_env->get_muv_utility_or_create_if_necessary(
                    GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                    static_cast<dat_timing_models>(5), false, false, false, false, nullptr, false, false);
                if (muv_utility == nullptr) GANDE_INTERNAL_ERROR("muv_utility", SOURCE);
                // The refresh comes first so that the verification sets are built from data that
                // matches the current netlist.
                m_env->get_atom_mod_drc()->refresh_if_necessary(muv_utility);
                m_env->get_atom_mod_drc()->build_dont_touch_verification_sets();
            } else {
                gande_debug_printf("The LUZ post-fit checker will not run because MUV is off.");
            }
        }
        bool family_ok = false;
        {
            GEN_PROFILER family_profiler("GANDE", "GANDE_FAMILY_EXPERT::fitter_preparation");
            family_ok = family_expert()->fitter_preparation();
        }
        if (!family_ok) {
            gande_debug_printf("Failed in GANDE_EXPERT::fitter_preparation because family-specific "
                               "fitter_preparation failed");
            failed = true;
        }
    }
    bool result = false;
    // The error report is consulted as well as the return values, because a hook can post an error
    // and still return true.
    if (!failed && !default_report_has_errors()) {
        if (HEP_UTIL::validate_location_assignments(m_env->get_chip_db_entry())) {
            design->flush_queued_zrg_removal_messages();
            result = true;
        } else {
            gande_debug_printf("Failed in GANDE_EXPERT::fitter_preparation()");
            gande_debug_printf("because HEP_UTIL::validate_location_assignments(m_env->get_chip_db_entry())failed");
        }
    }
    // Full progress is reported after a failure as well. Only the return value and
    // WFIT_PREP_STATUS tell the outcome.
    m_env->report_fitter_status(100, FITTER_STAGE_PLAN);
    gande_debug_printf("Finished fitter preparation.");
    post_elapsed(m_env, msg_IGANDE_FITTER_PREPARATION_END, start);
    if (LUMO_UTIL::tb2_enabled()) LUMO_RAM_USAGE::get_instance()->collect_tb2_data(m_env->get_atom_netlist());
    set_regtest_status("WFIT_PREP_STATUS", result);
    return result;
}

bool GANDE_EXPERT::get_information_needed_by_fitter() const
{
    gande_debug_printf("Loading information needed by the fitter...");
    if (!m_env->get_design()->load_atom_information_which_requires_basic_information_load()) {
        gande_debug_printf("Failed in GANDE_EXPERT::get_information_needed_by_fitter()");
        gande_debug_printf("because m_env->get_design()->load_atom_information_which_requires_basic_information_load()"
                           "failed");
        return false;
    }
    gande_debug_printf("Finished loading of information needed by the fitter.");
    return true;
}

void GANDE_EXPERT::check_and_fix_netlist_for_fitter() const
{
    GEN_PROFILER bin("GANDE", "Check and fix netlist");
    family_expert()->check_and_fix_netlist();
}

bool GANDE_EXPERT::place_and_route() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_EXPERT::place_and_route");
    gande_debug_printf("Starting placement and routing...");
    // This option defaults to on, so soft-locked constraints are destroyed before place and route
    // unless it is switched off.
    if (cfg_is_on("gande_destroy_softlocks_before_vpr", true))
        m_env->get_design()->destroy_all_softlocked_constraints(false);
    GANDE_ECO* eco = m_env->get_eco();
    if (eco == nullptr) GANDE_INTERNAL_ERROR("eco != 0", SOURCE);
    bool result = true;
    // Skipping counts as success, because RESULT stays true. The call in invoke_fitter never takes
    // this branch, since it sits on the path for compiles that are not change orders.
    if (eco->is_eco_compile() && eco->eco_skip_vpr()) {
        GANDE_MSGR::post_now(m_env, msg_IGANDE_GANDE_ECO_SKIP_VPR_ON());
    } else {
        result = run_vpr();
        if (!result) {
            gande_debug_printf("Failed in GANDE_EXPERT::place_and_route() because");
            gande_debug_printf("run_vpr() failed");
        }
    }
    gande_debug_printf("Finished placement and routing.");
    set_regtest_status("WFIT_VPR_STATUS", result);
    return result;
}

// Loads the module if needed, looks up its entry points by name, builds the fit API over the hub
// and returns the outcome of the run. A module or function that cannot be found is an internal
// error carrying the loader's text, so a false result always comes from the run itself.
bool GANDE_EXPERT::run_vpr() const
{
    GEN_PROFILE_BINS::open_with_tag("GANDE", "run_vpr");
    // The bin closes however the run ends (after the fit API is deleted).
    const struct BIN_CLOSER {
        // Declared before fit_api and therefore destroyed after it, which puts the time spent
        // deleting the fit API inside this bin. Moving the declaration down would lose that.
        ~BIN_CLOSER() { GEN_PROFILE_BINS::close_recursively("run_vpr"); }
    } close_bin;
    gande_debug_printf("***** GANDE_EXPERT is dynamically loading ZORAPI *****");
    // The handle is kept in a mutable member, so a second run on the same expert reuses the loaded
    // module. Unloading it here instead would pull the code out from under anything the module
    // left in the hub.
    if (m_fit_api_module == nullptr) {
        m_fit_api_module = thr_drl_load("fitter_zorapi");
        if (m_fit_api_module == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), SOURCE);
    }
    auto factory = reinterpret_cast<ZORAPI_GANDE_FACTORY_FN>(
        thr_drl_find_function(m_fit_api_module, "zorapi_gande_factory"));
    if (factory == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), SOURCE);
    auto delete_fit_api = reinterpret_cast<ZORAPI_DELETE_ZORAPI_FN>(
        thr_drl_find_function(m_fit_api_module, "zorapi_delete_zorapi"));
    if (delete_fit_api == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), SOURCE);
    // The delete function is looked up before the object is made, so the object has its release
    // path from the start and goes back to the module that created it. It must be released while
    // the module is still loaded, which holds because only the destructor unloads.
    const std::unique_ptr<ZORAPI_FIT_API, ZORAPI_DELETE_ZORAPI_FN> fit_api(factory(m_env), delete_fit_api);
    if (fit_api == nullptr) GANDE_INTERNAL_ERROR("fit_api != 0", SOURCE);
    auto run = reinterpret_cast<ZORAPI_RUN_VPR_FN>(thr_drl_find_function(m_fit_api_module, "zorapi_run_vpr"));
    if (run == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), SOURCE);
    // The entry point takes no arguments, yet fit_api has to stay in scope: it lives until the
    // result has been computed and is deleted on the way out.
    return run();
}

void GANDE_EXPERT::fitter_post_operations() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_EXPERT::fitter_post_operations");
    const std::int64_t start = gen_get_current_time_seconds();
    gande_debug_printf("Performing all post place and route operations...");
    dump_netlist("gande_dump_netlist_before_fitter_post_operations", ".before_fitter_post_operations");
    m_env->report_fitter_status(0, FITTER_STAGE_ROUTE);
    GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility();
    // The reuse utility is mandatory here, whereas invoke_fitter treats a null one as nothing to
    // preserve.
    if (incremental == nullptr) GANDE_INTERNAL_ERROR("incremental_utility != 0", SOURCE);
    {
        GEN_PROFILER family_profiler("GANDE", "GANDE_FAMILY_EXPERT::fitter_post_operations");
        family_expert()->fitter_post_operations();
    }
    m_env->get_design()->set_post_fit_atom_bit_info();
    gande_incremental_post_operations(m_env);
    // No instance means there is nothing to finalize. Otherwise the bits are finalized before the
    // instance is destroyed, and the pointer must not be used after that.
    if (GANDE_ASD_UTILITY* asd = GANDE_ASD_UTILITY::get_instance()) {
        asd->finalize_asd_bits();
        GANDE_ASD_UTILITY::destroy();
    }
    // Second half of the don't-touch check. It runs after the family, incremental and ASD steps so
    // that changes made by them are covered too.
    if (cfg_is_on("luz_run_post_fit_check", false) && m_env->muv_is_on()) {
        GEN_PROFILER bin("GANDE", "LUZ Post-fit check");
        m_env->get_atom_mod_drc()->verify_dont_touch();
    }
    m_env->report_fitter_status(100, FITTER_STAGE_ROUTE);
    post_elapsed(m_env, msg_IGANDE_FITTER_POST_OPERATION_END, start);
}

// Returns nothing, so invoke_fitter does not get a verdict from it. The netlist validation comes
// first, then the general legality checks, then the family's own.
void GANDE_EXPERT::fitter_post_check() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_EXPERT::fitter_post_check");
    GEN_PROFILER bin("GANDE", "Fitter post check");
    dump_netlist("gande_dump_netlist_before_fitter_post_check", ".before_fitter_post_check");
    gande_debug_printf("Checking the final fit...");
    gande_validate_re_netlist(m_env);
    GANDE_POST_FIT_CHECKER(m_env).run_legality_checks();
    {
        GEN_PROFILER family_profiler("GANDE", "GANDE_FAMILY_EXPERT::fitter_post_check");
        family_expert()->fitter_post_check();
    }
    gande_debug_printf("Final-fit check passed.");
}

void GANDE_EXPERT::independent_fitter_post_operations() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_EXPERT::independent_fitter_post_operations");
    GEN_PROFILER bin("GANDE", "Independent fitter post operations");
    gande_debug_printf("Performing all independent post place and route operations...");
    // Both options are phrased as switches to disable, and default to off, so the two reports
    // appear unless asked not to. The flush after them is unconditional.
    if (!cfg_is_on("disable_io_rule_reporting", false)) family_expert()->report_io_rules();
    if (!cfg_is_on("gande_disable_zrg_report", false)) m_env->get_design()->report_zrg_constraints();
    JEX_WUD_RPT::flush_wud_report();
}

void GANDE_EXPERT::fitter_post_cleanup() const
{
    GEN_PROFILER bin("GANDE", "Fitter post cleanup");
    gande_debug_printf("Deleting all memory required to exist until the end of the fitter...");
    family_expert()->fitter_post_cleanup();
}

void GANDE_EXPERT::report_success_or_failure(bool fits) const
{
    CMP_FACADE* cmp = m_env->get_cmp();
    GANDE_MSGR msgr(m_env);
    if (fits) {
        msgr.add_msg(gande_new_debug_msg("It Fits!!"), nullptr, nullptr);
    } else {
        msgr.add_msg(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
        // The failure is recorded in the compile as well as posted, so later stages can see it
        // without reading messages. It is set before the post.
        cmp->set_fit_failed(true);
    }
    msgr.post();
    if (!fits && cmp->is_quickmend_compile()) GANDE_MSGR::post_now(m_env, msg_EGANDE_GANDE_QUICKMEND_FIT_FAILED());
}

void GANDE_EXPERT::write_back_boxal_locations_to_atoms() const
{
    GEN_PROFILER bin("GANDE", "Write BOXAL locations back to atoms");
    const GANDE_DESIGN* design = m_env->get_design();
    const bool check_ios = m_env->get_cmp()->is_check_ios_compile();
    const int max_id = design->get_max_atom_id(false);
    // One name for the source argument of the three constraint queries below, which must agree:
    // testing one set of sources and reading another could fetch a lock that was never tested for.
    constexpr int ALL_SOURCES = CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING;
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = design->get_krb_atom_node(id);
        // Ids run from 0 to the maximum inclusive and may have holes, which come back as null.
        if (atom == nullptr) continue;
        // In an I/O checking compile the I/O atoms are left as they are.
        if (check_ios && gande_expert_support::is_io_kind(atom)) continue;
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(id);
        if (!constraint.has_any_constraint(ALL_SOURCES) || !constraint.has_locked_constraint(ALL_SOURCES)) continue;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(ALL_SOURCES);
        // A lock that spans a region names no single place. One covering columns 3 to 5, for
        // example, is passed over and its atom keeps whatever location it had.
        if (!locked.is_specified_exactly()) continue;
        m_env->get_device()->place_atom_at_sub_location(locked.get_x(), locked.get_y(), locked.get_sub_location(), id);
    }
}
