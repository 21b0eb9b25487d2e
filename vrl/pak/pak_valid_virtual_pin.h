#pragma once
// The free-standing pin that answers every setting with a legal value:
// settings still unset fall back to the rules of PAK_VALID_PIN. Copies are
// copies of the settings, as for its base.
#include "vrl/pak/pak_export.h"
#include "vrl/pak/pak_virtual_pin.h"

class PAK_EXPORT PAK_VALID_VIRTUAL_PIN : public PAK_VIRTUAL_PIN {
public:
    PAK_VALID_VIRTUAL_PIN(const PAK_VALID_VIRTUAL_PIN& other) = default;
    PAK_VALID_VIRTUAL_PIN& operator=(const PAK_VALID_VIRTUAL_PIN& other) = default;

    DEV_IO_STANDARD_ENUM get_io_standard() const override;
    DEV_CURRENT_STRENGTH_ENUM get_current_strength() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const override;
    PAK_DRIVE_STRENGTH get_drive_strength() const override;
    PAK_IO_DIRECTION_ENUM get_io_direction() const override;
    // Kept unless empty (a pin without a pad keeps "INVALID").
    std::string get_cell_name() const override;
    std::string get_decoder_name() const override;
    PAK_INT_PAIR get_bit_settings() const override;
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override;
    PAK_INT_PAIR get_slew_bit() const override;
    unsigned int get_location_index() const override;
    PAK_VOD_SELECT_ENUM get_vod() const override;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override;
    int get_kicker_delay_bit() const override;
    int get_termination() const override;
    PAK_INT_PAIR get_linearization_bit() const override;
    PAK_INT_PAIR get_rt_bit_settings() const override;
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override;
    using PAK_VIRTUAL_PIN::get_board_model_parameter;
    // The stored value, else the standard's default (not case-converted).
    std::string get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool keep_case) const override;
    std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const override;
    int get_input_transition_time(bool second) const override;
    bool is_valid_pin() const override { return true; }

private:
    friend class PAK_ORACLE;

    explicit PAK_VALID_VIRTUAL_PIN(PAK_ORACLE* oracle);
    ~PAK_VALID_VIRTUAL_PIN() override;
};
