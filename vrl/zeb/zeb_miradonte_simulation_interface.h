#pragma once
// The Miradonte family's simulation interface: single-ended and
// pseudo-differential netlists run at VCCIO less the IBIS supply drop, the
// builder follows the interface's IBIS flow, and the LVDS output wire takes
// 25 ps more. Calibrated output terminations are searched against the
// termination's own resistance (parallel ones through the DAG's resistance
// multiplier in the IBIS flow), scaled by the DAG's adjustment without a
// limit, and simulated by this family's own simulate.
#include "vrl/zeb/zeb_family_simulation_interface.h"

class ZEB_EXPORT ZEB_MIRADONTE_SIMULATION_INTERFACE : public ZEB_FAMILY_SIMULATION_INTERFACE {
public:
    explicit ZEB_MIRADONTE_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);

    ZEB_SIMULATION_RESULTS* simulate(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    void auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    // CODES multiplied by the DAG's series (parallel for parallel-OCT
    // set-ups) adjustment ratio (the standard's own in the IBIS flow, the
    // family factor otherwise) and shifted by the factor's shift.
    virtual PAK_INT_PAIR& scale_calibration_codes(PAK_INT_PAIR& scaled, const ZEB_SIMULATION_SETUP* setup,
                                                  const PAK_PIN* pin, PAK_INT_PAIR codes);
    // What a parallel termination's calibration load is divided by: the
    // DAG's RMULT ratio of the pin's standard and termination for a
    // parallel-OCT set-up in the IBIS flow, else 1.
    virtual double get_oct_resistance_multiplier(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);

protected:
    std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                              ZEB_MICRO_TNODES_ENUM voltage,
                                                              double& picoseconds) const override;
};
