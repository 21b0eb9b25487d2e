#pragma once
// A pin's output drive: a current strength and an on-chip series
// termination, of which at most one is meant to differ from its neutral
// value (DEV_CURRENT_STRENGTH_DEFAULT, DEV_OCT_IMPEDANCE_MATCHING_OFF). Both
// are 0 (invalid) in a default-made value. The pins and the drive-strength
// resolver read and write the two fields directly.
#include "vlg_dev/dev_enums.h"
#include "vrl/pak/pak_export.h"

class PAK_EXPORT PAK_DRIVE_STRENGTH {
public:
    PAK_DRIVE_STRENGTH();
    PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_ENUM current_strength, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance);
    // The strength with OCT off.
    PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_ENUM current_strength);
    // The OCT with the default strength.
    PAK_DRIVE_STRENGTH(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance);
    ~PAK_DRIVE_STRENGTH();

    PAK_DRIVE_STRENGTH(const PAK_DRIVE_STRENGTH& other) = default;
    PAK_DRIVE_STRENGTH& operator=(const PAK_DRIVE_STRENGTH& other) = default;
    PAK_DRIVE_STRENGTH& operator=(DEV_CURRENT_STRENGTH_ENUM current_strength);
    PAK_DRIVE_STRENGTH& operator=(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance);

    // True for that strength with OCT off.
    bool operator==(DEV_CURRENT_STRENGTH_ENUM current_strength) const;
    // True for that OCT with the default strength.
    bool operator==(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct_impedance) const;

    DEV_CURRENT_STRENGTH_ENUM m_current_strength;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM m_oct_impedance;
};
