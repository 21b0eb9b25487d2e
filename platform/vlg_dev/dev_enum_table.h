#pragma once
// Names of the device library's enumerations. Each enumeration has a table
// over its whole range 0 .. size-1: a debug name (what debug output and the
// descriptions use, e.g. "LVDS") and a user name (what a person reads, e.g.
// "LVDS" or "1.8 V"). Values without a name of their own get a generated
// debug name, the table's prefix followed by the number ("ELEMENT_1234"),
// which is also their user name. Parts and devices are named by the part
// catalog (dev_part_manager.h), not here.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum DEV_ENUM_KIND : int {
    DEV_ENUM_FAMILY,
    DEV_ENUM_ELEMENT,
    DEV_ENUM_LOCATION,
    DEV_ENUM_PHYS_IMPL,
    DEV_ENUM_IO_STANDARD,
    DEV_ENUM_VOLTAGE,
    DEV_ENUM_CURRENT_STRENGTH,
    DEV_ENUM_OCT_IMPEDANCE_MATCHING,
    DEV_ENUM_OUTPUT_DUTY_CYCLE,
    DEV_ENUM_SPEED,
    DEV_ENUM_TIMING_MODEL,
    DEV_ENUM_TEMPERATURE,
    DEV_ENUM_GRADE_REVISION,
    DEV_ENUM_DIRECTION,
    DEV_ENUM_POWER_SUPPLY,
    DEV_ENUM_POWER_REGION,
    DEV_ENUM_IO_RULE,
    DEV_ENUM_IO_RULE_CATEGORY,
    DEV_ENUM_IO_RULE_SEVERITY,
    DEV_ENUM_IO_RULE_AREA,
    DEV_ENUM_IO_RULE_STATUS,
    DEV_ENUM_FAMILY_TRAIT,
    DEV_ENUM_DEVICE_TRAIT,
    DEV_ENUM_PART_TRAIT,
    // Typed data items of the records.
    DEV_ENUM_PAD_BOOL,
    DEV_ENUM_PAD_INT,
    DEV_ENUM_PAD_STRING,
    DEV_ENUM_PAD_2D_INT,
    DEV_ENUM_PAD_INFO_BOOL,
    DEV_ENUM_PAD_INFO_INT,
    DEV_ENUM_PAD_INFO_VEC_STRING,
    DEV_ENUM_PAD_INFO_2D_INT,
    DEV_ENUM_PIN_BOOL,
    DEV_ENUM_PIN_INT,
    DEV_ENUM_PIN_STRING,
    DEV_ENUM_PIN_VEC_INT,
    DEV_ENUM_IO_STANDARD_DESC_BOOL,
    DEV_ENUM_IO_STANDARD_DESC_INT,
    DEV_ENUM_IO_STANDARD_DESC_STRING,
    DEV_ENUM_IO_STANDARD_DESC_2D_INT,
    DEV_ENUM_ELEMENT_DESC_BOOL,
    DEV_ENUM_ELEMENT_DESC_INT,
    DEV_ENUM_ELEMENT_DESC_STRING,
    DEV_ENUM_ELEMENT_DESC_2D_STRING,
    DEV_ENUM_ELEMENT_DESC_2D_INT,
    DEV_ENUM_BASIC_INFO_BOOL,
    DEV_ENUM_BASIC_INFO_INT,
    DEV_ENUM_BASIC_INFO_2D_INT,
    DEV_ENUM_IO_RULE_INT,
    DEV_ENUM_IO_RULE_STRING,
    DEV_ENUM_DIE_INFO_STRING,
    DEV_ENUM_KIND_COUNT
};

struct DEV_ENUM_NAME {
    int value;
    const char* debug_name;
    const char* user_name; // null: the same as the debug name
};

class DEV_ENUM_TABLE {
public:
    DEV_ENUM_TABLE(const char* generic_prefix, int size, std::vector<DEV_ENUM_NAME> names);

    // Values 0 .. size()-1 are valid.
    int size() const { return static_cast<int>(m_debug.size()); }
    bool is_valid(int value) const { return value >= 0 && value < size(); }
    // Null outside the range.
    const char* get_debug_string(int value) const;
    const char* get_user_string(int value) const;
    // True when the value has a name of its own (not a generated one).
    bool is_named(int value) const;
    // The value a name stands for: a debug name, a user name, the generated
    // form or a plain decimal number inside the range; -1 when it is none.
    int find(std::string_view name) const;
    // The values that have a name of their own, ascending.
    std::vector<int> get_named_values() const;

private:
    std::vector<std::string> m_debug;
    std::vector<std::string> m_user;
    std::vector<bool> m_named;
    std::string m_prefix;
    std::unordered_map<std::string, int> m_index;
};

// The table of an enumeration.
const DEV_ENUM_TABLE& dev_enum_table(DEV_ENUM_KIND kind);
