/*
 * Keeps clock regions in one list per type, in the order added, and finds a region by type and
 * position.
 */
#include "vlg_molp/molp_clock_region_info.h"

void MOLP_CLOCK_REGION_INFO::add_region(const MOLP_CLOCK_REGION& region)
{
    const std::size_t type = static_cast<std::size_t>(region.get_type());
    if (m_by_type.size() <= type) m_by_type.resize(type + 1);
    m_by_type[type].push_back(region);
}

const std::vector<MOLP_CLOCK_REGION>& MOLP_CLOCK_REGION_INFO::get_clock_region_list(int type) const
{
    // Static, so the reference returned for an unknown type stays valid.
    static const std::vector<MOLP_CLOCK_REGION> none;
    if (type < 0 || static_cast<std::size_t>(type) >= m_by_type.size()) return none;
    return m_by_type[static_cast<std::size_t>(type)];
}

int MOLP_CLOCK_REGION_INFO::find_region(int type, int x, int y) const
{
    for (const MOLP_CLOCK_REGION& region : get_clock_region_list(type)) {
        // Where regions overlap, the one added first wins.
        if (region.contains(x, y)) return region.get_id();
    }
    return -1;
}
