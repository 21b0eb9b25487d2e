/*
 * Keeps explicit false values apart from bits without one, although get_rpi_bit reads both as
 * false.
 */
#include "vlg_wapl/wapl_rpi.h"

void WAPL_RPI::set_rpi_bit(int bit, bool value, bool keep_existing)
{
    if (keep_existing) m_bits.emplace(bit, value);
    else m_bits[bit] = value;
}

bool WAPL_RPI::get_rpi_bit(int bit) const
{
    const auto found = m_bits.find(bit);
    return found != m_bits.end() && found->second;
}
