/*
 * Answers the questions by combining lookups in the routing graph. Kind 0 stands for no routing
 * element: get_routing_element_enum gives it for a gid that has none, and the kind and category
 * tests turn it into false or 0 before they ask the graph.
 */
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "vlg_molp/molp_route_element.h"

KRB_RE_PR_NODE_QUERIES* KRB_RE_PR_NODE_QUERIES::alloc_relevant_node_queries(int, const MOLP_ROUTE_INFO* route_info)
{
    return route_info == nullptr ? nullptr : new KRB_RE_PR_NODE_QUERIES(route_info);
}

MOLP_ELEMENT KRB_RE_PR_NODE_QUERIES::get_routing_element_enum(MOLP_GID gid) const
{
    return m_route_info->get_route_element(gid) != nullptr ? m_route_info->get_dev_element_from_gid(gid) : 0;
}

int KRB_RE_PR_NODE_QUERIES::get_element_category(MOLP_ELEMENT kind) const
{
    return is_routing_element_kind(kind) ? m_route_info->get_graph_category(kind) : 0;
}

bool KRB_RE_PR_NODE_QUERIES::is_routing_element_kind(MOLP_ELEMENT kind) const
{
    return kind != 0 && m_route_info->get_element_count(kind) > 0;
}

// Decides by the first gid of the kind alone, and is false for a kind without gids.
bool KRB_RE_PR_NODE_QUERIES::is_block_port_kind(MOLP_ELEMENT kind) const
{
    // Every element of a kind is a port, or none is.
    for (MOLP_GID gid : m_route_info->gids(kind)) return m_route_info->get_blc_place_block_gid(gid) != MOLP_ILLEGAL_GID;
    return false;
}

bool KRB_RE_PR_NODE_QUERIES::is_inter_block_gid(MOLP_GID gid) const
{
    // Both tests are needed: having no block does not by itself make a gid a routing one.
    return m_route_info->get_route_element(gid) != nullptr &&
           m_route_info->get_blc_place_block_gid(gid) == MOLP_ILLEGAL_GID;
}

bool KRB_RE_PR_NODE_QUERIES::is_global_gid(MOLP_GID gid) const
{
    const MOLP_ELEMENT kind = get_routing_element_enum(gid);
    return kind != 0 && m_route_info->get_graph_category(kind) == MOLP_GRAPH_CRF;
}

MOLP_GID KRB_RE_PR_NODE_QUERIES::get_global_id(MOLP_ELEMENT kind, int x, int y, int, int k) const
{
    if (kind == 0 || k < 0) return MOLP_ILLEGAL_GID;
    int seen = 0;
    for (MOLP_GID gid : m_route_info->gids(kind)) {
        const MOLP_ROUTE_ELEMENT* e = m_route_info->get_route_element(gid);
        if (e == nullptr || e->get_x() != x || e->get_y() != y) continue;
        // K counts from zero. With three elements starting at the tile, 2 returns the third and 3
        // runs out of gids and gives the illegal id.
        if (seen++ == k) return gid;
    }
    return MOLP_ILLEGAL_GID;
}
