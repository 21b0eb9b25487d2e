/*
 * Follows a block's clock from its element description into the routing graph and returns the
 * routing element found there if it is of the requested kind. Each failed step gives the same
 * all-ones value, so callers test only one result.
 */
#include "db_hep_dev/hep_dev_utpl_util.h"

#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

unsigned int HEP_DEV_UTPL_UTIL::get_utpl_clock_route_gid(const DEV_DIE_INFO* die, unsigned int gid, int element_kind)
{
    constexpr unsigned int none = 0xFFFFFFFFu;
    if (die == nullptr) return none;
    const DEV_ELEMENT_DESC* desc = die->get_element_desc(gid);
    if (desc == nullptr || !desc->is_valid_int_enum(UTPL_CLOCK_ROUTE_ELEMENT_INT)) return none;
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = molp != nullptr ? molp->get_route_info() : nullptr;
    if (route == nullptr) return none;
    // The description stores the routing graph's own number for the node, which has to be
    // converted to a global id before the element can be fetched.
    const unsigned int route_gid = route->get_global_id(desc->get_int_data(UTPL_CLOCK_ROUTE_ELEMENT_INT));
    const MOLP_ROUTE_ELEMENT* element = route->get_route_element(route_gid);
    if (element == nullptr || static_cast<int>(element->get_element_enum()) != element_kind) return none;
    return route_gid;
}
