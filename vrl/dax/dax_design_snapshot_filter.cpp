// Saving part of a design: the atoms a filter selects, with the three
// routing-element networks cut down to what those atoms use.
#include "vrl/dax/dax_design_snapshot.h"

#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot_support.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

const char* const DAX_DESIGN_SNAPSHOT_FILTER_SOURCE = "vrl/dax/dax_design_snapshot_filter";
using RE_NETWORK = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;
using ATOM_SET = DAX_DESIGN_SNAPSHOT::ATOM_SET;

// The list lives in a function-local static, so it is constructed on first use and is then shared
// by the whole process. The test setter replaces its contents, and include_parasitic_dependencies
// reads it each time it equips a hop manager.
std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>>& test_couplings()
{
    static std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>> couplings;
    return couplings;
}

// A missing network and a network without nodes count the same here, so callers need no separate
// null test.
bool has_root(const RE_NETWORK* network) { return network != nullptr && network->first_root() != RE_NETWORK::NONE; }

// Copies into `to` the nodes of `from` whose element is kept, closing the
// kept set towards the roots first.
void extract_subforest(const RE_NETWORK& from, VEK_HASH_SET_LITE<std::uint32_t>& kept, RE_NETWORK& to,
                       const char* name)
{
    // Closing the set first means that a kept node can be attached to its copied parent in the
    // second pass. In a chain 1 -> 2 -> 3 with only 3 kept, the walk from 3 adds 2 and then 1. The
    // set belongs to the caller and stays enlarged, so elements added here also count as kept for
    // the networks extracted afterwards.
    for (int node = 0; node < static_cast<int>(from.num_node_ids()); ++node) {
        if (from.is_free(node) || kept.find(static_cast<std::uint32_t>(from.data(node))) == kept.end()) continue;
        for (int up = from.parent(node); up != RE_NETWORK::NONE; up = from.parent(up)) {
            // An ancestor already in the set ends the walk early: its own parents are covered by
            // its turn in the outer loop or by the walk that added it. This relies on an element
            // having one node in the network.
            if (!kept.insert(static_cast<std::uint32_t>(from.data(up)))) break;
        }
    }
    for (int root = from.first_root(); root != RE_NETWORK::NONE; root = from.next_sibling(root)) {
        // The map can start afresh for each root because a node's parent is in the same tree.
        std::unordered_map<int, int> copies;  // source index -> destination index
        std::vector<int> pending{root};
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            if (kept.find(static_cast<std::uint32_t>(from.data(node))) != kept.end()) {
                const int parent = from.parent(node);
                if (parent == RE_NETWORK::NONE) {
                    copies[node] = to.append_root(from.data(node));
                } else {
                    const auto found = copies.find(parent);
                    // Parents leave the stack before their children and the set is closed towards
                    // the roots, so a missing copy means that one of these two rules was broken
                    // and the child has nowhere to attach.
                    if (found == copies.end()) {
                        char text[128];
                        std::snprintf(text, sizeof(text), "Expected parent for %s node %d", name, node);
                        DAX_INTERNAL_ERROR(text, DAX_DESIGN_SNAPSHOT_FILTER_SOURCE);
                    }
                    copies[node] = to.append_child(found->second, from.data(node));
                }
            }
            std::vector<int> children;
            for (int child = from.first_child(node); child != RE_NETWORK::NONE; child = from.next_sibling(child))
                children.push_back(child);
            // The stack hands back the last entry first, so the children are pushed in reverse to
            // be visited in sibling order: children a, b, c are pushed as c, b, a and popped as a,
            // b, c. The copy thus appends siblings in the source's order.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
}

// Holds references only, so the networks and the hop manager must outlive the call that receives
// it. The first two members are read; the last three receive the extracted trees.
struct ISOLATION {
    const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& package;
    const ROZ_RE_HOP_MANAGER& hops;
    bool keep_sink_paths;
    RE_NETWORK& crf;
    RE_NETWORK& blc;
    RE_NETWORK& fcd;
};

// Works from elements to atoms and back to elements. Each id leads to its hop, the inputs below it
// and the output at the root of its tree; the atoms of these go into `atoms`. The outputs found
// then decide which whole trees stay in the three networks. The ids must have the top bit cleared,
// as the lookup keys have.
void isolate_routing(const std::vector<std::uint32_t>& ids, const ISOLATION& work, ATOM_SET& atoms)
{
    const ROZ_RE_HOP_MANAGER& hops = work.hops;
    VEK_HASH_SET_LITE<std::uint32_t> kept;
    VEK_HASH_SET_LITE<KRB_ATOM_OTERM*> kept_oterms;
    std::vector<KRB_ATOM_OTERM*> oterm_order;
    std::vector<KRB_ATOM_ITERM*> iterm_order;
    VEK_HASH_SET_LITE<KRB_ATOM_ITERM*> kept_iterms;
    // The hash set rejects duplicates while the vector records the order of discovery, so later
    // loops run in a repeatable order and not in hash order. A null output, such as the source of
    // an unconnected input, is ignored.
    auto keep_oterm = [&](KRB_ATOM_OTERM* oterm) {
        if (oterm == nullptr) return;
        atoms.insert(oterm->get_node());
        if (kept_oterms.insert(oterm)) oterm_order.push_back(oterm);
    };

    VEK_HASH_LITE<std::uint32_t, int> hop_of_id;
    // Deleted hops are left out, so an id that has only deleted hops is skipped below like an
    // unknown one. Should two live hops share an id, the later one wins.
    for (int hop = 0; hop < static_cast<int>(hops.get_num_hops()); ++hop) {
        if (!hops.get_hop(hop).m_deleted) hop_of_id[hops.get_gid(hop) & 0x7fffffffu] = hop;
    }
    for (std::uint32_t id : ids) {
        const auto found = hop_of_id.find(id);
        if (found == hop_of_id.end()) continue;
        const int hop = found->second;
        for (int at : hops.get_subtree_hops(hop)) {
            if (hops.get_hop(at).m_first_child != -1) continue;  // leaves only
            KRB_ATOM_ITERM* iterm = hops.get_iterm_for_re_hop(at);
            if (iterm == nullptr) continue;
            atoms.insert(iterm->get_node());
            if (kept_iterms.insert(iterm)) iterm_order.push_back(iterm);
            keep_oterm(iterm->get_source());
        }
        // Climbs to the root because the driving output is looked up from the root hop. This finds
        // the driver even when no leaf below the element has an input.
        int root = hop;
        while (hops.get_parent(root) != -1) root = hops.get_parent(root);
        keep_oterm(hops.get_oterm_for_re_hop(root));
        kept.insert(id);
    }
    // The two branches exclude each other: with keep_sink_paths set, parasitic dependencies are
    // not followed even if the hop manager carries parasitic information. The second branch also
    // needs the transient object to be a DAX_PARASITIC_INFO, which make_hops installs only for
    // include_parasitics.
    if (work.keep_sink_paths) {
        for (KRB_ATOM_ITERM* iterm : iterm_order) {
            for (int hop = hops.get_re_hop_for_iterm(iterm); hop != -1; hop = hops.get_parent(hop))
                kept.insert(hops.get_gid(hop) & 0x7fffffffu);
        }
    } else if (auto* parasitics = dynamic_cast<DAX_PARASITIC_INFO*>(hops.get_transient())) {
        parasitics->enable_dependency_tracking();
        for (KRB_ATOM_OTERM* oterm : std::vector<KRB_ATOM_OTERM*>(oterm_order)) {
            for (int root : hops.get_re_hops_for_oterm(oterm)) parasitics->traverse_re_tree(&hops, root, true);
        }
        dax_debug_printf("Adding %d dependent oterms", static_cast<int>(parasitics->get_dependency_set().size()));
        std::vector<KRB_ATOM_OTERM*> dependent(parasitics->get_dependency_set().begin(),
                                               parasitics->get_dependency_set().end());
        // Sorting by atom id and then port type keeps the order in which the outputs are appended
        // from following the iteration order of the dependency set.
        std::sort(dependent.begin(), dependent.end(), [](const KRB_ATOM_OTERM* a, const KRB_ATOM_OTERM* b) {
            return a->get_node()->get_id() != b->get_node()->get_id() ? a->get_node()->get_id() < b->get_node()->get_id()
                                                                      : a->get_port_type() < b->get_port_type();
        });
        for (KRB_ATOM_OTERM* oterm : dependent) keep_oterm(oterm);
        parasitics->disable_dependency_tracking();
    }
    // A kept output keeps all of its routing, not just the branch that was asked for. If hop 5
    // drives 6 and 8, and 6 drives 7, asking for 7 keeps 5, 6, 7 and 8. This runs after the
    // parasitic step so that the trees of dependent outputs are included.
    for (KRB_ATOM_OTERM* oterm : oterm_order) {
        for (int root : hops.get_re_hops_for_oterm(oterm)) {
            for (int hop : hops.get_subtree_hops(root)) kept.insert(hops.get_gid(hop) & 0x7fffffffu);
        }
    }
    // With no id matched, the output networks are left untouched. Otherwise one set of elements
    // cuts all three networks, and a network the package lacks is skipped.
    if (kept.size() == 0) return;
    if (work.package.m_crf_network != nullptr) extract_subforest(*work.package.m_crf_network, kept, work.crf, "crf");
    if (work.package.m_blc_network != nullptr) extract_subforest(*work.package.m_blc_network, kept, work.blc, "blc");
    if (work.package.m_fcd_network != nullptr) extract_subforest(*work.package.m_fcd_network, kept, work.fcd, "fcd");
}

// Appends the I/O pads next to the listed atoms that are not listed yet.
void add_neighbour_atoms(std::vector<const KRB_ATOM_NODE*>& atom_list, ATOM_SET& re_atoms)
{
    // Both arguments must hold the same atoms on entry, since the set is what tells whether a pad
    // is already listed. Comparing the sizes is a cheap check of that.
    if (atom_list.size() != re_atoms.size()) DAX_INTERNAL_ERROR("atom_list.size() == re_atoms.size()", DAX_DESIGN_SNAPSHOT_FILTER_SOURCE);
    // New pads are collected apart because growing atom_list inside the loop over it would
    // invalidate the iteration. It also limits the search to one step: the neighbours of an added
    // pad are not examined.
    std::vector<const KRB_ATOM_NODE*> additions;
    auto consider = [&](const KRB_ATOM_NODE* atom) {
        // The insertion doubles as the duplicate test, so a pad reached through several
        // connections is added once.
        if (atom != nullptr && atom->is_io_pad() && re_atoms.insert(atom).second) additions.push_back(atom);
    };
    for (const KRB_ATOM_NODE* atom : atom_list) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (const KRB_ATOM_OTERM* source = iterm->get_source()) consider(source->get_node());
        }
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL)) consider(sink->get_node());
        }
    }
    atom_list.insert(atom_list.end(), additions.begin(), additions.end());
}

} // namespace

void dax_design_snapshot_set_parasitic_couplings_for_test(
    const std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>>& couplings)
{
    test_couplings() = couplings;
}

// Hands the hop manager ownership of a parasitic object that knows only the registered couplings.
// isolate_routing later gets it back through get_transient to find which other outputs the kept
// trees depend on.
void DAX_DESIGN_SNAPSHOT::include_parasitic_dependencies(ROZ_RE_HOP_MANAGER& hops) const
{
    // Without parasitic data: the couplings alone tie trees together.
    auto info = std::make_unique<DAX_PARASITIC_INFO>(nullptr, nullptr);
    for (const auto& [aggressor, victim] : test_couplings()) info->add_coupled_oterm(aggressor, victim);
    hops.set_transient(std::move(info));
}

// Chooses atoms in one of three ways: by routing-element names if there are some, else by the atom
// set, else the whole netlist. It may then complete instance sets and sort. The package starts as
// a copy of the snapshot's networks and is pointed at crf, blc and fcd only when routing was cut
// down, so those three must live as long as the package is used.
void DAX_DESIGN_SNAPSHOT::apply_filter(const FILTER& filter, std::vector<const KRB_ATOM_NODE*>& atoms,
                                       KRB_ROUTING_MODEL_TRANSFER_PACKAGE& package, RE_NETWORK& crf, RE_NETWORK& blc,
                                       RE_NETWORK& fcd) const
{
    const MOLP_ROUTE_INFO* route_info = dax_snapshot_route_info();
    package = m_re_networks;
    const KRB_ATOM_NETLIST* netlist = get_netlist();
    const bool pre_route = m_invoke_mode == DAX_DELAY_ANNOTATOR::POST_SYNTHESIS || m_invoke_mode == DAX_DELAY_ANNOTATOR::DEM;
    const bool dem = m_invoke_mode == DAX_DELAY_ANNOTATOR::DEM;
    auto redirect = [&] {
        package.m_crf_network = &crf;
        package.m_blc_network = &blc;
        package.m_fcd_network = &fcd;
    };
    auto make_hops = [&] {
        auto hops = std::make_unique<ROZ_RE_HOP_MANAGER>();
        if (filter.include_parasitics) include_parasitic_dependencies(*hops);
        hops->create_all_trees(netlist, m_re_networks, pre_route, dem);
        return hops;
    };
    atoms.clear();

    if (!filter.re_names.empty()) {
        std::unique_ptr<ROZ_RE_HOP_MANAGER> hops = make_hops();
        if (dax_snapshot_switches().dump_isolate_re_hops) hops->dump("dax_isolate_re_hops", ROZ_RE_HOP_DELAYS(), 0);
        std::vector<std::uint32_t> ids;
        for (const std::string& name : filter.re_names) {
            const MOLP_GID gid = route_info != nullptr ? route_info->get_gid_by_name(name) : MOLP_ILLEGAL_GID;
            // An unknown name is reported and skipped while the others continue; without route
            // information each name ends up here. If no name remains, the result is no atoms and
            // three empty networks, not the whole design.
            if (gid == MOLP_ILLEGAL_GID) {
                std::fprintf(stderr, "Invalid RE: %s\n", name.c_str());
                continue;
            }
            ids.push_back(gid & 0x7fffffffu);
        }
        dax_debug_printf("Isolating %d REs", static_cast<int>(ids.size()));
        ATOM_SET re_atoms;
        isolate_routing(ids, {m_re_networks, *hops, filter.keep_sink_paths, crf, blc, fcd}, re_atoms);
        redirect();
        atoms.assign(re_atoms.begin(), re_atoms.end());
        add_neighbour_atoms(atoms, re_atoms);
    } else if (!filter.atoms.empty()) {
        ATOM_SET selection = filter.atoms;
        dax_debug_printf("Isolating %d atoms", static_cast<int>(selection.size()));
        // Routing is cut down only when all three networks have a root. Otherwise the package
        // keeps pointing at the snapshot's full networks and just the atom list is reduced.
        if (has_root(m_re_networks.m_crf_network) && has_root(m_re_networks.m_blc_network) &&
            has_root(m_re_networks.m_fcd_network)) {
            std::unique_ptr<ROZ_RE_HOP_MANAGER> hops = make_hops();
            std::vector<std::uint32_t> ids;
            for (const KRB_ATOM_NODE* atom : selection) {
                for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
                    const KRB_ATOM_OTERM* source = iterm->get_source();
                    // Only connections with both ends selected contribute routing. With A and B
                    // selected and A driving B and C, the input of B supplies an id and the input
                    // of C does not.
                    if (source == nullptr || selection.count(source->get_node()) == 0) continue;
                    const int hop = hops->get_re_hop_for_iterm(iterm);
                    if (hop == -1) continue;
                    ids.push_back(hops->get_gid(hop) & 0x7fffffffu);
                }
            }
            ATOM_SET routed;
            isolate_routing(ids, {m_re_networks, *hops, filter.keep_sink_paths, crf, blc, fcd}, routed);
            // The atoms found during isolation join the selection only for parasitics; in the
            // other case they are dropped and the selection stays as the caller gave it.
            if (filter.include_parasitics) {
                dax_debug_printf("Included %d atoms to complete parasitic dependencies", static_cast<int>(routed.size()));
                selection.insert(routed.begin(), routed.end());
            }
            redirect();
        }
        atoms.assign(selection.begin(), selection.end());
        add_neighbour_atoms(atoms, selection);
    } else if (netlist != nullptr) {
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.push_back(atom);
    }

    if (filter.complete_bcm_sets && netlist != nullptr) {
        std::set<const KRB_ATOM_NODE*> listed(atoms.begin(), atoms.end());
        // The layer is part of the key, so atoms of one instance on different layers form separate
        // sets. If a listed atom has (12, 0), an unlisted atom with (12, 0) is added, but one with
        // (12, 1) is not.
        std::set<std::pair<int, int>> instances;  // (instance id, layer)
        for (const KRB_ATOM_NODE* atom : atoms) {
            int layer = -1;
            if (std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer))
                instances.emplace(instance->get_id(), layer);
        }
        int added = 0;
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() ||
                listed.count(atom) != 0)
                continue;
            int layer = -1;
            std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer);
            if (instance && instances.count({instance->get_id(), layer}) != 0) {
                atoms.push_back(atom);
                listed.insert(atom);
                ++added;
            }
        }
        dax_debug_printf("added %d atoms to complete BCM sets", added);
    }

    if (filter.stable_output) {
        // The sort uses real names even when the output will be anonymized. Names are built once
        // up front, and atoms with equal names keep their earlier order. This comes last so that
        // pads and atoms added above are sorted too.
        std::vector<std::pair<std::string, const KRB_ATOM_NODE*>> named;
        named.reserve(atoms.size());
        for (const KRB_ATOM_NODE* atom : atoms) named.emplace_back(get_snapshot_name(atom, false), atom);
        std::stable_sort(named.begin(), named.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < named.size(); ++i) atoms[i] = named[i].second;
    }
}

// The cut-down networks are locals to which the package may point, so the save has to finish
// before this method returns.
void DAX_DESIGN_SNAPSHOT::save_filtered(std::ostream& out, const FILTER& filter) const
{
    std::vector<const KRB_ATOM_NODE*> atoms;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    RE_NETWORK crf, blc, fcd;
    apply_filter(filter, atoms, package, crf, blc, fcd);
    save(out, atoms, package, filter.anonymize_names, filter.stable_output);
}

// Runs the same selection as save_filtered, so it gives the atoms in the order that would be
// saved, and discards the networks. Earlier contents of `atoms` are replaced.
void DAX_DESIGN_SNAPSHOT::get_filtered_atom(std::vector<const KRB_ATOM_NODE*>& atoms, const FILTER& filter) const
{
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    RE_NETWORK crf, blc, fcd;
    apply_filter(filter, atoms, package, crf, blc, fcd);
}

// An atom is selected if it meets any one of the three criteria; an empty criterion is not tested,
// and with all three empty nothing is selected. Matches are added to what `atoms` already holds,
// and without a netlist it stays unchanged.
void DAX_DESIGN_SNAPSHOT::get_atom_set_from_filter_strings(ATOM_SET& atoms,
                                                           const VEK_HASH_SET_LITE<std::string>& atom_names,
                                                           const VEK_HASH_SET_LITE<int>& original_atom_ids,
                                                           const VEK_HASH_SET_LITE<std::string>& bcm_instance_names,
                                                           bool add_drivers, bool add_sinks) const
{
    const KRB_ATOM_NETLIST* netlist = get_netlist();
    if (netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        bool match = false;
        if (bcm_instance_names.size() != 0) {
            int layer = -1;
            std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer);
            match = instance && bcm_instance_names.find(instance->get_path_str()) != bcm_instance_names.end();
        }
        if (!match && atom_names.size() != 0)
            match = atom_names.find(get_snapshot_name(atom, false)) != atom_names.end();
        if (!match && original_atom_ids.size() != 0)
            match = original_atom_ids.find(get_original_atom_id(atom)) != original_atom_ids.end();
        if (!match) continue;
        atoms.insert(atom);
        // Drivers and sinks are added one step out from a matching atom and are not expanded
        // themselves. In a chain A -> B -> C -> D where only B matches, both switches together
        // give A, B and C.
        if (add_drivers) {
            for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
                if (const KRB_ATOM_OTERM* source = iterm->get_source()) atoms.insert(source->get_node());
            }
        }
        if (add_sinks) {
            for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
                for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.insert(sink->get_node());
            }
        }
    }
}
