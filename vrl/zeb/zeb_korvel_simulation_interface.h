#pragma once
// The Korvel family's simulation interface: the family's builder, the
// LVDS output wire of configuration-bit pins, and the end-of-life factor on
// the LVDS tile's output delays (switch zeb_use_eol_scaling, default on).
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_KORVEL_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_KORVEL_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);
    bool use_eol_scaling() const { return family().eol_scaling; }

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
