// The change-order (ECO) path of the fitter expert: preparation over the
// previous post-fit netlists, then place and route unless the change-order
// facade skips it.
#include "fitter/gande/gande_expert.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_util.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expert_support.h"
#include "fitter/gande/gande_family_expert.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_gen/gen_time.h"

using gande_expert_support::SOURCE;

// Runs preparation, two optional dumps, then place and route with its post steps. A failed step
// only clears `ok` and prints its reason; control still runs on to the single return, so the
// profile bin opened at the top is closed with the same name after a failed step too.
bool GANDE_EXPERT::invoke_fitter_for_fitter_eco_compile() const
{
    bool ok = true;
    const std::int64_t start = gen_get_current_time_seconds();
    GEN_PROFILE_BINS::open_with_tag("GANDE", "GANDE Invoke Fitter for Eco Compile");
    if (m_env->get_eco() == nullptr) GANDE_INTERNAL_ERROR("eco != 0", SOURCE);
    CMP_FACADE* cmp = m_env->get_cmp();

    gande_debug_printf("--------------------------------------------");
    gande_debug_printf("Fitter ECO flow - re-using previous netlists");
    gande_debug_printf("--------------------------------------------");
    if (!eco_fitter_preparation()) {
        ok = false;
        gande_debug_printf("Failed in GANDE_EXPERT::invoke_fitter() because");
        gande_debug_printf("GANDE_EXPERT::eco_fitter_preparation() failed");
    }
    // The dump call and the constraint dump after it do not look at `ok`, so they are reached
    // after a failed preparation as well.
    dump_netlist("gande_dump_post_fit_prep_netlist", ".post_fit_prep");
    if (cfg_is_on("gande_dump_pre_fit_user_location_constraints", false)) {
        gande_debug_printf("Dumping pre-fit user location constraints...");
        m_env->get_design()->dump_user_location_constraints("gande_pre_fit_user_location_constraints.echo");
    }

    // Starting at `start` covers the case where the facade stops the fit after preprocessing: the
    // block below is skipped and the last message reports the whole time. Otherwise the value is
    // renewed after place and route. With a start at 1000, routing done at 1300 and the end at
    // 1320, the message says 20 seconds; without the block it would say 320.
    std::int64_t after_vpr = start;
    if (!cmp->m_fitter_exit_after_preprocess) {
        gande_debug_printf("Spent %ld seconds in GANDE before VPR",
                           static_cast<long>(gen_get_current_time_seconds() - start));
        // The test of `ok` comes first, so place and route does not start on a netlist whose
        // preparation failed, and the messages below stand only for a failure of place and route
        // itself.
        if (ok && !place_and_route()) {
            ok = false;
            gande_debug_printf("Failed in GANDE_EXPERT::invoke_fitter_for_fitter_eco_compile()");
            gande_debug_printf("because GANDE_EXPERT::place_and_route() failed");
        }
        after_vpr = gen_get_current_time_seconds();
        if (ok) {
            dump_final_placement();
            fitter_post_operations();
            // An exit after placement drops this check alone; the placement dump and the post
            // operations have already run.
            if (!cmp->m_fitter_exit_after_placement) fitter_post_check();
        }
    }
    gande_debug_printf("Spent %ld seconds in GANDE after VPR",
                       static_cast<long>(gen_get_current_time_seconds() - after_vpr));
    GEN_PROFILE_BINS::close("GANDE Invoke Fitter for Eco Compile");
    return ok;
}

// Succeeds only when four steps succeed in this order: the change-order preparation, the gathering
// of fitter information, the family hook and the check of location assignments. The chain stops at
// the first failure with `result` still false, and control then falls through to the closing
// status report and profile bin.
bool GANDE_EXPERT::eco_fitter_preparation() const
{
    gande_debug_printf("Beginning ECO fitter preparation...");
    GEN_PROFILE_BINS::open_with_tag("GANDE", "ECO fitter preparation");
    if (m_env->get_netlist_reuse_utility() == nullptr) GANDE_INTERNAL_ERROR("incr != 0", SOURCE);
    GANDE_ECO* eco = m_env->get_eco();
    if (eco == nullptr) GANDE_INTERNAL_ERROR("eco != 0", SOURCE);
    if (!eco->running_eco_is_valid()) GANDE_INTERNAL_ERROR("eco->running_eco_is_valid()", SOURCE);
    m_env->report_fitter_status(0, FITTER_STAGE_PLAN);

    bool result = false;
    if (!eco->eco_preparation()) {
        gande_debug_printf("Failed in GANDE_EXPERT::eco_fitter_preparation");
        gande_debug_printf("because GANDE_ECO::eco_preparation() failed");
    } else if (!get_information_needed_by_fitter()) {
        gande_debug_printf("Failed in GANDE_EXPERT::eco_fitter_preparation");
        gande_debug_printf("because get_information_needed_by_fitter() failed");
    } else {
        // The removal messages are queued ahead of the family hook and the location check and
        // flushed only once both have passed. When either fails, this method leaves them
        // unflushed.
        m_env->get_design()->queue_zrg_removal_messages();
        // This path calls the reentrant hook, not `fitter_preparation`. A family that does not
        // override it gets the default, which returns true and lets the chain go on.
        if (!gande_expert_support::family_expert()->reentrant_fitter_preparation()) {
            gande_debug_printf("Failed in GANDE_EXPERT::eco_fitter_preparation");
            gande_debug_printf("because family-specific preparation failed");
        } else if (!HEP_UTIL::validate_location_assignments(m_env->get_chip_db_entry())) {
            gande_debug_printf("Failed in GANDE_EXPERT::eco_fitter_preparation()");
            gande_debug_printf(
                "because HEP_UTIL::validate_location_assignments(m_env->get_chip_db_entry())failed");
        } else {
            m_env->get_design()->flush_queued_zrg_removal_messages();
            result = true;
        }
    }
    // The stage is reported as 100 after a failure too: the number marks the end of the stage, and
    // only the return value tells whether it succeeded.
    m_env->report_fitter_status(100, FITTER_STAGE_PLAN);
    gande_debug_printf("Finished ECO fitter preparation.");
    GEN_PROFILE_BINS::close("ECO fitter preparation");
    return result;
}
