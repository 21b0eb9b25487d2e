/*
 * Turns a die's clock-region lists into inclusive tile rectangles and finds the rectangle that
 * holds the driver tile of a routing element. The load must come first, since the lookup reads the
 * rectangles and the routing pointer it stored. The routing data is not owned here and must
 * outlive the lookups.
 */
#include "db_hep_dev/hep_dev_clock_region_lookup.h"

#include "vlg_molp/molp_clock_region_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

bool HEP_DEV_CLOCK_REGION_LOOKUP::load_clock_region_mapping_from_molp(const MOLP_PLACE_INFO* place_info,
                                                                      const MOLP_ROUTE_INFO* route_info,
                                                                      int region_type, int)
{
    // The old state is replaced before the null check, so a failed load leaves no rectangles of an
    // earlier die and lookups then return false.
    m_regions.clear();
    m_route_info = route_info;
    if (place_info == nullptr || route_info == nullptr) return false;
    const MOLP_CLOCK_REGION_INFO* info = place_info->get_clock_region_info();
    const std::vector<MOLP_CLOCK_REGION>& own = info->get_clock_region_list(region_type);
    for (const MOLP_CLOCK_REGION& r : own)
        m_regions.push_back({r.get_lower_left_corner().first, r.get_lower_left_corner().second,
                             r.get_upper_right_corner().first, r.get_upper_right_corner().second});
    // A spine region from (0,4) to (9,6) becomes three rectangles: (0,4)-(9,4), (0,5)-(9,5) and
    // (0,6)-(9,6).
    if (own.empty())
        for (const MOLP_CLOCK_REGION& r : info->get_clock_region_list(MOLP_CLOCK_REGION_SPINE))
            for (int y = r.get_lower_left_corner().second; y <= r.get_upper_right_corner().second; ++y)
                m_regions.push_back({r.get_lower_left_corner().first, y, r.get_upper_right_corner().first, y});
    return true;
}

bool HEP_DEV_CLOCK_REGION_LOOKUP::get_clock_region_size(unsigned int gid, int* x1, int* y1, int* x2, int* y2) const
{
    int x = -1, y = -1;
    if (m_route_info == nullptr || !m_route_info->get_driver_location(gid, &x, &y)) return false;
    // Both corners count as inside; where rectangles overlap, the one loaded first wins.
    for (const RECT& r : m_regions)
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) {
            *x1 = r.x0;
            *y1 = r.y0;
            *x2 = r.x1;
            *y2 = r.y1;
            return true;
        }
    return false;
}
