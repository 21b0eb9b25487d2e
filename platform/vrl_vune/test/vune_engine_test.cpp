/*
 * Checks a transient simulator of RC nets and switch drivers against closed-form answers, and its
 * cached and paired runs against plain ones. A simulation case fills a circuit with a net, a
 * driver node and measuring points, has the engine build the netlist for the input's transition,
 * then simulates an input waveform and reads delays and slews back from the circuit and recorded
 * points from its own waveforms. Loads and measuring points go in before the build. Tests of
 * replay and pairing take their reference from an engine whose cache limit is zero. The remaining
 * tests load damaged descriptions and named part libraries.
 */
#include "vune_test_support.h"

#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_molp/molp_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Half-swing time of a unit ramp of duration T through R into C.
double vune_test_ramp_rc_middle(double ramp, double tau)
{
    // The two branches meet at t = ramp, where both give 1 - tau / ramp * (1 - exp(-ramp / tau)),
    // so the curve is continuous and rises steadily. Both ramp and tau must be above zero, since
    // each is a divisor.
    const auto v = [&](double t) {
        if (t <= ramp) return (t - tau * (1.0 - std::exp(-t / tau))) / ramp;
        return 1.0 - tau / ramp * (std::exp(ramp / tau) - 1.0) * std::exp(-t / tau);
    };
    // Twenty time constants after the ramp ends the output is within about 2e-9 of full swing, so
    // the half-swing time lies between these bounds.
    double lo = 0.0, hi = ramp + 20.0 * tau;
    // Bisection: the conditional picks which bound the midpoint replaces, lo while the output is
    // still below half swing and hi otherwise. 200 halvings go past the resolution of a double, so
    // no tolerance is needed.
    for (int i = 0; i < 200; ++i) (v(0.5 * (lo + hi)) < 0.5 ? lo : hi) = 0.5 * (lo + hi);
    return lo;
}

// Covers three views of a net: its total capacitance, its first voltage moment and the pi model
// seen by the driver. The tree is built directly from the net's resistors, apart from the engine,
// so the moment is checked without a simulation.
TEST(VuneRcTree, HandCheckedLadderElmoreAndPi)
{
    const VUNE_PARASITIC_NET net = vune_test_ladder();
    auto engine = vune_test_engine();
    VUNE_CIRCUIT c(engine.get());
    c.set_dspf_net(net);
    c.set_driver_circuit_node(1);
    engine->build_circuit_netlist(c, VUNE_TRANSITION_RISING);
    EXPECT_NEAR(c.get_output_capacitance(), 45e-15, 1e-20);
    VUNE_RC_TREE tree;
    std::string error;
    std::vector<VUNE_RC_TREE_RESISTOR> resistors;
    for (const auto& r : net.get_resistors()) resistors.push_back({r.node1, r.node2, r.value});
    ASSERT_TRUE(tree.build(net.get_num_nodes(), resistors, 1, error)) << error;
    // Capacitance is summed per node and only node1 is read, so each capacitor counts as one to
    // ground, and several on one node add up.
    for (const auto& cap : net.get_capacitors()) tree.caps()[cap.node1] += cap.value;
    std::vector<std::vector<double>> m;
    tree.voltage_moments(2, m);
    // The first moment of a step response is minus the Elmore delay, hence the sign: node 5 must
    // show 30 ps.
    EXPECT_NEAR(-m[1][5], 30e-12, 1e-17);

    struct CASE {
        const char* name;
        VUNE_PARASITIC_NET net;
        VUNE_PI_MODEL expected;
    };
    // The node count includes node 0, which is ground, so a net using nodes 1 and 2 is given 3.
    // For R into C the admittance moments are C = 1e-14, -R*C^2 = -1e-25 and R^2*C^3 = 1e-36, and
    // the far capacitance is (1e-25)^2 / 1e-36 = 10 fF with nothing near. A lone C has zero second
    // and third moments, so the model must fall back to a near capacitance alone.
    const CASE cases[] = {
        {"R into C", vune_test_net(3, {{1, 2, 1000}}, {{2, 10e-15}}), {0.0, 1000.0, 10e-15}},
        {"a lone C", vune_test_net(2, {}, {{1, 10e-15}}), {10e-15, 0.0, 0.0}},
    };
    for (const CASE& k : cases) {
        VUNE_CIRCUIT pc(engine.get());
        pc.set_dspf_net(k.net);
        pc.set_driver_circuit_node(1);
        engine->build_circuit_netlist(pc, VUNE_TRANSITION_RISING);
        VUNE_PI_MODEL pi;
        engine->calculate_pi_model(pc, pi);
        EXPECT_NEAR(pi.c_near, k.expected.c_near, 1e-21) << k.name;
        EXPECT_NEAR(pi.r, k.expected.r, 1e-6) << k.name;
        EXPECT_NEAR(pi.c_far, k.expected.c_far, 1e-21) << k.name;
    }

    // Three resistors among three nodes close a ring, where a tree would have two. The build must
    // refuse it and say so in the error text.
    const std::vector<VUNE_RC_TREE_RESISTOR> loop = {{1, 2, 1.0}, {2, 3, 1.0}, {3, 1, 1.0}};
    EXPECT_FALSE(tree.build(4, loop, 1, error));
    EXPECT_NE(error.find("loop"), std::string::npos);
    EXPECT_FALSE(tree.build(4, {{0, 2, 1.0}}, 1, error)) << "a resistor to ground";
}

// Sweeps ramps from much shorter than the time constant to several times longer, each at two
// temperatures, so both branches of the closed form are used.
TEST(VuneEngine, TransientMatchesTheClosedFormAndFollowsTemperature)
{
    auto engine = vune_test_engine();
    const double tc = 0.0035;
    for (const double ramp : {1e-12, 30e-12, 200e-12}) {
        for (const double temperature : {25.0, 125.0}) {
            VUNE_CIRCUIT c(engine.get());
            c.set_dspf_net(vune_test_net(3, {{1, 2, 2000}}, {{2, 20e-15}}, tc));
            c.set_driver_circuit_node(1);
            c.set_temperature(temperature);
            c.set_supply(1.0);
            VUNE_WAVEFORM at2;
            c.add_measuring_point(2, &at2, true);
            engine->build_circuit_netlist(c, VUNE_TRANSITION_RISING);
            VUNE_WAVEFORM input;
            input.set_linear_waveform(1.0, ramp, VUNE_TRANSITION_RISING);
            ASSERT_TRUE(engine->simulate(0.1, c, input, nullptr, -1.0));
            // Resistance grows linearly from its value at 25 degrees while capacitance stays put:
            // tau is 40 ps at 25 degrees and 40 * 1.35 = 54 ps at 125.
            const double tau = 2000.0 * (1.0 + tc * (temperature - 25.0)) * 20e-15;
            // Delay is counted from the input's half swing, which a linear ramp reaches at half
            // its duration, so that much comes off the absolute time.
            const double expected = vune_test_ramp_rc_middle(ramp, tau) - 0.5 * ramp;
            EXPECT_NEAR(c.get_measure_delay(0), expected, expected * 2e-3) << ramp << " " << temperature;
            // Stopped once the point passed 90 % of the swing.
            EXPECT_GE(at2.points().back().second, 0.9f);
            // The upper bound limits the overshoot of the last step: a run that went on to full
            // swing, or took a coarse final step, would end above it.
            EXPECT_LT(at2.points().back().second, 0.93f);
            EXPECT_EQ(at2.get_transition(), VUNE_TRANSITION_RISING);
        }
    }
}

// Stage after stage, each input is the waveform the stage before recorded,
// which stops at 90 % of the swing: every stage still settles, measures its
// slew and ends within a bounded number of steps, and an edge much faster
// than the wire costs no more steps than a slower one.
TEST(VuneEngine, ChainedStagesSettleInBoundedSteps)
{
    auto engine = vune_test_engine();
    // The time constant is 350 ps against a first ramp of 1 fs, a ratio of 350000, so a step size
    // tied to the input edge alone would need a huge number of steps.
    const double tau = 7000.0 * 50e-15;
    VUNE_WAVEFORM input;
    input.set_linear_waveform(1.0, 1e-15, VUNE_TRANSITION_RISING);
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        VUNE_CIRCUIT c(engine.get());
        c.set_dspf_net(vune_test_net(3, {{1, 2, 7000}}, {{2, 50e-15}}));
        c.set_driver_circuit_node(1);
        c.set_supply(1.0);
        VUNE_WAVEFORM out;
        c.add_measuring_point(2, &out, true);
        engine->build_circuit_netlist(c, VUNE_TRANSITION_RISING);
        VUNE_PROFILER_STATS stats;
        ASSERT_TRUE(engine->simulate(0.1, c, input, &stats, -1.0));
        EXPECT_LT(stats.time_steps, 20000);
        EXPECT_GT(c.get_measure_slew(0), 0.0);
        // An RC stage never takes much longer than its time constant to
        // reach half swing, however the waveform arrived.
        EXPECT_LT(c.get_measure_delay(0), 3.0 * tau);
        // The floor is 0.81, 90 % of a swing that itself reached only 90 %. It is the same for all
        // four stages, so the shortfall must not compound: losing a tenth per stage would give
        // 0.9, 0.81, 0.73 and fail at the third.
        EXPECT_GE(out.points().back().second, 0.9f * 0.9f);
        // Only the first stage sees the linear ramp; from here on the input is a recorded waveform
        // that ends short of full swing.
        input = out;
    }
}

TEST(VuneEngine, UnloadedSwitchFollowsItsInputAfterTheIntrinsicDelay)
{
    auto engine = vune_test_engine();
    struct CASE {
        const char* model;
        VUNE_TRANSITION input;
        VUNE_TRANSITION output;
        double delay;
    };
    // The intrinsic delay goes with the output edge, not the input edge: 20 ps for a rising output
    // and 25 ps for a falling one, which is why the inverter's rows are swapped against the
    // buffer's.
    const CASE cases[] = {
        {"buf", VUNE_TRANSITION_RISING, VUNE_TRANSITION_RISING, 20e-12},
        {"buf", VUNE_TRANSITION_FALLING, VUNE_TRANSITION_FALLING, 25e-12},
        {"inv", VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING, 25e-12},
        {"inv", VUNE_TRANSITION_FALLING, VUNE_TRANSITION_RISING, 20e-12},
    };
    for (const CASE& k : cases) {
        VUNE_CIRCUIT c(engine.get());
        c.set_dspf_net(vune_test_net(2, {}, {}));
        c.set_driver_circuit_node(1);
        c.set_driver_type(engine->get_switch_model_id(k.model));
        VUNE_WAVEFORM out;
        c.add_measuring_point(1, &out, false);
        // The driver's own output capacitance is its only load; no net capacitance.
        engine->build_circuit_netlist(c, k.input);
        VUNE_WAVEFORM input;
        input.set_linear_waveform(1.0, 10e-12, k.input);
        ASSERT_TRUE(engine->simulate(0.05, c, input, nullptr, -1.0));
        // Drive resistance also follows the output edge. Into 2 fF it gives a time constant of 2
        // ps rising and 1.6 ps falling.
        const double rc = (k.output == VUNE_TRANSITION_RISING ? 1000.0 : 800.0) * 2e-15;
        // The ramp is taken as shifted by the intrinsic delay and then filtered by the RC; the 5
        // ps is the input's own half-swing time. For a rising output this is 20 + 6.94 - 5 = 21.94
        // ps.
        const double expected = k.delay + vune_test_ramp_rc_middle(10e-12, rc) - 5e-12;
        EXPECT_NEAR(c.get_measure_delay(0), expected, 0.05e-12) << k.model << k.input;
        EXPECT_EQ(out.get_transition(), k.output) << k.model << k.input;
        // Unateness is 1 for a driver that inverts and 0 for one that does not; the model id -1
        // counts as not inverting.
        EXPECT_EQ(engine->get_driver_unateness(c.get_driver_type()), k.output != k.input ? 1 : 0);
    }
    EXPECT_EQ(engine->get_driver_unateness(-1), 0) << "no driver stage";
}

// A run that repeats an earlier one is replayed from the engine's cache: the
// same delays, slews, recorded waveforms and step counts, bit for bit, as a
// run on an engine that keeps nothing; any input that differs is run.
TEST(VuneEngine, RepeatedRunsReplayBitForBitAndTheCacheStaysBounded)
{
    // The defaulted comparison is exact on every double, with no tolerance. A NaN delay or slew
    // would make even identical runs compare unequal.
    struct RUN {
        bool finished = false;
        std::vector<double> delays, slews;
        std::vector<VUNE_WAVEFORM::POINT> record;
        VUNE_TRANSITION transition = VUNE_TRANSITION_NONE;
        std::int64_t steps = 0;
        bool operator==(const RUN&) const = default;
    };
    // Builds everything afresh for each call, so the engine's cache is the only thing that can
    // carry over between two calls. Point 3 is measured without a recording, and the waveform at
    // point 1 is recorded but not compared.
    const auto run = [](const VUNE_ENGINE& engine, const VUNE_PARASITIC_NET& net, VUNE_TRANSITION transition,
                        double ramp, short driver) {
        VUNE_CIRCUIT c(&engine);
        c.set_dspf_net(net);
        c.set_driver_circuit_node(1);
        c.set_driver_type(driver);
        VUNE_WAVEFORM record, other;
        // Stale points in a recording waveform must not survive a replay.
        record.add_point(1.0f, 1.0f);
        c.add_measuring_point(5, &record, true);
        c.add_measuring_point(3, nullptr, true);
        c.add_measuring_point(1, &other, false);
        engine.build_circuit_netlist(c, transition);
        VUNE_WAVEFORM input;
        input.set_linear_waveform(1.0, ramp, transition);
        VUNE_PROFILER_STATS stats;
        RUN r;
        r.finished = engine.simulate(0.05, c, input, &stats, -1.0);
        for (int k = 0; k < c.get_num_measuring_points(); ++k) {
            r.delays.push_back(c.get_measure_delay(k));
            r.slews.push_back(c.get_measure_slew(k));
        }
        r.record = record.points();
        r.transition = record.get_transition();
        r.steps = stats.time_steps;
        return r;
    };
    auto cached = vune_test_engine();
    auto plain = vune_test_engine();
    // A limit of zero keeps this engine from storing any run, so its results are always simulated
    // and can serve as the reference.
    plain->simulation_cache().set_max_bytes(0);
    const short inv = cached->get_switch_model_id("inv");
    const VUNE_PARASITIC_NET ladder = vune_test_ladder();
    // Totals 46 fF against the ladder's 45 fF, so a cache key that left out capacitance values
    // would wrongly replay the ladder's run.
    const VUNE_PARASITIC_NET heavier = vune_test_net(6, {{1, 2, 100}, {2, 3, 200}, {3, 4, 300}, {4, 5, 400}},
                                                     {{1, 5e-15}, {2, 10e-15}, {3, 10e-15}, {4, 10e-15}, {5, 11e-15}});
    struct CASE {
        const char* name;
        const VUNE_PARASITIC_NET* net;
        VUNE_TRANSITION transition;
        double ramp;
        short driver;
    };
    const CASE cases[] = {
        {"ladder", &ladder, VUNE_TRANSITION_RISING, 20e-12, -1},
        {"falling", &ladder, VUNE_TRANSITION_FALLING, 20e-12, -1},
        {"slower ramp", &ladder, VUNE_TRANSITION_RISING, 21e-12, -1},
        {"inverting driver", &ladder, VUNE_TRANSITION_RISING, 20e-12, inv},
        {"one capacitance more", &heavier, VUNE_TRANSITION_RISING, 20e-12, -1},
    };
    long long misses = 0;
    for (const CASE& k : cases) {
        const RUN expected = run(*plain, *k.net, k.transition, k.ramp, k.driver);
        ASSERT_TRUE(expected.finished) << k.name;
        EXPECT_EQ(run(*cached, *k.net, k.transition, k.ramp, k.driver), expected) << k.name << ", run";
        // The miss count rises by exactly one per case. Each row differs from the first in one
        // thing only: transition, ramp, driver or net. A key that ignored that thing would show up
        // here as a hit.
        EXPECT_EQ(cached->simulation_cache().get_misses(), ++misses) << k.name << " differs from every run before";
        const long long hits = cached->simulation_cache().get_hits();
        EXPECT_EQ(run(*cached, *k.net, k.transition, k.ramp, k.driver), expected) << k.name << ", replay";
        EXPECT_EQ(cached->simulation_cache().get_hits(), hits + 1) << k.name;
    }
    // Neither term can be negative, so a zero sum proves both that nothing was replayed and that
    // nothing was stored.
    EXPECT_EQ(plain->simulation_cache().get_hits() + plain->simulation_cache().get_bytes(), 0u);

    const std::size_t bound = 16 * 4096;
    cached->simulation_cache().set_max_bytes(bound);
    // The ramps run from 10 ps to 49.9 ps in steps of 0.1 ps, so nearly every run brings a new
    // entry. The limit of 65536 bytes is checked after each one, not just at the end.
    for (int i = 0; i < 400; ++i) {
        run(*cached, ladder, VUNE_TRANSITION_RISING, (10.0 + 0.1 * i) * 1e-12, -1);
        ASSERT_LE(cached->simulation_cache().get_bytes(), bound) << i;
    }
    // Rules out a cache that keeps within its limit by storing nothing at all.
    EXPECT_GT(cached->simulation_cache().get_bytes(), 0u);
}

TEST(VuneEngine, LoadsAddTheirModeCapacitance)
{
    auto engine = vune_test_engine();
    const short buf = engine->get_switch_model_id("buf");
    struct CASE {
        VUNE_DRIVER_MODE mode;
        VUNE_TRANSITION transition;
        double cap;
    };
    // The added capacitance depends on the load's mode and, as the two ON rows show, on the
    // transition the netlist is built for: ON and falling gives 45 + 2.5 = 47.5 fF.
    for (const CASE k : {CASE{VUNE_DRIVER_MODE_OFF, VUNE_TRANSITION_RISING, 1e-15},
                         CASE{VUNE_DRIVER_MODE_ON, VUNE_TRANSITION_RISING, 2e-15},
                         CASE{VUNE_DRIVER_MODE_ON, VUNE_TRANSITION_FALLING, 2.5e-15},
                         CASE{VUNE_DRIVER_MODE_PARA, VUNE_TRANSITION_RISING, 1.5e-15}}) {
        VUNE_CIRCUIT c(engine.get());
        c.set_dspf_net(vune_test_ladder());
        c.set_driver_circuit_node(1);
        c.add_load(VUNE_LOAD(0x80000005u, 0, 5, buf, k.mode));
        c.add_load(VUNE_LOAD(0x80000006u, 1, 3, -1, VUNE_DRIVER_MODE_ON)); // no model: no load
        engine->build_circuit_netlist(c, k.transition);
        EXPECT_NEAR(c.get_output_capacitance(), 45e-15 + k.cap, 1e-21) << k.mode;
    }
    VUNE_CIRCUIT c(engine.get());
    // The lookup by gid works on a circuit that has no net and was never built, and a gid that was
    // not added gives null.
    c.add_load(VUNE_LOAD(7, -1, 1, buf, VUNE_DRIVER_MODE_OFF));
    ASSERT_NE(c.find_load_with_gid(7), nullptr);
    EXPECT_EQ(c.find_load_with_gid(8), nullptr);
    double a = 0, b = 0, cc = 0, d = 0;
    engine->get_correlation_cor_factor(buf, a, b, cc, d);
    EXPECT_EQ(std::vector<double>({a, b, cc, d}), std::vector<double>({1.1, 1.0, 1.2, 1.0}));
    // With no driver stage all four factors must be overwritten with a neutral 1.0; the variables
    // still hold the buffer's values, so leaving them untouched would fail.
    engine->get_correlation_cor_factor(-1, a, b, cc, d);
    EXPECT_EQ(std::vector<double>({a, b, cc, d}), std::vector<double>({1.0, 1.0, 1.0, 1.0})) << "no driver stage";
    EXPECT_THROW(engine->get_switch_model_name(5), MSG_INTERNAL_ERROR_EXCEPTION);
    auto graded = vune_test_engine(6);
    // The id comes from the first engine, which relies on model ids being the same at both speed
    // grades. 1000 ohms * 1.07 = 1070 ohms.
    EXPECT_NEAR(graded->get_switch_model(buf).drive_ohms[0], 1070.0, 1e-9) << "speed grade 6 drives 7 % weaker";
}

TEST(VuneEngine, DamagedLibraryIsAUserErrorNamingFileAndLine)
{
    const std::string good = vune_test_library();
    // Changes the first occurrence only. If the fragment is missing, std::string::replace throws
    // on the npos position, so a change to the library text cannot silently turn a case into a
    // test of the good file.
    const auto replace = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Counts the newlines ahead of the fragment in the undamaged text. This stays right for the
    // damaged text because no replacement adds or removes a line. The fragment must occur in the
    // library.
    const auto line_of = [&good](const std::string& fragment) {
        return 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(good.find(fragment)), '\n'));
    };
    struct CASE {
        std::string text;
        int line;
        std::string reason;
    };
    // An error is expected on the line of the damaged value. Two rows differ: a duplicate name is
    // reported at the second model, and a missing corner, which has no line of its own, at the
    // line of the corner list.
    const CASE cases[] = {
        {replace("\"drive\": [1000, 800]", "\"drive\": [1000]"), line_of("\"drive\": [1000, 800]"), "2 values"},
        {replace("\"OFF\": [1, 1]", "\"OFF\": [-1, 1]"), line_of("\"OFF\": [1, 1]"), "between 0"},
        {replace("\"negative\"", "\"sideways\""), line_of("\"negative\""), "unateness"},
        {replace("\"name\": \"inv\"", "\"name\": \"buf\""), line_of("\"name\": \"inv\""), "appears twice"},
        {replace("\"timing_model\": 1", "\"timing_model\": 2"), line_of("\"corners\""), "no corner for timing model 1"},
        {replace("\"vdd\": 1.0,", "\"vdd\": 1.0"), line_of("\"vdd\""), "syntax error"},
    };
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("vune_test_" + std::to_string(::getpid()) + ".json")).string();
    for (const CASE& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the engine reads it.
        std::ofstream(file) << c.text;
        // A new capture and a new engine for each case, so the count of exactly one message and
        // the unloaded state belong to this text alone.
        MSG_CAPTURE capture;
        VUNE_ENGINE engine;
        EXPECT_FALSE(engine.load_file(file, 0, 1, 0)) << c.reason;
        EXPECT_FALSE(engine.is_loaded());
        ASSERT_EQ(capture.messages.size(), 1u) << c.reason;
        EXPECT_EQ(capture.messages[0].id, static_cast<int>(MOLP_MSG_BAD_DESCRIPTION));
        EXPECT_NE(capture.messages[0].text.find(file + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << capture.messages[0].text;
        EXPECT_NE(capture.messages[0].text.find(c.reason), std::string::npos) << capture.messages[0].text;
    }
    std::filesystem::remove(file);
    MSG_CAPTURE capture;
    VUNE_ENGINE engine;
    EXPECT_FALSE(engine.alloc_and_load_data("NO_SUCH_PART", 0, 1, 0));
    EXPECT_TRUE(capture.has_message(MOLP_MSG_DESCRIPTION_UNREADABLE));
}

TEST(VuneEngine, PartLibrariesHoldTheModelsCallersAskFor)
{
    struct CASE {
        const char* part;
        int corner;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const CASE cases[] = {
        {"MDS20", 7,
         {"sw_v27_mux_drv_15_6_dspf", "sw_v27_mux_drv_15_6_2_dspf", "sw_v27_mux_drv_15_6_3_dspf",
          "sw_v27_mux_drv_15_6_4_dspf", "sw_v27_mux_drv_15_6_drv1_dspf", "sw_v27_mux_drv_15_6_drv1_4_dspf",
          "sw_v27_mux_drv_15_6_dspf_lp", "sw_v27_mux_drv_15_6_dspf_mixed", "sw_v27_mux_drv_15_6_drv1_dspf_lp",
          "sw_h32_buffer", "sw_v27_buffer", "sw_v27_mux_drv_15_6_load_dspf"},
         {"sw_v27_mux_drv_15_6_drv1_dspf_mixed"}},
        {"KVS10", 1,
         {"sw_kz_wm_v16", "sw_kz_wm_h24", "sw_kz_wm_h24_v16_2_h24_1", "sw_kz_wm_v16_h24_2_v16_1", "sw_h32_buffer",
          "sw_v27_buffer", "sw_v27_mux_drv_15_6_load_dspf"},
         {}},
    };
    for (const CASE& c : cases) {
        VUNE_ENGINE engine;
        ASSERT_TRUE(engine.alloc_and_load_data(c.part, 0, c.corner, 0)) << c.part;
        EXPECT_GT(engine.get_vdd_from_model(), 0.0);
        for (const std::string& name : c.present) {
            const short id = engine.get_switch_model_id(name);
            EXPECT_GE(id, 0) << c.part << " " << name;
            // A missing model has already been reported above; skipping the reverse lookup lets
            // the loop go on to the remaining names.
            if (id >= 0) {
                EXPECT_EQ(engine.get_switch_model_name(id), name);
            }
        }
        for (const std::string& name : c.absent) EXPECT_EQ(engine.get_switch_model_id(name), -1) << name;
    }
}

} // namespace

// Two runs stepped together measure, record and count exactly what each
// measures alone: on a branched tree, with lanes that stop at different
// steps, with a driver stage or without, on trees of different shapes (which
// step apart) and when one of the two is replayed from the cache.
TEST(VuneEngine, PairedRunsMatchSingleRunsBitForBit)
{
    // Has no step count, because a paired run reports steps only as a sum over both circuits; that
    // sum is compared separately.
    struct RUN {
        bool finished = false;
        std::vector<double> delays, slews;
        std::vector<VUNE_WAVEFORM::POINT> load, driver;
        bool operator==(const RUN&) const = default;
    };
    // The circuit is handed the addresses of this object's own waveforms and the simulation writes
    // through them, so a SETUP must stay where it was constructed and not be copied or moved. The
    // engine must outlive it.
    struct SETUP {
        VUNE_CIRCUIT circuit;
        VUNE_WAVEFORM input, load, driver;
        SETUP(const VUNE_ENGINE& engine, const VUNE_PARASITIC_NET& net, VUNE_TRANSITION transition, double ramp,
              short model)
            : circuit(&engine)
        {
            circuit.set_dspf_net(net);
            circuit.set_driver_circuit_node(1);
            circuit.set_driver_type(model);
            circuit.add_measuring_point(5, &load, true);
            circuit.add_measuring_point(3, nullptr, true);
            circuit.add_measuring_point(1, &driver, false);
            engine.build_circuit_netlist(circuit, transition);
            input.set_linear_waveform(1.0, ramp, transition);
        }
        RUN result(bool finished) const
        {
            RUN r;
            r.finished = finished;
            for (int k = 0; k < circuit.get_num_measuring_points(); ++k) {
                r.delays.push_back(circuit.get_measure_delay(k));
                r.slews.push_back(circuit.get_measure_slew(k));
            }
            r.load = load.points();
            r.driver = driver.points();
            return r;
        }
    };
    // Node 2 branches to 3 and to 4 - 5: the sweeps take both of their paths.
    const VUNE_PARASITIC_NET branched =
        vune_test_net(6, {{1, 2, 300}, {2, 3, 500}, {2, 4, 200}, {4, 5, 700}},
                      {{2, 8e-15}, {3, 12e-15}, {4, 6e-15}, {5, 20e-15}});
    const VUNE_PARASITIC_NET ladder = vune_test_ladder();
    auto plain = vune_test_engine();
    // With storing switched off, the paired run cannot be answered from the single runs made just
    // before it and has to be simulated.
    plain->simulation_cache().set_max_bytes(0);
    const short inv = plain->get_switch_model_id("inv"), buf = plain->get_switch_model_id("buf");
    struct CASE {
        const char* name;
        const VUNE_PARASITIC_NET* net_a;
        const VUNE_PARASITIC_NET* net_b;
        double ramp_a, ramp_b;
        short model;
    };
    // Both nets have nodes 1, 3 and 5, which SETUP measures. In the second row the ramps are 5 ps
    // and 120 ps, so one lane ends long before the other and must not disturb it.
    const CASE cases[] = {
        {"branched, no driver", &branched, &branched, 20e-12, 20e-12, -1},
        {"lanes stop apart", &branched, &branched, 5e-12, 120e-12, -1},
        {"inverting driver", &branched, &branched, 15e-12, 40e-12, inv},
        {"buffer", &ladder, &ladder, 30e-12, 10e-12, buf},
        {"shapes differ", &ladder, &branched, 20e-12, 25e-12, -1},
    };
    for (const CASE& k : cases) {
        SETUP alone_a(*plain, *k.net_a, VUNE_TRANSITION_RISING, k.ramp_a, k.model);
        SETUP alone_b(*plain, *k.net_b, VUNE_TRANSITION_FALLING, k.ramp_b, k.model);
        VUNE_PROFILER_STATS alone_stats;
        // The simulation runs while the argument is evaluated, so result() reads the circuit only
        // after it has finished. Both single runs add to the same stats, giving the sum the paired
        // run must match.
        const RUN expected_a = alone_a.result(plain->simulate(0.05, alone_a.circuit, alone_a.input, &alone_stats, -1.0));
        const RUN expected_b = alone_b.result(plain->simulate(0.05, alone_b.circuit, alone_b.input, &alone_stats, -1.0));
        ASSERT_TRUE(expected_a.finished && expected_b.finished) << k.name;

        SETUP a(*plain, *k.net_a, VUNE_TRANSITION_RISING, k.ramp_a, k.model);
        // The second circuit always falls while the first rises, so each pair mixes directions. An
        // exchange of results between the lanes would show.
        SETUP b(*plain, *k.net_b, VUNE_TRANSITION_FALLING, k.ramp_b, k.model);
        VUNE_PROFILER_STATS stats;
        bool finished[2] = {false, false};
        plain->simulate_pair(0.05, a.circuit, a.input, b.circuit, b.input, &stats, -1.0, finished);
        EXPECT_EQ(a.result(finished[0]), expected_a) << k.name;
        EXPECT_EQ(b.result(finished[1]), expected_b) << k.name;
        EXPECT_EQ(stats.simulations, 2) << k.name;
        EXPECT_EQ(stats.time_steps, alone_stats.time_steps) << k.name;
    }

    // One of the pair is in the cache: it is replayed, the other is run.
    auto cached = vune_test_engine();
    SETUP first(*cached, branched, VUNE_TRANSITION_RISING, 20e-12, inv);
    ASSERT_TRUE(cached->simulate(0.05, first.circuit, first.input, nullptr, -1.0));
    // The reference for the second circuit comes from the engine without a cache. Running it on
    // the cached engine would store it too, and the pair would then be two replays.
    SETUP alone_b(*plain, branched, VUNE_TRANSITION_FALLING, 35e-12, inv);
    const RUN expected_b = alone_b.result(plain->simulate(0.05, alone_b.circuit, alone_b.input, nullptr, -1.0));
    SETUP a(*cached, branched, VUNE_TRANSITION_RISING, 20e-12, inv);
    SETUP b(*cached, branched, VUNE_TRANSITION_FALLING, 35e-12, inv);
    const long long hits = cached->simulation_cache().get_hits();
    bool finished[2] = {false, false};
    cached->simulate_pair(0.05, a.circuit, a.input, b.circuit, b.input, nullptr, -1.0, finished);
    // Exactly one more hit: the first circuit repeats the stored run, while the second differs in
    // transition and ramp.
    EXPECT_EQ(cached->simulation_cache().get_hits(), hits + 1);
    EXPECT_EQ(a.result(finished[0]), first.result(true));
    EXPECT_EQ(b.result(finished[1]), expected_b);
}
