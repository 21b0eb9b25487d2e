// Closed-form checks of the analyses, the error codes and thread isolation.
#include "werbo_test_fixture.h"

#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Builds small circuits whose answers follow from a formula, runs them through the simulator and
// compares voltages, waveforms or error codes with that formula. Devices that name the same node
// through N() are joined there. Operating-point and error cases are table rows carrying a builder
// function, and the loop gives each row its own netlist and simulator, so nothing carries over
// between rows. Transient tests go through werbo_transient, which hands back the code, time axis
// and traces by value.
struct OP_CASE {
    const char* what;
    std::function<void(WERBO_WAVSIM_NETLIST&)> build;
    const char* node;
    double expected;
};

TEST(WerboOperatingPoint, SolvesLinearCircuitsWithReactiveElementsAtDc)
{
    const std::vector<OP_CASE> cases = {
        {"divider", [](WERBO_WAVSIM_NETLIST& n) {
             n.create_dc_source(N(n, "in"), N(n, "gnd"), 3.3, "V1", 0);
             n.create_resistor(N(n, "in"), N(n, "mid"), 1000.0, "", 0);
             n.create_resistor(N(n, "mid"), N(n, "gnd"), 2000.0, "", 0);
         }, "mid", 2.2},
        {"inductor is a short, capacitor open", [](WERBO_WAVSIM_NETLIST& n) {
             // The source returns to "0" and the load to "gnd"; 300 / (100 + 300) = 0.75 V comes
             // out only when both names reach the same ground node.
             n.create_dc_source(N(n, "in"), N(n, "0"), 1.0, "V1", 0);
             n.create_inductor(N(n, "in"), N(n, "a"), 1e-9, "", 0);
             n.create_resistor(N(n, "a"), N(n, "b"), 100.0, "", 0);
             n.create_resistor(N(n, "b"), N(n, "gnd"), 300.0, "", 1);
             n.create_capacitor(N(n, "b"), N(n, "gnd"), 1e-12, "", 1);
         }, "b", 0.75},
        {"line is a short", [](WERBO_WAVSIM_NETLIST& n) {
             n.create_dc_source(N(n, "in"), N(n, "gnd"), 2.0, "V1", 0);
             n.create_resistor(N(n, "in"), N(n, "a"), 50.0, "", 0);
             n.create_nonlumped_tline(N(n, "a"), N(n, "b"), N(n, "gnd"), 1e-10, 2.5e-7, 0.1, "", 1);
             n.create_resistor(N(n, "b"), N(n, "gnd"), 150.0, "", 1);
         }, "b", 1.5},
    };
    for (const OP_CASE& c : cases) {
        WERBO_WAVSIM_NETLIST netlist;
        c.build(netlist);
        WERBO_WAVSIM_SIMULATOR simulator;
        ASSERT_EQ(simulator.run_op_point_analysis(&netlist, 3.3, true), WERBO_OK) << c.what;
        EXPECT_NEAR(netlist.get_node_voltage_by_name(c.node), c.expected, 1e-9) << c.what;
        // An unknown name reads as 0.0 and raises no error. The expected values in the table are
        // all non-zero, so a mistyped node still fails the check above.
        EXPECT_EQ(netlist.get_node_voltage_by_name("no_such_node"), 0.0);
    }
}

// A 1 V step through 1 kOhm into 1 pF: v = 1 - exp(-t / 1 ns).
TEST(WerboTransient, RcStepFollowsItsTimeConstantWithEveryMethod)
{
    // Samples count from the step at 1 ns: k = 1 reads t = 2 ns and expects 0.632, k = 4 reads 5
    // ns and expects 0.982, inside the 8 ns run.
    const double tau = 1e-9, delay = 1e-9;
    for (int method : {WERBO_METHOD_TRAPEZOIDAL, WERBO_METHOD_GEAR2, WERBO_METHOD_BACKWARD_EULER}) {
        WERBO_WAVSIM_NETLIST n;
        n.create_ramp_source(N(n, "in"), N(n, "gnd"), 0.0, 1.0, delay, 1e-13, "V1", 0);
        n.create_resistor(N(n, "in"), N(n, "out"), 1000.0, "", 0);
        n.create_capacitor(N(n, "out"), N(n, "gnd"), 1e-12, "", 0);
        const WERBO_RUN run = werbo_transient(n, 8e-9, {"out"}, method);
        ASSERT_EQ(run.code, WERBO_OK) << run.message;
        // Backward Euler is first-order accurate and the other two methods second-order, so it
        // gets five times the tolerance.
        const double tolerance = method == WERBO_METHOD_BACKWARD_EULER ? 0.02 : 0.004;
        for (double k : {0.5, 1.0, 2.0, 4.0})
            EXPECT_NEAR(run.at("out", delay + k * tau), 1.0 - std::exp(-k), tolerance) << "method " << method;
    }
}

// Series R-L-C driven by a step: the capacitor voltage rings at the damped
// frequency and decays with alpha = R / 2L.
TEST(WerboTransient, RlcRingsAtTheDampedFrequency)
{
    const double r = 20.0, l = 10e-9, c = 1e-12;
    // The formula needs alpha < w0, or wd would be the root of a negative number. Here alpha = 1e9
    // and w0 = 1e10, so wd = 9.95e9 rad/s and the period is about 0.63 ns; the 4 ns run holds
    // about six rings.
    const double alpha = r / (2 * l), w0 = 1.0 / std::sqrt(l * c), wd = std::sqrt(w0 * w0 - alpha * alpha);
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "in"), N(n, "gnd"), 0.0, 1.0, 0.0, 1e-13, "V1", 0);
    n.create_resistor(N(n, "in"), N(n, "a"), r, "", 0);
    n.create_inductor(N(n, "a"), N(n, "out"), l, "", 0);
    n.create_capacitor(N(n, "out"), N(n, "gnd"), c, "", 0);
    const WERBO_RUN run = werbo_transient(n, 4e-9, {"out"});
    ASSERT_EQ(run.code, WERBO_OK) << run.message;
    for (double t = 0.1e-9; t < 4e-9; t += 0.1e-9) {
        const double expected = 1.0 - std::exp(-alpha * t) * (std::cos(wd * t) + alpha / wd * std::sin(wd * t));
        EXPECT_NEAR(run.at("out", t), expected, 0.01) << "t=" << t;
    }
    std::vector<double> up;
    const std::vector<double>& v = run.v.at("out");
    double crossing = 0.0;
    for (int k = 1; k <= 3; ++k) {
        // The wave settles at 1.0, so its rising passes through that level lie one damped period
        // apart whatever the decay: near 0.17, 0.80 and 1.43 ns.
        ASSERT_TRUE(werbo_find_crossing(run.time, v, 1.0, k, WERBO_EDGE_RISE, 0.0, crossing));
        up.push_back(crossing);
    }
    const double period = 2 * M_PI / wd;
    EXPECT_NEAR(up[1] - up[0], period, 0.005 * period);
    EXPECT_NEAR(up[2] - up[1], period, 0.005 * period);
    // The slope is zero at multiples of pi in wd * t, and the odd ones are maxima. The overshoots
    // are about 0.73 and 0.39; their ratio of 0.53 checks the decay separately from the frequency.
    const double first_peak = run.at("out", M_PI / wd) - 1.0;
    const double second_peak = run.at("out", 3 * M_PI / wd) - 1.0;
    EXPECT_NEAR(second_peak / first_peak, std::exp(-alpha * period), 0.01);
}

// A 1 V ramp behind 50 Ohm into a 50-Ohm line of 1 ns and a load: the far
// end sees the incident wave times (1 + gamma) one delay later; the near end
// sees the reflection after two delays.
TEST(WerboTransient, LineDelaysAndReflects)
{
    struct CASE {
        // The 50-Ohm source end absorbs the reflection, so both ends settle at load / (50 + load).
        // For 150 Ohm gamma = 100 / 200 = 0.5: the 0.5 V wave becomes 0.75 V at the far end, and
        // the 0.25 V sent back lifts the near end to 0.75 V. For 10 Ohm gamma is -2/3 and both
        // settle at 1/6 V.
        double load, far_final, near_after;
    };
    const double delay = 0.2e-9, rise = 0.1e-9, td = 1e-9;
    // sqrt(lpm * cpm) is 5 ns per metre, so 1 ns takes 0.2 m; sqrt(lpm / cpm) is 50 Ohm, which
    // matches the series resistor.
    const double lpm = 2.5e-7, cpm = 1e-10, length = td / std::sqrt(lpm * cpm);
    for (const CASE& c : {CASE{50.0, 0.5, 0.5}, CASE{150.0, 0.75, 0.75}, CASE{1e6, 1.0, 1.0}, CASE{10.0, 1.0 / 6, 1.0 / 6}}) {
        WERBO_WAVSIM_NETLIST n;
        n.create_ramp_source(N(n, "src"), N(n, "gnd"), 0.0, 1.0, delay, rise, "V1", 0);
        n.create_resistor(N(n, "src"), N(n, "near"), 50.0, "", 0);
        n.create_nonlumped_tline(N(n, "near"), N(n, "far"), N(n, "gnd"), cpm, lpm, length, "", 1);
        n.create_resistor(N(n, "far"), N(n, "gnd"), c.load, "", 1);
        const WERBO_RUN run = werbo_transient(n, 5e-9, {"near", "far"});
        ASSERT_EQ(run.code, WERBO_OK) << run.message;
        // The middle of the ramp is at 0.25 ns. The near end is read at 0.75 ns, before a
        // reflection can return, and at 2.75 ns, after it has fully arrived at 2.3 ns. The far end
        // is read at 1.05 ns, before the front comes at 1.2 ns, and at 1.75 ns, after it has
        // passed.
        const double mid = delay + rise / 2;
        EXPECT_NEAR(run.at("near", mid + 0.5 * td), 0.5, 0.005) << c.load;     // incident wave only
        EXPECT_NEAR(run.at("far", mid + td - 0.2e-9), 0.0, 0.005) << c.load;   // not there yet
        EXPECT_NEAR(run.at("far", mid + 1.5 * td), c.far_final, 0.005) << c.load;
        EXPECT_NEAR(run.at("near", mid + 2.5 * td), c.near_after, 0.005) << c.load;
        double arrival = 0.0;
        // Half of each load's own final level is crossed when the middle of the ramp arrives, so
        // the expected 1.25 ns is the same for each load.
        ASSERT_TRUE(werbo_find_crossing(run.time, run.v.at("far"), c.far_final / 2, 1, WERBO_EDGE_EITHER, 0.0, arrival));
        EXPECT_NEAR(arrival, mid + td, 2e-12) << c.load;
    }
}

// The current from out to 0 is controlled by the voltage of in against 0. The last four numbers
// are a, b, c and d of the formula below: 0, 4, 0.9 and 1 mA.
const char* k_tanh_library = R"(
subckt tanh_stage in out
  N gm out 0 in 0 0 4 0.9 1m
ends
)";

// V(out) = -R * (a + d * tanh(b * (V(in) - c))) while V(in) is swept.
TEST(WerboDcSweep, FollowsATanhTransferCurve)
{
    WERBO_LIBRARY_PTR library = werbo_library_from_text(k_tanh_library);
    WERBO_WAVSIM_NETLIST n;
    // The sweep and the current trace both find this source by the name Vin, so the spellings must
    // agree.
    n.create_dc_source_require_current(N(n, "in"), N(n, "gnd"), 0.0, "Vin", 0);
    ASSERT_TRUE(n.create_subcircuit_instance(library->get_sub_circuit("tanh_stage"), nullptr,
                                             std::vector<WERBO_NODE*>{N(n, "in"), N(n, "out")}, "x1", false,
                                             false, nullptr, 0));
    n.create_resistor(N(n, "out"), N(n, "gnd"), 1000.0, "", 0);
    WERBO_WAVSIM_WAVEFORM_SET waveforms;
    waveforms.add_node_to_trace(N(n, "out"), "out");
    waveforms.add_current_to_trace("Vin", 0, "i(Vin)");
    WERBO_WAVSIM_SIMULATOR simulator;
    ASSERT_EQ(simulator.run_dc_sweep_analysis(&n, "Vin", -1.0, 3.0, 0.1, &waveforms, nullptr), WERBO_OK);
    // A sweep returns the swept voltage where a transient has its time. From -1 to 3 in steps of
    // 0.1 is 40 steps, and both ends count, hence 41 points.
    const std::vector<float> axis = waveforms.get_time_array();
    ASSERT_EQ(axis.size(), 41u);
    EXPECT_TRUE(waveforms.is_dc_sweep());
    for (size_t k = 0; k < axis.size(); ++k) {
        const double vin = -1.0 + 0.1 * static_cast<double>(k);
        EXPECT_NEAR(axis[k], vin, 1e-6);
        EXPECT_NEAR(waveforms.trace(0).values[k], -1000.0 * 1e-3 * std::tanh(4.0 * (vin - 0.9)), 1e-6);
        EXPECT_NEAR(waveforms.trace(1).values[k], 0.0, 1e-12);  // the control input draws nothing
    }
}

struct ERROR_CASE {
    const char* what;
    const char* library;
    std::function<void(WERBO_WAVSIM_NETLIST&, const WERBO_WAVSIM_LIBRARY*)> build;
    bool transient;
    t_werbo_error_code expected;
    const char* fragment;
};

TEST(WerboErrors, EachCodeComesFromACircuitThatProvokesIt)
{
    const std::vector<ERROR_CASE> cases = {
        {"floating node", "", [](WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY*) {
             // Only the capacitor touches island, and it is open at DC, so nothing fixes that
             // node's voltage; the message must name it.
             n.create_dc_source(N(n, "in"), N(n, "gnd"), 1.0, "V1", 0);
             n.create_capacitor(N(n, "in"), N(n, "island"), 1e-12, "", 0);
         }, false, WERBO_SINGULAR_MATRIX, "island"},
        {"voltage source loop", "", [](WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY*) {
             n.create_dc_source(N(n, "in"), N(n, "gnd"), 1.0, "V1", 0);
             n.create_dc_source(N(n, "in"), N(n, "gnd"), 2.0, "V2", 0);
             n.create_resistor(N(n, "in"), N(n, "gnd"), 10.0, "", 0);
         }, false, WERBO_SINGULAR_MATRIX, "Singular"},
        {"node voltage out of range", "subckt pump out\n I i1 0 out dc 1\nends\n",
         [](WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY* lib) {
             // 1 A through 1 MOhm asks for 1 MV: the equations can be solved, but the answer is
             // refused.
             n.create_subcircuit_instance(lib->get_sub_circuit("pump"), nullptr, std::vector<WERBO_NODE*>{N(n, "x")},
                                          "p", false, false, nullptr, 0);
             n.create_resistor(N(n, "x"), N(n, "gnd"), 1e6, "", 0);
         }, false, WERBO_NODE_VOLTAGE_OUT_OF_RANGE, "x"},
        {"impossible step", "", [](WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY*) {
             // With a factor of 1e30 the tanh swings fully between neighbouring double values near
             // 1 ns, so cutting the step never makes the change small.
             n.create_tanh_source(N(n, "in"), N(n, "gnd"), 0.5, 1e30, 1e-9, 0.5, "V1", 0);
             n.create_resistor(N(n, "in"), N(n, "out"), 1000.0, "", 0);
             n.create_capacitor(N(n, "out"), N(n, "gnd"), 1e-12, "", 0);
         }, true, WERBO_TIMESTEP_TOO_SMALL, "Time step too small"},
        {"no DC solution", "subckt sink x\n I i1 0 x dc 2\n N n1 x 0 x 0 0 1 0 1\nends\n",
         [](WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY* lib) {
             // 2 A flow into x while the tanh device can carry at most 1 A away, so no voltage
             // balances the node and the iteration has nothing to converge to.
             n.create_subcircuit_instance(lib->get_sub_circuit("sink"), nullptr, std::vector<WERBO_NODE*>{N(n, "x")},
                                          "s", false, false, nullptr, 0);
         }, false, WERBO_DC_FAILURE, "did not converge"},
    };
    for (const ERROR_CASE& c : cases) {
        WERBO_LIBRARY_PTR library = werbo_library_from_text(c.library);
        WERBO_WAVSIM_NETLIST n;
        c.build(n, library.get());
        WERBO_WAVSIM_SIMULATOR simulator;
        const t_werbo_error_code code =
            c.transient ? simulator.simulate(&n, nullptr, nullptr, 2e-9, true, 1e-3, 3.3, 0, false)
                        : simulator.run_op_point_analysis(&n, 3.3, true);
        EXPECT_EQ(code, c.expected) << c.what << ": " << simulator.get_werbo_error_message();
        EXPECT_NE(std::string(simulator.get_werbo_error_message()).find(c.fragment), std::string::npos)
            << c.what << ": " << simulator.get_werbo_error_message();
    }
}

// The same circuit on two threads, each with its own simulator, gives what
// one simulator gives when it runs the two one after the other.
TEST(WerboThreads, SimulatorsOnTwoThreadsMatchSequentialRuns)
{
    auto build = [](WERBO_WAVSIM_NETLIST& n, double load) {
        n.create_tanh_source(N(n, "src"), N(n, "gnd"), 0.9, 5e9, 1e-9, 0.9, "V1", 0);
        n.create_resistor(N(n, "src"), N(n, "a"), 25.0, "", 0);
        n.create_inductor(N(n, "a"), N(n, "near"), 2e-9, "", 0);
        n.create_capacitor(N(n, "near"), N(n, "gnd"), 1e-12, "", 0);
        n.create_nonlumped_tline(N(n, "near"), N(n, "far"), N(n, "gnd"), 1e-10, 2.5e-7, 0.1, "", 1);
        n.create_resistor(N(n, "far"), N(n, "gnd"), load, "", 1);
    };
    // The netlist lives inside the call and the run comes back by value, so two threads in here
    // share only the builder, which holds no state.
    auto run = [&](double load) {
        WERBO_WAVSIM_NETLIST n;
        build(n, load);
        return werbo_transient(n, 6e-9, {"near", "far"});
    };
    const WERBO_RUN first = run(75.0), second = run(300.0);
    WERBO_RUN threaded[2];
    std::thread a([&] { threaded[0] = run(75.0); });
    std::thread b([&] { threaded[1] = run(300.0); });
    a.join();
    b.join();
    ASSERT_EQ(first.code, WERBO_OK);
    // Compared exactly, without a tolerance: the threaded run must choose the same time steps and
    // reach the same values to the last bit.
    EXPECT_EQ(threaded[0].time, first.time);
    EXPECT_EQ(threaded[0].v, first.v);
    EXPECT_EQ(threaded[1].time, second.time);
    EXPECT_EQ(threaded[1].v, second.v);
    // The two loads must give different waves, or results swapped between the threads would pass
    // unnoticed.
    EXPECT_NE(first.v.at("far"), second.v.at("far"));
}

}  // namespace
