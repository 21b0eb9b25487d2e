/*
 * Answers two routing queries by lookup: whether a device's basic information describes an element
 * kind, and which tile drives a wire.
 */
#include "vlg_molp/molp_route_wire_driver_properties.h"

#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_route_info.h"

int MOLP_ROUTE_BASIC_INFO_WRAPPER::get_category(MOLP_ELEMENT element) const
{
    return m_basic_info != nullptr && m_basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element)) != nullptr
               ? 1
               : 0;
}

void MOLP_ROUTE_WIRE_DRIVER_PROPERTIES::get_driver_location(const MOLP_ROUTE_INFO* route_info, MOLP_GID gid, int* x,
                                                            int* y) const
{
    // Failure still writes both outputs, so x and y must not be null.
    if (route_info == nullptr || !route_info->get_driver_location(gid, x, y)) {
        *x = -1;
        *y = -1;
    }
}
