/*
 * Builds, measures and converts piecewise-linear waveforms in place, and thins sampled ones while
 * they are recorded. Measuring rests on the search for the first crossing of a level: the slew,
 * the exponential fit and the replacement by a ramp take their times from it and give up on a
 * negative one. The stored transition decides the direction of that search, so it must match the
 * points before anything is measured. The thinner writes into a waveform it only points to: start
 * comes first, then samples in rising time, then finish.
 */
#include "vrl_vune/vune_waveform.h"

#include "kfm_msg/msg_internal_error.h"

#include <cmath>
#include <ostream>

namespace {

const char* const VUNE_WAVEFORM_SOURCE = "platform/vrl_vune/vune_waveform";

} // namespace

const double VUNE_WAVEFORM::s_default_low_limit = 0.2;
const double VUNE_WAVEFORM::s_default_high_limit = 0.8;

void VUNE_WAVEFORM::shrink_to_fit()
{
    // Swapping with an empty temporary releases the storage when the temporary dies; clear would
    // keep the capacity.
    std::vector<POINT>().swap(m_points);
}

void VUNE_WAVEFORM::set_point(std::size_t index, float time, float voltage)
{
    if (index >= m_points.size())
        MSG_INTERNAL_ERROR::report("index < m_points.size()", "VUNE", VUNE_WAVEFORM_SOURCE, __LINE__);
    m_points[index] = {time, voltage};
}

const VUNE_WAVEFORM::POINT& VUNE_WAVEFORM::get_point(std::size_t index) const
{
    if (index >= m_points.size())
        MSG_INTERNAL_ERROR::report("index < m_points.size()", "VUNE", VUNE_WAVEFORM_SOURCE, __LINE__);
    return m_points[index];
}

void VUNE_WAVEFORM::set_linear_waveform(double full_swing, double slew, VUNE_TRANSITION transition)
{
    const bool rising = transition == VUNE_TRANSITION_RISING;
    m_points.assign({{0.0f, rising ? 0.0f : static_cast<float>(full_swing)},
                     {static_cast<float>(slew), rising ? static_cast<float>(full_swing) : 0.0f}});
    m_transition = transition;
}

void VUNE_WAVEFORM::set_exponential_waveform(double full_swing, double slew, VUNE_TRANSITION transition,
                                             double low, double high)
{
    if (!(low > 0.0 && high < 1.0 && low < high))
        MSG_INTERNAL_ERROR::report("0 < low < high < 1", "VUNE", VUNE_WAVEFORM_SOURCE, __LINE__);
    // Between the fractions low and high an exponential takes
    // tau * ln((1 - low) / (1 - high)); the slew is that over (high - low).
    const double tau = slew * (high - low) / std::log((1.0 - low) / (1.0 - high));
    const bool rising = transition == VUNE_TRANSITION_RISING;
    // The time at which 0.1 % of the swing remains, about 6.91 tau. With low 0.2 and high 0.8, tau
    // is 0.6 / ln 4 = 0.433 slews, so sampling ends near 2.99 slews.
    const double end = -std::log(1.0e-3) * tau;
    const int points = 40;
    m_points.clear();
    m_points.reserve(points + 1);
    for (int i = 0; i <= points; ++i) {
        // Denser where the waveform moves fastest.
        const double x = static_cast<double>(i) / points;
        // The square makes the first interval 1/1600 of the whole time and the last 79/1600.
        const double t = end * x * x;
        // With a slew of 0, tau and t are both 0; dividing by 1 instead avoids 0 / 0.
        const double fraction = 1.0 - std::exp(-t / (tau > 0.0 ? tau : 1.0));
        const double v = rising ? fraction : 1.0 - fraction;
        m_points.emplace_back(static_cast<float>(t), static_cast<float>(v * full_swing));
    }
    m_transition = transition;
}

double VUNE_WAVEFORM::interpolate_time(double level, bool rising_edge) const
{
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const double v = m_points[i].second;
        const bool passed = rising_edge ? v >= level : v <= level;
        if (!passed) continue;
        // The waveform starts at or past the level, so there is no earlier segment to interpolate
        // on.
        if (i == 0) return m_points[0].first;
        const double v0 = m_points[i - 1].second;
        const double t0 = m_points[i - 1].first;
        const double t1 = m_points[i].first;
        if (v == v0) return t1;
        // For points (0, 0) and (100 ps, 1 V), level 0.2 V gives 20 ps.
        return t0 + (level - v0) / (v - v0) * (t1 - t0);
    }
    return -1.0;
}

double VUNE_WAVEFORM::get_vune_slew(double supply, double low, double high) const
{
    if (m_points.size() < 2 || !(high > low)) return -1.0;
    const bool rising = m_transition != VUNE_TRANSITION_FALLING;
    // A falling waveform reaches the high level first; ordering the levels this way keeps t2 - t1
    // from being negative on a monotonic edge.
    const double first = rising ? low : high;
    const double second = rising ? high : low;
    const double t1 = interpolate_time(first * supply, rising);
    const double t2 = interpolate_time(second * supply, rising);
    if (t1 < 0.0 || t2 < 0.0) return -1.0;
    // A 100 ps ramp passes 0.2 and 0.8 at 20 ps and 80 ps: 60 ps / 0.6 = 100 ps.
    return (t2 - t1) / (high - low);
}

bool VUNE_WAVEFORM::fit_exponential_to_uniform_values(float supply, std::vector<double>& fit) const
{
    const bool rising = m_transition != VUNE_TRANSITION_FALLING;
    const int levels = 10;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < levels; ++i) {
        const double fraction =
            s_default_low_limit + (s_default_high_limit - s_default_low_limit) * i / (levels - 1);
        // The fraction is the completed part of the swing, so the falling level is mirrored: 0.2
        // done means 0.8 of the supply left. One x then serves both directions.
        const double t = interpolate_time((rising ? fraction : 1.0 - fraction) * supply, rising);
        if (t < 0.0) return false;
        // t = t0 + tau * x with x = -ln(1 - fraction): a straight line.
        const double x = -std::log(1.0 - fraction);
        sx += x;
        sy += t;
        sxx += x * x;
        sxy += x * t;
    }
    const double n = levels;
    const double denominator = n * sxx - sx * sx;
    if (denominator == 0.0) return false;
    // Least-squares slope of t over x, which is tau; the intercept below is t0.
    const double tau = (n * sxy - sx * sy) / denominator;
    fit.assign({tau, (sy - tau * sx) / n});
    return true;
}

void VUNE_WAVEFORM::linearize_waveform(double supply, bool exponential, double low, double high)
{
    // The slew and the middle must be measured before the setters below overwrite the points.
    const double slew = get_vune_slew(supply, low, high);
    const bool rising = m_transition != VUNE_TRANSITION_FALLING;
    const double middle = interpolate_time(0.5 * supply, rising);
    if (slew < 0.0 || middle < 0.0) return;
    // An unset transition becomes rising here, as it was measured, because the setters treat
    // everything except rising as falling.
    const VUNE_TRANSITION transition = rising ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING;
    double shift = 0.0;
    if (exponential) {
        set_exponential_waveform(supply, slew, transition, low, high);
        // The half-supply crossing is read back from the sampled points, so the shift matches what
        // interpolate_time will later find.
        shift = middle - interpolate_time(0.5 * supply, rising);
    } else {
        set_linear_waveform(supply, slew, transition);
        // A linear ramp from time 0 crosses half the supply at half its slew. With slew 100 ps and
        // middle 300 ps the shift is 250 ps, and the ramp runs from 250 ps to 350 ps.
        shift = middle - 0.5 * slew;
    }
    for (POINT& point : m_points) point.first = static_cast<float>(point.first + shift);
}

void VUNE_WAVEFORM::convert_waveform_to_blont_pwl(double supply)
{
    const bool rising = m_transition != VUNE_TRANSITION_FALLING;
    for (POINT& point : m_points) {
        // A supply of zero or less gives fraction 0 rather than a division by zero.
        const double fraction = supply > 0.0 ? point.second / supply : 0.0;
        point.second = static_cast<float>(rising ? fraction : 1.0 - fraction);
    }
    // The normalised form rises, whatever the transition it came from: its
    // slews and crossings are measured on a rising edge.
    m_transition = VUNE_TRANSITION_RISING;
}

// The normalised form no longer tells which transition it came from, so the caller must give it. A
// value of 0.25 at a 1.8 V supply becomes 0.45 V when rising and 1.35 V when falling.
void VUNE_WAVEFORM::convert_blont_pwl_to_waveform(VUNE_TRANSITION transition, double supply)
{
    const bool rising = transition != VUNE_TRANSITION_FALLING;
    for (POINT& point : m_points) {
        point.second = static_cast<float>((rising ? point.second : 1.0 - point.second) * supply);
    }
    m_transition = transition;
}

void VUNE_WAVEFORM::dump(std::ostream& out) const
{
    for (const POINT& point : m_points) out << point.first << ' ' << point.second << '\n';
}

void VUNE_WAVEFORM_THINNER::start(VUNE_WAVEFORM* out, double tolerance, double t, double v)
{
    m_out = out;
    m_tolerance = tolerance;
    m_has_last = false;
    m_out->clear();
    keep(t, v);
}

// Holds back the newest sample until the next one shows whether it is needed. Each t must be later
// than the last kept time, as the slopes divide by the difference.
void VUNE_WAVEFORM_THINNER::add(double t, double v)
{
    double inverse = 1.0 / (t - m_kept_t);
    double low = (v - m_tolerance - m_kept_v) * inverse, high = (v + m_tolerance - m_kept_v) * inverse;
    // No single slope fits all samples since the kept point, so the previous sample is kept and
    // the bounds restart from it. With tolerance 0.1 and (0, 0) kept, sample (1, 0) allows slopes
    // -0.1 to 0.1 and (2, 1) needs 0.45 to 0.55; (1, 0) is kept, and the new bounds are 0.9 to
    // 1.1.
    if (m_has_last && std::max(low, m_low) > std::min(high, m_high)) {
        keep(m_last_t, m_last_v);
        inverse = 1.0 / (t - m_kept_t);
        low = (v - m_tolerance - m_kept_v) * inverse;
        high = (v + m_tolerance - m_kept_v) * inverse;
    }
    // After a keep, m_has_last is false, so the bounds start afresh instead of narrowing the old
    // ones.
    m_low = m_has_last ? std::max(low, m_low) : low;
    m_high = m_has_last ? std::min(high, m_high) : high;
    m_last_t = t;
    m_last_v = v;
    m_has_last = true;
}

void VUNE_WAVEFORM_THINNER::finish()
{
    // Writes the sample still held back, without which the waveform would end early. A second call
    // adds nothing, because keep clears the flag.
    if (m_has_last) keep(m_last_t, m_last_v);
}

void VUNE_WAVEFORM_THINNER::keep(double t, double v)
{
    m_out->add_point(static_cast<float>(t), static_cast<float>(v));
    // The unrounded values stay the origin of the following slopes; only the output is narrowed to
    // float.
    m_kept_t = t;
    m_kept_v = v;
    m_has_last = false;
}
