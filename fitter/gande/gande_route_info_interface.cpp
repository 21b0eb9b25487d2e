/*
 * Adapts a MOLP_ROUTE_INFO to the narrow routing interface by forwarding each query to it.
 */
#include "fitter/gande/gande_route_info_interface.h"

#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

namespace {

class GANDE_MOLP_ROUTE_INFO_INTERFACE : public GANDE_ROUTE_INFO_INTERFACE {
public:
    // The pointer is kept without a check or ownership. It must not be null and must outlive this
    // object, because the methods dereference it directly.
    explicit GANDE_MOLP_ROUTE_INFO_INTERFACE(const MOLP_ROUTE_INFO* route_info) : m_route_info(route_info) {}
    bool has_location_mux(std::uint32_t location) const override { return m_route_info->has_location_mux(location); }
    std::uint32_t get_location_mux_gid(std::uint32_t location) const override
    {
        return m_route_info->get_location_mux_gid(location);
    }
    std::uint32_t get_global_id(int node) const override { return m_route_info->get_global_id(node); }
    bool is_kind_1929(std::uint32_t gid) const override
    {
        const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
        // A gid without a routing element gives false rather than an error.
        return element != nullptr && element->get_element_enum() == 1929;
    }

private:
    const MOLP_ROUTE_INFO* m_route_info;
};

} // namespace

GANDE_ROUTE_INFO_INTERFACE* gande_create_route_info_wrapper(const MOLP_ROUTE_INFO* route_info)
{
    return new GANDE_MOLP_ROUTE_INFO_INTERFACE(route_info);
}
