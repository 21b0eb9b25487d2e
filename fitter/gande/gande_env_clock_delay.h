#pragma once
// Helpers of the estimated clock-delay annotation.
#include "fitter/gande/gande_export.h"

// A delay of the fast-delay model (single precision, seconds) in whole
// picoseconds, truncated toward zero as the delay the value stands for;
// 0 for a value that is not finite, clamped to the range of int.
GANDE_EXPORT int gande_seconds_to_ps(float seconds);

#include <memory>
class GOU_TIMING_MODEL;

// The fast-delay model of the default slow corner: the loaded timing model
// of set 0, or, when that one is a real model sampled only in part (good
// for scaling factors only), the model of the part's default slow timing
// corner, with the two "GANDE P2C" warnings and the loaded-model line on
// the debug output. KEEP_LOADED keeps the model after its last user lets
// go. Null without a current device.
GANDE_EXPORT std::shared_ptr<const GOU_TIMING_MODEL> gande_load_default_slow_corner_timing_model(bool keep_loaded);

#include "vlg_gou_data/gou_delay.h"

#include <vector>

// The fast-delay model's delays of the global clock paths: per clock type
// (5 GCLK, 6 RCLK, 11 PCLK, in this order) the path from the clock source
// to a periphery destination (ending in element 911) and to a core
// destination (910), in seconds as the model gives them.
struct GANDE_CLOCK_PATH_DELAY {
    int type = 0;
    const char* name = "";
    GOU_DELAY periphery;
    GOU_DELAY core;
};
GANDE_EXPORT std::vector<GANDE_CLOCK_PATH_DELAY> gande_clock_path_delays(const GOU_TIMING_MODEL& model);
