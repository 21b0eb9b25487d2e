#pragma once
// Services the stages of the flow library share.
#include "comp_tov/tov_state.h"
#include "fitter/holma/holma_export.h"

class MSG_POST;

// "slow", "fast", "fastest_slow", "typical" for the timing-model kinds 0 to
// 3; any other value is the internal error "Unknown DAT_TIMING_MODEL".
HOLMA_EXPORT const char* holma_timing_model_name(int timing_model);
// Gives the message its severity level, posts it, deletes it and returns
// what the post returned.
HOLMA_EXPORT bool holma_post_and_delete_msg(MSG_POST* msg, int severity_level);
// Error messages the default message report holds now.
HOLMA_EXPORT int holma_count_error_messages();
// The snapshot state of the current design's database. An empty snapshot
// name is the internal error "!str.empty()"; an unknown one a parse error.
HOLMA_EXPORT TOV_STATE::TYPE_BASE holma_get_current_snapshot_state();
