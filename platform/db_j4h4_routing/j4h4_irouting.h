#pragma once
// The routing-to-block mapping of the configuration-bit model as the
// routing-element annotator asks it: which block instance (by its index in
// the chip) carries the arc of a routing step, under which port names, and
// the marking of a connection's configuration in a chip. An index of -1
// means none. Implementations answer from any number of threads.
#include "vlg_molp/molp_types.h"

#include <string>

class WAPL_CHIP;

class J4H4_IROUTING {
public:
    virtual ~J4H4_IROUTING() = default;
    // Marks the connection from `driver` to `load` as used in the chip.
    virtual void set_connection(WAPL_CHIP& chip, MOLP_GID driver, MOLP_GID load) const = 0;
    // The instance of the step driver -> load and its two port names.
    virtual int get_instance_and_ports(MOLP_GID driver, MOLP_GID load, std::string& source_port,
                                       std::string& destination_port) const = 0;
    // The same for a step through a middle element.
    virtual int get_instance_and_ports_through(MOLP_GID first, MOLP_GID middle, MOLP_GID last,
                                               std::string& source_port, std::string& destination_port) const = 0;
    // The same for an MPFE input and its output.
    virtual int get_mpfe_instance_and_ports(MOLP_GID gid, MOLP_GID child, std::string& source_port,
                                            std::string& destination_port) const = 0;
    // The instance holding the routing element's configuration.
    virtual int get_instance_index(MOLP_GID gid) const = 0;
};
