#pragma once
// Small value types of the timing database's delay interface: slews and
// capacitances in the delay order (max rise, max fall, min rise, min fall),
// the max/min selector, a min/max spread pair and the unateness conversion
// from the atom netlist's codes to the database's.
#include "db_krb_atom/krb_atom_values.h"
#include "vrl_roz/roz_re_hop.h"

#include <cstdint>

// The value that marks an unset slew, capacitance or delay slot.
inline constexpr float ROZ_UNSET_FLOAT = -3.0e38f;

// Slews in nanoseconds.
struct ROZ_SLEW {
    float m_values[4] = {ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT};

    ROZ_SLEW() = default;
    ROZ_SLEW(float max_rise, float max_fall, float min_rise, float min_fall)
        : m_values{max_rise, max_fall, min_rise, min_fall}
    {
    }
    float get_max_rise() const { return m_values[0]; }
    float get_max_fall() const { return m_values[1]; }
    float get_min_rise() const { return m_values[2]; }
    float get_min_fall() const { return m_values[3]; }
    // The rise and fall values of the max side.
    float R() const { return m_values[0]; }
    float F() const { return m_values[1]; }
    bool all_set() const
    {
        for (float v : m_values)
            if (v == ROZ_UNSET_FLOAT) return false;
        return true;
    }
};

// Capacitances; unset until a value is added.
struct ROZ_CAP {
    float m_values[4] = {ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT};

    // Adds another capacitance slot by slot; an unset slot of either side
    // takes the other side's value.
    ROZ_CAP& operator+=(const ROZ_CAP& other)
    {
        for (int i = 0; i < 4; ++i) {
            if (other.m_values[i] == ROZ_UNSET_FLOAT) continue;
            m_values[i] = m_values[i] == ROZ_UNSET_FLOAT ? other.m_values[i] : m_values[i] + other.m_values[i];
        }
        return *this;
    }
};

enum ROZ_MAXMIN : int {
    ROZ_MAX = 0,
    ROZ_MIN = 1,
};

// A min/max spread of one RE hop and spread type.
struct ROZ_RE_MIN_MAX_SPREAD {
    float m_first = 0.0f;
    float m_second = 0.0f;
};

// KRB_POS_UNATE gives positive, KRB_NEG_UNATE negative and every other code
// non-unate. The atom netlist's codes and the database's are distinct types:
// this is the one place that turns one into the other.
inline ROZ_UNATENESS_TYPE roz_get_unateness_from_krb_unateness(KRB_UNATENESS_ENUM krb_unateness)
{
    if (krb_unateness == KRB_POS_UNATE) return ROZ_UNATENESS_POSITIVE;
    if (krb_unateness == KRB_NEG_UNATE) return ROZ_UNATENESS_NEGATIVE;
    return ROZ_UNATENESS_NON_UNATE;
}
