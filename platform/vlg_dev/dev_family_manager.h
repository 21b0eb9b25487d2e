#pragma once
// The device families: base family, traits, technology-migration families,
// typical part and device-database location, read from "families.json" in
// the description folder on first use. A family the table does not describe
// has no traits and is its own base. A DEV_FAMILY_MANAGER is a cheap handle
// onto the one process-wide table; any thread may ask.
#include "vlg_dev/dev_enums.h"

#include <string>
#include <vector>

class DEV_FAMILY_MANAGER {
public:
    bool test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const;
    // DEV_FAMILY_INVALID for the invalid family.
    DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family) const;
    std::vector<DEV_FAMILY_ENUM> get_tech_migration_families_of(DEV_FAMILY_ENUM family) const;
    // The family's device-database file; empty for the invalid family.
    std::string get_vlg_fullpath_of(DEV_FAMILY_ENUM family) const;
    // The part a family uses when no part is named; DEV_PART_INVALID when
    // the family names none or the part is unknown.
    DEV_PART_ENUM get_typical_part_of(DEV_FAMILY_ENUM family) const;
    std::vector<DEV_FAMILY_TRAIT_ENUM> get_traits_of(DEV_FAMILY_ENUM family) const;
    bool is_described(DEV_FAMILY_ENUM family) const;
    // The families the table describes, ascending.
    std::vector<DEV_FAMILY_ENUM> get_described_families() const;

    // Forgets the table; the next query reads it again. For tests only.
    static void reset_for_test();
    // Sets or clears a trait of a family until reset_for_test. For tests only.
    static void set_trait_for_test(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait, bool on);
};
