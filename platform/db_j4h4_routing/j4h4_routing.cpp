#include "db_j4h4_routing/j4h4_routing.h"

#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_device.h"

bool J4H4_ROUTING::initialize()
{
    m_initialized = m_route_info != nullptr && m_device != nullptr;
    return m_initialized;
}

int J4H4_ROUTING::get_config_element(MOLP_GID from, MOLP_GID to) const
{
    if (!m_initialized) return -1;
    const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(from);
    if (source == nullptr || source->find_fanout_edge(to) < 0) return -1;
    int x = -1, y = -1;
    if (!m_route_info->get_driver_location(to, &x, &y)) return -1;
    // Blocks with a third coordinate hold the hop's switch in their first one.
    for (int z : {-1, 0}) {
        const int id = m_device->get_instance_id(WAPL_COORDINATE(x, y, z, -1));
        if (id >= 0) return id;
    }
    return -1;
}

std::unique_ptr<J4H4_ROUTING> j4h4_create_routing(const MOLP_ROUTE_INFO* route_info, const WAPL_DEVICE* device)
{
    return std::make_unique<J4H4_ROUTING>(route_info, device);
}
