/*
 * Checks the routed netlist against the device's routing graph and stops with an internal error if
 * it is not legal. gande_validate_re_netlist builds a validator and hands it to
 * krb_re_validate_re_netlist together with the netlist. The validator holds the device rules:
 * which node can drive which, how many fan-outs a node may have and which checks the family needs.
 * Its constructor gathers the device data that the other methods read.
 */
#include "fitter/gande/gande_validate_re_netlist_op.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <climits>
#include <string>

namespace {

constexpr const char* GANDE_VALIDATE_RE_NETLIST_SOURCE = "fitter/gande/gande_validate_re_netlist_op";
constexpr int FANOUT_LIMIT_INT = 21;
constexpr int UNCHECKED_FANOUT_BOOL = 17;
constexpr int CHECK_DEVICE_EDGES_TRAIT = 157;
constexpr std::uint32_t NO_GLOBAL_ID = 4294967295u;

} // namespace

// Follows the chain from the current device to its routing data and raises an internal error at
// the first link that is null, so the methods below use these pointers without testing them.
GANDE_RE_NETLIST_VALIDATOR_INTERFACE::GANDE_RE_NETLIST_VALIDATOR_INTERFACE(GANDE_ENV* env) : m_env(env)
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    m_basic_info = device->get_basic_info();
    if (m_basic_info == nullptr) GANDE_INTERNAL_ERROR("m_basic_info != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    DEV_DIE_INFO* dev_die = device->get_die_info();
    MOLP_DIE_INFO* die_info = dev_die != nullptr ? dev_die->get_molp_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    m_place_info = die_info->get_place_info();
    if (m_place_info == nullptr) GANDE_INTERNAL_ERROR("m_place_info != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    // The router has loaded the routing graph before any routed netlist
    // exists; a check run without it loads it here.
    if (!die_info->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die_info->load(MOLP_DIE_DATA_ROUTE, "");
    m_route_info = die_info->get_route_info();
    if (m_route_info == nullptr) GANDE_INTERNAL_ERROR("m_route_info != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    // Just the element types that define a limit get an entry. A type without one is treated as
    // unlimited by get_fanout_limit.
    for (const DEV_ELEMENT_DESC* desc : m_basic_info->get_element_descs())
        if (desc->is_valid_int_enum(FANOUT_LIMIT_INT))
            m_limits[static_cast<std::uint16_t>(desc->get_element_enum())] = desc->get_int_data(FANOUT_LIMIT_INT);
}

GANDE_RE_NETLIST_VALIDATOR_INTERFACE::~GANDE_RE_NETLIST_VALIDATOR_INTERFACE() = default;

// Decides whether the device has a connection from a to b. The order matters: ids are needed to
// find the element, and the exemption of an element type is tested before the edge itself is
// looked up.
bool GANDE_RE_NETLIST_VALIDATOR_INTERFACE::can_drive(const KRB_RE_NODE& a, const KRB_RE_NODE& b) const
{
    const std::uint32_t from = a.get_global_id();
    const std::uint32_t to = b.get_global_id();
    // A node without a global id cannot be looked up, so the answer depends on the family:
    // accepted where ids are not required, refused elsewhere.
    if (from == NO_GLOBAL_ID || to == NO_GLOBAL_ID) return !require_global_ids();
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(from);
    if (element == nullptr) return false;
    const DEV_ELEMENT_DESC* desc =
        m_basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element->get_element_enum()));
    // Types with this flag may drive any node that has an id, with no edge looked up.
    if (desc != nullptr && desc->is_valid_bool_enum(UNCHECKED_FANOUT_BOOL) && desc->get_bool_data(UNCHECKED_FANOUT_BOOL))
        return true;
    return element->find_fanout_edge(to) != -1;
}

bool GANDE_RE_NETLIST_VALIDATOR_INTERFACE::check_device_edges() const
{
    return DEV_FAMILY_MANAGER().test_trait_of(m_env->get_internal_family_code(),
                                              static_cast<DEV_FAMILY_TRAIT_ENUM>(CHECK_DEVICE_EDGES_TRAIT));
}

bool GANDE_RE_NETLIST_VALIDATOR_INTERFACE::require_global_ids() const
{
    GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("fit_device != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    // Structured ASIC families are the exception that may have nodes without ids.
    return !device->is_structured_asic_family(0);
}

// INT_MAX means no limit. It is returned for a node without an id, an unknown element and a type
// that has no entry in the table.
int GANDE_RE_NETLIST_VALIDATOR_INTERFACE::get_fanout_limit(const KRB_RE_NODE& node) const
{
    if (m_limits.empty() || node.get_global_id() == NO_GLOBAL_ID) return INT_MAX;
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(node.get_global_id());
    if (element == nullptr) return INT_MAX;
    auto limit = m_limits.find(element->get_element_enum());
    return limit != m_limits.end() ? limit->second : INT_MAX;
}

void gande_validate_re_netlist(GANDE_ENV* env)
{
    if (env == nullptr) GANDE_INTERNAL_ERROR("env != 0", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    GEN_PROFILER bin("GANDE", "Validate RE Netlist");
    KRB_CHIP_DB_ENTRY* entry = env->get_chip_db_entry();
    const KRB_RE_NETLIST* re_netlist = entry != nullptr ? entry->get_re_netlist() : nullptr;
    // A compile that routed nothing here (post-operations only, an ECO
    // that skips place and route) has no netlist to check.
    if (re_netlist == nullptr) return;
    // The ids and connections only make sense for the atom netlist being compiled, so a routed
    // netlist tied to another one is rejected before validation starts.
    if (re_netlist->get_associated_atom_netlist() != env->get_atom_netlist())
        GANDE_INTERNAL_ERROR("re_netlist->get_associated_atom_netlist() == atom_netlist",
                             GANDE_VALIDATE_RE_NETLIST_SOURCE);
    const GANDE_RE_NETLIST_VALIDATOR_INTERFACE validator(env);
    std::string reason;
    if (!krb_re_validate_re_netlist(*re_netlist, validator, reason)) {
        // The reason goes out first, since the internal error that follows carries only a fixed
        // text.
        gande_debug_printf("Reason: %s", reason.c_str());
        GANDE_INTERNAL_ERROR("KRB_RE_NETLIST is not legal", GANDE_VALIDATE_RE_NETLIST_SOURCE);
    }
}
