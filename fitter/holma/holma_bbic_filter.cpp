// Black-boxing: reducing a partition's empty state to its keep set. The
// border terminals of the keep set are found first; then the routing is cut
// down to the trees that lead to routing to keep, the directives to the
// kept atoms, and the netlist to the kept atoms and the boxes and ports.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_partition.h"
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_krb_re/krb_re_dump.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <ostream>
#include <memory>
#include <set>
#include <string_view>

namespace {

// Cuts a partition state down to its keep set in three steps driven by
// bbic_filter_partition_state: routing, then directives, then the netlist. The border, meaning the
// terminals to be disconnected, is collected first and shared by the last two steps. Membership is
// tested by atom pointer, so the keep set must hold atoms of the very netlist being filtered;
// map_keep_set_to_netlist translates a set taken from another one. The netlist comes last because
// it deletes atoms that the earlier steps may still reach.
constexpr std::uint32_t k_filter_unplaced = 0xFFFFFFFFu;

const DEV_DIE_INFO* filter_die()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", HOLMA_BBIC_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("di", HOLMA_BBIC_SOURCE);
    return die;
}

bool filter_keeps(const BBIC_KEEP_SET& keep, const KRB_ATOM_NODE* atom)
{
    // The cast only matches the set's key type; the atom stays unmodified.
    return keep.find(const_cast<KRB_ATOM_NODE*>(atom)) != keep.end();
}

bool filter_in_border(const BBIC_ITERM_SET& border, const KRB_ATOM_ITERM* iterm)
{
    return border.find(const_cast<KRB_ATOM_ITERM*>(iterm)) != border.end();
}

} // namespace

// Chooses what a cut input becomes: disconnected for the listed usages, tied to ground for the
// others. The directive and netlist filters both ask this function, so an input whose mapping is
// removed is also the one that gets grounded.
KRB_NET_ITERM::CONNECT_STATE disconnect_state_for_iterm(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) HOLMA_INTERNAL_ERROR("iterm", HOLMA_BBIC_SOURCE);
    for (int type : {33, 12, 13, 14, 15, 16, 17, 18})
        if (iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(type))) return KRB_NET_ITERM::DISCONNECT;
    return KRB_NET_ITERM::GND;
}

bool share_location_group(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b)
{
    // Unplaced atoms share a group with nothing, not even with each other, though their location
    // indexes are equal.
    if (a->get_location_index() == k_filter_unplaced || b->get_location_index() == k_filter_unplaced) return false;
    const DEV_DIE_INFO* die = filter_die();
    DEV_LOCATION la, lb;
    die->get_location(a->get_location_index(), la);
    die->get_location(b->get_location_index(), lb);
    // Sub-locations 7 and 11 both divide to 1 and match; 11 and 12 give 1 and 2 and do not. This
    // is the grouping the expansion rules use for atoms other than RAM.
    return la.get_coordinate(DEV_LOCATION_X) == lb.get_coordinate(DEV_LOCATION_X) &&
           la.get_coordinate(DEV_LOCATION_Y) == lb.get_coordinate(DEV_LOCATION_Y) &&
           la.get_coordinate(DEV_LOCATION_SUB_LOC) / 6 == lb.get_coordinate(DEV_LOCATION_SUB_LOC) / 6;
}

void map_keep_set_to_netlist(BBIC_KEEP_SET& result, const BBIC_KEEP_SET& keep, const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("netlist", HOLMA_BBIC_SOURCE);
    // Ids link the two netlists, whose atoms are different objects. They are copied out before
    // result is cleared, so result and keep may even be the same set.
    BBIC_ID_SET ids(60);
    for (KRB_ATOM_NODE* atom : keep) ids.insert(static_cast<std::uint32_t>(atom->get_id()));
    result.clear();
    // Only atoms at this netlist's own level are matched; a kept id with no atom here is dropped
    // without a message.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (ids.find(static_cast<std::uint32_t>(atom->get_id())) != ids.end()) result.insert(atom);
}

void bbic_filter_routing(TOV_PARTITION* partition, WIF_STATE* state, KRB_ATOM_NETLIST* netlist,
                         const BBIC_KEEP_SET& /*keep*/, const BBIC_ID_SET& roots)
{
    KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(state, "routing");
    if (model == nullptr) return;
    const GEN_PROFILE_SCOPE bin("HOLMA", "bbic_filter_routing", nullptr);
    const MOLP_ROUTE_INFO* route_info = bbic_route_info();
    KRB_RE_ROUTING* routing = model->get_routing();
    if (routing == nullptr) HOLMA_INTERNAL_ERROR("re_routing", HOLMA_BBIC_SOURCE);
    KRB_RE_NETLIST re_netlist;
    // The attachment refers to the local re_netlist, so both ways out below detach it before this
    // function returns.
    routing->attach_atom_netlist(netlist, &re_netlist);
    const bool debug = partition->is_top() && cfg_is_on("bbic_filter_routing_debug", false);
    if (debug) {
        holma_write_dump("top-bbic0.rt", [routing](std::ostream& out) { routing->debug_dump(out); });
        krb_re_dump_networks(model->get_network(KRB_ROUTING_MODEL::CRF), model->get_network(KRB_ROUTING_MODEL::BLC),
                             model->get_network(KRB_ROUTING_MODEL::FCD), "top-bbic0-components-%s.dump");
    }

    // Each tree keeps the paths from its root to the routing to keep.
    const BBIC_FOREST_SELECTION selection{&roots, route_info};
    // A network missing from the model leaves an empty forest here, so the three entries used
    // below are never null. Declared before the stitched network, which is built from raw pointers
    // to them, they are also destroyed after it.
    std::unique_ptr<KRB_ROUTING_MODEL::NETWORK> reduced[KRB_ROUTING_MODEL::NUM_NETWORKS];
    for (int type : {int(KRB_ROUTING_MODEL::CRF), int(KRB_ROUTING_MODEL::BLC), int(KRB_ROUTING_MODEL::FCD)}) {
        reduced[type] = std::make_unique<KRB_ROUTING_MODEL::NETWORK>();
        if (const KRB_ROUTING_MODEL::NETWORK* from = model->get_network(type))
            copy_forest_to_kept_nodes(*reduced[type], *from, selection);
    }
    // Taken before the routing is changed, for the "was" figure in either message.
    const auto old_size = static_cast<unsigned>(routing->size());
    // All three must be empty: one tree left in a single network is enough to go on and rebuild
    // the routing.
    if (reduced[KRB_ROUTING_MODEL::CRF]->empty() && reduced[KRB_ROUTING_MODEL::BLC]->empty() &&
        reduced[KRB_ROUTING_MODEL::FCD]->empty()) {
        // Nothing leads to routing to keep: the partition keeps no routing.
        routing->clear();
        routing->detach_atom_netlist();
        holma_debug_printf("BBIC routing for partition %s routing=%u (was %u)", partition->get_name().c_str(), 0U,
                           old_size);
        return;
    }

    // May be null when there is no port map; it is passed on as it is.
    J4H4_PORT_MAP_INTERFACE* port_map = bbic_port_map_interface_if_any();
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(krb_re_create_stitched_network(
        reduced[KRB_ROUTING_MODEL::BLC].get(), reduced[KRB_ROUTING_MODEL::FCD].get(),
        reduced[KRB_ROUTING_MODEL::CRF].get(), netlist, port_map, route_info));
    if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", HOLMA_BBIC_SOURCE);
    {
        // The inner block ends the modifier's life before the netlist is detached below.
        KRB_RE_ROUTING_MODIFIER modifier(routing, "bbic_filter_routing");
        modifier.create_from_stitched_network(*stitched);
    }
    routing->detach_atom_netlist();
    holma_debug_printf("BBIC routing for partition %s routing=%u (was %u)", partition->get_name().c_str(),
                       static_cast<unsigned>(routing->size()), old_size);
    if (debug) {
        holma_write_dump("top-bbic.rt", [routing](std::ostream& out) { routing->debug_dump(out); });
        krb_re_dump_stitched_network(stitched.get(), "top-bbic.stitched", netlist);
        krb_re_dump_networks(reduced[KRB_ROUTING_MODEL::CRF].get(), reduced[KRB_ROUTING_MODEL::BLC].get(),
                             reduced[KRB_ROUTING_MODEL::FCD].get(), "top-bbic-components-%s.dump");
    }
}

// Replaces the state's directive model with one reduced to the kept atoms, and drops mappings that
// no longer fit once the border is cut. It must run while the netlist is still whole, since it
// follows the fanouts of kept atoms to sinks that may be deleted later.
void bbic_filter_r9w_directives(WIF_STATE* state, KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep,
                                const BBIC_ITERM_SET& border)
{
    R9W_WIF_MODEL* old_model = get_typed_model<R9W_WIF_MODEL>(state, R9W_WIF_MODEL::s_model_type_string);
    if (old_model == nullptr || old_model->get_r9w() == nullptr) return;
    const R9W_DIRECTIVES& full = *old_model->get_r9w();
    KRB_ATOM_NETLIST kept_atoms;
    // The temporary netlist only borrows the atoms for the dumps; they still belong to the
    // partition's netlist, so it must not own them.
    kept_atoms.set_own_all_nodes(false);
    std::set<int> kept_ids;
    for (KRB_ATOM_NODE* atom : keep) {
        kept_atoms.add_node(atom);
        kept_ids.insert(atom->get_id());
    }
    dump_bbic_directives(&kept_atoms, &full, "full");
    auto model = std::make_unique<R9W_WIF_MODEL>();
    R9W_DIRECTIVES& filtered = *model->get_r9w();
    // Filtering works on a merged copy, which leaves the model in the state unchanged until it is
    // replaced at the end.
    filtered.merge(full);
    filtered.filter(kept_ids);
    dump_bbic_directives(&kept_atoms, &filtered, "filtered");

    unsigned oterms_cleared = 0;
    for (KRB_ATOM_NODE* atom : keep) {
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            // Starts true, so an output without local fanout, or with border sinks alone, loses
            // its mapping too.
            bool all_acceptable = true;
            for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
                // A border terminal is about to be cut, so its sink has no say about the output's
                // mapping.
                if (filter_in_border(border, fanout)) continue;
                const KRB_ATOM_NODE* sink = fanout->get_node();
                const R9W_DIRECTIVES::SYMBOLS& mapping = filtered.get_atom_mapping(fanout);
                // A remaining sink must sit in the driver's location group, be no box, boundary
                // port or utpl-marked register, and have either no mapping or one that begins with
                // QFB. With one such sink and one in another group, the output keeps its mapping.
                const bool acceptable = share_location_group(atom, sink) &&
                                        sink->get_basic_type() != KRB_ATOM_BASIC_TYPE_BOX &&
                                        sink->get_basic_type() != KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT &&
                                        !HEP_ATOM_UTIL::is_utpl_marked_reg(sink) &&
                                        (mapping.empty() || std::string_view(mapping.front().cname()) == "QFB");
                if (!acceptable) {
                    all_acceptable = false;
                    break;
                }
            }
            if (all_acceptable && !filtered.get_atom_mapping(oterm).empty()) {
                filtered.delete_atom_mapping(R9W_TERM_KEY::of(oterm));
                ++oterms_cleared;
            }
        }
    }
    unsigned iterms_cleared = 0;
    for (KRB_ATOM_ITERM* iterm : border) {
        // Inputs that will be disconnected rather than grounded keep their mapping.
        if (disconnect_state_for_iterm(iterm) != KRB_NET_ITERM::GND) continue;
        filtered.delete_atom_mapping(R9W_TERM_KEY::of(iterm));
        ++iterms_cleared;
    }
    holma_debug_printf("Removed iterm mapping for %u of %u disconnected iterms and %u oterms", iterms_cleared,
                       static_cast<unsigned>(border.size()), oterms_cleared);
    dump_bbic_directives(&kept_atoms, &filtered, "final");
    model->set_atom_netlist(netlist);
    // The path is read from the old model before that model is removed; neither old_model nor full
    // is used after the removal.
    model->set_path(old_model->get_header().get_path());
    state->remove_model(R9W_WIF_MODEL::s_model_type_string);
    state->add_model(R9W_WIF_MODEL::s_model_type_string, std::move(model));
}

// Deletes the unkept atoms and cuts the border. Unkept boxes and ports survive as bare nodes, and
// their terminals are added to the caller's border set. Afterwards that set may still hold
// terminals of deleted atoms, so it must not be followed again.
void bbic_filter_netlist(KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep, BBIC_ITERM_SET& border)
{
    if (cfg_is_on("tov_bbic_debug_high", false)) dump_bbic_netlist(netlist, "pre");
    std::vector<KRB_ATOM_NODE*> doomed;
    std::vector<KRB_ATOM_ITERM*> cut; // gathered first: the border set must not grow while walked
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (filter_keeps(keep, atom)) continue;
        if (!atom->is_box() && !atom->is_port()) {
            // Only marked here, because deleting during the walk would remove nodes from under it.
            atom->set_flags(KRB_ATOM_FLAG_DELETE);
            doomed.push_back(atom);
            continue;
        }
        // An unkept box or port stays in place without its connections.
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) cut.push_back(iterm);
        // The sinks are cut as well, or they would go on naming the unkept box or port as their
        // source.
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::LOCAL)) cut.push_back(fanout);
    }
    for (KRB_ATOM_ITERM* iterm : cut) border.insert(iterm);
    // Disconnecting runs over a fixed copy of the set, and before the deletion, while sources and
    // sinks about to go still exist.
    std::vector<KRB_ATOM_ITERM*> terms(border.begin(), border.end());
    for (KRB_ATOM_ITERM* iterm : terms) {
        if (iterm == nullptr) HOLMA_INTERNAL_ERROR("iterm", HOLMA_BBIC_SOURCE);
        iterm->disconnect_from_source(disconnect_state_for_iterm(iterm));
    }
    // Decides who frees the atoms. An owning netlist does it in delete_flagged_nodes; otherwise
    // they are deleted here, after they have left the netlist. Doing both would free them twice.
    const bool netlist_frees = netlist->owns_all_nodes();
    netlist->delete_flagged_nodes();
    if (!netlist_frees)
        for (KRB_ATOM_NODE* atom : doomed) delete atom;
    // The switch is consulted only when the map has entries.
    if (netlist->get_created_from_map_size() != 0 && cfg_is_on("holma_bbic_clear_cfm", true))
        netlist->clear_created_from_map();
    holma_debug_printf("Post filter-netlist size=%u", static_cast<unsigned>(netlist->size(KRB_TRAVERSE::HIERARCHICAL)));
    if (cfg_is_on("tov_bbic_debug_high", false)) dump_bbic_netlist(netlist, "post");
}

void bbic_filter_partition_state(TOV_PARTITION* partition, WIF_STATE* state, const BBIC_KEEP_SET& keep,
                                 const BBIC_ID_SET& roots)
{
    KRB_ATOM_WIF_MODEL* model = get_typed_model<KRB_ATOM_WIF_MODEL>(state, "netlist");
    KRB_ATOM_NETLIST* netlist = model != nullptr ? model->get_netlist() : nullptr;
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("netlist", HOLMA_BBIC_SOURCE);
    BBIC_ITERM_SET border(60);
    // Collected while the connections are still intact, since the border is where kept atoms meet
    // unkept ones; after the netlist step it could not be found.
    collect_keep_set_boundary_iterms(border, keep);
    // This step comes first because it attaches the routing to the unfiltered netlist; nothing is
    // deleted until the last call.
    bbic_filter_routing(partition, state, netlist, keep, roots);
    bbic_filter_r9w_directives(state, netlist, keep, border);
    bbic_filter_netlist(netlist, keep, border);
}
