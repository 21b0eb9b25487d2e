/*
 * Keeps one node per global id in an ordered map, with a side table from atom inputs to implicit
 * mux indices. add_node makes nodes on demand while find_node only looks, and clear_terms empties
 * the nodes' terminals and the side table together but leaves the nodes themselves, so pointers to
 * them stay good.
 */
#include "db_krb_re/krb_re_netlist.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <cstdio>
#include <ostream>

KRB_RE_NETLIST::KRB_RE_NETLIST() = default;
KRB_RE_NETLIST::~KRB_RE_NETLIST() = default;

KRB_RE_NODE* KRB_RE_NETLIST::add_node(MOLP_GID gid)
{
    // The lookup inserts an empty slot for a new gid, so a repeated call with the same gid returns
    // the node made the first time.
    auto& slot = m_nodes[gid];
    if (slot == nullptr) slot = std::make_unique<KRB_RE_NODE>(gid);
    return slot.get();
}

KRB_RE_NODE* KRB_RE_NETLIST::find_node(MOLP_GID gid) const
{
    auto it = m_nodes.find(gid);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

int KRB_RE_NETLIST::get_implicit_leim_index(const KRB_ATOM_ITERM* iterm) const
{
    auto it = m_implicit_leims.find(iterm);
    return it == m_implicit_leims.end() ? -1 : it->second;
}

void KRB_RE_NETLIST::set_implicit_leim_index(const KRB_ATOM_ITERM* iterm, int index)
{
    if (iterm == nullptr) return;
    // A negative index removes the entry, so a stored index is never below zero and -1 can mean
    // none.
    if (index < 0) m_implicit_leims.erase(iterm);
    else m_implicit_leims[iterm] = index;
}

void KRB_RE_NETLIST::clear_terms()
{
    for (auto& [gid, node] : m_nodes) node->clear_terms();
    // The indices belong to terminals that are let go of with them.
    m_implicit_leims.clear();
}

void KRB_RE_NETLIST::debug_dump(std::ostream& out) const
{
    char gid_text[16];
    for (const auto& [gid, node] : m_nodes) {
        std::snprintf(gid_text, sizeof gid_text, "0x%08X", static_cast<unsigned>(gid));
        out << "gid " << gid_text << ":";
        for (const KRB_ATOM_OTERM* o : node->get_oterms())
            out << " oterm " << o->get_node()->get_string_hpath() << "." << static_cast<int>(o->get_port_type());
        for (const KRB_ATOM_ITERM* i : node->get_iterms())
            out << " iterm " << i->get_node()->get_string_hpath() << "." << static_cast<int>(i->get_port_type());
        out << "\n";
    }
}
