// Black-boxing: the chip's routing networks rebuilt from the routing models
// of the partitions' active states.
#include "fitter/holma/holma_bbic.h"

#include "comp_quickmend/quickmend_saved_routing.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_re_network_duplicate_merger.h"
#include "comp_tov/tov_re_network_splitter.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "comp_tov/tov_root.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_block_local_network.h"
#include "db_krb_re/krb_re_network_merger.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_r9w/r9w_directives.h"
#include "db_wif/wif_path.h"
#include "fitter/holma/holma_forest.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_kinds.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Rebuilds the chip's three networks from the partitions' routing models. Whatever the chip's
// networks held before is lost, so anything worth keeping must already be in a partition's model.
// When no partition brings a tree, the chip's routing is merged from the partitions' routing
// instead and the networks are derived from it.
void merge_partition_routing_into_chip()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    FOM::FOREST<int, int>* crf = chip != nullptr ? chip->get_crf_re_network() : nullptr;
    if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
    FOM::FOREST<int, int>* blc = chip->get_blc_re_network();
    if (blc == nullptr) HOLMA_INTERNAL_ERROR("blc", HOLMA_BBIC_SOURCE);
    FOM::FOREST<int, int>* fcd = chip->get_fcd_re_network();
    if (fcd == nullptr) HOLMA_INTERNAL_ERROR("fcd", HOLMA_BBIC_SOURCE);
    // Cleared before the mergers get them as targets, so that a second call doesn't add the same
    // trees to those of the first.
    crf->clear();
    blc->clear();
    fcd->clear();
    std::unique_ptr<KRB_RE_NETWORK_MERGER> crf_merger(KRB_RE_NETWORK_MERGER::get());
    std::unique_ptr<KRB_RE_NETWORK_MERGER> blc_merger(KRB_RE_NETWORK_MERGER::get());
    std::unique_ptr<KRB_RE_NETWORK_MERGER> fcd_merger(KRB_RE_NETWORK_MERGER::get());
    crf_merger->set_target(crf);
    blc_merger->set_target(blc);
    fcd_merger->set_target(fcd);
    for (TOV_PARTITION* p : design->get_partitions()) {
        const KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state(""), "routing");
        // A partition without a routing model adds nothing; this is not an error.
        if (model == nullptr) continue;
        if (const auto* n = model->get_network(KRB_ROUTING_MODEL::CRF)) crf_merger->merge(*n);
        if (const auto* n = model->get_network(KRB_ROUTING_MODEL::BLC)) blc_merger->merge(*n);
        if (const auto* n = model->get_network(KRB_ROUTING_MODEL::FCD)) fcd_merger->merge(*n);
    }
    // Duplicates can lie in the shares of different partitions, so this step needs the trees of
    // all partitions in place and can't move into the loop.
    if (!TOV_RE_NETWORK_DUPLICATE_MERGER::merge(crf)) HOLMA_INTERNAL_ERROR("crf_ok", HOLMA_BBIC_SOURCE);
    if (!TOV_RE_NETWORK_DUPLICATE_MERGER::merge(blc)) HOLMA_INTERNAL_ERROR("blc_ok", HOLMA_BBIC_SOURCE);
    if (!TOV_RE_NETWORK_DUPLICATE_MERGER::merge(fcd)) HOLMA_INTERNAL_ERROR("fcd_ok", HOLMA_BBIC_SOURCE);

    // No partition gave network routing: the chip's routing is made again
    // from the partitions' own routing and the networks from it.
    KRB_RE_ROUTING* routing = chip->get_routing();
    // One tree in any of the three networks is enough to return here, so the fallback doesn't
    // overwrite networks that the partitions filled.
    if (routing == nullptr || !crf->empty() || !blc->empty() || !fcd->empty()) return;
    routing->clear();
    for (TOV_PARTITION* p : design->get_partitions()) {
        const KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state(""), "routing");
        const KRB_RE_ROUTING* part = model != nullptr ? model->get_routing() : nullptr;
        // Terminals are kept by atom id, which the partition's netlist and
        // the chip's share: the partition's routing merges as it is.
        if (part != nullptr && part != routing) routing->merge_partition(*part);
    }
    // The merged terminals are bound to the chip's own netlist once all parts are in. If the parts
    // gave no routing either, the next call returns at once and the networks stay empty.
    if (chip->get_re_netlist() != nullptr) routing->attach_atom_netlist(chip->get_atom_netlist(), chip->get_re_netlist());
    chip_networks_from_chip_routing(chip);
}

// Derives the three networks from the chip's routing, the reverse of
// build_chip_routing_from_networks(). Without routing it returns before clearing, so the networks
// keep their content. The networks must exist: they are not tested here, and both callers have
// done so.
void chip_networks_from_chip_routing(KRB_CHIP_DB_ENTRY* chip)
{
    KRB_RE_ROUTING* routing = chip != nullptr ? chip->get_routing() : nullptr;
    if (routing == nullptr || routing->empty()) return;
    FOM::FOREST<int, int>* crf = chip->get_crf_re_network();
    FOM::FOREST<int, int>* blc = chip->get_blc_re_network();
    FOM::FOREST<int, int>* fcd = chip->get_fcd_re_network();
    // As the router leaves them: the whole trees in crf, the block-line
    // edges in blc, fcd empty.
    crf->clear();
    blc->clear();
    fcd->clear();
    routing->copy_to_network(*crf);
    // The block-line edges are picked out of crf, so crf has to be filled first.
    krb_re_fill_block_local_network(*bbic_route_info(), *crf, *blc);
}

// ---- routing to keep and cross-partition routing ----------------------------------------

const MOLP_ROUTE_INFO* bbic_route_info()
{
    // Follows the chain from the current device down to its route info. A missing link is an
    // internal error under its own name, so callers get a pointer they need not test.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", HOLMA_BBIC_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("di", HOLMA_BBIC_SOURCE);
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    if (molp == nullptr) HOLMA_INTERNAL_ERROR("dy", HOLMA_BBIC_SOURCE);
    const MOLP_ROUTE_INFO* route_info = molp->get_route_info();
    if (route_info == nullptr) HOLMA_INTERNAL_ERROR("route_info", HOLMA_BBIC_SOURCE);
    return route_info;
}

// The strict form: a missing bundle, port-map database or interface is an internal error. Code
// that may run for a family without port maps calls bbic_port_map_interface_if_any() instead.
J4H4_PORT_MAP_INTERFACE* bbic_port_map_interface()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle", HOLMA_BBIC_SOURCE);
    J4H4_PORT_MAP_DB* port_map_db = bundle->get_port_map_db();
    if (port_map_db == nullptr) HOLMA_INTERNAL_ERROR("port_map_db", HOLMA_BBIC_SOURCE);
    J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(port_map_db);
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", HOLMA_BBIC_SOURCE);
    return port_map;
}

// Null means that there is no bundle or no port-map database. Once the database is there, an
// interface that can't be had is still an internal error, since the strict form is called then.
J4H4_PORT_MAP_INTERFACE* bbic_port_map_interface_if_any()
{
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr || bundle->get_port_map_db() == nullptr) return nullptr;
    return bbic_port_map_interface();
}

namespace {

// What the cutting code needs of the chip, filled by chip_routing(). After that call the port map
// is the one member that may be null; the others have been tested.
struct CHIP_ROUTING {
    TOV_DESIGN* design = nullptr;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    FOM::FOREST<int, int>* crf = nullptr;
    FOM::FOREST<int, int>* blc = nullptr;
    FOM::FOREST<int, int>* fcd = nullptr;
    const MOLP_ROUTE_INFO* route_info = nullptr;
    J4H4_PORT_MAP_INTERFACE* port_map = nullptr;
};

CHIP_ROUTING chip_routing()
{
    CHIP_ROUTING r;
    r.design = TOV_ROOT::get()->get_design("");
    r.chip = r.design != nullptr ? r.design->get_chip_db_entry() : nullptr;
    // A missing design or chip ends up as a null crf and is reported under that name, which is why
    // the lines below can use the chip without a test.
    r.crf = r.chip != nullptr ? r.chip->get_crf_re_network() : nullptr;
    if (r.crf == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
    r.blc = r.chip->get_blc_re_network();
    if (r.blc == nullptr) HOLMA_INTERNAL_ERROR("blc", HOLMA_BBIC_SOURCE);
    r.fcd = r.chip->get_fcd_re_network();
    if (r.fcd == nullptr) HOLMA_INTERNAL_ERROR("fcd", HOLMA_BBIC_SOURCE);
    if (r.chip->get_atom_netlist() == nullptr) HOLMA_INTERNAL_ERROR("netlist", HOLMA_BBIC_SOURCE);
    r.route_info = bbic_route_info();
    r.port_map = bbic_port_map_interface_if_any();
    return r;
}

// The set is keyed by non-const pointers; the cast serves the lookup alone and the atom is not
// changed.
bool routing_holds(const BBIC_KEEP_SET& set, const KRB_ATOM_NODE* atom)
{
    return set.find(const_cast<KRB_ATOM_NODE*>(atom)) != set.end();
}

bool routing_utpl_device()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    return HEP_DEV_UTPL_UTIL::is_utpl_device(env != nullptr ? env->get_cmp() : nullptr, false);
}

} // namespace

// Cuts the chip's routing down to what the kept atoms need, then adds the global id of each
// surviving tree's starting element to ROOTS. TABLE is indexed by partition id. The cuts go in
// three passes: outputs of dropped atoms, single inputs, and the outputs of partitions that
// vanish. ROOTS is added to and not cleared, so the caller decides what it starts with.
void determine_routing_to_keep(BBIC_ID_SET& roots, const BBIC_PARTITION_SET& /*chosen*/, const BBIC_KEEP_SET_TABLE& table)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "determine_routing_to_keep", "BBIC");
    {
        // Without chip routing there is nothing to cut and no tree to keep
        // (a fit that starts unrouted, before any port map exists).
        TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
        if (chip != nullptr && chip->get_crf_re_network()->empty() && chip->get_blc_re_network()->empty() &&
            chip->get_fcd_re_network()->empty()) {
            holma_debug_printf("Removed routing for %u nets and %u connections", 0U, 0U);
            return;
        }
    }
    const CHIP_ROUTING r = chip_routing();
    const KRB_ATOM_NETLIST* netlist = r.chip->get_atom_netlist();
    const bool debug = cfg_is_on("bbic_debug_routing", false);
    if (debug) {
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(
            krb_re_create_stitched_network(r.blc, r.fcd, r.crf, netlist, r.port_map, r.route_info));
        if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", HOLMA_BBIC_SOURCE);
        dump_bbic_routing("aaa", stitched.get(), netlist);
    }
    // Null means that the partition has no keep set. An id past the end of the table gives null
    // too, as does a negative id, which the cast turns into a huge index.
    auto keep_of = [&table](const TOV_PARTITION* p) -> const BBIC_KEEP_SET* {
        const auto id = std::size_t(p->get_id());
        return id < table.size() ? table[id] : nullptr;
    };
    BBIC_KEEP_SET kept(60);
    for (TOV_PARTITION* p : r.design->get_partitions()) {
        // No keep set and an empty keep set are opposites: without a set every local atom of the
        // partition is kept, with an empty set none is. The last pass below depends on the same
        // distinction.
        if (const BBIC_KEEP_SET* keep = keep_of(p)) {
            for (KRB_ATOM_NODE* atom : *keep) kept.insert(atom);
        } else if (const KRB_ATOM_NETLIST* n = p->get_netlist()) {
            for (KRB_ATOM_NODE* atom : n->nodes(KRB_TRAVERSE::LOCAL)) kept.insert(atom);
        }
    }
    const bool ultra = routing_utpl_device();
    KRB_RE_STITCHED_NETWORK_MODIFIER modifier(netlist, r.blc, r.fcd, r.crf, r.route_info, r.port_map);
    const auto keep_element = route_element_kind_filter(r.route_info);

    unsigned nets = 0;
    // First pass: a dropped driver takes its whole net with it. The counter counts the outputs
    // handled, whether or not they had routing.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (routing_holds(kept, atom)) continue;
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            modifier.remove_connectivity_for_oterm(oterm);
            ++nets;
        }
    }
    unsigned connections = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        const bool atom_kept = routing_holds(kept, atom);
        // Outside utpl devices a kept atom needs no look at its inputs, because a net with a
        // dropped driver went in the first pass. On utpl devices its inputs are examined as well.
        if (atom_kept && !ultra) continue;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr) continue;
            const bool source_kept = routing_holds(kept, source->get_node());
            bool remove = false;
            // A kept driver feeding a dropped atom: the net stays for its other sinks and just
            // this branch goes.
            if (!atom_kept && source_kept) {
                remove = true;
            } else if (!atom_kept) {
                // Both ends are dropped, so the first pass has already dealt with the net. Outside
                // utpl devices a global input can't be in this position: the driver of a global
                // signal has to be kept while it feeds a dropped atom.
                if (!ultra && iterm->is_global())
                    HOLMA_INTERNAL_ERROR("utpl_family|| keep_src || !iterm->is_global()", HOLMA_BBIC_SOURCE);
                remove = HEP_ATOM_UTIL::is_utpl_marked_reg(source->get_node());
            } else {
                // Reached on utpl devices alone, for a kept atom: its branch goes when the driver
                // is dropped.
                remove = !source_kept;
            }
            if (!remove) continue;
            modifier.remove_connectivity_for_iterm(iterm, keep_element);
            ++connections;
        }
    }
    // Partitions that vanish completely: their box outputs lead nowhere.
    for (TOV_PARTITION* p : r.design->get_partitions()) {
        // Three kinds of partition are passed over: the top one, one without a keep set, which
        // stays whole, and one that keeps at least one atom. For the rest, the sinks of the box in
        // the parent's netlist lose their connection. These cuts are not part of the count in the
        // message.
        const BBIC_KEEP_SET* keep = keep_of(p);
        if (p->is_top() || keep == nullptr || !keep->empty()) continue;
        const KRB_ATOM_NETLIST* n = p->get_netlist();
        KRB_ATOM_BLACKBOX* box = n != nullptr ? n->get_parent_blackbox() : nullptr;
        if (box == nullptr) HOLMA_INTERNAL_ERROR("box", HOLMA_BBIC_SOURCE);
        for (KRB_ATOM_OTERM* oterm : box->oterms())
            for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::LOCAL))
                modifier.remove_connectivity_for_iterm(fanout, keep_element);
    }
    // The stitched network below is built from the three networks again, so the cuts must be
    // committed before it; otherwise ROOTS would name trees that have just been removed.
    modifier.commit();
    holma_debug_printf("Removed routing for %u nets and %u connections", nets, connections);

    std::unique_ptr<KRB_RE_STITCHED_NETWORK> after(
        krb_re_create_stitched_network(r.blc, r.fcd, r.crf, netlist, r.port_map, r.route_info));
    if (after != nullptr) {
        for (int id : *after) {
            // Unused slots and nodes with a parent are skipped, which leaves one node per tree,
            // its root.
            if (after->is_free(id) || after->parent(id) != KRB_RE_STITCHED_NETWORK::NONE) continue;
            const KRB_RE_STITCHED_NETWORK_NODE& node = after->data(id);
            // A tree's value is the routing element it starts at (below the
            // driver's port where the tree starts at one), by global id.
            int element = id;
            // For a root that is a port, its first child stands for the tree. With a port at the
            // root and routing element 7 as first child, the global id of element 7 is inserted;
            // with element 7 itself at the root, the result is the same. A port without a child,
            // or with one that is no routing element, gives no entry.
            if (!node.is_routing_element()) element = after->first_child(id);
            if (element == KRB_RE_STITCHED_NETWORK::NONE || !after->data(element).is_routing_element()) continue;
            roots.insert(r.route_info->get_global_id(0, static_cast<int>(after->data(element).low())));
        }
    }
    if (debug) dump_bbic_routing("bbb", after.get(), netlist);
}

// Works on the routing model of a preserved parent with recompiled children and cuts what joins
// the two: branches from the parent's atoms into such a child, and branches from the child's box
// outputs to the parent's atoms. The chip's own networks are not touched.
void remove_cross_partition_routing()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "remove_cross_partition_routing", nullptr);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    BBIC_PARTITION_SET work(60);
    BBIC_KEEP_SET modifiable_children(61);
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (p->is_pr_partition()) continue;
        const KRB_ATOM_NETLIST* n = p->get_netlist();
        TOV_PARTITION* parent = p->get_parent();
        // A pair counts when the child is modifiable and its parent, tested next, is not. PR
        // partitions have been left out before.
        if (n == nullptr || !n->is_modifiable() || parent == nullptr) continue;
        const KRB_ATOM_NETLIST* pn = parent->get_netlist();
        if (pn == nullptr || pn->is_modifiable()) continue;
        work.insert(parent);
        // In the parent's netlist the child is represented by its box, so the box is what the
        // connections below are tested against.
        if (KRB_ATOM_BLACKBOX* box = n->get_parent_blackbox()) modifiable_children.insert(box);
    }
    if (work.empty()) return;
    // Several recompiled children may share one preserved parent: two of them give one entry here
    // and two boxes. Two different preserved parents are an internal error, as the code below
    // edits a single model.
    if (work.size() != 1U) HOLMA_INTERNAL_ERROR("work.size() == 1U", HOLMA_BBIC_SOURCE);
    TOV_PARTITION* parent = *work.begin();
    KRB_ROUTING_MODEL* routing = get_typed_model<KRB_ROUTING_MODEL>(parent->get_named_state(""), "routing");
    if (routing == nullptr) return;
    KRB_ROUTING_MODEL::NETWORK* blc = routing->get_network(KRB_ROUTING_MODEL::BLC);
    KRB_ROUTING_MODEL::NETWORK* crf = routing->get_network(KRB_ROUTING_MODEL::CRF);
    KRB_ROUTING_MODEL::NETWORK* fcd = routing->get_network(KRB_ROUTING_MODEL::FCD);
    // A parent without routing has nothing to cut: asked before the device
    // and port-map data, which a fit may not have yet.
    auto no_trees = [](const KRB_ROUTING_MODEL::NETWORK* n) { return n == nullptr || n->empty(); };
    if (no_trees(blc) && no_trees(crf) && no_trees(fcd)) return;
    J4H4_PORT_MAP_INTERFACE* port_map = bbic_port_map_interface_if_any();
    const MOLP_ROUTE_INFO* route_info = bbic_route_info();
    // The networks edited are those in the parent's own model, handed over by pointer, while the
    // atoms are looked up in the top partition's netlist.
    KRB_RE_STITCHED_NETWORK_MODIFIER editor(design->get_top_partition()->get_netlist(), blc, fcd, crf, route_info,
                                            port_map);
    auto in_use = [](const KRB_ROUTING_MODEL::NETWORK* n) {
        return n != nullptr ? static_cast<unsigned>(n->num_nodes()) : 0U;
    };
    holma_debug_printf("BEFORE: blc=%u, fcd=%u, crf=%u", in_use(blc), in_use(fcd), in_use(crf));
    const auto keep_element = route_element_kind_filter(route_info);
    auto short_name = [](const KRB_ATOM_NODE* a) { return a->get_string_hpath(); };
    for (KRB_ATOM_NODE* atom : parent->get_netlist()->nodes(KRB_TRAVERSE::LOCAL)) {
        // An ordinary atom of the parent: an input fed by a recompiled child's box loses its
        // branch, as the driver behind that box is being made again. Its other inputs stay.
        if (!atom->is_box()) {
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
                if (source != nullptr && routing_holds(modifiable_children, source->get_node()))
                    editor.remove_connectivity_for_iterm(iterm, keep_element);
            }
            continue;
        }
        const bool recompiled_child = routing_holds(modifiable_children, atom);
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            if (source == nullptr) continue;
            KRB_ATOM_NODE* src_node = source->get_node();
            if (recompiled_child) {
                // A box or port feeding a recompiled child is accepted if at least one sink of
                // that source is global; the connection is then left alone. Without a global sink,
                // one of the two internal errors below is raised.
                if (src_node->is_box() || src_node->is_port()) {
                    bool global = false;
                    for (KRB_ATOM_ITERM* f : source->fanout(KRB_TRAVERSE::LOCAL)) global = global || f->is_global();
                    if (global) continue;
                }
                if (src_node->is_box()) HOLMA_INTERNAL_ERROR("!src_node->is_box()", HOLMA_BBIC_SOURCE);
                if (src_node->is_port()) HOLMA_INTERNAL_ERROR("!src_node->is_port()", HOLMA_BBIC_SOURCE);
                // The source may also feed atoms that stay. Looking through the hierarchy, every
                // sink on an atom that isn't modifiable is listed, and the rest of the net goes.
                // If a source feeds a preserved atom A and an atom B inside the recompiled child,
                // A's branch is preserved and B's is removed.
                std::vector<const KRB_ATOM_ITERM*> preserved;
                for (KRB_ATOM_ITERM* f : source->fanout(KRB_TRAVERSE::HIERARCHICAL))
                    if (!f->get_node()->is_modifiable()) preserved.push_back(f);
                editor.remove_connectivity_for_oterm(source, preserved);
                continue;
            }
            // This box is not recompiled, so its inputs are not cut here. Links from another box
            // or a port are just logged, except that a recompiled box as the source is an internal
            // error.
            if (src_node->is_box()) {
                holma_debug_printf("Found box -> box connection %d -> %d (%s -> %s)", src_node->get_id(), atom->get_id(),
                                   short_name(src_node).c_str(), short_name(atom).c_str());
                if (routing_holds(modifiable_children, src_node))
                    HOLMA_INTERNAL_ERROR("!modifiable_children.exists( src_node )", HOLMA_BBIC_SOURCE);
            } else if (src_node->is_port()) {
                holma_debug_printf("Found port -> box connection %d -> %d (%s -> %s)", src_node->get_id(),
                                   atom->get_id(), short_name(src_node).c_str(), short_name(atom).c_str());
            }
        }
    }
    // The counts that follow show the effect of the cuts, so they are taken after the commit.
    editor.commit();
    holma_debug_printf("AFTER: blc=%u, fcd=%u, crf=%u", in_use(blc), in_use(fcd), in_use(crf));
}

// ---- pushing the chip's routing into the partitions ----------------------------------

void sort_bbic_network(FOM::FOREST<int, int>& forest)
{
    using FOREST = FOM::FOREST<int, int>;
    // Puts one sibling list in ascending element order: every sibling but
    // the first is taken out and linked again before or after it.
    auto sort_list = [&forest](int first) {
        // The ids are copied out first, because unlinking changes the sibling links this loop
        // follows.
        std::vector<int> siblings;
        for (int id = first; id != FOREST::NONE; id = forest.next_sibling(id)) siblings.push_back(id);
        if (siblings.size() < 2) return;
        // The first sibling stays linked to hold the list's place under its parent or among the
        // roots; with every sibling unlinked there would be nothing to insert next to.
        const int anchor = siblings.front();
        for (std::size_t i = 1; i < siblings.size(); ++i) forest.unlink(siblings[i]);
        // Unlinked nodes keep their data, which the comparison reads. The sort is stable, so
        // siblings with equal elements stay in their former order.
        std::stable_sort(siblings.begin(), siblings.end(),
                         [&forest](int a, int b) { return forest.data(a) < forest.data(b); });
        // For the elements 5, 2, 9, 3 the anchor is 5 and the sorted order is 2, 3, 5, 9. First 2
        // and then 3 go directly before 5, giving 2, 3, 5; after the anchor has been passed, 9
        // goes after it. From then on `last` moves along, so later elements are appended in order.
        int last = anchor;
        bool before = true;
        for (int id : siblings) {
            if (id == anchor) {
                before = false;
                continue;
            }
            if (before) {
                forest.insert_before(anchor, id);
            } else {
                forest.insert_after(last, id);
                last = id;
            }
        }
    };
    // The root list has no parent node to be reached from, so it is sorted on its own; the loop
    // then takes the child list of every node, which makes a recursion needless.
    sort_list(forest.first_root());
    for (int id : forest) sort_list(forest.first_child(id));
}

namespace {

// The chip's three networks; internal errors "crf", "blc", "fcd" for a
// missing one.
struct CHIP_NETWORKS {
    FOM::FOREST<int, int>* crf;
    FOM::FOREST<int, int>* blc;
    FOM::FOREST<int, int>* fcd;
};
// The chip must not be null; callers test it before.
CHIP_NETWORKS chip_networks(KRB_CHIP_DB_ENTRY* chip)
{
    FOM::FOREST<int, int>* crf = chip->get_crf_re_network();
    if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
    FOM::FOREST<int, int>* blc = chip->get_blc_re_network();
    if (blc == nullptr) HOLMA_INTERNAL_ERROR("blc", HOLMA_BBIC_SOURCE);
    FOM::FOREST<int, int>* fcd = chip->get_fcd_re_network();
    if (fcd == nullptr) HOLMA_INTERNAL_ERROR("fcd", HOLMA_BBIC_SOURCE);
    return {crf, blc, fcd};
}

// The chip's routing made from its three networks (the stitched trees with
// their terminals), for the splitter to find each tree's driver.
void build_chip_routing_from_networks(KRB_CHIP_DB_ENTRY* chip)
{
    // A null port map is passed on to the stitching, which happens when a family without port maps
    // reaches this function because its chip has no routing yet.
    J4H4_PORT_MAP_INTERFACE* port_map = bbic_port_map_interface_if_any();
    const auto [crf, blc, fcd] = chip_networks(chip);
    KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(
        krb_re_create_stitched_network(blc, fcd, crf, netlist, port_map, bbic_route_info()));
    if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", HOLMA_BBIC_SOURCE);
    // Routing and its netlist are created as a pair. An existing routing object is emptied and
    // filled again in place, so pointers to it stay good.
    if (chip->get_routing() == nullptr)
        chip->adopt_routing(std::make_unique<KRB_RE_ROUTING>(), std::make_unique<KRB_RE_NETLIST>());
    KRB_RE_ROUTING* routing = chip->get_routing();
    routing->clear();
    // The routing is cleared and bound to the netlist before the modifier fills it from the
    // stitched trees.
    routing->attach_atom_netlist(netlist, chip->get_re_netlist());
    KRB_RE_ROUTING_MODIFIER modifier(routing, "end_of_stage");
    modifier.create_from_stitched_network(*stitched);
}

// The chip's routing the splitter finds each tree's driver through. A
// family without a port-map builder has no port map to stitch the networks
// with: the routing the router committed with the chip stands.
void make_chip_routing_for_split(KRB_CHIP_DB_ENTRY* chip)
{
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const bool port_maps = bundle != nullptr && bundle->get_port_map_db() != nullptr;
    // With the routing database in use, the chip's routing is taken as it is. Otherwise it is
    // built from the networks if port maps exist, or if the chip has no routing at all; in the
    // remaining case, no port maps but routing present, it stays.
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing() && (port_maps || chip->get_routing() == nullptr))
        build_chip_routing_from_networks(chip);
}

} // namespace

// Brings the chip's routing in line with the netlist after the partitions show their full contents
// again. It is either built anew from the networks or, where that can't be done, kept and bound to
// the atoms again. A chip without routing is left as it is.
void bbic_remake_chip_routing_over_full_contents()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    if (chip == nullptr || chip->get_routing() == nullptr) return;
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const auto [crf, blc, fcd] = chip_networks(chip);
    // Building anew takes both port maps and at least one tree in the networks. With three empty
    // networks it would replace the present routing with nothing.
    if (bundle != nullptr && bundle->get_port_map_db() != nullptr && !(crf->empty() && blc->empty() && fcd->empty())) {
        build_chip_routing_from_networks(chip);
        // Once the routing was converted into the routing database it is
        // the only form: the restore's merge into the networks goes there.
        if (KRB_RE_ROUTING_INI::use_krb_re_routing()) {
            crf->clear();
            blc->clear();
            fcd->clear();
        }
        return;
    }
    // The routing the router committed stands; its terminals are bound
    // again, by atom id, to the full contents' atoms.
    if (chip->get_atom_netlist() != nullptr && chip->get_re_netlist() != nullptr)
        chip->get_routing()->attach_atom_netlist(chip->get_atom_netlist(), chip->get_re_netlist());
}

namespace {

// The partitions still showing their empty state.
std::vector<TOV_PARTITION*> emptied_partitions(TOV_DESIGN* design)
{
    std::vector<TOV_PARTITION*> emptied;
    // Both tests are needed: a partition can own an empty state while another state is the active
    // one, and such a partition is not counted.
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->has_named_state(bbic_empty_state_name()) && p->get_active_state_name() == bbic_empty_state_name())
            emptied.push_back(p);
    return emptied;
}

// The name under which an empty state keeps the routing its partition's
// full contents had when it was emptied.
const char* const k_full_routing = "bbic_full_routing";

// Gives the "current" state of P, a partition the fit does not compile
// again, the routing its full contents had before the fit's first push,
// merged with the trees SPLITTER finds for its atoms; every call starts
// again from that first routing, so a later push replaces what an earlier
// one gave. ORIGINAL_HOME keeps the first routing (the empty state of an
// emptied partition, else the "current" state itself); SHOWN, when given,
// is the active empty state's routing, which then shows the fit's trees.
void hold_fit_routing_in_full_state(TOV_PARTITION* p, WIF_STATE* original_home, KRB_ROUTING_MODEL* shown,
                                    const TOV_RE_NETWORK_SPLITTER& splitter, const KRB_CHIP_DB_ENTRY* chip)
{
    KRB_ROUTING_MODEL* full = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state("current"), "routing");
    // Without a routing model in the full contents there is nothing to join the fit's trees to,
    // and without a home no place for the first routing.
    if (full == nullptr || original_home == nullptr) return;
    const KRB_ROUTING_MODEL* at_emptying = get_typed_model<KRB_ROUTING_MODEL>(original_home, k_full_routing);
    // The first call stores a copy of the networks, and this has to happen before the loop below
    // overwrites them. Later calls find the copy and leave it alone.
    if (at_emptying == nullptr) {
        std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> copies;
        for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind) {
            const KRB_ROUTING_MODEL::NETWORK* n = full->get_network(kind);
            copies.push_back(n != nullptr ? std::make_unique<KRB_ROUTING_MODEL::NETWORK>(*n) : nullptr);
        }
        // The home state owns the copy; the pointer it returns is used for the rest of this call.
        at_emptying = static_cast<const KRB_ROUTING_MODEL*>(
            original_home->add_model(k_full_routing, KRB_ROUTING_MODEL::create(std::move(copies))));
    }
    std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> found = splitter.get_re_networks_for_partition(p);
    unsigned trees = 0;
    // The splitter may return fewer entries than there are network kinds, and entries may be null;
    // those networks keep their present content.
    for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS && std::size_t(kind) < found.size(); ++kind) {
        if (found[std::size_t(kind)] == nullptr) continue;
        KRB_ROUTING_MODEL::NETWORK& fresh = *found[std::size_t(kind)];
        // The empty state shows what the fit made of its contents, so that
        // merging the active states into the chip keeps that routing.
        if (KRB_ROUTING_MODEL::NETWORK* now = shown != nullptr ? shown->get_network(kind) : nullptr) *now = fresh;
        KRB_ROUTING_MODEL::NETWORK* kept = full->get_network(kind);
        const KRB_ROUTING_MODEL::NETWORK* original = at_emptying->get_network(kind);
        // The join needs both the present network and the stored one. Suppose the first routing
        // held tree A: a push that finds B leaves A and B, and a later push that finds C leaves A
        // and C, because the join starts from the stored copy and not from the last result.
        if (kept == nullptr || original == nullptr) continue;
        for (auto root = fresh.first_root(); root != KRB_ROUTING_MODEL::NETWORK::NONE; root = fresh.next_sibling(root))
            ++trees;
        // What the partition held stays; the fit's trees join it.
        KRB_ROUTING_MODEL::NETWORK held(*original);
        // A copy is sorted and merged, so the stored routing stays unchanged for the next call.
        // Both sides are sorted right before the merge. FRESH takes in the old trees here, which
        // is why the shown state got its copy earlier.
        sort_bbic_network(held);
        sort_bbic_network(fresh);
        holma_fom_forest_merge_from(fresh, held, false);
        *kept = std::move(fresh);
    }
    // The routing with terminals is replaced as a whole by the partition's share of the chip's
    // routing, not joined; without a share the old one stays.
    if (std::unique_ptr<KRB_RE_ROUTING> share = TOV_ROUTING_SPLITTER::get_routing_for_partition(chip, p))
        full->set_routing(std::move(share));
    holma_debug_printf("BBIC: returned %u routing trees the fit made to partition %s", trees, p->get_name().c_str());
}

void hold_kept_routing_in_full_state(TOV_PARTITION* p, const TOV_RE_NETWORK_SPLITTER& splitter,
                                     const KRB_CHIP_DB_ENTRY* chip)
{
    // For an emptied partition the empty state plays both parts: it stores the first routing and
    // it shows the fit's trees.
    WIF_STATE* empty = p->get_named_state(bbic_empty_state_name());
    hold_fit_routing_in_full_state(p, empty, get_typed_model<KRB_ROUTING_MODEL>(empty, "routing"), splitter, chip);
}

} // namespace

// Does for the emptied partitions what the last part of bbic_push_routing_to_partitions() does,
// without giving anything to recompiled partitions. Because the join starts from the stored first
// routing, it may run before or after a push without piling up trees.
void bbic_return_kept_routing()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip", HOLMA_BBIC_SOURCE);
    const std::vector<TOV_PARTITION*> emptied = emptied_partitions(design);
    if (emptied.empty()) return;
    const auto [crf, blc, fcd] = chip_networks(chip);
    // With no tree on the chip, a split could replace the routing the empty states show with empty
    // networks.
    if (crf->empty() && blc->empty() && fcd->empty()) return;
    // Must come before the split, which finds the drivers through the chip's routing.
    make_chip_routing_for_split(chip);
    GANDE_ENV* env = GANDE_ENV::get_env();
    const TOV_RE_NETWORK_SPLITTER splitter(TOV_STATE::to_string(TOV_STATE::ROUTED), crf, blc, fcd, design,
                                           env != nullptr ? env->get_base_family_code() : 0);
    for (TOV_PARTITION* p : emptied) hold_kept_routing_in_full_state(p, splitter, chip);
}

// Splits the chip's routing among the partitions in three rounds. Recompiled partitions, and the
// preserved parent if there is one, get new routing models in their "current" state. Emptied
// partitions, and then preserved ones shown whole, have the fit's trees joined to the routing they
// came with. One splitter serves all three rounds.
void bbic_push_routing_to_partitions()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "bbic_push_routing_to_partitions", nullptr);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip", HOLMA_BBIC_SOURCE);
    dump_bbic_routing("presplit", nullptr, chip->get_atom_netlist());

    make_chip_routing_for_split(chip);
    const auto [crf, blc, fcd] = chip_networks(chip);
    sort_bbic_network(*crf);
    sort_bbic_network(*blc);
    sort_bbic_network(*fcd);

    const bool debug_push = cfg_is_on("bbic_debug_routing_push", false);
    std::unique_ptr<FOM::FOREST<int, int>> crf_copy, blc_copy, fcd_copy;
    if (debug_push) {
        // Copied after the sorting, so that the comparison at the end tests whether the split left
        // the networks unchanged and is not disturbed by the new sibling order.
        crf_copy = std::make_unique<FOM::FOREST<int, int>>(*crf);
        blc_copy = std::make_unique<FOM::FOREST<int, int>>(*blc);
        fcd_copy = std::make_unique<FOM::FOREST<int, int>>(*fcd);
    }

    R9W_INTERFACE* top_r9w = R9W_INTERFACE::get_instance();
    if (top_r9w == nullptr) HOLMA_INTERNAL_ERROR("top_r9w", HOLMA_BBIC_SOURCE);

    // The preserved parent that receives routing with its recompiled child
    // when preservation is not inherited.
    BBIC_PARTITION_SET work(60);
    if (!cfg_is_on("tov_inherit_preservation", true)) {
        for (TOV_PARTITION* p : design->get_partitions()) {
            const KRB_ATOM_NETLIST* n = p->get_netlist();
            TOV_PARTITION* parent = p->get_parent();
            if (p->is_pr_partition() || n == nullptr || !n->is_modifiable() || parent == nullptr) continue;
            const KRB_ATOM_NETLIST* pn = parent->get_netlist();
            if (pn != nullptr && !pn->is_modifiable()) work.insert(parent);
        }
        // One preserved parent at most can be served, since a single saved state name is kept for
        // it. None is fine as well.
        if (work.size() > 1U) HOLMA_INTERNAL_ERROR("work.size() <= 1U", HOLMA_BBIC_SOURCE);
    }
    TOV_PARTITION* preserved_parent = work.empty() ? nullptr : *work.begin();
    std::string saved_state;
    if (preserved_parent != nullptr) {
        // The parent is switched to its "current" state and made writable for the loop. The end of
        // the function undoes both, so a new early return in between would leave the partition
        // changed.
        saved_state = preserved_parent->get_active_state_name();
        preserved_parent->set_active_named_state("current");
        TOV_UTILS::set_read_only_status(preserved_parent, false);
    }

    GANDE_ENV* env = GANDE_ENV::get_env();
    TOV_RE_NETWORK_SPLITTER splitter(TOV_STATE::to_string(TOV_STATE::ROUTED), crf, blc, fcd, design,
                                     env != nullptr ? env->get_base_family_code() : 0);
    for (TOV_PARTITION* p : design->get_partitions()) {
        const bool parent = p == preserved_parent;
        KRB_ATOM_NETLIST* netlist = p->get_netlist();
        // Every partition compiled again in this fit receives its share.
        if (!parent && (netlist == nullptr || !netlist->is_modifiable())) continue;
        holma_debug_printf("Push routing to partition %s", p->get_name().c_str());
        WIF_STATE* state = p->get_named_state("current");
        const WIF_MODEL* netlist_model = state != nullptr ? state->find_model("netlist") : nullptr;
        if (netlist_model == nullptr) HOLMA_INTERNAL_ERROR("nm", HOLMA_BBIC_SOURCE);
        std::unique_ptr<KRB_ROUTING_MODEL> model = KRB_ROUTING_MODEL::create(splitter.get_re_networks_for_partition(p));
        if (model == nullptr) HOLMA_INTERNAL_ERROR("re_model", HOLMA_BBIC_SOURCE);
        model->set_atom_netlist(netlist);
        model->set_routing(TOV_ROUTING_SPLITTER::get_routing_for_partition(chip, p));
        // Called after the partition's networks have been fetched from the splitter for the new
        // model.
        splitter.clear_partition(p);
        // The path is the netlist's with the model part exchanged, so the routing is filed next to
        // the netlist it belongs to.
        WIF_PATH path = netlist_model->get_header().get_path();
        path.set_model("routing");
        model->set_path(path);
        if (parent) {
            // The parent keeps its earlier trees and gains the new ones. This reads the model that
            // is still in the state, so it must happen before add_model() puts the new one there.
            // Every network has to exist on both sides; a null one is an internal error.
            const KRB_ROUTING_MODEL* full = get_typed_model<KRB_ROUTING_MODEL>(state, "routing");
            if (full == nullptr) HOLMA_INTERNAL_ERROR("full_routing_model", HOLMA_BBIC_SOURCE);
            for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind) {
                KRB_ROUTING_MODEL::NETWORK* previous = full->get_network(kind);
                if (previous == nullptr) HOLMA_INTERNAL_ERROR("prev_crf", HOLMA_BBIC_SOURCE);
                KRB_ROUTING_MODEL::NETWORK* fresh = model->get_network(kind);
                if (fresh == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
                sort_bbic_network(*previous);
                sort_bbic_network(*fresh);
                holma_fom_forest_merge_from(*fresh, *previous, false);
            }
        }
        // Works on the finished model through a raw pointer, so it has to run before the model is
        // moved into the state.
        TOV_ROUTING_SPLITTER::split_hslp_tiles(model.get(), p, netlist, chip, TOV_STATE::ROUTED);
        state->add_model("routing", std::move(model));
        // Recompiled partitions also get their directives; the preserved parent keeps those it
        // has.
        if (!parent) {
            auto directives = std::make_unique<R9W_WIF_MODEL>();
            std::set<int> ids;
            for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) ids.insert(atom->get_id());
            // All top-level directives are merged in first and then narrowed to the ids of the
            // partition's local atoms. An atom in a child partition is not local here, so its
            // directives go to the child.
            directives->get_r9w()->merge(*top_r9w);
            directives->get_r9w()->filter(ids);
            directives->set_atom_netlist(netlist);
            WIF_PATH r9w_path = netlist_model->get_header().get_path();
            r9w_path.set_model("r9w");
            directives->set_path(r9w_path);
            state->add_model(R9W_WIF_MODEL::s_model_type_string, std::move(directives));
        }
    }
    // The emptied partitions are not compiled again, but the fit placed and
    // routed their kept atoms: their full contents hold that routing from
    // the first push on.
    for (TOV_PARTITION* p : emptied_partitions(design)) hold_kept_routing_in_full_state(p, splitter, chip);
    // A preserved partition shown whole keeps the routing it came with; what
    // the fit routed for it beyond that (a design without previous routing)
    // is held there too, so that the chip's networks can be merged again.
    for (TOV_PARTITION* p : design->get_partitions()) {
        const KRB_ATOM_NETLIST* netlist = p->get_netlist();
        // Left out are the partitions served above, namely the preserved parent and the modifiable
        // ones, as well as any that own an empty state, whether or not it is active.
        if (p == preserved_parent || netlist == nullptr || netlist->is_modifiable() ||
            p->has_named_state(bbic_empty_state_name()))
            continue;
        // There is no empty state to store the first routing in, so it lies in the "current" state
        // itself, under its own model name beside "routing". Nothing is shown separately, hence
        // the null.
        hold_fit_routing_in_full_state(p, p->get_named_state("current"), nullptr, splitter, chip);
    }
    dump_bbic_routing("postsplit", nullptr, chip->get_atom_netlist());

    if (debug_push) {
        // Splitting should read the chip's networks and not change them.
        if (!forests_equal(*fcd_copy, *fcd)) HOLMA_INTERNAL_ERROR("fcd_ok", HOLMA_BBIC_SOURCE);
        if (!forests_equal(*blc_copy, *blc)) HOLMA_INTERNAL_ERROR("blc_ok", HOLMA_BBIC_SOURCE);
        if (!forests_equal(*crf_copy, *crf)) HOLMA_INTERNAL_ERROR("crf_ok", HOLMA_BBIC_SOURCE);
        // Gathers the routing elements of every partition's "current" routing. An element that
        // stands in a chip network but in none of the partitions was lost in the split, and one
        // such element is enough for an internal error.
        BBIC_ID_SET pushed(60);
        for (TOV_PARTITION* p : design->get_partitions()) {
            const KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state("current"), "routing");
            const KRB_RE_ROUTING* routing = model != nullptr ? model->get_routing() : nullptr;
            if (routing == nullptr) continue;
            for (const KRB_RE_ROUTING_NODE& node : routing->nodes())
                if (node.is_routing_element()) pushed.insert(static_cast<std::uint32_t>(node.get_route_graph_id()));
        }
        if (count_missing_gids(pushed, *fcd) != 0)
            HOLMA_INTERNAL_ERROR("0 == check_for_dropped_gids( fcd )", HOLMA_BBIC_SOURCE);
        if (count_missing_gids(pushed, *blc) != 0)
            HOLMA_INTERNAL_ERROR("0 == check_for_dropped_gids( blc )", HOLMA_BBIC_SOURCE);
        if (count_missing_gids(pushed, *crf) != 0)
            HOLMA_INTERNAL_ERROR("0 == check_for_dropped_gids( crf )", HOLMA_BBIC_SOURCE);
    }
    // Clears and refills the chip's networks, so it has to stay behind the comparison with the
    // copies.
    if (cfg_is_on("tov_bbic_debug_remerge", false)) {
        merge_partition_routing_into_chip();
        dump_bbic_routing("postsplit_remerge", nullptr, chip->get_atom_netlist());
    }
    if (preserved_parent != nullptr) {
        // Undone in reverse order: the read-only status is set while "current" is still the active
        // state, then the saved state becomes active again.
        TOV_UTILS::set_read_only_status(preserved_parent, true);
        preserved_parent->set_active_named_state(saved_state);
    }
}

namespace {

// True when MODEL holds no tree in any of its networks.
bool routing_model_is_empty(const KRB_ROUTING_MODEL* model)
{
    // A null network counts as empty, as does one without trees.
    for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind)
        if (const KRB_ROUTING_MODEL::NETWORK* n = model->get_network(kind); n != nullptr && !n->empty()) return false;
    return true;
}

// The trees of SAVED whose route-graph ids all lie in the part's graph of
// NODE_COUNT elements: a file another part's fit left names no others.
QUICKMEND_SAVED_ROUTING trees_of_this_part(const QUICKMEND_SAVED_ROUTING& saved, std::uint32_t node_count,
                                           unsigned* dropped)
{
    QUICKMEND_SAVED_ROUTING fitting;
    for (const QUICKMEND_SAVED_ROUTING::TREE& tree : saved.trees) {
        // A tree is taken whole or not at all. With 100 elements the valid ids run from 0 to 99: a
        // tree with 5 and 99 stays, one with 5 and 100 goes, and so does a tree without nodes. The
        // counter is added to, so the caller must start it at zero.
        const bool inside = !tree.nodes.empty() && std::all_of(tree.nodes.begin(), tree.nodes.end(), [&](const auto& n) {
            return n.route_graph_id >= 0 && std::uint32_t(n.route_graph_id) < node_count;
        });
        if (inside) fitting.trees.push_back(tree);
        else ++*dropped;
    }
    return fitting;
}

} // namespace

// Gives chosen partitions without routing of their own their share of the routing a previous fit
// saved. The saved trees are filtered, rebuilt against the present netlist and put into the chip
// for a short time, because the splitting works on the chip; the partitions' models then take the
// result. If there is nothing to take, the chip isn't touched.
void bbic_take_previous_routing(const BBIC_PARTITION_SET& chosen)
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    const MOLP_ROUTE_INFO* route_info = bbic_route_info();
    if (netlist == nullptr || route_info == nullptr) return;
    std::vector<TOV_PARTITION*> unrouted;
    for (TOV_PARTITION* p : chosen) {
        const KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state("current"), "routing");
        // The model must exist but hold no tree. A partition without a model is passed over, since
        // the shares are put into existing models below.
        if (model != nullptr && routing_model_is_empty(model)) unrouted.push_back(p);
    }
    if (unrouted.empty()) return;
    const std::string path = QUICKMEND_SAVED_ROUTING::path();
    std::error_code missing;
    // A missing file is an ordinary case and passes without a message. The error_code form reports
    // a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, missing)) return;
    QUICKMEND_SAVED_ROUTING saved;
    std::string error;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in || !saved.read(in, &error)) {
            // A file that is there but can't be read is worth a warning, yet the fit goes on
            // without the saved routing.
            MSG_W msg;
            msg.fill_args("The routing a previous fit saved in %1!s! is not read (%2!s!): the preserved partitions "
                          "without routing of their own keep every atom they route to",
                          path, in ? error : std::string("it can't be opened"));
            msg.post();
            return;
        }
    }
    unsigned foreign = 0;
    // Ids outside the part's graph are sorted out before the rebuild. The two kinds of loss are
    // counted apart: trees the part has no elements for, and trees that no longer match the
    // design.
    const QUICKMEND_SAVED_ROUTING fitting = trees_of_this_part(saved, route_info->get_node_count(), &foreign);
    int dropped = 0;
    std::unique_ptr<KRB_RE_ROUTING> previous = fitting.rebuild(netlist, &dropped);
    holma_debug_printf("BBIC: the routing saved in %s gives %u trees (%d no longer match the design, %u name elements "
                       "the part lacks)",
                       path.c_str(), static_cast<unsigned>(previous->get_roots().size()), dropped, foreign);
    if (previous->empty()) return;

    // The previous routing stands in for the chip's while it is split among
    // the partitions; the chip gets its own routing and networks back.
    KRB_RE_NETLIST re_netlist;
    previous->attach_atom_netlist(netlist, &re_netlist);
    KRB_RE_ROUTING* const routing_before = chip->get_routing();
    KRB_RE_NETLIST* const re_netlist_before = chip->get_re_netlist();
    const auto [crf, blc, fcd] = chip_networks(chip);
    // Full copies, as chip_networks_from_chip_routing() overwrites the networks in place.
    const FOM::FOREST<int, int> crf_before(*crf), blc_before(*blc), fcd_before(*fcd);
    // Restores the chip on every way out, also when a step below throws. It refers to the copies
    // instead of holding them, so they must be declared before it and outlive it.
    struct GIVE_BACK {
        KRB_CHIP_DB_ENTRY* chip;
        KRB_RE_ROUTING* routing;
        KRB_RE_NETLIST* re_netlist;
        const FOM::FOREST<int, int>& crf;
        const FOM::FOREST<int, int>& blc;
        const FOM::FOREST<int, int>& fcd;
        ~GIVE_BACK()
        {
            chip->set_routing(routing);
            chip->set_re_netlist(re_netlist);
            *chip->get_crf_re_network() = crf;
            *chip->get_blc_re_network() = blc;
            *chip->get_fcd_re_network() = fcd;
        }
    } give_back{chip, routing_before, re_netlist_before, crf_before, blc_before, fcd_before};
    // Routing and its netlist are exchanged together, and before the networks are derived, since
    // that call reads the chip's routing.
    chip->set_routing(previous.get());
    chip->set_re_netlist(&re_netlist);
    chip_networks_from_chip_routing(chip);
    GANDE_ENV* env = GANDE_ENV::get_env();
    // Gets the chip's own network objects, which hold the previous fit's trees at this point; it
    // has to be built after they are filled and used before the guard restores them.
    const TOV_RE_NETWORK_SPLITTER splitter(TOV_STATE::to_string(TOV_STATE::FINAL), crf, blc, fcd, design,
                                           env != nullptr ? env->get_base_family_code() : 0);
    for (TOV_PARTITION* p : unrouted) {
        KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state("current"), "routing");
        std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> share = splitter.get_re_networks_for_partition(p);
        unsigned trees = 0;
        for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS && std::size_t(kind) < share.size(); ++kind) {
            if (share[std::size_t(kind)] == nullptr) continue;
            // Just the CRF roots are counted: the derived crf holds the whole trees, while blc
            // repeats their block-line edges, so counting both would count trees twice.
            if (kind == KRB_ROUTING_MODEL::CRF)
                for (auto r = share[std::size_t(kind)]->first_root(); r != KRB_ROUTING_MODEL::NETWORK::NONE;
                     r = share[std::size_t(kind)]->next_sibling(r))
                    ++trees;
            model->set_network(kind, std::move(share[std::size_t(kind)]));
        }
        // The model keeps the routing it has if the splitter finds no share for the partition.
        if (std::unique_ptr<KRB_RE_ROUTING> own = TOV_ROUTING_SPLITTER::get_routing_for_partition(chip, p))
            model->set_routing(std::move(own));
        holma_debug_printf("BBIC: partition %s takes %u routing trees of the previous fit", p->get_name().c_str(), trees);
    }
}
