#pragma once
// Small helpers the stage runner's source files share (private to the
// library).
#include "comp_quickmend/quickmend_values.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "kfm_msg/msg_post.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_timing_model.h"

#include <vector>

namespace holma_expert_detail {

inline constexpr const char* EXPERT_SOURCE = "fitter/holma/holma_expert";

// The placer facade; none is the internal error "vpr".
inline BOXAL_VPR_FACADE* vpr_facade()
{
    BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
    if (vpr == nullptr) HOLMA_INTERNAL_ERROR("vpr", EXPERT_SOURCE);
    return vpr;
}

// Every partition may skip the fitter's current stage.
inline bool all_partitions_can_skip_fitter()
{
    return QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions();
}

// Starts loading the current device's delay data in the background.
inline void load_timing_model_async()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr || device->get_basic_info() == nullptr) return;
    GOU_TIMING_MODEL::get_timing_model_async(device->get_basic_info()->get_device_enum(), 1,
                                             YUST_UTILITY::get_loaded_timing_model_enum(1), false);
}

// Asks the hub's timing facade to reflect the netlist (or, for the retimer,
// to read it from disk) with the fit's timing passes: the models of the
// list, or the default model set 5 when the list is empty.
void request_timing_facade(GANDE_ENV* env, GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE request,
                           std::vector<ROZ_TIMING_MODEL> models, bool force_creation, bool from_scratch);

// Rebuilds the port maps; a family without a port-map director has none
// (the hub refuses the rebuild there).
inline void run_j4h4_if_supported(GANDE_ENV* env)
{
    if (env->get_j4h4_director() != nullptr) env->run_j4h4(muv_get_atom_netlist_taint_manager());
}

inline void post_and_delete(MSG_POST* msg)
{
    msg->post();
    delete msg;
}

} // namespace holma_expert_detail
