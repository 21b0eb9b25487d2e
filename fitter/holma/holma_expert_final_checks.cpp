// The final placement checks of finalisation: the registers that feed
// LUTRAM data inputs, and the periphery-to-core and core-to-periphery
// registers, must sit at the nearest pipelining site of the routing graph
// (a LUTRAM's data register: of the routing its data takes, when routed).
// A register anywhere else is an internal error naming both positions.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_port_translation_util.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "db_r9w/r9w_directives.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_namespace.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace holma_expert_detail;

namespace {

constexpr int LUTRAM_FAMILY = 45;
constexpr int PORT_DATA_IN = 83;
constexpr int PORT_FF_D = 20;
constexpr int PORT_FF_Q = 10;
constexpr int LEIM_UTPL_ELEMENT = 282;
constexpr std::uint32_t NO_LOCATION = 0xFFFFFFFFu;

[[noreturn]] void check_failed(const char* format, ...) __attribute__((format(printf, 1, 2)));
void check_failed(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    HOLMA_INTERNAL_ERROR(text, EXPERT_SOURCE);
    std::abort(); // not reached: the internal error throws
}

struct SITE_GRAPH {
    MOLP_DIE_INFO* die = nullptr;
    const MOLP_ROUTE_INFO* route = nullptr;
    const J4H4_PORT_MAP_DB* ports = nullptr;
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util;

    // Block ports the routing graph does not know by name (those of the
    // cells of an I/O bank) are found through the placed instance.
    const HOLMA_PORT_TRANSLATION_UTIL* instances = nullptr;

    explicit SITE_GRAPH(const HOLMA_PORT_TRANSLATION_UTIL* by_instance = nullptr) : instances(by_instance)
    {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        const std::string part = device != nullptr ? device->get_part_name() : std::string();
        die = MOLP_DIE_INFO::get_instance(part);
        route = die != nullptr ? die->get_route_info() : nullptr;
        WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
        ports = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
        if (die != nullptr) util = hep_dev_obtain_molp_wapl_util(die, WAPL_DEVICE::get_device(part));
    }

    // The routing-graph id of a terminal's one top-level port; anything but
    // exactly one port is the internal error "num_ports == 1".
    template <class TERM> int port_gid(const TERM* term) const
    {
        if (ports == nullptr || util == nullptr) HOLMA_INTERNAL_ERROR("num_ports == 1", EXPERT_SOURCE);
        const J4H4_PORT_MAP_DB::BLOCK_PORTS& mapped = ports->get(J4H4_LOGICAL_PORT_FACTORY::create(term), J4H4_PORT_MAP_TOP_LEVEL);
        if (mapped.size() != 1) HOLMA_INTERNAL_ERROR("num_ports == 1", EXPERT_SOURCE);
        const int gid = util->get_top_level_molp_port_gid(mapped.front());
        return gid == -1 && instances != nullptr ? instances->get_only_port_gid(term) : gid;
    }
    bool is_site(unsigned gid) const { return HEP_DEV_UTPL_UTIL::is_utpl_gid(die, gid); }
    template <class VISIT> void for_each_next(unsigned gid, bool towards_loads, VISIT visit) const
    {
        if (route == nullptr) return;
        // Late edges too: the register inputs of a LAB are late ports.
        if (towards_loads) {
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) visit(*it);
            const auto late = route->get_late_fanouts(gid);
            for (const MOLP_GID* it = late.first; it != late.second; ++it) visit(*it);
        } else {
            for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it) visit(*it);
            const auto late = route->get_late_fanins(gid);
            for (const MOLP_GID* it = late.first; it != late.second; ++it) visit(*it);
        }
    }
    // The first pipelining site breadth-first from START (START itself when
    // it is one); the queue exhausted is the internal error "found".
    unsigned nearest_site(unsigned start, bool towards_loads) const
    {
        std::deque<unsigned> queue{start};
        std::unordered_set<unsigned> visited{start};
        while (!queue.empty()) {
            const unsigned gid = queue.front();
            queue.pop_front();
            if (is_site(gid)) return gid;
            for_each_next(gid, towards_loads, [&](unsigned next) {
                if (visited.insert(next).second) queue.push_back(next);
            });
        }
        HOLMA_INTERNAL_ERROR("found", EXPERT_SOURCE);
        return 0;
    }
};

// The nearest pipelining site on the routing of the net an input terminal
// takes: from the element the input enters by back towards the driver. The
// sites of the routing graph are LAB outputs, fed only by their own LAB's
// cells, and the LAB inputs have no fan-ins in the graph: the data reaches
// a LUTRAM's register only along that routing, and a site off it could not
// carry it. False when the input is not routed or no site lies on its route.
bool nearest_site_on_routing(const KRB_RE_ROUTING* routing, const SITE_GRAPH& graph, const KRB_ATOM_ITERM* iterm,
                             unsigned* site)
{
    if (routing == nullptr) return false;
    const KRB_RE_TERM_REF ref = KRB_RE_TERM_REF::of(*iterm);
    for (const KRB_RE_ROUTING_NODE& node : routing->nodes()) {
        const std::vector<KRB_RE_TERM_REF>& terms = routing->get_terms(node);
        if (std::find(terms.begin(), terms.end(), ref) == terms.end()) continue;
        // A tree is finite and acyclic: the walk to its root ends.
        for (KRB_RE_ROUTING_NODE at = node; at.is_valid(); at = routing->get_parent(at)) {
            if (graph.is_site(at.get_global_id())) {
                *site = at.get_global_id();
                return true;
            }
        }
        return false;
    }
    return false;
}

// The routing of the chip's three routing-element networks, joined to the
// atoms' terminals; false when the part has no port maps to join them by.
bool routing_from_networks(KRB_CHIP_DB_ENTRY* chip, KRB_RE_ROUTING* routing)
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr || bundle->get_port_map_db() == nullptr) return false;
    const J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db());
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* routing_die = die != nullptr ? die->get_molp_die_info() : nullptr;
    if (port_map == nullptr || routing_die == nullptr) return false;
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(
        krb_re_create_stitched_network(chip->get_blc_re_network(), chip->get_fcd_re_network(), chip->get_crf_re_network(),
                                       chip->get_atom_netlist(), port_map, routing_die->get_route_info()));
    if (stitched == nullptr) return false;
    KRB_RE_ROUTING_MODIFIER(routing, "final_lutram_check").create_from_stitched_network(*stitched);
    return true;
}

// The revision's derived option 313 (LUTRAM data-in registers of the
// emulation flow) exists and is set.
bool emulation_lutram_option_set(const CMP_FACADE* cmp)
{
    const ZAL_NAMESPACE* ns = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    const auto* option = ns != nullptr ? ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(ns, 313, true) : nullptr;
    return option != nullptr && option->get_value();
}

const char* name_of(const KRB_ATOM_NODE* atom)
{
    return atom->get_string_hpath().c_str();
}

} // namespace

bool HOLMA_EXPERT::final_lutram_check()
{
    if (cfg_is_on("holma_skip_final_lutarm_check", false)) return true;
    if (static_cast<int>(m_env->get_base_family_code()) != LUTRAM_FAMILY) return true;
    // A part of the family without pipelining registers has no site the
    // registers could be checked against.
    if (!HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) return true;
    if (cfg_is_on("use_ale_ff_for_lutram_datain_in_emulation_flow", false) && emulation_lutram_option_set(m_cmp))
        return true;
    const SITE_GRAPH graph;
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    const KRB_RE_ROUTING* routing = chip != nullptr ? chip->get_routing() : nullptr;
    // A fit whose routing stays in the routing-element networks has no
    // routing database: the routes are read from the networks.
    KRB_RE_ROUTING from_networks;
    if (chip != nullptr && !KRB_RE_ROUTING_INI::use_krb_re_routing() && routing_from_networks(chip, &from_networks))
        routing = &from_networks;
    const bool verbose = cfg_is_on("lutram_utpl_debug_verbose", false);
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        const KRB_ATOM_NODE* lutram = *it;
        if (!lutram->is_lutram()) continue;
        const KRB_ATOM_ITERM* data_in = lutram->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_DATA_IN));
        const KRB_ATOM_OTERM* source = data_in != nullptr ? data_in->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        const KRB_ATOM_NODE* ff = source != nullptr ? source->get_node() : nullptr;
        if (ff == nullptr || !HEP_UTPL_UTIL::is_ff_atom_a_simple_ff(ff)) continue;
        if (ff->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_FF_D)) == nullptr)
            check_failed("Final check failed: data in ff %d - %s of lutram %d - %s has no real driver", ff->get_id(),
                         name_of(ff), lutram->get_id(), name_of(lutram));
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(ff))
            check_failed("Final check failed: data in ff %d - %s of lutram %d - %s is not utpl", ff->get_id(),
                         name_of(ff), lutram->get_id(), name_of(lutram));
        const std::uint32_t location = ff->get_location_index();
        const MOLP_ROUTE_ELEMENT* element = graph.route != nullptr ? graph.route->get_route_element(location) : nullptr;
        if (location != NO_LOCATION && graph.route != nullptr && element == nullptr)
            HOLMA_INTERNAL_ERROR("dev_desc != NULL", EXPERT_SOURCE);
        if (element == nullptr || static_cast<int>(element->get_element_enum()) != LEIM_UTPL_ELEMENT)
            check_failed("Final check failed: data in ff %d - %s of lutram %d - %s is placed on %u which is not LEIM utpl",
                         ff->get_id(), name_of(ff), lutram->get_id(), name_of(lutram), location);
        unsigned nearest = 0;
        if (!nearest_site_on_routing(routing, graph, data_in, &nearest))
            nearest = graph.nearest_site(static_cast<unsigned>(graph.port_gid(data_in)), false);
        if (nearest != location)
            check_failed("Final check failed: data in utpl %d - %s of lutram %d - %s is not placed in the closest leim "
                         "utpl %u, but placed at %u",
                         ff->get_id(), name_of(ff), lutram->get_id(), name_of(lutram), nearest, location);
        if (verbose)
            holma_debug_printf("Final check: verified data in utpl %d of lutram %d is placed in the closest leim utpl %u",
                               ff->get_id(), lutram->get_id(), nearest);
    }
    return true;
}

bool HOLMA_EXPERT::run_p2c2p_utpl_check()
{
    if (!cfg_is_on("holma_run_p2c2p_utpl_check", true)) return true;
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    if (r9w == nullptr) HOLMA_INTERNAL_ERROR("r9w", EXPERT_SOURCE);
    const bool verbose = cfg_is_on("p2c_utpl_debug_verbose", false);
    const BLIX key = BLIX::use(4u, "P2C_UTPL");
    const BLIX p2c = BLIX::use(4u, "P2C");
    const BLIX c2p = BLIX::use(4u, "C2P");
    const BLIX esram_c2p = BLIX::use(4u, "UIB_ESRAM_C2P");
    std::vector<const KRB_ATOM_NODE*> to_core;
    std::vector<const KRB_ATOM_NODE*> to_periphery;
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        const BLIX value = r9w->get_atom_metadata((*it)->get_id(), key);
        if (value == p2c) to_core.push_back(*it);
        else if (value == c2p || value == esram_c2p) to_periphery.push_back(*it);
    }
    if (to_core.empty() && to_periphery.empty()) return true;
    const HOLMA_PORT_TRANSLATION_UTIL instances(m_env);
    const SITE_GRAPH graph(&instances);
    for (const KRB_ATOM_NODE* ff : to_core) {
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(ff))
            check_failed("Final check failed: p2c ff %d - %s is not utpl", ff->get_id(), name_of(ff));
        const KRB_ATOM_ITERM* din = ff->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_FF_D));
        if (din == nullptr) HOLMA_INTERNAL_ERROR("din_iterm", EXPERT_SOURCE);
        const KRB_ATOM_OTERM* driver = din->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (driver == nullptr) HOLMA_INTERNAL_ERROR("periphery_oterm", EXPERT_SOURCE);
        const unsigned start = static_cast<unsigned>(graph.port_gid(driver));
        const std::uint32_t location = ff->get_location_index();
        holma_debug_printf("working on p2c node %d", ff->get_id());
        // Breadth-first towards the loads; a site reached later than the
        // nearest passes when the same routing node drives both.
        std::deque<unsigned> queue{start};
        std::unordered_map<unsigned, unsigned> driven_by{{start, start}};
        bool first = true;
        unsigned first_driver = 0;
        bool done = false;
        while (!queue.empty() && !done) {
            const unsigned gid = queue.front();
            queue.pop_front();
            if (graph.is_site(gid)) {
                holma_debug_printf("found utpl %u", gid);
                if (first) {
                    first = false;
                    if (gid == location) {
                        if (verbose)
                            holma_debug_printf("Final check: verified p2c utpl %d is placed in the closestutpl %u",
                                               ff->get_id(), gid);
                        done = true;
                        continue;
                    }
                    first_driver = driven_by[gid];
                    holma_debug_printf(" %u is driven by %u", gid, first_driver);
                } else if (gid == location) {
                    holma_debug_printf(" -- %u is driven by %u", gid, driven_by[gid]);
                    if (driven_by[gid] != first_driver)
                        check_failed("Final check failed: p2c utpl %d is not placed in the closest utpl, but placed at %u",
                                     ff->get_id(), location);
                    if (verbose)
                        holma_debug_printf("Final check: verified p2c utpl %d is placed in the closest utpl %u",
                                           ff->get_id(), gid);
                    done = true;
                }
                continue;
            }
            graph.for_each_next(gid, true, [&](unsigned next) {
                if (driven_by.emplace(next, gid).second) queue.push_back(next);
            });
        }
        if (!done) HOLMA_INTERNAL_ERROR("found", EXPERT_SOURCE);
    }
    for (const KRB_ATOM_NODE* ff : to_periphery) {
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(ff))
            check_failed("Final check failed: c2p ff %d - %s is not utpl", ff->get_id(), name_of(ff));
        const KRB_ATOM_OTERM* dout = ff->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PORT_FF_Q));
        if (dout == nullptr) HOLMA_INTERNAL_ERROR("dout_oterm", EXPERT_SOURCE);
        const KRB_ATOM_ITERM* load = dout->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL);
        if (load == nullptr) HOLMA_INTERNAL_ERROR("periphery_iterm", EXPERT_SOURCE);
        const unsigned nearest = graph.nearest_site(static_cast<unsigned>(graph.port_gid(load)), false);
        if (nearest != ff->get_location_index())
            check_failed("Final check failed: c2p utpl %d - %s is not placed in the closest utpl %u, but placed at %u",
                         ff->get_id(), name_of(ff), nearest, ff->get_location_index());
        if (verbose)
            holma_debug_printf("Final check: verified c2p utpl %d is placed in the closest utpl %u", ff->get_id(), nearest);
    }
    return true;
}
