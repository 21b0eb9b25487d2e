/*
 * Makes timing nodes and finds them again by what they stand for: an atom's terminal, or a kind,
 * instance and name under an atom. Both indexes hold node ids rather than pointers, so each lookup
 * ends in m_nodes, and an id without a live node gives null. Terminal nodes are filed in their
 * index as they are made, while the cell index is filled by register_node_with_atom. The indexes
 * are sharded, and nodes are made and fetched outside the shard's hold.
 */
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The newlines keep the parts apart, so instance "ab" with name "c" and instance "a" with name
// "bc" get different keys.
std::string roz_cell_key(int kind, const std::string& instance_name, const std::string& name)
{
    return std::to_string(kind) + '\n' + instance_name + '\n' + name;
}

std::string roz_cell_term_name(const KRB_ATOM_NODE* atom, char direction, int port_type, unsigned index)
{
    // Built in place: one allocation of the name's own size (the netlist
    // keeps every name, and each byte more is memory faulted in).
    static const std::string unknown = "?";
    const std::string& owner = atom == nullptr ? unknown : atom->get_string_hpath();
    char tail[48];
    // For an owner "top|a", direction 'i', port type 3 and index 2 the tail is "|i3[2]", giving
    // "top|a|i3[2]".
    const int length = std::snprintf(tail, sizeof tail, "|%c%d[%u]", direction, port_type, index);
    // snprintf answers a negative number on failure and the untruncated length otherwise, so the
    // result is clamped to 0 through 47 before it is used as a size.
    const std::size_t tail_size = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof tail - 1);
    std::string name;
    name.reserve(owner.size() + tail_size);
    name = owner;
    name.append(tail, tail_size);
    return name;
}

} // namespace

// Linear search of the fan-out; with parallel edges to the same destination the first in list
// order is answered.
ROZ_EDGE* ROZ_NODE::fanout_edges_find_edge_with_destination(const ROZ_NODE* dst) const
{
    for (ROZ_EDGE* edge : m_fanout)
        if (edge->get_dst_node() == dst) return edge;
    return nullptr;
}

ROZ_EDGE* ROZ_NODE::find_fanin_edge_with_source(int fanin_type, const ROZ_NODE* src) const
{
    // Both type and source must match, since one source may feed a node through several fan-in
    // groups.
    for (ROZ_EDGE* edge : m_fanin)
        if (edge->get_fanin_type() == fanin_type && edge->get_src_node() == src) return edge;
    return nullptr;
}

std::size_t ROZ_NODE::fanin_group_size(int fanin_type) const
{
    std::size_t count = 0;
    for (const ROZ_EDGE* edge : m_fanin) count += edge->get_fanin_type() == fanin_type ? 1 : 0;
    return count;
}

void ROZ_NODE::set_kind(int kind)
{
    // The kind is stored in 16 bits, so a value outside -32768 to 32767 is reported before the
    // narrowing cast.
    if (kind < INT16_MIN || kind > INT16_MAX)
        MSG_INTERNAL_ERROR::report("kind fits 16 bits", "ROZ", "platform/vrl_roz/roz_netlist", __LINE__);
    m_kind = static_cast<std::int16_t>(kind);
}

int ROZ_EDGE::deprecated_get_edge_fanin_type_for_input_type(int input_type)
{
    // Input type 7 maps to group 0 and 6 to group 2; anything else, unknown values included, lands
    // in group 1.
    if (input_type == 7) return 0;
    if (input_type == 6) return 2;
    return 1;
}

ROZ_EDGE* ROZ_NETLIST::create_edge_in_fanin_group(ROZ_NODE* src, ROZ_NODE* dst, int fanin_type)
{
    // Only groups 0 to 3 exist; the range is tested before the edge is made, so a refused call
    // leaves the netlist unchanged.
    if (fanin_type < 0 || fanin_type > 3) return nullptr;
    ROZ_EDGE* made = create_edge(src, dst, nullptr, true);
    if (made != nullptr) made->m_fanin_type = static_cast<std::uint8_t>(fanin_type);
    return made;
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, int atom_id, const std::string& instance_name, const std::string& name)
{
    // Instance "u1" with name "q" gives "u1~q"; with an empty name it is just "u1".
    ROZ_NODE* made = create_node(name.empty() ? instance_name : instance_name + "~" + name, atom_id);
    made->set_kind(kind);
    // A keeper node stands for a register: it carries the register bit, so
    // its fan-in is grouped by clock, asynchronous and data inputs.
    if (kind == 1) made->m_flags |= 0x8000u;
    return made;
}

template <typename TERM>
ROZ_NODE* ROZ_NETLIST::create_term_node(int kind, const TERM* term, std::string name,
                                        ROZ_SHARDED_ID_MAP<const TERM*>& nodes)
{
    if (term == nullptr) return nullptr;
    const KRB_ATOM_NODE* atom = term->get_node();
    // A terminal without an atom still gets a node, with atom id -1.
    ROZ_NODE* made = create_node(std::move(name), atom == nullptr ? -1 : atom->get_id());
    made->set_kind(kind);
    // Files the new node without first looking for one the terminal already has; callers that may
    // meet a terminal twice use find_or_create_node.
    nodes.assign(term, made->m_id);
    return made;
}

template <typename TERM>
ROZ_NODE* ROZ_NETLIST::find_or_create_term_node(int kind, const TERM* term, std::string& name,
                                                ROZ_SHARDED_ID_MAP<const TERM*>& nodes)
{
    if (term == nullptr) return nullptr;
    std::size_t id = 0;
    const KRB_ATOM_NODE* atom = term->get_node();
    if (RESERVED_IDS* reserved = reserved_ids(); reserved != nullptr && reserved->m_nodes.next < reserved->m_nodes.end) {
        // The node's id is the thread's next reserved one: one hold of the
        // shard looks for the terminal's node and, when it has none, files
        // that id; the node is made after (a terminal has one writer at a
        // time, who makes it before anyone looks it up again).
        const std::size_t next = reserved->m_nodes.next;
        id = nodes.file(term, next, [&](std::size_t filed) { return m_nodes.get(filed) != nullptr; });
        // Another id means the terminal already had a live node; the reserved id is then not used
        // up here and the name is dropped.
        if (id != next) return m_nodes.get(id);
        // The index already points the terminal at the reserved id, so this call has to take
        // exactly that id.
        ROZ_NODE* made = create_node(std::move(name), atom == nullptr ? -1 : atom->get_id());
        made->set_kind(kind);
        return made;
    }
    // Without a reserved id, look first, so that the usual repeat visit makes no node. A filed id
    // whose node is gone counts as not found.
    if (nodes.find(term, id))
        if (ROZ_NODE* node = m_nodes.get(id)) return node;
    // Made outside the shard's lock (its storage may be new, observers may
    // look it up); another writer of the same terminal may have filed one
    // meanwhile, which wins.
    ROZ_NODE* made = create_node(std::move(name), atom == nullptr ? -1 : atom->get_id());
    made->set_kind(kind);
    // The callback tells the shard whether an id filed earlier still names a live node; only a
    // live one beats the new node.
    const std::size_t kept = nodes.file(term, made->m_id, [&](std::size_t filed) { return m_nodes.get(filed) != nullptr; });
    if (kept == made->m_id) return made;
    // The new node lost, so it is freed and the caller gets the filed one: two writers end up
    // sharing a single node.
    m_nodes.free(made->m_id);
    return m_nodes.get(kept);
}

ROZ_NODE* ROZ_NETLIST::find_or_create_node(int kind, const KRB_ATOM_ITERM* iterm, std::string name)
{
    return find_or_create_term_node(kind, iterm, name, m_iterm_nodes);
}

ROZ_NODE* ROZ_NETLIST::find_or_create_node(int kind, const KRB_ATOM_OTERM* oterm, std::string name)
{
    return find_or_create_term_node(kind, oterm, name, m_oterm_nodes);
}

std::string ROZ_NETLIST::term_node_name(const KRB_ATOM_ITERM* iterm)
{
    return iterm == nullptr ? std::string()
                            : roz_cell_term_name(iterm->get_node(), 'i', iterm->get_port_type(), iterm->get_literal_index());
}

std::string ROZ_NETLIST::term_node_name(const KRB_ATOM_OTERM* oterm)
{
    return oterm == nullptr ? std::string()
                            : roz_cell_term_name(oterm->get_node(), 'o', oterm->get_port_type(), oterm->get_literal_index());
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, const KRB_ATOM_ITERM* iterm)
{
    return create_term_node(kind, iterm, term_node_name(iterm), m_iterm_nodes);
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, const KRB_ATOM_OTERM* oterm)
{
    return create_term_node(kind, oterm, term_node_name(oterm), m_oterm_nodes);
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, const KRB_ATOM_ITERM* iterm, std::string name)
{
    return create_term_node(kind, iterm, std::move(name), m_iterm_nodes);
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, const KRB_ATOM_OTERM* oterm, std::string name)
{
    return create_term_node(kind, oterm, std::move(name), m_oterm_nodes);
}

// Null when the terminal was never filed, and also when its filed node has since gone.
ROZ_NODE* ROZ_NETLIST::get_node_for_iterm(const KRB_ATOM_ITERM* iterm) const
{
    std::size_t id = 0;
    return m_iterm_nodes.find(iterm, id) ? m_nodes.get(id) : nullptr;
}

ROZ_NODE* ROZ_NETLIST::get_node_for_oterm(const KRB_ATOM_OTERM* oterm) const
{
    std::size_t id = 0;
    return m_oterm_nodes.find(oterm, id) ? m_nodes.get(id) : nullptr;
}

void ROZ_NETLIST::register_node_with_atom(ROZ_NODE* node, const std::string& instance_name, const std::string& name)
{
    if (node == nullptr || node->m_netlist != this) return;
    // The key takes the node's kind as it is now. A later set_kind does not move the entry, so
    // find_cell_node must be asked with the kind held at registration.
    std::string key = roz_cell_key(node->m_kind, instance_name, name);
    const std::size_t id = node->m_id;
    // Registering a second node under the same atom and key replaces the first.
    m_cells.with(node->m_atom_id, [&](auto& cells) { cells[node->m_atom_id][std::move(key)] = id; });
}

bool ROZ_NETLIST::has_cell_for_atom(int atom_id) const
{
    // Tests only for an entry under the atom and does not look at whether its nodes are still
    // live.
    return m_cells.with(atom_id, [&](const auto& cells) { return cells.count(atom_id) != 0; });
}

ROZ_NODE* ROZ_NETLIST::find_cell_node(int atom_id, const std::string& name, int kind,
                                      const std::string& instance_name) const
{
    const std::string key = roz_cell_key(kind, instance_name, name);
    std::size_t id = 0;
    // Only the id is copied out under the shard's hold; the node is fetched afterwards.
    const bool found = m_cells.with(atom_id, [&](const auto& cells) {
        const auto cell = cells.find(atom_id);
        if (cell == cells.end()) return false;
        const auto node = cell->second.find(key);
        if (node == cell->second.end()) return false;
        id = node->second;
        return true;
    });
    return found ? m_nodes.get(id) : nullptr;
}

std::vector<ROZ_NODE*> ROZ_NETLIST::get_cell_nodes(int atom_id) const
{
    std::vector<std::size_t> ids;
    m_cells.with(atom_id, [&](const auto& cells) {
        const auto cell = cells.find(atom_id);
        if (cell == cells.end()) return;
        for (const auto& [key, id] : cell->second) ids.push_back(id);
    });
    std::vector<ROZ_NODE*> nodes;
    for (std::size_t id : ids)
        if (ROZ_NODE* node = m_nodes.get(id)) nodes.push_back(node);
    // Sorting by id makes the result independent of the order in which the cell's map is walked.
    std::sort(nodes.begin(), nodes.end(), [](const ROZ_NODE* a, const ROZ_NODE* b) { return a->get_id() < b->get_id(); });
    return nodes;
}
