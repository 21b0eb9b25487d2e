/*
 * Turns the type, edge, enable and eye-diagram flags of a set-up into the key of its stored
 * waveform; a type without a case gets the invalid key.
 */
#include "vrl/zeb/zeb_simulation_setup.h"

ZEB_WAVEFORM_DATA_ENUM ZEB_SIMULATION_SETUP::get_waveform_enum() const
{
    switch (m_type) {
    case ZEB_SIMULATION_TYPE_AIOT: return m_rise ? ZEB_WAVEFORM_DATA_RISE : ZEB_WAVEFORM_DATA_FALL;
    case ZEB_SIMULATION_TYPE_OUTPUT_ENABLE:
        if (m_enable) return m_rise ? ZEB_WAVEFORM_DATA_ENABLE_RISE : ZEB_WAVEFORM_DATA_ENABLE_FALL;
        // A disable's rising output is the falling disable waveform.
        return m_rise ? ZEB_WAVEFORM_DATA_DISABLE_FALL : ZEB_WAVEFORM_DATA_DISABLE_RISE;
    case ZEB_SIMULATION_TYPE_AIOP: return m_rise ? ZEB_WAVEFORM_DATA_POWER_RISE : ZEB_WAVEFORM_DATA_POWER_FALL;
    // For this sweep the edge flag picks a device side: rise, the default, gives the pulldown key
    // and fall the pullup key.
    case ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP: return m_rise ? ZEB_WAVEFORM_DATA_IBIS_PULLDOWN : ZEB_WAVEFORM_DATA_IBIS_PULLUP;
    case ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP:
    case ZEB_SIMULATION_TYPE_PARALLEL_OCT: return ZEB_WAVEFORM_DATA_IBIS_PWR_GND;
    case ZEB_SIMULATION_TYPE_EYE_DIAGRAM:
        // The far-end flag counts only in this branch; otherwise the edge alone picks the key.
        if (m_for_eye_diagram_waveform)
            return m_eye_diagram_far_end ? ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FAR_END : ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FPGA_PIN;
        return m_rise ? ZEB_WAVEFORM_DATA_EYE_DIAGRAM_RISE : ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FALL;
    default: return ZEB_WAVEFORM_DATA_INVALID;
    }
}
