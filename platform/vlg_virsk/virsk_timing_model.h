#pragma once
// The corner a delay-calculation timing database is loaded for, and the
// database versions a block's netlist can come from.
#include <cstdint>

struct VIRSK_TIMING_MODEL {
    std::int32_t device = 0;
    std::int32_t speed_grade = 0;
    std::int32_t voltage = 0;
    std::int32_t temperature = 0;
    std::int32_t grade_revision = 0;
};

enum VIRSK_TIMING_DB_VERSION_ENUM : int {
    VIRSK_TIMING_DB_VERSION_INVALID = 0,
    VIRSK_TIMING_DB_VERSION_HIGH_SPEED = 1,
    VIRSK_TIMING_DB_VERSION_LOW_POWER = 2,
    VIRSK_TIMING_DB_VERSION_LV = 3,
    VIRSK_TIMING_DB_VERSION_MV = 4,
    VIRSK_TIMING_DB_VERSION_HV = 5,
    VIRSK_TIMING_DB_VERSION_PROTO = 6,
    VIRSK_TIMING_DB_VERSION_DEFAULT = 8,
};
