#pragma once
// Adapters of the incremental-compile toolkit over the device routing graph
// and a stitched routing network:
// - JEX_MOLP_INTERFACE turns the value stored in a routing-element network
//   node (a route-graph node id) into a gid of the routing graph it was
//   handed;
// - JEX_STITCHED_RE_NETWORK_ANALYZER indexes a stitched network by gid: the
//   stitched node of a gid (for a tree's root element whose driving atom
//   port is known, that output port, which stands for the net's root) and
//   the atom input ports below it.
#include "db_krb_re/krb_re_stitched_network.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class MOLP_ROUTE_INFO;

class JEX_MOLP_INTERFACE {
public:
    JEX_MOLP_INTERFACE() = default;
    virtual ~JEX_MOLP_INTERFACE() = default;
    virtual void set_route_info(const MOLP_ROUTE_INFO* route_info) { m_route_info = route_info; }
    virtual const MOLP_ROUTE_INFO* get_route_info() const { return m_route_info; }
    // 0xFFFFFFFF without route info or for an unknown node.
    virtual std::uint32_t get_gid(int node_value) const;

private:
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
};

class JEX_STITCHED_RE_NETWORK_ANALYZER {
public:
    // The network and the adapter are not owned; the two numbers select the
    // analysis (accepted for every value alike).
    JEX_STITCHED_RE_NETWORK_ANALYZER(const KRB_RE_STITCHED_NETWORK* network, const JEX_MOLP_INTERFACE* adapter,
                                     int mode, int options);
    virtual ~JEX_STITCHED_RE_NETWORK_ANALYZER() = default;

    // The atom input ports in the subtree of the gid's node (none for an
    // unknown gid), in pre-order. The flag is accepted for both values.
    virtual void get_sink_atom_ports(std::uint32_t gid, int flag,
                                     std::vector<KRB_RE_STITCHED_NETWORK_NODE>& ports) const;
    // Null for a gid the network does not hold.
    virtual const KRB_RE_STITCHED_NETWORK_NODE* get_stitched_node(std::uint32_t gid) const;
    // The network node id of a gid's routing element; -1 when absent.
    int get_node_of_gid(std::uint32_t gid) const;

private:
    const KRB_RE_STITCHED_NETWORK* m_network;
    std::unordered_map<std::uint32_t, int> m_nodes; // gid -> network node
};
