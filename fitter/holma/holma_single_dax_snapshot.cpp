// One design snapshot of the delay annotator on request: the snapshot
// switch is turned on for one creation of the timing facade, then off again.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"

#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_fit_timing.h"
#include "kfm_cfg_ini/cfg_ini.h"

using namespace holma_expert_detail;

void HOLMA_EXPERT::generate_single_dax_design_snapshot()
{
    if (!cfg_is_on("generate_single_dax_dump_design_snapshot", false)) return;
    holma_debug_printf("generate_single_dax_dump_design_snapshot set, enabling dax_dump_design_snapshot");
    if (cfg_is_on("dax_dump_design_snapshot", false)) return;
    cfg_set_on("dax_dump_design_snapshot");
    // A compile in incremental mode times the synthesised netlist; otherwise
    // the fitted one, incrementally when the compile asks for it.
    const bool incremental_mode = m_cmp->m_incremental_mode;
    const bool incremental_timing = !incremental_mode && m_cmp->use_incremental_timing();
    const HOLMA_FIT_TIMING_PASSES passes;
    GANDE_MUV_UTILITY* muv_utility = m_env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, incremental_mode ? MUV_ACCESSORIES::POST_SYNTHESIS : MUV_ACCESSORIES::POST_FITTING,
        static_cast<dat_timing_models>(5), incremental_timing, false, true, false, nullptr, false, false);
    if (muv_utility == nullptr) HOLMA_INTERNAL_ERROR("muv_utility != NULL", EXPERT_SOURCE);
    if (!cfg_is_on("dax_dump_design_snapshot", false))
        HOLMA_INTERNAL_ERROR("cfg_is_on(\"dax_dump_design_snapshot\")", EXPERT_SOURCE);
    cfg_set_off("dax_dump_design_snapshot");
}
