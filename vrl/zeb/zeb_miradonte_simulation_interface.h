#pragma once
// The Miradonte family's simulation interface: single-ended and
// pseudo-differential netlists run at VCCIO less the IBIS supply drop, the
// builder follows the interface's IBIS flow, and the LVDS output wire takes
// 25 ps more.
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_MIRADONTE_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_MIRADONTE_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
