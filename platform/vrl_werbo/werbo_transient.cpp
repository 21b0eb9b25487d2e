/*
 * Integrates a circuit from its operating point to the end time with a step size that adapts to
 * the waveform. Each round limits the step by windows and breakpoints, predicts the new point from
 * the history, and solves it with Newton starting from that prediction. The distance between
 * prediction and solution then accepts or rejects the step and sets the next size. A rejected
 * round changes only the step, so the next one starts again from the same time.
 */
#include "vrl_werbo/werbo_transient.h"

#include "vrl_werbo/werbo_dc_analysis.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Absolute part of the voltage tolerance; it keeps the divisor above zero when both voltages are
// 0.
constexpr double k_vntol = 1e-6;
constexpr int k_newton_iterations = 40;
// Counts rounds of the loop, rejected ones included.
constexpr long k_step_limit = 20000000;

// The last one to three accepted points, newest at index 0. Their times must differ, because
// predict divides by the gaps.
struct HISTORY {
    double t[3] = {0.0, 0.0, 0.0};
    Eigen::VectorXd x[3];
    int count = 0;

    void reset(double time, const Eigen::VectorXd& value)
    {
        t[0] = time;
        x[0] = value;
        // The count alone decides what is used; old vectors stay behind as storage.
        count = 1;
    }
    void push(double time, const Eigen::VectorXd& value)
    {
        // Rotate the vectors so that the oldest one's storage takes the new point.
        t[2] = t[1];
        t[1] = t[0];
        t[0] = time;
        x[2].swap(x[1]);
        x[1].swap(x[0]);
        x[0] = value;
        count = std::min(count + 1, 3);
    }
    // Polynomial through the kept points (up to order).
    void predict(double at, int order, Eigen::VectorXd& out) const
    {
        // Fewer points than the order needs lower the degree; a single point predicts a constant.
        const int n = std::min(count, order + 1);
        if (n <= 1) {
            out = x[0];
        } else if (n == 2) {
            // Points 5 at time 2 and 3 at time 1, asked for time 4, give f = 2 and 5 + 2 * 2 = 9.
            const double f = (at - t[0]) / (t[0] - t[1]);
            out = x[0] + f * (x[0] - x[1]);
        } else {
            // Lagrange weights: each is 1 at its own time and 0 at the other two.
            const double l0 = (at - t[1]) * (at - t[2]) / ((t[0] - t[1]) * (t[0] - t[2]));
            const double l1 = (at - t[0]) * (at - t[2]) / ((t[1] - t[0]) * (t[1] - t[2]));
            const double l2 = (at - t[0]) * (at - t[1]) / ((t[2] - t[0]) * (t[2] - t[1]));
            out = l0 * x[0] + l1 * x[1] + l2 * x[2];
        }
    }
};

std::string at_time(const std::string& what, double t)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " at time %g s", t);
    return what + buf;
}

constexpr size_t k_most_corners = 5000;

// Corners that lines carry to their other ends become breakpoints as well;
// reflections between lines multiply them, so their number is capped.
void add_arrivals(WERBO_CIRCUIT& circuit, std::vector<double>& corners, size_t next, double hmin, double end)
{
    std::vector<double> arrivals;
    circuit.take_arrivals(arrivals);
    for (double a : arrivals) {
        if (a >= end || corners.size() >= k_most_corners) continue;
        // Searches from next on, so an insertion does not shift the corners already passed and the
        // caller's position stays valid.
        const auto it = std::lower_bound(corners.begin() + static_cast<long>(next), corners.end(), a);
        // An arrival this close to a corner is dropped, here for the corner after it and below for
        // the one before, as the step between them would be shorter than hmin.
        if (it != corners.end() && *it - a < hmin) continue;
        if (it != corners.begin() + static_cast<long>(next) && a - *(it - 1) < hmin) continue;
        corners.insert(it, a);
    }
}

}  // namespace

double WERBO_TRANSIENT::error_ratio(const Eigen::VectorXd& x, const Eigen::VectorXd& predicted) const
{
    // The corrector's distance from the polynomial predictor: it grows with
    // the next derivative of the waveform, so it bounds the integration
    // error and the error of reading the waveform linearly between points.
    double ratio = 0.0;
    // The reference node has no unknown, hence the minus one. Unknowns after the node voltages do
    // not influence the step size.
    const int nodes = m_circuit.netlist().get_number_of_nodes() - 1;
    for (int i = 0; i < nodes; ++i) {
        const double error = std::fabs(x[i] - predicted[i]);
        // With reltol 1e-3, a solution of 1 V and a prediction of 0.999 V the tolerance is
        // 1.001e-3, so the ratio is about 0.999 and just passes.
        const double tol = m_options.reltol * std::max(std::fabs(x[i]), std::fabs(predicted[i])) + k_vntol;
        ratio = std::max(ratio, error / tol);
    }
    return ratio;
}

t_werbo_error_code WERBO_TRANSIENT::run(const Eigen::VectorXd& op, WERBO_RECORDER& recorder, std::string& message)
{
    const double end = m_options.end_time;
    std::vector<double> corners;
    std::vector<WERBO_EDGE_WINDOW> windows;
    m_circuit.collect_breakpoints(end, corners, windows);
    // Window starts inside the run. A step that would cross one is cut to end there, so that the
    // window's own limit applies from its beginning.
    std::vector<double> soft;
    for (const WERBO_EDGE_WINDOW& w : windows)
        if (w.from > 0.0 && w.from < end) soft.push_back(w.from);
    std::sort(soft.begin(), soft.end());

    // All limits scale with the run: for an end of 1e-6 s, hmax is at most 2e-8, hmin 1e-18 and
    // restart 1e-10.
    double hmax = end / 50.0;
    if (m_circuit.largest_step() > 0.0) hmax = std::min(hmax, m_circuit.largest_step());
    const double hmin = end * 1e-12;
    const double restart = end * 1e-4;
    const bool euler_only = m_options.method == WERBO_METHOD_BACKWARD_EULER;

    m_circuit.start_transient(op);
    WERBO_LOAD load;
    load.transient = true;
    recorder.record(0.0, op, load);

    const WERBO_DC_ANALYSIS range(m_circuit);
    HISTORY history;
    history.reset(0.0, op);
    Eigen::VectorXd x = op, predicted, x_new;
    double t = 0.0, h = std::min(hmax, restart), h_previous = 0.0;
    bool first_order = true;
    size_t corner = 0, soft_point = 0;
    // Stops a hair before the end, by the same fraction as hmin, so that a rest left by rounding
    // does not become a step that is too small.
    for (long steps = 0; t < end * (1.0 - 1e-12); ++steps) {
        if (steps > k_step_limit) {
            message = at_time("Too many time steps", t);
            return WERBO_TIMESTEP_TOO_SMALL;
        }
        while (corner < corners.size() && corners[corner] <= t + hmin) ++corner;
        while (soft_point < soft.size() && soft[soft_point] <= t + hmin) ++soft_point;
        double limit = hmax;
        for (const WERBO_EDGE_WINDOW& w : windows)
            if (t < w.to && t + h > w.from) limit = std::min(limit, w.max_step);
        h = std::min(h, limit);
        bool at_corner = false;
        if (corner < corners.size() && t + h >= corners[corner]) {
            // The step ends on the corner, so no step integrates across a kink in the waveform.
            h = corners[corner] - t;
            at_corner = true;
        }
        if (soft_point < soft.size() && t + h > soft[soft_point]) h = soft[soft_point] - t;
        if (t + h > end) h = end - t;
        // Repeated rejections end here too, since each one shrinks h while t stands still.
        if (h < hmin) {
            message = at_time("Time step too small", t);
            return WERBO_TIMESTEP_TOO_SMALL;
        }

        const double t_new = t + h;
        // The first step after the start or a corner is backward Euler, because the history then
        // holds a single point.
        const bool euler = first_order || euler_only;
        m_circuit.set_step(m_options.method, euler, h, h_previous);
        history.predict(t_new, euler ? 1 : 2, predicted);
        x_new = predicted;
        load.time = t_new;
        const WERBO_NEWTON_RESULT r = m_circuit.newton(x_new, load, k_newton_iterations, m_options.reltol, 0.0);
        if (r == WERBO_NEWTON_RESULT::SINGULAR) {
            message = at_time("Singular matrix", t_new);
            return WERBO_SINGULAR_MATRIX;
        }
        if (r == WERBO_NEWTON_RESULT::FAILED) {
            ++m_rejected;
            // Nothing has been accepted yet, so a shorter step with a closer prediction is tried
            // from the same point.
            h /= 8.0;
            continue;
        }
        double grow = 2.0;
        // The predictor needs one point more than its order before its distance means anything.
        // With a second-order method the first two steps after a restart therefore pass without
        // this check.
        const int needed = euler ? 2 : 3;
        if (history.count >= needed) {
            const double ratio = error_ratio(x_new, predicted);
            const double order = euler ? 2.0 : 3.0;
            // The error is taken to grow with this power of h: ratio 8 at order 3 gives 0.9 * 0.5
            // = 0.45, so the step is retried at 45 percent.
            const double factor = ratio > 0.0 ? 0.9 * std::pow(ratio, -1.0 / order) : 2.0;
            if (ratio > 1.0) {
                ++m_rejected;
                h *= std::max(0.2, factor);
                continue;
            }
            // An accepted step is never followed by a smaller one on this ground: ratio 1 gives
            // 0.9, raised to 1.
            grow = std::clamp(factor, 1.0, 2.0);
        }

        ++m_accepted;
        m_circuit.accept_step(t_new, x_new, at_corner);
        add_arrivals(m_circuit, corners, corner, hmin, end);
        const t_werbo_error_code code = range.check_range(x_new, m_options.voltage_limit, message);
        if (code != WERBO_OK) {
            message = at_time(message, t_new);
            // The point that broke the limit is recorded as well, so the waveform shows it.
            recorder.record(t_new, x_new, load);
            return code;
        }
        recorder.record(t_new, x_new, load);
        t = t_new;
        x = x_new;
        h_previous = h;
        if (at_corner) {
            // Points from before the corner would mislead the predictor, so the history starts
            // anew here.
            history.reset(t, x);
            first_order = true;
            // The step that reached the corner may have been cut very short, hence the floor of
            // ten times hmin.
            h = std::max(hmin * 10.0, std::min(h, restart));
        } else {
            history.push(t, x);
            first_order = false;
            // May exceed hmax; the next round cuts it back.
            h *= grow;
        }
    }
    return WERBO_OK;
}
