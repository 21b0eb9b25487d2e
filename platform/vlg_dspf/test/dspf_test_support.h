#pragma once
// Shared fixture of the parasitic-net tests: a part's wrapper and engine,
// and whole-wire runs of the circuit simulator over a net.
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_vune/vune_engine.h"

#include <memory>
#include <string>

struct DSPF_TEST_PART {
    std::string part;
    int timing_model = 0;
    std::shared_ptr<DSPF_WRAPPER> wrapper;
    std::unique_ptr<VUNE_ENGINE> engine;
    const MOLP_ROUTE_INFO* route = nullptr;
};

// The part's nets at a routing corner and its engine at its slow corner.
inline DSPF_TEST_PART dspf_test_part(const std::string& part, const std::string& corner = "100c")
{
    DSPF_TEST_PART result;
    result.part = part;
    result.timing_model = part == "MDS20" ? 7 : 1;
    result.wrapper = DSPF_WRAPPER::create(part, corner);
    result.engine = std::make_unique<VUNE_ENGINE>();
    if (!result.engine->alloc_and_load_data(part, 0, result.timing_model, 0)) result.engine.reset();
    if (result.wrapper) result.route = result.wrapper->get_route_info();
    return result;
}

// Fills a circuit for one net driven by its first driver: every matched
// load of the net OFF but the one at the farthest node ON, the internal
// buffer ON. Returns the farthest load's node (the net's last node when it
// has no loads).
inline int dspf_test_fill_circuit(const DSPF_TEST_PART& p, const DSPF_NET& net, VUNE_CIRCUIT& circuit)
{
    circuit.reset();
    circuit.set_dspf_net(net);
    circuit.set_temperature(p.engine->get_temperature());
    circuit.set_supply(p.engine->get_vdd_from_model());
    circuit.set_driver_gid(net.get_gid());
    const auto driver = net.get_driver_circuit_node_and_switch_model(0);
    circuit.set_driver_circuit_node(driver.first);
    circuit.set_driver_type(driver.second);
    circuit.set_initial_driver_type(driver.second);
    int farthest = net.get_num_nodes() - 1;
    int farthest_load = -1;
    for (int i = 0; i < net.get_num_matched_loads(); ++i) {
        const auto load = net.get_load_circuit_node_and_switch_model(i);
        if (load.second < 0) continue;
        if (farthest_load < 0 || load.first > circuit.get_load(farthest_load).get_circuit_node()) farthest_load = circuit.get_num_loads();
        circuit.add_load(VUNE_LOAD(net.get_load_gid(i), i, load.first, load.second, VUNE_DRIVER_MODE_OFF));
    }
    for (int j = 0; j < net.get_num_unmatched_loads(); ++j) {
        const DSPF_NET::LOAD& load = net.get_unmatched_load(j);
        circuit.add_load(VUNE_LOAD(load.gid, -1, load.circuit_node, load.switch_model, VUNE_DRIVER_MODE_ON));
        farthest = load.circuit_node;
        farthest_load = -1;
    }
    if (farthest_load >= 0) {
        circuit.get_load(farthest_load).set_mode(VUNE_DRIVER_MODE_ON);
        farthest = circuit.get_load(farthest_load).get_circuit_node();
    }
    return farthest;
}

// The delay from the driver's input (a ramp of `slew` seconds) to the far
// end of the wire, through its internal buffer when it has one.
inline double dspf_test_whole_wire_delay(const DSPF_TEST_PART& p, std::uint32_t gid, VUNE_TRANSITION transition,
                                         double slew = 50e-12)
{
    VUNE_CIRCUIT circuit(p.engine.get());
    VUNE_WAVEFORM input;
    input.set_linear_waveform(p.engine->get_vdd_from_model(), slew, transition);
    DSPF_NET net = p.wrapper->get_dspf_net(gid);
    double total = 0.0;
    for (int pass = 0; pass < 2 && !net.empty(); ++pass) {
        const int far = dspf_test_fill_circuit(p, net, circuit);
        VUNE_WAVEFORM at_far;
        circuit.add_measuring_point(far, &at_far, true);
        p.engine->build_circuit_netlist(circuit, input.get_transition());
        if (!p.engine->simulate(0.1, circuit, input, nullptr, -1.0)) return -1.0;
        total += circuit.get_measure_delay(0);
        if (net.get_num_unmatched_loads() == 0) break;
        input = at_far;
        net = p.wrapper->get_dspf_net(net.get_unmatched_load(0).gid);
    }
    return total;
}
