// Black-boxing: which partitions may be emptied, and the keep set of every
// chosen partition.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_ip.h"
#include "h/vek_hash_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profile_bins.h"

#include <memory>
#include <set>

namespace {

// Decides which partitions may be emptied and works out, for each chosen one, the atoms that must
// survive. determine_nodes_to_keep allocates the keep sets, seeds them from the boxes of
// partitions that stay whole, adds required atoms and their drivers, then runs expansion passes
// until nothing grows or a limit is hit. bbic_keep_what_the_restore_needs comes afterwards on the
// same table and may run the passes again. The sets sit in a table indexed by partition id, where
// a null slot means the partition is not chosen and all its atoms stay.
bool s_banners_476307 = false;
// Separate from the flag above because this banner belongs to the expansion passes, which a switch
// can turn off. The test reset clears both.
bool s_banner_476309 = false;

using NETLIST_MAP = VEK_HASH_LITE<const KRB_ATOM_NETLIST*, TOV_PARTITION*>;

bool is_chosen(const BBIC_PARTITION_SET& chosen, TOV_PARTITION* p) { return chosen.find(p) != chosen.end(); }

// Returns null both for an id past the end of the table and for a slot that was left null. Callers
// read null as "not chosen, so nothing is removed there". A negative id turns into a huge index in
// the cast and also ends up as null.
BBIC_KEEP_SET* keep_of(BBIC_KEEP_SET_TABLE& table, const TOV_PARTITION* p)
{
    const auto id = static_cast<std::size_t>(p->get_id());
    return id < table.size() ? table[id] : nullptr;
}

bool holds(const BBIC_KEEP_SET* keep, const KRB_ATOM_NODE* atom)
{
    // The set is keyed by non-const pointers, so the cast is for the lookup alone and the atom is
    // not changed. The caller has to rule out a null set first.
    return keep->find(const_cast<KRB_ATOM_NODE*>(atom)) != keep->end();
}

std::string atom_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : std::string();
}

NETLIST_MAP build_netlist_map(const TOV_DESIGN* design)
{
    NETLIST_MAP map;
    // Partitions without a netlist are left out, so looking up an atom whose netlist belongs to no
    // partition stops in partition_of. The map is a snapshot: it must be built again after a
    // partition switches to another netlist.
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->get_netlist() != nullptr) map.insert(p->get_netlist(), p);
    return map;
}

TOV_PARTITION* partition_of(const NETLIST_MAP& map, const KRB_ATOM_NODE* atom)
{
    auto it = map.find(atom->get_parent_netlist());
    // The lines below dereference the iterator, so they rely on the internal error not returning.
    if (it == map.end()) HOLMA_INTERNAL_ERROR("find_it != netlist_to_partition.end()", HOLMA_BBIC_SOURCE);
    if (it->second == nullptr) HOLMA_INTERNAL_ERROR("partition", HOLMA_BBIC_SOURCE);
    return it->second;
}

TOV_DESIGN* current_design() { return TOV_ROOT::get()->get_design(""); }

void check_keep_sets(TOV_DESIGN* design, BBIC_KEEP_SET_TABLE& table);

} // namespace

void holma_bbic_reset_keep_set_banners_for_test() { s_banners_476307 = s_banner_476309 = false; }

// Two tests are combined: the top partition needs its own switch, and the partition must be
// preserved, meaning a final snapshot with a netlist that cannot be modified. The second switch
// waives preservation but not the verdict on the top.
bool can_bbic_partition(TOV_PARTITION* partition)
{
    if (!s_banners_476307) {
        s_banners_476307 = true;
        gen_hack_warning(HOLMA_BBIC_SOURCE, __LINE__, "bbic", 476307, "User message when BBIC cannot be applied on partition.");
        gen_hack_warning(HOLMA_BBIC_SOURCE, __LINE__, "bbic", 476308, "Forbid split-fit + BBIC");
    }
    // Carries the verdict on the top partition through the later tests. With
    // holma_bbic_support_root off, a top that is final and unmodifiable still comes out false,
    // because the returns below hand back this value instead of true.
    bool answer = true;
    if (partition->is_top() && !cfg_is_on("holma_bbic_support_root", true)) {
        holma_debug_printf("BBIC skipping top partition %s", partition->get_name().c_str());
        answer = false;
    }
    const WIF_STATE* state = partition->get_named_state("");
    TOV_STATE_ENUM snapshot;
    holma_tov_state_enum_from_string(snapshot, state != nullptr ? state->get_path().get_snapshot() : std::string());
    const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
    // A partition without a netlist fails this test even at final, so it can pass solely through
    // the any-preserved switch below.
    if (snapshot == TOV_STATE::FINAL && netlist != nullptr && !netlist->is_modifiable()) return answer;
    if (cfg_is_on("holma_bbic_support_any_preserved", false)) return answer;
    holma_debug_printf("BBIC skipping partition %s because it is not preserved @ final", partition->get_name().c_str());
    return false;
}

void add_ports_to_keep_set(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    unsigned added = 0;
    // The insert reports whether the atom was new, so the count leaves out ports already held.
    // Running this again on the same set changes nothing, which the expansion passes depend on to
    // come to rest.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_port() && keep.insert(atom)) ++added;
    if (added > 0) holma_debug_printf("BBIC: Added %u ports for partition %s", added, partition->get_name().c_str());
}

namespace {

// What the scan needs to recognise an atom by its metadata. The two keys are built once here
// instead of once per atom, and directives may be null, in which case the metadata test is skipped
// and tile control atoms alone qualify.
struct EMIF_CONTEXT {
    const R9W_DIRECTIVES* directives;
    BLIX emif;
    BLIX qm_cloud;
};

// First half of a two-step search: it gathers the names of the IPs that own a qualifying atom, and
// the caller then keeps every atom of those IPs. With one tile control atom among 41 atoms of an
// IP, one name lands in the set and the second scan matches all 41. The result is true in every
// case and carries no information.
bool collect_emif_ips(const EMIF_CONTEXT& context, const KRB_ATOM_NETLIST* netlist, std::set<const ZAL_INSTANCE_NAME*>& ips)
{
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        const bool qualifies =
            atom->is_tile_ctrl() || (context.directives != nullptr &&
                                     context.directives->get_atom_metadata(atom->get_id(), context.qm_cloud) == context.emif);
        if (!qualifies) continue;
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        // A qualifying atom without an instance name could not be traced to its IP, so it is an
        // internal error. Other atoms may be nameless, since they were skipped above.
        if (name == nullptr) HOLMA_INTERNAL_ERROR("iname", HOLMA_BBIC_SOURCE);
        const ZAL_BASIC_IP_INFO info = ZAL_IP::get_basic_ip_info(name, false);
        if (info.is_ip && info.ip_iname != nullptr) ips.insert(info.ip_iname);
    }
    return true;
}

} // namespace

namespace {

// The input terminals (as stitched-network leaf keys) that the routing of
// STATE's "routing" model reaches, stitched over the chip's netlist.
std::set<std::uint64_t> routed_input_keys(const WIF_STATE* state)
{
    // Each early return below gives an empty set, which the caller reads as "nothing is routed". A
    // missing model, chip netlist or stitched network therefore leads to more atoms being kept,
    // not fewer.
    std::set<std::uint64_t> keys;
    const KRB_ROUTING_MODEL* model = state != nullptr ? get_typed_model<KRB_ROUTING_MODEL>(state, "routing") : nullptr;
    if (model == nullptr) return keys;
    const KRB_ROUTING_MODEL::NETWORK empty;
    // Filled by network type in the loop below and read back through the BLC, FCD and CRF indices,
    // so its size has to cover NUM_NETWORKS.
    const KRB_ROUTING_MODEL::NETWORK* networks[3];
    bool any = false;
    for (int type = 0; type < KRB_ROUTING_MODEL::NUM_NETWORKS; ++type) {
        const KRB_ROUTING_MODEL::NETWORK* n = model->get_network(type);
        // A missing network is replaced by the local empty one, so the stitching gets three usable
        // pointers. That object is declared before the stitched network and therefore outlives it.
        networks[type] = n != nullptr ? n : &empty;
        any = any || !networks[type]->empty();
    }
    // With all the networks empty there is nothing to reach an input, so the stitching is spared.
    if (!any) return keys;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    if (netlist == nullptr) return keys;
    const J4H4_PORT_MAP_INTERFACE* port_map = bbic_port_map_interface_if_any();
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(krb_re_create_stitched_network(
        networks[KRB_ROUTING_MODEL::BLC], networks[KRB_ROUTING_MODEL::FCD], networks[KRB_ROUTING_MODEL::CRF], netlist,
        port_map, bbic_route_info()));
    if (stitched == nullptr) return keys;
    for (int id : *stitched)
        if (!stitched->is_free(id) && stitched->data(id).is_atom_input_port()) keys.insert(stitched->data(id).key);
    return keys;
}

// Builds the key the same way the stitched network labels an atom input: node id, port type and
// literal index. The two sides must agree exactly, or a routed input would be taken for an
// unrouted one and its atoms kept.
std::uint64_t input_key(const KRB_ATOM_ITERM* iterm)
{
    return KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(iterm->get_node()->get_id(),
                                                         static_cast<int>(iterm->get_port_type()),
                                                         iterm->get_literal_index())
        .key;
}

} // namespace

// Keeps the atoms whose placement or routing could not be brought back from the partition's own
// state. Both ends of an unrouted connection qualify: if A drives B and C and the routing reaches
// B alone, A is kept for its sink C and C for its input, while B needs some other reason.
void keep_atoms_the_restore_needs(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    const std::set<std::uint64_t> routed = routed_input_keys(partition->get_named_state(""));
    // A global input counts as routed whatever the model holds, so global connections do not make
    // an atom needed here.
    auto routed_in = [&routed](const KRB_ATOM_ITERM* iterm) {
        return iterm->is_global() || routed.count(input_key(iterm)) != 0;
    };
    unsigned added = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        // Boxes and ports are left to the other steps, and atoms already held are skipped so that
        // the count covers new ones alone.
        if (atom->is_box() || atom->is_port() || keep.find(atom) != keep.end()) continue;
        bool needed = !atom->is_placed();
        // An input without a source does not count, since there is no connection to restore. The
        // source is looked up through the hierarchy, so a driver in another partition is seen as
        // well.
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            needed = needed || (iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr && !routed_in(iterm));
        // Sinks may lie in other partitions. Such a sink passes only if it is global or this
        // partition's routing reaches it; otherwise the driver is kept here.
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
                needed = needed || !routed_in(sink);
        if (needed && keep.insert(atom)) ++added;
    }
    if (added != 0)
        holma_debug_printf("BBIC: partition %s keeps %u atoms its full state holds no location or routing for",
                           partition->get_name().c_str(), added);
}

// Adds the atoms that configuration switches demand. Ports, periphery and EMIF atoms concern the
// top partition alone; global inputs, DSP atoms and the ground driver can concern any partition.
// The ground step has to stay last, because it looks at whether the earlier steps or the caller
// left anything in the set.
void add_required_nodes_for_partition(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    const bool top = partition->is_top();
    if (top && cfg_is_on("holma_bbic_top_grab_ports", true)) add_ports_to_keep_set(partition, netlist, keep);
    if (top && cfg_is_on("holma_bbic_top_grab_periph", true)) {
        // Counts every match, including atoms the set already held, unlike the counts of new atoms
        // in the steps further down.
        unsigned found = 0;
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
            if (HEP_ATOM_UTIL::must_be_in_periphery(atom)) {
                keep.insert(atom);
                ++found;
            }
        holma_debug_printf("Added %u peripheral atoms", found);
    }
    if (top && cfg_is_on("holma_bbic_top_grab_emif", true)) {
        // The directives come from the state named "current". If that state or its model is
        // missing, the context carries null directives and the EMIF search falls back on tile
        // control atoms.
        const WIF_STATE* current = partition->get_named_state("current");
        R9W_WIF_MODEL* model =
            current != nullptr ? get_typed_model<R9W_WIF_MODEL>(current, R9W_WIF_MODEL::s_model_type_string) : nullptr;
        const EMIF_CONTEXT context{model != nullptr ? model->get_r9w() : nullptr, BLIX::use(4u, "EMIF"),
                                   BLIX::use(4u, "QM_CLOUD")};
        std::set<const ZAL_INSTANCE_NAME*> ips;
        collect_emif_ips(context, netlist, ips);
        unsigned matched = 0;
        // Second scan: takes every atom that belongs to one of the IPs found, not just the atoms
        // that gave the IP away. It is skipped when no IP was found.
        if (!ips.empty())
            for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
                const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
                if (name == nullptr) continue;
                const ZAL_BASIC_IP_INFO info = ZAL_IP::get_basic_ip_info(name, false);
                if (!info.is_ip || ips.count(info.ip_iname) == 0) continue;
                keep.insert(atom);
                ++matched;
            }
        holma_debug_printf("Added %u EMIF atoms", matched);
    }
    // Any one of three conditions is enough. With both switches at their default of off, the
    // outcome rests on skip_global_signals_for_partition alone, for the top as for the others.
    const bool globals = (top && cfg_is_on("holma_bbic_include_top_globals", false)) ||
                         cfg_is_on("holma_bbic_include_globals", false) || !skip_global_signals_for_partition(partition);
    if (globals) {
        unsigned added = 0;
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
            for (KRB_ATOM_ITERM* iterm : atom->iterms())
                if (iterm->is_global()) {
                    if (keep.insert(atom)) ++added;
                    // One global input is enough to keep the atom; this leaves the loop over its
                    // inputs and goes on with the next atom.
                    break;
                }
        holma_debug_printf("BBIC: Added %u atoms with global iterms for partition %s", added,
                           partition->get_name().c_str());
    }
    if (cfg_is_on("tov_bbic_keep_dsp", false)) {
        unsigned added = 0;
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
            if ((atom->is_mac() || atom->is_fp_mac() || atom->is_mac_out()) && keep.insert(atom)) ++added;
        holma_debug_printf("Added %u dsp atoms", added);
    }
    // An empty set must stay empty, because that is what lets the partition disappear completely.
    // Adding the ground driver without this test would hold on to each partition that has one, for
    // the sake of that single atom.
    if (cfg_is_on("tov_bbic_keep_gnd_oterm", true) && keep.size() > 0) {
        // Asked without making one: a preserved netlist must not grow a cell.
        KRB_ATOM_OTERM* gnd = netlist->find_gnd_oterm();
        if (gnd != nullptr) keep.insert(gnd->get_node());
    }
}

namespace {

// A partition that keeps atoms keeps its box in every chosen ancestor up to
// the first one that is not chosen.
void keep_box_in_chosen_ancestors(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table, TOV_PARTITION* p)
{
    // Starts at the partition itself and climbs. With top, B and C all chosen and B the parent of
    // C, a call for C puts C's box into B's set and then B's box into the top's set. B is thereby
    // no longer empty, even if it had no required atoms of its own.
    for (TOV_PARTITION* q = p; !q->is_top() && is_chosen(chosen, q); q = q->get_parent()) {
        holma_debug_printf("KEEP partition %s - cannot be completely removed due to %u required nodes",
                           q->get_name().c_str(), keep_of(table, q)->size());
        TOV_PARTITION* parent = q->get_parent();
        // If the parent is not chosen, its whole netlist stays and the box with it, so nothing is
        // inserted and the loop ends at the next test.
        if (is_chosen(chosen, parent)) {
            BBIC_KEEP_SET* parent_keep = keep_of(table, parent);
            if (parent_keep == nullptr)
                HOLMA_INTERNAL_ERROR("keep_sets[partition->get_parent()->get_id()] != nullptr", HOLMA_BBIC_SOURCE);
            // This box is an atom of the parent's netlist, which is why it belongs in the parent's
            // set and not in the partition's own.
            parent_keep->insert(q->get_netlist()->get_parent_blackbox());
        }
    }
}

} // namespace

// Works in two rounds: required atoms partition by partition, then the drivers of global inputs
// across the whole hierarchy. The second round needs the first to be complete, because it starts
// from the atoms that are going to stay. Each chosen partition must already have a set in the
// table and a netlist.
void bbic_add_required_nodes_to_keep_set(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "bbic_add_required_nodes_to_keep_set", nullptr);
    TOV_DESIGN* design = current_design();
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (!is_chosen(chosen, p)) continue;
        BBIC_KEEP_SET* keep = keep_of(table, p);
        const unsigned before = keep->size();
        add_required_nodes_for_partition(p, p->get_netlist(), *keep);
        holma_debug_printf("add_required_nodes_to_keep_set[ %s ] : %u -> %u", p->get_name().c_str(), before,
                           keep->size());
        // The size is tested after the additions, so atoms put in earlier by the cone tracing also
        // count as a reason to keep the box. The top has no box to keep.
        if (keep->size() == 0 || p->is_top()) continue;
        keep_box_in_chosen_ancestors(chosen, table, p);
    }
    // Drivers of global signals stay wherever they sit.
    const NETLIST_MAP map = build_netlist_map(design);
    unsigned added = 0;
    // The sets grow while this walk runs: a driver added before the walk reaches it is treated as
    // a kept atom once its turn comes.
    for (KRB_ATOM_NODE* n : holma_hier_atoms(design->get_top_partition()->get_netlist())) {
        BBIC_KEEP_SET* n_keep = keep_of(table, partition_of(map, n));
        // An atom that will be removed needs no driver. A null set means the atom's partition
        // stays whole, so its global inputs are followed too.
        if (n_keep != nullptr && !holds(n_keep, n)) continue;
        for (KRB_ATOM_ITERM* iterm : n->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr || !iterm->is_global()) continue;
            KRB_ATOM_NODE* s = source->get_node();
            BBIC_KEEP_SET* s_keep = keep_of(table, partition_of(map, s));
            if (s_keep != nullptr && s_keep->insert(s)) ++added;
            // A wire LUT merely passes the signal on, so its own sources are kept as well. If D
            // feeds wire LUT W and W feeds a global input of a kept atom, both W and D are added.
            // The step goes back one level and does not follow D's inputs.
            if (!HEP_LCELL_UTIL::atom_is_wire_lut(s)) continue;
            for (KRB_ATOM_ITERM* wire_in : s->iterms()) {
                KRB_ATOM_OTERM* wire_source = wire_in->get_source(KRB_TRAVERSE::HIERARCHICAL);
                if (wire_source == nullptr) continue;
                KRB_ATOM_NODE* d = wire_source->get_node();
                BBIC_KEEP_SET* d_keep = keep_of(table, partition_of(map, d));
                if (d_keep != nullptr && d_keep->insert(d)) ++added;
            }
        }
    }
    holma_debug_printf("Added %u global drivers", added);
}

namespace {

// The expansion passes over the chosen partitions' keep sets; the number of
// passes run (0 with the passes off).
std::uint64_t run_expansion_passes(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table)
{
    // Counts each pass that ran, including the last one that found nothing to do. If passes one
    // and two add atoms and pass three does not, the result is 3.
    std::uint64_t passes = 0;
    if (cfg_is_on("tov_bbic_expand_keep_set", true)) {
        // Widening through a signed type makes a negative setting a huge unsigned limit: -1
        // becomes 2^64 - 1, so the loop then ends when the sets stop growing. A setting of 0 runs
        // no pass, though the banner still appears.
        const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(cfg_get_int_value("holma_bbic_max_expansions", 10)));
        if (!s_banner_476309) {
            s_banner_476309 = true;
            gen_hack_warning(HOLMA_BBIC_SOURCE, __LINE__, "bbic", 476309,
                             "Fix fitter/j4h4 and remove ugly bbic_expand_keep_set");
        }
        // Each pass has two halves, as growth in one partition can call for more in another. First
        // every set is expanded inside its own partition; then partitions whose box is kept by a
        // chosen parent get their ports.
        while (passes < limit) {
            bool changed = false;
            for (TOV_PARTITION* p : chosen) {
                BBIC_KEEP_SET* keep = keep_of(table, p);
                const unsigned before = keep->size();
                expand_nodes_to_keep(p, p->get_netlist(), *keep);
                const unsigned after = keep->size();
                // Growth is the sole sign of change, so a set that shrank would make the stopping
                // test meaningless.
                if (after < before) HOLMA_INTERNAL_ERROR("pre <= post", HOLMA_BBIC_SOURCE);
                if (after > before) {
                    holma_debug_printf("BBIC: expand_nodes_to_keep on partition %s %u -> %u", p->get_name().c_str(),
                                       before, after);
                    changed = true;
                }
            }
            for (TOV_PARTITION* p : chosen) {
                KRB_ATOM_NODE* box = p->get_netlist()->get_parent_blackbox();
                if (box == nullptr || p->get_parent() == nullptr) continue;
                BBIC_KEEP_SET* parent_keep = keep_of(table, p->get_parent());
                // A kept box needs the ports it connects to. When the parent is chosen and holds
                // the box, the child's ports are added, which can turn an empty child set into a
                // non-empty one. A parent that is not chosen has a null set and is passed over.
                if (parent_keep == nullptr || parent_keep->size() == 0 || !holds(parent_keep, box)) continue;
                BBIC_KEEP_SET* keep = keep_of(table, p);
                const unsigned before = keep->size();
                add_ports_to_keep_set(p, p->get_netlist(), *keep);
                if (keep->size() < before) HOLMA_INTERNAL_ERROR("pre <= post", HOLMA_BBIC_SOURCE);
                if (keep->size() > before) changed = true;
            }
            ++passes;
            if (!changed) break;
        }
    }
    return passes;
}

} // namespace

// Fills the table in a fixed order: cones around boxes that stay, required atoms, expansion
// passes, then the optional check. The required atoms come after the cones because they depend on
// which sets are still empty. The sets are allocated here with new and belong to the caller, who
// has to delete them.
void determine_nodes_to_keep(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table)
{
    TOV_DESIGN* design = current_design();
    int highest = 0;
    for (TOV_PARTITION* p : design->get_partitions()) highest = std::max(highest, p->get_id());
    // Slots are addressed by id and not by position, so partitions with ids 0, 2 and 5 give six
    // slots. Slots of partitions that are not chosen stay null, provided the table came in empty.
    table.resize(std::size_t(highest) + 1, nullptr);
    for (TOV_PARTITION* p : chosen) table[std::size_t(p->get_id())] = new BBIC_KEEP_SET(60);

    for (TOV_PARTITION* p : design->get_partitions()) {
        // From here on the partition is one that stays whole. It matters in two ways: its box
        // inside a chosen parent needs its surroundings, and its own chosen children have to be
        // prepared for emptying.
        if (is_chosen(chosen, p)) continue;
        TOV_PARTITION* parent = p->get_parent();
        if (parent != nullptr && is_chosen(chosen, parent)) {
            holma_debug_printf("Update keep set for partition %s for bbox %s", parent->get_name().c_str(),
                               p->get_name().c_str());
            KRB_ATOM_NODE* box = p->get_netlist() != nullptr ? p->get_netlist()->get_parent_blackbox() : nullptr;
            if (box == nullptr) HOLMA_INTERNAL_ERROR("box", HOLMA_BBIC_SOURCE);
            BBIC_KEEP_SET* parent_keep = keep_of(table, parent);
            // Both cones go into the parent's set, so that the logic around the box stays with it.
            // The port scan below reads that set and therefore has to come after.
            keep_backward_cone_to_registers(box, *parent_keep);
            keep_forward_cone_to_registers(box, *parent_keep);
            TOV_PARTITION* grandparent = parent->get_parent();
            if (grandparent != nullptr) {
                BBIC_KEEP_SET* grand_keep = keep_of(table, grandparent);
                // Holds everything gathered in the parent's set so far, which includes what
                // earlier unchosen children of the same parent put there.
                std::vector<KRB_ATOM_NODE*> atoms(parent_keep->begin(), parent_keep->end());
                for (KRB_ATOM_NODE* a : atoms) {
                    // Other boxes met on the way are just reported; the trace does not go down
                    // into them.
                    if (a->is_box() && a != box) {
                        holma_debug_printf("Found sibling BBOX during timing traversal %d %s", a->get_id(),
                                           atom_short_name(a).c_str());
                    } else if (a->is_port() && a->get_parent_netlist() == parent->get_netlist()) {
                        holma_debug_printf("Found port during timing traversal %d %s", a->get_id(), atom_short_name(a).c_str());
                        // An input port means the path comes in from outside the parent, so its
                        // trace goes on one level up. Output ports stop here, and so do ports
                        // below a grandparent that is not chosen, because all its atoms stay
                        // anyway.
                        if (!a->is_input() || grand_keep == nullptr) continue;
                        // Steps from the port inside the parent to the matching input outside it.
                        // That input's node is kept in the grandparent, and the backward trace
                        // resumes from its local driver.
                        KRB_ATOM_ITERM* outer = krb_hier_get_equivalent_iterm(a->get_preferred_oterm());
                        if (outer == nullptr) continue;
                        grand_keep->insert(outer->get_node());
                        KRB_ATOM_OTERM* src = outer->get_source(KRB_TRAVERSE::LOCAL);
                        if (src == nullptr) HOLMA_INTERNAL_ERROR("src_oterm", HOLMA_BBIC_SOURCE);
                        keep_backward_cone_to_registers(src->get_node(), *grand_keep);
                    }
                }
            }
        }
        // Reached for chosen children directly below a partition that stays whole. A chosen child
        // of a chosen parent is not handled here, as the loop skips chosen partitions at its
        // start.
        for (TOV_PARTITION* child : p->get_children())
            if (is_chosen(chosen, child)) blackboxify(child, child->get_netlist(), keep_of(table, child));
    }
    if (cfg_is_on("tov_bbic_keep_all_partitions", false))
        for (TOV_PARTITION* p : design->get_partitions())
            if (is_chosen(chosen, p)) blackboxify(p, p->get_netlist(), keep_of(table, p));

    bbic_add_required_nodes_to_keep_set(chosen, table);

    const std::uint64_t passes = run_expansion_passes(chosen, table);
    unsigned removed = 0;
    for (TOV_PARTITION* p : chosen)
        if (keep_of(table, p)->size() == 0) {
            holma_debug_printf("BBIC completely removes partition %d (%s)", p->get_id(), p->get_name().c_str());
            ++removed;
        }
    holma_debug_printf("BBIC completely removed %u partitions (%u expansions performed)", removed,
                       static_cast<unsigned>(passes));
    if (cfg_is_on("tov_bbic_check_keep_set", false)) check_keep_sets(design, table);
}

// A second round on a table that determine_nodes_to_keep has already filled. It adds atoms whose
// location or routing the full state lacks, and it runs the passes again if any set grew.
void bbic_keep_what_the_restore_needs(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table)
{
    bool grown = false;
    for (TOV_PARTITION* p : current_design()->get_partitions()) {
        if (!is_chosen(chosen, p)) continue;
        BBIC_KEEP_SET* keep = keep_of(table, p);
        const unsigned before = keep->size();
        keep_atoms_the_restore_needs(p, p->get_netlist(), *keep);
        if (keep->size() == before) continue;
        grown = true;
        // A set that already held atoms is taken to have its chain of boxes in place. One that was
        // empty until now needs its box kept in the chosen ancestors, or its new atoms would hang
        // below nothing.
        if (before == 0 && !p->is_top()) keep_box_in_chosen_ancestors(chosen, table, p);
    }
    // What the kept atoms bring along is kept with them.
    if (grown) run_expansion_passes(chosen, table);
}

namespace {

// A side that is not kept is excused when its whole partition disappears
// from its parent.
bool excused(BBIC_KEEP_SET_TABLE& table, const TOV_PARTITION* p)
{
    // The top has no parent and is not excused. Below a parent that stays whole the box stays too,
    // so there is no excuse either; it takes a chosen parent that does not hold the box.
    const TOV_PARTITION* parent = p->get_parent();
    if (parent == nullptr) return false;
    BBIC_KEEP_SET* parent_keep = keep_of(table, parent);
    return parent_keep != nullptr && !holds(parent_keep, p->get_netlist()->get_parent_blackbox());
}

// Verifies that both ends of each connection between partitions share the same fate. Every
// mismatch is logged first, and the internal error comes after the walk, so a single run shows
// them all.
void check_keep_sets(TOV_DESIGN* design, BBIC_KEEP_SET_TABLE& table)
{
    const NETLIST_MAP map = build_netlist_map(design);
    unsigned errors = 0;
    for (KRB_ATOM_NODE* n : holma_hier_atoms(design->get_top_partition()->get_netlist())) {
        TOV_PARTITION* dst = partition_of(map, n);
        for (KRB_ATOM_ITERM* iterm : n->iterms()) {
            if (iterm->is_global() && skip_global_signals_for_partition(dst)) continue;
            KRB_ATOM_OTERM* local = iterm->get_source(KRB_TRAVERSE::LOCAL);
            KRB_ATOM_OTERM* far = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            // When the local and the hierarchical source are the same, the connection does not
            // leave its netlist. An input with no source has nothing to compare.
            if (local == nullptr || far == nullptr || local == far) continue;
            KRB_ATOM_NODE* s = far->get_node();
            TOV_PARTITION* src = partition_of(map, s);
            if (src->get_id() == dst->get_id()) continue;
            BBIC_KEEP_SET* s_keep = keep_of(table, src);
            BBIC_KEEP_SET* d_keep = keep_of(table, dst);
            // A null set means the partition is not emptied, so the atom counts as kept.
            const bool kept_src = s_keep == nullptr || holds(s_keep, s);
            const bool kept_dst = d_keep == nullptr || holds(d_keep, n);
            if (kept_src == kept_dst) continue;
            // The question goes to the side that is not kept. If the source stays and the
            // destination goes, the destination's partition is asked; when its box goes as well,
            // no half-cut path is left in the parent.
            if (excused(table, kept_src ? dst : src)) continue;
            holma_debug_printf("BAD cross partition path %d -> %d (%d -> %d) (%s -> %s) %s -> %s", s->get_id(), n->get_id(),
                               int(kept_src), int(kept_dst), src->get_name().c_str(), dst->get_name().c_str(),
                               atom_short_name(s).c_str(), atom_short_name(n).c_str());
            ++errors;
        }
    }
    if (errors > 0) {
        holma_debug_printf("BBIC %u errors determining keep_set!!", errors);
        HOLMA_INTERNAL_ERROR("errors == 0", HOLMA_BBIC_SOURCE);
    }
}

} // namespace

void holma_bbic_reset_keep_switches_for_test();
void holma_bbic_reset_expand_switches_for_test();

void holma_bbic_reset_dump_switches_for_test();
void holma_bbic_reset_choice_switches_for_test();
void holma_bbic_reset_life_for_test();

// Brings the module-wide flags back to their starting values, so that one test does not inherit
// what another left behind, such as an active flag or a banner already shown.
void holma_bbic_reset_for_test()
{
    holma_bbic_reset_dump_switches_for_test();
    holma_bbic_reset_choice_switches_for_test();
    holma_bbic_reset_life_for_test();
    holma_bbic_reset_keep_switches_for_test();
    holma_bbic_reset_expand_switches_for_test();
    holma_bbic_reset_keep_set_banners_for_test();
}
