// Block ports behind the terminal nodes of the timing netlist.
#include "vrl_roz/roz_netlist.h"

ROZ_NETLIST::BCM_NODE_PAIRS ROZ_NETLIST::get_input_cell_nodes(ROZ_NODE* node) const
{
    // The node stands for itself here, and its port id is passed on unchecked, even when negative.
    if (node == nullptr) return {};
    return {{node, node->get_bcm_port_id()}};
}

ROZ_NETLIST::BCM_NODE_PAIRS ROZ_NETLIST::get_output_bcm_nodes(ROZ_NODE* node) const
{
    BCM_NODE_PAIRS pairs;
    if (node == nullptr) return pairs;
    const auto found = m_output_bcm_nodes.find(node->get_id());
    // Filed ids whose node no longer exists are skipped, so the list can come out empty even when
    // an entry is found.
    if (found != m_output_bcm_nodes.end()) {
        for (std::size_t id : found->second)
            if (ROZ_NODE* bcm = m_nodes.get(id)) pairs.emplace_back(bcm, bcm->get_bcm_port_id());
    }
    // The node's own port is only a fallback, used when no filed node is live and its port id is
    // not negative.
    if (pairs.empty() && node->get_bcm_port_id() >= 0) pairs.emplace_back(node, node->get_bcm_port_id());
    return pairs;
}

void ROZ_NETLIST::add_output_bcm_node(ROZ_NODE* node, ROZ_NODE* bcm_node)
{
    if (node == nullptr || bcm_node == nullptr) return;
    std::vector<std::size_t>& list = m_output_bcm_nodes[node->get_id()];
    // Filing the same pair twice leaves one entry.
    for (std::size_t id : list)
        if (id == bcm_node->get_id()) return;
    list.push_back(bcm_node->get_id());
}

ROZ_NODE* ROZ_NETLIST::use_heuristic_to_determine_top_level_port(const KRB_ATOM_NODE* /*atom*/,
                                                                  const KRB_ATOM_ITERM* /*iterm*/,
                                                                  const BCM_NODE_PAIRS& pairs) const
{
    const std::pair<ROZ_NODE*, std::int64_t>* best = nullptr;
    // The lowest port id wins and the strict comparison keeps the earlier of equals: ports 7, 3, 3
    // give the second pair.
    for (const auto& pair : pairs)
        if (best == nullptr || pair.second < best->second) best = &pair;
    return best == nullptr ? nullptr : best->first;
}
