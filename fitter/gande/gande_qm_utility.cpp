#include "fitter/gande/gande_qm_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"

bool GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization()
{
    if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled() || QUICKMEND_OP::is_recompile_place_fixup_flow() ||
        QUICKMEND_OP::is_recompile_hold_fixup_flow())
        return true;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_qm_utility");
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)) return true;
    bool needs_optimization = true;
    if (cfg_is_on("qm_force_muv_off", false)) needs_optimization = false;
    if (cfg_is_on("qm_force_muv_on", false)) needs_optimization = true;
    return needs_optimization;
}

bool GANDE_QM_UTILITY::is_tov_qm_flow()
{
    return QUICKMEND_OP::is_user_quickmend_flow();
}

bool GANDE_QM_UTILITY::load_hints_if_required()
{
    GEN_PROFILER bin("GANDE", "GANDE_QM_UTILITY::load_hints_if_required", "Quickmend");
    if (is_tov_qm_flow()) gande_debug_printf("Quickmend: placement hints of the previous compile are not applied");
    return true;
}
