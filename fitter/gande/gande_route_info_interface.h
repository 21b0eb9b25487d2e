#pragma once
// The narrow view of the device routing information that the UTPL mux
// calculator works on.
#include "fitter/gande/gande_export.h"

#include <cstdint>

class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_ROUTE_INFO_INTERFACE {
public:
    virtual bool has_location_mux(std::uint32_t location) const = 0;
    // All ones when the location has none.
    virtual std::uint32_t get_location_mux_gid(std::uint32_t location) const = 0;
    virtual std::uint32_t get_global_id(int node) const = 0;
    // The gid's routing element is a pmux.
    virtual bool is_kind_1929(std::uint32_t gid) const = 0;
    virtual ~GANDE_ROUTE_INFO_INTERFACE() = default;
};

// A new view over ROUTE_INFO (not owned); the caller deletes it.
GANDE_EXPORT GANDE_ROUTE_INFO_INTERFACE* gande_create_route_info_wrapper(const MOLP_ROUTE_INFO* route_info);
