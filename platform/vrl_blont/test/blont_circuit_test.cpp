#include "vrl_blont/blont_circuit.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Four 250 Ohm / 10 fF segments into 5 fF (Elmore delay 30 ps at the end),
// driven at node 1; returns the far capacitor.
BLONT_ELEMENT* blont_test_ladder(BLONT_CIRCUIT& circuit)
{
    circuit.set_input_node(1);
    BLONT_ELEMENT* last = nullptr;
    for (int k = 1; k <= 4; ++k) {
        circuit.create_resistor(k, k + 1, 250.0);
        last = circuit.create_capacitor(k + 1, k == 4 ? 15e-15 : 10e-15);
    }
    circuit.enable_measurement(last);
    circuit.finalize_topology();
    return last;
}

VUNE_WAVEFORM blont_test_step()
{
    VUNE_WAVEFORM step;
    step.add_point(0.0f, 0.0f);
    step.add_point(0.0f, 1.0f);
    step.set_transition(VUNE_TRANSITION_RISING);
    return step;
}

TEST(BlontCircuit, FirstOrderStepResponseCrossesHalfAtLn2TimesElmore)
{
    BLONT_CIRCUIT circuit;
    BLONT_ELEMENT* far = blont_test_ladder(circuit);
    VUNE_WAVEFORM out;
    ASSERT_TRUE(circuit.get_pwl_response(far, 1, blont_test_step(), out, 0.9));
    EXPECT_EQ(circuit.get_last_order(), 1);
    EXPECT_NEAR(out.interpolate_time(0.5, true), std::log(2.0) * 30e-12, 0.02e-12);
    EXPECT_GE(out.points().back().second, 0.9f) << "computed until 90 % of the swing";
    EXPECT_LT(out.points().back().second, 0.95f);

    // Higher orders move the crossing but keep it between the first-order
    // estimate's neighbourhood and the Elmore delay.
    ASSERT_TRUE(circuit.get_pwl_response(far, 4, blont_test_step(), out, 0.9));
    EXPECT_GE(circuit.get_last_order(), 2);
    const double t50 = out.interpolate_time(0.5, true);
    EXPECT_GT(t50, 15e-12);
    EXPECT_LT(t50, 30e-12);
}

TEST(BlontCircuit, PiModelsOfHandCircuits)
{
    struct CASE {
        const char* name;
        bool with_resistor;
        double c_near, r, c_far;
    };
    for (const CASE c : {CASE{"R into C", true, 0.0, 1000.0, 10e-15}, CASE{"a lone C", false, 10e-15, 0.0, 0.0}}) {
        BLONT_CIRCUIT circuit;
        circuit.set_input_node(1);
        if (c.with_resistor) {
            circuit.create_resistor(1, 2, 1000.0);
            circuit.create_capacitor(2, 10e-15);
        } else {
            circuit.create_capacitor(1, 10e-15);
        }
        circuit.finalize_topology();
        double c_near = -1, r = -1, c_far = -1;
        circuit.get_pi_model(c_near, r, c_far);
        EXPECT_NEAR(c_near, c.c_near, 1e-21) << c.name;
        EXPECT_NEAR(r, c.r, 1e-6) << c.name;
        EXPECT_NEAR(c_far, c.c_far, 1e-21) << c.name;
    }
    // Changing a capacitor's value changes the model without a new topology.
    BLONT_CIRCUIT circuit;
    circuit.set_input_node(1);
    circuit.create_resistor(1, 2, 1000.0);
    BLONT_ELEMENT* c2 = circuit.create_capacitor(2, 10e-15);
    circuit.finalize_topology();
    circuit.change_value(c2, 20e-15);
    double c_near = 0, r = 0, c_far = 0;
    circuit.get_pi_model(c_near, r, c_far);
    EXPECT_NEAR(c_far, 20e-15, 1e-21);
}

TEST(BlontCircuit, OrderFallsWhereTheCircuitHasFewerPoles)
{
    // One RC section has one pole: an order-6 request gets a stable order-1
    // model, which is exact.
    BLONT_CIRCUIT circuit;
    circuit.set_input_node(1);
    circuit.create_resistor(1, 2, 1000.0);
    BLONT_ELEMENT* c = circuit.create_capacitor(2, 20e-15);
    circuit.enable_measurement(c);
    circuit.finalize_topology();
    VUNE_WAVEFORM out;
    ASSERT_TRUE(circuit.get_pwl_response(c, 6, blont_test_step(), out, 0.9));
    EXPECT_EQ(circuit.get_last_order(), 1);
    EXPECT_NEAR(out.interpolate_time(0.5, true), std::log(2.0) * 20e-12, 0.02e-12);

    // A ramp input: the exact ramp response of one RC section.
    VUNE_WAVEFORM ramp;
    ramp.set_linear_waveform(1.0, 40e-12, VUNE_TRANSITION_RISING);
    ASSERT_TRUE(circuit.get_pwl_response(c, 2, ramp, out, 0.9));
    const double tau = 20e-12, T = 40e-12;
    const double t = out.interpolate_time(0.5, true);
    const double v = t <= T ? (t - tau * (1 - std::exp(-t / tau))) / T
                            : 1 - tau / T * (std::exp(T / tau) - 1) * std::exp(-t / tau);
    EXPECT_NEAR(v, 0.5, 2e-3);
}

TEST(BlontCircuit, UnmeasuredCapacitorsAndLoopsAreRefused)
{
    BLONT_CIRCUIT circuit;
    circuit.set_input_node(1);
    circuit.create_resistor(1, 2, 100.0);
    BLONT_ELEMENT* c = circuit.create_capacitor(2, 1e-15);
    circuit.finalize_topology();
    VUNE_WAVEFORM out;
    EXPECT_FALSE(circuit.get_pwl_response(c, 2, blont_test_step(), out, 0.9));
    EXPECT_TRUE(out.empty());

    BLONT_CIRCUIT loop;
    loop.set_input_node(1);
    loop.create_resistor(1, 2, 100.0);
    loop.create_resistor(2, 3, 100.0);
    loop.create_resistor(3, 1, 100.0);
    EXPECT_THROW(loop.finalize_topology(), MSG_INTERNAL_ERROR_EXCEPTION);
}

} // namespace

// A first-order model driven by a piecewise-linear input with uneven
// segments, a jump and a fall: every kept point equals the closed form (the
// input as a sum of ramps and steps, each answered by a single pole), and
// the thinned waveform stays close between its points (the thinning's
// tolerance plus the curvature between samples).
TEST(BlontCircuit, FirstOrderResponseToAPiecewiseLinearInputMatchesTheClosedForm)
{
    BLONT_CIRCUIT circuit;
    BLONT_ELEMENT* far = blont_test_ladder(circuit);
    const double tau = 30e-12;
    const std::vector<std::pair<float, float>> points = {
        {0.0f, 0.0f}, {7e-12f, 0.3f}, {7e-12f, 0.5f}, {50e-12f, 1.2f}, {61e-12f, 0.8f}, {140e-12f, 1.0f}};
    VUNE_WAVEFORM input;
    for (const auto& [t, v] : points) input.add_point(t, v);
    input.set_transition(VUNE_TRANSITION_RISING);
    const auto closed_form = [&](double t) {
        double v = points.front().second, slope = 0.0;
        for (std::size_t i = 0; i + 1 <= points.size(); ++i) {
            const double at = points[i].first;
            const bool last = i + 1 == points.size();
            const double dt = last ? 0.0 : double(points[i + 1].first) - at;
            const double dv = last ? 0.0 : double(points[i + 1].second) - points[i].second;
            const double next = dt > 0.0 ? dv / dt : 0.0;
            const double kink = (last ? 0.0 : next) - slope;
            const double jump = !last && dt <= 0.0 ? dv : 0.0;
            slope = last ? 0.0 : next;
            if (t <= at) continue;
            const double s = t - at;
            v += kink * (s - tau * (1.0 - std::exp(-s / tau))) + jump * (1.0 - std::exp(-s / tau));
        }
        return v;
    };
    VUNE_WAVEFORM out;
    ASSERT_TRUE(circuit.get_pwl_response(far, 1, input, out, 0.9));
    ASSERT_EQ(circuit.get_last_order(), 1);
    ASSERT_GT(out.points().size(), 5u);
    EXPECT_GE(out.points().back().first, 140e-12f) << "computed at least until the input ends";
    for (const auto& [t, v] : out.points()) EXPECT_NEAR(v, closed_form(t), 2e-5) << "at " << t;
    for (std::size_t i = 0; i + 1 < out.points().size(); ++i) {
        const auto [ta, va] = out.points()[i];
        const auto [tb, vb] = out.points()[i + 1];
        for (int k = 1; k < 4; ++k) {
            const double t = ta + (tb - ta) * k / 4.0;
            EXPECT_NEAR(va + (vb - va) * k / 4.0, closed_form(t), 1e-3) << "between " << ta << " and " << tb;
        }
    }
}

namespace {

// A long tail after a step (to 99.9 % of the swing) is followed with growing
// steps, yet every point and every stretch between two points stays on the
// first-order response; a value changed between two responses at one node
// is seen by the second (the node's reduced model is not kept past it).
TEST(BlontCircuit, ATailIsSampledSparselyAndAChangedValueIsSeen)
{
    BLONT_CIRCUIT circuit;
    BLONT_ELEMENT* far = blont_test_ladder(circuit);
    const double tau = 30e-12;
    VUNE_WAVEFORM out;
    ASSERT_TRUE(circuit.get_pwl_response(far, 1, blont_test_step(), out, 0.999));
    EXPECT_GE(out.points().back().second, 0.999f);
    EXPECT_LT(out.points().size(), 80u) << "the tail needs no even sampling";
    const auto settle = [&](double t, double time_constant) { return 1.0 - std::exp(-t / time_constant); };
    for (std::size_t i = 0; i + 1 < out.points().size(); ++i) {
        const auto [ta, va] = out.points()[i];
        const auto [tb, vb] = out.points()[i + 1];
        if (tb <= ta) continue;
        EXPECT_NEAR(vb, settle(tb, tau), 2e-5) << "at " << tb;
        for (int k = 1; k < 4; ++k) {
            const double t = ta + (tb - ta) * k / 4.0;
            EXPECT_NEAR(va + (vb - va) * k / 4.0, settle(t, tau), 1e-3) << "between " << ta << " and " << tb;
        }
    }

    // After a value changes, a response at the same node equals that of a
    // circuit built with the new value.
    ASSERT_TRUE(circuit.get_pwl_response(far, 4, blont_test_step(), out, 0.9));
    circuit.change_value(far, 20e-15);
    ASSERT_TRUE(circuit.get_pwl_response(far, 4, blont_test_step(), out, 0.9));
    BLONT_CIRCUIT fresh;
    BLONT_ELEMENT* fresh_far = blont_test_ladder(fresh);
    fresh.change_value(fresh_far, 20e-15);
    VUNE_WAVEFORM expected;
    ASSERT_TRUE(fresh.get_pwl_response(fresh_far, 4, blont_test_step(), expected, 0.9));
    EXPECT_EQ(out.points(), expected.points());
}

} // namespace

// A circuit cleared and built again (larger, then smaller) answers as a
// fresh one: nothing of the earlier net, its values or its measured
// capacitors, stays behind.
TEST(BlontCircuit, AClearedCircuitAnswersAsAFreshOne)
{
    BLONT_CIRCUIT fresh;
    const BLONT_ELEMENT* fresh_far = blont_test_ladder(fresh);
    VUNE_WAVEFORM expected;
    ASSERT_TRUE(fresh.get_pwl_response(fresh_far, 4, blont_test_step(), expected, 0.9));

    BLONT_CIRCUIT reused;
    reused.set_input_node(1);
    BLONT_ELEMENT* first = nullptr;
    for (int k = 1; k <= 100; ++k) {
        reused.create_resistor(k, k + 1, 50.0);
        BLONT_ELEMENT* c = reused.create_capacitor(k + 1, 3e-15);
        if (k == 2) first = c;
    }
    reused.enable_measurement(first);
    reused.finalize_topology();
    VUNE_WAVEFORM ignored;
    ASSERT_TRUE(reused.get_pwl_response(first, 4, blont_test_step(), ignored, 0.9));

    reused.clear();
    const BLONT_ELEMENT* far = blont_test_ladder(reused);
    VUNE_WAVEFORM out;
    ASSERT_TRUE(reused.get_pwl_response(far, 4, blont_test_step(), out, 0.9));
    EXPECT_EQ(out.points(), expected.points());
    EXPECT_DOUBLE_EQ(reused.get_elmore_delay(far), fresh.get_elmore_delay(fresh_far));
    // The capacitor measured before the clear is an unmeasured one now.
    reused.clear();
    reused.set_input_node(1);
    reused.create_resistor(1, 2, 100.0);
    BLONT_ELEMENT* unmeasured = reused.create_capacitor(2, 1e-15);
    reused.finalize_topology();
    EXPECT_FALSE(reused.get_pwl_response(unmeasured, 1, blont_test_step(), out, 0.9));
}

TEST(BlontConvolution, OnePoleResponseToARampIsExactAndSettles)
{
    // A ramp of T seconds through 1 - exp(-t / tau): (r(t) - r(t - T)) / T
    // with r(t) = t - tau (1 - exp(-t / tau)). The convolution samples every
    // 5 ps over a 5 ns window; slower responses must still settle.
    struct CASE {
        double ramp, tau;
    };
    for (const CASE c : {CASE{50e-12, 10e-12}, CASE{1e-9, 20e-9}, CASE{30e-9, 2e-9}, CASE{0.0, 40e-9}}) {
        VUNE_WAVEFORM input;
        input.add_point(1e-9f, 0.0f);
        input.add_point(static_cast<float>(1e-9 + c.ramp), 1.0f);
        input.set_transition(VUNE_TRANSITION_RISING);
        const auto r = [&](double t) { return t <= 0.0 ? 0.0 : t - c.tau * (1.0 - std::exp(-t / c.tau)); };
        const auto expected = [&](double t) {
            if (c.ramp == 0.0) return t <= 0.0 ? 0.0 : 1.0 - std::exp(-t / c.tau);
            return (r(t) - r(t - c.ramp)) / c.ramp;
        };
        VUNE_WAVEFORM out;
        ASSERT_TRUE(BLONT_CONVOLUTION(5e-12, 5e-9).get_pwl_response({-1.0 / c.tau}, {-1.0}, 1, input, out, 0.001, 0.9));
        ASSERT_GT(out.size(), 2u);
        EXPECT_LE(out.size(), 4100u) << "a slow response gets wider samples, not more";
        for (const auto& [t, v] : out.points()) EXPECT_NEAR(v, expected(t - 1e-9), 1e-5) << c.ramp << " " << c.tau << " at " << t;
        EXPECT_NEAR(out.points().back().second, 1.0, 0.001) << "settled";
        const double half = out.interpolate_time(0.5, true) - 1e-9;
        EXPECT_NEAR(expected(half), 0.5, 0.01) << c.ramp << " " << c.tau;
        EXPECT_EQ(out.get_transition(), VUNE_TRANSITION_RISING);
        EXPECT_GT(out.get_vune_slew(1.0, 0.2, 0.8), 0.0);
    }
    VUNE_WAVEFORM input, out;
    input.set_linear_waveform(1.0, 1e-11, VUNE_TRANSITION_RISING);
    EXPECT_FALSE(BLONT_CONVOLUTION(5e-12, 5e-9).get_pwl_response({1e9}, {-1.0}, 1, input, out, 0.001, 0.9));
    EXPECT_FALSE(BLONT_CONVOLUTION(5e-12, 5e-9).get_pwl_response({-1e9}, {-1.0}, 2, input, out, 0.001, 0.9));
    EXPECT_TRUE(out.empty());
}

namespace {

VUNE_WAVEFORM blont_test_ramp(float end)
{
    VUNE_WAVEFORM ramp;
    ramp.add_point(0.0f, 0.0f);
    ramp.add_point(end, 1.0f);
    ramp.set_transition(VUNE_TRANSITION_FALLING);
    return ramp;
}

struct BLONT_TEST_ANSWER {
    bool found = false;
    int order = 0;
    VUNE_WAVEFORM output;
};

// The ladder (its far capacitor set to `far_farads`) built anew in
// `circuit`, answering `input`.
BLONT_TEST_ANSWER blont_test_answer(BLONT_CIRCUIT& circuit, double far_farads, const VUNE_WAVEFORM& input)
{
    circuit.clear();
    BLONT_ELEMENT* far = blont_test_ladder(circuit);
    circuit.change_value(far, far_farads);
    BLONT_TEST_ANSWER answer;
    answer.found = circuit.get_pwl_response(far, 4, input, answer.output, 0.9);
    answer.order = circuit.get_last_order();
    return answer;
}

} // namespace

// A circuit that keeps its responses answers bit for bit as one that does
// not: again for a repeat (taken from the store), and anew for a changed
// value or input.
TEST(BlontCircuit, KeptResponsesAnswerAsComputedOnes)
{
    BLONT_CIRCUIT plain;
    BLONT_CIRCUIT keeping;
    keeping.set_response_reuse(true);
    struct CASE {
        double far_farads;
        VUNE_WAVEFORM input;
        std::uint64_t reused_after;
    };
    const CASE cases[] = {
        {15e-15, blont_test_ramp(20e-12f), 0},
        {15e-15, blont_test_ramp(20e-12f), 1}, // a repeat
        {25e-15, blont_test_ramp(20e-12f), 1}, // another load: other moments
        {15e-15, blont_test_ramp(35e-12f), 1}, // the first net's model, another input
        {15e-15, blont_test_step(), 1},
        {15e-15, blont_test_ramp(35e-12f), 2},
    };
    for (const CASE& c : cases) {
        const BLONT_TEST_ANSWER expected = blont_test_answer(plain, c.far_farads, c.input);
        const BLONT_TEST_ANSWER got = blont_test_answer(keeping, c.far_farads, c.input);
        ASSERT_TRUE(expected.found);
        EXPECT_EQ(got.found, expected.found);
        EXPECT_EQ(got.order, expected.order);
        EXPECT_EQ(got.output.points(), expected.output.points());
        EXPECT_EQ(got.output.get_transition(), expected.output.get_transition());
        EXPECT_EQ(keeping.get_reused_responses(), c.reused_after);
    }
    EXPECT_EQ(plain.get_reused_responses(), 0u);
    // Switched off, nothing is taken from a store.
    keeping.set_response_reuse(false);
    blont_test_answer(keeping, 15e-15, blont_test_ramp(20e-12f));
    EXPECT_EQ(keeping.get_reused_responses(), 2u);
}
