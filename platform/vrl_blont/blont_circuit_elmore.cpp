/*
 * Answers element values and Elmore delays from a circuit, and samples the response of a pole and
 * residue model to a piecewise-linear input. The delay is read from the circuit's voltage moments,
 * so it follows changed element values. The convolution checks the model, picks one even step from
 * the slowest pole and the input's length, then alternates between advancing one state per pole
 * and reading the output. Both halves share a cursor into the input points that only moves
 * forward, so times must be visited in rising order.
 */
#include "vrl_blont/blont_circuit.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <cmath>

double BLONT_CIRCUIT::get_value(const BLONT_ELEMENT* element) const
{
    if (element == nullptr)
        MSG_INTERNAL_ERROR::report("element", "BLONT", "platform/vrl_blont/blont_circuit_elmore", __LINE__);
    return element->m_value;
}

double BLONT_CIRCUIT::get_elmore_delay(const BLONT_ELEMENT* capacitor)
{
    if (capacitor == nullptr || capacitor->m_kind != BLONT_ELEMENT::CAPACITOR)
        MSG_INTERNAL_ERROR::report("capacitor", "BLONT", "platform/vrl_blont/blont_circuit_elmore", __LINE__);
    refresh();
    if (!m_tree.in_tree(capacitor->m_node1)) return 0.0;
    // The first voltage moment is the negated Elmore delay, hence the sign; index 1 needs two
    // moments. Four 250 ohm segments loaded with 10, 10, 10 and 15 fF give 250 * (45 + 35 + 25 +
    // 15) fF = 30 ps at the far end.
    return -moments(2)[1][static_cast<std::size_t>(capacitor->m_node1)];
}

bool BLONT_CONVOLUTION::get_pwl_response(const std::vector<double>& poles, const std::vector<double>& residues,
                                         int count, const VUNE_WAVEFORM& input, VUNE_WAVEFORM& output,
                                         double tolerance, double min_level) const
{
    output.clear();
    if (input.empty() || count < 0 || static_cast<std::size_t>(count) > poles.size() ||
        static_cast<std::size_t>(count) > residues.size() || !(m_time_step > 0.0) || !(m_max_time > 0.0))
        return false;
    const std::size_t modes = static_cast<std::size_t>(count);
    double slowest = 0.0, weight = 0.0, direct = 1.0;
    for (std::size_t i = 0; i < modes; ++i) {
        // The negated comparison rejects a NaN pole as well as zero and positive ones.
        if (!(poles[i] < 0.0) || !std::isfinite(poles[i]) || !std::isfinite(residues[i])) return false;
        slowest = std::max(slowest, -1.0 / poles[i]);
        weight += std::fabs(residues[i]);
        direct += residues[i];
    }
    const auto& points = input.points();
    const double t0 = points.front().first;
    const double v0 = points.front().second;
    const double final_value = points.back().second;
    const double input_end = static_cast<double>(points.back().first) - t0;
    // The response has settled some time constants of its slowest mode
    // after the input ends. The samples that max_time holds at time_step
    // apart cover that span; a slower response gets as many wider samples,
    // so that it always settles.
    const double settle = slowest * (std::log(std::max(weight, 1.0) / std::max(tolerance, 1e-12)) + 1.0);
    const double budget = std::max(1.0, std::floor(m_max_time / m_time_step));
    // With 5 ps steps over 5 ns the budget is about 1000 samples. A single 40 ns mode of residue
    // -1 at tolerance 0.001 settles in 40 * (ln 1000 + 1), about 316 ns, so the step widens to
    // about 0.32 ns.
    const double step = std::max(m_time_step, (input_end + settle) / budget);
    const long max_steps = static_cast<long>(std::min(4.0 * budget, 1.0e6)) + 16;

    // The modes z' = p z + k p u, held at rest at the first input value;
    // the output is (1 + sum k) u + sum z. Over a stretch where the input
    // is linear each mode advances in closed form.
    std::vector<double> z(modes), decay(modes);
    for (std::size_t i = 0; i < modes; ++i) {
        // At rest z' = 0 gives z = -k u, which makes the first output equal v0.
        z[i] = -residues[i] * v0;
        decay[i] = std::exp(poles[i] * step);
    }
    std::size_t segment = 0; // the input points around the present time
    const auto advance = [&](double from, double to) {
        while (from < to) {
            // Segments ending at or before the present time are skipped, zero-width ones included,
            // so a jump acts at once and each pass has a positive length.
            while (segment + 1 < points.size() && static_cast<double>(points[segment + 1].first) - t0 <= from)
                ++segment;
            double u = final_value, slope = 0.0, until = to;
            if (segment + 1 < points.size()) {
                const double a = static_cast<double>(points[segment].first) - t0;
                const double b = static_cast<double>(points[segment + 1].first) - t0;
                const double span = b - a;
                slope = span > 0.0 ? (static_cast<double>(points[segment + 1].second) - points[segment].second) / span
                                   : 0.0;
                u = points[segment].second + slope * (from - a);
                until = std::min(to, b);
            }
            const double h = until - from;
            // The stored decay holds for a full step only; a stretch cut by an input point or
            // altered by rounding needs its own exponential.
            const bool whole = h == step;
            for (std::size_t i = 0; i < modes; ++i) {
                const double p = poles[i];
                const double e = whole ? decay[i] : std::exp(p * h);
                z[i] = e * z[i] + residues[i] * ((e - 1.0) * u + slope * (e - 1.0 - p * h) / p);
            }
            from = until;
        }
    };
    // Relies on the cursor that advance has just left, so it must be asked for the same end time.
    const auto input_at = [&](double t) {
        if (segment + 1 >= points.size()) return final_value;
        const double a = static_cast<double>(points[segment].first) - t0;
        const double b = static_cast<double>(points[segment + 1].first) - t0;
        if (t >= b) return static_cast<double>(points[segment + 1].second);
        return b > a ? points[segment].second + (points[segment + 1].second - points[segment].second) * (t - a) / (b - a)
                     : static_cast<double>(points[segment + 1].second);
    };
    output.reserve(static_cast<std::size_t>(std::min<double>(budget, static_cast<double>(max_steps))) + 2);
    output.add_point(static_cast<float>(t0), static_cast<float>(v0));
    double t = 0.0;
    for (long i = 1; i <= max_steps; ++i) {
        // Multiplying instead of adding keeps rounding errors from piling up.
        const double next = static_cast<double>(i) * step;
        advance(t, next);
        t = next;
        double v = direct * input_at(t);
        for (std::size_t m = 0; m < modes; ++m) v += z[m];
        output.add_point(static_cast<float>(t0 + t), static_cast<float>(v));
        if (t >= input_end && v >= min_level && std::fabs(final_value - v) <= tolerance) break;
    }
    output.set_transition(input.get_transition());
    return true;
}
