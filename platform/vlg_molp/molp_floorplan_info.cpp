/*
 * Answers floorplan questions from three sources: spine clock regions are looked up in the
 * clock-region data, columns are counted by binary search, and gap rectangles are read from a
 * table by kind. The constructor sorts both column lists, which the searches rely on. The
 * clock-region data is held by plain pointer and must outlive this object.
 */
#include "vlg_molp/molp_floorplan_info.h"

#include <algorithm>

namespace {

int count_between(const std::vector<int>& sorted, int x1, int x2)
{
    const int lo = std::min(x1, x2);
    const int hi = std::max(x1, x2);
    // Equal or neighbouring positions have no column between them. Over columns 3, 5, 7, 9 the
    // positions 9 and 3 give 2, as both ends are left out.
    if (hi - lo < 2) return 0;
    const auto first = std::upper_bound(sorted.begin(), sorted.end(), lo);
    const auto last = std::lower_bound(sorted.begin(), sorted.end(), hi);
    return first < last ? static_cast<int>(last - first) : 0;
}

} // namespace

MOLP_FLOORPLAN_INFO::MOLP_FLOORPLAN_INFO(const MOLP_CLOCK_REGION_INFO* regions, std::vector<int> io_gap_columns,
                                         std::vector<int> address_register_columns)
    : m_regions(regions),
      m_io_gap_columns(std::move(io_gap_columns)),
      m_address_register_columns(std::move(address_register_columns))
{
    std::sort(m_io_gap_columns.begin(), m_io_gap_columns.end());
    std::sort(m_address_register_columns.begin(), m_address_register_columns.end());
}

int MOLP_FLOORPLAN_INFO::get_spine_clock_region(int x, int y) const
{
    return m_regions->find_region(MOLP_CLOCK_REGION_SPINE, x, y);
}

int MOLP_FLOORPLAN_INFO::get_num_io_gap_columns_between(int x1, int x2) const
{
    return count_between(m_io_gap_columns, x1, x2);
}

bool MOLP_FLOORPLAN_INFO::has_address_register_column_between(int x1, int x2) const
{
    return count_between(m_address_register_columns, x1, x2) > 0;
}

bool MOLP_FLOORPLAN_INFO::get_gap_rectangle(int kind, MOLP_GAP_RECT* rect) const
{
    // The kind is range-checked before it indexes either array.
    if (kind < 0 || kind >= static_cast<int>(m_gap_rects.size()) || !m_has_gap_rect[kind]) return false;
    *rect = m_gap_rects[kind];
    return true;
}

void MOLP_FLOORPLAN_INFO::set_gap_rectangle(int kind, const MOLP_GAP_RECT& rect, bool present)
{
    if (kind < 0 || kind >= static_cast<int>(m_gap_rects.size())) return;
    m_gap_rects[kind] = rect;
    m_has_gap_rect[kind] = present;
}
