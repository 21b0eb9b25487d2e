#pragma once
// Names of the pin enumerations: debug names (what debug output prints),
// user names (what a person reads) and the way back. Lookups by name ignore
// case and accept debug names, user names and aliases; a name the
// enumeration does not know gives -1 (exists: false). Asking for the name of
// a value outside the enumeration is an internal error. Each translator is
// made on first use and kept for the life of the library.
#include "kfm_vek/vek_enum_translator.h"
#include "vrl/pak/pak_enums.h"
#include "vrl/pak/pak_export.h"

#define PAK_DECLARE_ENUM_NAMES(TYPE, LOW)                                                                          \
    PAK_EXPORT const char* pak_get_debug_string(TYPE value);                                                       \
    PAK_EXPORT TYPE pak_get_##LOW##_by_string(const char* name);                                                   \
    PAK_EXPORT bool pak_exists_##LOW##_by_string(const char* name);                                                \
    PAK_EXPORT const VEK_ENUM_TRANSLATOR* vek_get_translator(TYPE);

#define PAK_DECLARE_ENUM_USER_NAMES(TYPE) PAK_EXPORT const char* pak_get_user_string(TYPE value);

PAK_DECLARE_ENUM_NAMES(PAK_BANK_TYPE_ENUM, pak_bank_type_enum)
PAK_DECLARE_ENUM_NAMES(PAK_BIT_ENUM, pak_bit_enum)
PAK_DECLARE_ENUM_NAMES(PAK_WAPL_KEYWORD_ENUM, pak_wapl_keyword_enum)
PAK_DECLARE_ENUM_NAMES(PAK_DELAY_CHAIN_ENUM, pak_delay_chain_enum)
PAK_DECLARE_ENUM_NAMES(PAK_INPUT_SELECT_ENUM, pak_input_select_enum)
PAK_DECLARE_ENUM_NAMES(PAK_IO_ATOM_TYPE_ENUM, pak_io_atom_type_enum)
PAK_DECLARE_ENUM_NAMES(PAK_IO_DIRECTION_ENUM, pak_io_direction_enum)
PAK_DECLARE_ENUM_NAMES(PAK_PREEMPHASIS_DURATION_ENUM, pak_preemphasis_duration_enum)
PAK_DECLARE_ENUM_NAMES(PAK_PREEMPHASIS_SELECT_ENUM, pak_preemphasis_select_enum)
PAK_DECLARE_ENUM_NAMES(PAK_PREEMPHASIS_STRENGTH_ENUM, pak_preemphasis_strength_enum)
PAK_DECLARE_ENUM_NAMES(PAK_SLEW_CONTROL_ENUM, pak_slew_control_enum)
PAK_DECLARE_ENUM_NAMES(PAK_VOD_SELECT_ENUM, pak_vod_select_enum)

// Every enumeration but PAK_IO_ATOM_TYPE_ENUM, which has no user names.
PAK_DECLARE_ENUM_USER_NAMES(PAK_BANK_TYPE_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_BIT_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_WAPL_KEYWORD_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_DELAY_CHAIN_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_INPUT_SELECT_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_IO_DIRECTION_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_PREEMPHASIS_DURATION_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_PREEMPHASIS_SELECT_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_PREEMPHASIS_STRENGTH_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_SLEW_CONTROL_ENUM)
PAK_DECLARE_ENUM_USER_NAMES(PAK_VOD_SELECT_ENUM)

#undef PAK_DECLARE_ENUM_NAMES
#undef PAK_DECLARE_ENUM_USER_NAMES
