/*
 * Reads a ZEB_VALUE from text, compares two and prints one, leaving number parsing and SPICE
 * formatting to ZEB_VALUE_UTILS.
 */
#include "vrl/zeb/zeb_value.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_value_utils.h"

namespace {
const char* const SOURCE = "vrl/zeb/zeb_value_utils";
}

ZEB_VALUE::ZEB_VALUE(const std::string& text) : ZEB_VALUE(ZEB_VALUE_UTILS::translate(text)) {}

bool ZEB_VALUE::operator==(const ZEB_VALUE& other) const
{
    if (m_type != other.m_type) return false;
    // Two INVALID values are equal even when malformed texts left different numbers in them.
    return m_type != DOUBLE || m_double == other.m_double;
}

std::string ZEB_VALUE::stringify() const
{
    switch (m_type) {
    case INVALID: return "INVALID";
    case OPEN: return "OPEN";
    case SHORT: return "SHORT";
    case DOUBLE: return ZEB_VALUE_UTILS::number_to_spice(m_double);
    case TRACK_HALF_VCCIO: return "HALF VCCIO";
    case TRACK_FULL_VCCIO: return "VCCIO";
    case TRACK_HALF_SIGNAL_SWING: return "HALF SIGNAL SWING";
    default: break;
    }
    // DRIVE_STRENGTH_MATCHING ends here too.
    ZEB_INTERNAL_ERROR("Illegal value for circuit element", SOURCE);
}
