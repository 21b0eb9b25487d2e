#pragma once
// The Korvel revision-A simulation interface: the builder of the
// revision-A device, and the LVDS output wire by pre-emphasis and output
// swing for configuration-bit pins (25 ps more for the others).
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_KORVEL_REVA_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_KORVEL_REVA_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
