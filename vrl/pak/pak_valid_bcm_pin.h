#pragma once
// The legal-default rules of pins read from the configuration-bit model:
// those of PAK_VALID_PIN (inherited), except the kicker-delay bit (0, family 45 only),
// the bit settings (from the configuration-bit model when the oracle runs
// that flow) and the delay-chain banner, which is this class's own. Rules
// that it repeats report under this class's own source path.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_valid_pin.h"
#include "vrl/pak/pak_export.h"

#include <string>

class PAK_EXPORT PAK_VALID_BCM_PIN : public PAK_VALID_PIN {
public:
    PAK_VALID_BCM_PIN() = delete;

    static int get_kicker_delay_bit(const PAK_PIN* pin);
    static int get_termination(const PAK_PIN* pin);

    // The configuration-bit model's drive-strength bits when the oracle
    // runs that flow, else the PAK_VALID_PIN rule.
    static PAK_INT_PAIR get_bit_settings(const PAK_PIN* pin);
    static unsigned int get_location_index(const PAK_PIN* pin);
    static PAK_VOD_SELECT_ENUM get_vod(const PAK_PIN* pin);
    static PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis(const PAK_PIN* pin);
    static PAK_DELAY_CHAIN_ENUM get_delay_chain(const PAK_PIN* pin);
    static std::string get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                      bool flag);
    static int get_input_transition_time(const PAK_PIN* pin, bool flag);
};
