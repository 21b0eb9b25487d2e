#pragma once
// The Korvel revision-A simulation interface: the builder of the
// revision-A device, the LVDS output wire by pre-emphasis and output swing
// for configuration-bit pins (25 ps more for the others), and the
// calibration of configuration-bit pins' output termination codes against
// one load for both codes, without scaling.
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_KORVEL_REVA_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_KORVEL_REVA_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);

    void auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
