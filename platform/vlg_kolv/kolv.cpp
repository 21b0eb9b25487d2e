#include "vlg_kolv/kolv.h"

#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_part_manager.h"

namespace {

template <typename T>
T by_string(DEV_ENUM_KIND kind, const char* name, T none)
{
    if (name == nullptr) return none;
    int v = dev_enum_table(kind).find(name);
    return v >= 0 ? static_cast<T>(v) : none;
}

} // namespace

#define KOLV_DEFINE_TRANSLATOR(TYPE, NAME, KIND, NONE)                                                              \
    const char* kolv_get_debug_string(TYPE value) { return dev_enum_table(KIND).get_debug_string(value); }          \
    const char* kolv_get_user_string(TYPE value) { return dev_enum_table(KIND).get_user_string(value); }            \
    TYPE kolv_get_dev_##NAME##_enum_by_string(const char* name) { return by_string<TYPE>(KIND, name, NONE); }      \
    bool kolv_exists_dev_##NAME##_enum_by_string(const char* name)                                                  \
    {                                                                                                               \
        return name != nullptr && dev_enum_table(KIND).find(name) >= 0;                                            \
    }                                                                                                               \
    bool kolv_is_valid_dev_##NAME##_enum(TYPE value) { return dev_enum_table(KIND).is_valid(value); }

KOLV_DEFINE_TRANSLATOR(DEV_FAMILY_ENUM, family, DEV_ENUM_FAMILY, DEV_FAMILY_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_ELEMENT_ENUM, element, DEV_ENUM_ELEMENT, DEV_ELEMENT_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_LOCATION_ENUM, location, DEV_ENUM_LOCATION, DEV_LOCATION_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_PHYS_IMPL_ENUM, phys_impl, DEV_ENUM_PHYS_IMPL, DEV_PHYS_IMPL_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_IO_STANDARD_ENUM, io_standard, DEV_ENUM_IO_STANDARD, DEV_IO_STANDARD_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_VOLTAGE_ENUM, voltage, DEV_ENUM_VOLTAGE, DEV_VOLTAGE_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_CURRENT_STRENGTH_ENUM, current_strength, DEV_ENUM_CURRENT_STRENGTH,
                       DEV_CURRENT_STRENGTH_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_OCT_IMPEDANCE_MATCHING_ENUM, oct_impedance_matching, DEV_ENUM_OCT_IMPEDANCE_MATCHING,
                       DEV_OCT_IMPEDANCE_MATCHING_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_OUTPUT_DUTY_CYCLE_ENUM, output_duty_cycle, DEV_ENUM_OUTPUT_DUTY_CYCLE,
                       DEV_OUTPUT_DUTY_CYCLE_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_SPEED_ENUM, speed, DEV_ENUM_SPEED, DEV_SPEED_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_TIMING_MODEL_ENUM, timing_model, DEV_ENUM_TIMING_MODEL, DEV_TIMING_MODEL_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_TEMPERATURE_ENUM, temperature, DEV_ENUM_TEMPERATURE, DEV_TEMPERATURE_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_GRADE_REVISION_ENUM, grade_revision, DEV_ENUM_GRADE_REVISION, DEV_GRADE_REVISION_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_DIRECTION_ENUM, direction, DEV_ENUM_DIRECTION, DEV_DIRECTION_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_IO_RULE_ENUM, io_rule, DEV_ENUM_IO_RULE, static_cast<DEV_IO_RULE_ENUM>(-1))
KOLV_DEFINE_TRANSLATOR(DEV_IO_RULE_CATEGORY_ENUM, io_rule_category, DEV_ENUM_IO_RULE_CATEGORY,
                       static_cast<DEV_IO_RULE_CATEGORY_ENUM>(0))
KOLV_DEFINE_TRANSLATOR(DEV_IO_RULE_SEVERITY_ENUM, io_rule_severity, DEV_ENUM_IO_RULE_SEVERITY,
                       static_cast<DEV_IO_RULE_SEVERITY_ENUM>(0))
KOLV_DEFINE_TRANSLATOR(DEV_IO_RULE_AREA_ENUM, io_rule_area, DEV_ENUM_IO_RULE_AREA,
                       static_cast<DEV_IO_RULE_AREA_ENUM>(0))
KOLV_DEFINE_TRANSLATOR(DEV_IO_RULE_STATUS_ENUM, io_rule_status, DEV_ENUM_IO_RULE_STATUS, DEV_IO_RULE_STATUS_INVALID)
KOLV_DEFINE_TRANSLATOR(DEV_FAMILY_TRAIT_ENUM, family_trait, DEV_ENUM_FAMILY_TRAIT, static_cast<DEV_FAMILY_TRAIT_ENUM>(-1))
KOLV_DEFINE_TRANSLATOR(DEV_DEVICE_TRAIT_ENUM, device_trait, DEV_ENUM_DEVICE_TRAIT, static_cast<DEV_DEVICE_TRAIT_ENUM>(-1))
KOLV_DEFINE_TRANSLATOR(DEV_PART_TRAIT_ENUM, part_trait, DEV_ENUM_PART_TRAIT, static_cast<DEV_PART_TRAIT_ENUM>(-1))

#undef KOLV_DEFINE_TRANSLATOR

// Parts and devices: their names are the catalog's. The user name of a part
// is its name; of a device, too.
const char* kolv_get_debug_string(DEV_PART_ENUM value) { return DEV_PART_MANAGER().get_part_name(value); }
const char* kolv_get_user_string(DEV_PART_ENUM value) { return DEV_PART_MANAGER().get_part_name(value); }
DEV_PART_ENUM kolv_get_dev_part_enum_by_string(const char* name)
{
    return name != nullptr ? DEV_PART_MANAGER().find_part(name) : DEV_PART_INVALID;
}
bool kolv_exists_dev_part_enum_by_string(const char* name)
{
    return kolv_get_dev_part_enum_by_string(name) != DEV_PART_INVALID;
}
bool kolv_is_valid_dev_part_enum(DEV_PART_ENUM value) { return DEV_PART_MANAGER().get_part_record(value) != nullptr; }

const char* kolv_get_debug_string(DEV_DEVICE_ENUM value) { return DEV_PART_MANAGER().get_device_name(value); }
const char* kolv_get_user_string(DEV_DEVICE_ENUM value) { return DEV_PART_MANAGER().get_device_name(value); }
DEV_DEVICE_ENUM kolv_get_dev_device_enum_by_string(const char* name)
{
    return name != nullptr ? DEV_PART_MANAGER().find_device(name) : DEV_DEVICE_INVALID;
}
bool kolv_exists_dev_device_enum_by_string(const char* name)
{
    return kolv_get_dev_device_enum_by_string(name) != DEV_DEVICE_INVALID;
}
bool kolv_is_valid_dev_device_enum(DEV_DEVICE_ENUM value) { return DEV_PART_MANAGER().get_device_name(value) != nullptr; }

KOLV_TRANSLATOR* KOLV_TRANSLATOR::get_instance()
{
    static KOLV_TRANSLATOR s_instance;
    return &s_instance;
}
