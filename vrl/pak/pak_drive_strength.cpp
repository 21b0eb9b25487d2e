/*
 * Implements the pair of current strength and termination so that giving one of them alone sets
 * the other to its neutral value. The one-argument assignments and comparisons follow that same
 * rule, while the two-argument constructor stores both values as given, without checking the
 * combination.
 */
#include "vrl/pak/pak_drive_strength.h"

PAK_DRIVE_STRENGTH::PAK_DRIVE_STRENGTH()
    : m_current_strength(DEV_CURRENT_STRENGTH_INVALID), m_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_INVALID)
{
}

PAK_DRIVE_STRENGTH::PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_ENUM current_strength,
                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance)
    : m_current_strength(current_strength), m_oct_impedance(oct_impedance)
{
}

PAK_DRIVE_STRENGTH::PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_ENUM current_strength)
    : m_current_strength(current_strength), m_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_OFF)
{
}

PAK_DRIVE_STRENGTH::PAK_DRIVE_STRENGTH(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance)
    : m_current_strength(DEV_CURRENT_STRENGTH_DEFAULT), m_oct_impedance(oct_impedance)
{
}

PAK_DRIVE_STRENGTH::~PAK_DRIVE_STRENGTH() = default;

// Overwrites both fields by way of the one-argument constructor, so an earlier OCT setting is
// lost.
PAK_DRIVE_STRENGTH& PAK_DRIVE_STRENGTH::operator=(DEV_CURRENT_STRENGTH_ENUM current_strength)
{
    *this = PAK_DRIVE_STRENGTH(current_strength);
    return *this;
}

PAK_DRIVE_STRENGTH& PAK_DRIVE_STRENGTH::operator=(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance)
{
    *this = PAK_DRIVE_STRENGTH(oct_impedance);
    return *this;
}

// A default-made value equals no strength here, since its OCT field holds invalid, not off.
bool PAK_DRIVE_STRENGTH::operator==(DEV_CURRENT_STRENGTH_ENUM current_strength) const
{
    return m_current_strength == current_strength && m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF;
}

bool PAK_DRIVE_STRENGTH::operator==(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance) const
{
    return m_current_strength == DEV_CURRENT_STRENGTH_DEFAULT && m_oct_impedance == oct_impedance;
}
