#pragma once
// When a legal-default pin keeps its base's answer. Pairs and transition
// times compare as signed values; the I/O standard and the location index
// as unsigned ones (so a standard of -1 counts as set).
#include "vrl/h/pak_pin_sys.h"

#include <string>

namespace pak_legal_default {

inline bool is_set(int value) { return value != -1; }
inline bool is_set(DEV_IO_STANDARD_ENUM value) { return static_cast<unsigned int>(value) > 1u; }
inline bool is_set_location(unsigned int value) { return value != DEV_ILLEGAL_GLOBAL_ID; }
// Both values set.
inline bool is_set(const PAK_INT_PAIR& bits) { return bits.first >= 1 && bits.second > 0; }
// Either value set.
inline bool is_any_set(const PAK_INT_PAIR& bits) { return bits.first > 0 || bits.second > 0; }
inline bool is_set(const PAK_DRIVE_STRENGTH& drive_strength)
{
    return drive_strength.m_current_strength != DEV_CURRENT_STRENGTH_INVALID &&
           drive_strength.m_oct_impedance != DEV_OCT_IMPEDANCE_MATCHING_INVALID;
}

} // namespace pak_legal_default
