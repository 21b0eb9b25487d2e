#pragma once
// Legal-default rules of the pins: values that depend only on the device
// family and the pin's pad and I/O standard data. The pin kinds answer some
// of their settings with them, and the legal-default pins fall back to them.
// Families 15 and 47 and family 45 are known; a family-dependent rule ends
// in the internal error "Unknown family" for any other.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"

class PAK_EXPORT PAK_VALID_PIN {
public:
    PAK_VALID_PIN() = delete;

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
};
