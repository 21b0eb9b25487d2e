#pragma once
// The board of a differential pin: the single-ended chain laid once per leg
// (p and n, equal values), with a differential resistor across the legs at
// the near side and one across the far ends.
#include "vrl/zeb/zeb_board_trace_model.h"

class ZEB_EXPORT ZEB_DIFFERENTIAL_BOARD_MODEL : public ZEB_BOARD_TRACE_MODEL {
public:
    ZEB_DIFFERENTIAL_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);

    // "2_", 15 fields (parameters 0 to 3, 7 to 14, 15 to 17), then the three
    // near-line values, so that boards differing only there differ.
    std::string stringify() const override;
    // Port names: [0] near p, [1] far p, [2] near n, [3] far n.
    void print_spice_netlist(std::ostream& out, const std::string port_names[], std::string suffix) const override;

    bool can_cast_to_differential() const override { return true; }
    ZEB_DIFFERENTIAL_BOARD_MODEL* cast_to_differential() override { return this; }
    const ZEB_DIFFERENTIAL_BOARD_MODEL* cast_to_differential() const override { return this; }

    // Ports: [0], [1] the near ends of p and n, [2], [3] their far ends,
    // [4] the reference, [5] (with 6 ports) the return node of the bleeders,
    // else [4].
    using ZEB_BOARD_MODEL::instantiate;
    void instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                     double vccio) const override;
};
