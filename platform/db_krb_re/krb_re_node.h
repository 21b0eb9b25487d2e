#pragma once
// One routing element of the routing-element netlist: its global id in the
// device's routing graph and the atom terminals that attach to it (the
// output terminal a driver leaves the block by, the input terminals a sink
// enters by). Terminals are not owned.
#include "vlg_molp/molp_types.h"

#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class KRB_RE_NODE {
public:
    explicit KRB_RE_NODE(MOLP_GID gid) : m_gid(gid) {}

    MOLP_GID get_global_id() const { return m_gid; }
    // The route-graph node id (the global id without bit 31).
    int get_route_graph_id() const { return static_cast<int>(molp_gid_index(m_gid)); }

    void add_iterm(KRB_ATOM_ITERM* iterm);
    void add_oterm(KRB_ATOM_OTERM* oterm);
    void clear_terms();
    const std::vector<KRB_ATOM_ITERM*>& get_iterms() const { return m_iterms; }
    const std::vector<KRB_ATOM_OTERM*>& get_oterms() const { return m_oterms; }
    // The one attached terminal of its kind; null when there is none or
    // more than one.
    KRB_ATOM_ITERM* get_single_iterm() const { return m_iterms.size() == 1 ? m_iterms.front() : nullptr; }
    KRB_ATOM_OTERM* get_single_oterm() const { return m_oterms.size() == 1 ? m_oterms.front() : nullptr; }

    // The next elements of the route (not owned), and the atom the element
    // belongs to (null for general routing).
    void add_fanout(KRB_RE_NODE* node) { m_fanouts.push_back(node); }
    void clear_fanouts() { m_fanouts.clear(); }
    const std::vector<KRB_RE_NODE*>& get_fanouts() const { return m_fanouts; }
    void set_atom(KRB_ATOM_NODE* atom) { m_atom = atom; }
    KRB_ATOM_NODE* get_atom() const { return m_atom; }

private:
    MOLP_GID m_gid;
    std::vector<KRB_RE_NODE*> m_fanouts;
    KRB_ATOM_NODE* m_atom = nullptr;
    std::vector<KRB_ATOM_ITERM*> m_iterms;
    std::vector<KRB_ATOM_OTERM*> m_oterms;
};
