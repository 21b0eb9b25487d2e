/*
 * Orders the retimer passes for two points of the fit and folds their outcomes into one bool. The
 * functions share no state of their own: each reads its switches on every call and hands the same
 * environment to HOLMA_RETIMER.
 */
#include "fitter/holma/holma_retimer_flow.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_retimer.h"
#include "kfm_cfg_ini/cfg_ini.h"

bool holma_run_post_plan_retiming(GANDE_ENV* env)
{
    if (QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions())
        return HOLMA_RETIMER::force_depop_ffs_for_utpl(env);
    if (!HOLMA_RETIMER::force_depop_ffs_for_utpl(env)) return false;
    if (!HOLMA_RETIMER::generate_ultra_reg_restriction_report(env)) return false;
    // The switch is tested first, so turning early retiming off skips that pass alone and
    // depopulation still runs.
    if (cfg_is_on("early_retiming_in_plan", true) && !HOLMA_RETIMER::run_prefit_early_retiming_flow(env)) return false;
    return HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(env->get_cmp(), env);
}

bool holma_run_retimer_repopulation(GANDE_ENV* env, bool finalize)
{
    if (finalize) {
        if (!cfg_is_on("holma_finalize_run_repop", true)) return true;
        HOLMA_RETIMER::retimer_merge_utpls(env);
        return HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, env);
    }
    // The device check only supplies the fallback.
    if (cfg_is_on("holma_router_repop", HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)))
        HOLMA_RETIMER::retimer_merge_utpls(env);
    return HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, env);
}
