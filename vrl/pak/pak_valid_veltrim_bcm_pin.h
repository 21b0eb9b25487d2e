#pragma once
// The configuration-bit pin that answers every setting with a legal value:
// where the model gives none (an unset value), it falls back to the rules
// of PAK_VALID_PIN or PAK_VALID_BCM_PIN.
#include "vrl/pak/pak_export.h"
#include "vrl/pak/pak_veltrim_bcm_pin.h"

class PAK_EXPORT PAK_VALID_VELTRIM_BCM_PIN : public PAK_VELTRIM_BCM_PIN {
public:
    DEV_IO_STANDARD_ENUM get_io_standard() const override;
    DEV_CURRENT_STRENGTH_ENUM get_current_strength() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const override;
    PAK_DRIVE_STRENGTH get_drive_strength() const override;
    PAK_IO_DIRECTION_ENUM get_io_direction() const override;
    std::string get_cell_name() const override;
    std::string get_decoder_name() const override;
    PAK_INT_PAIR get_bit_settings() const override;
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override;
    // Kept when either bit is above 0.
    PAK_INT_PAIR get_slew_bit() const override;
    unsigned int get_location_index() const override;
    PAK_VOD_SELECT_ENUM get_vod() const override;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override;
    int get_kicker_delay_bit() const override;
    int get_termination() const override;
    // Kept when either bit is above 0.
    PAK_INT_PAIR get_linearization_bit() const override;
    PAK_INT_PAIR get_rt_bit_settings() const override;
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override;
    std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const override;
    int get_input_transition_time(bool rising) const override;
    bool is_valid_pin() const override { return true; }

private:
    friend class PAK_ORACLE;

    PAK_VALID_VELTRIM_BCM_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle);
    ~PAK_VALID_VELTRIM_BCM_PIN() override;
};
