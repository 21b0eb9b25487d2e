/*
 * Stores phase records as rows of 32-bit words that integer and float accessors share, with one
 * process-wide set holding a record per phase.
 */
#include "fitter_lumo/lumo_internals.h"

#include <cstring>

std::int32_t LUMO_INT_PHASE_COMMON::get_int(int field) const
{
    if (field < 0 || field >= get_field_count()) return 0;
    return static_cast<std::int32_t>(m_fields[static_cast<std::size_t>(field)]);
}

void LUMO_INT_PHASE_COMMON::set_int(int field, std::int32_t value)
{
    if (field < 0 || field >= get_field_count()) return;
    m_fields[static_cast<std::size_t>(field)] = static_cast<std::uint32_t>(value);
}

float LUMO_INT_PHASE_COMMON::get_float(int field) const
{
    if (field < 0 || field >= get_field_count()) return 0.0f;
    float value;
    // Copies the bits without converting them, so a field must be read as the type it was written:
    // 1.0f read by get_int gives 1065353216.
    std::memcpy(&value, &m_fields[static_cast<std::size_t>(field)], sizeof value);
    return value;
}

void LUMO_INT_PHASE_COMMON::set_float(int field, float value)
{
    if (field < 0 || field >= get_field_count()) return;
    std::memcpy(&m_fields[static_cast<std::size_t>(field)], &value, sizeof value);
}

LUMO_INTERNALS* LUMO_INTERNALS::get_instance()
{
    static LUMO_INTERNALS instance;
    return &instance;
}

void LUMO_INTERNALS::reset_for_test()
{
    m_status_code = 0;
    m_desired_user_slack = 0;
    m_fit_attempts = 0;
    m_thread_count = 0;
    // Assigning a fresh record also empties its constraints, and pointers from get_clustering stay
    // valid.
    m_clustering = LUMO_INT_CLUSTER();
    m_placing = LUMO_INT_PLACE();
    m_routing = LUMO_INT_ROUTE();
}
