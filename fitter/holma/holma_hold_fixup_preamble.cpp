// Before the route fix-up of finalisation re-routes the design, the routing
// is cut down to hard constraints: the connections the fix-up may not touch
// (global inputs, inputs of atoms that may not change fed by atoms that may
// not change, inputs of the clock-control kinds) keep their routing, all
// other routing goes so that the router can redo it.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_utils.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_network_filter.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_krb_re/krb_re_stitched_network_dump.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"
#include "db_krb_re/krb_re_dump.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_main.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"

#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

using namespace holma_expert_detail;

namespace {

using NETWORK = KRB_CHIP_DB_ENTRY::RE_NETWORK;

int live_nodes(const NETWORK* network)
{
    return network != nullptr ? static_cast<int>(network->num_nodes()) : 0;
}

// The clock-control kinds whose inputs always keep their routing. Of them
// this netlist model has the sector-level clock gate.
bool is_clock_control_kind(const KRB_ATOM_NODE* atom)
{
    return atom->get_atom_type() == KRB_ATOM_SECTOR_CLK_GATE_ENUM;
}

// A source the fix-up may not re-route to: none, an atom that may not
// change, or a partition output wire-LUT.
bool source_is_fixed(const KRB_ATOM_OTERM* source)
{
    if (source == nullptr || source->get_node() == nullptr) return true;
    const KRB_ATOM_NODE* driver = source->get_node();
    return !driver->is_modifiable() || TOV_UTILS::is_pr_partition_output_wirelut(driver);
}

std::set<KRB_ATOM_ITERM*> hard_terminals(const KRB_ATOM_NETLIST* netlist)
{
    std::set<KRB_ATOM_ITERM*> hard;
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        const bool fixed_atom = !atom->is_modifiable() || TOV_UTILS::is_pr_partition_input_wirelut(atom);
        const bool clock_kind = is_clock_control_kind(atom);
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm == nullptr) continue;
            if (iterm->is_global() || (fixed_atom && source_is_fixed(iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)))) {
                hard.insert(iterm);
            } else if (clock_kind) {
                holma_debug_printf("before spar hard constraint on atom %d", atom->get_id());
                hard.insert(iterm);
            }
        }
    }
    return hard;
}

// The atoms the route fix-up routes again: those with a driven input that
// keeps no routing.
std::vector<int> rerouted_atoms(const KRB_ATOM_NETLIST* netlist, const std::set<KRB_ATOM_ITERM*>& hard)
{
    std::vector<int> ids;
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it)
        for (KRB_ATOM_ITERM* iterm : (*it)->iterms())
            if (iterm != nullptr && hard.count(iterm) == 0 && iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr) {
                ids.push_back((*it)->get_id());
                break;
            }
    return ids;
}

} // namespace

void HOLMA_EXPERT::spar_preamble()
{
    GEN_PROFILER bin("HOLMA", "spar_preamble");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", EXPERT_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    const bool single_routing = KRB_RE_ROUTING_INI::use_krb_re_routing();
    // Routing kept in the networks goes to the partitions, a fit that
    // writes intermediate snapshots included (it has handed nothing over
    // yet); the chip's network then holds none of its own until the
    // partitions' routing is merged back into it below.
    const bool routing_in_networks =
        !single_routing && chip != nullptr && chip->get_crf_re_network() != nullptr && !chip->get_crf_re_network()->empty();
    if (!holma_write_intermediate_snapshot() || routing_in_networks) bbic_push_routing_to_partitions();
    if (routing_in_networks) chip->get_crf_re_network()->clear();
    const bool recompile = QUICKMEND_OP::is_recompile_requested_for_any_partition();
    QUICKMEND_OP::parse_recompile_argument("routed -hold_fixup");
    QUICKMEND_OP::reset_quickmend_to_current();

    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip_entry", EXPERT_SOURCE);
    NETWORK* crf = chip->get_crf_re_network();
    if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", EXPERT_SOURCE);
    if (!single_routing) {
        if (!crf->empty()) HOLMA_INTERNAL_ERROR("crf->empty()", EXPERT_SOURCE);
        *crf = QUICKMEND_OP::get_merged_previous_routing(recompile);
    }
    NETWORK* blc = chip->get_blc_re_network();
    NETWORK* fcd = chip->get_fcd_re_network();
    holma_debug_printf("spar_preamble: initial RE_network: blc=%d, fcd=%d, crf=%d\n", live_nodes(blc), live_nodes(fcd),
                       live_nodes(crf));

    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle", EXPERT_SOURCE);
    if (bundle->get_port_map_db() == nullptr) HOLMA_INTERNAL_ERROR("port_map_db", EXPERT_SOURCE);
    const J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db());
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", EXPERT_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", EXPERT_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("di", EXPERT_SOURCE);
    const MOLP_DIE_INFO* routing_die = die->get_molp_die_info();
    if (routing_die == nullptr) HOLMA_INTERNAL_ERROR("dy", EXPERT_SOURCE);
    const MOLP_ROUTE_INFO* route_info = routing_die->get_route_info();

    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    const bool debug = cfg_is_on("holma_spar_debug", false);
    // With the single routing the fit's routing lives in the routing
    // database (the three networks are empty): the stitched network is made
    // from it.
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched;
    if (single_routing && chip->get_routing() != nullptr) {
        stitched = std::make_unique<KRB_RE_STITCHED_NETWORK>();
        krb_re_create_stitched_network(*chip->get_routing(), stitched.get());
    } else {
        stitched.reset(krb_re_create_stitched_network(blc, fcd, crf, netlist, port_map, route_info));
    }
    if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", EXPERT_SOURCE);
    if (debug) krb_re_dump_stitched_network(stitched.get(), netlist, "spar_hard_routing_constraints-stitched1.echo");

    const std::set<KRB_ATOM_ITERM*> hard = hard_terminals(netlist);
    QUICKMEND_OP::set_spar_modified_atom_ids(rerouted_atoms(netlist, hard));
    NETWORK new_blc;
    NETWORK new_fcd;
    NETWORK new_crf;
    const unsigned kept =
        KRB_RE_NETWORK_FILTER::filter_by_connection(*stitched, hard, &new_blc, &new_fcd, &new_crf, false, "spar_crf_filter", false);
    holma_debug_printf("spar_preamble: filtered %u connections: blc=%d, fcd=%d, crf=%d\n", kept, live_nodes(&new_blc),
                       live_nodes(&new_fcd), live_nodes(&new_crf));
    holma_debug_printf("spar_preamble: filtered RE_network: blc=%d, fcd=%d, crf=%d\n", live_nodes(blc), live_nodes(fcd),
                       live_nodes(&new_crf));
    stitched.reset();

    NETWORK blc_copy;
    NETWORK fcd_copy;
    NETWORK* use_blc = blc;
    NETWORK* use_fcd = fcd;
    if (recompile) {
        // A quickmend recompile also drops the routing of every output that
        // feeds no hard terminal.
        std::unordered_set<const KRB_ATOM_OTERM*> sources;
        for (const KRB_ATOM_ITERM* iterm : hard)
            if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)) sources.insert(source);
        blc_copy = *blc;
        fcd_copy = *fcd;
        KRB_RE_STITCHED_NETWORK_MODIFIER modifier(netlist, &blc_copy, &fcd_copy, &new_crf, route_info, port_map);
        for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it)
            for (const KRB_ATOM_OTERM* oterm : (*it)->oterms())
                if (sources.count(oterm) == 0) modifier.remove_connectivity_for_oterm(oterm);
        modifier.commit();
        holma_debug_printf("spar_preamble: QM filtered RE_network: blc=%d, fcd=%d, crf=%d\n", live_nodes(&blc_copy),
                           live_nodes(&fcd_copy), live_nodes(&new_crf));
        use_blc = &blc_copy;
        use_fcd = &fcd_copy;
    }

    if (single_routing) {
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> kept_network(
            krb_re_create_stitched_network(use_blc, use_fcd, &new_crf, netlist, port_map, route_info));
        if (kept_network == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", EXPERT_SOURCE);
        KRB_RE_ROUTING_MODIFIER modifier(chip->get_routing(), "spar_preamble");
        modifier.create_from_stitched_network(*kept_network);
        return;
    }
    std::swap(*crf, new_crf);
    env->enable_j4h4_routing(false);
    if (debug) {
        krb_re_dump_networks(crf, nullptr, nullptr, "spar_hard_routing_constraints.%s");
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> again(krb_re_create_stitched_network(blc, fcd, crf, netlist, port_map, route_info));
        if (again == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", EXPERT_SOURCE);
        krb_re_dump_stitched_network(again.get(), netlist, "spar_hard_routing_constraints-stitched.echo");
    }
}
