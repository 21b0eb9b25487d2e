// Block resynthesis after routing: the placer's named steps and the route
// fix-up iterations that follow a resynthesis.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_post.h"
#include "legality_wendo/wendo_utpl_manager.h"
#include "periph_jov/jov_periph_flow.h"
#include "vrl_muv/muv_accessories.h"

#include <cstring>

using namespace holma_expert_detail;

namespace {

constexpr const char* BSYN_SOURCE = "fitter/holma/holma_expert";

// The begin of block resynthesis goes to the placer once per process.
bool& block_synthesis_begun()
{
    static bool begun = false;
    return begun;
}

} // namespace

// Passes one named step to the placer and returns true; a fault shows as an internal error and not
// as false. It may not be called when the compile skips the placer.
bool HOLMA_EXPERT::bsyn(const char* step_name)
{
    GANDE_INCREMENTAL_UTILITY* util = m_env->get_netlist_reuse_utility();
    BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
    if (m_skip_vpr) HOLMA_INTERNAL_ERROR("!m_skip_vpr", BSYN_SOURCE);
    if (vpr == nullptr) HOLMA_INTERNAL_ERROR("vpr", BSYN_SOURCE);
    if (!block_synthesis_begun()) {
        // Set before the stage begins, so later steps go straight to run_named_step.
        block_synthesis_begun() = true;
        // The placer closes the stage itself: no end follows.
        vpr->begin_stage(BOXAL_VPR_FACADE::STAGE_BLOCK_SYNTHESIS);
    }
    vpr->run_named_step(step_name);
    // The null test guards strcmp, which needs a real string. The step "vpr_postlude" triggers the
    // status report; other steps run without one.
    if (step_name != nullptr && std::strcmp(step_name, "vpr_postlude") == 0) {
        holma_debug_printf("Finished BLE synthesis.");
        report_vpr_status(true, util);
    }
    return true;
}

bool HOLMA_EXPERT::bsyn_post_route_fixup_iter(bool prepare, bool unload, bool& out1, bool& out2)
{
    // Both flags are cleared first, because a failure before the placer's fix-up returns without
    // setting them.
    out1 = false;
    out2 = false;
    const std::int64_t start = gen_get_current_time_seconds();
    bool ok = true;
    // Three ways to start: reset the quickmend state, unroute the row clocks on a utpl device, or
    // load the late placement. The last is the one that can fail, and then the placer is left out.
    if (!prepare) {
        QUICKMEND_OP::reset_quickmend_to_current();
    } else if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) {
        wendo_unroute_rowclocks(m_env->get_chip_db_entry());
    } else {
        ok = JOV_PERIPH_FLOW::late_place_load();
    }
    if (ok) {
        run_j4h4_if_supported(m_env);
        GANDE_INCREMENTAL_UTILITY* util = m_env->get_netlist_reuse_utility();
        ok = vpr_prelude(util);
        if (ok) {
            BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
            if (vpr == nullptr) HOLMA_INTERNAL_ERROR("vpr", BSYN_SOURCE);
            // The unload comes before the stage begins, so it is not part of the bracketed fix-up.
            if (unload) vpr->unload_placer();
            vpr->begin_stage(BOXAL_VPR_FACADE::STAGE_ROUTE_FIXUP);
            ok = vpr->fix_up_resynthesized_blocks(out1, out2);
            // The stage is ended before the result is looked at, so a fix-up that returns false
            // still closes it.
            vpr->end_stage(BOXAL_VPR_FACADE::STAGE_ROUTE_FIXUP);
        }
        // Reached with a failed prelude too, so the report also covers a run in which the placer
        // was not called.
        report_vpr_status(ok, util);
        ok = ok && do_post_route_ops();
    }
    // The end message is posted for failed iterations as well, with the time since this method
    // started. The message belongs to this method, which deletes it after posting.
    MSG_POST* msg = holma_msg_fitter_routing_end(gen_format_elapsed_time(gen_get_current_time_seconds() - start));
    msg->post();
    delete msg;
    return ok;
}

void HOLMA_EXPERT::reset_block_synthesis_for_test()
{
    block_synthesis_begun() = false;
}
