#pragma once
// Legal-default rules of the pins: values that are legal for the device
// where neither the netlist nor the user gives one. The pin kinds answer some
// of their settings with them, and the legal-default pins fall back to them.
// The rules read the pin through its virtual operations, except that the
// "user" values of virtual and netlist-backed pins are read from what the
// pin itself holds, so that a legal-default pin asking a rule sees its own
// settings and not its defaults. Families 15 and 47 and family 45 are
// known; a family-dependent rule ends in the internal error "Unknown family"
// for any other.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"

#include <string>

class PAK_EXPORT PAK_VALID_PIN {
public:
    PAK_VALID_PIN() = delete;

    // ---- family rules ----------------------------------------------------
    // The values of all configuration bits: (768, 768) or (255, 255) in the
    // families 8, 12, 19 and 50 (by the standard's voltage), else
    // 2^n - 1 for the pad's bit counts n (pad integers 30 and 31).
    static PAK_INT_PAIR get_all_bits(const PAK_PIN* pin);
    static int get_kicker_delay_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_linearization_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_rt_bit_settings(const PAK_PIN* pin);
    static PAK_INT_PAIR get_slew_bit(const PAK_PIN* pin);
    static int get_termination(const PAK_PIN* pin);
    // Pad boolean 157 or 158.
    static bool is_hps_pin(const PAK_PIN* pin);

    // ---- legal defaults ---------------------------------------------------
    // The device's default I/O standard (pad table integer 3).
    static DEV_IO_STANDARD_ENUM get_io_standard(const PAK_PIN* pin);
    // The standard's default strength resolved, or 1 when the pin's own
    // output OCT is set above "off"; 0 when the standard has no default.
    static DEV_CURRENT_STRENGTH_ENUM get_current_strength(const PAK_PIN* pin);
    // "Off" except for a transceiver pin, which takes the standard's
    // default termination.
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance(const PAK_PIN* pin);
    // 0 when the pin's own strength is above the default, else the
    // standard's default termination or "off".
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance(const PAK_PIN* pin);
    // From the pin's own strength or OCT (at most one may be set), else the
    // standard's default termination or default strength; resolved against
    // the standard unless the pin is true differential.
    static PAK_DRIVE_STRENGTH get_drive_strength(const PAK_PIN* pin);
    static PAK_IO_DIRECTION_ENUM get_io_direction(const PAK_PIN* pin);
    // "C6750" on the top or bottom side, "C6650" on the left or right side,
    // "INVALID" without a side.
    static std::string get_cell_name(const PAK_PIN* pin);
    static std::string get_decoder_name(const PAK_PIN* pin);
    // The device's bit settings for the pin's resolved drive strength.
    static PAK_INT_PAIR get_bit_settings(const PAK_PIN* pin);
    static PAK_SLEW_CONTROL_ENUM get_slew_rate(const PAK_PIN* pin);
    // The global id of the first pad that can legally host the pin; all
    // ones when none can.
    static unsigned int get_location_index(const PAK_PIN* pin);
    static PAK_VOD_SELECT_ENUM get_vod(const PAK_PIN* pin);
    static PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis(const PAK_PIN* pin);
    // 0 after a one-time banner on the debug output.
    static PAK_DELAY_CHAIN_ENUM get_delay_chain(const PAK_PIN* pin);
    // The standard's default text; empty for the variables 1744 to 1747.
    static std::string get_board_model_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable);
    // "half vccio" (1724) or "half signal swing" (1725); for standard 108
    // the reference voltage in volts, or "vref" without one.
    static std::string get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                      bool flag);
    // Four fifths of the pin's I/O voltage, truncated.
    static int get_input_transition_time(const PAK_PIN* pin, bool flag);

    // What the pin itself holds: the member of a virtual pin, the netlist
    // answer of a netlist-backed pin, 0 for any other pin.
    static DEV_CURRENT_STRENGTH_ENUM get_user_current_strength(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_user_input_oct_impedance(const PAK_PIN* pin);
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM get_user_output_oct_impedance(const PAK_PIN* pin);
    static DEV_IO_STANDARD_ENUM get_user_io_standard(const PAK_PIN* pin);

    // Forgets that the delay-chain banners were shown. For tests only.
    static void reset_for_test();

private:
    friend class PAK_VALID_BCM_PIN;

    // Whether each delay-chain rule site has shown its banner.
    static bool s_delay_chain_banner_shown;
    static bool s_bcm_delay_chain_banner_shown;

    // The rules that PAK_VALID_BCM_PIN repeats under its own source path.
    static unsigned int location_index_rule(const PAK_PIN* pin, const char* source);
    static PAK_VOD_SELECT_ENUM vod_rule(const PAK_PIN* pin, const char* source);
    static PAK_PREEMPHASIS_SELECT_ENUM preemphasis_rule(const PAK_PIN* pin, const char* source);
    static std::string output_io_timing_rule(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable, const char* source);
    static int input_transition_time_rule(const PAK_PIN* pin, const char* source);
    static PAK_DELAY_CHAIN_ENUM delay_chain_rule(const PAK_PIN* pin, const char* source, int line, bool& banner_shown);
};
