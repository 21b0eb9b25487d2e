#include "fitter/holma/holma_routing_ports.h"

#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "vlg_wapl/wapl_bundle.h"

namespace {
constexpr const char* SOURCE = "fitter/holma/holma_expert";
}

void holma_update_routing_ports()
{
    if (!KRB_RE_ROUTING_INI::use_krb_re_routing()) return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", SOURCE);
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip", SOURCE);
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    J4H4_PORT_MAP_INTERFACE* port_map =
        bundle != nullptr ? J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db()) : nullptr;
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", SOURCE);
    KRB_RE_ROUTING* routing = chip->get_routing();
    if (routing == nullptr) HOLMA_INTERNAL_ERROR("routing", SOURCE);
    KRB_RE_ROUTING_MODIFIER modifier(routing, "holma_update_routing_ports");
    const KRB_RE_ROUTING::REATTACH_COUNTS counts = modifier.detach_and_reattach_ports(port_map);
    holma_debug_printf("%s: %d routing ports kept, %d re-attached, %d dropped", modifier.get_name().c_str(),
                       counts.kept, counts.reattached, counts.dropped);
}
