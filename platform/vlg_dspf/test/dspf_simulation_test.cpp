/*
 * Holds simulated wire delays against two references. The first test goes through the routing
 * nodes of two parts and compares whole-wire delays with the timing model's figures. The second
 * takes a busy wire, simulates its net with the part's engine and then its ladder with the
 * interconnect engine, and compares both with ngspice runs on decks made from the same circuit.
 * One list of distinct load nodes ties the second test together: index k means the same node in
 * the waveforms, the measures and the ngspice columns.
 */
#include "dspf_spice.h"
#include "dspf_test_support.h"

#include "vlg_gou_data/gou_timing_model.h"
#include "vrl_blont/blont_circuit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The element of a kind with the most fan-outs (among those with an
// internal buffer when asked).
std::uint32_t dspf_test_busiest(const DSPF_TEST_PART& p, MOLP_ELEMENT kind, bool buffered)
{
    // Starting from -1 lets a wire without fan-outs be chosen, and the strict comparison below
    // keeps the first of equals, so the choice is repeatable. MOLP_ILLEGAL_GID comes back when no
    // element qualifies.
    std::uint32_t best = MOLP_ILLEGAL_GID;
    int most = -1;
    for (std::uint32_t gid : p.route->gids(kind)) {
        // Only a net split at an internal buffer has an internal load, so this leaves the wires
        // whose far half can be asked for.
        if (buffered && p.wrapper->get_dspf_net(gid).get_num_internal_loads() == 0) continue;
        const int fanouts = p.route->get_route_element(gid)->get_fanout_size_incl_purely_redundant_edges();
        if (fanouts > most) {
            most = fanouts;
            best = gid;
        }
    }
    return best;
}

TEST(DspfSimulation, WholeWireDelaysAreNearTheDelayData)
{
    for (const std::string part : {"KVS10", "MDS20"}) {
        const DSPF_TEST_PART p = dspf_test_part(part);
        ASSERT_TRUE(p.wrapper && p.engine);
        const auto gou = GOU_TIMING_MODEL::get_timing_model(part, 0, p.timing_model, nullptr, nullptr, false, false);
        ASSERT_TRUE(gou);
        int checked = 0, without_net = 0;
        for (std::uint32_t node = 0; node < p.route->get_node_count(); ++node) {
            const std::uint32_t gid = molp_router_gid(node);
            // KVS10's LAB-output buffers have no net to simulate.
            if (p.route->get_dev_element_from_gid(gid) == 267) {
                ++without_net;
                continue;
            }
            const GOU_DELAY expected = gou->get_gid_delay(gid, MOLP_ILLEGAL_GID);
            ASSERT_TRUE(expected.is_legal()) << p.route->get_name(gid);
            const double rise = dspf_test_whole_wire_delay(p, gid, VUNE_TRANSITION_RISING);
            const double fall = dspf_test_whole_wire_delay(p, gid, VUNE_TRANSITION_FALLING);
            // The tolerance is relative to the expected value: an expected 100 ps accepts 70 to
            // 130 ps. Rise and fall are checked apart because a driver may differ between the two.
            EXPECT_NEAR(rise, expected.get_max_rise(), 0.3 * expected.get_max_rise()) << p.route->get_name(gid);
            EXPECT_NEAR(fall, expected.get_max_fall(), 0.3 * expected.get_max_fall()) << p.route->get_name(gid);
            ++checked;
        }
        EXPECT_EQ(checked + without_net, static_cast<int>(p.route->get_node_count())) << part;
    }
}

TEST(DspfSimulation, SimulatorAndInterconnectEngineAgreeWithNgspice)
{
    // Without the external simulator there is no reference, so the test is skipped and not failed.
    if (dspf_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed";
    struct CASE {
        const char* part;
        MOLP_ELEMENT kind;
        bool far_half; // the half behind the internal buffer (an inverting driver on H16)
    };
    const CASE cases[] = {{"MDS20", 272, false}, {"MDS20", 1637, true}, {"KVS10", 278, false}};
    for (const CASE& c : cases) {
        const DSPF_TEST_PART p = dspf_test_part(c.part);
        ASSERT_TRUE(p.wrapper && p.engine);
        const std::uint32_t gid = dspf_test_busiest(p, c.kind, c.far_half);
        ASSERT_NE(gid, MOLP_ILLEGAL_GID) << c.part << " " << c.kind;
        DSPF_NET net = p.wrapper->get_dspf_net(gid);
        // The near half's first unmatched load is the internal buffer, and its gid names the net
        // behind it. This relies on the busiest wire having been picked among buffered ones.
        if (c.far_half) net = p.wrapper->get_dspf_net(net.get_unmatched_load(0).gid);
        for (const VUNE_TRANSITION transition : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
            const double supply = p.engine->get_vdd_from_model();
            VUNE_CIRCUIT circuit(p.engine.get());
            dspf_test_fill_circuit(p, net, circuit);
            // Loads in every mode; a point at each loaded node.
            std::vector<int> nodes;
            for (int i = 0; i < circuit.get_num_loads(); ++i) {
                VUNE_LOAD& load = circuit.get_load(i);
                // Modes cycle through 1, 2, 3 over the loads, so the input capacitances of
                // different modes enter the comparison within one net.
                load.set_mode(static_cast<VUNE_DRIVER_MODE>(1 + i % 3));
                if (std::find(nodes.begin(), nodes.end(), load.get_circuit_node()) == nodes.end()) nodes.push_back(load.get_circuit_node());
            }
            ASSERT_GE(nodes.size(), 2u) << c.part << " " << c.kind;
            // Sized once before the loop, because the circuit is given pointers to the elements
            // and a later growth of the vector would leave them dangling.
            std::vector<VUNE_WAVEFORM> records(nodes.size());
            for (std::size_t k = 0; k < nodes.size(); ++k) circuit.add_measuring_point(nodes[k], &records[k], true);
            VUNE_WAVEFORM input;
            input.set_exponential_waveform(supply, 60e-12, transition, 0.2, 0.8);
            p.engine->build_circuit_netlist(circuit, transition);
            ASSERT_TRUE(p.engine->simulate(0.02, circuit, input, nullptr, -1.0));
            // Taken from the recorded output and not from the input, since an inverting driver
            // turns a rising input into a falling wire.
            const bool rising = records[0].get_transition() == VUNE_TRANSITION_RISING;

            DSPF_SPICE_TRACE trace;
            std::string error;
            const DSPF_SPICE_CIRCUIT deck = dspf_spice_circuit_of(*p.engine, circuit, input, true);
            ASSERT_TRUE(dspf_run_spice(deck, 3e-9, nodes, trace, error)) << error;
            // Only the 1 ps source offset is added. The driver's intrinsic delay also shifts the
            // source in the deck, but it is left out here so that it stays part of the measured
            // delay, as it should be compared with the engine's.
            const double input_middle = input.interpolate_time(0.5 * supply, transition == VUNE_TRANSITION_RISING) + 1e-12;
            const auto spice = dspf_spice_measures(trace, nodes.size(), input_middle, supply, rising);
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                // ngspice's source starts 1 ps late.
                const double spice_delay = spice[k].delay;
                EXPECT_NEAR(circuit.get_measure_delay(static_cast<int>(k)), spice_delay, 0.01 * spice_delay)
                    << c.part << " " << c.kind << " node " << nodes[k] << " " << transition;
                EXPECT_NEAR(circuit.get_measure_slew(static_cast<int>(k)), spice[k].slew, 0.01 * spice[k].slew)
                    << c.part << " " << c.kind << " node " << nodes[k] << " " << transition;
                // The slew is worked out a second time from the recorded points, which holds the
                // waveform itself to ngspice and not only the engine's reported measure.
                EXPECT_NEAR(records[k].get_vune_slew(supply, 0.2, 0.8), spice[k].slew, 0.01 * spice[k].slew)
                    << "the recorded waveform";
            }

            // The interconnect engine, order 4, on the wire alone from an
            // ideal ramp at the driver's node.
            BLONT_CIRCUIT blont;
            blont.set_input_node(circuit.get_driver_circuit_node());
            // Without the driver its resistance, intrinsic delay and own capacitance drop out,
            // while the input capacitances of the loads stay in the node totals.
            const DSPF_SPICE_CIRCUIT wire = dspf_spice_circuit_of(*p.engine, circuit, input, false);
            for (const auto& r : wire.resistors) blont.create_resistor(r.first.first, r.first.second, r.second);
            // Indexed by node number, so entry 0, the ground node, stays null.
            std::vector<BLONT_ELEMENT*> caps(wire.caps.size(), nullptr);
            for (std::size_t node = 1; node < wire.caps.size(); ++node) {
                caps[node] = blont.create_capacitor(static_cast<int>(node), wire.caps[node]);
            }
            // Measured nodes are marked before the topology is finalised, and they are the same
            // nodes ngspice probes.
            for (int node : nodes) blont.enable_measurement(caps[static_cast<std::size_t>(node)]);
            blont.finalize_topology();
            VUNE_WAVEFORM ramp;
            ramp.set_linear_waveform(supply, 40e-12, transition);
            DSPF_SPICE_CIRCUIT ideal = wire;
            // The source holds its first value for 1 ps and then ramps for 40 ps, so its half
            // swing lies at 1 + 20 = 21 ps, the input middle given to the measures below.
            ideal.source_time = {0.0, 1e-12, 41e-12};
            ideal.source_volts = {ramp.get_point(0).second, ramp.get_point(0).second, ramp.get_point(1).second};
            ASSERT_TRUE(dspf_run_spice(ideal, 2e-9, nodes, trace, error)) << error;
            // No driver stands between source and wire here, so the outputs follow the input's
            // direction, unlike the flag used above.
            const bool ramp_rising = transition == VUNE_TRANSITION_RISING;
            const auto reference = dspf_spice_measures(trace, nodes.size(), 21e-12, supply, ramp_rising);
            VUNE_WAVEFORM normalised = ramp;
            normalised.convert_waveform_to_blont_pwl(supply);
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                VUNE_WAVEFORM out;
                ASSERT_TRUE(blont.get_pwl_response(caps[static_cast<std::size_t>(nodes[k])], 4, normalised, out, 0.9));
                // In normalised form both transitions are read as rising through 0.5. The delay
                // has to be taken before the next line turns the response back into volts in
                // place.
                const double delay = out.interpolate_time(0.5, true) - normalised.interpolate_time(0.5, true);
                out.convert_blont_pwl_to_waveform(transition, supply);
                EXPECT_NEAR(delay, reference[k].delay, 0.03 * reference[k].delay)
                    << c.part << " " << c.kind << " node " << nodes[k] << " order " << blont.get_last_order();
                EXPECT_NEAR(out.get_vune_slew(supply, 0.2, 0.8), reference[k].slew, 0.03 * reference[k].slew)
                    << c.part << " " << c.kind << " node " << nodes[k];
            }
        }
    }
}

} // namespace
