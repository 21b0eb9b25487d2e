#include "vrl_blont/blont_circuit.h"

#include "kfm_msg/msg_internal_error.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>

namespace {

const char* const BLONT_SOURCE = "platform/vrl_blont/blont_circuit";
constexpr int BLONT_MAX_ORDER = 8;
constexpr int BLONT_RESPONSE_POINTS = 160;
constexpr int BLONT_MAX_POINTS = 20000;
// The response keeps the samples a straight line cannot replace within this
// fraction of the swing.
constexpr double BLONT_RECORD_TOLERANCE = 2.0e-4;
// The most a circuit keeps of its responses for reuse; a store that would
// pass it is emptied.
constexpr std::size_t BLONT_KEPT_BYTES = std::size_t{4} << 20;
constexpr std::size_t BLONT_KEPT_MODEL_BYTES = std::size_t{2} << 20;

using blont_complex = std::complex<double>;
// Matrices of at most the largest order: no heap allocation per fit.
using BLONT_MATRIX = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, BLONT_MAX_ORDER, BLONT_MAX_ORDER>;
using BLONT_VECTOR = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, BLONT_MAX_ORDER, 1>;
using BLONT_CMATRIX =
    Eigen::Matrix<blont_complex, Eigen::Dynamic, Eigen::Dynamic, 0, BLONT_MAX_ORDER, BLONT_MAX_ORDER>;
using BLONT_CVECTOR = Eigen::Matrix<blont_complex, Eigen::Dynamic, 1, 0, BLONT_MAX_ORDER, 1>;

using BLONT_MODEL = BLONT_CIRCUIT::REDUCED_MODEL;
static_assert(BLONT_MODEL::MAX_ORDER == BLONT_MAX_ORDER);

// Pade approximant of order q from the moments m[0 .. 2q-1] (scaled time);
// false when singular or unstable.
bool blont_pade(const double* m, int q, BLONT_MODEL& model)
{
    BLONT_MATRIX hankel(q, q);
    BLONT_VECTOR rhs(q);
    for (int r = 0; r < q; ++r) {
        for (int c = 0; c < q; ++c) hankel(r, c) = m[static_cast<std::size_t>(q + r - 1 - c)];
        rhs(r) = -m[static_cast<std::size_t>(q + r)];
    }
    Eigen::FullPivLU<BLONT_MATRIX> lu(hankel);
    if (!lu.isInvertible()) return false;
    const BLONT_VECTOR a = lu.solve(rhs); // a(0) = a_1 .. a(q-1) = a_q
    if (!a.allFinite() || a(q - 1) == 0.0) return false;
    // Roots of 1 + a1 s + ... + aq s^q: eigenvalues of the companion matrix
    // of the monic polynomial s^q + (a_{q-1}/a_q) s^{q-1} + ... + 1/a_q.
    BLONT_MATRIX companion = BLONT_MATRIX::Zero(q, q);
    for (int k = 0; k < q; ++k) {
        const double coefficient = (k == 0 ? 1.0 : a(k - 1)) / a(q - 1); // of s^k
        companion(k, q - 1) = -coefficient;
        if (k > 0) companion(k, k - 1) = 1.0;
    }
    Eigen::EigenSolver<BLONT_MATRIX> solver(companion, false);
    if (solver.info() != Eigen::Success) return false;
    model.order = 0;
    for (int k = 0; k < q; ++k) {
        const blont_complex p = solver.eigenvalues()(k);
        if (!(p.real() < 0.0) || !std::isfinite(p.real()) || !std::isfinite(p.imag())) return false;
        model.poles[model.order++] = p;
    }
    // Residues: m_j = -sum k_i / p_i^(j+1), j = 0 .. q-1.
    BLONT_CMATRIX v(q, q);
    BLONT_CVECTOR moments(q);
    for (int i = 0; i < q; ++i) {
        const blont_complex inverse = 1.0 / model.poles[static_cast<std::size_t>(i)];
        blont_complex power = inverse;
        for (int j = 0; j < q; ++j, power *= inverse) v(j, i) = -power;
    }
    for (int j = 0; j < q; ++j) moments(j) = m[static_cast<std::size_t>(j)];
    Eigen::FullPivLU<BLONT_CMATRIX> vlu(v);
    if (!vlu.isInvertible()) return false;
    const BLONT_CVECTOR k = vlu.solve(moments);
    if (!k.allFinite()) return false;
    for (int i = 0; i < q; ++i) model.residues[static_cast<std::size_t>(i)] = k(i);
    return true;
}

// e^(ph), and in e1 and e2 the integrals of e^(p(h - s)) and s e^(p(h - s))
// over [0, h] (by their series where ph is small), for a real or complex
// pole p.
template <class T>
T blont_step_integrals(T p, T inverse, double h, T& e1, T& e2)
{
    const T ph = p * h;
    const T e = std::exp(ph);
    if (std::norm(ph) < 1e-6) {
        e1 = h * (1.0 + ph * (0.5 + ph * (1.0 / 6.0 + ph / 24.0)));
        e2 = h * h * (0.5 + ph * (1.0 / 6.0 + ph * (1.0 / 24.0 + ph / 120.0)));
    } else {
        e1 = (e - 1.0) * inverse;
        e2 = (e - 1.0 - ph) * (inverse * inverse);
    }
    return e;
}

// The model's response advanced in time: each pole's state follows
// x' = p x + k u, and the output is the input's first value plus the sum of
// the states' real parts (u is the input less that first value). Across a
// step of length h on which u runs linearly from u0 to u1 the update is
// exact: x <- e^(ph) x + k (u0 E1 + (u1 - u0) / h E2). Real poles (the
// usual case for RC trees) run in real arithmetic; of a conjugate pair of
// poles, whose states stay conjugate, one is followed and counted twice.
class BLONT_PWL_STATE {
public:
    explicit BLONT_PWL_STATE(const BLONT_MODEL& model)
    {
        std::array<bool, BLONT_MAX_ORDER> taken{};
        const std::size_t n = model.order;
        for (std::size_t i = 0; i < n; ++i) {
            if (taken[i]) continue;
            const blont_complex p = model.poles[i];
            const blont_complex k = model.residues[i];
            if (p.imag() == 0.0) {
                m_real_pole[m_reals] = p.real();
                m_real_inverse[m_reals] = 1.0 / p.real();
                m_real_residue[m_reals] = k.real(); // only the real part reaches the sum
                ++m_reals;
                continue;
            }
            double weight = 1.0;
            for (std::size_t j = i + 1; j < n; ++j) {
                if (taken[j] || std::abs(model.poles[j] - std::conj(p)) > 1e-9 * std::abs(p) ||
                    std::abs(model.residues[j] - std::conj(k)) > 1e-9 * std::abs(k))
                    continue;
                taken[j] = true;
                weight = 2.0;
                break;
            }
            m_pole[m_complexes] = p;
            m_inverse[m_complexes] = 1.0 / p;
            m_residue[m_complexes] = k;
            m_weight[m_complexes] = weight;
            ++m_complexes;
        }
    }

    // The update factors of a step of length h > 0 for every pole.
    struct STEP {
        std::array<double, BLONT_MAX_ORDER> decay, from_value, from_slope;
        std::array<blont_complex, BLONT_MAX_ORDER> c_decay, c_from_value, c_from_slope;
    };
    void factors(double h, STEP& step) const
    {
        for (std::size_t i = 0; i < m_reals; ++i) {
            double e1, e2;
            step.decay[i] = blont_step_integrals(m_real_pole[i], m_real_inverse[i], h, e1, e2);
            step.from_value[i] = m_real_residue[i] * e1;
            step.from_slope[i] = m_real_residue[i] * e2;
        }
        for (std::size_t i = 0; i < m_complexes; ++i) {
            blont_complex e1, e2;
            step.c_decay[i] = blont_step_integrals(m_pole[i], m_inverse[i], h, e1, e2);
            step.c_from_value[i] = m_residue[i] * e1;
            step.c_from_slope[i] = m_residue[i] * e2;
        }
    }
    void advance(const STEP& step, double u0, double slope)
    {
        for (std::size_t i = 0; i < m_reals; ++i)
            m_real_x[i] = step.decay[i] * m_real_x[i] + step.from_value[i] * u0 + step.from_slope[i] * slope;
        for (std::size_t i = 0; i < m_complexes; ++i)
            m_x[i] = step.c_decay[i] * m_x[i] + step.c_from_value[i] * u0 + step.c_from_slope[i] * slope;
    }
    double value() const
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < m_reals; ++i) sum += m_real_x[i];
        for (std::size_t i = 0; i < m_complexes; ++i) sum += m_weight[i] * m_x[i].real();
        return sum;
    }

private:
    std::size_t m_reals = 0, m_complexes = 0;
    std::array<double, BLONT_MAX_ORDER> m_real_pole{}, m_real_inverse{}, m_real_residue{}, m_real_x{};
    std::array<blont_complex, BLONT_MAX_ORDER> m_pole{}, m_inverse{}, m_residue{}, m_x{};
    std::array<double, BLONT_MAX_ORDER> m_weight{};
};

} // namespace

void BLONT_CIRCUIT::clear()
{
    m_input_node = -1;
    m_num_nodes = 1;
    m_final = false;
    m_dirty = true;
    m_num_elements = 0;
    m_last_order = 0;
    m_num_moments = 0;
    m_models.clear();
}

BLONT_ELEMENT& BLONT_CIRCUIT::add_element()
{
    if (m_num_elements == m_blocks.size() * BLOCK) m_blocks.push_back(std::make_unique<BLONT_ELEMENT[]>(BLOCK));
    BLONT_ELEMENT& e = m_blocks[m_num_elements / BLOCK][m_num_elements % BLOCK];
    ++m_num_elements;
    e = BLONT_ELEMENT();
    return e;
}

BLONT_ELEMENT* BLONT_CIRCUIT::create_resistor(int node1, int node2, double ohms)
{
    if (m_final) MSG_INTERNAL_ERROR::report("!m_final", "BLONT", BLONT_SOURCE, __LINE__);
    BLONT_ELEMENT& e = add_element();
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
    BLONT_ELEMENT& e = add_element();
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
    m_resistors.clear();
    for_each_element([this](const BLONT_ELEMENT& e) {
        if (e.m_kind == BLONT_ELEMENT::RESISTOR) m_resistors.push_back({e.m_node1, e.m_node2, e.m_value});
    });
    std::string error;
    if (!m_tree.build(m_num_nodes, m_resistors, m_input_node, error))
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
    for_each_element([&](const BLONT_ELEMENT& e) {
        if (e.m_kind == BLONT_ELEMENT::CAPACITOR && m_tree.in_tree(e.m_node1)) caps[e.m_node1] += e.m_value;
    });
    m_dirty = false;
    // The moments' storage is kept for the next values.
    m_num_moments = 0;
    m_models.clear();
}

const std::vector<std::vector<double>>& BLONT_CIRCUIT::moments(int count)
{
    refresh();
    if (m_num_moments < count) {
        m_tree.voltage_moments(count, m_moments);
        m_num_moments = count;
    }
    return m_moments;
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
    const std::vector<std::vector<double>>& all = moments(2 * q_max);
    const double elmore = -all[1][node];
    const auto& points = input.points();
    if (elmore <= 0.0) {
        // Nothing between the source and the node: the node is the input.
        output = input;
        m_last_order = 0;
        return true;
    }
    if (!m_reuse) return respond(node, q_max, all, input, output, end_fraction);
    // The key: everything the response reads, bit for bit.
    m_key.clear();
    m_key.push_back(static_cast<std::uint64_t>(q_max));
    m_key.push_back(static_cast<std::uint64_t>(input.get_transition()));
    m_key.push_back(std::bit_cast<std::uint64_t>(end_fraction));
    for (int j = 0; j < 2 * q_max; ++j)
        m_key.push_back(std::bit_cast<std::uint64_t>(all[static_cast<std::size_t>(j)][static_cast<std::size_t>(node)]));
    for (const auto& [time, value] : points)
        m_key.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(time)} << 32 | std::bit_cast<std::uint32_t>(value));
    if (const auto kept = m_kept.find(m_key); kept != m_kept.end()) {
        ++m_reused;
        m_last_order = kept->second.order;
        if (kept->second.found) output = kept->second.output;
        return kept->second.found;
    }
    const bool found = respond(node, q_max, all, input, output, end_fraction);
    const std::size_t bytes = sizeof(KEPT_RESPONSE) + 2 * sizeof(void*) +
                              sizeof(std::uint64_t) * m_key.size() + sizeof(VUNE_WAVEFORM::POINT) * output.size();
    if (m_kept_bytes + bytes > BLONT_KEPT_BYTES) {
        m_kept.clear();
        m_kept_bytes = 0;
    }
    KEPT_RESPONSE& entry = m_kept[m_key];
    entry.found = found;
    entry.order = m_last_order;
    if (found) entry.output = output;
    m_kept_bytes += bytes;
    return found;
}

void BLONT_CIRCUIT::set_response_reuse(bool on)
{
    if (on && !m_reuse) m_reused = 0;
    m_reuse = on;
    if (!on) {
        m_kept.clear();
        m_kept_bytes = 0;
        m_kept_models.clear();
        m_kept_model_bytes = 0;
    }
}

std::size_t BLONT_CIRCUIT::KEY_HASH::operator()(const std::vector<std::uint64_t>& key) const
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    for (const std::uint64_t word : key) {
        h ^= word + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    return static_cast<std::size_t>(h ^ (h >> 33));
}

bool BLONT_CIRCUIT::respond(int node, int q_max, const std::vector<std::vector<double>>& all,
                            const VUNE_WAVEFORM& input, VUNE_WAVEFORM& output, double end_fraction)
{
    const double elmore = -all[1][static_cast<std::size_t>(node)];
    const auto& points = input.points();
    const double t0 = points.front().first;
    const double v0 = points.front().second;
    // Time in units of the node's Elmore delay keeps the moments near 1.
    const double scale = elmore;
    auto known = std::find_if(m_models.begin(), m_models.end(),
                               [&](const CACHED_MODEL& c) { return c.node == node && c.asked == q_max; });
    if (known == m_models.end()) {
        CACHED_MODEL& fresh = m_models.emplace_back();
        fresh.node = node;
        fresh.asked = q_max;
        std::array<double, 2 * BLONT_MAX_ORDER> m{};
        double power = 1.0;
        for (int j = 0; j < 2 * q_max; ++j, power *= scale)
            m[static_cast<std::size_t>(j)] = all[static_cast<std::size_t>(j)][node] / power;
        // Nodes of equal moments (wires of one shape with the same loads)
        // have one model: a kept model is reused.
        std::vector<std::uint64_t>* key = nullptr;
        if (m_reuse) {
            m_model_key.clear();
            m_model_key.push_back(static_cast<std::uint64_t>(q_max));
            for (int j = 0; j < 2 * q_max; ++j)
                m_model_key.push_back(std::bit_cast<std::uint64_t>(m[static_cast<std::size_t>(j)]));
            key = &m_model_key;
        }
        const auto kept = key != nullptr ? m_kept_models.find(*key) : m_kept_models.end();
        if (kept != m_kept_models.end()) {
            fresh.found = kept->second.found;
            fresh.model = kept->second.model;
        } else {
            int found = q_max;
            while (found >= 1 && !blont_pade(m.data(), found, fresh.model)) --found;
            fresh.found = std::max(found, 0);
            if (key != nullptr) {
                const std::size_t bytes = sizeof(KEPT_MODEL) + 2 * sizeof(void*) + sizeof(std::uint64_t) * key->size();
                if (m_kept_model_bytes + bytes > BLONT_KEPT_MODEL_BYTES) {
                    m_kept_models.clear();
                    m_kept_model_bytes = 0;
                }
                m_kept_models[*key] = KEPT_MODEL{fresh.found, fresh.model};
                m_kept_model_bytes += bytes;
            }
        }
        known = m_models.end() - 1;
    }
    const int q = known->found;
    if (q < 1) return false;
    const BLONT_MODEL& model = known->model;
    m_last_order = q;
    // The input in scaled time, less its first value: segments between its
    // points (two points at one time make a jump).
    thread_local std::vector<double> times, values;
    times.clear();
    values.clear();
    for (const auto& [time, value] : points) {
        times.push_back((time - t0) / scale);
        values.push_back(static_cast<double>(value) - v0);
    }
    const double final_value = points.back().second;
    const double swing = final_value - v0;
    const double input_end = times.back();
    const double dt = std::max(input_end, 1.0) * 1.5 / BLONT_RESPONSE_POINTS;
    const double target = v0 + end_fraction * swing;
    BLONT_PWL_STATE state(model);
    // Samples while the input runs: at each of its points, and between two
    // points evenly at most `dt` apart (pieces of a few lengths reuse their
    // step factors); then from `dt` on, in steps that grow while the
    // response runs straight, until it reaches the target.
    VUNE_WAVEFORM_THINNER writer;
    output.reserve(points.size() + 16);
    writer.start(&output, BLONT_RECORD_TOLERANCE * std::fabs(swing), t0, v0);
    // Step factors of the last few step lengths (evenly spaced inputs cut
    // into a few kinds of piece reuse them).
    constexpr int CACHED_STEPS = 4;
    std::array<double, CACHED_STEPS> cached_h;
    cached_h.fill(-1.0);
    std::array<BLONT_PWL_STATE::STEP, CACHED_STEPS> cached;
    int next_slot = 0;
    const auto step = [&](double h, double u0, double slope) {
        int slot = 0;
        while (slot < CACHED_STEPS && cached_h[static_cast<std::size_t>(slot)] != h) ++slot;
        if (slot == CACHED_STEPS) {
            slot = next_slot;
            next_slot = (next_slot + 1) % CACHED_STEPS;
            state.factors(h, cached[static_cast<std::size_t>(slot)]);
            cached_h[static_cast<std::size_t>(slot)] = h;
        }
        state.advance(cached[static_cast<std::size_t>(slot)], u0, slope);
    };
    int samples = 0;
    double now = 0.0;
    for (std::size_t at = 0; at + 1 < times.size() && samples < BLONT_MAX_POINTS; ++at) {
        const double gap = times[at + 1] - times[at];
        if (!(gap > 0.0)) continue; // a jump: the next segment starts from its far side
        const double slope = (values[at + 1] - values[at]) / gap;
        const int pieces = static_cast<int>(std::min(std::ceil(gap / dt - 1e-9), double(BLONT_MAX_POINTS)));
        const double h = gap / std::max(pieces, 1);
        for (int k = 1; k <= pieces && samples < BLONT_MAX_POINTS; ++k, ++samples) {
            step(h, values[at] + slope * (h * (k - 1)), slope);
            now = k == pieces ? times[at + 1] : times[at] + h * k;
            writer.add(t0 + now * scale, v0 + state.value());
        }
    }
    // Once the input has settled the response only relaxes: the step
    // doubles while the last three samples lie on a line to well within
    // the recording tolerance, so a slow tail costs a few samples, not
    // hundreds.
    const double settled = values.back();
    const double straight = 0.25 * BLONT_RECORD_TOLERANCE * std::fabs(swing);
    const double longest = 64.0 * dt;
    double h = dt;
    double before = 0.0;
    int at_this_step = 0;
    for (; samples < BLONT_MAX_POINTS; ++samples) {
        const double v = v0 + state.value();
        if (samples > 0 && now >= input_end && (swing >= 0.0 ? v >= target : v <= target)) break;
        step(h, settled, 0.0);
        now += h;
        const double next = v0 + state.value();
        writer.add(t0 + now * scale, next);
        if (++at_this_step >= 2 && h < longest && std::fabs(next - 2.0 * v + before) < straight) {
            h *= 2.0;
            at_this_step = 0;
        }
        before = v;
    }
    writer.finish();
    output.set_transition(input.get_transition());
    return true;
}
