// Incremental rebuilds of the timing netlist and the check for atoms whose
// routing changed without being named.
#include "vrl/dax/dax_delay_annotator.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator_switches.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_netlist_atom_deletor.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <unordered_set>
#include <utility>

namespace {

// The code here brings an existing timing netlist up to date after some atoms change.
// rebuild_netlist_for_atoms removes what belongs to the changed and deleted atoms and runs the
// annotation pass to write it again, while update_cell_delays_for_atoms keeps the structure and
// recomputes cell delays for one timing model. Both set the invoke mode and m_timing_models before
// the pass reads them. The check for missing atoms is a debug aid that prints and changes nothing
// in the live trees.
constexpr const char* DAX_DELAY_ANNOTATOR_REBUILD_SOURCE = "vrl/dax/dax_delay_annotator";

// Gives null when the manager has no transient data or data of another type, so callers test the
// result.
DAX_PARASITIC_INFO* parasitic_info_of(const ROZ_RE_HOP_MANAGER* hops)
{
    return dynamic_cast<DAX_PARASITIC_INFO*>(hops->get_transient());
}

// Same routing element at the roots and, child by child in order, equal
// subtrees with equally many children.
bool re_trees_equal(const ROZ_RE_HOP_MANAGER& a, int root_a, const ROZ_RE_HOP_MANAGER& b, int root_b)
{
    // Walks both trees with an explicit stack instead of recursion, so deep trees do not use up
    // the call stack.
    std::vector<std::pair<int, int>> pending{{root_a, root_b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (a.get_hop(x).m_gid != b.get_hop(y).m_gid) return false;
        int cx = a.get_hop(x).m_first_child;
        int cy = b.get_hop(y).m_first_child;
        for (; cx >= 0 && cy >= 0; cx = a.get_hop(cx).m_next_sibling, cy = b.get_hop(cy).m_next_sibling)
            pending.emplace_back(cx, cy);
        // A negative index ends a sibling list. If one node has children 7 and 8 and the other
        // just 7, cx is still valid here while cy is negative, so the trees differ.
        if (cx >= 0 || cy >= 0) return false;
    }
    return true;
}

} // namespace

// The order matters: dependency tracking is switched on before trees are deleted, the dependency
// set is read after that, and tracking is switched off once the pass is over. Atoms in
// deleted_atom_ids are known by id alone, so nothing here may reach for their nodes.
void DAX_DELAY_ANNOTATOR::rebuild_netlist_for_atoms(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                    const std::vector<unsigned>& deleted_atom_ids,
                                                    REBUILD_ROUTING_MODE routing_mode)
{
    GEN_PROFILER profiler("DAX", "Incremental Netlist Rebuild", "DAT - Other");
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist", DAX_DELAY_ANNOTATOR_REBUILD_SOURCE);
    set_invoke_mode_from_roz();
    m_timing_models = m_netlist->get_corner_manager()->get_loaded_timing_models();

    const bool dump = m_invoke_mode == POST_FITTING || atoms.size() >= 2 || dax_annotator_switches().dump_for_bsyn;
    if (dump) dump_pre_annotation(false);
    dump_incremental_atom_list(atoms, "rebuild");
    // With 3 changed atoms and 2 deleted ones this prints 5, 3 and 2.
    dax_debug_printf("Rebuilding %d atoms: %d changed / added, %d deleted",
                     static_cast<int>(atoms.size() + deleted_atom_ids.size()), static_cast<int>(atoms.size()),
                     static_cast<int>(deleted_atom_ids.size()));

    ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
    if (routing_mode != REBUILD_NO_ROUTING)
        if (DAX_PARASITIC_INFO* parasitic = parasitic_info_of(hops)) parasitic->enable_dependency_tracking();

    ROZ_NETLIST_ATOM_DELETOR deleter(m_netlist);
    {
        GEN_PROFILER deleting("DAX", "Deleting nodes for rebuild");
        for (const KRB_ATOM_NODE* atom : atoms) {
            deleter.delete_roz_objects_of_atom(static_cast<unsigned>(atom->get_id()));
            for (KRB_ATOM_OTERM* oterm : atom->oterms()) m_netlist->delete_re_tree(oterm);
        }
        for (unsigned id : deleted_atom_ids) deleter.delete_roz_objects_of_atom(id);
        if (m_netlist->get_num_live_nodes() == 0 && !hops->empty()) {
            // Atom ids recorded with the trees: the terminals of deleted
            // atoms are not read.
            std::unordered_set<int> ids(deleted_atom_ids.begin(), deleted_atom_ids.end());
            for (const KRB_ATOM_NODE* atom : atoms) ids.insert(atom->get_id());
            // Gathered first and deleted in a second loop, because deleting a tree changes the
            // manager being read.
            std::vector<KRB_ATOM_OTERM*> collected;
            for (KRB_ATOM_OTERM* oterm : hops->get_oterms())
                if (ids.count(hops->get_atom_id_of_oterm(oterm)) != 0) collected.push_back(oterm);
            for (KRB_ATOM_OTERM* oterm : collected) m_netlist->delete_re_tree(oterm);
        }
    }

    const DAX_PARASITIC_INFO* parasitic = parasitic_info_of(hops);
    // A pure deletion without dependents needs no pass. With dependents the pass runs even on an
    // empty atom list, and in touched mode it fills that list with the atoms the dependents feed.
    if (!atoms.empty() || (parasitic != nullptr && !parasitic->get_dependency_set().empty())) {
        annotate_routing_and_cell(atoms, &deleter, true, routing_mode, false, false);
        if (dump) dump_post_annotation();
    }
    // What no builder took (no pass, or a pass without a builder) still goes.
    deleter.delete_collected_objects();

    if (DAX_PARASITIC_INFO* tracking = parasitic_info_of(m_netlist->get_re_hop_manager()))
        tracking->disable_dependency_tracking();
}

// Passes no deleter and no routing mode that touches trees, so the existing RE hops stay as they
// are. With live nodes in the netlist the pass counts as an update and does not reorder.
void DAX_DELAY_ANNOTATOR::update_cell_delays_for_atoms(const ROZ_TIMING_MODEL& model,
                                                       const std::vector<KRB_ATOM_NODE*>& atoms)
{
    GEN_PROFILER profiler("DAX", "Incremental Delay Update", "DAT - Other");
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist", DAX_DELAY_ANNOTATOR_REBUILD_SOURCE);
    set_invoke_mode_from_roz();
    m_timing_models = {model};
    // The corner is switched before the dumps and the pass.
    m_netlist->get_corner_manager()->change_corner(model);
    dump_pre_annotation(false);
    dump_incremental_atom_list(atoms, "update");
    annotate_routing_and_cell(atoms, nullptr, false, REBUILD_NO_ROUTING, false, false);
    dump_post_annotation();
}

void DAX_DELAY_ANNOTATOR::check_for_missing_tainted_atoms(const KRB_ATOM_NETLIST* atom_netlist,
                                                          const ROZ_RE_NETWORK_ATOM_MANAGER& networks,
                                                          const ROZ_RE_HOP_MANAGER& live,
                                                          const std::vector<KRB_ATOM_NODE*>& tainted) const
{
    ROZ_RE_HOP_MANAGER scratch;
    // The scratch manager takes over both settings of the live one, so that a difference comes
    // from the routing and not from the way the tree was built.
    scratch.set_pre_route(live.is_pre_route());
    scratch.set_dem(live.is_dem());
    std::vector<const KRB_ATOM_NODE*> changed;
    std::unordered_set<const KRB_ATOM_NODE*> seen;
    for (const KRB_ATOM_NODE* atom : atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            // Cleared for each oterm, so the scratch manager holds one oterm's trees at a time;
            // new_roots is valid just until the next round.
            scratch.clear();
            scratch.create_re_tree(oterm, networks);
            const std::vector<int>& old_roots = live.get_re_hops_for_oterm(oterm);
            const std::vector<int>& new_roots = scratch.get_re_hops_for_oterm(oterm);
            bool differs = old_roots.size() != new_roots.size();
            for (std::size_t i = 0; !differs && i < old_roots.size(); ++i)
                differs = !re_trees_equal(live, old_roots[i], scratch, new_roots[i]);
            // An atom with several changed oterms is listed once, and the vector keeps netlist
            // order for the report.
            if (differs && seen.insert(atom).second) changed.push_back(atom);
        }
    }
    // Atoms under rebuild have lost their old trees by now and so tend to count as changed; this
    // set keeps them out of the report.
    const std::unordered_set<const KRB_ATOM_NODE*> listed(tainted.begin(), tainted.end());
    for (const KRB_ATOM_NODE* atom : changed)
        if (listed.count(atom) == 0)
            dax_debug_printf("Atom %s has an oterm with routing changes but is missing from the tainted atom list",
                             atom->get_string_hpath().c_str());
}
