#pragma once
// An RC tree seen from the node a source drives (its root): resistors join
// the nodes, every node may hold a capacitance to ground. It answers the
// moments of the node voltages for a unit source at the root, the moments
// of the admittance the root sees, and steps a transient in linear time per
// step (second-order backward differences on the tree's own elimination
// order). Nodes are numbered 1 .. n - 1; node 0 is ground and is never part
// of the tree. Both the circuit simulator and the interconnect engine use it.
#include <string>
#include <vector>

struct VUNE_RC_TREE_RESISTOR {
    int node1 = 0;
    int node2 = 0;
    double ohms = 0.0;
};

class VUNE_RC_TREE {
public:
    // Makes the tree over `num_nodes` nodes (ground included) rooted at
    // `root`. False with a reason when a resistor touches ground or a node
    // outside the net, when the resistors close a loop, or when the root is
    // not a node of the net. Nodes that no resistor reaches stay outside the
    // tree (their capacitance loads nothing).
    bool build(int num_nodes, const std::vector<VUNE_RC_TREE_RESISTOR>& resistors, int root, std::string& error);

    int get_num_nodes() const { return static_cast<int>(m_parent.size()); }
    int get_root() const { return m_root; }
    bool in_tree(int node) const { return node > 0 && node < get_num_nodes() && (node == m_root || m_parent[node] > 0); }
    // Capacitance at each node (farads), zero after build.
    std::vector<double>& caps() { return m_cap; }
    const std::vector<double>& caps() const { return m_cap; }
    double total_cap() const;
    // Root first, every parent before its children; the parent of a node
    // of the tree and the conductance of the resistor to it (0 at the root).
    const std::vector<int>& order() const { return m_order; }
    int parent(int node) const { return m_parent[static_cast<std::size_t>(node)]; }
    double conductance(int node) const { return m_conductance[static_cast<std::size_t>(node)]; }

    // moments[j][i]: coefficient of s^j of node i's voltage for a unit
    // source at the root, j = 0 .. count - 1 (moments[1] are the negative
    // Elmore delays).
    void voltage_moments(int count, std::vector<std::vector<double>>& moments) const;
    // y[0..2]: coefficients of s, s^2 and s^3 of the admittance the root
    // sees.
    void admittance_moments(double y[3]) const;

    // Transient: fixes the step and the source resistance (0: the source
    // drives the root directly).
    void begin_transient(double step, double source_ohms);
    // One step: the node voltages at the new time from the two previous
    // ones and the source voltage at the new time. The voltages are those of
    // the tree's nodes in order(): index k is node order()[k], so the root
    // is at 0; each array holds order().size() values.
    void step(double source, const double* previous, const double* before_previous, double* next) const;

private:
    friend class VUNE_RC_TREE_PAIR;

    int m_root = 0;
    std::vector<int> m_parent;      // 0 for the root and nodes outside the tree
    std::vector<double> m_conductance; // of the resistor to the parent
    std::vector<int> m_order;       // root first, every parent before its children
    std::vector<double> m_cap;
    // Transient factors, by position in m_order: the position of the
    // parent, the conductance to it, the capacitance over the step and the
    // pivot left after eliminating the subtree below.
    double m_step = 0.0;
    double m_source_conductance = 0.0;
    std::vector<double> m_pivot;
    std::vector<int> m_step_parent;
    std::vector<double> m_step_conductance;
    std::vector<double> m_step_cap;
    std::vector<double> m_step_pivot;
    mutable std::vector<double> m_rhs;
};

// The transients of two trees of one shape (the same nodes in the same order
// under the same parents: one wire loaded for its two input transitions),
// stepped together. Each lane's operations, their order and so their values
// are those of its tree's own step; the two chains of dependent divisions
// run side by side in one register instead of one after the other.
class VUNE_RC_TREE_PAIR {
public:
    // Takes the step factors of both trees, which have begun their
    // transients; false when the trees differ in shape.
    bool begin(const VUNE_RC_TREE& a, const VUNE_RC_TREE& b);
    // The values of both trees interleaved: position k of tree `lane` (0 for
    // a, 1 for b) at index 2 k + lane, each array 2 order().size() long.
    void step(double source_a, double source_b, const double* previous, const double* before_previous,
              double* next);

private:
    std::vector<int> m_parent;
    std::vector<double> m_conductance, m_cap, m_pivot, m_rhs; // interleaved
    double m_source_conductance[2] = {0.0, 0.0};
};
