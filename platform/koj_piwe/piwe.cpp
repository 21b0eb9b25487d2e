/*
 * Translates device enumeration values to debug and user strings and back, without storing any
 * names here: the functions work through the table that dev_enum_table gives for one DEV_ENUM_
 * kind. One macro generates the same five functions for each enumeration, and the list after it
 * supplies the definitions for the declarations in piwe.h. Getters and validity checks pass the
 * value straight to the table, while the by-string functions first deal with a null name and then
 * read a negative find result as unknown.
 */
#include "koj_piwe/piwe.h"

#include "vlg_dev/dev_enum_table.h"

// TYPE selects the overload of the two string getters, so each instantiation needs a distinct
// enumeration type. The by-string functions all take the same parameter and cannot be overloaded,
// which is why NAME is pasted into their names. NONE is the answer for a null or unknown name. A
// caller that must tell a miss from a real value can ask the exists function, which runs the same
// find. For example, a find result of 3 comes back as value 3 of TYPE, while -1 becomes NONE.
#define PIWE_DEFINE_TRANSLATOR(TYPE, NAME, KIND, NONE)                                                              \
    const char* piwe_get_debug_string(TYPE value) { return dev_enum_table(KIND).get_debug_string(value); }          \
    const char* piwe_get_user_string(TYPE value) { return dev_enum_table(KIND).get_user_string(value); }            \
    TYPE piwe_get_dev_##NAME##_enum_by_string(const char* name)                                                     \
    {                                                                                                               \
        int v = name != nullptr ? dev_enum_table(KIND).find(name) : -1;                                             \
        return static_cast<TYPE>(v >= 0 ? v : (NONE));                                                              \
    }                                                                                                               \
    bool piwe_exists_dev_##NAME##_enum_by_string(const char* name)                                                  \
    {                                                                                                               \
        return name != nullptr && dev_enum_table(KIND).find(name) >= 0;                                            \
    }                                                                                                               \
    bool piwe_is_valid_dev_##NAME##_enum(TYPE value) { return dev_enum_table(KIND).is_valid(value); }

// Nothing in the macro ties TYPE to KIND, so a row pairing an enumeration with another one's kind
// would translate through the wrong table. Data items answer -1 for a miss, while the two power
// enumerations answer their own INVALID enumerator. Each row needs its PIWE_DECLARE_TRANSLATOR
// counterpart in piwe.h for callers to see the functions.
PIWE_DEFINE_TRANSLATOR(DEV_PAD_BOOL_DATA_ENUM, pad_bool_data, DEV_ENUM_PAD_BOOL, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_INT_DATA_ENUM, pad_int_data, DEV_ENUM_PAD_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_STRING_DATA_ENUM, pad_string_data, DEV_ENUM_PAD_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_2D_INT_DATA_ENUM, pad_2d_int_data, DEV_ENUM_PAD_2D_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_INFO_BOOL_DATA_ENUM, pad_info_bool_data, DEV_ENUM_PAD_INFO_BOOL, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_INFO_INT_DATA_ENUM, pad_info_int_data, DEV_ENUM_PAD_INFO_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_INFO_VEC_STRING_DATA_ENUM, pad_info_vec_string_data, DEV_ENUM_PAD_INFO_VEC_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PAD_INFO_2D_INT_DATA_ENUM, pad_info_2d_int_data, DEV_ENUM_PAD_INFO_2D_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PIN_BOOL_DATA_ENUM, pin_bool_data, DEV_ENUM_PIN_BOOL, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PIN_INT_DATA_ENUM, pin_int_data, DEV_ENUM_PIN_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PIN_STRING_DATA_ENUM, pin_string_data, DEV_ENUM_PIN_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_PIN_VEC_INT_DATA_ENUM, pin_vec_int_data, DEV_ENUM_PIN_VEC_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM, io_standard_desc_bool_data, DEV_ENUM_IO_STANDARD_DESC_BOOL,
                       -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_STANDARD_DESC_INT_DATA_ENUM, io_standard_desc_int_data, DEV_ENUM_IO_STANDARD_DESC_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM, io_standard_desc_string_data,
                       DEV_ENUM_IO_STANDARD_DESC_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_STANDARD_DESC_2D_INT_DATA_ENUM, io_standard_desc_2d_int_data,
                       DEV_ENUM_IO_STANDARD_DESC_2D_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_ELEMENT_DESC_BOOL_DATA_ENUM, element_desc_bool_data, DEV_ENUM_ELEMENT_DESC_BOOL, -1)
PIWE_DEFINE_TRANSLATOR(DEV_ELEMENT_DESC_INT_DATA_ENUM, element_desc_int_data, DEV_ENUM_ELEMENT_DESC_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_ELEMENT_DESC_STRING_DATA_ENUM, element_desc_string_data, DEV_ENUM_ELEMENT_DESC_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_ELEMENT_DESC_2D_STRING_DATA_ENUM, element_desc_2d_string_data,
                       DEV_ENUM_ELEMENT_DESC_2D_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_ELEMENT_DESC_2D_INT_DATA_ENUM, element_desc_2d_int_data, DEV_ENUM_ELEMENT_DESC_2D_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_BASIC_INFO_BOOL_DATA_ENUM, basic_info_bool_data, DEV_ENUM_BASIC_INFO_BOOL, -1)
PIWE_DEFINE_TRANSLATOR(DEV_BASIC_INFO_INT_DATA_ENUM, basic_info_int_data, DEV_ENUM_BASIC_INFO_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_BASIC_INFO_2D_INT_DATA_ENUM, basic_info_2d_int_data, DEV_ENUM_BASIC_INFO_2D_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_RULE_INT_DATA_ENUM, io_rule_int_data, DEV_ENUM_IO_RULE_INT, -1)
PIWE_DEFINE_TRANSLATOR(DEV_IO_RULE_STRING_DATA_ENUM, io_rule_string_data, DEV_ENUM_IO_RULE_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_DIE_INFO_STRING_DATA_ENUM, die_info_string_data, DEV_ENUM_DIE_INFO_STRING, -1)
PIWE_DEFINE_TRANSLATOR(DEV_POWER_SUPPLY_ENUM, power_supply, DEV_ENUM_POWER_SUPPLY, DEV_POWER_SUPPLY_INVALID)
PIWE_DEFINE_TRANSLATOR(DEV_POWER_REGION_ENUM, power_region, DEV_ENUM_POWER_REGION, DEV_POWER_REGION_INVALID)

#undef PIWE_DEFINE_TRANSLATOR
