/*
 * Evaluates source shapes over time and gives the terminal and value counts of the primitive
 * element types. A wave reads its four numbers in p according to shape, or passes the time on to a
 * shared table for PWL. Besides the value, a wave can report the times a time-stepping caller
 * should not step over, the step its tanh edge needs, and a bound on its magnitude. The count
 * functions are the common source for sizing devices and for reading their values during
 * expansion.
 */
#include "vrl_werbo/werbo_element.h"

#include <algorithm>
#include <cmath>

double WERBO_PWL_TABLE::value_at(double at) const
{
    if (x.empty()) return 0.0;
    if (at <= x.front()) return y.front();
    if (at >= x.back()) return y.back();
    // The end checks above leave a time strictly inside the table, so both neighbours exist. With
    // x 0, 1, 3 and y 0, 10, 20, time 2 gives hi 2, lo 1, f 0.5 and the value 15.
    const auto it = std::upper_bound(x.begin(), x.end(), at);
    const size_t hi = static_cast<size_t>(it - x.begin());
    const size_t lo = hi - 1;
    const double span = x[hi] - x[lo];
    const double f = span > 0.0 ? (at - x[lo]) / span : 1.0;
    return y[lo] + f * (y[hi] - y[lo]);
}

double WERBO_WAVE::value_at(double t) const
{
    switch (shape) {
    case WERBO_WAVE_TANH:
        return p[0] + p[3] * std::tanh(p[1] * (t - p[2]));
    case WERBO_WAVE_RAMP:
        // The ramp goes from p[0] to p[1], starting at p[2] and lasting p[3]: with 0, 5, 1, 2 the
        // value at time 2 is 2.5. A duration of 0 or less makes a jump just after p[2] and avoids
        // the division.
        if (t <= p[2]) return p[0];
        if (p[3] <= 0.0 || t >= p[2] + p[3]) return p[1];
        return p[0] + (p[1] - p[0]) * (t - p[2]) / p[3];
    case WERBO_WAVE_PWL:
        return table ? table->value_at(t) : 0.0;
    default:
        return p[0];
    }
}

void WERBO_WAVE::add_breakpoints(double end, std::vector<double>& out) const
{
    // Times are appended without sorting or removing duplicates; a ramp of zero duration adds its
    // start twice.
    auto add = [&](double t) {
        if (t > 0.0 && t < end) out.push_back(t);
    };
    if (shape == WERBO_WAVE_RAMP) {
        add(p[2]);
        add(p[2] + std::max(p[3], 0.0));
    } else if (shape == WERBO_WAVE_PWL && table) {
        for (double t : table->x) add(t);
    } else if (shape == WERBO_WAVE_TANH) {
        double from = 0.0, to = 0.0, step = 0.0;
        // A tanh has no corner, so the start of its edge window is given instead, where smaller
        // steps become necessary.
        if (edge_window(from, to, step)) add(from);
    }
}

bool WERBO_WAVE::edge_window(double& from, double& to, double& max_step) const
{
    if (shape != WERBO_WAVE_TANH || p[1] == 0.0 || p[3] == 0.0) return false;
    // tanh is within 0.1 percent of its final level four widths from the centre. A slope p[1] of
    // 1e12 gives a width of 1e-12, a window of 8e-12 and a step of 0.25e-12, or 32 steps across
    // the edge.
    const double width = 1.0 / std::fabs(p[1]);
    from = p[2] - 4.0 * width;
    to = p[2] + 4.0 * width;
    max_step = 0.25 * width;
    return true;
}

double WERBO_WAVE::largest_level() const
{
    switch (shape) {
    case WERBO_WAVE_TANH:
        // An upper bound, as tanh stays between -1 and 1.
        return std::fabs(p[0]) + std::fabs(p[3]);
    case WERBO_WAVE_RAMP:
        return std::max(std::fabs(p[0]), std::fabs(p[1]));
    case WERBO_WAVE_PWL: {
        double m = 0.0;
        if (table)
            for (double v : table->y) m = std::max(m, std::fabs(v));
        return m;
    }
    default:
        return std::fabs(p[0]);
    }
}

int werbo_element_terminal_count(int type)
{
    switch (type) {
    case WERBO_DEVICE_RESISTOR:
    case WERBO_DEVICE_CAPACITOR:
    case WERBO_DEVICE_INDUCTOR:
    case WERBO_DEVICE_VOLTAGE_SOURCE:
    case WERBO_DEVICE_CURRENT_SOURCE:
        return 2;
    case WERBO_DEVICE_TRANSMISSION_LINE:
        return 3;
    case WERBO_DEVICE_VCVS:
    case WERBO_DEVICE_VCCS:
    case WERBO_DEVICE_TANH_VCCS:
    case WERBO_DEVICE_PRODUCT_VCCS:
    case WERBO_DEVICE_SWITCH:
        return 4;
    default:
        return 0;
    }
}

int werbo_element_value_count(int type)
{
    switch (type) {
    case WERBO_DEVICE_RESISTOR:
    case WERBO_DEVICE_CAPACITOR:
    case WERBO_DEVICE_INDUCTOR:
    case WERBO_DEVICE_VCVS:
    case WERBO_DEVICE_VCCS:
    case WERBO_DEVICE_PRODUCT_VCCS:
        return 1;
    case WERBO_DEVICE_TANH_VCCS:
    case WERBO_DEVICE_SWITCH:
    case WERBO_DEVICE_TRANSMISSION_LINE:
        return 4;
    // Independent sources also get 0 here, because their numbers live in the wave and are counted
    // by werbo_wave_parameter_count.
    default:
        return 0;
    }
}

const char* werbo_device_type_name(int type)
{
    switch (type) {
    case WERBO_DEVICE_VOLTAGE_SOURCE: return "voltage source";
    case WERBO_DEVICE_RESISTOR: return "resistor";
    case WERBO_DEVICE_CAPACITOR: return "capacitor";
    case WERBO_DEVICE_INDUCTOR: return "inductor";
    case WERBO_DEVICE_CURRENT_SOURCE: return "current source";
    case WERBO_DEVICE_VCVS: return "voltage-controlled voltage source";
    case WERBO_DEVICE_VCCS: return "voltage-controlled current source";
    case WERBO_DEVICE_TANH_VCCS: return "tanh current source";
    case WERBO_DEVICE_PRODUCT_VCCS: return "product current source";
    case WERBO_DEVICE_SWITCH: return "switch";
    case WERBO_DEVICE_SUBCIRCUIT: return "sub-circuit instance";
    case WERBO_DEVICE_TRANSMISSION_LINE: return "transmission line";
    default: return "invalid device";
    }
}
