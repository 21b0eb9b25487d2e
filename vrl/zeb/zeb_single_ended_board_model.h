#pragma once
// The board of a pin that is not differential: from the pin (near end) an
// optional near line, a near series resistor, an optional far line and a far
// series resistor to the far end, with shunt capacitors, pull-ups to a
// termination voltage and pull-downs at the near and the far side.
#include "vrl/zeb/zeb_board_trace_model.h"

class ZEB_EXPORT ZEB_SINGLE_ENDED_BOARD_MODEL : public ZEB_BOARD_TRACE_MODEL {
public:
    ZEB_SINGLE_ENDED_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);

    // "1_" and the 15 parameters 0 to 14 in enum order.
    std::string stringify() const override;
    // Port names: [0] the near end, [1] the far end.
    void print_spice_netlist(std::ostream& out, const std::string port_names[], std::string suffix) const override;

    bool can_cast_to_single_ended() const override { return true; }
    ZEB_SINGLE_ENDED_BOARD_MODEL* cast_to_single_ended() override { return this; }
    const ZEB_SINGLE_ENDED_BOARD_MODEL* cast_to_single_ended() const override { return this; }

    // Ports: [0] the pin (near end), [1] the far end, [2] the reference,
    // [3] (with 4 ports) the return node of the 1e7 ohm bleeders, else [2].
    using ZEB_BOARD_MODEL::instantiate;
    void instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                     double vccio) const override;
};
