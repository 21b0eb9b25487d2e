/*
 * Removes routing in two stages. Removals first prune the stitched network from an input leaf
 * upwards and gather the route-graph ids of the pruned elements; commit() then erases those ids
 * from the underlying networks. Until commit() runs, the stitched network is ahead of the others.
 * Those networks are held as plain pointers, so they must outlive the last commit.
 */
#include "db_krb_re/krb_re_stitched_network_modifier.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <algorithm>

#include <unordered_set>

KRB_RE_STITCHED_NETWORK_MODIFIER::KRB_RE_STITCHED_NETWORK_MODIFIER(const KRB_ATOM_NETLIST* netlist, RE_NETWORK* blc,
                                                                   RE_NETWORK* fcd, RE_NETWORK* crf,
                                                                   const MOLP_ROUTE_INFO* route_info,
                                                                   const J4H4_PORT_MAP_INTERFACE* port_map)
    : KRB_RE_STITCHED_NETWORK_MODIFIER(
          std::unique_ptr<KRB_RE_STITCHED_NETWORK>(
              krb_re_create_stitched_network(blc, fcd, crf, netlist, port_map, route_info)),
          blc, fcd, crf)
{
}

// Indexes the live input-port leaves by key, so a removal need not search the trees. The key holds
// atom id and port type but not the literal index, so inputs 0 and 1 of one port type share a
// list. A null network leaves the index empty, and removals then return 0.
KRB_RE_STITCHED_NETWORK_MODIFIER::KRB_RE_STITCHED_NETWORK_MODIFIER(std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched,
                                                                   RE_NETWORK* blc, RE_NETWORK* fcd, RE_NETWORK* crf)
    : m_stitched(std::move(stitched)), m_networks{blc, fcd, crf}
{
    if (m_stitched == nullptr) return;
    for (int id : *m_stitched) {
        if (m_stitched->is_free(id)) continue;
        const KRB_RE_STITCHED_NETWORK_NODE& n = m_stitched->data(id);
        if (n.is_atom_input_port()) m_input_leaves[n.key].push_back(id);
    }
}

KRB_RE_STITCHED_NETWORK_MODIFIER::~KRB_RE_STITCHED_NETWORK_MODIFIER() = default;

int KRB_RE_STITCHED_NETWORK_MODIFIER::remove_connectivity_for_iterm(const KRB_ATOM_ITERM* iterm, const KEEP& keep)
{
    if (m_stitched == nullptr || iterm == nullptr || iterm->get_node() == nullptr) return 0;
    const KRB_RE_STITCHED_NETWORK_NODE port = KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(
        iterm->get_node()->get_id(), static_cast<int>(iterm->get_port_type()), iterm->get_literal_index());
    const auto found = m_input_leaves.find(port.key);
    if (found == m_input_leaves.end()) return 0;
    int removed = 0;
    for (int leaf : found->second) {
        // The list is shared by the literal indices of a port type, so the index must be compared
        // as well.
        if (m_stitched->data(leaf).get_port_index() != port.get_port_index()) continue;
        // The parent is read before the erase, since the leaf's id is no longer valid afterwards.
        // Example: element 10 leads to 11 and 12, and the leaf hangs below 11. Erasing the leaf
        // leaves 11 without children, so 11 goes and counts 1; 10 still leads to 12 and stops the
        // climb.
        int up = m_stitched->parent(leaf);
        m_stitched->erase_subtree(leaf);
        // Elements that now lead nowhere go, up to a kept one, one with
        // other sinks below it or the driver.
        while (up != KRB_RE_STITCHED_NETWORK::NONE && m_stitched->is_leaf(up) &&
               m_stitched->data(up).is_routing_element() && !(keep && keep(m_stitched->data(up).low()))) {
            const int next = m_stitched->parent(up);
            m_removed.push_back(static_cast<int>(m_stitched->data(up).low()));
            m_stitched->erase_subtree(up);
            ++removed;
            up = next;
        }
    }
    found->second.clear();
    return removed;
}

int KRB_RE_STITCHED_NETWORK_MODIFIER::remove_connectivity_for_oterm(const KRB_ATOM_OTERM* oterm,
                                                                     const std::vector<const KRB_ATOM_ITERM*>& keep_loads)
{
    if (oterm == nullptr) return 0;
    int removed = 0;
    // Leaves of kept loads stay in place, so elements shared with them never become childless and
    // survive the climb. The empty predicate means that no element is kept for its own sake.
    for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (std::find(keep_loads.begin(), keep_loads.end(), sink) == keep_loads.end())
            removed += remove_connectivity_for_iterm(sink, KEEP());
    return removed;
}

void KRB_RE_STITCHED_NETWORK_MODIFIER::commit()
{
    if (m_removed.empty()) return;
    // Leaves first: an element goes only once nothing of its network
    // hangs below it any more.
    const std::unordered_set<int> gone(m_removed.begin(), m_removed.end());
    // A stitched node does not record which network its element came from, so the ids are looked
    // up in each one.
    for (RE_NETWORK* network : m_networks) {
        if (network == nullptr) continue;
        bool changed = true;
        // A pass may visit a parent before its child, when the parent is not yet a leaf, so passes
        // repeat until one erases nothing. A listed element that still has an unlisted child below
        // it stays.
        while (changed) {
            changed = false;
            for (int id : *network) {
                if (network->is_free(id) || !network->is_leaf(id) || gone.count(network->data(id)) == 0) continue;
                network->erase_subtree(id);
                changed = true;
            }
        }
    }
    m_removed.clear();
}
