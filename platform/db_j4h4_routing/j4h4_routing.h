#pragma once
// The routing side of the configuration-bit model: which block instance
// holds the switch of a routing hop. The multiplexer in front of a routing
// element sits in the block of the tile that drives the element, so a hop
// from one element to the next is configured in the top-level block
// instance at the driver tile of the element it enters.
#include "vlg_molp/molp_types.h"

#include <memory>

class MOLP_ROUTE_INFO;
class WAPL_DEVICE;

class J4H4_ROUTING {
public:
    J4H4_ROUTING(const MOLP_ROUTE_INFO* route_info, const WAPL_DEVICE* device)
        : m_route_info(route_info), m_device(device)
    {
    }
    // False (and no answers) without a routing graph or a device.
    bool initialize();
    bool is_initialized() const { return m_initialized; }
    // The instance id of the block configuring the hop from `from` to `to`
    // (routing gids); -1 when the graph has no such edge or no block of the
    // model sits at the driver tile.
    int get_config_element(MOLP_GID from, MOLP_GID to) const;

private:
    const MOLP_ROUTE_INFO* m_route_info;
    const WAPL_DEVICE* m_device;
    bool m_initialized = false;
};

// A routing model of the device over the routing graph; initialise it
// before use.
std::unique_ptr<J4H4_ROUTING> j4h4_create_routing(const MOLP_ROUTE_INFO* route_info, const WAPL_DEVICE* device);
