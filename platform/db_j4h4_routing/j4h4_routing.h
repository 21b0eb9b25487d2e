#pragma once
// The routing side of the configuration-bit model: which block instance
// holds the switch of a routing hop. The multiplexer in front of a routing
// element sits in the block of the tile that drives the element, so a hop
// from one element to the next is configured in the top-level block
// instance at the driver tile of the element it enters.
#include "db_j4h4_routing/j4h4_irouting.h"
#include "vlg_molp/molp_types.h"

#include <memory>
#include <string>

class MOLP_ROUTE_INFO;
class WAPL_DEVICE;

// As the routing-element annotator asks it (J4H4_IROUTING): a hop's block
// ports are the tile-local names of its two elements ("LAB_LINE[3]",
// "H4_I2"), and a used connection is the block's multiplexer setting named
// after the entered element, "mux_<load>", valued with the driver's name.
class J4H4_ROUTING final : public J4H4_IROUTING {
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

    void set_connection(WAPL_CHIP& chip, MOLP_GID driver, MOLP_GID load) const override;
    int get_instance_and_ports(MOLP_GID driver, MOLP_GID load, std::string& source_port,
                               std::string& destination_port) const override;
    // The block of the hop middle -> last; the ports run from first to last.
    int get_instance_and_ports_through(MOLP_GID first, MOLP_GID middle, MOLP_GID last, std::string& source_port,
                                       std::string& destination_port) const override;
    int get_mpfe_instance_and_ports(MOLP_GID gid, MOLP_GID child, std::string& source_port,
                                    std::string& destination_port) const override;
    // The block at the element's driver tile; -1 when none.
    int get_instance_index(MOLP_GID gid) const override;

private:
    int get_instance_at_driver(MOLP_GID gid) const;
    // The tile-local name of a routing element; "" for an unknown gid.
    std::string get_port_name(MOLP_GID gid) const;

    const MOLP_ROUTE_INFO* m_route_info;
    const WAPL_DEVICE* m_device;
    bool m_initialized = false;
};

// A routing model of the device over the routing graph; initialise it
// before use.
std::unique_ptr<J4H4_ROUTING> j4h4_create_routing(const MOLP_ROUTE_INFO* route_info, const WAPL_DEVICE* device);
