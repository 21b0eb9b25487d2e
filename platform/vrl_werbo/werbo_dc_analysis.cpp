/*
 * Finds a DC solution by Newton iteration from the caller's start point, then by two fallback
 * sequences that start from zero and carry each converged solution into the next solve. The solves
 * run on trial vectors, so x changes only on success. attempt runs each of them and keeps in
 * m_singular whether the latest one met a singular matrix, which solve reads to choose its error.
 * The range check is a separate step for the caller to run on a solution.
 */
#include "vrl_werbo/werbo_dc_analysis.h"

#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int k_iterations = 200;
constexpr double k_reltol = 1e-6;
constexpr double k_voltage_step = 2.0;
}  // namespace

// The 1 V floor keeps the limit at 50 V or more; voltage -3 with a largest source level of 5 gives
// 250 V.
double werbo_voltage_limit(const WERBO_CIRCUIT& circuit, double voltage)
{
    return 50.0 * std::max({1.0, std::fabs(voltage), circuit.largest_source_level()});
}

WERBO_NEWTON_RESULT WERBO_DC_ANALYSIS::attempt(Eigen::VectorXd& x, const WERBO_LOAD& load)
{
    const WERBO_NEWTON_RESULT r = m_circuit.newton(x, load, k_iterations, k_reltol, k_voltage_step);
    m_singular = r == WERBO_NEWTON_RESULT::SINGULAR;
    return r;
}

bool WERBO_DC_ANALYSIS::gmin_stepping(Eigen::VectorXd& x, const WERBO_LOAD& load)
{
    Eigen::VectorXd trial = Eigen::VectorXd::Zero(m_circuit.size());
    WERBO_LOAD stepped = load;
    // Each smaller gmin starts from the solution of the one before, and the solve after the loop
    // uses load as given, so the stepped gmin does not stay in the result.
    for (double gmin = 1e-2; gmin > 1e-13; gmin /= 10.0) {
        stepped.gmin = gmin;
        if (attempt(trial, stepped) != WERBO_NEWTON_RESULT::CONVERGED) return false;
    }
    if (attempt(trial, load) != WERBO_NEWTON_RESULT::CONVERGED) return false;
    x = trial;
    return true;
}

bool WERBO_DC_ANALYSIS::source_stepping(Eigen::VectorXd& x, const WERBO_LOAD& load)
{
    Eigen::VectorXd good = Eigen::VectorXd::Zero(m_circuit.size());
    WERBO_LOAD stepped = load;
    double scale = 0.0, step = 0.1;
    while (scale < 1.0) {
        // If each step converges, scale runs 0.1, 0.25, 0.475, 0.8125, 1; the min makes the last
        // solve land exactly on full sources.
        const double next = std::min(1.0, scale + step);
        stepped.source_scale = load.source_scale * next;
        Eigen::VectorXd trial = good;
        if (attempt(trial, stepped) == WERBO_NEWTON_RESULT::CONVERGED) {
            good = trial;
            scale = next;
            step = std::min(step * 1.5, 0.5);
        } else {
            // The retry starts again from good with a quarter of the step; seven failures in a row
            // from the start shrink 0.1 to about 6e-6 and give up.
            step /= 4.0;
            if (step < 1e-5) return false;
        }
    }
    x = good;
    return true;
}

t_werbo_error_code WERBO_DC_ANALYSIS::solve(Eigen::VectorXd& x, const WERBO_LOAD& load, bool aids,
                                           std::string& message)
{
    Eigen::VectorXd trial = x;
    const WERBO_NEWTON_RESULT first = attempt(trial, load);
    if (first == WERBO_NEWTON_RESULT::CONVERGED) {
        x = trial;
        return WERBO_OK;
    }
    // In a linear circuit the matrix does not depend on x, and both aids end by solving the full
    // load again, so stepping would meet the same singular matrix.
    const bool structural = first == WERBO_NEWTON_RESULT::SINGULAR && m_circuit.is_linear();
    if (!structural && aids && (gmin_stepping(x, load) || source_stepping(x, load))) return WERBO_OK;
    if (first == WERBO_NEWTON_RESULT::SINGULAR || m_singular) {
        const std::string node = m_circuit.singular_hint();
        message = "Singular matrix in the operating point";
        if (!node.empty()) message += ": node " + node + " has no connection";
        else message += " (a floating node or a loop of voltage sources and inductors)";
        return WERBO_SINGULAR_MATRIX;
    }
    message = "The operating point did not converge";
    message += aids ? " (also with gmin and source stepping)" : "";
    return WERBO_DC_FAILURE;
}

t_werbo_error_code WERBO_DC_ANALYSIS::check_range(const Eigen::VectorXd& x, double limit, std::string& message) const
{
    const WERBO_WAVSIM_NETLIST& netlist = m_circuit.netlist();
    // Node 0 is ground and is skipped; the first node beyond the limit is the one reported.
    for (int n = 1; n < netlist.get_number_of_nodes(); ++n) {
        const double v = m_circuit.node_voltage(x, n);
        if (std::fabs(v) > limit) {
            char values[96];
            std::snprintf(values, sizeof values, " is %g V, beyond the limit of %g V", v, limit);
            message = "Voltage of node " + netlist.node_token(n) + values;
            return WERBO_NODE_VOLTAGE_OUT_OF_RANGE;
        }
    }
    return WERBO_OK;
}
