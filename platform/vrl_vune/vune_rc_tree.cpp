/*
 * Solves RC trees in time linear in their nodes, for moments and for time steps. Building orders
 * the nodes so that a parent comes before its children; every later calculation sweeps this order
 * backwards to gather from the leaves and forwards to spread from the root. Building also zeroes
 * the capacitances, so they are set after it, then the transient is begun, then steps are taken.
 * Steps index their vectors by position in the order, not by node number. The pair form advances
 * two trees of the same shape together, with their values interleaved.
 */
#include "vrl_vune/vune_rc_tree.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

// Below this a resistor counts as this much: a short would make the
// conductance infinite.
constexpr double VUNE_RC_TREE_MIN_OHMS = 1.0e-3;

} // namespace

// Node 0 is ground and cannot be the root or the end of a resistor. On false, `error` says why and
// the tree is only partly filled, so it must not be used. Nodes that no resistors connect to the
// root stay out of m_order and thus out of every sum and step.
bool VUNE_RC_TREE::build(int num_nodes, const std::vector<VUNE_RC_TREE_RESISTOR>& resistors, int root,
                         std::string& error)
{
    // A negative count becomes an empty tree here, which the root test below then refuses, instead
    // of turning into a huge unsigned size.
    m_parent.assign(static_cast<std::size_t>(std::max(num_nodes, 0)), 0);
    m_conductance.assign(m_parent.size(), 0.0);
    m_cap.assign(m_parent.size(), 0.0);
    m_order.clear();
    m_pivot.clear();
    m_root = root;
    if (root <= 0 || root >= num_nodes) {
        error = "the driven node " + std::to_string(root) + " is not a node of the net";
        return false;
    }
    // Adjacency as offsets into one array.
    std::vector<int> start(m_parent.size() + 1, 0);
    for (const VUNE_RC_TREE_RESISTOR& r : resistors) {
        if (r.node1 <= 0 || r.node2 <= 0 || r.node1 >= num_nodes || r.node2 >= num_nodes || r.node1 == r.node2) {
            error = "a resistor joins nodes " + std::to_string(r.node1) + " and " + std::to_string(r.node2) +
                    " (ground, a node outside the net or one node twice)";
            return false;
        }
        // Counted one slot higher so that the running sum turns counts into start offsets.
        // Resistors 1-2 and 2-3 in a net of 4 nodes give 0, 0, 1, 3, 4: node 2 owns edges 1 and 2.
        ++start[static_cast<std::size_t>(r.node1) + 1];
        ++start[static_cast<std::size_t>(r.node2) + 1];
    }
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    // A moving copy for filling; `start` itself must stay intact for the walk below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    std::vector<std::pair<int, double>> edges(static_cast<std::size_t>(start.back()));
    for (const VUNE_RC_TREE_RESISTOR& r : resistors) {
        const double g = 1.0 / std::max(r.ohms, VUNE_RC_TREE_MIN_OHMS);
        edges[static_cast<std::size_t>(fill[r.node1]++)] = {r.node2, g};
        edges[static_cast<std::size_t>(fill[r.node2]++)] = {r.node1, g};
    }
    std::vector<char> seen(m_parent.size(), 0);
    m_order.push_back(root);
    seen[static_cast<std::size_t>(root)] = 1;
    // Breadth-first walk over a list that grows inside the loop, hence the index: push_back may
    // move the storage and invalidate iterators.
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        const int node = m_order[k];
        bool parent_edge_seen = false;
        for (int e = start[node]; e < start[node + 1]; ++e) {
            const auto [other, g] = edges[static_cast<std::size_t>(e)];
            // Each resistor is listed at both ends, so the edge back to the parent is skipped, but
            // only once. A second resistor in parallel to the same parent reaches the test below
            // and counts as a loop.
            if (other == m_parent[node] && !parent_edge_seen && node != root) {
                parent_edge_seen = true;
                continue;
            }
            if (seen[static_cast<std::size_t>(other)]) {
                error = "the resistors close a loop at node " + std::to_string(other);
                return false;
            }
            seen[static_cast<std::size_t>(other)] = 1;
            m_parent[other] = node;
            m_conductance[other] = g;
            m_order.push_back(other);
        }
    }
    return true;
}

double VUNE_RC_TREE::total_cap() const
{
    double total = 0.0;
    for (int node : m_order) total += m_cap[node];
    return total;
}

// Entry [j][node] is the coefficient of s^j in the node's voltage for a unit source at the root.
// With 100 ohms from the root to a node of 1e-12 F, that node's moment 1 is -1e-10, the negative
// Elmore delay. Entries of nodes outside m_order stay 0.
void VUNE_RC_TREE::voltage_moments(int count, std::vector<std::vector<double>>& moments) const
{
    // The vectors given keep their storage: callers ask again and again.
    moments.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::vector<double>& m : moments) m.assign(m_parent.size(), 0.0);
    if (count <= 0) return;
    for (int node : m_order) moments[0][node] = 1.0;
    // Kept per thread, so concurrent calls do not share it and repeated calls need not allocate.
    thread_local std::vector<double> current;
    current.assign(m_parent.size(), 0.0);
    for (int j = 1; j < count; ++j) {
        // The current of order j into each subtree, leaves first.
        for (int node : m_order) current[node] = m_cap[node] * moments[j - 1][node];
        // In reverse order a node has received all its children's current before it passes its own
        // sum on.
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
            if (*it != m_root) current[m_parent[*it]] += current[*it];
        }
        // The drop along each resistor, root first.
        for (int node : m_order) {
            // The root is the source itself, so its moments above order 0 stay 0.
            if (node == m_root) continue;
            moments[j][node] = moments[j][m_parent[node]] - current[node] / m_conductance[node];
        }
    }
}

// y[0] is the total capacitance, as every moment of order 0 is 1. In the example of
// voltage_moments, with no capacitance at the root, y[1] is -1e-22.
void VUNE_RC_TREE::admittance_moments(double y[3]) const
{
    thread_local std::vector<std::vector<double>> m;
    voltage_moments(3, m);
    for (int j = 0; j < 3; ++j) {
        y[j] = 0.0;
        for (int node : m_order) y[j] += m_cap[node] * m[j][node];
    }
}

// Prepares the second-order backward differentiation formula, whose new value has the weight 1.5 /
// step; step() supplies the weights of the two earlier values. `step` must be above zero. A change
// of step size, source resistance, capacitance or tree needs this call again, because the steps
// use only what is stored here. A source resistance of zero or less means the source sets the root
// voltage directly.
void VUNE_RC_TREE::begin_transient(double step, double source_ohms)
{
    m_step = step;
    m_source_conductance = source_ohms > 0.0 ? 1.0 / source_ohms : 0.0;
    m_pivot.assign(m_parent.size(), 0.0);
    const double alpha = 1.5 / step;
    for (int node : m_order) {
        m_pivot[node] += alpha * m_cap[node];
        if (node != m_root) {
            m_pivot[node] += m_conductance[node];
            m_pivot[m_parent[node]] += m_conductance[node];
        }
    }
    m_pivot[m_root] += m_source_conductance;
    // Eliminate leaves into their parents once; the steps reuse the pivots.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const int node = *it;
        if (node == m_root) continue;
        const double g = m_conductance[node];
        // With g = 2 and a child pivot of 4 the parent's pivot drops by 1. A leaf without
        // capacitance has the pivot g, so its resistor's share cancels and it does not load the
        // parent.
        m_pivot[m_parent[node]] -= g * g / m_pivot[node];
    }
    // The same factors laid out in the order the steps walk.
    const std::size_t count = m_order.size();
    std::vector<int> position(m_parent.size(), 0);
    for (std::size_t k = 0; k < count; ++k) position[static_cast<std::size_t>(m_order[k])] = static_cast<int>(k);
    m_step_parent.assign(count, 0);
    m_step_conductance.assign(count, 0.0);
    m_step_cap.assign(count, 0.0);
    m_step_pivot.assign(count, 0.0);
    m_rhs.assign(count, 0.0);
    const double inv_step = 1.0 / m_step;
    for (std::size_t k = 0; k < count; ++k) {
        const int node = m_order[k];
        // The root's 0 is only a filler: both sweeps in step() stop before using position 0's
        // parent.
        m_step_parent[k] = node == m_root ? 0 : position[static_cast<std::size_t>(m_parent[node])];
        m_step_conductance[k] = m_conductance[node];
        m_step_cap[k] = m_cap[node] * inv_step;
        m_step_pivot[k] = m_pivot[node];
    }
}

// All three arrays hold one value per position in m_order. `previous` and `before_previous` are
// read completely before `next` is written, so `next` may reuse the storage of either. The
// right-hand side is scratch space held in the tree, so two threads must not step the same tree at
// once, although the method is const.
void VUNE_RC_TREE::step(double source, const double* previous, const double* before_previous, double* next) const
{
    const std::size_t count = m_step_cap.size();
    if (count == 0) return;
    double* rhs = m_rhs.data();
    const int* parent = m_step_parent.data();
    const double* g = m_step_conductance.data();
    const double* cap = m_step_cap.data();
    const double* pivot = m_step_pivot.data();
    // From a steady state both earlier values are equal, and 2 v - 0.5 v matches the 1.5 v weight
    // in the pivot.
    for (std::size_t k = 0; k < count; ++k) rhs[k] = cap[k] * (2.0 * previous[k] - 0.5 * before_previous[k]);
    // Both sweeps are chains of dependent divisions. Along a run of the
    // order where each node's parent comes right before it (a wire without
    // branches) the value passed on stays in a register instead of going
    // through memory; the operations and their order are those of the plain
    // sweeps.
    double current = rhs[count - 1];
    for (std::size_t k = count - 1; k > 0; --k) {
        const double passed = g[k] * current / pivot[k];
        const auto up = static_cast<std::size_t>(parent[k]);
        if (up == k - 1) {
            current = rhs[up] + passed;
            rhs[up] = current;
        } else {
            rhs[up] += passed;
            // rhs[k - 1] is complete by now, since its children all come later in the order and
            // have been handled.
            current = rhs[k - 1];
        }
    }
    double last;
    // With a source resistance the root is solved like any other node; without one it takes the
    // source voltage and its own equation is not used.
    if (m_source_conductance > 0.0) {
        last = (rhs[0] + m_source_conductance * source) / pivot[0];
    } else {
        last = source;
    }
    next[0] = last;
    for (std::size_t k = 1; k < count; ++k) {
        const auto up = static_cast<std::size_t>(parent[k]);
        const double above = up == k - 1 ? last : next[up];
        last = (rhs[k] + g[k] * above) / pivot[k];
        next[k] = last;
    }
}

// Resistances, capacitances and source resistances may differ, but the parent positions must be
// identical because both lanes follow one walk. False leaves the pair as it was, and the trees
// have to be stepped singly. The values are copied, so a later begin_transient on either tree
// needs this call again.
bool VUNE_RC_TREE_PAIR::begin(const VUNE_RC_TREE& a, const VUNE_RC_TREE& b)
{
    const std::size_t count = a.m_step_cap.size();
    if (b.m_step_cap.size() != count || a.m_step_parent != b.m_step_parent) return false;
    m_parent = a.m_step_parent;
    m_conductance.resize(2 * count);
    m_cap.resize(2 * count);
    m_pivot.resize(2 * count);
    m_rhs.assign(2 * count, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        // Tree a takes the even places and b the odd ones, so one load fetches position k of both.
        m_conductance[2 * k] = a.m_step_conductance[k];
        m_conductance[2 * k + 1] = b.m_step_conductance[k];
        m_cap[2 * k] = a.m_step_cap[k];
        m_cap[2 * k + 1] = b.m_step_cap[k];
        m_pivot[2 * k] = a.m_step_pivot[k];
        m_pivot[2 * k + 1] = b.m_step_pivot[k];
    }
    m_source_conductance[0] = a.m_source_conductance;
    m_source_conductance[1] = b.m_source_conductance;
    return true;
}

// The arrays hold 2 * count values, interleaved like the stored factors, and need no 16-byte
// alignment as all loads and stores are unaligned ones.
void VUNE_RC_TREE_PAIR::step(double source_a, double source_b, const double* previous,
                             const double* before_previous, double* next)
{
    // VUNE_RC_TREE::step on two lanes: every operation is the scalar one,
    // element by element.
    const std::size_t count = m_parent.size();
    if (count == 0) return;
    double* rhs = m_rhs.data();
    const int* parent = m_parent.data();
    const double* g = m_conductance.data();
    const double* cap = m_cap.data();
    const double* pivot = m_pivot.data();
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d half = _mm_set1_pd(0.5);
    for (std::size_t k = 0; k < count; ++k) {
        const __m128d p = _mm_loadu_pd(previous + 2 * k);
        const __m128d b = _mm_loadu_pd(before_previous + 2 * k);
        _mm_storeu_pd(rhs + 2 * k, _mm_mul_pd(_mm_loadu_pd(cap + 2 * k),
                                              _mm_sub_pd(_mm_mul_pd(two, p), _mm_mul_pd(half, b))));
    }
    __m128d current = _mm_loadu_pd(rhs + 2 * (count - 1));
    for (std::size_t k = count - 1; k > 0; --k) {
        const __m128d passed =
            _mm_div_pd(_mm_mul_pd(_mm_loadu_pd(g + 2 * k), current), _mm_loadu_pd(pivot + 2 * k));
        const auto up = static_cast<std::size_t>(parent[k]);
        if (up == k - 1) {
            current = _mm_add_pd(_mm_loadu_pd(rhs + 2 * up), passed);
            _mm_storeu_pd(rhs + 2 * up, current);
        } else {
            _mm_storeu_pd(rhs + 2 * up, _mm_add_pd(_mm_loadu_pd(rhs + 2 * up), passed));
            current = _mm_loadu_pd(rhs + 2 * (k - 1));
        }
    }
    // The roots are solved lane by lane because one tree may have a source resistance and the
    // other none.
    const double first_a = m_source_conductance[0] > 0.0
                               ? (rhs[0] + m_source_conductance[0] * source_a) / pivot[0]
                               : source_a;
    const double first_b = m_source_conductance[1] > 0.0
                               ? (rhs[1] + m_source_conductance[1] * source_b) / pivot[1]
                               : source_b;
    // _mm_set_pd takes the high lane first, so this order puts a in next[0] and b in next[1].
    __m128d last = _mm_set_pd(first_b, first_a);
    _mm_storeu_pd(next, last);
    for (std::size_t k = 1; k < count; ++k) {
        const auto up = static_cast<std::size_t>(parent[k]);
        const __m128d above = up == k - 1 ? last : _mm_loadu_pd(next + 2 * up);
        last = _mm_div_pd(_mm_add_pd(_mm_loadu_pd(rhs + 2 * k), _mm_mul_pd(_mm_loadu_pd(g + 2 * k), above)),
                          _mm_loadu_pd(pivot + 2 * k));
        _mm_storeu_pd(next + 2 * k, last);
    }
}
