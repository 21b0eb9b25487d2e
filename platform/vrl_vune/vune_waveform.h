#pragma once
// Piecewise-linear waveforms of the delay engine: points of (time in
// seconds, voltage in volts) and the transition they describe.
//
// A waveform's slew is its full-swing ramp time: the time it takes between
// two fractions of the supply, divided by the difference of the fractions
// (a linear ramp from 0 to the supply in s seconds has slew s).
//
// The interconnect engine (platform/vrl_blont) works on a normalised form:
// every transition becomes a rise from 0 to 1 (a falling waveform is
// mirrored), voltages are fractions of the supply. The conversions below
// turn a waveform into that form and back in place.
#include <cstddef>
#include <iosfwd>
#include <utility>
#include <vector>

enum VUNE_TRANSITION : int {
    VUNE_TRANSITION_NONE = 0,
    VUNE_TRANSITION_FALLING = 24,
    VUNE_TRANSITION_RISING = 32,
};

class VUNE_WAVEFORM {
public:
    using POINT = std::pair<float, float>;

    // The fractions of the supply between which slews are measured.
    static const double s_default_low_limit;
    static const double s_default_high_limit;

    void resize(std::size_t points) { m_points.resize(points); }
    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }
    void clear() { m_points.clear(); }
    // Frees the storage of the points too.
    void shrink_to_fit();
    // An index outside the waveform is an internal error.
    void set_point(std::size_t index, float time, float voltage);
    const POINT& get_point(std::size_t index) const;
    void add_point(float time, float voltage) { m_points.emplace_back(time, voltage); }
    void reserve(std::size_t points) { m_points.reserve(points); }
    const std::vector<POINT>& points() const { return m_points; }
    VUNE_TRANSITION get_transition() const { return m_transition; }
    void set_transition(VUNE_TRANSITION transition) { m_transition = transition; }

    // A ramp from 0 (rising; the supply when falling) to the other rail,
    // starting at time 0 and lasting `slew` seconds.
    void set_linear_waveform(double full_swing, double slew, VUNE_TRANSITION transition);
    // An exponential approach to the other rail whose slew, measured between
    // the fractions low and high, is `slew`; it starts at time 0 and is
    // sampled until 99.9 % of the swing.
    void set_exponential_waveform(double full_swing, double slew, VUNE_TRANSITION transition, double low,
                                  double high);

    // The first time the waveform passes `level` (volts, or a fraction in
    // the normalised form) in the direction of `rising_edge`, linearly
    // interpolated; -1 when it never does.
    double interpolate_time(double level, bool rising_edge) const;
    // The slew between the fractions low and high of the supply, in the
    // direction of the waveform's transition; -1 when it does not pass both.
    double get_vune_slew(double supply, double low, double high) const;
    // Fits supply * (1 - exp(-(t - t0) / tau)) (mirrored when falling) to
    // the times at which the waveform passes ten equally spaced levels
    // between the default limits. fit[0] = tau, fit[1] = t0. False (fit
    // untouched) when the waveform does not pass them.
    bool fit_exponential_to_uniform_values(float supply, std::vector<double>& fit) const;
    // Replaces the waveform by a ramp (exponential when `exponential`) of the
    // same slew between low and high, crossing half the supply at the same
    // time. A waveform without a slew is left as it is.
    void linearize_waveform(double supply, bool exponential, double low, double high);

    // To the normalised form, which is marked rising; back to volts of the
    // given transition.
    void convert_waveform_to_blont_pwl(double supply);
    void convert_blont_pwl_to_waveform(VUNE_TRANSITION transition, double supply);

    // One "time voltage" line per point.
    void dump(std::ostream& out) const;

private:
    std::vector<POINT> m_points;
    VUNE_TRANSITION m_transition = VUNE_TRANSITION_NONE;
};

// Records a sampled waveform thinned to the points that matter: a sample is
// dropped while one straight line from the last kept point passes within the
// tolerance of every sample since (the bounds of that line's slope narrow
// with each sample; when they cross, the sample before is kept).
class VUNE_WAVEFORM_THINNER {
public:
    // Clears `out` and records its first point.
    void start(VUNE_WAVEFORM* out, double tolerance, double t, double v);
    void add(double t, double v);
    // Keeps the last sample.
    void finish();

private:
    void keep(double t, double v);
    VUNE_WAVEFORM* m_out = nullptr;
    double m_tolerance = 0.0;
    double m_kept_t = 0.0, m_kept_v = 0.0;
    double m_last_t = 0.0, m_last_v = 0.0;
    bool m_has_last = false;
    double m_low = 0.0, m_high = 0.0;
};
