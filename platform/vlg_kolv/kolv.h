#pragma once
// String translators of the device enumerations: debug names (as debug
// output and descriptions spell them, "LVDS", "1_8V"), user names (as a
// person reads them, "LVDS", "1.8 V") and the way back. Getters answer null
// for a value outside the enumeration; the by-string lookups answer the
// enumeration's invalid value (0) for a name they do not know, and accept
// debug names, user names and plain numbers. Parts and devices are named by
// the part catalog.
#include "vlg_dev/dev_enums.h"

#define KOLV_DECLARE_TRANSLATOR(TYPE, NAME)                                                                         \
    const char* kolv_get_debug_string(TYPE value);                                                                  \
    const char* kolv_get_user_string(TYPE value);                                                                   \
    TYPE kolv_get_dev_##NAME##_enum_by_string(const char* name);                                                    \
    bool kolv_exists_dev_##NAME##_enum_by_string(const char* name);                                                 \
    bool kolv_is_valid_dev_##NAME##_enum(TYPE value);

KOLV_DECLARE_TRANSLATOR(DEV_FAMILY_ENUM, family)
KOLV_DECLARE_TRANSLATOR(DEV_PART_ENUM, part)
KOLV_DECLARE_TRANSLATOR(DEV_DEVICE_ENUM, device)
KOLV_DECLARE_TRANSLATOR(DEV_ELEMENT_ENUM, element)
KOLV_DECLARE_TRANSLATOR(DEV_LOCATION_ENUM, location)
KOLV_DECLARE_TRANSLATOR(DEV_PHYS_IMPL_ENUM, phys_impl)
KOLV_DECLARE_TRANSLATOR(DEV_IO_STANDARD_ENUM, io_standard)
KOLV_DECLARE_TRANSLATOR(DEV_VOLTAGE_ENUM, voltage)
KOLV_DECLARE_TRANSLATOR(DEV_CURRENT_STRENGTH_ENUM, current_strength)
KOLV_DECLARE_TRANSLATOR(DEV_OCT_IMPEDANCE_MATCHING_ENUM, oct_impedance_matching)
KOLV_DECLARE_TRANSLATOR(DEV_OUTPUT_DUTY_CYCLE_ENUM, output_duty_cycle)
KOLV_DECLARE_TRANSLATOR(DEV_SPEED_ENUM, speed)
KOLV_DECLARE_TRANSLATOR(DEV_TIMING_MODEL_ENUM, timing_model)
KOLV_DECLARE_TRANSLATOR(DEV_TEMPERATURE_ENUM, temperature)
KOLV_DECLARE_TRANSLATOR(DEV_GRADE_REVISION_ENUM, grade_revision)
KOLV_DECLARE_TRANSLATOR(DEV_DIRECTION_ENUM, direction)
KOLV_DECLARE_TRANSLATOR(DEV_IO_RULE_ENUM, io_rule)
KOLV_DECLARE_TRANSLATOR(DEV_IO_RULE_CATEGORY_ENUM, io_rule_category)
KOLV_DECLARE_TRANSLATOR(DEV_IO_RULE_SEVERITY_ENUM, io_rule_severity)
KOLV_DECLARE_TRANSLATOR(DEV_IO_RULE_AREA_ENUM, io_rule_area)
KOLV_DECLARE_TRANSLATOR(DEV_IO_RULE_STATUS_ENUM, io_rule_status)
KOLV_DECLARE_TRANSLATOR(DEV_FAMILY_TRAIT_ENUM, family_trait)
KOLV_DECLARE_TRANSLATOR(DEV_DEVICE_TRAIT_ENUM, device_trait)
KOLV_DECLARE_TRANSLATOR(DEV_PART_TRAIT_ENUM, part_trait)

#undef KOLV_DECLARE_TRANSLATOR

// The same translators as members of one process-wide object, for callers
// that hold a translator.
class KOLV_TRANSLATOR {
public:
    static KOLV_TRANSLATOR* get_instance();

#define KOLV_DECLARE_MEMBERS(TYPE, NAME)                                                                            \
    const char* get_debug_string(TYPE value) const { return kolv_get_debug_string(value); }                        \
    const char* get_user_string(TYPE value) const { return kolv_get_user_string(value); }                          \
    TYPE get_dev_##NAME##_enum_by_string(const char* name) const { return kolv_get_dev_##NAME##_enum_by_string(name); } \
    bool exists_dev_##NAME##_enum_by_string(const char* name) const                                                  \
    {                                                                                                               \
        return kolv_exists_dev_##NAME##_enum_by_string(name);                                                       \
    }                                                                                                               \
    bool is_valid_dev_##NAME##_enum(TYPE value) const { return kolv_is_valid_dev_##NAME##_enum(value); }

    KOLV_DECLARE_MEMBERS(DEV_FAMILY_ENUM, family)
    KOLV_DECLARE_MEMBERS(DEV_PART_ENUM, part)
    KOLV_DECLARE_MEMBERS(DEV_DEVICE_ENUM, device)
    KOLV_DECLARE_MEMBERS(DEV_ELEMENT_ENUM, element)
    KOLV_DECLARE_MEMBERS(DEV_PHYS_IMPL_ENUM, phys_impl)
    KOLV_DECLARE_MEMBERS(DEV_IO_STANDARD_ENUM, io_standard)
    KOLV_DECLARE_MEMBERS(DEV_VOLTAGE_ENUM, voltage)
    KOLV_DECLARE_MEMBERS(DEV_CURRENT_STRENGTH_ENUM, current_strength)
    KOLV_DECLARE_MEMBERS(DEV_OCT_IMPEDANCE_MATCHING_ENUM, oct_impedance_matching)
    KOLV_DECLARE_MEMBERS(DEV_SPEED_ENUM, speed)
    KOLV_DECLARE_MEMBERS(DEV_TIMING_MODEL_ENUM, timing_model)

#undef KOLV_DECLARE_MEMBERS
};
