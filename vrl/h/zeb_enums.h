/*
 * Builds each enumeration from its table by redefining one macro: ZEB_ENUM_VALUE pastes the
 * enumeration's prefix onto a row's name, the table is included between the braces, and the macro
 * is undefined again. The debug and user columns are dropped here, so changing those texts alters
 * no value. Inserting, removing or reordering rows renumbers the rows that follow, which matters
 * wherever a number is kept outside the compiled code.
 */
#pragma once
// The enumerations of the I/O simulation library, generated from their name
// tables in zeb_tables/ (one per enumeration, values dense from 0 in table
// order; -1 is the invalid value). The simulation library translates them
// (zeb_enum_translators.h); the pin oracle, below it, passes values around.
// ZEB_MICRO_TNODES_ENUM, the large one, has its own header.

enum ZEB_BOARD_MODEL_PARAMETER_ENUM : int {
    // The explicit -1 sets the start of the count: the first row has no initialiser and becomes -1
    // + 1 = 0, the second 1. An entry added between this line and the table would shift them all.
    ZEB_BOARD_MODEL_PARAMETER_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_BOARD_MODEL_PARAMETER_##name,
#include "vrl/h/zeb_tables/zeb_board_model_parameter.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_BOARD_MODEL_TYPE_ENUM : int {
    ZEB_BOARD_MODEL_TYPE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_BOARD_MODEL_TYPE_##name,
#include "vrl/h/zeb_tables/zeb_board_model_type.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_CORNER_ENUM : int {
    ZEB_CORNER_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_CORNER_##name,
#include "vrl/h/zeb_tables/zeb_corner.def"
#undef ZEB_ENUM_VALUE
};

// The enumerations are unscoped, so the prefix is what keeps equal row names in two tables from
// clashing.
enum ZEB_DOUBLE_DATA_ENUM : int {
    ZEB_DOUBLE_DATA_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_DOUBLE_DATA_##name,
#include "vrl/h/zeb_tables/zeb_double_data.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_ERROR_CODE_ENUM : int {
    ZEB_ERROR_CODE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_ERROR_CODE_##name,
#include "vrl/h/zeb_tables/zeb_error_code.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_GRADE_REVISION_ENUM : int {
    ZEB_GRADE_REVISION_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_GRADE_REVISION_##name,
#include "vrl/h/zeb_tables/zeb_grade_revision.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_INTEGER_DATA_ENUM : int {
    ZEB_INTEGER_DATA_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_INTEGER_DATA_##name,
#include "vrl/h/zeb_tables/zeb_integer_data.def"
#undef ZEB_ENUM_VALUE
};

// The fixed underlying type lets a variable hold any int, so a value cast from a number may match
// no row.
enum ZEB_PACKAGE_MODEL_TYPE_ENUM : int {
    ZEB_PACKAGE_MODEL_TYPE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_PACKAGE_MODEL_TYPE_##name,
#include "vrl/h/zeb_tables/zeb_package_model_type.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_PITCH_ENUM : int {
    ZEB_PITCH_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_PITCH_##name,
#include "vrl/h/zeb_tables/zeb_pitch.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_PORT_ENUM : int {
    ZEB_PORT_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_PORT_##name,
#include "vrl/h/zeb_tables/zeb_port.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_PROCESS_ENUM : int {
    ZEB_PROCESS_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_PROCESS_##name,
#include "vrl/h/zeb_tables/zeb_process.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_SIMULATION_TYPE_ENUM : int {
    ZEB_SIMULATION_TYPE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_SIMULATION_TYPE_##name,
#include "vrl/h/zeb_tables/zeb_simulation_type.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_TEMPERATURE_ENUM : int {
    ZEB_TEMPERATURE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_TEMPERATURE_##name,
#include "vrl/h/zeb_tables/zeb_temperature.def"
#undef ZEB_ENUM_VALUE
};

enum ZEB_VOLTAGE_ENUM : int {
    ZEB_VOLTAGE_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_VOLTAGE_##name,
#include "vrl/h/zeb_tables/zeb_voltage.def"
#undef ZEB_ENUM_VALUE
};

// This block adds no end marker; a loop bound can be had by expanding the table with +1 per row,
// as ZEB_MICRO_TNODES_VALUE_COUNT does.
enum ZEB_WAVEFORM_DATA_ENUM : int {
    ZEB_WAVEFORM_DATA_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_WAVEFORM_DATA_##name,
#include "vrl/h/zeb_tables/zeb_waveform_data.def"
#undef ZEB_ENUM_VALUE
};
