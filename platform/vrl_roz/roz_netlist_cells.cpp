#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string roz_cell_key(int kind, const std::string& instance_name, const std::string& name)
{
    return std::to_string(kind) + '\n' + instance_name + '\n' + name;
}

std::string roz_cell_term_name(const KRB_ATOM_NODE* atom, char direction, int port_type, unsigned index)
{
    // Built in place: one allocation per name.
    static const std::string unknown = "?";
    const std::string& owner = atom == nullptr ? unknown : atom->get_string_hpath();
    std::string name;
    name.reserve(owner.size() + 32);
    name = owner;
    char tail[48];
    const int length = std::snprintf(tail, sizeof tail, "|%c%d[%u]", direction, port_type, index);
    name.append(tail, static_cast<std::size_t>(std::max(length, 0)));
    return name;
}

} // namespace

ROZ_EDGE* ROZ_NODE::fanout_edges_find_edge_with_destination(const ROZ_NODE* dst) const
{
    for (ROZ_EDGE* edge : m_fanout)
        if (edge->get_dst_node() == dst) return edge;
    return nullptr;
}

ROZ_EDGE* ROZ_NODE::find_fanin_edge_with_source(int fanin_type, const ROZ_NODE* src) const
{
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

int ROZ_EDGE::deprecated_get_edge_fanin_type_for_input_type(int input_type)
{
    if (input_type == 7) return 0;
    if (input_type == 6) return 2;
    return 1;
}

ROZ_EDGE* ROZ_NETLIST::create_edge_in_fanin_group(ROZ_NODE* src, ROZ_NODE* dst, int fanin_type)
{
    if (fanin_type < 0 || fanin_type > 3) return nullptr;
    ROZ_EDGE* made = create_edge(src, dst, nullptr, true);
    if (made != nullptr) made->m_fanin_type = fanin_type;
    return made;
}

ROZ_NODE* ROZ_NETLIST::create_node(int kind, int atom_id, const std::string& instance_name, const std::string& name)
{
    ROZ_NODE* made = create_node(name.empty() ? instance_name : instance_name + "~" + name, atom_id);
    made->m_kind = kind;
    // A keeper node stands for a register: it carries the register bit, so
    // its fan-in is grouped by clock, asynchronous and data inputs.
    if (kind == 1) made->m_flags |= 0x8000u;
    return made;
}

template <typename TERM>
ROZ_NODE* ROZ_NETLIST::create_term_node(int kind, const TERM* term, std::string name,
                                        std::unordered_map<const TERM*, std::size_t>& nodes)
{
    if (term == nullptr) return nullptr;
    const KRB_ATOM_NODE* atom = term->get_node();
    ROZ_NODE* made = create_node(std::move(name), atom == nullptr ? -1 : atom->get_id());
    made->m_kind = kind;
    nodes[term] = made->m_id;
    return made;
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

ROZ_NODE* ROZ_NETLIST::get_node_for_iterm(const KRB_ATOM_ITERM* iterm) const
{
    const auto found = m_iterm_nodes.find(iterm);
    return found == m_iterm_nodes.end() ? nullptr : m_nodes.get(found->second);
}

ROZ_NODE* ROZ_NETLIST::get_node_for_oterm(const KRB_ATOM_OTERM* oterm) const
{
    const auto found = m_oterm_nodes.find(oterm);
    return found == m_oterm_nodes.end() ? nullptr : m_nodes.get(found->second);
}

void ROZ_NETLIST::register_node_with_atom(ROZ_NODE* node, const std::string& instance_name, const std::string& name)
{
    if (node == nullptr || node->m_netlist != this) return;
    m_cells[node->m_atom_id][roz_cell_key(node->m_kind, instance_name, name)] = node->m_id;
}

ROZ_NODE* ROZ_NETLIST::find_cell_node(int atom_id, const std::string& name, int kind,
                                      const std::string& instance_name) const
{
    const auto cell = m_cells.find(atom_id);
    if (cell == m_cells.end()) return nullptr;
    const auto found = cell->second.find(roz_cell_key(kind, instance_name, name));
    return found == cell->second.end() ? nullptr : m_nodes.get(found->second);
}

std::vector<ROZ_NODE*> ROZ_NETLIST::get_cell_nodes(int atom_id) const
{
    std::vector<ROZ_NODE*> nodes;
    const auto cell = m_cells.find(atom_id);
    if (cell == m_cells.end()) return nodes;
    for (const auto& [key, id] : cell->second)
        if (ROZ_NODE* node = m_nodes.get(id)) nodes.push_back(node);
    std::sort(nodes.begin(), nodes.end(), [](const ROZ_NODE* a, const ROZ_NODE* b) { return a->get_id() < b->get_id(); });
    return nodes;
}
