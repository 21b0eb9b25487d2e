#include "vrl/pak/pak_valid_bcm_pin.h"

#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_valid_pin.h"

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
