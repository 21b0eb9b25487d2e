#pragma once
// A netlist of atoms: the atoms of one partition, in the order they were
// added. A netlist may stand below a blackbox of another netlist (its parent
// blackbox); the atoms of all levels form the design.
//
// An atom belongs to the netlist it was first added to (its parent netlist);
// a netlist may also list atoms of other netlists (a working collection),
// without becoming their parent. A netlist that owns its atoms deletes the
// atoms it is the parent of with itself and when it deletes flagged atoms.
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_pool.h"
#include "db_krb_atom/krb_instance_name.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class KRB_ATOM_BLACKBOX;
class KRB_ATOM_BOUNDARY_PORT;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

// A region the compiler placed, remembered on the netlist of its partition.
struct KRB_COMPILER_PLACED_REGION {
    int region_id;
    int x1, y1, x2, y2;
    int kind;
};

class KRB_ATOM_NETLIST {
public:
    using NODE_LIST = KRB_ATOM_NODE_LIST;
    using RAW_ITERATOR = NODE_LIST::iterator;

    KRB_ATOM_NETLIST();
    ~KRB_ATOM_NETLIST();
    KRB_ATOM_NETLIST(const KRB_ATOM_NETLIST&) = delete;
    KRB_ATOM_NETLIST& operator=(const KRB_ATOM_NETLIST&) = delete;

    // ---- membership ------------------------------------------------------------
    // Appends an atom; it becomes the atom's parent netlist when the atom has
    // none. With new_id the atom first takes the next atom id. Adding an atom
    // twice is an internal error.
    void add_node(KRB_ATOM_NODE* node, bool new_id = false);
    // Takes the atom out of the list without deleting it; its parent netlist
    // becomes none when it was this one. An atom not listed is an internal
    // error.
    void delete_node(KRB_ATOM_NODE* node);
    void delete_node(RAW_ITERATOR position);
    // Takes out every atom flagged KRB_ATOM_FLAG_DELETE; deletes those this
    // netlist is the owning parent of. Returns how many were taken out.
    int delete_flagged_nodes();
    // Numbered Boolean marks of the netlist (0 .. 63) that compiles leave for
    // later ones (8: a change-order compile skips place and route). A mark
    // never written reads as absent: false, value left alone.
    bool get_flag(int flag, bool& value) const
    {
        if (flag < 0 || flag >= 64 || ((m_flags_written >> flag) & 1u) == 0) return false;
        value = ((m_flag_values >> flag) & 1u) != 0;
        return true;
    }
    void set_flag(int flag, bool value)
    {
        if (flag < 0 || flag >= 64) return;
        const std::uint64_t bit = std::uint64_t(1) << flag;
        m_flags_written |= bit;
        m_flag_values = value ? (m_flag_values | bit) : (m_flag_values & ~bit);
    }
    void set_own_all_nodes(bool own) { m_own_nodes = own; }
    bool owns_all_nodes() const { return m_own_nodes; }
    // Takes over every atom of `other` (which is left empty), becoming the
    // parent of those `other` was the parent of.
    void assimilate(KRB_ATOM_NETLIST* other);

    // ---- walks -----------------------------------------------------------------
    KRB_ATOM_NODE_RANGE nodes(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const { return {this, traverse}; }
    KRB_ATOM_ITERATOR begin_node_list(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL, bool for_blackboxes = false) const
    {
        return {this, traverse, for_blackboxes};
    }
    KRB_ATOM_ITERATOR end_node_list() const { return {}; }
    RAW_ITERATOR begin_raw_node_list() { return m_nodes.begin(); }
    RAW_ITERATOR end_raw_node_list() { return m_nodes.end(); }
    const NODE_LIST& get_raw_node_list() const { return m_nodes; }
    // The blackboxes listed here, in the order they were added.
    const std::vector<KRB_ATOM_BLACKBOX*>& blackboxes() const { return m_blackboxes; }
    std::vector<KRB_ATOM_BLACKBOX*>::const_iterator begin_blackboxes() const { return m_blackboxes.begin(); }
    std::vector<KRB_ATOM_BLACKBOX*>::const_iterator end_blackboxes() const { return m_blackboxes.end(); }

    // The number of atoms a walk in this mode yields.
    int size(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    bool empty() const { return m_nodes.empty(); }

    // ---- look-ups ------------------------------------------------------------
    // The first atom with this hierarchical path: here, or with a
    // hierarchical mode also in the netlists below. Null when none.
    KRB_ATOM_NODE* get_atom(std::string_view hpath, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    // An atom of this netlist with this name id (one of them when several
    // share it); null when none.
    KRB_ATOM_NODE* get_atom_by_name_id(KRB_NAME_ID id) const;
    // The boundary port of this netlist with this port name; null when none.
    KRB_ATOM_BOUNDARY_PORT* get_boundary_port(std::string_view port_name) const;
    int count_atoms_named(KRB_NAME_ID name_id) const;

    // ---- hierarchy -------------------------------------------------------------
    KRB_ATOM_BLACKBOX* get_parent_blackbox() const { return m_parent_blackbox; }
    void set_parent_blackbox(KRB_ATOM_BLACKBOX* box) { m_parent_blackbox = box; }
    // The netlist of the parent blackbox; null for a top netlist.
    KRB_ATOM_NETLIST* get_parent_netlist() const;

    // The name of the netlist's hierarchy instance: its own, else its parent
    // blackbox's.
    ZAL_INSTANCE_NAME* get_instance_name() const;
    void set_instance_name(ZAL_INSTANCE_NAME* name) { m_name.set_object(name); }
    void set_instance_name(std::string_view hpath) { m_name.set_text(hpath); }
    const std::string& get_string_hpath() const;
    // The namespace the atoms are named in: its own, else the parent
    // netlist's.
    ZAL_NAMESPACE* get_namespace() const;
    void set_namespace(ZAL_NAMESPACE* name_space) { m_namespace = name_space; }

    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool modifiable) { m_modifiable = modifiable; }

    // Counts the changes to this netlist and to the netlists below it (atoms
    // added or removed, connections made or broken), so that information
    // derived from the netlist can tell it is stale.
    std::uint64_t get_change_count() const { return m_change_count; }
    // Counts one change here and in every netlist above.
    void note_change();

    // ---- constants ---------------------------------------------------------------
    // The output of the netlist's constant-zero / constant-one cell, a logic
    // cell made on first use.
    KRB_ATOM_OTERM* get_gnd_oterm();
    // The constant-zero cell's output when the netlist has one; never makes it.
    KRB_ATOM_OTERM* find_gnd_oterm() const;
    KRB_ATOM_OTERM* get_vcc_oterm();

    // ---- created-from names ----------------------------------------------------
    // Names of atoms or terminals the tools made from others on an earlier
    // compile: new name -> the name it was made from.
    void add_new_atom_to_created_from_map(std::string_view new_hpath, std::string_view source_hpath);
    void add_new_atom_to_created_from_map(const ZAL_INSTANCE_NAME* new_name, const ZAL_INSTANCE_NAME* source_name);
    // The name `hpath` was made from; "" when none.
    const std::string& get_created_from_name(std::string_view hpath) const;
    std::size_t get_created_from_map_size() const { return m_created_from.size(); }
    void clear_created_from_map() { m_created_from.clear(); }
    // Pairs (output terminal, output terminal made from it) of this netlist's
    // atoms, for every created-from entry whose source terminal exists; the
    // second is null when the made terminal does not exist (any more).
    void build_list_of_duplicate_oterms(std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>>& pairs) const;

    // ---- compiler-placed regions ------------------------------------------------
    void append_compiler_placed_region(int region_id, int x1, int y1, int x2, int y2, int kind);
    // Forgets the regions of one kind.
    void clear_compiler_placed_regions(int kind);
    const std::vector<KRB_COMPILER_PLACED_REGION>& get_compiler_placed_regions() const { return m_regions; }

private:
    friend class KRB_ATOM_NODE;

    std::uint64_t m_flags_written = 0;
    std::uint64_t m_flag_values = 0;

    void index(KRB_ATOM_NODE* node);
    void unindex(KRB_ATOM_NODE* node);
    void reindex(KRB_ATOM_NODE* node, KRB_NAME_ID old_id);
    void unindex_name(KRB_ATOM_NODE* node, KRB_NAME_ID id);
    void erase_member(NODE_LIST::iterator position);
    KRB_ATOM_OTERM* constant_oterm(bool vcc);
    KRB_ATOM_OTERM* find_oterm_named(KRB_NAME_ID id) const;

    NODE_LIST m_nodes;
    bool m_own_nodes = true;
    bool m_modifiable = true;
    std::uint64_t m_change_count = 0;
    KRB_ATOM_BLACKBOX* m_parent_blackbox = nullptr;
    KRB_INSTANCE_NAME_SLOT m_name;
    ZAL_NAMESPACE* m_namespace = nullptr;
    std::vector<KRB_ATOM_BLACKBOX*> m_blackboxes;
    std::unordered_multimap<KRB_NAME_ID, KRB_ATOM_NODE*, std::hash<KRB_NAME_ID>, std::equal_to<KRB_NAME_ID>,
                            KRB_ATOM_POOL_ALLOCATOR<std::pair<const KRB_NAME_ID, KRB_ATOM_NODE*>>>
        m_by_name;
    std::unordered_map<std::string, KRB_ATOM_BOUNDARY_PORT*> m_ports;
    KRB_ATOM_NODE* m_constant[2] = {nullptr, nullptr};
    std::unordered_map<KRB_NAME_ID, KRB_NAME_ID> m_created_from;
    std::vector<KRB_COMPILER_PLACED_REGION> m_regions;
};
