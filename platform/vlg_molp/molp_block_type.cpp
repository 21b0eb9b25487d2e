/*
 * Lookups on block types: an implementation by kind, a port or configuration bit by name, and a
 * port's routing elements on one block; a miss gives null, -1 or an empty range.
 */
#include "vlg_molp/molp_block_type.h"

#include <algorithm>

#include "vlg_molp/molp_route_info.h"

MOLP_GID_RANGE MOLP_BLK_PORT_INFO::get_gid_range(MOLP_GID block_gid, const MOLP_ROUTE_INFO* route_info) const
{
    if (route_info == nullptr || m_route_offset < 0) return MOLP_GID_RANGE();
    const MOLP_GID first = route_info->get_first_port_gid(block_gid);
    if (first == MOLP_ILLEGAL_GID) return MOLP_GID_RANGE();
    // With a first port gid of 1000, offset 8 and width 4, the range is 1008 to 1011.
    return MOLP_GID_RANGE(first + static_cast<MOLP_GID>(m_route_offset), static_cast<std::uint32_t>(m_width));
}

int MOLP_BLK_PORT_INFO::find_icd_bit(const std::string& name) const
{
    // A bit may have several names, separated by "|".
    for (std::size_t bit = 0; bit < m_icd_names.size(); ++bit) {
        const std::string& names = m_icd_names[bit];
        for (std::size_t begin = 0; begin <= names.size();) {
            // Without a further "|" find gives npos; clamping it to the size makes begin pass the
            // end and stops the loop, where npos + 1 would wrap to 0 and start over.
            const std::size_t end = std::min(names.find('|', begin), names.size());
            if (end > begin && names.compare(begin, end - begin, name) == 0) return static_cast<int>(bit);
            begin = end + 1;
        }
    }
    return -1;
}

const MOLP_BLK_PORT_INFO* MOLP_PHYS_IMPL::find_port(const std::string& name) const
{
    for (const MOLP_BLK_PORT_INFO& port : m_ports) {
        if (port.get_name() == name) return &port;
    }
    return nullptr;
}

const MOLP_PHYS_IMPL* MOLP_BLOCK_TYPE::find_implementation(int kind) const
{
    if (kind == 0) return m_implementations.empty() ? nullptr : m_implementations.front();
    for (const MOLP_PHYS_IMPL* impl : m_implementations) {
        if (impl->get_type() == kind) return impl;
    }
    return nullptr;
}
