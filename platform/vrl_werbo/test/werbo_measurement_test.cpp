// Measurements evaluated on simulated waveforms, and waveform sets.
#include "werbo_test_fixture.h"

#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measure_power.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Runs small circuits whose waveforms can be worked out by hand and compares the reported
// measurements and waveform sets with those results. Several tests describe a voltage as a list of
// steps, each adding "by" volts over the 100 ps that start at "at", so its halfway point lies 50
// ps after "at". Measurements get node pointers of the netlist, go into a set under a name, are
// evaluated by the simulation run and are then looked up by that name. The waveform tests hand the
// simulator a waveform set instead, with its traces chosen before the run.
struct STEP {
    double at, by;
};

// V(node) is a sum of 100-ps ramps, one source per step, stacked in series.
void stacked_ramps(WERBO_WAVSIM_NETLIST& n, const char* node, const std::vector<STEP>& steps)
{
    // The chain starts at ground and each source stands on the one before, so steps of +1 and then
    // -1 bring the node back to 0 V instead of driving it to -1 V. The last step has the named
    // node as its upper end; with an empty list only the load resistor would touch that node.
    WERBO_NODE* below = n.get_ground_node();
    for (size_t i = 0; i < steps.size(); ++i) {
        WERBO_NODE* above = i + 1 == steps.size() ? N(n, node) : n.create_anonymous_node();
        n.create_ramp_source(above, below, 0.0, steps[i].by, steps[i].at, 100e-12, "", 0);
        below = above;
    }
    n.create_resistor(N(n, node), n.get_ground_node(), 1000.0, "", 0);
}

// Fixes the solver settings so that the tests differ only in circuit, measurements and end time.
// The run fills in the measurement set itself, so results are read from the set afterwards and the
// return code tells only whether the simulation worked.
t_werbo_error_code run(WERBO_WAVSIM_NETLIST& n, WERBO_MEASUREMENT_SET& set, double end,
                       WERBO_WAVSIM_WAVEFORM_SET* waveforms = nullptr)
{
    WERBO_WAVSIM_SIMULATOR simulator;
    return simulator.simulate(&n, waveforms, &set, end, true, 1e-3, 3.3, 0, false);
}

// A 1 V pulse from 1.05 ns to 3.05 ns (50 % points).
TEST(WerboMeasureTime, EdgesCrossingsDelaysAndTriggers)
{
    // One row of settings and expected results. The value is in seconds and is compared even where
    // complete is false, because an unfinished measurement has to read 0.0.
    struct CASE {
        const char* what;
        int edge, crossing;
        double delay;
        bool trigger;
        bool complete;
        double value;
    };
    // The pulse rises from 1.0 to 1.1 ns and falls from 3.0 to 3.1 ns, so 0.5 V is crossed at 1.05
    // and 3.05 ns. A delay of 2 ns skips the rise and makes the fall the first crossing. With a
    // trigger the result is a difference, 3.05 - 1.05 = 2.0 ns, not a point in time.
    const std::vector<CASE> cases = {
        {"first crossing either way", WERBO_EDGE_EITHER, 1, 0.0, false, true, 1.05e-9},
        {"second crossing either way", WERBO_EDGE_EITHER, 2, 0.0, false, true, 3.05e-9},
        {"first rise", WERBO_EDGE_RISE, 1, 0.0, false, true, 1.05e-9},
        {"first fall", WERBO_EDGE_FALL, 1, 0.0, false, true, 3.05e-9},
        {"no second rise", WERBO_EDGE_RISE, 2, 0.0, false, false, 0.0},
        {"after a delay", WERBO_EDGE_EITHER, 1, 2e-9, false, true, 3.05e-9},
        {"fall after the rise trigger", WERBO_EDGE_FALL, 1, 0.0, true, true, 2.0e-9},
    };
    WERBO_WAVSIM_NETLIST n;
    stacked_ramps(n, "sig", {{1e-9, 1.0}, {3e-9, -1.0}});
    WERBO_MEASUREMENT_SET set;
    for (const CASE& c : cases) {
        // The raw pointer is handed to the set and is not deleted here. All cases share one set
        // and one run, so each description also serves as a unique key.
        auto* m = new WERBO_MEASURE_TIME;
        if (c.trigger) m->set_trigger(N(n, "sig"), 0.5, 1, WERBO_EDGE_RISE, 0.0);
        m->set_target(N(n, "sig"), 0.5, c.crossing, c.edge, c.delay);
        set.add_measurement(m, c.what);
    }
    // The end at 4 ns leaves room after the fall finishes at 3.1 ns, so an incomplete case means
    // the edge does not exist and not that the run stopped too early.
    ASSERT_EQ(run(n, set, 4e-9), WERBO_OK);
    for (const CASE& c : cases) {
        const WERBO_MEASUREMENT* m = set.get_measurement(c.what);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->is_complete(), c.complete) << c.what;
        // The tolerance is 0.1 ps, far below the 100 ps ramp, so the crossing has to be located
        // inside the ramp and not merely at one of its ends.
        EXPECT_NEAR(m->get_measurement(), c.value, 1e-13) << c.what;
    }
    EXPECT_EQ(set.get_measurement("absent"), nullptr);
}

// A 5 V level on a 1 V signal can't be reached, yet the run itself still returns WERBO_OK. Failure
// shows only per measurement and in the completeness of the set, which needs all its members to be
// complete.
TEST(WerboMeasureTime, MeasurementThatNeverCompletesSaysSo)
{
    WERBO_WAVSIM_NETLIST n;
    stacked_ramps(n, "sig", {{1e-9, 1.0}});
    WERBO_MEASUREMENT_SET set;
    auto* high = new WERBO_MEASURE_TIME;
    high->set_target(N(n, "sig"), 5.0, 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(high, "too_high");
    auto* reached = new WERBO_MEASURE_TIME;
    reached->set_target(N(n, "sig"), 0.5, 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(reached, "reached");
    ASSERT_EQ(run(n, set, 2e-9), WERBO_OK);
    EXPECT_FALSE(set.get_measurement("too_high")->is_complete());
    EXPECT_EQ(set.get_measurement("too_high")->get_measurement(), 0.0);
    EXPECT_TRUE(set.get_measurement("reached")->is_complete());
    EXPECT_FALSE(set.is_complete());

    set.add_measurement(new WERBO_MEASURE_FOREVER, "forever");
    // Adding under a name already in use replaces the entry instead of adding a second one. This
    // replacement has no target and is itself replaced below before the next run.
    set.add_measurement(new WERBO_MEASURE_TIME, "too_high");  // replaces the earlier one
    // The old pointer now belongs to a replaced entry, so a new object is made instead of setting
    // a new target on that one.
    high = new WERBO_MEASURE_TIME;
    high->set_target(N(n, "sig"), 0.9, 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(high, "too_high");
    ASSERT_EQ(run(n, set, 2e-9), WERBO_OK);
    // Five additions have been made under three names: "too_high" three times, "reached" and
    // "forever" once each.
    EXPECT_EQ(set.get_number_of_measurements(), 3);
    EXPECT_TRUE(set.get_measurement("too_high")->is_complete());
    EXPECT_FALSE(set.get_measurement("forever")->is_complete());
    // The set stays incomplete although the 0.9 V level is now reached, because "forever" does not
    // complete in this run.
    EXPECT_FALSE(set.is_complete());

    std::FILE* file = std::tmpfile();
    set.write_results(file);
    std::rewind(file);
    // One byte of the buffer is kept free, and the strings below are built from the count read, so
    // they don't depend on a terminator in the file.
    char text[512] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_NE(std::string(text, got).find("forever = failed\n"), std::string::npos) << text;
    // Only the leading digits of the 1.05 ns crossing are matched, which leaves the number of
    // digits and the exponent style open.
    EXPECT_NE(std::string(text, got).find("reached = 1.05"), std::string::npos) << text;
}

// Named levels resolve from the run: 10 % and 90 % of the near-end ("pin")
// swing of an RC step give the 10-90 time tau * ln 9.
TEST(WerboMeasureTime, NamedLevelsResolveFromTheNearAndFarEnds)
{
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "src"), N(n, "gnd"), 0.0, 1.0, 0.2e-9, 1e-13, "V1", 0);
    // 1 kOhm and 1 pF give a time constant of 1 ns, and the source steps at 0.2 ns within 0.1 ps,
    // which is practically an ideal step.
    n.create_resistor(N(n, "src"), N(n, "pin"), 1000.0, "", 0);
    n.create_capacitor(N(n, "pin"), N(n, "gnd"), 1e-12, "", 0);
    // Nothing else loads "far_end", so no current flows through this resistor and the node follows
    // "pin". The near and far levels then belong to the same curve, and mixing them in one
    // measurement still gives the plain 10-90 time.
    n.create_resistor(N(n, "pin"), N(n, "far_end"), 1.0, "", 0);
    WERBO_MEASUREMENT_SET set;
    auto* rise = new WERBO_MEASURE_TIME;
    rise->set_trigger(N(n, "pin"), "ne10", 1, WERBO_EDGE_EITHER, 0.0);
    rise->set_target(N(n, "far_end"), "fe90", 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(rise, "rise");
    auto* half = new WERBO_MEASURE_TIME;
    half->set_target(N(n, "pin"), "hss", 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(half, "half");
    auto* unknown = new WERBO_MEASURE_TIME;
    unknown->set_target(N(n, "pin"), "xx50", 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(unknown, "unknown");
    // Levels that are fractions of the swing need a settled final value. At 12 ns the step is 11.8
    // time constants old, so less than 0.001 % of the swing is missing.
    ASSERT_EQ(run(n, set, 12e-9), WERBO_OK);
    // The expected time is 1 ns * ln 9, about 2.197 ns. The half level below is reached at 0.2 +
    // 0.693 = 0.893 ns.
    EXPECT_NEAR(set.get_measurement("rise")->get_measurement(), 1e-9 * std::log(9.0), 0.01e-9);
    EXPECT_NEAR(set.get_measurement("half")->get_measurement(), 0.2e-9 + 1e-9 * std::log(2.0), 0.01e-9);
    // A level name that can't be resolved does not fail the run; the measurement just stays
    // incomplete.
    EXPECT_FALSE(set.get_measurement("unknown")->is_complete());
}

TEST(WerboMeasureShape, MonotonicRingbackAndExtremes)
{
    struct CASE {
        const char* what;
        std::vector<STEP> steps;
        bool complete;
        double monotonic;
    };
    // The third case climbs to 0.6 V, falls to 0.3 V and ends at 1.0 V, so it turns back between
    // the limits 0.1 and 0.9 V. The last one stops at 0.5 V and never leaves the range at the top,
    // so it has no verdict, which differs from a verdict of 0.0.
    const std::vector<CASE> cases = {
        {"clean rise", {{1e-9, 1.0}}, true, 1.0},
        {"clean fall", {{0.0, 1.0}, {1e-9, -1.0}}, true, 1.0},
        {"step back inside the range", {{1e-9, 0.6}, {2e-9, -0.3}, {3e-9, 0.7}}, true, 0.0},
        {"range never crossed", {{1e-9, 0.5}}, false, 0.0},
    };
    for (const CASE& c : cases) {
        WERBO_WAVSIM_NETLIST n;
        stacked_ramps(n, "sig", c.steps);
        n.create_dc_source(N(n, "ref"), N(n, "gnd"), 0.25, "", 0);
        WERBO_MEASUREMENT_SET set;
        auto* m = new WERBO_MEASURE_MONOTONIC;
        m->link_to_node(N(n, "sig"));
        m->set_voltage_range(0.1, 0.9);
        set.add_measurement(m, "mono");
        auto* d = new WERBO_MEASURE_DIFF_MONOTONIC;
        d->link_to_nodes(N(n, "sig"), N(n, "ref"));
        // With "ref" held at 0.25 V these limits are the single-ended ones shifted: 0.1 - 0.25 =
        // -0.15 and 0.9 - 0.25 = 0.65. Both measurements therefore have to agree in each case.
        d->set_voltage_range(-0.15, 0.65);
        set.add_measurement(d, "diff");
        ASSERT_EQ(run(n, set, 4e-9), WERBO_OK) << c.what;
        for (const char* name : {"mono", "diff"}) {
            EXPECT_EQ(set.get_measurement(name)->is_complete(), c.complete) << c.what << " " << name;
            EXPECT_EQ(set.get_measurement(name)->get_measurement(), c.monotonic) << c.what << " " << name;
        }
    }

    // A series RLC step: peak 1 + exp(-a pi / wd), rings back to 1 - exp(-2 a pi / wd).
    const double r = 20.0, l = 10e-9, cap = 1e-12;
    // The values give a = 1e9 and wd of about 9.95e9 per second, so the circuit is underdamped.
    // The peak is about 1.73 V at 0.32 ns and the following dip about 0.47 V at 0.63 ns, well
    // inside the 3 ns run.
    const double a = r / (2 * l), wd = std::sqrt(1.0 / (l * cap) - a * a);
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "in"), N(n, "gnd"), 0.0, 1.0, 0.0, 1e-13, "V1", 0);
    n.create_resistor(N(n, "in"), N(n, "x"), r, "", 0);
    n.create_inductor(N(n, "x"), N(n, "out"), l, "", 0);
    n.create_capacitor(N(n, "out"), N(n, "gnd"), cap, "", 0);
    WERBO_MEASUREMENT_SET set;
    auto* ring = new WERBO_MEASURE_RINGBACK_VOLTAGE;
    ring->link_to_node(N(n, "out"));
    // The output starts at 0 V, so a plain minimum would report the start. The threshold makes the
    // search begin after the signal has passed 0.9 V, which leaves the dip at 0.47 V as the lowest
    // point.
    ring->set_threshold(0.9);
    set.add_measurement(ring, "ring");
    auto* top = new WERBO_MEASURE_MAXIMUM_VOLTAGE;
    top->link_to_node(N(n, "out"));
    set.add_measurement(top, "max");
    auto* bottom = new WERBO_MEASURE_MINIMUM_VOLTAGE;
    bottom->link_to_node(N(n, "out"));
    set.add_measurement(bottom, "min");
    ASSERT_EQ(run(n, set, 3e-9), WERBO_OK);
    EXPECT_NEAR(set.get_measurement("ring")->get_measurement(), 1.0 - std::exp(-2 * a * M_PI / wd), 0.005);
    EXPECT_NEAR(set.get_measurement("max")->get_measurement(), 1.0 + std::exp(-a * M_PI / wd), 0.005);
    EXPECT_NEAR(set.get_measurement("min")->get_measurement(), 0.0, 1e-9);
}

TEST(WerboMeasureTime, DifferentialTimeUsesTheDifferenceOfThePair)
{
    WERBO_WAVSIM_NETLIST n;
    stacked_ramps(n, "p", {{1e-9, 1.0}});
    // "m" rises first and then falls from 0.95 to 1.05 ns while "p" rises from 1.0 to 1.1 ns. They
    // meet at 0.25 V at 1.025 ns, a time at which neither signal is at its own midpoint.
    stacked_ramps(n, "m", {{0.0, 1.0}, {0.95e-9, -1.0}});
    WERBO_MEASUREMENT_SET set;
    auto* cross = new WERBO_MEASURE_DIFFERENTIAL_TIME;
    cross->set_target(N(n, "p"), N(n, "m"), 0.0, 1, WERBO_EDGE_EITHER, 0.0);
    set.add_measurement(cross, "cross");
    auto* falling = new WERBO_MEASURE_DIFFERENTIAL_TIME;
    falling->set_target(N(n, "p"), N(n, "m"), 0.0, 1, WERBO_EDGE_FALL, 0.0);
    set.add_measurement(falling, "falling");
    ASSERT_EQ(run(n, set, 3e-9), WERBO_OK);
    EXPECT_NEAR(set.get_measurement("cross")->get_measurement(), 1.025e-9, 1e-13);
    // The difference starts exactly at the 0 V level and drops to -1 V. Leaving the level like
    // this must not count as a crossing, or "falling" would complete and "cross" would report a
    // time near zero.
    EXPECT_FALSE(set.get_measurement("falling")->is_complete());
}

// 1 V on "vccn" into 1 kOhm in each power group, and "vccpd" ramped from 0
// to 1 V over the run into 1 kOhm: static power at the start, energy over
// the run.
TEST(WerboMeasurePower, ReportsSuppliesAndGroups)
{
    const double end = 2e-9;
    WERBO_WAVSIM_NETLIST n;
    n.create_dc_source(N(n, "vccn"), N(n, "gnd"), 1.0, "", 0);
    n.create_resistor(N(n, "vccn"), N(n, "gnd"), 1000.0, "", 0);
    n.create_resistor(N(n, "vccn"), N(n, "gnd"), 1000.0, "", 1);
    // The voltage is t / end, so the energy in 1 kOhm is the integral of (t / end)^2 / 1000 over
    // the run, end / 3000, or about 0.67 pJ.
    n.create_ramp_source(N(n, "vccpd"), N(n, "gnd"), 0.0, 1.0, 0.0, end, "", 0);
    n.create_resistor(N(n, "vccpd"), N(n, "gnd"), 1000.0, "", 0);
    WERBO_MEASUREMENT_SET set;
    auto* power = new WERBO_MEASURE_POWER;
    power->initialize(&n);
    EXPECT_TRUE(power->add_supply_node(N(n, "vccn")));
    EXPECT_TRUE(power->add_supply_node(N(n, "vccpd")));
    WERBO_WAVSIM_NETLIST other;
    // The node has the right name but comes from another netlist, so supplies are told apart by
    // their netlist and not by name alone.
    EXPECT_FALSE(power->add_supply_node(N(other, "vccn")));
    set.add_measurement(power, "power");
    ASSERT_EQ(run(n, set, end), WERBO_OK);
    ASSERT_TRUE(power->is_complete());
    EXPECT_NEAR(power->get_supply_static_power(N(n, "vccn")), 2e-3, 1e-12);
    // Despite its name the dynamic figure is an energy: 2 mW over 2 ns gives 4 pJ.
    EXPECT_NEAR(power->get_supply_dynamic_power(N(n, "vccn")), 2e-3 * end, 1e-18);
    EXPECT_NEAR(power->get_supply_static_power(N(n, "vccpd")), 0.0, 1e-12);
    EXPECT_NEAR(power->get_supply_dynamic_power(N(n, "vccpd")), end / 3000.0, 1e-3 * end / 3000.0);
    EXPECT_NEAR(power->get_group_static_power(1), 1e-3, 1e-12);
    // Group 0 holds one "vccn" resistor and the "vccpd" resistor, 2 pJ + 0.67 pJ. The tolerance is
    // 0.1 % of the ramp's share, since that part is integrated over time steps.
    EXPECT_NEAR(power->get_group_dynamic_power(0), 1e-3 * end + end / 3000.0, 1e-3 * end / 3000.0);
    EXPECT_NEAR(power->get_measurement(), 2e-3, 1e-12);
    // A group without elements reads zero instead of being an error.
    EXPECT_EQ(power->get_group_static_power(7), 0.0);
}

TEST(WerboWaveforms, TracesCurrentsNamesAndAddedWaveforms)
{
    WERBO_LIBRARY_PTR lib = werbo_library_from_text("subckt leg a\n R r a mid 500\n R s mid 0 500\nends\n");
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source_require_current(N(n, "in"), N(n, "gnd"), 0.0, 2.0, 0.0, 1e-9, "Vpin", 0);
    n.create_resistor(N(n, "in"), N(n, "gnd"), 1000.0, "", 0);
    n.create_subcircuit_instance(lib->get_sub_circuit("leg"), nullptr, std::vector<WERBO_NODE*>{N(n, "in")}, "x",
                                 true, false, nullptr, 0);
    WERBO_WAVSIM_WAVEFORM_SET set;
    EXPECT_EQ(set.add_node_to_trace(N(n, "in"), "in"), 0);
    EXPECT_EQ(set.add_current_to_trace("Vpin", 0, "i(Vpin)"), 1);
    // The refused trace must not use up an id, because the instance's internal node gets id 2
    // below.
    EXPECT_EQ(set.add_current_to_trace("", 0, "bad"), -1);
    WERBO_WAVSIM_SIMULATOR simulator;
    ASSERT_EQ(simulator.simulate(&n, &set, nullptr, 1e-9, true, 1e-3, 3.3, 0, false), WERBO_OK);
    ASSERT_EQ(set.get_number_of_traced_waveforms(), 3);  // the instance's internal node joined
    EXPECT_EQ(set.get_name_by_trace_id(2), "x.mid");
    EXPECT_EQ(set.get_trace_id_by_name("i(Vpin)"), 1);
    EXPECT_EQ(set.get_trace_id_by_name("nothing"), -1);
    EXPECT_NEAR(set.get_end_time(), 1e-9, 1e-21);
    EXPECT_NEAR(set.get_waveform_value_by_id(0, 0.5e-9), 1.0, 1e-9);
    // The resistor and the two 500 Ohm halves of the instance draw 1 mA each at 1 V, so the source
    // delivers 2 mA.
    EXPECT_NEAR(set.get_waveform_value_by_id(1, 0.5e-9), -1.0 / 500.0, 1e-9);  // delivered: negative
    EXPECT_NEAR(set.get_waveform_value_by_id(2, 0.5e-9), 0.5, 1e-9);
    EXPECT_EQ(set.get_time_array().size(), set.get_waveform_by_id(0).size());

    // The added waveform has its own time axis, running to 2 instead of 1e-9. At 0.25 it is
    // interpolated between 0 and 4, giving 1.0; a time past its end gives 0.0, which is also its
    // last value.
    const int eye = set.add_waveform_to_set({0.0f, 1.0f, 2.0f}, {0.0f, 4.0f, 0.0f}, "eye");
    EXPECT_EQ(eye, 3);
    EXPECT_NEAR(set.get_waveform_value_by_id(eye, 0.25), 1.0, 1e-6);
    EXPECT_NEAR(set.get_waveform_value_by_id(eye, 5.0), 0.0, 1e-6);
    // Times and values of different lengths are refused.
    EXPECT_EQ(set.add_waveform_to_set({0.0f}, {}, "short"), -1);

    WERBO_WAVSIM_WAVEFORM_SET copy(set);
    std::stringstream stream;
    set.write(stream);
    WERBO_WAVSIM_WAVEFORM_SET read;
    ASSERT_TRUE(read.read(stream));
    for (const WERBO_WAVSIM_WAVEFORM_SET* s : {&copy, &read}) {
        ASSERT_EQ(s->get_number_of_traced_waveforms(), 4);
        EXPECT_EQ(s->get_name_by_trace_id(1), "i(Vpin)");
        // The comparison is exact, so neither copying nor the round trip through the stream may
        // round a sample.
        EXPECT_EQ(s->get_waveform_value_by_id(0, 0.3e-9), set.get_waveform_value_by_id(0, 0.3e-9));
        EXPECT_EQ(s->get_waveform_value_by_id(eye, 1.5), set.get_waveform_value_by_id(eye, 1.5));
    }
    std::istringstream junk("not a set");
    EXPECT_FALSE(read.read(junk));
}

TEST(WerboWaveforms, CsdfTextHasHeaderNamesAndOneRecordPerStep)
{
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "die"), N(n, "gnd"), 0.0, 1.0, 0.0, 1e-9, "", 0);
    n.create_resistor(N(n, "die"), N(n, "gnd"), 10.0, "", 0);
    WERBO_WAVSIM_WAVEFORM_SET set;
    set.add_all_nodes_to_trace();
    WERBO_WAVSIM_SIMULATOR simulator;
    ASSERT_EQ(simulator.simulate(&n, &set, nullptr, 1e-9, true, 1e-3, 3.3, 0, false), WERBO_OK);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(set.write_waveform_to_csdf(file, 1e-10f, 1e-9f));
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
    std::fclose(file);
    EXPECT_EQ(text.rfind("#H\n", 0), 0u);
    EXPECT_NE(text.find("#N 'die'\n"), std::string::npos) << text;
    // On a 1 ns ramp to 1 V the record at 0.5 ns holds 0.5 V. The 1 before the value counts the
    // values in the record: "die" alone, without ground.
    EXPECT_NE(text.find("#C 5.000000e-10 1 5.000000e-01\n"), std::string::npos) << text;
    size_t records = 0;
    for (size_t at = text.find("#C "); at != std::string::npos; at = text.find("#C ", at + 1)) ++records;
    // Both ends are written: 0 to 1 ns in steps of 0.1 ns makes 11 records, not 10.
    EXPECT_EQ(records, 11u);
    EXPECT_NE(text.find("#;\n"), std::string::npos);
    EXPECT_FALSE(set.write_waveform_to_csdf(nullptr, 1e-10f, 1e-9f));
}

}  // namespace
