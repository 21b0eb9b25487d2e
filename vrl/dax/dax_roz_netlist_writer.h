#pragma once
// The part of the timing-netlist builder through which timing nodes and
// edges are found or created: build mode creates what is missing, update
// mode creates nothing and treats anything missing as a mismatch between
// the stored timing netlist and the design. A mismatch during a block visit
// that carries a design snapshot first writes the snapshots to files so the
// difference can be inspected.
#include "vrl/dax/dax_export.h"

#include <functional>
#include <string>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

class DAX_EXPORT DAX_ROZ_NETLIST_WRITER {
public:
    explicit DAX_ROZ_NETLIST_WRITER(ROZ_NETLIST* netlist) : m_netlist(netlist) {}

    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    bool update_roz_only() const { return m_update; }
    void set_update_roz_only(bool on) { m_update = on; }

    // The snapshot window of one block visit: its name, the stored snapshot
    // of that name (null when none) and the visit's new one.
    void begin_snapshot(const std::string& name, const std::string* stored, const std::string* fresh);
    void end_snapshot();
    // The file a mismatch writes the new snapshot to: the name keeps only
    // letters, digits, '.', '-' and '_' (anything else becomes '_').
    static std::string snapshot_file_name(const std::string& name);

    // Ends the run with an internal error carrying the message; inside a
    // snapshot window it first writes the snapshot files and says what they
    // show.
    [[noreturn]] void raise_update_error(const std::string& message) const;

    // ---- find or create (dax_roz_netlist_writer_nodes.cpp) ----------------
    // Node kinds of cell nodes.
    enum : int { NODE_BURIED = 0, NODE_KEEPER = 1, NODE_BOUNDARY = 2 };
    // The edge input type that matches any input port type in lookups.
    static constexpr int ANY_EDGE_INPUT_TYPE = 27938;
    // Resolves atom ids of timing nodes for mismatch reports; without one the
    // reports name the atom's id only.
    void set_atom_lookup(std::function<const KRB_ATOM_NODE*(int)> lookup) { m_atom_lookup = std::move(lookup); }

    ROZ_EDGE* find_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const;
    ROZ_EDGE* find_or_create_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const;
    // find_edge, else find_or_create_edge; never null.
    ROZ_EDGE* get_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const;
    ROZ_NODE* get_buried_node(const KRB_ATOM_NODE* atom, const std::string& name) const;
    // `absolute`: the name is a full instance path looked up from the
    // design's root; `inverted`: the node of the register's inverted copy.
    ROZ_NODE* get_keeper_node(const KRB_ATOM_NODE* atom, const std::string& name, bool absolute, bool inverted) const;
    // Null when the atom has no cell or no such node; a null instance name
    // means the atom's own.
    ROZ_NODE* find_cell_node(const KRB_ATOM_NODE* atom, const std::string& name, int kind,
                             const std::string* instance_name) const;
    ROZ_NODE* find_pll_cell_node(const KRB_ATOM_NODE* atom, const std::string& name) const;
    // A node made here takes `name` when given (ROZ_NETLIST::term_node_name
    // of the terminal, built before the caller's lock); it is moved from.
    ROZ_NODE* get_oterm_node(const KRB_ATOM_OTERM* oterm, std::string* name = nullptr) const;
    ROZ_NODE* get_iterm_node(const KRB_ATOM_ITERM* iterm, std::string* name = nullptr) const;

private:
    std::string atom_type_name(int atom_id) const;
    template <typename TERM>
    ROZ_NODE* get_term_node(const TERM* term, ROZ_NODE* node, const char* kind, const char* label,
                            std::string* name) const;
    std::function<const KRB_ATOM_NODE*(int)> m_atom_lookup;
    ROZ_NETLIST* m_netlist = nullptr;
    bool m_update = false;
    std::string m_snapshot_name;
    const std::string* m_stored_snapshot = nullptr;
    const std::string* m_new_snapshot = nullptr;
};
