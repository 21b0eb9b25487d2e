/*
 * Supplies default pin settings for the bit-model flow, mostly by calling the shared rules of
 * PAK_VALID_PIN with this class's own source tag, so that a failed check names the class that was
 * asked. The functions are static and hide the base versions rather than override them, so the
 * class named at the call decides which set runs. Only the kicker delay, the termination and the
 * bit settings have logic here.
 */
#include "vrl/pak/pak_valid_bcm_pin.h"

#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_valid_pin.h"
#include "vrl/pak/pak_wapl_util.h"

namespace {

const char* const PAK_VALID_BCM_PIN_SOURCE = "pak_valid_bcm_pin";

DEV_FAMILY_ENUM pak_valid_bcm_pin_family_of(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_BCM_PIN_SOURCE);
    return pin->get_family();
}

} // namespace

int PAK_VALID_BCM_PIN::get_kicker_delay_bit(const PAK_PIN* pin)
{
    // Both Miradonte families end in the internal error here, whereas the base rule returns -1 for
    // them.
    if (pak_valid_bcm_pin_family_of(pin) == DEV_FAMILY_KORVEL) return 0;
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_BCM_PIN_SOURCE);
}

int PAK_VALID_BCM_PIN::get_termination(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = pak_valid_bcm_pin_family_of(pin);
    if (family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE || family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_BCM_PIN_SOURCE);
}

// ---- legal defaults -----------------------------------------------------------------

PAK_INT_PAIR PAK_VALID_BCM_PIN::get_bit_settings(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_BCM_PIN_SOURCE);
    PAK_ORACLE* oracle = pin->get_oracle_object();
    // The oracle, not the pin, picks the flow; outside it the base lookup and its own asserts
    // apply.
    if (!oracle->is_bcm_based_flow()) return PAK_VALID_PIN::get_bit_settings(pin);
    return PAK_WAPL_UTIL::get_drive_strength_bit_setting(*pin, oracle->get_family_enum());
}

unsigned int PAK_VALID_BCM_PIN::get_location_index(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::location_index_rule(pin, PAK_VALID_BCM_PIN_SOURCE);
}

PAK_VOD_SELECT_ENUM PAK_VALID_BCM_PIN::get_vod(const PAK_PIN* pin) { return PAK_VALID_PIN::vod_rule(pin, PAK_VALID_BCM_PIN_SOURCE); }

PAK_PREEMPHASIS_SELECT_ENUM PAK_VALID_BCM_PIN::get_preemphasis(const PAK_PIN* pin)
{
    return PAK_VALID_PIN::preemphasis_rule(pin, PAK_VALID_BCM_PIN_SOURCE);
}

PAK_DELAY_CHAIN_ENUM PAK_VALID_BCM_PIN::get_delay_chain(const PAK_PIN* pin)
{
    // __LINE__ expands here, so the one-time warning carries this call's position and not that of
    // the shared rule.
    return PAK_VALID_PIN::delay_chain_rule(pin, PAK_VALID_BCM_PIN_SOURCE, __LINE__, PAK_VALID_PIN::s_bcm_delay_chain_banner_shown);
}

std::string PAK_VALID_BCM_PIN::get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                              bool)
{
    return PAK_VALID_PIN::output_io_timing_rule(pin, variable, PAK_VALID_BCM_PIN_SOURCE);
}

int PAK_VALID_BCM_PIN::get_input_transition_time(const PAK_PIN* pin, bool)
{
    return PAK_VALID_PIN::input_transition_time_rule(pin, PAK_VALID_BCM_PIN_SOURCE);
}

