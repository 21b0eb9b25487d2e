#pragma once
// Names of the simulation enumerations: debug names (identifier-like, used in
// files, keys and debug output), user names (shown to users; null for a
// micro-tnode without one) and the way back. Lookups by name ignore case and
// accept debug names, user names and aliases; an unknown or null name gives
// -1 (exists: false). Asking for the name of a value outside the
// enumeration is an internal error. Each translator is made on first use
// and kept for the life of the process.
#include "kfm_vek/vek_enum_translator.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_export.h"

#define ZEB_DECLARE_ENUM_NAMES(TYPE, LOW)                                                   \
    ZEB_EXPORT const char* zeb_get_debug_string(TYPE value);                                \
    ZEB_EXPORT const char* zeb_get_user_string(TYPE value);                                 \
    ZEB_EXPORT TYPE zeb_get_##LOW##_by_string(const char* name);                            \
    ZEB_EXPORT bool zeb_exists_##LOW##_by_string(const char* name);                         \
    ZEB_EXPORT const VEK_ENUM_TRANSLATOR* vek_get_translator(TYPE);

ZEB_DECLARE_ENUM_NAMES(ZEB_BOARD_MODEL_PARAMETER_ENUM, zeb_board_model_parameter_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_BOARD_MODEL_TYPE_ENUM, zeb_board_model_type_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_CORNER_ENUM, zeb_corner_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_DOUBLE_DATA_ENUM, zeb_double_data_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_ERROR_CODE_ENUM, zeb_error_code_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_GRADE_REVISION_ENUM, zeb_grade_revision_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_INTEGER_DATA_ENUM, zeb_integer_data_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_MICRO_TNODES_ENUM, zeb_micro_tnodes_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_PACKAGE_MODEL_TYPE_ENUM, zeb_package_model_type_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_PITCH_ENUM, zeb_pitch_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_PORT_ENUM, zeb_port_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_PROCESS_ENUM, zeb_process_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_SIMULATION_TYPE_ENUM, zeb_simulation_type_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_TEMPERATURE_ENUM, zeb_temperature_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_VOLTAGE_ENUM, zeb_voltage_enum)
ZEB_DECLARE_ENUM_NAMES(ZEB_WAVEFORM_DATA_ENUM, zeb_waveform_data_enum)

#undef ZEB_DECLARE_ENUM_NAMES

// Builds every translator but those of ZEB_GRADE_REVISION_ENUM and
// ZEB_PORT_ENUM (and the atom library's one the simulations read), so that
// parallel workers only read them.
ZEB_EXPORT void zeb_initialize_enum_translators();
