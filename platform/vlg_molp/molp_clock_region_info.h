#pragma once
// Clock regions of the grid: rectangles of tiles, grouped by region type
// (type 7: the spine regions that the clock network drives).
#include <utility>
#include <vector>

class MOLP_CLOCK_REGION {
public:
    MOLP_CLOCK_REGION(int type, int id, int x0, int y0, int x1, int y1)
        : m_type(type), m_id(id), m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1)
    {
    }

    int get_type() const { return m_type; }
    // Position of the region in its type's list.
    int get_id() const { return m_id; }
    // Corners, both inclusive, as (x, y).
    std::pair<int, int> get_lower_left_corner() const { return {m_x0, m_y0}; }
    std::pair<int, int> get_upper_right_corner() const { return {m_x1, m_y1}; }
    bool contains(int x, int y) const { return x >= m_x0 && x <= m_x1 && y >= m_y0 && y <= m_y1; }

private:
    int m_type;
    int m_id;
    int m_x0;
    int m_y0;
    int m_x1;
    int m_y1;
};

class MOLP_CLOCK_REGION_INFO {
public:
    void add_region(const MOLP_CLOCK_REGION& region);

    // The regions of a type in order; empty for a type the die lacks.
    const std::vector<MOLP_CLOCK_REGION>& get_clock_region_list(int type) const;
    // The id of the region of that type holding (x, y); -1 when none does.
    int find_region(int type, int x, int y) const;

private:
    std::vector<std::vector<MOLP_CLOCK_REGION>> m_by_type;
};

// The spine regions.
inline constexpr int MOLP_CLOCK_REGION_SPINE = 7;
