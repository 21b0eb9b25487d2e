#pragma once
// The legal-default rules of pins read from the configuration-bit model:
// those of PAK_VALID_PIN, except the kicker-delay bit (0, family 45 only),
// the bit settings (from the configuration-bit model when the oracle runs
// that flow) and the delay-chain banner, which is this class's own. Rules
// that it repeats report under this class's own source path.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"

#include <string>

class PAK_EXPORT PAK_VALID_BCM_PIN {
public:
    PAK_VALID_BCM_PIN() = delete;

    // ---- family rules ----------------------------------------------------
    static PAK_INT_PAIR get_all_bits(const PAK_PIN* pin);
    static int get_kicker_delay_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_linearization_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_rt_bit_settings(const PAK_PIN* pin);
    static PAK_INT_PAIR get_slew_bit(const PAK_PIN* pin);
    static int get_termination(const PAK_PIN* pin);
    static bool is_hps_pin(const PAK_PIN* pin);

    // ---- legal defaults (see PAK_VALID_PIN) --------------------------------
    static DEV_IO_STANDARD_ENUM get_io_standard(const PAK_PIN* pin);
    static DEV_CURRENT_STRENGTH_ENUM get_current_strength(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance(const PAK_PIN* pin);
    static PAK_DRIVE_STRENGTH get_drive_strength(const PAK_PIN* pin);
    static PAK_IO_DIRECTION_ENUM get_io_direction(const PAK_PIN* pin);
    static std::string get_cell_name(const PAK_PIN* pin);
    static std::string get_decoder_name(const PAK_PIN* pin);
    // The configuration-bit model's drive-strength bits when the oracle
    // runs that flow, else the PAK_VALID_PIN rule.
    static PAK_INT_PAIR get_bit_settings(const PAK_PIN* pin);
    static PAK_SLEW_CONTROL_ENUM get_slew_rate(const PAK_PIN* pin);
    static unsigned int get_location_index(const PAK_PIN* pin);
    static PAK_VOD_SELECT_ENUM get_vod(const PAK_PIN* pin);
    static PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis(const PAK_PIN* pin);
    static PAK_DELAY_CHAIN_ENUM get_delay_chain(const PAK_PIN* pin);
    static std::string get_board_model_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable);
    static std::string get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                      bool flag);
    static int get_input_transition_time(const PAK_PIN* pin, bool flag);
    static DEV_CURRENT_STRENGTH_ENUM get_user_current_strength(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_user_input_oct_impedance(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_user_output_oct_impedance(const PAK_PIN* pin);
    static DEV_IO_STANDARD_ENUM get_user_io_standard(const PAK_PIN* pin);
};
