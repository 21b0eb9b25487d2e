#pragma once
// The Korvel family's simulation interface: the family's builder, the
// LVDS output wire of configuration-bit pins, the end-of-life factor on
// the LVDS tile's output delays (switch zeb_use_eol_scaling, default on),
// and the calibration of configuration-bit pins' output termination codes
// with the DAG's code scaling.
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_KORVEL_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_KORVEL_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);
    bool use_eol_scaling() const { return family().eol_scaling; }

    void auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    // CODES scaled by the DAG's series (or, for parallel-OCT set-ups,
    // parallel) adjustment of the pin's standard and termination, each at
    // most 255.
    virtual PAK_INT_PAIR& scale_calibration_codes(PAK_INT_PAIR& scaled, const ZEB_SIMULATION_SETUP* setup,
                                                  const PAK_PIN* pin, PAK_INT_PAIR codes);

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
