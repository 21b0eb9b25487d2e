/*
 * Checks that waveforms keep their times and slews through building, fitting, straightening and
 * conversion, and that releasing one empties it. Most cases make a ramp or a sampled curve with a
 * known slew or time constant, run one operation on it and read the half-swing time, slew or
 * voltages back. Times are in seconds, with tolerances of fractions of a picosecond.
 */
#include "vrl_vune/vune_waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

TEST(VuneWaveform, RampsHaveTheSlewTheyWereMadeWith)
{
    struct CASE {
        bool exponential;
        VUNE_TRANSITION transition;
    };
    for (const CASE c : {CASE{false, VUNE_TRANSITION_RISING}, CASE{false, VUNE_TRANSITION_FALLING},
                         CASE{true, VUNE_TRANSITION_RISING}, CASE{true, VUNE_TRANSITION_FALLING}}) {
        VUNE_WAVEFORM w;
        if (c.exponential) w.set_exponential_waveform(0.9, 40e-12, c.transition, 0.3, 0.7);
        else w.set_linear_waveform(0.9, 40e-12, c.transition);
        EXPECT_EQ(w.get_transition(), c.transition);
        // The slew is scaled to the full swing: a 40 ps linear ramp crosses 20 to 80 percent in 24
        // ps, and 24 / 0.6 gives 40 ps again.
        const double slew = w.get_vune_slew(0.9, c.exponential ? 0.3 : 0.2, c.exponential ? 0.7 : 0.8);
        EXPECT_NEAR(slew, 40e-12, 0.2e-12) << c.exponential << " " << c.transition;
    }
    // With zero slew the half-swing crossing lies at time 0, while a waveform without points
    // answers -1, so the two cannot be confused.
    VUNE_WAVEFORM flat;
    flat.set_linear_waveform(1.0, 0.0, VUNE_TRANSITION_RISING);
    EXPECT_DOUBLE_EQ(flat.interpolate_time(0.5, true), 0.0);
    EXPECT_DOUBLE_EQ(VUNE_WAVEFORM().get_vune_slew(1.0, 0.2, 0.8), -1.0);
}

TEST(VuneWaveform, ExponentialFitGivesTheTimeConstantFirst)
{
    VUNE_WAVEFORM w;
    const double tau = 12e-12, start = 5e-12;
    // 401 samples 0.25 ps apart cover 100 ps, over eight time constants, so the curve ends within
    // 0.03 percent of 0.8 V.
    for (int i = 0; i <= 400; ++i) {
        const double t = i * 0.25e-12;
        w.add_point(static_cast<float>(start + t), static_cast<float>(0.8 * (1.0 - std::exp(-t / tau))));
    }
    w.set_transition(VUNE_TRANSITION_RISING);
    std::vector<double> fit;
    ASSERT_TRUE(w.fit_exponential_to_uniform_values(0.8f, fit));
    ASSERT_EQ(fit.size(), 2u);
    EXPECT_NEAR(fit[0], tau, 0.05e-12);
    EXPECT_NEAR(fit[1], start, 0.05e-12);
    VUNE_WAVEFORM half;
    half.set_linear_waveform(0.8, 10e-12, VUNE_TRANSITION_RISING);
    // One point at the starting level is left, so there is no rise to fit.
    half.resize(1);
    EXPECT_FALSE(half.fit_exponential_to_uniform_values(0.8f, fit)) << "a waveform that never rises";
}

TEST(VuneWaveform, LinearizingKeepsTheHalfSwingTimeAndTheSlew)
{
    for (const bool exponential : {false, true}) {
        VUNE_WAVEFORM w;
        w.set_exponential_waveform(1.0, 30e-12, VUNE_TRANSITION_FALLING, 0.2, 0.8);
        // The shift by 7 ps moves the half-swing time away from where a new ramp would put it, so
        // a straightening that lost the offset would fail.
        for (std::size_t i = 0; i < w.size(); ++i) w.set_point(i, w.get_point(i).first + 7e-12f, w.get_point(i).second);
        const double middle = w.interpolate_time(0.5, false);
        w.linearize_waveform(1.0, exponential, 0.2, 0.8);
        EXPECT_EQ(w.size() == 2, !exponential);
        EXPECT_NEAR(w.interpolate_time(0.5, false), middle, 0.05e-12);
        EXPECT_NEAR(w.get_vune_slew(1.0, 0.2, 0.8), 30e-12, 0.3e-12);
    }
}

TEST(VuneWaveform, InterconnectFormRoundTripsBothTransitions)
{
    for (const VUNE_TRANSITION transition : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
        VUNE_WAVEFORM w;
        w.set_linear_waveform(0.85, 20e-12, transition);
        w.convert_waveform_to_blont_pwl(0.85);
        EXPECT_NEAR(w.get_point(0).second, 0.0, 1e-6) << "the normalised form always rises";
        EXPECT_NEAR(w.get_point(1).second, 1.0, 1e-6);
        w.convert_blont_pwl_to_waveform(transition, 0.85);
        VUNE_WAVEFORM again;
        again.set_linear_waveform(0.85, 20e-12, transition);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR(w.get_point(i).second, again.get_point(i).second, 1e-6);
        EXPECT_EQ(w.get_transition(), transition);
    }
}

TEST(VuneWaveform, DumpAndRelease)
{
    VUNE_WAVEFORM w;
    w.set_linear_waveform(1.0, 2e-12, VUNE_TRANSITION_RISING);
    std::ostringstream out;
    w.dump(out);
    EXPECT_EQ(out.str(), "0 0\n2e-12 1\n");
    // Unlike the std::vector call of this name, it also drops the points.
    w.shrink_to_fit();
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(w.points().capacity(), 0u);
}

} // namespace
