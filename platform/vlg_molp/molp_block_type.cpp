#include "vlg_molp/molp_block_type.h"

#include "vlg_molp/molp_route_info.h"

MOLP_GID_RANGE MOLP_BLK_PORT_INFO::get_gid_range(MOLP_GID block_gid, const MOLP_ROUTE_INFO* route_info) const
{
    if (route_info == nullptr || m_route_offset < 0) return MOLP_GID_RANGE();
    const MOLP_GID first = route_info->get_first_port_gid(block_gid);
    if (first == MOLP_ILLEGAL_GID) return MOLP_GID_RANGE();
    return MOLP_GID_RANGE(first + static_cast<MOLP_GID>(m_route_offset), static_cast<std::uint32_t>(m_width));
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
