/*
 * Turns the collected atom ids into a set, then makes one pass over the node ids and drops each
 * match.
 */
#include "vrl_roz/roz_netlist_atom_deletor.h"

#include "vrl_roz/roz_netlist.h"

#include <unordered_set>

std::size_t ROZ_NETLIST_ATOM_DELETOR::delete_collected_objects()
{
    if (m_netlist == nullptr || m_atom_ids.empty()) {
        m_atom_ids.clear();
        return 0;
    }
    const std::unordered_set<unsigned> atoms(m_atom_ids.begin(), m_atom_ids.end());
    m_atom_ids.clear();
    std::size_t deleted = 0;
    for (std::size_t id = 0; id < m_netlist->get_num_nodes(); ++id) {
        ROZ_NODE* node = m_netlist->get_node(id);
        // A negative atom id means no atom; cast to unsigned it would turn into a huge, unrelated
        // id.
        if (node == nullptr || node->get_atom_id() < 0) continue;
        if (atoms.count(static_cast<unsigned>(node->get_atom_id())) == 0) continue;
        m_netlist->drop_node(node);
        ++deleted;
    }
    return deleted;
}
