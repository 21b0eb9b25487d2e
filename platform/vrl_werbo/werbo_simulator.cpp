/*
 * Runs operating-point, transient and DC-sweep analyses, each on a circuit object built for that
 * call from the checked netlist. An operating point solved for the first two is stored in the
 * netlist, where a later transient can pick it up as its start; a sweep stores none. Transient and
 * sweep results pass through a recorder, which is finished on success and on a failed solve alike,
 * so that measurements see the points reached. Failures found here go through fail, which keeps
 * the message and hands back the code.
 */
#include "vrl_werbo/werbo_simulator.h"

#include "vrl_werbo/werbo_circuit.h"
#include "vrl_werbo/werbo_dc_analysis.h"
#include "vrl_werbo/werbo_element.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_recorder.h"
#include "vrl_werbo/werbo_transient.h"
#include "kfm_msg/msg_debug.h"

#include <cmath>
#include <cstdio>

namespace {

// Keeps the point in two forms: the raw solution vector, which simulate can start from, and the
// voltages by node index, with ground left at 0.
void keep_operating_point(WERBO_WAVSIM_NETLIST& netlist, const WERBO_CIRCUIT& circuit, const Eigen::VectorXd& x)
{
    std::vector<double> voltages(static_cast<size_t>(netlist.get_number_of_nodes()), 0.0);
    for (int n = 1; n < netlist.get_number_of_nodes(); ++n)
        voltages[static_cast<size_t>(n)] = circuit.node_voltage(x, n);
    netlist.set_operating_point(std::vector<double>(x.data(), x.data() + x.size()), std::move(voltages));
}

}  // namespace

const char* werbo_error_code_name(int code)
{
    switch (code) {
    case WERBO_OK: return "OK";
    case WERBO_SINGULAR_MATRIX: return "singular matrix";
    case WERBO_NODE_VOLTAGE_OUT_OF_RANGE: return "node voltage out of range";
    case WERBO_TIMESTEP_TOO_SMALL: return "time step too small";
    case WERBO_DC_FAILURE: return "DC failure";
    default: return "unknown error";
    }
}

WERBO_WAVSIM_SIMULATOR::WERBO_WAVSIM_SIMULATOR() = default;
WERBO_WAVSIM_SIMULATOR::~WERBO_WAVSIM_SIMULATOR() = default;

t_werbo_error_code WERBO_WAVSIM_SIMULATOR::fail(t_werbo_error_code code, const std::string& message)
{
    // A later success does not clear this text, so callers have to go by the returned code and not
    // by the message.
    m_error = message;
    msg_local_debug("WERBO", 2, "%s: %s", werbo_error_code_name(code), message.c_str());
    return code;
}

bool WERBO_WAVSIM_SIMULATOR::check_netlist(const WERBO_WAVSIM_NETLIST* netlist)
{
    if (netlist == nullptr) {
        fail(WERBO_DC_FAILURE, "No netlist to simulate");
        return false;
    }
    if (!netlist->get_build_errors().empty()) {
        // Only the first build error is quoted, along with the total count.
        fail(WERBO_DC_FAILURE, "The netlist has " + std::to_string(netlist->get_build_errors().size()) +
                                   " rejected element(s), the first: " + netlist->get_build_errors().front());
        return false;
    }
    return true;
}

t_werbo_error_code WERBO_WAVSIM_SIMULATOR::run_op_point_analysis(WERBO_WAVSIM_NETLIST* netlist, double voltage,
                                                                 bool use_convergence_aids)
{
    if (!check_netlist(netlist)) return WERBO_DC_FAILURE;
    WERBO_CIRCUIT circuit(*netlist);
    WERBO_DC_ANALYSIS dc(circuit);
    Eigen::VectorXd x = Eigen::VectorXd::Zero(circuit.size());
    std::string message;
    t_werbo_error_code code = dc.solve(x, WERBO_LOAD(), use_convergence_aids, message);
    // The netlist's kept point is replaced only once both the solve and the range check succeed;
    // after a failure the earlier point is still there.
    if (code == WERBO_OK) code = dc.check_range(x, werbo_voltage_limit(circuit, voltage), message);
    if (code != WERBO_OK) return fail(code, message);
    keep_operating_point(*netlist, circuit, x);
    return WERBO_OK;
}

t_werbo_error_code WERBO_WAVSIM_SIMULATOR::simulate(WERBO_WAVSIM_NETLIST* netlist,
                                                    WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                                                    WERBO_MEASUREMENT_SET* measurements, double end_time,
                                                    bool compute_op_point, double reltol, double op_point_voltage,
                                                    int method, bool verbose)
{
    // Reset ahead of the checks, so a call that is turned down reports 0 steps and not those of
    // the run before.
    m_accepted = m_rejected = 0;
    if (!check_netlist(netlist)) return WERBO_DC_FAILURE;
    // Written as a negated comparison so that NaN is refused along with 0 and negative times.
    if (!(end_time > 0.0) || !std::isfinite(end_time))
        return fail(WERBO_TIMESTEP_TOO_SMALL, "The end time must be above 0");
    if (method < WERBO_METHOD_TRAPEZOIDAL || method > WERBO_METHOD_BACKWARD_EULER)
        return fail(WERBO_DC_FAILURE, "Unknown simulation method " + std::to_string(method));
    // An unusable tolerance is replaced and not reported: 0, a negative value, infinity or NaN all
    // become 1e-3.
    if (!(reltol > 0.0) || !std::isfinite(reltol)) reltol = 1e-3;

    WERBO_CIRCUIT circuit(*netlist);
    WERBO_DC_ANALYSIS dc(circuit);
    const double limit = werbo_voltage_limit(circuit, op_point_voltage);
    std::string message;
    Eigen::VectorXd x;
    const std::vector<double>& kept = netlist->get_operating_point_solution();
    // The kept solution serves as the start only if it has one value per unknown of this circuit.
    // With none kept, or one of another length, the point is solved afresh even though the caller
    // did not ask for it.
    if (!compute_op_point && static_cast<int>(kept.size()) == circuit.size()) {
        x = Eigen::Map<const Eigen::VectorXd>(kept.data(), circuit.size());
    } else {
        x = Eigen::VectorXd::Zero(circuit.size());
        t_werbo_error_code code = dc.solve(x, WERBO_LOAD(), true, message);
        if (code == WERBO_OK) code = dc.check_range(x, limit, message);
        if (code != WERBO_OK) return fail(code, message);
        keep_operating_point(*netlist, circuit, x);
    }

    WERBO_RECORDER recorder(circuit, waveforms, measurements, false);
    WERBO_TRANSIENT_OPTIONS options;
    options.end_time = end_time;
    options.reltol = reltol;
    options.method = method;
    options.voltage_limit = limit;
    WERBO_TRANSIENT transient(circuit, options);
    const t_werbo_error_code code = transient.run(x, recorder, message);
    // Runs before the code is looked at, so that the measurements are evaluated on a partial run
    // too.
    recorder.finish();
    m_accepted = transient.accepted_steps();
    m_rejected = transient.rejected_steps();
    if (verbose)
        msg_local_debug("WERBO", 2, "Transient to %g s: %d steps accepted, %d rejected, %s", end_time, m_accepted,
                        m_rejected, werbo_error_code_name(code));
    return code == WERBO_OK ? WERBO_OK : fail(code, message);
}

t_werbo_error_code WERBO_WAVSIM_SIMULATOR::run_dc_sweep_analysis(WERBO_WAVSIM_NETLIST* netlist,
                                                                 const std::string& source, double start,
                                                                 double stop, double step,
                                                                 WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                                                                 WERBO_MEASUREMENT_SET* measurements)
{
    if (!check_netlist(netlist)) return WERBO_DC_FAILURE;
    const int element = netlist->find_element(source);
    if (element < 0 || (netlist->get_element(element).type != WERBO_DEVICE_VOLTAGE_SOURCE &&
                        netlist->get_element(element).type != WERBO_DEVICE_CURRENT_SOURCE))
        return fail(WERBO_DC_FAILURE, "No independent source named '" + source + "' to sweep");
    // The number of steps as a real value. A step of 0 makes it infinite or NaN and a step in the
    // wrong direction makes it negative, and both are refused; start equal to stop with a nonzero
    // step gives 0, a sweep of one point. Above 1e7 steps the sweep is refused as well.
    const double span = (stop - start) / step;
    if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(span) || span < -1e-9 || span > 1e7)
        return fail(WERBO_DC_FAILURE, "The sweep from start to stop by step is empty or endless");
    // The small addition saves the last point from rounding: 0 to 0.3 by 0.1 divides to just under
    // 3, which floor alone would turn into 2. With it the result is 3, hence 4 points.
    const long points = static_cast<long>(std::floor(span + 1e-7)) + 1;

    WERBO_CIRCUIT circuit(*netlist);
    WERBO_DC_ANALYSIS dc(circuit);
    WERBO_RECORDER recorder(circuit, waveforms, measurements, true);
    // The larger magnitude of the two ends sets the scale, so a sweep from -5 to 3 uses 5.
    const double limit = werbo_voltage_limit(circuit, std::max(std::fabs(start), std::fabs(stop)));
    // x lives outside the loop, so each solve is handed the solution of the point before it.
    Eigen::VectorXd x = Eigen::VectorXd::Zero(circuit.size());
    WERBO_LOAD load;
    // The swept value travels in the load, and the source in the netlist is not rewritten.
    load.override_element = element;
    std::string message;
    for (long k = 0; k < points; ++k) {
        // Computed from k and not by repeated addition, so rounding errors do not pile up along
        // the sweep.
        load.override_value = start + static_cast<double>(k) * step;
        t_werbo_error_code code = dc.solve(x, load, true, message);
        if (code == WERBO_OK) code = dc.check_range(x, limit, message);
        if (code != WERBO_OK) {
            recorder.finish();
            char at[64];
            // snprintf cuts the text to the buffer, so a long source name shortens the suffix and
            // cannot overrun it.
            std::snprintf(at, sizeof at, " (%s = %g)", source.c_str(), load.override_value);
            return fail(code, message + at);
        }
        recorder.record(load.override_value, x, load);
    }
    recorder.finish();
    return WERBO_OK;
}
