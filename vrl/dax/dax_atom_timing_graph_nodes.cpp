/*
 * Stores an atom timing graph in slot arrays addressed by index, and prints it as dot text. A node
 * slot heads two linked lists of edges, fanout and fanin, and a hash table keyed by source and
 * destination heads a third, so an added edge is linked into three lists and a removed one leaves
 * them without a walk along them. Removed slots are marked free and reused, so an index means
 * something only while its node or edge lives. Nodes and edges can be added only until the graph
 * is finalized.
 */
#include "vrl/dax/dax_atom_timing_graph.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_debug.h"

#include <cstdio>
#include <sstream>
#include <utility>

namespace {
constexpr const char* DAX_ATG_NODES_SOURCE = "vrl/dax/dax_atom_timing_graph";
} // namespace

// ----- nodes -----

void DAX_ATOM_TIMING_NODE::set_iterm(KRB_ATOM_ITERM* iterm)
{
    // The direction is the tag that tells what m_object points to, so it must be input before an
    // iterm is stored: get_iterm casts on the direction alone.
    if (!(m_direction == KEVO_PORT_DIRECTION_INPUT))
        DAX_INTERNAL_ERROR("m_port_direction == KEVO_PORT_DIRECTION_INPUT", DAX_ATG_NODES_SOURCE);
    m_object = iterm;
}

void DAX_ATOM_TIMING_NODE::set_oterm(KRB_ATOM_OTERM* oterm)
{
    if (!(m_direction == KEVO_PORT_DIRECTION_OUTPUT))
        DAX_INTERNAL_ERROR("m_port_direction == KEVO_PORT_DIRECTION_OUTPUT", DAX_ATG_NODES_SOURCE);
    m_object = oterm;
}

void DAX_ATOM_TIMING_NODE::set_atom(KRB_ATOM_NODE* atom)
{
    if (m_direction == KEVO_PORT_DIRECTION_INPUT || m_direction == KEVO_PORT_DIRECTION_OUTPUT)
        DAX_INTERNAL_ERROR("m_port_direction != KEVO_PORT_DIRECTION_INPUT && m_port_direction != "
                           "KEVO_PORT_DIRECTION_OUTPUT",
                           DAX_ATG_NODES_SOURCE);
    m_object = atom;
}

KRB_ATOM_ITERM* DAX_ATOM_TIMING_NODE::get_iterm() const
{
    return m_direction == KEVO_PORT_DIRECTION_INPUT ? static_cast<KRB_ATOM_ITERM*>(m_object) : nullptr;
}

KRB_ATOM_OTERM* DAX_ATOM_TIMING_NODE::get_oterm() const
{
    return m_direction == KEVO_PORT_DIRECTION_OUTPUT ? static_cast<KRB_ATOM_OTERM*>(m_object) : nullptr;
}

KRB_ATOM_NODE* DAX_ATOM_TIMING_NODE::get_atom() const
{
    // Tested first because the terminal branches dereference the object. Input and output nodes
    // reach their atom through the terminal; other nodes hold the atom itself.
    if (!m_object) return nullptr;
    if (m_direction == KEVO_PORT_DIRECTION_INPUT) return get_iterm()->get_node();
    if (m_direction == KEVO_PORT_DIRECTION_OUTPUT) return get_oterm()->get_node();
    return static_cast<KRB_ATOM_NODE*>(m_object);
}

void DAX_ATOM_TIMING_NODE::set_direction(int direction)
{
    // Changing the direction under a stored object would make the getters cast it to the wrong
    // type, so the direction is set first and the terminal or atom after it.
    if (m_object) DAX_INTERNAL_ERROR("!m_atom", DAX_ATG_NODES_SOURCE);
    m_direction = direction;
}

void DAX_ATOM_TIMING_NODE::set_top_level(bool on)
{
    // Only turning the mark on needs a port id; turning it off is accepted without one.
    if (on && !(m_bcm_port_id != ILLEGAL_PORT_ID))
        DAX_INTERNAL_ERROR("m_bcm_port_id != IHC_ILLEGAL_PORT_ID", DAX_ATG_NODES_SOURCE);
    m_top_level = on;
}

// ----- graph -----

const DAX_ATOM_TIMING_GRAPH::NODE_SLOT& DAX_ATOM_TIMING_GRAPH::live_node(std::int32_t index) const
{
    // The bounds are tested before m_free is read, which would otherwise index outside the array.
    // The accessors by index rely on this one check.
    if (index < 0 || static_cast<std::size_t>(index) >= m_nodes.size() || m_nodes[index].m_free)
        DAX_INTERNAL_ERROR("node index is live", DAX_ATG_NODES_SOURCE);
    return m_nodes[index];
}

const DAX_ATOM_TIMING_GRAPH::EDGE_SLOT& DAX_ATOM_TIMING_GRAPH::live_edge(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_edges.size() || m_edges[index].m_free)
        DAX_INTERNAL_ERROR("edge index is live", DAX_ATG_NODES_SOURCE);
    return m_edges[index];
}

std::int32_t DAX_ATOM_TIMING_GRAPH::add_node(const DAX_ATOM_TIMING_NODE& node)
{
    if (is_finalized()) DAX_INTERNAL_ERROR("!is_finalized()", DAX_ATG_NODES_SOURCE);
    std::int32_t index;
    if (!m_free_nodes.empty()) {
        // The slot freed last is reused first: after nodes 3 and 5 are removed in that order, the
        // next node gets 5 and the one after it 3.
        index = m_free_nodes.back();
        m_free_nodes.pop_back();
        m_nodes[index] = NODE_SLOT{};
    } else {
        index = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodes[index].m_node = node;
    return index;
}

std::int32_t DAX_ATOM_TIMING_GRAPH::add_edge(std::int32_t src, std::int32_t dst, DAX_ATOM_TIMING_ARC arc)
{
    if (is_finalized()) DAX_INTERNAL_ERROR("!is_finalized()", DAX_ATG_NODES_SOURCE);
    // Both ends are checked before any array changes.
    live_node(src);
    live_node(dst);
    std::int32_t index;
    if (!m_free_edges.empty()) {
        index = m_free_edges.back();
        m_free_edges.pop_back();
        m_edges[index] = EDGE_SLOT{};
    } else {
        index = static_cast<std::int32_t>(m_edges.size());
        m_edges.emplace_back();
    }
    EDGE_SLOT& e = m_edges[index];
    e.m_src = src;
    e.m_dst = dst;
    e.m_arc = std::move(arc);
    // The edge goes to the tail of the source's fanout list, then of the destination's fanin list,
    // so both keep the order of adding. An edge from a node to itself sits in both lists of that
    // node, through separate links.
    NODE_SLOT& s = m_nodes[src];
    e.m_out_prev = s.m_out_tail;
    if (s.m_out_tail != NONE) m_edges[s.m_out_tail].m_out_next = index;
    else s.m_out_head = index;
    s.m_out_tail = index;
    NODE_SLOT& d = m_nodes[dst];
    e.m_in_prev = d.m_in_tail;
    if (d.m_in_tail != NONE) m_edges[d.m_in_tail].m_in_next = index;
    else d.m_in_head = index;
    d.m_in_tail = index;
    link_pair(index);
    return index;
}

void DAX_ATOM_TIMING_GRAPH::remove_edge(std::int32_t edge)
{
    live_edge(edge);
    // Needs the edge's two ends and its pair links, so it runs before the slot is reset below.
    unlink_pair(edge);
    EDGE_SLOT& e = m_edges[edge];
    // Each neighbour, or the list's end where there is none, takes over the edge's link. With a
    // fanout of 4, 7, 9, removing 7 joins 4 and 9 to each other, and removing 4 makes 7 the head.
    NODE_SLOT& s = m_nodes[e.m_src];
    (e.m_out_prev != NONE ? m_edges[e.m_out_prev].m_out_next : s.m_out_head) = e.m_out_next;
    (e.m_out_next != NONE ? m_edges[e.m_out_next].m_out_prev : s.m_out_tail) = e.m_out_prev;
    NODE_SLOT& d = m_nodes[e.m_dst];
    (e.m_in_prev != NONE ? m_edges[e.m_in_prev].m_in_next : d.m_in_head) = e.m_in_next;
    (e.m_in_next != NONE ? m_edges[e.m_in_next].m_in_prev : d.m_in_tail) = e.m_in_prev;
    e = EDGE_SLOT{};
    e.m_free = true;
    m_free_edges.push_back(edge);
}

void DAX_ATOM_TIMING_GRAPH::remove_node(std::int32_t node)
{
    live_node(node);
    // The lists are copies, so removing edges does not disturb the walk. The fanin is taken only
    // after the fanout edges are gone; an edge from the node to itself is therefore removed once,
    // not twice.
    for (std::int32_t e : fanout(node)) remove_edge(e);
    for (std::int32_t e : fanin(node)) remove_edge(e);
    m_nodes[node] = NODE_SLOT{};
    m_nodes[node].m_free = true;
    m_free_nodes.push_back(node);
}

DAX_ATOM_TIMING_NODE& DAX_ATOM_TIMING_GRAPH::node(std::int32_t index)
{
    // The reference is to the slot, not to the node: once the node is removed, add_node can put
    // another one there.
    return const_cast<NODE_SLOT&>(live_node(index)).m_node;
}
const DAX_ATOM_TIMING_NODE& DAX_ATOM_TIMING_GRAPH::node(std::int32_t index) const { return live_node(index).m_node; }
DAX_ATOM_TIMING_ARC& DAX_ATOM_TIMING_GRAPH::arc(std::int32_t edge)
{
    return const_cast<EDGE_SLOT&>(live_edge(edge)).m_arc;
}
const DAX_ATOM_TIMING_ARC& DAX_ATOM_TIMING_GRAPH::arc(std::int32_t edge) const { return live_edge(edge).m_arc; }
std::int32_t DAX_ATOM_TIMING_GRAPH::edge_src(std::int32_t edge) const { return live_edge(edge).m_src; }
std::int32_t DAX_ATOM_TIMING_GRAPH::edge_dst(std::int32_t edge) const { return live_edge(edge).m_dst; }

std::vector<std::int32_t> DAX_ATOM_TIMING_GRAPH::fanout(std::int32_t node) const
{
    std::vector<std::int32_t> out;
    for_each_fanout(node, [&](std::int32_t e) { out.push_back(e); });
    return out;
}

std::int32_t DAX_ATOM_TIMING_GRAPH::find_fanout_edge(std::int32_t node, std::int32_t destination, int type) const
{
    // Parallel edges between two nodes share one chain in the order added, so the earliest edge of
    // the type wins. The walk covers only these edges, not the node's whole fanout.
    for (std::int32_t e = first_edge_between(node, destination); e != NONE; e = m_edges[e].m_pair_next)
        if (m_edges[e].m_arc.get_type() == type) return e;
    return NONE;
}

std::int32_t DAX_ATOM_TIMING_GRAPH::first_edge_between(std::int32_t src, std::int32_t dst) const
{
    live_node(src);
    // A table without slots would give find_pair_slot a mask of all ones and nothing to probe.
    if (m_pairs.empty()) return NONE;
    const PAIR_SLOT& pair = m_pairs[find_pair_slot(pair_key(src, dst))];
    // A key can outlive its edges, and m_head is then NONE, so a pair never seen and a pair
    // emptied give the same answer.
    return pair.m_key == PAIR_EMPTY ? NONE : pair.m_head;
}

void DAX_ATOM_TIMING_GRAPH::swap_arrays(STORAGE& storage)
{
    m_nodes.swap(storage.m_nodes);
    m_edges.swap(storage.m_edges);
    m_free_nodes.swap(storage.m_free_nodes);
    m_free_edges.swap(storage.m_free_edges);
    m_pairs.swap(storage.m_pairs);
}

void DAX_ATOM_TIMING_GRAPH::clear_arrays()
{
    m_nodes.clear();
    m_edges.clear();
    m_free_nodes.clear();
    m_free_edges.clear();
    m_pairs.clear();
    m_pair_keys = 0;
}

void DAX_ATOM_TIMING_GRAPH::adopt_storage(STORAGE& storage)
{
    if (!m_nodes.empty() || !m_edges.empty()) DAX_INTERNAL_ERROR("graph is empty", DAX_ATG_NODES_SOURCE);
    swap_arrays(storage);
    // Drops what the storage brought and keeps the room of its arrays. It also resets m_pair_keys,
    // which swap_arrays does not exchange.
    clear_arrays();
}

void DAX_ATOM_TIMING_GRAPH::release_storage(STORAGE& storage)
{
    // Cleared before the swap, so the storage receives the room of the graph's arrays and none of
    // their contents.
    clear_arrays();
    swap_arrays(storage);
}

// ----- edge index by (source, destination) -----

std::size_t DAX_ATOM_TIMING_GRAPH::find_pair_slot(std::uint64_t key) const
{
    // The mask stands in for a modulo only because grow_pairs keeps the size a power of two.
    // Probing goes slot by slot, wrapping from 15 to 0 in a table of 16, and stops only at the key
    // or at an empty slot, so the table must never fill up.
    const std::size_t mask = m_pairs.size() - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_pairs[i].m_key != key && m_pairs[i].m_key != PAIR_EMPTY) i = (i + 1) & mask;
    return i;
}

void DAX_ATOM_TIMING_GRAPH::grow_pairs()
{
    std::size_t live = 0;
    for (const PAIR_SLOT& p : m_pairs)
        if (p.m_head != NONE) ++live;
    // The size becomes the first power of two, from 16 up, that is at least four times live + 1.
    // With 8 live pairs the bound is 36, giving 64; with 3 it is 16, so a table filled mostly by
    // keys without edges is rebuilt at 16 instead of growing.
    std::size_t size = 16;
    while (size < 4 * (live + 1)) size *= 2;
    if (live == 0) {
        // Nothing to carry over: the array's own capacity serves.
        m_pairs.assign(size, PAIR_SLOT{});
        m_pair_keys = 0;
        return;
    }
    std::vector<PAIR_SLOT> old(size);
    old.swap(m_pairs);
    m_pair_keys = 0;
    for (const PAIR_SLOT& p : old) {
        if (p.m_head == NONE) continue;
        // Copying the slot is enough: the chains link edges by edge index, which the move to
        // another slot does not change.
        m_pairs[find_pair_slot(p.m_key)] = p;
        ++m_pair_keys;
    }
}

void DAX_ATOM_TIMING_GRAPH::link_pair(std::int32_t edge)
{
    EDGE_SLOT& e = m_edges[edge];
    const std::uint64_t key = pair_key(e.m_src, e.m_dst);
    // Keeps at most half of the slots in use, keys without edges included: a table of 16 holds 8
    // keys and is rebuilt when the next edge is linked, even if that edge's key is present. This
    // comes before the look-up because a rebuild moves the slots.
    if (2 * (m_pair_keys + 1) > m_pairs.size()) grow_pairs();
    PAIR_SLOT& pair = m_pairs[find_pair_slot(key)];
    if (pair.m_key == PAIR_EMPTY) {
        pair.m_key = key;
        ++m_pair_keys;
    }
    e.m_pair_next = NONE;
    e.m_pair_prev = pair.m_tail;
    if (pair.m_tail != NONE) m_edges[pair.m_tail].m_pair_next = edge;
    else pair.m_head = edge;
    pair.m_tail = edge;
}

void DAX_ATOM_TIMING_GRAPH::unlink_pair(std::int32_t edge)
{
    // The key stays in the table when its last edge goes: emptying the slot would cut the probe
    // path to keys placed beyond it. grow_pairs leaves such keys behind at the next rebuild.
    EDGE_SLOT& e = m_edges[edge];
    PAIR_SLOT& pair = m_pairs[find_pair_slot(pair_key(e.m_src, e.m_dst))];
    if (pair.m_key == PAIR_EMPTY) DAX_INTERNAL_ERROR("edge is indexed", DAX_ATG_NODES_SOURCE);
    (e.m_pair_prev != NONE ? m_edges[e.m_pair_prev].m_pair_next : pair.m_head) = e.m_pair_next;
    (e.m_pair_next != NONE ? m_edges[e.m_pair_next].m_pair_prev : pair.m_tail) = e.m_pair_prev;
}

std::vector<std::int32_t> DAX_ATOM_TIMING_GRAPH::fanin(std::int32_t node) const
{
    std::vector<std::int32_t> out;
    for_each_fanin(node, [&](std::int32_t e) { out.push_back(e); });
    return out;
}

std::size_t DAX_ATOM_TIMING_GRAPH::fanout_size(std::int32_t node) const
{
    std::size_t count = 0;
    for_each_fanout(node, [&](std::int32_t) { ++count; });
    return count;
}

std::size_t DAX_ATOM_TIMING_GRAPH::fanin_size(std::int32_t node) const
{
    std::size_t count = 0;
    for_each_fanin(node, [&](std::int32_t) { ++count; });
    return count;
}

// Looks at the list's head only, where fanout_size walks the whole list.
bool DAX_ATOM_TIMING_GRAPH::has_fanout(std::int32_t node) const { return live_node(node).m_out_head != NONE; }

std::vector<std::int32_t> DAX_ATOM_TIMING_GRAPH::nodes() const
{
    std::vector<std::int32_t> out;
    out.reserve(num_nodes());
    // Slot order, which is not the order of adding once freed slots have been reused.
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (!m_nodes[i].m_free) out.push_back(static_cast<std::int32_t>(i));
    return out;
}

std::vector<std::int32_t> DAX_ATOM_TIMING_GRAPH::edges() const
{
    std::vector<std::int32_t> out;
    out.reserve(num_edges());
    for (std::size_t i = 0; i < m_edges.size(); ++i)
        if (!m_edges[i].m_free) out.push_back(static_cast<std::int32_t>(i));
    return out;
}

// Holds because a removed slot enters the free list once and leaves it when it is reused.
std::size_t DAX_ATOM_TIMING_GRAPH::num_nodes() const { return m_nodes.size() - m_free_nodes.size(); }
std::size_t DAX_ATOM_TIMING_GRAPH::num_edges() const { return m_edges.size() - m_free_edges.size(); }

// ----- dot text -----

void dax_timing_port_name(const DAX_ATOM_TIMING_NODE& node,
                          const std::function<std::string(std::int32_t)>& virsk_port_name, std::string& name)
{
    // The node's own name wins over a look-up by id. With neither, `name` keeps what the caller
    // passed in.
    if (!node.m_port_name.empty()) {
        name = node.m_port_name;
    } else if (node.m_virsk_port_id != -1 && virsk_port_name) {
        name = virsk_port_name(node.m_virsk_port_id);
    }
}

std::string dax_timing_node_label(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t index,
                                  const std::function<std::string(std::int32_t)>& virsk_port_name)
{
    const DAX_ATOM_TIMING_NODE& node = graph.node(index);
    std::string name;
    dax_timing_port_name(node, virsk_port_name, name);
    // Dot text identifies a node by its label, so unnamed nodes need the index to stay apart.
    if (name.empty()) name = "node" + std::to_string(index);
    const KRB_ATOM_NODE* atom = node.get_atom();
    const int koj = atom ? atom->get_id() : -1;
    int port = -1;
    unsigned port_index = 0;
    if (const KRB_ATOM_ITERM* iterm = node.get_iterm()) {
        port = static_cast<int>(iterm->get_any_usage_as());
        port_index = iterm->get_literal_index();
    } else if (const KRB_ATOM_OTERM* oterm = node.get_oterm()) {
        port = static_cast<int>(oterm->get_any_usage_as());
        port_index = oterm->get_literal_index();
    }
    const char* suffix = node.get_direction() == KEVO_PORT_DIRECTION_INPUT    ? "[I]"
                         : node.get_direction() == KEVO_PORT_DIRECTION_OUTPUT ? "[O]"
                                                                              : "";
    // An unnamed node 12 with no atom and neither direction reads "node12
    // [koj-1][port-1][index0][t0]".
    std::ostringstream out;
    out << name << " [koj" << koj << "][port" << port << "][index" << port_index << "][t"
        << (node.is_top_level() ? 1 : 0) << "]" << suffix;
    return out.str();
}

const char* dax_dot_edge_style(int type, int unateness)
{
    // Unateness 0 and 1 have a column each; every other value shares the third one. Async edges
    // ignore the column.
    const int column = unateness == 0 ? 0 : unateness == 1 ? 1 : 2;
    static const char* const constraint[3] = {"style=bold,style=dotted,color=blue", "style=bold,style=dotted,color=red",
                                              "style=bold,style=dotted,color=black"};
    static const char* const tco[3] = {"style=bold,color=blue", "style=bold,color=red", "style=bold,color=black"};
    static const char* const tdq[3] = {"style=dotted,color=blue", "style=dotted,color=red", "style=dotted,color=black"};
    static const char* const period[3] = {"style=bold,color=orange", "style=bold,color=turquoise",
                                          "style=bold,color=purple"};
    static const char* const pulse[3] = {"style=bold,style=dotted,color=orange", "style=bold,style=dotted,color=turquoise",
                                         "style=bold,style=dotted,color=purple"};
    static const char* const other[3] = {"color=blue", "color=red", "color=black"};
    switch (type) {
    case KEVO_PHYSICAL_EDGE_TSU:
    case KEVO_PHYSICAL_EDGE_RECOVERY: return constraint[column];
    case KEVO_PHYSICAL_EDGE_TCO: return tco[column];
    case KEVO_PHYSICAL_EDGE_TDQ: return tdq[column];
    case KEVO_PHYSICAL_EDGE_ASYNC: return "style=bold,color=green";
    case KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH:
    case KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD: return period[column];
    case KEVO_PHYSICAL_EDGE_PULSE_WIDTH: return pulse[column];
    default: return other[column];
    }
}

std::string dax_timing_graph_dot(const DAX_ATOM_TIMING_GRAPH& graph, std::size_t corner,
                                 const std::function<std::string(std::int32_t)>& virsk_port_name)
{
    std::string text = "digraph G {\n";
    // The walk is over edges, so a node without edges does not appear in the text.
    for (std::int32_t e : graph.edges()) {
        const DAX_ATOM_TIMING_ARC& arc = graph.arc(e);
        const std::string src = dax_timing_node_label(graph, graph.edge_src(e), virsk_port_name);
        const std::string dst = dax_timing_node_label(graph, graph.edge_dst(e), virsk_port_name);
        // The colour follows corner 0 whichever corner is asked for, while the delays in the label
        // are those of the asked corner. An arc without corners counts as having no unateness.
        const int unateness = arc.size() > 0 ? arc.corner(0).get_unateness() : DAX_TRANSITION_DELAYS::UNATENESS_NONE;
        std::string label;
        if (arc.has_reg_name()) label = arc.get_name() + " : ";
        label += dax_transition_delays_to_string(arc.corner(corner));
        label += "(";
        label += DAX_ATOM_TIMING_ARC::type_name(arc.get_type());
        label += ")";
        text += "\"" + src + "\" -> \"" + dst + "\" [" + dax_dot_edge_style(arc.get_type(), unateness) + ",label=\"" +
                label + "\"];\n";
        const KEVO_DETAILED_TIMING_GRAPH& detailed = arc.corner_detailed_graph(corner);
        if (detailed.exists()) {
            // Written inside a dot comment, so tools that draw the graph pass over it.
            std::ostringstream dump;
            detailed.dump(dump);
            text += "/*\n*** start detailed timing graph for preceding edge ***\n" + dump.str() +
                    "*** end detailed timing graph ***\n*/\n";
        }
    }
    text += "}\n";
    return text;
}
