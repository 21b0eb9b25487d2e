/*
 * Simulates a driver at every point of a fixed slew and load grid, then answers delay, slew and
 * waveform queries from the stored results. Building stores each output as a normalised rising
 * shape timed from the input's half swing, which lets one shape be moved, stretched and turned
 * back into volts for a nearby query. Queries first look for the grid cell; with none, or with an
 * empty table, they run the engine directly. Building writes the entries without a lock, so it has
 * to finish before the first query.
 */
#include "vrl_vune/vune_nldm_table.h"

#include "kfm_msg/msg_internal_error.h"
#include "kfm_put/put_hand_off.h"
#include "vrl_vune/vune_engine.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace {

std::vector<double> vune_geometric_axis(double first, double last, int count)
{
    std::vector<double> axis;
    // Equal ratios between neighbours: the load axis spans a factor of 5000 in 15 steps, about
    // 1.76 each. `count` must be at least 2, or the exponent divides by zero.
    for (int i = 0; i < count; ++i) axis.push_back(first * std::pow(last / first, static_cast<double>(i) / (count - 1)));
    return axis;
}

} // namespace

const std::vector<double>& VUNE_NLDM_TABLE::get_slew_axis()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // all tables share it.
    static const std::vector<double> axis = vune_geometric_axis(1.0e-12, 2.0e-9, 18);
    return axis;
}

const std::vector<double>& VUNE_NLDM_TABLE::get_load_axis()
{
    static const std::vector<double> axis = vune_geometric_axis(0.2e-15, 1.0e-12, 16);
    return axis;
}

void VUNE_NLDM_TABLE::build(const VUNE_ENGINE& engine, short switch_model, VUNE_TRANSITION transition, double supply)
{
    const std::vector<double>& slews = get_slew_axis();
    const std::vector<double>& loads = get_load_axis();
    const bool inverting = engine.get_driver_unateness(switch_model) == 1;
    const bool input_rising = transition == VUNE_TRANSITION_RISING;
    // The output rises when exactly one of the two flags is set: a rising input through a
    // non-inverting switch, or a falling input through an inverting one.
    m_output_transition = input_rising != inverting ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING;
    m_supply = supply;
    // Sized before the parallel loop, so the vector never moves while threads write, and each task
    // touches only its own entry.
    m_entries.assign(slews.size() * loads.size(), ENTRY());
    // The grid's points are independent simulations. They run in parallel,
    // isolated from other work: while a table is built, every thread that
    // needs it waits for it, and a thread building it must not take up
    // (through work stealing) a task that waits for this same table.
    const auto point = [&](std::size_t n) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        // Undoes the row layout entry() uses, slew index times number of loads plus load index.
        // With 16 loads, point 35 is slew 2 and load 3.
        const std::size_t i = n / loads.size();
            const std::size_t j = n % loads.size();
        ENTRY& e = m_entries[n];
        VUNE_PI_MODEL pi;
        pi.c_near = loads[j];
        engine.evaluate_driver_delay(switch_model, supply, pi, transition, slews[i], e.value, &e.shape);
        e.shape.convert_waveform_to_blont_pwl(supply);
        // Time from the input ramp's half-swing crossing.
        const float shift = static_cast<float>(0.5 * slews[i]);
        // The ramp starts at 0 and crosses half swing at half its slew, so a 100 ps ramp moves
        // every point 50 ps earlier.
        for (std::size_t k = 0; k < e.shape.size(); ++k) {
            const auto p = e.shape.get_point(k);
            e.shape.set_point(k, p.first - shift, p.second);
        }
    };
    tbb::this_task_arena::isolate([&] {
        const PUT_PARALLEL_HAND_OFF hand_off;
        tbb::parallel_for(std::size_t(0), m_entries.size(), point);
    });
}

std::size_t VUNE_NLDM_TABLE::get_bytes() const
{
    // Capacities are counted rather than sizes, because reserved but unused storage takes memory
    // too.
    std::size_t bytes = sizeof(*this) + m_entries.capacity() * sizeof(ENTRY);
    for (const ENTRY& e : m_entries) bytes += e.shape.points().capacity() * sizeof(VUNE_WAVEFORM::POINT);
    return bytes;
}

bool VUNE_NLDM_TABLE::locate(double input_slew, double load, std::size_t& i, std::size_t& j, double& u,
                             double& w) const
{
    const std::vector<double>& slews = get_slew_axis();
    const std::vector<double>& loads = get_load_axis();
    // The grid's edges belong to the grid; anything beyond them is refused rather than
    // extrapolated.
    if (m_entries.empty() || input_slew < slews.front() || input_slew > slews.back() || load < loads.front() ||
        load > loads.back()) {
        return false;
    }
    i = static_cast<std::size_t>(std::upper_bound(slews.begin(), slews.end(), input_slew) - slews.begin());
    j = static_cast<std::size_t>(std::upper_bound(loads.begin(), loads.end(), load) - loads.begin());
    // Clamped so that both i and i + 1 are valid. On the last of 18 slews upper_bound gives 18,
    // which becomes cell 16 with u = 1; on the first it gives 1, which becomes cell 0 with u = 0.
    i = std::min(std::max<std::size_t>(i, 1), slews.size() - 1) - 1;
    j = std::min(std::max<std::size_t>(j, 1), loads.size() - 1) - 1;
    u = (input_slew - slews[i]) / (slews[i + 1] - slews[i]);
    w = (load - loads[j]) / (loads[j + 1] - loads[j]);
    return true;
}

// Inside the grid only the pi model's total capacitance counts, while outside it the engine gets
// the whole pi model. `info` has to name the switch model, transition and supply the table was
// built with, or answers would jump at the grid's edge.
VUNE_DELAY_SLEW VUNE_NLDM_TABLE::interpolate(double input_slew, const VUNE_PI_MODEL& pi,
                                             const VUNE_NLDM_DRIVER_INFO& info) const
{
    std::size_t i = 0, j = 0;
    double u = 0.0, w = 0.0;
    VUNE_DELAY_SLEW result;
    if (!locate(input_slew, pi.total_cap(), i, j, u, w)) {
        if (info.engine == nullptr)
            MSG_INTERNAL_ERROR::report("info.engine != nullptr", "VUNE", "platform/vrl_vune/vune_nldm_table", __LINE__);
        info.engine->evaluate_driver_delay(info.switch_model, info.supply, pi, info.transition, input_slew, result,
                                           nullptr);
        return result;
    }
    // Bilinear weights that add up to 1: u = 0.25 and w = 0.5 give 0.375, 0.125, 0.375 and 0.125
    // in the order written.
    const auto blend = [&](double VUNE_DELAY_SLEW::*field) {
        return (1 - u) * (1 - w) * (entry(i, j).value.*field) + u * (1 - w) * (entry(i + 1, j).value.*field) +
               (1 - u) * w * (entry(i, j + 1).value.*field) + u * w * (entry(i + 1, j + 1).value.*field);
    };
    result.delay = blend(&VUNE_DELAY_SLEW::delay);
    result.slew = blend(&VUNE_DELAY_SLEW::slew);
    return result;
}

VUNE_DELAY_SLEW VUNE_NLDM_TABLE::waveform_query(double input_slew, const VUNE_PI_MODEL& pi,
                                                const VUNE_NLDM_DRIVER_INFO& info, VUNE_WAVEFORM& output,
                                                bool stretch) const
{
    std::size_t i = 0, j = 0;
    double u = 0.0, w = 0.0;
    if (!locate(input_slew, pi.total_cap(), i, j, u, w)) {
        VUNE_DELAY_SLEW result;
        if (info.engine == nullptr)
            MSG_INTERNAL_ERROR::report("info.engine != nullptr", "VUNE", "platform/vrl_vune/vune_nldm_table", __LINE__);
        info.engine->evaluate_driver_delay(info.switch_model, info.supply, pi, info.transition, input_slew, result,
                                           &output);
        return result;
    }
    // The same arguments find the same cell again, so this call does not reach the engine.
    const VUNE_DELAY_SLEW result = interpolate(input_slew, pi, info);
    // Shapes are taken from one corner of the cell, not blended; a tie at 0.5 goes to the higher
    // index.
    const ENTRY& nearest = entry(u < 0.5 ? i : i + 1, w < 0.5 ? j : j + 1);
    const VUNE_WAVEFORM& shape = nearest.shape;
    // The shape's own half-swing time, then a linear map of time around it.
    const double middle = shape.interpolate_time(0.5, true);
    // An interpolated slew of 60 ps over a stored 40 ps gives 1.5, so a point 10 ps after the
    // middle lands 15 ps after the target. A stored slew of zero leaves the shape unstretched
    // instead of dividing by it.
    const double scale = stretch && nearest.value.slew > 0.0 ? result.slew / nearest.value.slew : 1.0;
    // Delay counts from the input's half swing: a 100 ps ramp and a 30 ps delay put the output's
    // middle at 80 ps.
    const double target = 0.5 * input_slew + result.delay;
    output.clear();
    for (const auto& p : shape.points()) {
        output.add_point(static_cast<float>(target + (p.first - middle) * scale), p.second);
    }
    // The points are still the normalised rising shape; this needs the direction and supply kept
    // by build().
    output.convert_blont_pwl_to_waveform(m_output_transition, m_supply);
    return result;
}

VUNE_DELAY_SLEW VUNE_NLDM_TABLE::interpolate(double input_slew, const VUNE_PI_MODEL& pi,
                                             const VUNE_NLDM_DRIVER_INFO& info, VUNE_WAVEFORM& output) const
{
    return waveform_query(input_slew, pi, info, output, true);
}

// The returned slew is still the interpolated one, so inside the grid it can differ from the slew
// of the waveform itself.
VUNE_DELAY_SLEW VUNE_NLDM_TABLE::interpolate_quantized(double input_slew, const VUNE_PI_MODEL& pi,
                                                       const VUNE_NLDM_DRIVER_INFO& info,
                                                       VUNE_WAVEFORM& output) const
{
    return waveform_query(input_slew, pi, info, output, false);
}
