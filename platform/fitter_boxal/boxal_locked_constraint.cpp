#include "fitter_boxal/boxal_locked_constraint.h"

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
    if (m_sub_location >= 0 && m_xmin == m_xmax && m_ymin == m_ymax) return low + "_N" + std::to_string(m_sub_location);
    return low + " to X" + std::to_string(m_xmax) + "_Y" + std::to_string(m_ymax);
}
