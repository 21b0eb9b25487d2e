// The timing netlist's cell-by-cell layout, its cells and latch conversion.
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr const char* ROZ_LAYOUT_SOURCE = "platform/vrl_roz/roz_netlist";
constexpr std::uint32_t ROZ_LAYOUT_KEEPER = 0x8000u;
constexpr std::uint32_t ROZ_LAYOUT_LATCH = 0x10000u;

void roz_layout_check_netlist(const ROZ_NETLIST* netlist)
{
    if (netlist == nullptr) MSG_INTERNAL_ERROR::report("netlist != NULL", "ROZ", ROZ_LAYOUT_SOURCE, __LINE__);
}

} // namespace

// Works out an order of node ids and moves no node in storage. For atoms {5, 3, 5}, with nodes 1
// and 3 in atom 5, node 0 in atom 3 and node 2 in an unlisted atom, the atoms' nodes come first as
// 1, 3, 0 and node 2 follows.
void ROZ_NETLIST::reorder_nodes_and_edges_by_cell(const std::vector<int>& atom_ids)
{
    m_cell_order = atom_ids;
    std::vector<std::size_t> layout;
    layout.reserve(m_nodes.get_num_live());
    // Indexed by node id and sized once, so no node may be added while the layout is being built.
    std::vector<bool> placed(m_nodes.size(), false);
    std::unordered_set<int> seen;
    for (int atom : atom_ids) {
        if (!seen.insert(atom).second) continue;
        for (const ROZ_NODE* node : get_atom_nodes(atom)) {
            if (placed[node->m_id]) continue;
            placed[node->m_id] = true;
            layout.push_back(node->m_id);
        }
    }
    // Live nodes that no listed atom claimed follow in id order, so the layout covers the whole
    // netlist.
    for (std::size_t id = 0; id < m_nodes.size(); ++id)
        if (!placed[id] && m_nodes.get(id) != nullptr) layout.push_back(id);
    m_node_layout = std::move(layout);
    // Stored after the layout is in place, with release order, so a thread that reads true with
    // acquire order also sees the finished list.
    m_has_layout.store(!m_node_layout.empty(), std::memory_order_release);
}

std::vector<ROZ_NODE*> ROZ_NETLIST::get_nodes_in_layout_order() const
{
    std::vector<ROZ_NODE*> nodes;
    nodes.reserve(m_nodes.get_num_live());
    // An empty layout means no reorder is in force, and plain id order is used.
    if (m_node_layout.empty()) {
        for (std::size_t id = 0; id < m_nodes.size(); ++id)
            if (ROZ_NODE* node = m_nodes.get(id)) nodes.push_back(node);
        return nodes;
    }
    for (std::size_t id : m_node_layout)
        if (ROZ_NODE* node = m_nodes.get(id)) nodes.push_back(node);
    return nodes;
}

std::vector<ROZ_EDGE*> ROZ_NETLIST::get_edges_in_layout_order() const
{
    std::vector<ROZ_EDGE*> edges;
    edges.reserve(m_edges.get_num_live());
    // Walking fan-out lists alone is enough: an edge sits in its source's fan-out, so taking
    // fan-in too would list it twice.
    for (const ROZ_NODE* node : get_nodes_in_layout_order())
        edges.insert(edges.end(), node->m_fanout.begin(), node->m_fanout.end());
    return edges;
}

void ROZ_NETLIST::shrink_to_fit()
{
    for (ROZ_NODE* node : get_nodes_in_layout_order()) {
        node->m_fanout.shrink_to_fit();
        node->m_fanin.shrink_to_fit();
    }
    // Ids of nodes deleted since the reorder leave the layout.
    if (!m_node_layout.empty()) {
        m_node_layout.erase(std::remove_if(m_node_layout.begin(), m_node_layout.end(),
                                           [this](std::size_t id) { return m_nodes.get(id) == nullptr; }),
                            m_node_layout.end());
        m_node_layout.shrink_to_fit();
        // If no laid-out node is left the flag goes back to false, matching the id order that an
        // empty layout gives.
        m_has_layout.store(!m_node_layout.empty(), std::memory_order_release);
    }
}

std::vector<ROZ_NODE*> ROZ_NETLIST::get_atom_nodes(int atom_id) const
{
    // Nodes may still be waiting to be filed under their atom; without this step the visit below
    // would miss them.
    file_waiting_atom_nodes();
    std::vector<ROZ_NODE*> nodes;
    m_atom_nodes.visit(atom_id, [&](std::size_t id) {
        // The per-atom index may hold ids that are out of date, so each one is checked for a live
        // node that still belongs to this atom.
        if (ROZ_NODE* node = m_nodes.get(id); node != nullptr && node->m_atom_id == atom_id) nodes.push_back(node);
    });
    return nodes;
}

bool ROZ_NETLIST::has_atom_nodes(int atom_id) const
{
    file_waiting_atom_nodes();
    bool live = false;
    m_atom_nodes.visit(atom_id, [&](std::size_t id) {
        if (const ROZ_NODE* node = m_nodes.get(id); node != nullptr && node->m_atom_id == atom_id) live = true;
    });
    return live;
}

ROZ_NETLIST_CELL* ROZ_NETLIST::get_cell_from_atom_node_id(int atom_id)
{
    // An atom without live nodes gets no view, even if one was made for it earlier.
    if (!has_atom_nodes(atom_id)) return nullptr;
    std::lock_guard<std::mutex> hold(m_cell_views_mutex);
    // The view is made on first request and kept, so later calls answer the same pointer. The
    // netlist owns it, and callers must not delete it.
    std::unique_ptr<ROZ_NETLIST_CELL>& cell = m_cell_views[atom_id];
    if (!cell) cell = std::make_unique<ROZ_NETLIST_CELL>(this, atom_id);
    return cell.get();
}

std::size_t ROZ_NETLIST_CELL::shrink_to_fit() { return m_netlist->shrink_atom_edge_lists(m_atom_id); }

std::size_t ROZ_NETLIST::shrink_atom_edge_lists(int atom_id)
{
    file_waiting_atom_nodes();
    std::size_t released = 0;
    // The atom's node ids, read in place: the builder shrinks every cell it
    // visits.
    m_atom_nodes.visit(atom_id, [&](std::size_t id) {
        ROZ_NODE* node = m_nodes.get(id);
        if (node == nullptr || node->m_atom_id != atom_id) return;
        std::vector<ROZ_EDGE*>* lists[2] = {&node->m_fanout, &node->m_fanin};
        for (std::vector<ROZ_EDGE*>* list : lists) {
            // Lists without spare room are skipped and not counted, so the result counts lists, at
            // most two per node, and not bytes.
            if (list->capacity() == list->size()) continue;
            list->shrink_to_fit();
            ++released;
        }
    });
    return released;
}

// Turns keeper nodes of the given atoms into latches when a latch edge touches them: data_edges
// looks at the fan-in, clock_edges at the fan-out. Each converted node is recorded with its D-to-Q
// edges for roz_update_converted_latches to read later.
void roz_convert_latches(ROZ_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms, bool clock_edges,
                         bool data_edges)
{
    roz_layout_check_netlist(netlist);
    ROZ_NETLIST::LATCH_RECORD& record = netlist->get_latch_record();
    ++record.m_conversions;
    // The edge count is taken afresh over the whole netlist on each run, whatever atoms are
    // passed, while the conversion count keeps growing.
    record.m_latch_edges = 0;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge != nullptr && (edge->get_flags() & ROZ_EDGE::FLAG_LATCH) != 0) ++record.m_latch_edges;
    }
    const auto is_latch_edge = [](const ROZ_EDGE* edge) { return (edge->get_flags() & ROZ_EDGE::FLAG_LATCH) != 0; };
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) continue;
        for (ROZ_NODE* node : netlist->get_atom_nodes(atom->get_id())) {
            if ((node->get_flags() & ROZ_LAYOUT_KEEPER) == 0) continue;
            const auto& fanin = node->get_fanin_edges();
            const auto& fanout = node->get_fanout_edges();
            const bool latch = (data_edges && std::any_of(fanin.begin(), fanin.end(), is_latch_edge)) ||
                               (clock_edges && std::any_of(fanout.begin(), fanout.end(), is_latch_edge));
            if (!latch) continue;
            // The latch bit replaces the keeper bit, so a second run passes over this node and
            // does not record it twice.
            node->set_flags((node->get_flags() & ~ROZ_LAYOUT_KEEPER) | ROZ_LAYOUT_LATCH);
            ROZ_NETLIST::CONVERTED_LATCH converted;
            converted.m_node = node->get_id();
            for (const ROZ_EDGE* in : fanin) {
                if (!is_latch_edge(in) || in->get_src_node() == nullptr) continue;
                // The D-to-Q edges leave the node that drives the latch edge, so they are found
                // one step back, in that source's fan-out. Two latch edges from one source would
                // reach the same edges, hence the search before adding.
                for (const ROZ_EDGE* dq : in->get_src_node()->get_fanout_edges())
                    if ((dq->get_flags() & ROZ_EDGE::FLAG_TRUE_LATCH_DQ) != 0 &&
                        std::find(converted.m_dq_edges.begin(), converted.m_dq_edges.end(), dq->get_id()) ==
                            converted.m_dq_edges.end())
                        converted.m_dq_edges.push_back(dq->get_id());
            }
            // Recorded even when no D-to-Q edge was found; its delay then stays illegal in the
            // update.
            netlist->get_converted_latches()[atom->get_id()].push_back(std::move(converted));
        }
    }
}

// Must run after roz_convert_latches, since atoms without a recorded conversion are skipped.
// Running it again for a corner replaces that corner's delays but adds the corner to the record
// once more.
void roz_update_converted_latches(ROZ_NETLIST* netlist, int corner, const std::vector<KRB_ATOM_NODE*>& atoms)
{
    roz_layout_check_netlist(netlist);
    if (corner < 0) MSG_INTERNAL_ERROR::report("corner >= 0", "ROZ", ROZ_LAYOUT_SOURCE, __LINE__);
    netlist->get_latch_record().m_updated_corners.push_back(corner);
    auto& converted = netlist->get_converted_latches();
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) continue;
        const auto found = converted.find(atom->get_id());
        if (found == converted.end()) continue;
        for (ROZ_NETLIST::CONVERTED_LATCH& latch : found->second) {
            // The illegal delay doubles as "nothing found yet", and is what gets stored when no
            // edge has a usable delay.
            int worst = ROZ_ILLEGAL_DELAY;
            for (std::size_t id : latch.m_dq_edges) {
                const ROZ_EDGE* edge = netlist->get_edge(id);
                // Edges are kept by id, and one deleted since the conversion is passed over.
                if (edge == nullptr) continue;
                int d[4];
                edge->get_4_delays_for_corner(corner, d);
                // Takes the largest legal value over the four delays of every edge: 120, illegal,
                // 340 and 90 give 340. The test for an illegal worst lets the first legal value
                // in, whatever its size.
                for (int v : d)
                    if (v != ROZ_ILLEGAL_DELAY && (worst == ROZ_ILLEGAL_DELAY || v > worst)) worst = v;
            }
            latch.m_dq_max[corner] = worst;
        }
    }
}
