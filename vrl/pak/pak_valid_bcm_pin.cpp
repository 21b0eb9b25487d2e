#include "vrl/pak/pak_valid_bcm_pin.h"

#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_valid_pin.h"
#include "vrl/pak/pak_wapl_util.h"

namespace {

const char* const SOURCE = "pak_valid_bcm_pin";

DEV_FAMILY_ENUM family_of(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, SOURCE);
    return pin->get_family();
}

} // namespace

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_all_bits(const PAK_PIN* pin) { return PAK_VALID_PIN::get_all_bits(pin); }

int PAK_VALID_BCM_PIN::get_kicker_delay_bit(const PAK_PIN* pin)
{
    if (family_of(pin) == DEV_FAMILY_KORVEL) return 0;
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_linearization_bit(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_linearization_bit(pin);
}

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_rt_bit_settings(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_rt_bit_settings(pin);
}

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_slew_bit(const PAK_PIN* pin) { return PAK_VALID_PIN::get_slew_bit(pin); }

int PAK_VALID_BCM_PIN::get_termination(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE || family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

bool PAK_VALID_BCM_PIN::is_hps_pin(const PAK_PIN* pin) { return PAK_VALID_PIN::is_hps_pin(pin); }

// ---- legal defaults -----------------------------------------------------------------

DEV_IO_STANDARD_ENUM PAK_VALID_BCM_PIN::get_io_standard(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_io_standard(pin);
}

DEV_CURRENT_STRENGTH_ENUM PAK_VALID_BCM_PIN::get_current_strength(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_current_strength(pin);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_BCM_PIN::get_input_oct_impedance(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_input_oct_impedance(pin);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_BCM_PIN::get_output_oct_impedance(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_output_oct_impedance(pin);
}

PAK_DRIVE_STRENGTH PAK_VALID_BCM_PIN::get_drive_strength(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_drive_strength(pin);
}

PAK_IO_DIRECTION_ENUM PAK_VALID_BCM_PIN::get_io_direction(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_io_direction(pin);
}

std::string PAK_VALID_BCM_PIN::get_cell_name(const PAK_PIN* pin) { return PAK_VALID_PIN::get_cell_name(pin); }

std::string PAK_VALID_BCM_PIN::get_decoder_name(const PAK_PIN* pin) { return PAK_VALID_PIN::get_decoder_name(pin); }

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_bit_settings(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, SOURCE);
    PAK_ORACLE* oracle = pin->get_oracle_object();
    if (!oracle->is_bcm_based_flow()) return PAK_VALID_PIN::get_bit_settings(pin);
    return PAK_WAPL_UTIL::get_drive_strength_bit_setting(*pin, oracle->get_family_enum());
}

PAK_SLEW_CONTROL_ENUM PAK_VALID_BCM_PIN::get_slew_rate(const PAK_PIN* pin) { return PAK_VALID_PIN::get_slew_rate(pin); }

unsigned int PAK_VALID_BCM_PIN::get_location_index(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::location_index_rule(pin, SOURCE);
}

PAK_VOD_SELECT_ENUM PAK_VALID_BCM_PIN::get_vod(const PAK_PIN* pin) { return PAK_VALID_PIN::vod_rule(pin, SOURCE); }

PAK_PREEMPHASIS_SELECT_ENUM PAK_VALID_BCM_PIN::get_preemphasis(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::preemphasis_rule(pin, SOURCE);
}

PAK_DELAY_CHAIN_ENUM PAK_VALID_BCM_PIN::get_delay_chain(const PAK_PIN* pin)
{
    static bool banner_shown = false;
    return PAK_VALID_PIN::delay_chain_rule(pin, SOURCE, __LINE__, banner_shown);
}

std::string PAK_VALID_BCM_PIN::get_board_model_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable)
{
    return PAK_VALID_PIN::get_board_model_parameter(pin, variable);
}

std::string PAK_VALID_BCM_PIN::get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                              bool)
{
    return PAK_VALID_PIN::output_io_timing_rule(pin, variable, SOURCE);
}

int PAK_VALID_BCM_PIN::get_input_transition_time(const PAK_PIN* pin, bool)
{
    return PAK_VALID_PIN::input_transition_time_rule(pin, SOURCE);
}

DEV_CURRENT_STRENGTH_ENUM PAK_VALID_BCM_PIN::get_user_current_strength(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_user_current_strength(pin);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_BCM_PIN::get_user_input_oct_impedance(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_user_input_oct_impedance(pin);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_BCM_PIN::get_user_output_oct_impedance(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_user_output_oct_impedance(pin);
}

DEV_IO_STANDARD_ENUM PAK_VALID_BCM_PIN::get_user_io_standard(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::get_user_io_standard(pin);
}
