#pragma once
// String translators of the device's data-item enumerations (the typed data
// of pads, package pins, I/O standard descriptors, elements, the basic
// information, the pad table and I/O rules) and of the power supplies and
// regions. Debug names are the item names without their record prefix
// ("IO_BANK_ID" for DEV_PAD_INT_IO_BANK_ID); items without a name of their
// own read "INT_7" and the like. Getters answer null outside the
// enumeration; by-string lookups answer -1 (power supplies and regions: 0)
// for a name they do not know.
#include "vlg_dev/dev_enums.h"

#define PIWE_DECLARE_TRANSLATOR(TYPE, NAME)                                                                         \
    const char* piwe_get_debug_string(TYPE value);                                                                  \
    const char* piwe_get_user_string(TYPE value);                                                                   \
    TYPE piwe_get_dev_##NAME##_enum_by_string(const char* name);                                                    \
    bool piwe_exists_dev_##NAME##_enum_by_string(const char* name);                                                 \
    bool piwe_is_valid_dev_##NAME##_enum(TYPE value);

PIWE_DECLARE_TRANSLATOR(DEV_PAD_BOOL_DATA_ENUM, pad_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_INT_DATA_ENUM, pad_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_STRING_DATA_ENUM, pad_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_2D_INT_DATA_ENUM, pad_2d_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_INFO_BOOL_DATA_ENUM, pad_info_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_INFO_INT_DATA_ENUM, pad_info_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_INFO_VEC_STRING_DATA_ENUM, pad_info_vec_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_PAD_INFO_2D_INT_DATA_ENUM, pad_info_2d_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_PIN_BOOL_DATA_ENUM, pin_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_PIN_INT_DATA_ENUM, pin_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_PIN_STRING_DATA_ENUM, pin_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_PIN_VEC_INT_DATA_ENUM, pin_vec_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM, io_standard_desc_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_STANDARD_DESC_INT_DATA_ENUM, io_standard_desc_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM, io_standard_desc_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_STANDARD_DESC_2D_INT_DATA_ENUM, io_standard_desc_2d_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_ELEMENT_DESC_BOOL_DATA_ENUM, element_desc_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_ELEMENT_DESC_INT_DATA_ENUM, element_desc_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_ELEMENT_DESC_STRING_DATA_ENUM, element_desc_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_ELEMENT_DESC_2D_STRING_DATA_ENUM, element_desc_2d_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_ELEMENT_DESC_2D_INT_DATA_ENUM, element_desc_2d_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_BASIC_INFO_BOOL_DATA_ENUM, basic_info_bool_data)
PIWE_DECLARE_TRANSLATOR(DEV_BASIC_INFO_INT_DATA_ENUM, basic_info_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_BASIC_INFO_2D_INT_DATA_ENUM, basic_info_2d_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_RULE_INT_DATA_ENUM, io_rule_int_data)
PIWE_DECLARE_TRANSLATOR(DEV_IO_RULE_STRING_DATA_ENUM, io_rule_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_DIE_INFO_STRING_DATA_ENUM, die_info_string_data)
PIWE_DECLARE_TRANSLATOR(DEV_POWER_SUPPLY_ENUM, power_supply)
PIWE_DECLARE_TRANSLATOR(DEV_POWER_REGION_ENUM, power_region)

#undef PIWE_DECLARE_TRANSLATOR

// Reserved-pin kinds of I/O atoms (the atom library's enumeration): debug
// names "NOT_RESERVED", "RESERVED_USER_PIN", "RESERVED_PROGRAMMING_PIN",
// "RESERVED_JTAG_PIN"; user names "Not Reserved", "User Pin", "Programming
// Pin", "JTAG Pin". Getters answer null for any other value (the invalid one
// included); the by-string lookup answers KRB_IO_RESERVED_TYPE_INVALID.
enum KRB_IO_RESERVED_TYPE_ENUM : int;
const char* piwe_get_debug_string(KRB_IO_RESERVED_TYPE_ENUM value);
const char* piwe_get_user_string(KRB_IO_RESERVED_TYPE_ENUM value);
KRB_IO_RESERVED_TYPE_ENUM piwe_get_krb_io_reserved_type_enum_by_string(const char* name);
bool piwe_exists_krb_io_reserved_type_enum_by_string(const char* name);
bool piwe_is_valid_krb_io_reserved_type_enum(KRB_IO_RESERVED_TYPE_ENUM value);
