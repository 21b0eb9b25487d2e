/*
 * Translates a timing model and timing corner into the voltage, corner, temperature and process
 * that describe a simulation. Construction runs the translation at once for a valid model. Some
 * converted values are folded into a neighbouring one, and finish_translation comes last, once all
 * four fields are set.
 */
#include "vrl/zeb/zeb_miradonte_process_model.h"

namespace {

const char* const ZEB_MIRADONTE_PROCESS_MODEL_SOURCE = "vrl/zeb/zeb_miradonte_process_model";

// Matches the numeric values of the speed enum: 47 gives ZEB_PROCESS_FF, while an unlisted value
// such as 2 gives ZEB_PROCESS_INVALID.
ZEB_PROCESS_ENUM miradonte_process_of(DEV_SPEED_ENUM speed)
{
    switch (static_cast<int>(speed)) {
    case 16: case 54: case 61: return ZEB_PROCESS_SS;
    case 6: case 52: case 59: return ZEB_PROCESS_TT;
    case 12: case 53: case 60: return ZEB_PROCESS_II;
    case 1: case 47: case 48: case 55: case 62: return ZEB_PROCESS_FF;
    default: return ZEB_PROCESS_INVALID;
    }
}

} // namespace

ZEB_MIRADONTE_PROCESS_MODEL::ZEB_MIRADONTE_PROCESS_MODEL(dat_timing_models timing_model,
                                                         DEV_TIMING_MODEL_ENUM timing_corner)
    : ZEB_PROCESS_MODEL_BODY(timing_model, timing_corner)
{
    // For DAT_INVALID_MODEL the fields stay as the base constructor left them.
    if (timing_model != DAT_INVALID_MODEL) translate_dat_to_zeb(timing_model, timing_corner);
}

ZEB_MIRADONTE_PROCESS_MODEL::~ZEB_MIRADONTE_PROCESS_MODEL() = default;

void ZEB_MIRADONTE_PROCESS_MODEL::translate_dat_to_zeb(dat_timing_models timing_model,
                                                       DEV_TIMING_MODEL_ENUM timing_corner)
{
    m_voltage = convert_dat_voltage(timing_corner);
    if (m_voltage == ZEB_VOLTAGE_VID3A || m_voltage == ZEB_VOLTAGE_VID3B) m_voltage = ZEB_VOLTAGE_VID3;
    m_corner = convert_dat_corner(timing_model);
    m_temperature = convert_dat_temperature(timing_corner);
    if (m_temperature == ZEB_TEMPERATURE_110C) m_temperature = ZEB_TEMPERATURE_125C;
    m_process = miradonte_process_of(get_speed(DEV_SPEED_INVALID));
    finish_translation(timing_model, timing_corner, DEV_SPEED_INVALID, ZEB_MIRADONTE_PROCESS_MODEL_SOURCE);
}
