#pragma once
// Typed wrapper of an enum value. Adds no data to VEK_ENUM_BASE, so the atom
// netlist can fill it through a pointer to the base.
#include "kfm_vek/vek_enum_base.h"

template <typename ENUM>
class VEK_ENUM_TYPE : public VEK_ENUM_BASE {
public:
    VEK_ENUM_TYPE() = default;
    VEK_ENUM_TYPE(ENUM value) : VEK_ENUM_BASE(static_cast<int>(value)) {}

    ENUM get() const { return static_cast<ENUM>(m_value); }
    void set(ENUM value) { m_value = static_cast<int>(value); }

    bool operator==(ENUM value) const { return m_value == static_cast<int>(value); }
    bool operator==(int value) const { return m_value == value; }
};
