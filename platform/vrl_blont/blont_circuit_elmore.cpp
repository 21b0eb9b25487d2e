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
    return -moments(2)[1][static_cast<std::size_t>(capacitor->m_node1)];
}

bool BLONT_CONVOLUTION::get_pwl_response(const std::vector<double>& poles, const std::vector<double>& residues,
                                         int count, const VUNE_WAVEFORM& input, VUNE_WAVEFORM& output,
                                         double tolerance, double min_level) const
{
    output.clear();
    if (input.empty() || count < 0 || static_cast<std::size_t>(count) > poles.size() ||
        static_cast<std::size_t>(count) > residues.size() || !(m_time_step > 0.0))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!(poles[static_cast<std::size_t>(i)] < 0.0)) return false;
    }
    const auto& points = input.points();
    const double t0 = points.front().first;
    const double v0 = points.front().second;
    // The input as slope changes and jumps at its points.
    struct KINK {
        double time, slope, jump;
    };
    std::vector<KINK> kinks;
    double slope = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double dt = static_cast<double>(points[i + 1].first) - points[i].first;
        const double dv = static_cast<double>(points[i + 1].second) - points[i].second;
        const double next = dt > 0.0 ? dv / dt : 0.0;
        kinks.push_back({points[i].first - t0, next - slope, dt > 0.0 ? 0.0 : dv});
        slope = next;
    }
    kinks.push_back({points.back().first - t0, -slope, 0.0});
    auto step = [&](double t) {
        double s = 1.0;
        for (int i = 0; i < count; ++i) s += residues[static_cast<std::size_t>(i)] * std::exp(poles[static_cast<std::size_t>(i)] * t);
        return s;
    };
    auto ramp = [&](double t) {
        double r = t;
        for (int i = 0; i < count; ++i) {
            const double p = poles[static_cast<std::size_t>(i)];
            r += residues[static_cast<std::size_t>(i)] * (std::exp(p * t) - 1.0) / p;
        }
        return r;
    };
    const double final_value = points.back().second;
    const double input_end = points.back().first - t0;
    output.add_point(static_cast<float>(t0), static_cast<float>(v0));
    const long max_steps = static_cast<long>(std::min(m_max_time / m_time_step, 1.0e6)) + 1;
    for (long i = 1; i <= max_steps; ++i) {
        const double t = static_cast<double>(i) * m_time_step;
        double v = v0;
        for (const KINK& k : kinks) {
            if (t > k.time) v += k.slope * ramp(t - k.time) + k.jump * step(t - k.time);
        }
        output.add_point(static_cast<float>(t0 + t), static_cast<float>(v));
        if (t >= input_end && v >= min_level && std::fabs(final_value - v) <= tolerance) break;
    }
    output.set_transition(input.get_transition());
    return true;
}
