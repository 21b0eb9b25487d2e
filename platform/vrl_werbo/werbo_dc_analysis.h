#pragma once
// Operating points: Newton iteration from a start point, and when that fails
// and the aids are allowed, gmin stepping and then source stepping.
#include "vrl_werbo/werbo_circuit.h"
#include "vrl_werbo/werbo_types.h"

#include <string>

class WERBO_DC_ANALYSIS {
public:
    explicit WERBO_DC_ANALYSIS(WERBO_CIRCUIT& circuit) : m_circuit(circuit) {}

    // Solves for load starting from x; x holds the solution on success.
    t_werbo_error_code solve(Eigen::VectorXd& x, const WERBO_LOAD& load, bool aids, std::string& message);
    // WERBO_OK, or WERBO_NODE_VOLTAGE_OUT_OF_RANGE with a message when a node
    // voltage exceeds limit.
    t_werbo_error_code check_range(const Eigen::VectorXd& x, double limit, std::string& message) const;

private:
    WERBO_NEWTON_RESULT attempt(Eigen::VectorXd& x, const WERBO_LOAD& load);
    bool gmin_stepping(Eigen::VectorXd& x, const WERBO_LOAD& load);
    bool source_stepping(Eigen::VectorXd& x, const WERBO_LOAD& load);

    WERBO_CIRCUIT& m_circuit;
    bool m_singular = false;
};

// Largest node voltage magnitude an analysis accepts: 50 times the larger of
// 1 V, the given voltage and the largest voltage-source level.
double werbo_voltage_limit(const WERBO_CIRCUIT& circuit, double voltage);
