/*
 * Translates between supply levels, millivolts and timing corners with two fixed tables indexed
 * directly by enum value. The order of the entries therefore carries their meaning: one inserted
 * in the middle shifts all that follow. A part's default corners come from its catalog record
 * instead.
 */
#include "vlg_dev/dev_operating_conditions.h"

#include "vlg_dev/dev_part_manager.h"

namespace {

// Millivolts by DEV_VOLTAGE_ENUM value; -1 for values that are no level.
const int s_millivolts[DEV_VOLTAGE_MAX] = {
    -1,   -1,   400,  450,  500,  550,  600,  650,  700,  750,  // 0-9
    800,  820,  850,  900,  950,  1000, 1030, 1050, 1080, 1100, // 10-19
    1120, 1130, 1150, 1180, 1200, 1250, 1300, 1350, 1400, 1500, // 20-29
    1800, 2000, 2100, 2400, 2500, 3000, 3300, 3600, 5000, 800,  // 30-39 (39: VID2)
    850,  820,  900,  1600, 2800, -1,   -1,   -1,   600,        // 40-48 (40-42: VID3)
};

// One timing corner; s_corners holds them by model value.
struct CORNER {
    DEV_VOLTAGE_ENUM voltage;
    int temperature;
};

// By DEV_TIMING_MODEL_ENUM value; the VID3A and VID3B corners run at the
// low and high VID3 levels.
const CORNER s_corners[DEV_TIMING_MODEL_MAX] = {
    {DEV_VOLTAGE_INVALID, 0},  {DEV_VOLTAGE_900MV, 100}, {DEV_VOLTAGE_900MV, 85},
    {DEV_VOLTAGE_900MV, 0},    {DEV_VOLTAGE_900MV, -40}, {DEV_VOLTAGE_900MV, 25},
    {DEV_VOLTAGE_900MV, 110},  {DEV_VOLTAGE_850MV, 100}, {DEV_VOLTAGE_850MV, 0},
    {DEV_VOLTAGE_1_1V, 85},    {DEV_VOLTAGE_1_1V, 0},    {static_cast<DEV_VOLTAGE_ENUM>(41), 100},
    {static_cast<DEV_VOLTAGE_ENUM>(41), 0}, {static_cast<DEV_VOLTAGE_ENUM>(42), 100},
};

} // namespace

int DEV_OPERATING_CONDITIONS::voltage_enum_to_mv(DEV_VOLTAGE_ENUM voltage)
{
    // The range is checked before indexing, as an enum variable can hold a value outside the
    // table.
    return voltage >= 0 && voltage < DEV_VOLTAGE_MAX ? s_millivolts[voltage] : -1;
}

DEV_VOLTAGE_ENUM DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(int millivolts)
{
    // The lowest value wins where levels share a figure: 800 is found at 10, not at 39. Asking for
    // a positive figure keeps -1 from matching the entries that are no level.
    for (int v = 0; v < DEV_VOLTAGE_MAX; ++v)
        if (s_millivolts[v] == millivolts && millivolts > 0) return static_cast<DEV_VOLTAGE_ENUM>(v);
    return DEV_VOLTAGE_INVALID;
}

bool DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(DEV_TIMING_MODEL_ENUM model, DEV_VOLTAGE_ENUM* voltage,
                                                             int* temperature)
{
    if (model <= DEV_TIMING_MODEL_INVALID || model >= DEV_TIMING_MODEL_MAX) return false;
    // Either output may be null when the caller wants just the other. Model 1 gives
    // DEV_VOLTAGE_900MV and 100.
    if (voltage != nullptr) *voltage = s_corners[model].voltage;
    if (temperature != nullptr) *temperature = s_corners[model].temperature;
    return true;
}

DEV_TIMING_MODEL_ENUM DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(DEV_PART_ENUM part)
{
    // The record is null for a part the catalog does not hold.
    const DEV_PART_RECORD* r = DEV_PART_MANAGER().get_part_record(part);
    return r != nullptr ? r->timing.default_slow : DEV_TIMING_MODEL_INVALID;
}

DEV_TIMING_MODEL_ENUM DEV_OPERATING_CONDITIONS::get_default_fast_timing_corner(DEV_PART_ENUM part)
{
    const DEV_PART_RECORD* r = DEV_PART_MANAGER().get_part_record(part);
    return r != nullptr ? r->timing.default_fast : DEV_TIMING_MODEL_INVALID;
}
