#pragma once
// The routing-element (RE) hops of a timing netlist: one hop tree per
// output terminal, copied from the routing-element networks (the BLC, CRF
// and FCD forests, whose node data are routing-element global ids) that
// ROZ_RE_NETWORK_ATOM_MANAGER finds for the terminal. A hop knows its
// global id, its parent hop, the input terminal it reaches (leaves at an
// atom input) and its tree's output terminal. Deleting a tree marks its
// hops deleted; hop indices stay stable until the manager is cleared, so
// per-corner delay tables (ROZ_RE_HOP_DELAYS) stay aligned.
//
// The manager may carry a transient: an object told about every tree made
// or deleted (parasitic and dependency bookkeeping lives there). The
// manager owns it.
#include "vrl_roz/roz_re_hop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_OTERM;
struct KRB_ROUTING_MODEL_TRANSFER_PACKAGE;
class ROZ_RE_HOP_MANAGER;
class ROZ_RE_NETWORK_ATOM_MANAGER;
class ROZ_EDGE;

struct ROZ_RE_HOP_INFO {
    std::uint32_t m_gid = 0;
    int m_parent = -1;
    KRB_ATOM_ITERM* m_iterm = nullptr;  // the atom input this hop reaches, or null
    KRB_ATOM_OTERM* m_oterm = nullptr;  // the output terminal whose tree holds the hop
    int m_first_child = -1;
    int m_next_sibling = -1;
    bool m_deleted = false;
};

class ROZ_RE_HOP_TRANSIENT {
public:
    virtual ~ROZ_RE_HOP_TRANSIENT() = default;
    virtual void re_tree_created(ROZ_RE_HOP_MANAGER& /*manager*/, int /*root_hop*/) {}
    virtual void re_tree_deleted(ROZ_RE_HOP_MANAGER& /*manager*/, int /*root_hop*/) {}
};

class ROZ_RE_HOP_MANAGER {
public:
    ROZ_RE_HOP_MANAGER() = default;
    ROZ_RE_HOP_MANAGER(const ROZ_RE_HOP_MANAGER&) = delete;
    ROZ_RE_HOP_MANAGER& operator=(const ROZ_RE_HOP_MANAGER&) = delete;
    // Same hops, trees and marks; the transient is not copied.
    std::unique_ptr<ROZ_RE_HOP_MANAGER> clone() const;

    bool is_pre_route() const { return m_pre_route; }
    void set_pre_route(bool on) { m_pre_route = on; }
    bool is_dem() const { return m_dem; }
    void set_dem(bool on) { m_dem = on; }

    ROZ_RE_HOP_TRANSIENT* get_transient() const { return m_transient.get(); }
    void set_transient(std::unique_ptr<ROZ_RE_HOP_TRANSIENT> transient) { m_transient = std::move(transient); }

    // Replaces the terminal's tree by the one the network atom manager finds
    // for it; answers the root hop, -1 (and no tree) when the terminal has
    // no routing. Hops at a root of the BLC network are marked BLC roots.
    int create_re_tree(KRB_ATOM_OTERM* oterm, const ROZ_RE_NETWORK_ATOM_MANAGER& networks);
    // False when the terminal has no tree.
    bool delete_re_tree(KRB_ATOM_OTERM* oterm);
    // Adds `copies` copies of the terminal's trees to it (a test aid that
    // multiplies annotation work). Negative counts add nothing.
    static void duplicate_re_tree(ROZ_RE_HOP_MANAGER* manager, KRB_ATOM_OTERM* oterm, int copies);
    // Drops every hop and tree.
    void clear();

    // Root hops of the terminal's trees (empty without one).
    const std::vector<int>& get_re_hops_for_oterm(const KRB_ATOM_OTERM* oterm) const;
    // Terminals with a tree, in the order their trees were first made.
    const std::vector<KRB_ATOM_OTERM*>& get_oterms() const { return m_oterm_order; }
    // The id of the terminal's atom when its tree was made; -1 without a
    // tree. Safe for terminals whose atom was deleted since.
    int get_atom_id_of_oterm(const KRB_ATOM_OTERM* oterm) const;
    // The live hop reaching the input terminal; -1 when none.
    int get_hop_for_iterm(const KRB_ATOM_ITERM* iterm) const;

    // Hop slots, deleted ones included; an index outside is an internal error.
    std::size_t get_num_hops() const { return m_hops.size(); }
    std::size_t get_num_live_hops() const { return m_num_live; }
    bool empty() const { return m_num_live == 0; }
    const ROZ_RE_HOP_INFO& get_hop(int hop) const;

    // Fills the path sums of `delays` (resized to the hop slots) from the
    // partial sums: a root's path sum is its own; a child's adds its own
    // delays to its parent's path, crossing rise and fall behind a negative
    // hop and taking the worse edge behind a non-unate one.
    void compute_partial_sums(ROZ_RE_HOP_DELAYS& delays) const;

    // ---- whole-netlist trees and hop queries (roz_re_hop_manager_trees) ----
    // Drops every tree, then makes the tree of every output terminal of the
    // netlist (blackbox contents included) that the networks route; tells
    // the transient about each. Sets the pre-route and DEM marks. Answers
    // the number of trees made.
    int create_all_trees(const KRB_ATOM_NETLIST* netlist, const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks,
                         bool pre_route, bool dem);
    // get_hop_for_iterm under the name the snapshot tools use.
    int get_re_hop_for_iterm(const KRB_ATOM_ITERM* iterm) const { return get_hop_for_iterm(iterm); }
    // The routing-element gid of a hop, its parent hop (-1 for a root), the
    // input terminal it reaches (null when none) and its tree's output
    // terminal; a hop outside the table is an internal error.
    std::uint32_t get_gid(int hop) const { return get_hop(hop).m_gid; }
    int get_parent(int hop) const { return get_hop(hop).m_parent; }
    KRB_ATOM_ITERM* get_iterm_for_re_hop(int hop) const { return get_hop(hop).m_iterm; }
    KRB_ATOM_OTERM* get_oterm_for_re_hop(int hop) const { return get_hop(hop).m_oterm; }
    // Live hops of the subtree of `hop` in preorder (the hop first).
    std::vector<int> get_subtree_hops(int hop) const;
    // Writes the live hops to a text file: per tree its terminal, then one
    // line per hop (indented by depth) with its gid, its input terminal and
    // the four path delays of `delays` in picoseconds (blank when `delays`
    // has no slot for it). `corner` names the table in the heading. A file
    // that cannot be written, or a path that is a symbolic link, is refused
    // (false).
    bool dump(const std::string& path, const ROZ_RE_HOP_DELAYS& delays, int corner) const;

    // ---- marks of the delay annotation (roz_re_hop_manager_marks) ----
    // Hops whose delays come from the placer's timing model (GOU), and the
    // manager's flag that its trees carry such marks. Marks of hops outside
    // the table read false; marking one is an internal error.
    void set_using_gou_model(int hop, bool on);
    bool is_using_gou_model(int hop) const;
    void set_gou_model_flag(bool on) { m_gou_model_flag = on; }
    bool get_gou_model_flag() const { return m_gou_model_flag; }
    // Hops that are the root element of a block's local routing (BLC).
    void set_blc_root_node(int hop, bool on);
    bool is_blc_root_node(int hop) const;

    // Hops that stand for routing the delay estimation model estimates (DEM
    // routing elements).
    void set_dem_re(int hop, bool on);
    bool is_dem_re(int hop) const;

    // ---- terminals without routing of their own (roz_re_hop_manager_unplaced) ----
    // The parent of the hop that reaches the terminal when that hop stands
    // for routing not made yet (no routing-element gid); -1 otherwise.
    int get_re_hop_parent_for_unplaced_iterm(const KRB_ATOM_ITERM* iterm) const;
    // Moves that placeholder hop under `new_parent` (a live hop of the same
    // tree or another); answers the terminal's hop, -1 (nothing moved) when
    // the terminal has no placeholder hop or the parent is no live hop.
    int change_re_hop_parent_for_unplaced_iterm(const KRB_ATOM_ITERM* iterm, int new_parent);
    // ---- branch copies and added hops (roz_re_hop_manager_branch) ----
    // Copies into this manager the path of `from` that leads from the root
    // of the source terminal's tree to the hop reaching `iterm` (the hops
    // keep their gids, the last one its input terminal) as a new tree of
    // the source terminal. Answers the new root; -1 (nothing copied) when
    // `from` has no hop for the input or it belongs to another terminal.
    int duplicate_re_tree_branch(const ROZ_RE_HOP_MANAGER& from, KRB_ATOM_OTERM* source,
                                 const KRB_ATOM_ITERM* iterm);
    // Appends a hop with the gid as the last child of `parent` (a live hop;
    // anything else is an internal error). `unateness` is accepted for the
    // caller's bookkeeping: hop delays carry unateness here. Answers the hop.
    int create_re_hop(std::uint32_t gid, std::uint8_t unateness, int parent);
    // Live children of a hop.
    int get_num_children(int hop) const;

private:
    int copy_tree(KRB_ATOM_OTERM* oterm, int from_root);
    void index_oterm(KRB_ATOM_OTERM* oterm, int root);

    std::vector<ROZ_RE_HOP_INFO> m_hops;
    std::unordered_map<const KRB_ATOM_OTERM*, std::vector<int>> m_roots;
    std::vector<KRB_ATOM_OTERM*> m_oterm_order;
    std::unordered_map<const KRB_ATOM_OTERM*, int> m_oterm_atom_ids;
    std::unordered_map<const KRB_ATOM_ITERM*, int> m_iterm_hops;
    std::size_t m_num_live = 0;
    bool m_pre_route = false;
    bool m_dem = false;
    std::unique_ptr<ROZ_RE_HOP_TRANSIENT> m_transient;
    std::vector<bool> m_gou_marks;
    std::vector<bool> m_blc_root_marks;
    std::vector<bool> m_dem_re_marks;
    bool m_gou_model_flag = false;

public:
    // ---- the hop that times each interconnect edge (roz_re_hop_manager_edges)
    // -1 when the edge has none; inserting -1 erases the entry.
    void insert_re_hop_for_edge(const ROZ_EDGE* edge, int hop);
    void erase_re_hop_for_edge(const ROZ_EDGE* edge) { m_edge_hops.erase(edge); }
    int get_re_hop_for_edge(const ROZ_EDGE* edge) const;
    std::size_t get_num_edge_hops() const { return m_edge_hops.size(); }
    // Set once an interconnect edge was timed from placement-estimate hops.
    bool uses_pre_route_re_hops() const { return m_uses_pre_route_hops; }
    void set_uses_pre_route_re_hops(bool on) { m_uses_pre_route_hops = on; }
    // The routing-element gid of the hop reaching the terminal; -1 for none.
    long long get_re_gid_from_atom_iterm(const KRB_ATOM_ITERM* iterm) const;

private:
    std::unordered_map<const ROZ_EDGE*, int> m_edge_hops;
    bool m_uses_pre_route_hops = false;
};
