#include "vlg_molp/molp_route_element.h"

#include "vlg_molp/molp_route_graph.h"

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanout(int i) const
{
    if (i < 0 || i >= m_real_fanout_count) return MOLP_ILLEGAL_GID;
    return m_graph->m_fanouts[m_fanout_begin + static_cast<std::uint32_t>(i)];
}

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanout_incl_purely_redundant_edges(int i) const
{
    if (i < 0 || i >= m_fanout_count) return MOLP_ILLEGAL_GID;
    return m_graph->m_fanouts[m_fanout_begin + static_cast<std::uint32_t>(i)];
}

int MOLP_ROUTE_ELEMENT::find_fanout_edge(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID) return -1;
    const MOLP_GID wanted = molp_router_gid(gid);
    for (int i = 0; i < m_fanout_count; ++i) {
        if (m_graph->m_fanouts[m_fanout_begin + static_cast<std::uint32_t>(i)] == wanted) return i;
    }
    return -1;
}

std::uint16_t MOLP_ROUTE_ELEMENT::get_fanout_to_position(int edge) const
{
    if (edge < 0 || edge >= m_fanout_count) return 0;
    return m_graph->m_positions[m_fanout_begin + static_cast<std::uint32_t>(edge)];
}

MOLP_GID MOLP_ROUTE_ELEMENT::get_fanin(int i) const
{
    if (i < 0 || i >= m_fanin_count) return MOLP_ILLEGAL_GID;
    return m_graph->m_fanins[m_fanin_begin + static_cast<std::uint32_t>(i)];
}
