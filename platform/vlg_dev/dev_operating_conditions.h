#pragma once
// Operating conditions: supply levels in millivolts, the voltage and
// temperature of each timing corner, and a part's default corners.
#include "vlg_dev/dev_enums.h"

class DEV_OPERATING_CONDITIONS {
public:
    // Millivolts of a supply level; -1 for a value that is no level (invalid,
    // none, auto, VCCIO-relative).
    static int voltage_enum_to_mv(DEV_VOLTAGE_ENUM voltage);
    // The level of exactly that many millivolts; DEV_VOLTAGE_INVALID when
    // no level has it.
    static DEV_VOLTAGE_ENUM voltage_mv_to_enum(int millivolts);
    // Supply level and junction temperature (degrees Celsius) of a timing
    // corner; false, leaving both alone, for the invalid corner.
    static bool get_vt_from_timing_model_enum(DEV_TIMING_MODEL_ENUM model, DEV_VOLTAGE_ENUM* voltage,
                                              int* temperature);
    // A part's default corners; DEV_TIMING_MODEL_INVALID for an unknown part.
    static DEV_TIMING_MODEL_ENUM get_default_slow_timing_corner(DEV_PART_ENUM part);
    static DEV_TIMING_MODEL_ENUM get_default_fast_timing_corner(DEV_PART_ENUM part);
};
