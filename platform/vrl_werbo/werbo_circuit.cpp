/*
 * Turns a netlist into a system of linear equations and solves it, repeatedly where devices are
 * nonlinear. Construction numbers the unknowns and reserves the matrix positions once; after that
 * newton() has load() refill the values at the present iterate and solves for the next one. For a
 * transient, start_transient() seeds the history from an operating point, and then each step runs
 * set_step(), newton() and accept_step() in that order. The three share m_alpha and m_beta, which
 * express a time derivative as alpha * y + beta. Currents and powers are worked out afterwards
 * from a solution vector and the stored history.
 */
#include "vrl_werbo/werbo_circuit.h"

#include "vrl_werbo/werbo_element.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"

#include <algorithm>
#include <cmath>

namespace {
// Floors of the Newton convergence test, added to the relative tolerance so that unknowns near
// zero can still converge.
constexpr double k_voltage_abstol = 1e-6;
constexpr double k_current_abstol = 1e-9;
}  // namespace

// The netlist is kept by reference and its element values are read again in every load(), so it
// must outlive the circuit and keep its nodes and elements as they were here.
WERBO_CIRCUIT::WERBO_CIRCUIT(const WERBO_WAVSIM_NETLIST& netlist) : m_netlist(netlist)
{
    compile();
}

// The order (a,a), (a,b), (b,a), (b,b) must match the signs +, -, -, + that load() stamps through
// its conductance helper.
void WERBO_CIRCUIT::reserve_conductance(COMPILED& c, int first, int a, int b)
{
    c.slot[first] = m_mna.reserve(a, a);
    c.slot[first + 1] = m_mna.reserve(a, b);
    c.slot[first + 2] = m_mna.reserve(b, a);
    c.slot[first + 3] = m_mna.reserve(b, b);
}

// Rows are the output terminals and columns the control terminals. The order mirrors
// reserve_conductance(), so load() can stamp a controlled current with the same helper as a
// resistor.
void WERBO_CIRCUIT::reserve_transconductance(COMPILED& c, int first, int o1, int o2, int c1, int c2)
{
    c.slot[first] = m_mna.reserve(o1, c1);
    c.slot[first + 1] = m_mna.reserve(o1, c2);
    c.slot[first + 2] = m_mna.reserve(o2, c1);
    c.slot[first + 3] = m_mna.reserve(o2, c2);
}

// Works in two passes, because every branch current needs its number before the matrix size is
// known. With 4 nodes including the reference, the voltages take unknowns 0 to 2; a voltage source
// followed by an inductor then gets branches 3 and 4, and m_size ends at 5.
void WERBO_CIRCUIT::compile()
{
    m_nodes = m_netlist.get_number_of_nodes();
    m_size = m_nodes - 1;
    const int count = m_netlist.get_number_of_elements();
    m_compiled.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const WERBO_ELEMENT& e = m_netlist.get_element(i);
        COMPILED& c = m_compiled[static_cast<size_t>(i)];
        std::fill(std::begin(c.slot), std::end(c.slot), -1);
        c.type = e.type;
        for (int t = 0; t < werbo_element_terminal_count(e.type); ++t) c.u[t] = unknown_of(e.node[t]);
        switch (e.type) {
        case WERBO_DEVICE_VOLTAGE_SOURCE:
        case WERBO_DEVICE_VCVS:
            c.branch = m_size++;
            break;
        case WERBO_DEVICE_INDUCTOR:
            c.branch = m_size++;
            // One index serves m_y1, m_y2, m_dy1 and m_beta alike; the last three are sized to
            // match after the loop.
            c.state = static_cast<int>(m_y1.size());
            m_y1.push_back(0.0);
            break;
        case WERBO_DEVICE_CAPACITOR:
            c.state = static_cast<int>(m_y1.size());
            m_y1.push_back(0.0);
            break;
        case WERBO_DEVICE_TRANSMISSION_LINE: {
            c.branch = m_size++;
            c.line = static_cast<int>(m_lines.size());
            const double cpm = e.value[0], lpm = e.value[1], len = e.value[2];
            // Impedance is sqrt(L/C) and delay is length * sqrt(L*C), from per-length values. For
            // C = 1e-10, L = 2.5e-7 and length 0.2 that gives 50 ohms and 1 ns.
            const double z0 = cpm > 0.0 ? std::sqrt(lpm / cpm) : 0.0;
            const double delay = len * std::sqrt(lpm * cpm);
            m_lines.emplace_back(z0, delay);
            // Written as a negated condition so that a NaN impedance or delay also counts as
            // shorted. Such a line is stamped as a plain connection in transients too, which
            // avoids dividing by a zero z0.
            m_line_shorted.push_back(!(z0 > 0.0 && delay > 0.0 && std::isfinite(z0)));
            break;
        }
        case WERBO_DEVICE_TANH_VCCS:
        case WERBO_DEVICE_PRODUCT_VCCS:
        case WERBO_DEVICE_SWITCH:
            // A single device of these types makes newton() iterate over the whole circuit.
            m_linear = false;
            break;
        default:
            break;
        }
    }
    m_y2.assign(m_y1.size(), 0.0);
    m_dy1.assign(m_y1.size(), 0.0);
    m_beta.assign(m_y1.size(), 0.0);
    m_line_current1.assign(m_lines.size(), 0.0);
    m_line_current2.assign(m_lines.size(), 0.0);

    m_mna.begin(m_size);
    for (COMPILED& c : m_compiled) {
        const int* u = c.u;
        switch (c.type) {
        case WERBO_DEVICE_RESISTOR:
        case WERBO_DEVICE_CAPACITOR:
            reserve_conductance(c, 0, u[0], u[1]);
            break;
        case WERBO_DEVICE_VOLTAGE_SOURCE:
        case WERBO_DEVICE_INDUCTOR:
        case WERBO_DEVICE_VCVS:
            c.slot[0] = m_mna.reserve(u[0], c.branch);
            c.slot[1] = m_mna.reserve(u[1], c.branch);
            c.slot[2] = m_mna.reserve(c.branch, u[0]);
            c.slot[3] = m_mna.reserve(c.branch, u[1]);
            // Slot 4 has two uses: the plus control column of a VCVS, or the branch diagonal,
            // where an inductor puts its -L * alpha term.
            c.slot[4] = m_mna.reserve(c.branch, c.type == WERBO_DEVICE_VCVS ? u[2] : c.branch);
            c.slot[5] = c.type == WERBO_DEVICE_VCVS ? m_mna.reserve(c.branch, u[3]) : -1;
            break;
        case WERBO_DEVICE_VCCS:
        case WERBO_DEVICE_TANH_VCCS:
            reserve_transconductance(c, 0, u[0], u[1], u[2], u[3]);
            break;
        case WERBO_DEVICE_PRODUCT_VCCS:
            reserve_transconductance(c, 0, u[0], u[1], u[2], u[3]);
            reserve_conductance(c, 4, u[0], u[1]);
            break;
        case WERBO_DEVICE_SWITCH:
            reserve_conductance(c, 0, u[0], u[1]);
            reserve_transconductance(c, 4, u[0], u[1], u[2], u[3]);
            break;
        case WERBO_DEVICE_TRANSMISSION_LINE:
            // A line reserves both of its forms, since one matrix structure serves DC and
            // transient: slots 0 to 7 hold the port conductances to terminal 2, slots 8 to 11 the
            // DC connection between the ports.
            reserve_conductance(c, 0, u[0], u[2]);
            reserve_conductance(c, 4, u[1], u[2]);
            c.slot[8] = m_mna.reserve(u[0], c.branch);
            c.slot[9] = m_mna.reserve(u[1], c.branch);
            c.slot[10] = m_mna.reserve(c.branch, u[0]);
            c.slot[11] = m_mna.reserve(c.branch, u[1]);
            break;
        default:
            break;
        }
    }
    m_mna.finalize();
}

// The override replaces the waveform but is still multiplied by source_scale. Outside a transient
// the waveform is taken at time 0.
double WERBO_CIRCUIT::source_value(int element, const WERBO_LOAD& load) const
{
    if (element == load.override_element) return load.override_value * load.source_scale;
    const WERBO_ELEMENT& e = m_netlist.get_element(element);
    return e.wave.value_at(load.transient ? load.time : 0.0) * load.source_scale;
}

void WERBO_CIRCUIT::load(const Eigen::VectorXd& x, const WERBO_LOAD& ld)
{
    // Values accumulate through add(), so the previous assembly has to be wiped first.
    m_mna.clear();
    WERBO_MNA_SYSTEM& m = m_mna;
    auto conductance = [&m](const int* s, double g) {
        m.add(s[0], g);
        m.add(s[1], -g);
        m.add(s[2], -g);
        m.add(s[3], g);
    };
    auto current = [&m](int from, int to, double i) {  // i leaves 'from', enters 'to'
        m.add_rhs(from, -i);
        m.add_rhs(to, i);
    };
    for (size_t k = 0; k < m_compiled.size(); ++k) {
        const COMPILED& c = m_compiled[k];
        const WERBO_ELEMENT& e = m_netlist.get_element(static_cast<int>(k));
        const int* u = c.u;
        switch (c.type) {
        case WERBO_DEVICE_RESISTOR:
            conductance(c.slot, 1.0 / e.value[0]);
            break;
        case WERBO_DEVICE_CAPACITOR:
            if (ld.transient) {
                // The capacitor current C * (alpha * v + beta) splits into a conductance C * alpha
                // and a fixed current C * beta.
                conductance(c.slot, e.value[0] * m_alpha);
                current(u[0], u[1], e.value[0] * m_beta[static_cast<size_t>(c.state)]);
            }
            break;
        case WERBO_DEVICE_INDUCTOR:
        case WERBO_DEVICE_VOLTAGE_SOURCE:
        case WERBO_DEVICE_VCVS:
            // Slots 0 and 1 bring the branch current into the two node rows; slots 2 and 3 start
            // the branch equation with v(u0) - v(u1).
            m.add(c.slot[0], 1.0);
            m.add(c.slot[1], -1.0);
            m.add(c.slot[2], 1.0);
            m.add(c.slot[3], -1.0);
            if (c.type == WERBO_DEVICE_VOLTAGE_SOURCE) {
                m.add_rhs(c.branch, source_value(static_cast<int>(k), ld));
            } else if (c.type == WERBO_DEVICE_VCVS) {
                // Completes the row to v(u0) - v(u1) - gain * (v(u2) - v(u3)) = 0.
                m.add(c.slot[4], -e.value[0]);
                m.add(c.slot[5], e.value[0]);
            } else if (ld.transient) {
                // Completes the row to v - L * (alpha * i + beta) = 0. Without a transient the row
                // stays v = 0, a short.
                m.add(c.slot[4], -e.value[0] * m_alpha);
                m.add_rhs(c.branch, e.value[0] * m_beta[static_cast<size_t>(c.state)]);
            }
            break;
        case WERBO_DEVICE_CURRENT_SOURCE:
            current(u[0], u[1], source_value(static_cast<int>(k), ld));
            break;
        case WERBO_DEVICE_VCCS:
            conductance(c.slot, e.value[0]);
            break;
        case WERBO_DEVICE_TANH_VCCS: {
            const double vc = v(x, u[2]) - v(x, u[3]);
            const double th = std::tanh(e.value[1] * (vc - e.value[2]));
            const double i = e.value[0] + e.value[3] * th;
            // The slope of the tanh curve at the present control voltage. The tangent replaces the
            // curve for this iteration: g acts on the new voltage, and i - g * vc is the constant
            // that makes the tangent pass through the present point.
            const double g = e.value[3] * e.value[1] * (1.0 - th * th);
            conductance(c.slot, g);
            current(u[0], u[1], i - g * vc);
            break;
        }
        case WERBO_DEVICE_PRODUCT_VCCS: {
            const double vc = v(x, u[2]) - v(x, u[3]);
            const double vo = v(x, u[0]) - v(x, u[1]);
            conductance(c.slot, e.value[0] * vo);
            conductance(c.slot + 4, e.value[0] * vc);
            // Both factors are unknown, so the tangent has two slopes, k * vo and k * vc, and the
            // constant left over is -k * vc * vo. For k = 1, vc = 2, vo = 3 the slopes contribute
            // 3 * 2 + 2 * 3 = 12, and -6 restores the true current 6.
            current(u[0], u[1], -e.value[0] * vc * vo);
            break;
        }
        case WERBO_DEVICE_SWITCH: {
            const double vds = v(x, u[0]) - v(x, u[1]);
            const double vg = v(x, u[2]) - v(x, u[3]);
            const double th = std::tanh((vg - e.value[2]) / e.value[3]);
            // The conductance moves smoothly with the control voltage: for a positive value[3] it
            // runs from value[1] far below value[2] to value[0] + value[1] far above it, with half
            // of value[0] at value[2] itself.
            const double g = 0.5 * e.value[0] * (1.0 + th) + e.value[1];
            const double dg = 0.5 * e.value[0] * (1.0 - th * th) / e.value[3];
            conductance(c.slot, g);
            conductance(c.slot + 4, dg * vds);
            // The g * vds part is already exact in the tangent, so only the control slope needs a
            // constant to cancel it at the present point.
            current(u[0], u[1], -dg * vds * vg);
            break;
        }
        case WERBO_DEVICE_TRANSMISSION_LINE: {
            const size_t l = static_cast<size_t>(c.line);
            if (!ld.transient || m_line_shorted[l]) {
                // At DC the branch current flows from port 1 to port 2 and the branch row forces
                // their voltages equal; terminal 2 takes no part.
                m.add(c.slot[8], 1.0);
                m.add(c.slot[9], -1.0);
                m.add(c.slot[10], 1.0);
                m.add(c.slot[11], -1.0);
            } else {
                const WERBO_TLINE_STATE& line = m_lines[l];
                double e1 = 0.0, e2 = 0.0;
                // Each port behaves as a source e behind z0 towards terminal 2. It is stamped as
                // the conductance g0 plus the current g0 * e into the port, so the two ends do not
                // couple within a step.
                line.sources(ld.time, e1, e2);
                const double g0 = 1.0 / line.z0();
                m.add(c.branch, 1.0);  // the DC branch current is held at 0
                conductance(c.slot, g0);
                conductance(c.slot + 4, g0);
                current(u[2], u[0], g0 * e1);
                current(u[2], u[1], g0 * e2);
            }
            break;
        }
        default:
            break;
        }
    }
    // gmin ties every node voltage weakly to the reference; branch rows are left alone because
    // they are voltage equations.
    if (ld.gmin > 0.0)
        for (int n = 0; n < m_nodes - 1; ++n) m.add(n, ld.gmin);  // diagonal slots come first
}

// Each solve yields the whole next iterate, not a correction, so the change is formed by
// subtraction. An x of the wrong size is replaced by a start from zero, and using up
// max_iterations returns FAILED.
WERBO_NEWTON_RESULT WERBO_CIRCUIT::newton(Eigen::VectorXd& x, const WERBO_LOAD& ld, int max_iterations,
                                          double reltol, double voltage_limit)
{
    if (x.size() != m_size) x = Eigen::VectorXd::Zero(m_size);
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        load(x, ld);
        // Singular at the start point is the circuit's structure; later it is
        // an iteration that ran into a flat region, which counts as failure.
        if (!m_mna.factorize() || !m_mna.solve(m_next))
            return iteration == 0 ? WERBO_NEWTON_RESULT::SINGULAR : WERBO_NEWTON_RESULT::FAILED;
        // Without nonlinear devices the matrix does not depend on x, so one solve is exact and
        // neither the tolerance nor the voltage limit applies.
        if (m_linear) {
            x = m_next;
            return WERBO_NEWTON_RESULT::CONVERGED;
        }
        Eigen::VectorXd& delta = m_delta;
        delta = m_next - x;
        bool limited = false;
        if (voltage_limit > 0.0 && m_nodes > 1) {
            const double largest = delta.head(m_nodes - 1).cwiseAbs().maxCoeff();
            if (largest > voltage_limit) {
                // The whole change is scaled, branch currents included, to keep its direction.
                // With a limit of 0.5 and a largest change of 2, everything shrinks to a quarter.
                // A limited iteration cannot count as converged.
                delta *= voltage_limit / largest;
                limited = true;
            }
        }
        bool converged = !limited;
        for (int i = 0; converged && i < m_size; ++i) {
            const double abstol = is_voltage_unknown(i) ? k_voltage_abstol : k_current_abstol;
            // Uses the larger of the old and new magnitude. With reltol 1e-3, a node settling at 5
            // V may still move by about 5.001 mV.
            const double scale = std::max(std::fabs(x[i]), std::fabs(x[i] + delta[i]));
            if (std::fabs(delta[i]) > reltol * scale + abstol) converged = false;
        }
        // Applied before the convergence return, so the caller receives the newest iterate.
        x += delta;
        if (converged) return WERBO_NEWTON_RESULT::CONVERGED;
    }
    return WERBO_NEWTON_RESULT::FAILED;
}

std::string WERBO_CIRCUIT::singular_hint() const
{
    const int row = m_mna.empty_row();
    // Rows past the node voltages belong to branch currents and have no node to name. Row n is
    // node n + 1, as the reference node has no row.
    if (row < 0 || row >= m_nodes - 1) return std::string();
    return m_netlist.node_token(row + 1);
}

// The operating point is a steady state, so derivatives start at zero and both history values are
// equal.
void WERBO_CIRCUIT::start_transient(const Eigen::VectorXd& op)
{
    for (size_t k = 0; k < m_compiled.size(); ++k) {
        const COMPILED& c = m_compiled[k];
        if (c.type == WERBO_DEVICE_CAPACITOR) {
            const size_t s = static_cast<size_t>(c.state);
            m_y1[s] = m_y2[s] = v(op, c.u[0]) - v(op, c.u[1]);
            m_dy1[s] = 0.0;
        } else if (c.type == WERBO_DEVICE_INDUCTOR) {
            const size_t s = static_cast<size_t>(c.state);
            m_y1[s] = m_y2[s] = op[c.branch];
            m_dy1[s] = 0.0;
        } else if (c.type == WERBO_DEVICE_TRANSMISSION_LINE) {
            const size_t l = static_cast<size_t>(c.line);
            const double ref = v(op, c.u[2]);
            const double i = op[c.branch];
            // Port voltages are relative to terminal 2, and currents count into the line at each
            // port; the DC current entering port 1 therefore appears as -i at port 2.
            m_lines[l].start(v(op, c.u[0]) - ref, i, v(op, c.u[1]) - ref, -i);
            m_line_current1[l] = i;
            m_line_current2[l] = -i;
        }
    }
    m_transient_started = true;
}

// Chooses alpha and beta so that dy/dt at the end of the step is alpha * y + beta, with y the
// capacitor voltage or inductor current. h must be above zero.
void WERBO_CIRCUIT::set_step(int method, bool first_order, double h, double h_previous)
{
    // The two-step formula needs an earlier step, so method 1 also falls back to backward Euler
    // while h_previous is not positive.
    const bool euler = first_order || method == 2 || (method == 1 && h_previous <= 0.0);
    if (euler) {
        m_alpha = 1.0 / h;
        for (size_t s = 0; s < m_y1.size(); ++s) m_beta[s] = -m_y1[s] / h;
    } else if (method == 1) {
        const double h1 = h_previous;
        // Second-order backward differentiation for unequal steps. The three factors add up to
        // zero, so a constant y has no derivative; for h = h1 they become 3/(2h), -2/h and 1/(2h).
        const double a0 = (2.0 * h + h1) / (h * (h + h1));
        const double a1 = -(h + h1) / (h * h1);
        const double a2 = h / (h1 * (h + h1));
        m_alpha = a0;
        for (size_t s = 0; s < m_y1.size(); ++s) m_beta[s] = a1 * m_y1[s] + a2 * m_y2[s];
    } else {
        // The trapezoidal rule carries the last derivative along, unlike the other two. With h =
        // 0.1, y1 = 1 and m_dy1 = 0, alpha is 20 and beta -20, so a new y of 1.2 gives a
        // derivative of 4.
        m_alpha = 2.0 / h;
        for (size_t s = 0; s < m_y1.size(); ++s) m_beta[s] = -2.0 * m_y1[s] / h - m_dy1[s];
    }
}

void WERBO_CIRCUIT::take_arrivals(std::vector<double>& times)
{
    // Appends behind what the caller already has, without sorting, and empties the list so that
    // each arrival is handed over once.
    times.insert(times.end(), m_arrivals.begin(), m_arrivals.end());
    m_arrivals.clear();
}

// Must run once per accepted step, before the next set_step(), because the derivative is computed
// with the coefficients that x was solved with.
void WERBO_CIRCUIT::accept_step(double t, const Eigen::VectorXd& x, bool corner)
{
    for (const COMPILED& c : m_compiled) {
        if (c.state >= 0) {
            const size_t s = static_cast<size_t>(c.state);
            const double y = c.type == WERBO_DEVICE_CAPACITOR ? v(x, c.u[0]) - v(x, c.u[1]) : x[c.branch];
            m_dy1[s] = m_alpha * y + m_beta[s];
            // The older value has to be saved before m_y1 is overwritten; the two-step formula
            // reads both.
            m_y2[s] = m_y1[s];
            m_y1[s] = y;
        } else if (c.line >= 0 && !m_line_shorted[static_cast<size_t>(c.line)]) {
            const size_t l = static_cast<size_t>(c.line);
            WERBO_TLINE_STATE& line = m_lines[l];
            double e1 = 0.0, e2 = 0.0;
            line.sources(t, e1, e2);
            const double ref = v(x, c.u[2]);
            const double v1 = v(x, c.u[0]) - ref, v2 = v(x, c.u[1]) - ref;
            // Recovers the port currents from the relation load() stamped, v = e + z0 * i.
            const double i1 = (v1 - e1) / line.z0(), i2 = (v2 - e2) / line.z0();
            line.accept(t, v1, i1, v2, i2, corner);
            // A corner now at one end reaches the other one delay later: at t = 2 ns with a 1 ns
            // delay, a corner is due at 3 ns.
            if (corner) m_arrivals.push_back(t + line.delay());
            m_line_current1[l] = i1;
            m_line_current2[l] = i2;
        }
    }
}

double WERBO_CIRCUIT::largest_step() const
{
    double limit = 0.0;
    for (size_t k = 0; k < m_compiled.size(); ++k) {
        const COMPILED& c = m_compiled[k];
        if (c.line < 0 || m_line_shorted[static_cast<size_t>(c.line)]) continue;
        // value[3] asks for a number of steps per delay, with at least one. A 1 ns delay and a
        // value of 4 limit the step to 0.25 ns; the smallest limit of all unshorted lines wins.
        const double steps = std::max(1.0, m_netlist.get_element(static_cast<int>(k)).value[3]);
        const double step = m_lines[static_cast<size_t>(c.line)].delay() / steps;
        if (limit == 0.0 || step < limit) limit = step;
    }
    return limit;
}

void WERBO_CIRCUIT::collect_breakpoints(double end, std::vector<double>& corners,
                                        std::vector<WERBO_EDGE_WINDOW>& windows) const
{
    for (int k = 0; k < m_netlist.get_number_of_elements(); ++k) {
        const WERBO_ELEMENT& e = m_netlist.get_element(k);
        if (e.type != WERBO_DEVICE_VOLTAGE_SOURCE && e.type != WERBO_DEVICE_CURRENT_SOURCE) continue;
        e.wave.add_breakpoints(end, corners);
        WERBO_EDGE_WINDOW w{};
        // Keeps only windows that overlap the run between 0 and end.
        if (e.wave.edge_window(w.from, w.to, w.max_step) && w.to > 0.0 && w.from < end) windows.push_back(w);
    }
    // Sorting makes equal corners adjacent for unique(). Only exactly equal times merge, and
    // entries the caller had already put in the list are sorted along.
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
}

double WERBO_CIRCUIT::largest_source_level() const
{
    // Starting at zero means the result is never negative; current sources do not count.
    double level = 0.0;
    for (int k = 0; k < m_netlist.get_number_of_elements(); ++k) {
        const WERBO_ELEMENT& e = m_netlist.get_element(k);
        if (e.type == WERBO_DEVICE_VOLTAGE_SOURCE) level = std::max(level, e.wave.largest_level());
    }
    return level;
}

double WERBO_CIRCUIT::element_current(int element, int terminal, const Eigen::VectorXd& x,
                                      const WERBO_LOAD& ld) const
{
    const COMPILED& c = m_compiled[static_cast<size_t>(element)];
    const WERBO_ELEMENT& e = m_netlist.get_element(element);
    const int* u = c.u;
    double i0 = 0.0;
    switch (c.type) {
    case WERBO_DEVICE_RESISTOR:
        i0 = (v(x, u[0]) - v(x, u[1])) / e.value[0];
        break;
    case WERBO_DEVICE_CAPACITOR:
        // Taken from the derivative stored by the last accept_step(), not from x, so during a
        // transient it must be read after the step is accepted.
        i0 = ld.transient && m_transient_started ? e.value[0] * m_dy1[static_cast<size_t>(c.state)] : 0.0;
        break;
    case WERBO_DEVICE_INDUCTOR:
    case WERBO_DEVICE_VOLTAGE_SOURCE:
    case WERBO_DEVICE_VCVS:
        i0 = x[c.branch];
        break;
    case WERBO_DEVICE_CURRENT_SOURCE:
        i0 = source_value(element, ld);
        break;
    case WERBO_DEVICE_VCCS:
        i0 = e.value[0] * (v(x, u[2]) - v(x, u[3]));
        break;
    case WERBO_DEVICE_TANH_VCCS:
        i0 = e.value[0] + e.value[3] * std::tanh(e.value[1] * (v(x, u[2]) - v(x, u[3]) - e.value[2]));
        break;
    case WERBO_DEVICE_PRODUCT_VCCS:
        i0 = e.value[0] * (v(x, u[2]) - v(x, u[3])) * (v(x, u[0]) - v(x, u[1]));
        break;
    case WERBO_DEVICE_SWITCH: {
        const double th = std::tanh((v(x, u[2]) - v(x, u[3]) - e.value[2]) / e.value[3]);
        i0 = (0.5 * e.value[0] * (1.0 + th) + e.value[1]) * (v(x, u[0]) - v(x, u[1]));
        break;
    }
    case WERBO_DEVICE_TRANSMISSION_LINE: {
        const size_t l = static_cast<size_t>(c.line);
        double i1 = x[c.branch], i2 = -x[c.branch];
        // In a transient the branch unknown is held at zero, so the currents saved by
        // accept_step() are used instead.
        if (ld.transient && m_transient_started && !m_line_shorted[l]) {
            i1 = m_line_current1[l];
            i2 = m_line_current2[l];
        }
        // Terminal 2 returns what enters the two ports, so the three currents add up to zero.
        return terminal == 0 ? i1 : terminal == 1 ? i2 : terminal == 2 ? -(i1 + i2) : 0.0;
    }
    default:
        return 0.0;
    }
    // What enters at terminal 0 leaves at terminal 1; control terminals carry no current.
    return terminal == 0 ? i0 : terminal == 1 ? -i0 : 0.0;
}

double WERBO_CIRCUIT::element_dissipation(int element, const Eigen::VectorXd& x) const
{
    const COMPILED& c = m_compiled[static_cast<size_t>(element)];
    switch (c.type) {
    case WERBO_DEVICE_RESISTOR:
    case WERBO_DEVICE_VCVS:
    case WERBO_DEVICE_VCCS:
    case WERBO_DEVICE_TANH_VCCS:
    case WERBO_DEVICE_PRODUCT_VCCS:
    case WERBO_DEVICE_SWITCH: {
        // A default load is enough, since the currents of these types depend only on x and the
        // element values.
        const WERBO_LOAD dc;
        return (v(x, c.u[0]) - v(x, c.u[1])) * element_current(element, 0, x, dc);
    }
    default:
        return 0.0;
    }
}

double WERBO_CIRCUIT::source_delivered_power(int element, const Eigen::VectorXd& x, const WERBO_LOAD& ld) const
{
    const COMPILED& c = m_compiled[static_cast<size_t>(element)];
    if (c.type != WERBO_DEVICE_VOLTAGE_SOURCE && c.type != WERBO_DEVICE_CURRENT_SOURCE) return 0.0;
    // Current counts from plus through the source to minus, so a source that feeds a load has a
    // negative one. A 5 V source driving 1 kilohm carries -5 mA and delivers 25 mW; a negative
    // result means it absorbs power.
    return -(v(x, c.u[0]) - v(x, c.u[1])) * element_current(element, 0, x, ld);
}
