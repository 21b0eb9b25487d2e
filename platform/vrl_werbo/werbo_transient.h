#pragma once
// The transient time loop: implicit integration (trapezoidal, Gear 2 or
// backward Euler) with a Newton solve per step, step control by a local
// truncation error estimate (corrector against a polynomial predictor),
// rejection and retry of steps, breakpoints at source corners and fine
// steps through tanh edges.
#include "vrl_werbo/werbo_circuit.h"
#include "vrl_werbo/werbo_types.h"

#include <string>

class WERBO_RECORDER;

struct WERBO_TRANSIENT_OPTIONS {
    double end_time = 0.0;
    double reltol = 1e-3;
    int method = 0;
    double voltage_limit = 1e3;
};

class WERBO_TRANSIENT {
public:
    WERBO_TRANSIENT(WERBO_CIRCUIT& circuit, const WERBO_TRANSIENT_OPTIONS& options)
        : m_circuit(circuit), m_options(options)
    {
    }

    t_werbo_error_code run(const Eigen::VectorXd& operating_point, WERBO_RECORDER& recorder, std::string& message);

    int accepted_steps() const { return m_accepted; }
    int rejected_steps() const { return m_rejected; }

private:
    double error_ratio(const Eigen::VectorXd& x, const Eigen::VectorXd& predicted) const;

    WERBO_CIRCUIT& m_circuit;
    WERBO_TRANSIENT_OPTIONS m_options;
    int m_accepted = 0;
    int m_rejected = 0;
};
