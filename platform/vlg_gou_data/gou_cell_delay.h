#pragma once
// The delay of a cell: four transition edges (0 rise to rise, 1 rise to
// fall, 2 fall to rise, 3 fall to fall) at two points (0 the minimum, 1 the
// maximum), in seconds, per power-tile setting. An undefined cell delay holds
// 1e30 everywhere.
#include "vlg_gou_data/gou_delay.h"

#include <array>
#include <string>
#include <vector>

// Cell delay kinds run from 0 to GOU_CELL_DELAY_MAX - 1.
inline constexpr int GOU_CELL_DELAY_MAX = 206;

class GOU_CELL_DELAY {
public:
    // Undefined.
    GOU_CELL_DELAY();
    // values[point][edge] in seconds at setting 0; the other settings scale them.
    GOU_CELL_DELAY(const std::array<std::array<float, 4>, 2>& values, std::vector<float> setting_scales);

    bool is_defined() const { return m_values[0][0] != GOU_ILLEGAL_DELAY; }
    // A bad edge, point or setting is an internal error.
    float get_delay(int edge, int point, int power_tile_setting) const;
    int get_num_power_tile_settings() const { return static_cast<int>(m_setting_scales.size()); }

    // 0 positive (the default), 1 negative.
    int get_unateness() const { return m_unateness; }
    void set_unateness(int unateness) { m_unateness = unateness; }

    // "min(rr rf fr ff) max(rr rf fr ff)" in picoseconds, or "undefined".
    std::string to_string() const;

private:
    std::array<std::array<float, 4>, 2> m_values;
    std::vector<float> m_setting_scales;
    int m_unateness = 0;
};
