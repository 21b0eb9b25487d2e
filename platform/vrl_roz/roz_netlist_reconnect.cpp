/*
 * Moves an edge to another destination node, keeps extra delays per edge and corner, and finds the
 * terminal that belongs to a node. The terminal maps run from terminal to node id, so the reverse
 * question is answered by scanning them, with get_node confirming that an id still stands for a
 * node of this netlist.
 */
#include "vrl_roz/roz_netlist.h"

#include <algorithm>

bool ROZ_NETLIST::reconnect_edge_destination(ROZ_EDGE* edge, ROZ_NODE* dst)
{
    std::size_t id = 0;
    // Every check comes before the first change, so a refusal leaves both nodes and the edge
    // untouched.
    if (edge == nullptr || dst == nullptr || dst->m_netlist != this || !m_edges.find(edge, id)) return false;
    ROZ_NODE* old = edge->m_dst;
    if (old == dst) return true;
    // The edge leaves the old fan-in list before joining the new one, so that it is listed only at
    // its current destination.
    if (old != nullptr) old->m_fanin.erase(std::remove(old->m_fanin.begin(), old->m_fanin.end(), edge), old->m_fanin.end());
    edge->m_dst = dst;
    // A register-like destination leaves the edge's fan-in type as it was.
    if (!dst->is_register_like()) edge->m_fanin_type = 3;
    dst->m_fanin.push_back(edge);
    return true;
}

namespace {

std::uint64_t roz_added_delay_key(std::size_t edge_id, int corner)
{
    // The corner fills the low 16 bits and the edge id the bits above: edge 5, corner 2 gives
    // 327680 ^ 2 = 327682. Narrowing the corner first keeps a negative one from sign-extending
    // over the edge id.
    return (static_cast<std::uint64_t>(edge_id) << 16) ^ static_cast<std::uint64_t>(static_cast<std::uint16_t>(corner));
}

} // namespace

bool ROZ_NETLIST::get_added_delay(std::size_t edge_id, int corner, ADDED_DELAY& added) const
{
    const auto found = m_added_delays.find(roz_added_delay_key(edge_id, corner));
    // `added` is left untouched when nothing is stored.
    if (found == m_added_delays.end()) return false;
    added = found->second;
    return true;
}

void ROZ_NETLIST::set_added_delay(std::size_t edge_id, int corner, const ADDED_DELAY& added)
{
    m_added_delays[roz_added_delay_key(edge_id, corner)] = added;
}

namespace {

// The terminal whose node is `node`: a scan of the terminal map.
template <typename TERM>
const TERM* roz_find_term_of_node(const ROZ_SHARDED_ID_MAP<const TERM*>& terms, const ROZ_NETLIST& netlist,
                                  const ROZ_NODE* node)
{
    if (node == nullptr) return nullptr;
    const TERM* found = nullptr;
    terms.for_each([&](const TERM* term, std::size_t id) {
        // Equal ids are not enough, since a node of another netlist can have the same one; the
        // pointer must match too.
        if (id != node->get_id() || netlist.get_node(id) != node) return false;
        found = term;
        return true;
    });
    return found;
}

} // namespace

const KRB_ATOM_ITERM* ROZ_NETLIST::find_iterm_of_node(const ROZ_NODE* node) const
{
    return roz_find_term_of_node(m_iterm_nodes, *this, node);
}

const KRB_ATOM_OTERM* ROZ_NETLIST::find_oterm_of_node(const ROZ_NODE* node) const
{
    return roz_find_term_of_node(m_oterm_nodes, *this, node);
}

std::vector<std::pair<const KRB_ATOM_ITERM*, std::size_t>> ROZ_NETLIST::get_iterm_nodes() const
{
    std::vector<std::pair<const KRB_ATOM_ITERM*, std::size_t>> out;
    m_iterm_nodes.for_each([&](const KRB_ATOM_ITERM* term, std::size_t id) {
        if (get_node(id) != nullptr) out.emplace_back(term, id);
        return false;
    });
    // Ordering by node id makes the result independent of the order in which the map is walked.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}
