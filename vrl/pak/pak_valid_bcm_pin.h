#pragma once
// The legal-default rules of pins read from the configuration-bit model:
// those of PAK_VALID_PIN, but the kicker-delay bit (0, family 45 only) and
// the termination, which report under this class's own name.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"

class PAK_EXPORT PAK_VALID_BCM_PIN {
public:
    PAK_VALID_BCM_PIN() = delete;

    static PAK_INT_PAIR get_all_bits(const PAK_PIN* pin);
    static int get_kicker_delay_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_linearization_bit(const PAK_PIN* pin);
    static PAK_INT_PAIR get_rt_bit_settings(const PAK_PIN* pin);
    static PAK_INT_PAIR get_slew_bit(const PAK_PIN* pin);
    static int get_termination(const PAK_PIN* pin);
    static bool is_hps_pin(const PAK_PIN* pin);
};
