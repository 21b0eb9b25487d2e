/*
 * Keeps the waves launched into both ends of a line and reads them back one delay later. After
 * start has set the steady state, sources gives the two port sources for a time and accept adds a
 * sample once a step is final. Samples must arrive in time order, since reading searches them by
 * halving.
 */
#include "vrl_werbo/werbo_tline.h"

#include <algorithm>

namespace {
double value(const auto& s, int channel)
{
    return channel == 0 ? s.w1 : s.w2;
}
}  // namespace

void WERBO_TLINE_STATE::start(double v1, double i1, double v2, double i2)
{
    m_history.clear();
    m_first = 0;
    // One sample is enough: waves returns the first sample for any earlier time, which stands for
    // the steady state.
    m_history.push_back({0.0, v1 + m_z0 * i1, v2 + m_z0 * i2, false});
}

double WERBO_TLINE_STATE::secant(std::size_t a, int channel) const
{
    const double dt = m_history[a + 1].t - m_history[a].t;
    // Two samples at one time give slope 0, not a division by zero.
    return dt > 0.0 ? (value(m_history[a + 1], channel) - value(m_history[a], channel)) / dt : 0.0;
}

// Derivative at sample i for the interval starting at sample interval: the
// weighted harmonic mean of the neighbouring secants, 0 at a local extreme
// (Fritsch-Carlson); at a corner sample, the interval's own secant.
double WERBO_TLINE_STATE::slope(std::size_t i, std::size_t interval, int channel) const
{
    const std::size_t last = m_history.size() - 1;
    if (m_history[i].corner || i == 0 || i == last) return secant(interval, channel);
    const double d0 = secant(i - 1, channel), d1 = secant(i, channel);
    if (d0 * d1 <= 0.0) return 0.0;
    const double h0 = m_history[i].t - m_history[i - 1].t, h1 = m_history[i + 1].t - m_history[i].t;
    const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
    // With equal spacing h both weights are 3h, so secants 1 and 3 give 6 / (3 + 1) = 1.5, closer
    // to the flatter side than the plain mean of 2.
    return (w0 + w1) / (w0 / d0 + w1 / d1);
}

void WERBO_TLINE_STATE::waves(double t, double& w1, double& w2) const
{
    const SAMPLE& front = m_history[m_first];
    const SAMPLE& back = m_history.back();
    // Also guarantees a sample on either side of t for the search below.
    if (t <= front.t || t >= back.t) {
        const SAMPLE& s = t <= front.t ? front : back;
        w1 = s.w1;
        w2 = s.w2;
        return;
    }
    const auto begin = m_history.begin() + static_cast<long>(m_first);
    // Finds the first sample later than t, so the one before it is at or before t and h is above
    // zero.
    const auto it = std::upper_bound(begin, m_history.end(), t, [](double x, const SAMPLE& s) { return x < s.t; });
    const std::size_t hi = static_cast<std::size_t>(it - m_history.begin());
    const std::size_t lo = hi - 1;
    const SAMPLE& a = m_history[lo];
    const SAMPLE& b = m_history[hi];
    const double h = b.t - a.t;
    const double s = (t - a.t) / h;
    const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
    const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
    // Both slopes are asked for interval lo, so a corner at either end takes the secant of this
    // side. Between two corners the curve is a straight line.
    w1 = h00 * a.w1 + h10 * h * slope(lo, lo, 0) + h01 * b.w1 + h11 * h * slope(hi, lo, 0);
    w2 = h00 * a.w2 + h10 * h * slope(lo, lo, 1) + h01 * b.w2 + h11 * h * slope(hi, lo, 1);
}

void WERBO_TLINE_STATE::sources(double t, double& e1, double& e2) const
{
    double w1 = 0.0, w2 = 0.0;
    waves(t - m_delay, w1, w2);
    e1 = w2;
    e2 = w1;
}

void WERBO_TLINE_STATE::accept(double t, double v1, double i1, double v2, double i2, bool corner)
{
    m_history.push_back({t, v1 + m_z0 * i1, v2 + m_z0 * i2, corner});
    // Keep two samples at or before t - delay (slopes need a neighbour).
    const double oldest = t - m_delay;
    while (m_first + 2 < m_history.size() && m_history[m_first + 2].t <= oldest) ++m_first;
    // Old samples are erased only once they are more than half of the list, so fewer are moved
    // than dropped.
    if (m_first > 4096 && m_first * 2 > m_history.size()) {
        m_history.erase(m_history.begin(), m_history.begin() + static_cast<long>(m_first));
        m_first = 0;
    }
}
