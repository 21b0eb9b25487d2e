/*
 * Finds a part's routing graph, loading its data on first need, turns node ids into elements, and
 * ties the element array to its graph through slot 0.
 */
#include "vlg_molp/molp_route_graph.h"

#include "vlg_molp/molp_die_info.h"

#include <cstring>

const MOLP_ROUTE_GRAPH* MOLP_ROUTE_GRAPH::get_instance(const std::string& part_name)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part_name);
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) return nullptr;
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    return route != nullptr ? route->get_route_graph(MOLP_GRAPH_ROUTING) : nullptr;
}

const MOLP_ROUTE_ELEMENT* MOLP_ROUTE_GRAPH::get_molp_route_element(std::uint32_t node) const
{
    const std::uint32_t index = molp_gid_index(node);
    return index < get_num_nodes() ? &m_elements[index + 1] : nullptr;
}

void MOLP_ROUTE_GRAPH::bind_elements()
{
    if (m_elements.empty()) m_elements.emplace_back();
    const MOLP_ROUTE_GRAPH* self = this;
    static_assert(sizeof(MOLP_ROUTE_ELEMENT) >= sizeof self);
    // The slot keeps this object's address, so it must be written again if the graph itself moves.
    std::memcpy(static_cast<void*>(&m_elements[0]), &self, sizeof self);
}
