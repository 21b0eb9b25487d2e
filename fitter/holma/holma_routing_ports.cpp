/*
 * Brings the chip's routing back into line with the atom netlist in one of two ways. The entry
 * point gathers the chip, port map and routing, treating a missing one as an internal error, and
 * wraps the routing in a modifier. That modifier then either rebuilds everything from a stitched
 * network or moves the terminals in place, and a debug line reports the outcome.
 */
#include "fitter/holma/holma_routing_ports.h"

#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <memory>

namespace {
constexpr const char* HOLMA_ROUTING_PORTS_SOURCE = "fitter/holma/holma_expert";

// The routing side of the current device; null when there is none.
const MOLP_ROUTE_INFO* current_route_info()
{
    // Each step tolerates a null from the one before, so a missing device, die or die info gives
    // null instead of a crash.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_route_info() : nullptr;
}
} // namespace

void holma_update_routing_ports()
{
    // Comes before the lookups, so a run without this kind of routing raises none of the errors
    // below.
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing()) return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", HOLMA_ROUTING_PORTS_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip", HOLMA_ROUTING_PORTS_SOURCE);
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    J4H4_PORT_MAP_INTERFACE* port_map =
        bundle != nullptr ? J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db()) : nullptr;
    // Catches both a missing bundle and a missing port map instance.
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", HOLMA_ROUTING_PORTS_SOURCE);
    KRB_RE_ROUTING* routing = chip->get_routing();
    if (routing == nullptr) HOLMA_INTERNAL_ERROR("routing", HOLMA_ROUTING_PORTS_SOURCE);
    KRB_RE_ROUTING_MODIFIER modifier(routing, "holma_update_routing_ports");
    // Off by default. This branch returns on its own, so a rebuilt routing does not go through the
    // re-attachment as well.
    if (cfg_is_on("holma_rebuild_from_stitched", false)) {
        // Where terminals fit a tree alike, the ones the routing had stay.
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(krb_re_create_stitched_network(
            chip->get_blc_re_network(), chip->get_fcd_re_network(), chip->get_crf_re_network(),
            chip->get_atom_netlist(), port_map, current_route_info(), routing));
        if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", HOLMA_ROUTING_PORTS_SOURCE);
        modifier.create_from_stitched_network(*stitched);
        holma_debug_printf("%s: routing rebuilt from the stitched network: %zu routing nodes",
                           modifier.get_name().c_str(), routing->size());
        return;
    }
    // Each count is one outcome for a port: kept, re-attached or dropped. Dropped ports are only
    // reported; they do not make the update fail.
    const KRB_RE_ROUTING::REATTACH_COUNTS counts = modifier.detach_and_reattach_ports(port_map);
    holma_debug_printf("%s: %d routing ports kept, %d re-attached, %d dropped", modifier.get_name().c_str(),
                       counts.kept, counts.reattached, counts.dropped);
}
