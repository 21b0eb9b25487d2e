/*
 * Handles one locked place as an inclusive box with an optional sub-location and element:
 * check_constraint tells whether two can hold together, and add_constraint narrows one by the
 * other.
 */
#include "fitter_boxal/boxal_locked_constraint.h"

#include <algorithm>

BOXAL_LOCKED_CONSTRAINT BOXAL_LOCKED_CONSTRAINT::make_region(int element, int xmin, int ymin, int xmax, int ymax)
{
    BOXAL_LOCKED_CONSTRAINT c;
    c.m_element = element;
    c.m_xmin = xmin;
    c.m_ymin = ymin;
    c.m_xmax = xmax;
    c.m_ymax = ymax;
    return c;
}

std::string BOXAL_LOCKED_CONSTRAINT::get_descriptive_location_string() const
{
    if (is_empty()) return "<empty>";
    const std::string low = "X" + std::to_string(m_xmin) + "_Y" + std::to_string(m_ymin);
    // A sub-location shows only on a single tile; without one, that tile prints as "X3_Y4 to
    // X3_Y4".
    if (m_sub_location >= 0 && m_xmin == m_xmax && m_ymin == m_ymax) return low + "_N" + std::to_string(m_sub_location);
    return low + " to X" + std::to_string(m_xmax) + "_Y" + std::to_string(m_ymax);
}

bool BOXAL_LOCKED_CONSTRAINT::check_constraint(const BOXAL_LOCKED_CONSTRAINT& other) const
{
    if (is_empty() || other.is_empty()) return true;
    // Shared edges count as meeting: X0 to X5 and X5 to X8 compare 5 with 5.
    if (std::max(m_xmin, other.m_xmin) > std::min(m_xmax, other.m_xmax)) return false;
    if (std::max(m_ymin, other.m_ymin) > std::min(m_ymax, other.m_ymax)) return false;
    if (m_sub_location >= 0 && other.m_sub_location >= 0 && m_sub_location != other.m_sub_location) return false;
    return true;
}

void BOXAL_LOCKED_CONSTRAINT::add_constraint(const BOXAL_LOCKED_CONSTRAINT& other)
{
    if (other.is_empty()) return;
    if (is_empty()) {
        *this = other;
        return;
    }
    // Overlap is not tested here: X0 to X2 with X5 to X8 leaves xmin 5 above xmax 2.
    m_xmin = std::max(m_xmin, other.m_xmin);
    m_ymin = std::max(m_ymin, other.m_ymin);
    m_xmax = std::min(m_xmax, other.m_xmax);
    m_ymax = std::min(m_ymax, other.m_ymax);
    // A sub-location or element already set wins over the other's.
    if (m_sub_location < 0) m_sub_location = other.m_sub_location;
    if (m_element == 0) m_element = other.m_element;
}
