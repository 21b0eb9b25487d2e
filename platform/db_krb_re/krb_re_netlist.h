#pragma once
// The routing-element netlist: the routing elements a design uses, by
// global id, each with the atom terminals attached to it. Nodes are kept in
// ascending global-id order, so walks and dumps do not depend on the order
// nodes were added in.
#include "db_krb_re/krb_re_node.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <unordered_map>

class KRB_ATOM_NETLIST;

class KRB_RE_NETLIST {
public:
    KRB_RE_NETLIST();
    ~KRB_RE_NETLIST();
    KRB_RE_NETLIST(const KRB_RE_NETLIST&) = delete;
    KRB_RE_NETLIST& operator=(const KRB_RE_NETLIST&) = delete;

    // The node of GID, made when there is none yet.
    KRB_RE_NODE* add_node(MOLP_GID gid);
    // Null when GID has no node.
    KRB_RE_NODE* find_node(MOLP_GID gid) const;
    bool has_nodes() const { return !m_nodes.empty(); }
    std::size_t size() const { return m_nodes.size(); }
    // Drops every node and every implicit local-interconnect index.
    void clear_all_data()
    {
        m_nodes.clear();
        m_implicit_leims.clear();
    }
    // Drops the terminals of every node and their implicit local-interconnect
    // indices, keeping the nodes.
    void clear_terms();

    const std::map<MOLP_GID, std::unique_ptr<KRB_RE_NODE>>& nodes() const { return m_nodes; }

    // The atom netlist whose terminals the nodes hold; null while none is
    // attached.
    void set_associated_atom_netlist(KRB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }
    KRB_ATOM_NETLIST* get_associated_atom_netlist() const { return m_atom_netlist; }

    // The index of the input mux an atom input enters by when that mux is
    // not a node of its own (an implicit local interconnect); -1 when the
    // input has none. Setting -1 clears it.
    int get_implicit_leim_index(const KRB_ATOM_ITERM* iterm) const;
    void set_implicit_leim_index(const KRB_ATOM_ITERM* iterm, int index);

    // "gid 0x80000012: oterm <atom>.<port> iterm <atom>.<port>", one line
    // per node, terminals by atom name and port type.
    void debug_dump(std::ostream& out) const;

private:
    std::map<MOLP_GID, std::unique_ptr<KRB_RE_NODE>> m_nodes;
    std::unordered_map<const KRB_ATOM_ITERM*, int> m_implicit_leims;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
};
