#pragma once
// The routing-element questions of the partial-reconfiguration checks,
// answered from the device's routing graph: the elements of a kind, the
// kind and category of a gid, and whether a gid runs between blocks or
// belongs to the clock routing fabric. Categories are the graph categories
// of the routing graph (MOLP_GRAPH_BLC, _CRF, _FCD).
#include "vlg_molp/molp_route_info.h"

class KRB_RE_PR_NODE_QUERIES {
public:
    // The queries for a family over ROUTE_INFO (not owned); every family
    // is answered from its routing graph alone. Null without route info.
    // The caller deletes the result.
    static KRB_RE_PR_NODE_QUERIES* alloc_relevant_node_queries(int family, const MOLP_ROUTE_INFO* route_info);

    explicit KRB_RE_PR_NODE_QUERIES(const MOLP_ROUTE_INFO* route_info) : m_route_info(route_info) {}

    int get_num_element(MOLP_ELEMENT kind) const { return m_route_info->get_element_count(kind); }
    MOLP_ROUTE_INFO::GID_RANGE gids(MOLP_ELEMENT kind) const { return m_route_info->gids(kind); }
    // The element kind of a routing gid; 0 for any other gid.
    MOLP_ELEMENT get_routing_element_enum(MOLP_GID gid) const;
    // The graph category of a kind; 0 for a kind the graph does not have.
    int get_element_category(MOLP_ELEMENT kind) const;
    // First kind test: the routing graph has elements of the kind.
    bool is_routing_element_kind(MOLP_ELEMENT kind) const;
    // Second kind test: the kind is a block's port, which goes with its
    // block rather than with the routing between blocks.
    bool is_block_port_kind(MOLP_ELEMENT kind) const;
    // A kind of the register-pipelining fabric: the pmux (1929), the
    // partner element (1931) and the kinds around them (280, 281, 286-288).
    static bool is_utpl_type(MOLP_ELEMENT kind)
    {
        return kind == 1929 || kind == 1931 || kind == 280 || kind == 281 || (kind >= 286 && kind <= 288);
    }
    // A routing gid that is no block's port.
    bool is_inter_block_gid(MOLP_GID gid) const;
    // A routing gid of the clock routing fabric.
    bool is_global_gid(MOLP_GID gid) const;

    // The routing element of a gid; null for any other gid.
    const MOLP_ROUTE_ELEMENT* get_route_element(MOLP_GID gid) const { return m_route_info->get_route_element(gid); }
    // The K-th gid (graph order) of the kind whose element starts at tile
    // (X, Y); MOLP_ILLEGAL_GID when there are not that many. Z is accepted
    // for every value alike.
    MOLP_GID get_global_id(MOLP_ELEMENT kind, int x, int y, int z, int k) const;

    MOLP_ROUTE_INFO::GID_ITERATOR begin_fanout_gids(MOLP_GID gid) const { return m_route_info->begin_fanout_gids(gid); }
    MOLP_ROUTE_INFO::GID_ITERATOR end_fanout_gids(MOLP_GID gid) const { return m_route_info->end_fanout_gids(gid); }
    MOLP_ROUTE_INFO::GID_ITERATOR begin_fanin_gids(MOLP_GID gid) const { return m_route_info->begin_fanin_gids(gid); }
    MOLP_ROUTE_INFO::GID_ITERATOR end_fanin_gids(MOLP_GID gid) const { return m_route_info->end_fanin_gids(gid); }

private:
    const MOLP_ROUTE_INFO* m_route_info;
};
