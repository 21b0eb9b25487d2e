/*
 * Stores a cell's delays as a point-by-edge table taken at power-tile setting 0 and derives the
 * other settings by multiplying with one scale each.
 */
#include "vlg_gou_data/gou_cell_delay.h"

#include "kfm_msg/msg_internal_error.h"

#include <cstdio>

GOU_CELL_DELAY::GOU_CELL_DELAY() : m_setting_scales{1.0f}
{
    for (auto& point : m_values) point.fill(GOU_ILLEGAL_DELAY);
}

GOU_CELL_DELAY::GOU_CELL_DELAY(const std::array<std::array<float, 4>, 2>& values, std::vector<float> setting_scales)
    : m_values(values), m_setting_scales(std::move(setting_scales))
{
    // An empty scale list becomes the single scale 1, so setting 0 exists for get_delay.
    if (m_setting_scales.empty()) m_setting_scales.push_back(1.0f);
}

float GOU_CELL_DELAY::get_delay(int edge, int point, int power_tile_setting) const
{
    if (edge < 0 || edge > 3 || point < 0 || point > 1 || power_tile_setting < 0 ||
        power_tile_setting >= get_num_power_tile_settings()) {
        MSG_INTERNAL_ERROR::report("edge in 0..3, point in 0..1 and a known power-tile setting", "GOU",
                                   "platform/vlg_gou_data/gou_cell_delay", __LINE__);
    }
    const float value = m_values[static_cast<std::size_t>(point)][static_cast<std::size_t>(edge)];
    // The illegal mark is returned unscaled, since 1e30 times 0.5 would no longer equal
    // GOU_ILLEGAL_DELAY and would pass for a real delay.
    if (value == GOU_ILLEGAL_DELAY) return value;
    return value * m_setting_scales[static_cast<std::size_t>(power_tile_setting)];
}

std::string GOU_CELL_DELAY::to_string() const
{
    if (!is_defined()) return "undefined";
    char text[160];
    // The factor 1e12 turns seconds into picoseconds, so 1.9e-10 prints as 190.
    std::snprintf(text, sizeof text, "min(%.0f %.0f %.0f %.0f) max(%.0f %.0f %.0f %.0f)", m_values[0][0] * 1e12,
                  m_values[0][1] * 1e12, m_values[0][2] * 1e12, m_values[0][3] * 1e12, m_values[1][0] * 1e12,
                  m_values[1][1] * 1e12, m_values[1][2] * 1e12, m_values[1][3] * 1e12);
    return text;
}
