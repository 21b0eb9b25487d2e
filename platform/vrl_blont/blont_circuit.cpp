#include "vrl_blont/blont_circuit.h"

#include "kfm_msg/msg_internal_error.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

const char* const BLONT_SOURCE = "platform/vrl_blont/blont_circuit";
constexpr int BLONT_MAX_ORDER = 8;
constexpr int BLONT_RESPONSE_POINTS = 160;
constexpr int BLONT_MAX_POINTS = 20000;

using blont_complex = std::complex<double>;

// Poles and residues of a reduced model in time scaled by `scale`.
struct BLONT_MODEL {
    std::vector<blont_complex> poles;
    std::vector<blont_complex> residues;
};

// Pade approximant of order q from the moments m[0 .. 2q-1] (scaled time);
// false when singular or unstable.
bool blont_pade(const std::vector<double>& m, int q, BLONT_MODEL& model)
{
    Eigen::MatrixXd hankel(q, q);
    Eigen::VectorXd rhs(q);
    for (int r = 0; r < q; ++r) {
        for (int c = 0; c < q; ++c) hankel(r, c) = m[static_cast<std::size_t>(q + r - 1 - c)];
        rhs(r) = -m[static_cast<std::size_t>(q + r)];
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(hankel);
    if (!lu.isInvertible()) return false;
    const Eigen::VectorXd a = lu.solve(rhs); // a(0) = a_1 .. a(q-1) = a_q
    if (!a.allFinite() || a(q - 1) == 0.0) return false;
    // Roots of 1 + a1 s + ... + aq s^q: eigenvalues of the companion matrix
    // of the monic polynomial s^q + (a_{q-1}/a_q) s^{q-1} + ... + 1/a_q.
    Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(q, q);
    for (int k = 0; k < q; ++k) {
        const double coefficient = (k == 0 ? 1.0 : a(k - 1)) / a(q - 1); // of s^k
        companion(k, q - 1) = -coefficient;
        if (k > 0) companion(k, k - 1) = 1.0;
    }
    Eigen::EigenSolver<Eigen::MatrixXd> solver(companion, false);
    if (solver.info() != Eigen::Success) return false;
    model.poles.clear();
    for (int k = 0; k < q; ++k) {
        const blont_complex p = solver.eigenvalues()(k);
        if (!(p.real() < 0.0) || !std::isfinite(p.real()) || !std::isfinite(p.imag())) return false;
        model.poles.push_back(p);
    }
    // Residues: m_j = -sum k_i / p_i^(j+1), j = 0 .. q-1.
    Eigen::MatrixXcd v(q, q);
    Eigen::VectorXcd moments(q);
    for (int j = 0; j < q; ++j) {
        for (int i = 0; i < q; ++i) v(j, i) = -1.0 / std::pow(model.poles[static_cast<std::size_t>(i)], j + 1);
        moments(j) = m[static_cast<std::size_t>(j)];
    }
    Eigen::FullPivLU<Eigen::MatrixXcd> vlu(v);
    if (!vlu.isInvertible()) return false;
    const Eigen::VectorXcd k = vlu.solve(moments);
    if (!k.allFinite()) return false;
    model.residues.assign(k.data(), k.data() + q);
    return true;
}

// A change of the input at one time: its slope changes by `slope` and its
// value jumps by `jump`.
struct BLONT_KINK {
    double time = 0.0;
    double slope = 0.0;
    double jump = 0.0;
};

// Response at scaled time t >= 0 to a unit-slope ramp and a unit step that
// start at 0, weighted by the kink.
double blont_kink_response(const BLONT_MODEL& model, const BLONT_KINK& kink, double t)
{
    blont_complex sum = 0.0;
    for (std::size_t i = 0; i < model.poles.size(); ++i) {
        const blont_complex p = model.poles[i];
        const blont_complex e = std::exp(p * t) - 1.0;
        sum += model.residues[i] * (kink.slope * (e / (p * p) - t / p) + kink.jump * (e / p));
    }
    return sum.real();
}

} // namespace

BLONT_ELEMENT* BLONT_CIRCUIT::create_resistor(int node1, int node2, double ohms)
{
    if (m_final) MSG_INTERNAL_ERROR::report("!m_final", "BLONT", BLONT_SOURCE, __LINE__);
    BLONT_ELEMENT& e = m_elements.emplace_back();
    e.m_kind = BLONT_ELEMENT::RESISTOR;
    e.m_node1 = node1;
    e.m_node2 = node2;
    e.m_value = ohms;
    m_num_nodes = std::max({m_num_nodes, node1 + 1, node2 + 1});
    return &e;
}

BLONT_ELEMENT* BLONT_CIRCUIT::create_capacitor(int node, double farads)
{
    if (m_final) MSG_INTERNAL_ERROR::report("!m_final", "BLONT", BLONT_SOURCE, __LINE__);
    BLONT_ELEMENT& e = m_elements.emplace_back();
    e.m_kind = BLONT_ELEMENT::CAPACITOR;
    e.m_node1 = node;
    e.m_value = farads;
    m_num_nodes = std::max(m_num_nodes, node + 1);
    return &e;
}

void BLONT_CIRCUIT::enable_measurement(BLONT_ELEMENT* capacitor)
{
    if (capacitor == nullptr || capacitor->m_kind != BLONT_ELEMENT::CAPACITOR)
        MSG_INTERNAL_ERROR::report("capacitor", "BLONT", BLONT_SOURCE, __LINE__);
    capacitor->m_measured = true;
}

void BLONT_CIRCUIT::finalize_topology()
{
    std::vector<VUNE_RC_TREE_RESISTOR> resistors;
    for (const BLONT_ELEMENT& e : m_elements) {
        if (e.m_kind == BLONT_ELEMENT::RESISTOR) resistors.push_back({e.m_node1, e.m_node2, e.m_value});
    }
    std::string error;
    if (!m_tree.build(m_num_nodes, resistors, m_input_node, error))
        MSG_INTERNAL_ERROR::report("interconnect: " + error, "BLONT", BLONT_SOURCE, __LINE__);
    m_final = true;
    m_dirty = true;
}

void BLONT_CIRCUIT::change_value(BLONT_ELEMENT* element, double value)
{
    if (element == nullptr) MSG_INTERNAL_ERROR::report("element", "BLONT", BLONT_SOURCE, __LINE__);
    if (element->m_kind == BLONT_ELEMENT::RESISTOR && m_final)
        MSG_INTERNAL_ERROR::report("a resistor changes before finalize_topology", "BLONT", BLONT_SOURCE, __LINE__);
    element->m_value = value;
    m_dirty = true;
}

void BLONT_CIRCUIT::refresh()
{
    if (!m_final) MSG_INTERNAL_ERROR::report("finalize_topology first", "BLONT", BLONT_SOURCE, __LINE__);
    if (!m_dirty) return;
    std::vector<double>& caps = m_tree.caps();
    std::fill(caps.begin(), caps.end(), 0.0);
    for (const BLONT_ELEMENT& e : m_elements) {
        if (e.m_kind == BLONT_ELEMENT::CAPACITOR && m_tree.in_tree(e.m_node1)) caps[e.m_node1] += e.m_value;
    }
    m_dirty = false;
}

void BLONT_CIRCUIT::get_pi_model(double& c_near, double& r, double& c_far)
{
    refresh();
    double y[3];
    m_tree.admittance_moments(y);
    c_near = y[0];
    r = 0.0;
    c_far = 0.0;
    if (y[1] < 0.0 && y[2] > 0.0) {
        const double far = y[1] * y[1] / y[2];
        if (far <= y[0] * (1.0 + 1.0e-6)) {
            c_far = std::min(far, y[0]);
            r = -y[2] * y[2] / (y[1] * y[1] * y[1]);
            c_near = y[0] - c_far;
        }
    }
}

bool BLONT_CIRCUIT::get_pwl_response(const BLONT_ELEMENT* capacitor, int order, const VUNE_WAVEFORM& input,
                                     VUNE_WAVEFORM& output, double end_fraction)
{
    output.clear();
    m_last_order = 0;
    if (capacitor == nullptr || !capacitor->m_measured || input.empty()) return false;
    refresh();
    const int node = capacitor->m_node1;
    if (!m_tree.in_tree(node)) return false;
    const int q_max = std::clamp(order, 1, BLONT_MAX_ORDER);
    std::vector<std::vector<double>> all;
    m_tree.voltage_moments(2 * q_max, all);
    const double elmore = -all[1][node];
    const auto& points = input.points();
    const double t0 = points.front().first;
    const double v0 = points.front().second;
    if (elmore <= 0.0) {
        // Nothing between the source and the node: the node is the input.
        output = input;
        m_last_order = 0;
        return true;
    }
    // Time in units of the node's Elmore delay keeps the moments near 1.
    const double scale = elmore;
    std::vector<double> m(static_cast<std::size_t>(2 * q_max));
    for (int j = 0; j < 2 * q_max; ++j) m[static_cast<std::size_t>(j)] = all[static_cast<std::size_t>(j)][node] / std::pow(scale, j);
    BLONT_MODEL model;
    int q = q_max;
    while (q >= 1 && !blont_pade(m, q, model)) --q;
    if (q < 1) return false;
    m_last_order = q;
    // The input as a sum of ramps and steps: slope changes and jumps at its
    // points.
    std::vector<BLONT_KINK> kinks;
    double slope = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double dt = points[i + 1].first - points[i].first;
        const double dv = points[i + 1].second - points[i].second;
        BLONT_KINK kink;
        kink.time = (points[i].first - t0) / scale;
        const double next = dt > 0.0 ? dv / (dt / scale) : 0.0;
        kink.slope = next - slope;
        if (dt <= 0.0) kink.jump = dv;
        kinks.push_back(kink);
        slope = next;
    }
    kinks.push_back({(points.back().first - t0) / scale, -slope, 0.0});
    const double final_value = points.back().second;
    const double swing = final_value - v0;
    const double input_end = (points.back().first - t0) / scale;
    const double dt = std::max(input_end, 1.0) * 1.5 / BLONT_RESPONSE_POINTS;
    const double target = v0 + end_fraction * swing;
    output.add_point(static_cast<float>(t0), static_cast<float>(v0));
    for (int i = 1; i < BLONT_MAX_POINTS; ++i) {
        const double t = i * dt;
        double v = v0;
        for (const BLONT_KINK& kink : kinks) {
            if (t > kink.time) v += blont_kink_response(model, kink, t - kink.time);
        }
        output.add_point(static_cast<float>(t0 + t * scale), static_cast<float>(v));
        const bool reached = swing >= 0.0 ? v >= target : v <= target;
        if (t >= input_end && reached) break;
    }
    output.set_transition(input.get_transition());
    return true;
}
