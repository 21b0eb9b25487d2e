#include "vrl/pak/pak_valid_veltrim_hep_pin.h"

#include "vrl/pak/pak_legal_default.h"
#include "vrl/pak/pak_valid_pin.h"

using namespace pak_legal_default;

PAK_VALID_VELTRIM_HEP_PIN::PAK_VALID_VELTRIM_HEP_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle)
    : PAK_VELTRIM_HEP_PIN(atom, oracle)
{
}

PAK_VALID_VELTRIM_HEP_PIN::~PAK_VALID_VELTRIM_HEP_PIN() = default;

DEV_IO_STANDARD_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_io_standard() const
{
    DEV_IO_STANDARD_ENUM value = PAK_VELTRIM_HEP_PIN::get_io_standard();
    return is_set(value) ? value : PAK_VALID_PIN::get_io_standard(this);
}

DEV_CURRENT_STRENGTH_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_current_strength() const
{
    DEV_CURRENT_STRENGTH_ENUM value = PAK_VELTRIM_HEP_PIN::get_current_strength();
    return value != DEV_CURRENT_STRENGTH_INVALID ? value : PAK_VALID_PIN::get_current_strength(this);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_input_oct_impedance() const
{
    DEV_OCT_IMPEDANCE_MATCHING_ENUM value = PAK_VELTRIM_HEP_PIN::get_input_oct_impedance();
    return value != DEV_OCT_IMPEDANCE_MATCHING_INVALID ? value : PAK_VALID_PIN::get_input_oct_impedance(this);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_output_oct_impedance() const
{
    DEV_OCT_IMPEDANCE_MATCHING_ENUM value = PAK_VELTRIM_HEP_PIN::get_output_oct_impedance();
    return value != DEV_OCT_IMPEDANCE_MATCHING_INVALID ? value : PAK_VALID_PIN::get_output_oct_impedance(this);
}

PAK_DRIVE_STRENGTH PAK_VALID_VELTRIM_HEP_PIN::get_drive_strength() const
{
    PAK_DRIVE_STRENGTH value = PAK_VELTRIM_HEP_PIN::get_drive_strength();
    return is_set(value) ? value : PAK_VALID_PIN::get_drive_strength(this);
}

PAK_IO_DIRECTION_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_io_direction() const
{
    PAK_IO_DIRECTION_ENUM value = PAK_VELTRIM_HEP_PIN::get_io_direction();
    return is_set(value) ? value : PAK_VALID_PIN::get_io_direction(this);
}

std::string PAK_VALID_VELTRIM_HEP_PIN::get_cell_name() const
{
    std::string value = PAK_VELTRIM_HEP_PIN::get_cell_name();
    return value != "INVALID" ? value : PAK_VALID_PIN::get_cell_name(this);
}

std::string PAK_VALID_VELTRIM_HEP_PIN::get_decoder_name() const
{
    std::string value = PAK_VELTRIM_HEP_PIN::get_decoder_name();
    return value != "INVALID" ? value : PAK_VALID_PIN::get_decoder_name(this);
}

PAK_INT_PAIR PAK_VALID_VELTRIM_HEP_PIN::get_bit_settings() const
{
    PAK_INT_PAIR value = PAK_VELTRIM_HEP_PIN::get_bit_settings();
    return is_set(value) ? value : PAK_VALID_PIN::get_bit_settings(this);
}

PAK_SLEW_CONTROL_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_slew_rate() const
{
    PAK_SLEW_CONTROL_ENUM value = PAK_VELTRIM_HEP_PIN::get_slew_rate();
    return is_set(value) ? value : PAK_VALID_PIN::get_slew_rate(this);
}

PAK_INT_PAIR PAK_VALID_VELTRIM_HEP_PIN::get_slew_bit() const
{
    PAK_INT_PAIR value = PAK_VELTRIM_HEP_PIN::get_slew_bit();
    return is_set(value) ? value : PAK_VALID_PIN::get_slew_bit(this);
}

unsigned int PAK_VALID_VELTRIM_HEP_PIN::get_location_index() const
{
    unsigned int value = PAK_VELTRIM_HEP_PIN::get_location_index();
    return is_set_location(value) ? value : PAK_VALID_PIN::get_location_index(this);
}

PAK_VOD_SELECT_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_vod() const
{
    PAK_VOD_SELECT_ENUM value = PAK_VELTRIM_HEP_PIN::get_vod();
    return is_set(value) ? value : PAK_VALID_PIN::get_vod(this);
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_preemphasis() const
{
    PAK_PREEMPHASIS_SELECT_ENUM value = PAK_VELTRIM_HEP_PIN::get_preemphasis();
    return is_set(value) ? value : PAK_VALID_PIN::get_preemphasis(this);
}

int PAK_VALID_VELTRIM_HEP_PIN::get_kicker_delay_bit() const
{
    int value = PAK_VELTRIM_HEP_PIN::get_kicker_delay_bit();
    return is_set(value) ? value : PAK_VALID_PIN::get_kicker_delay_bit(this);
}

int PAK_VALID_VELTRIM_HEP_PIN::get_termination() const
{
    int value = PAK_VELTRIM_HEP_PIN::get_termination();
    return is_set(value) ? value : PAK_VALID_PIN::get_termination(this);
}

PAK_INT_PAIR PAK_VALID_VELTRIM_HEP_PIN::get_linearization_bit() const
{
    PAK_INT_PAIR value = PAK_VELTRIM_HEP_PIN::get_linearization_bit();
    return is_set(value) ? value : PAK_VALID_PIN::get_linearization_bit(this);
}

PAK_INT_PAIR PAK_VALID_VELTRIM_HEP_PIN::get_rt_bit_settings() const
{
    PAK_INT_PAIR value = PAK_VELTRIM_HEP_PIN::get_rt_bit_settings();
    return is_set(value) ? value : PAK_VALID_PIN::get_rt_bit_settings(this);
}

PAK_DELAY_CHAIN_ENUM PAK_VALID_VELTRIM_HEP_PIN::get_delay_chain() const
{
    PAK_DELAY_CHAIN_ENUM value = PAK_VELTRIM_HEP_PIN::get_delay_chain();
    return is_set(value) ? value : PAK_VALID_PIN::get_delay_chain(this);
}

std::string PAK_VALID_VELTRIM_HEP_PIN::get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable,
                                                                      bool second) const
{
    std::string value = PAK_VELTRIM_HEP_PIN::get_output_io_timing_parameter(variable, second);
    return !value.empty() ? value : PAK_VALID_PIN::get_output_io_timing_parameter(this, variable, second);
}

int PAK_VALID_VELTRIM_HEP_PIN::get_input_transition_time(bool rising) const
{
    int value = PAK_VELTRIM_HEP_PIN::get_input_transition_time(rising);
    return value > 0 ? value : PAK_VALID_PIN::get_input_transition_time(this, rising);
}
