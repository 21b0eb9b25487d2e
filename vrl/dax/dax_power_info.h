#pragma once
// Power values of one routing element, stored while routing is annotated:
// rise slew and fall slew in seconds, then the output load capacitance.
#include "h/vek_hash_lite.h"

#include <cstdint>

struct DAX_POWER_INFO {
    float m_rise_slew = 0.0f;
    float m_fall_slew = 0.0f;
    float m_load_cap = 0.0f;
};

// Routing-element global id to its power values.
using DAX_POWER_INFO_MAP = VEK_HASH_LITE<std::uint32_t, DAX_POWER_INFO>;
