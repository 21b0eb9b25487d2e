/*
 * Maps gids to nodes of a stitched network, so that later queries can start from a gid. The
 * constructor fills the map through the adapter, and the queries then walk the network from the
 * node found. The adapter is used just during construction, while the network has to outlive the
 * analyzer and the node pointers it returns.
 */
#include "db_jex/jex_stitched_re_network_analyzer.h"

#include "vlg_molp/molp_route_info.h"

std::uint32_t JEX_MOLP_INTERFACE::get_gid(int node_value) const
{
    return m_route_info != nullptr ? m_route_info->get_global_id(node_value) : 0xFFFFFFFFu;
}

JEX_STITCHED_RE_NETWORK_ANALYZER::JEX_STITCHED_RE_NETWORK_ANALYZER(const KRB_RE_STITCHED_NETWORK* network,
                                                                   const JEX_MOLP_INTERFACE* adapter, int, int)
    : m_network(network)
{
    if (network == nullptr || adapter == nullptr) return;
    for (int id : *network) {
        const KRB_RE_STITCHED_NETWORK_NODE& node = network->data(id);
        if (!node.is_routing_element()) continue;
        // When two nodes give the same gid, emplace keeps the first one met.
        m_nodes.emplace(adapter->get_gid(static_cast<int>(node.low())), id);
    }
}

int JEX_STITCHED_RE_NETWORK_ANALYZER::get_node_of_gid(std::uint32_t gid) const
{
    auto it = m_nodes.find(gid);
    return it == m_nodes.end() ? -1 : it->second;
}

void JEX_STITCHED_RE_NETWORK_ANALYZER::get_sink_atom_ports(std::uint32_t gid, int,
                                                           std::vector<KRB_RE_STITCHED_NETWORK_NODE>& ports) const
{
    const int start = get_node_of_gid(gid);
    // This also covers a null network: the map is then empty, so m_network is not dereferenced
    // below.
    if (start < 0) return;
    std::vector<int> stack{start};
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        if (m_network->data(id).is_atom_input_port()) ports.push_back(m_network->data(id));
        std::vector<int> children;
        for (int c = m_network->first_child(id); c != KRB_RE_STITCHED_NETWORK::NONE; c = m_network->next_sibling(c))
            children.push_back(c);
        // Children go on the stack in reverse so that the first is popped first: 4, 5, 6 are
        // pushed as 6, 5, 4, and 4 with its subtree is visited before 5.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

const KRB_RE_STITCHED_NETWORK_NODE* JEX_STITCHED_RE_NETWORK_ANALYZER::get_stitched_node(std::uint32_t gid) const
{
    const int id = get_node_of_gid(gid);
    if (id < 0) return nullptr;
    // Just the direct parent is examined, so an element below another routing element yields its
    // own node.
    const int parent = m_network->parent(id);
    if (parent != KRB_RE_STITCHED_NETWORK::NONE && m_network->data(parent).is_atom_output_port())
        return &m_network->data(parent);
    return &m_network->data(id);
}
