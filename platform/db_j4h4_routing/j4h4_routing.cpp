/*
 * Maps a routing hop to the block instance that configures it, by combining the routing graph with
 * the device model. A hop is first checked to be an edge of the graph, then the driver tile of the
 * entered element is looked up and the device is asked for the instance at that tile. The public
 * queries all go through these two steps and answer -1 on failure, leaving the caller's port
 * strings untouched. initialize() must succeed first; until then every lookup fails.
 */
#include "db_j4h4_routing/j4h4_routing.h"

#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_types.h"

bool J4H4_ROUTING::initialize()
{
    m_initialized = m_route_info != nullptr && m_device != nullptr;
    return m_initialized;
}

int J4H4_ROUTING::get_config_element(MOLP_GID from, MOLP_GID to) const
{
    if (!m_initialized) return -1;
    const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(from);
    // Without the edge check, two unconnected elements would still get an answer, because the
    // instance lookup depends on the entered element alone.
    if (source == nullptr || source->find_fanout_edge(to) < 0) return -1;
    return get_instance_at_driver(to);
}

int J4H4_ROUTING::get_instance_at_driver(MOLP_GID gid) const
{
    if (!m_initialized) return -1;
    int x = -1, y = -1;
    if (!m_route_info->get_driver_location(gid, &x, &y)) return -1;
    // Blocks with a third coordinate hold the hop's switch in their first one.
    for (int z : {-1, 0}) {
        // The coordinate without a z is tried first, then z = 0; the first id that is not negative
        // wins.
        const int id = m_device->get_instance_id(WAPL_COORDINATE(x, y, z, -1));
        if (id >= 0) return id;
    }
    return -1;
}

std::string J4H4_ROUTING::get_port_name(MOLP_GID gid) const
{
    // The graph pointer is not tested here: callers reach this point only after a lookup gave a
    // valid id, which requires initialisation.
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
    if (element == nullptr) return "";
    return m_route_info->get_name(element->get_element_enum(), element->get_index());
}

void J4H4_ROUTING::set_connection(WAPL_CHIP& chip, MOLP_GID driver, MOLP_GID load) const
{
    const int id = get_config_element(driver, load);
    if (id < 0) return;
    // For a driver named "H4_I2" and a load named "LAB_LINE[3]", the symbol "mux_LAB_LINE[3]" is
    // set to "H4_I2".
    chip.get_instance(id).set_symbol(wapl_symbol("mux_" + get_port_name(load)), wapl_symbol(get_port_name(driver)));
}

int J4H4_ROUTING::get_instance_and_ports(MOLP_GID driver, MOLP_GID load, std::string& source_port,
                                         std::string& destination_port) const
{
    const int id = get_config_element(driver, load);
    if (id < 0) return -1;
    source_port = get_port_name(driver);
    destination_port = get_port_name(load);
    return id;
}

int J4H4_ROUTING::get_instance_and_ports_through(MOLP_GID first, MOLP_GID middle, MOLP_GID last,
                                                 std::string& source_port, std::string& destination_port) const
{
    // The first hop's block is checked but not returned, so a path is refused when either of its
    // hops has no block.
    if (get_config_element(first, middle) < 0) return -1;
    const int id = get_config_element(middle, last);
    if (id < 0) return -1;
    source_port = get_port_name(first);
    destination_port = get_port_name(last);
    return id;
}

int J4H4_ROUTING::get_mpfe_instance_and_ports(MOLP_GID gid, MOLP_GID child, std::string& source_port,
                                              std::string& destination_port) const
{
    // The input and output halves of the front end sit in one block.
    return get_instance_and_ports(gid, child, source_port, destination_port);
}

int J4H4_ROUTING::get_instance_index(MOLP_GID gid) const
{
    if (!m_initialized || m_route_info->get_route_element(gid) == nullptr) return -1;
    return get_instance_at_driver(gid);
}

std::unique_ptr<J4H4_ROUTING> j4h4_create_routing(const MOLP_ROUTE_INFO* route_info, const WAPL_DEVICE* device)
{
    return std::make_unique<J4H4_ROUTING>(route_info, device);
}
