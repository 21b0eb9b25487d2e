#pragma once
// A netlist compiled for analysis: the unknowns (node voltages, then branch
// currents of voltage sources, inductors, VCVS and lines), the stamps of
// every element, Newton iteration, the integration state of capacitors,
// inductors and lines, and element currents and powers for tracing.
#include "vrl_werbo/werbo_mna.h"
#include "vrl_werbo/werbo_tline.h"

#include <Eigen/Dense>

#include <string>
#include <vector>

class WERBO_WAVSIM_NETLIST;
struct WERBO_ELEMENT;

// What an assembly evaluates: DC (capacitors open, inductors and lines
// short) or one transient step at time, with scaled sources and gmin for the
// convergence aids, and one source overridden for a DC sweep.
struct WERBO_LOAD {
    bool transient = false;
    double time = 0.0;
    double source_scale = 1.0;
    double gmin = 0.0;
    int override_element = -1;
    double override_value = 0.0;
};

enum class WERBO_NEWTON_RESULT { CONVERGED, SINGULAR, FAILED };

struct WERBO_EDGE_WINDOW {
    double from, to, max_step;
};

class WERBO_CIRCUIT {
public:
    explicit WERBO_CIRCUIT(const WERBO_WAVSIM_NETLIST& netlist);

    const WERBO_WAVSIM_NETLIST& netlist() const { return m_netlist; }
    int size() const { return m_size; }
    bool is_linear() const { return m_linear; }
    // Unknown of a node (-1 for the reference node).
    static int unknown_of(int node) { return node - 1; }
    bool is_voltage_unknown(int unknown) const { return unknown < m_nodes - 1; }
    double node_voltage(const Eigen::VectorXd& x, int node) const { return node > 0 ? x[node - 1] : 0.0; }

    // Newton iteration from x; x holds the last iterate on return. A
    // voltage_limit above 0 damps node-voltage changes to that size.
    WERBO_NEWTON_RESULT newton(Eigen::VectorXd& x, const WERBO_LOAD& load, int max_iterations, double reltol,
                               double voltage_limit);
    // After a SINGULAR result: a node without any connection in the matrix
    // (its name, or empty).
    std::string singular_hint() const;

    // Transient integration. set_step fixes the coefficients of the next step
    // (method: WERBO_SIMULATION_METHOD_ENUM; first_order forces backward Euler).
    void start_transient(const Eigen::VectorXd& operating_point);
    void set_step(int method, bool first_order, double h, double h_previous);
    // corner: the step ended on a corner of a source or of a wave arriving
    // through a line; the lines then report where that corner arrives.
    void accept_step(double t, const Eigen::VectorXd& x, bool corner);
    // Arrival times of corners reported since the last call.
    void take_arrivals(std::vector<double>& times);
    double largest_step() const;  // limit from line delays, 0 for none
    void collect_breakpoints(double end, std::vector<double>& corners, std::vector<WERBO_EDGE_WINDOW>& windows) const;
    double largest_source_level() const;

    // Current into terminal of element (terminal 0 of a source: from plus
    // through the source to minus) at the state x.
    double element_current(int element, int terminal, const Eigen::VectorXd& x, const WERBO_LOAD& load) const;
    // Power dissipated in an element (resistive and controlled elements;
    // 0 for sources, capacitors, inductors and lines).
    double element_dissipation(int element, const Eigen::VectorXd& x) const;
    // Power delivered by an independent voltage source.
    double source_delivered_power(int element, const Eigen::VectorXd& x, const WERBO_LOAD& load) const;

private:
    struct COMPILED {
        int type;
        int u[4] = {-1, -1, -1, -1};  // unknowns of the terminals
        int branch = -1;
        int slot[12];
        int state = -1;  // capacitor / inductor integration state
        int line = -1;
    };

    void compile();
    void reserve_conductance(COMPILED& c, int first, int a, int b);
    void reserve_transconductance(COMPILED& c, int first, int o1, int o2, int c1, int c2);
    void load(const Eigen::VectorXd& x, const WERBO_LOAD& load);
    double source_value(int element, const WERBO_LOAD& load) const;
    double v(const Eigen::VectorXd& x, int unknown) const { return unknown >= 0 ? x[unknown] : 0.0; }

    const WERBO_WAVSIM_NETLIST& m_netlist;
    int m_nodes = 0;
    int m_size = 0;
    bool m_linear = true;
    std::vector<COMPILED> m_compiled;
    std::vector<int> m_gmin_slot;
    WERBO_MNA_SYSTEM m_mna;
    Eigen::VectorXd m_next, m_delta;

    // Integration state per capacitor / inductor.
    std::vector<double> m_y1, m_y2, m_dy1, m_beta;
    double m_alpha = 0.0;
    std::vector<WERBO_TLINE_STATE> m_lines;
    std::vector<bool> m_line_shorted;
    std::vector<double> m_line_current1, m_line_current2;  // last accepted port currents
    std::vector<double> m_arrivals;
    bool m_transient_started = false;
};
