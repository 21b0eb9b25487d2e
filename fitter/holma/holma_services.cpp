/*
 * Small stateless helpers that wrap the message system, the timing-model names and the design
 * database for other stages.
 */
#include "fitter/holma/holma_services.h"

#include "comp_tov/tov_root.h"
#include "db_wif/wif_path.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_report.h"

#include <string>

const char* holma_timing_model_name(int timing_model)
{
    switch (timing_model) {
    case 0: return "slow";
    case 1: return "fast";
    case 2: return "fastest_slow";
    case 3: return "typical";
    default: HOLMA_INTERNAL_ERROR("Unknown DAT_TIMING_MODEL", "fitter/holma/holma_expert");
    }
}

bool holma_post_and_delete_msg(MSG_POST* msg, int severity_level)
{
    // Must precede the post, which is when the level counts.
    msg->set_severity_level(severity_level);
    const bool posted = msg->post();
    // Takes ownership: the message must come from new, and the caller must not touch it
    // afterwards. The result is saved first for that reason.
    delete msg;
    return posted;
}

int holma_count_error_messages()
{
    // get_count delivers its result through this reference argument.
    int count = 0;
    msg_get_default_report()->get_count(MSG_POST_ERROR, count);
    return count;
}

TOV_STATE::TYPE_BASE holma_get_current_snapshot_state()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design", "fitter/holma/holma_expert");
    const std::string str = WIF_PATH::get_snapshot(design->get_database_path());
    // Checked before parsing, so an empty name gets its own error rather than the parse error.
    if (str.empty()) MSG_INTERNAL_ERROR::report("!str.empty()", "TOV", "tov_enum_sys", __LINE__);
    int state = TOV_STATE::INVALID;
    if (!TOV_STATE::from_string(str, &state))
        MSG_INTERNAL_ERROR::report("Parse error: invalid enum string '" + str + "'.", "TOV", "tov_enum_sys",
                                   __LINE__);
    return static_cast<TOV_STATE::TYPE_BASE>(state);
}
