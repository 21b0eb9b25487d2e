/*
 * Supplies a routing problem held in memory, so that a solver can be run without a device. The
 * interface answers from public maps and fields that the caller fills in, while the grid stores no
 * edges and works out neighbours and coordinates from the node number. Both sides share that
 * numbering, so a node put into targets or weights is the grid's node of the same number. Only
 * set_used() changes the answers during a run.
 */
#pragma once
// A solver interface whose answers a test or benchmark sets, and a grid
// routing graph of any size.
#include "fitter/gande/gande_periph_to_core_routing_solver.h"

#include <map>
#include <set>
#include <vector>

// Every node usable, weight 1 and cell delay (1, 1) unless set.
class GANDE_C2P_TEST_IFACE : public GANDE_C2P_SOLVER_IFACE {
public:
    std::set<int> unusable;
    std::set<int> targets;
    std::map<int, int> weights;
    std::map<int, GANDE_C2P_DELAY> delays;
    std::map<int, bool> used;
    bool p2c = true;
    bool weight_mode = false;
    bool commit_partial = false;
    // These limits are only reported: get_weight() and the delays are not clamped to them, so a
    // caller who sets larger values must widen them too.
    int min_weight = 0, max_weight = 1000;
    double min_delay = 0.0, max_delay = 1000.0;

    bool is_usable(int n) override { return unusable.count(n) == 0; }
    // The count() test comes first because operator[] would insert an entry for each node asked
    // about.
    bool is_used(int n) override { return used.count(n) != 0 && used[n]; }
    void set_used(int n) override { used[n] = true; }
    int get_weight(int n) override { return weights.count(n) != 0 ? weights[n] : 1; }
    bool is_suitable_target(int n) override { return targets.count(n) != 0; }
    int get_min_weight() override { return min_weight; }
    int get_max_weight() override { return max_weight; }
    double get_max_delay() override { return max_delay; }
    double get_min_delay() override { return min_delay; }
    std::pair<float, float> get_wire_delay(int, unsigned) override { return {0.0f, 0.0f}; }
    // Delay belongs to the node, not the edge: all edges into a node cost the same, whichever node
    // they come from.
    GANDE_C2P_DELAY get_delay_into(int, int to) override { return delay_of(to); }
    GANDE_C2P_DELAY get_delay_out_of(int from, int) override { return delay_of(from); }
    int get_element_timing(const GANDE_C2P_ELEMENT_DESC&, int) override { return 0; }
    GANDE_C2P_DELAY get_port_delay(const GANDE_C2P_ELEMENT_DESC&) override { return {0.0f, 0.0f}; }
    GANDE_C2P_DELAY get_register_delay() override { return {0.0f, 0.0f}; }
    int get_element_int_data(int) override { return 0; }
    // The grid's describe() stores the node number as index, so the id equals the node.
    unsigned get_route_element_id(const GANDE_C2P_ELEMENT_DESC& desc) override { return unsigned(desc.index); }
    void add_root_sources(int, int) override {}
    bool is_p2c() override { return p2c; }
    float get_hold_scaling_ratio() override { return 1.0f; }
    bool use_weights() override { return weight_mode; }
    bool commit_partial_solution() override { return commit_partial; }

private:
    GANDE_C2P_DELAY delay_of(int n) { return delays.count(n) != 0 ? delays[n] : GANDE_C2P_DELAY{1.0f, 1.0f}; }
};

// W × H grid, node y * W + x, edges to the right and upwards; with
// BOTH_WAYS also to the left and downwards.
class GANDE_C2P_TEST_GRID : public GANDE_C2P_ROUTE_GRAPH_VIEW {
public:
    GANDE_C2P_TEST_GRID(int w, int h, bool both_ways = false) : m_w(w), m_h(h), m_both_ways(both_ways) {}
    void neighbours(int node, bool forward, std::vector<int>& out) const override
    {
        // The caller's vector is reused, so old entries go first. With W = 4 and H = 3, node 5 is
        // x = 1, y = 1: forward gives 6 and 9, backward gives 4 and 1.
        out.clear();
        const int x = node % m_w, y = node / m_w;
        // Direction is ignored here, since every edge also exists in reverse.
        if (m_both_ways) {
            if (x + 1 < m_w) out.push_back(node + 1);
            if (y + 1 < m_h) out.push_back(node + m_w);
            if (x > 0) out.push_back(node - 1);
            if (y > 0) out.push_back(node - m_w);
        } else if (forward) {
            if (x + 1 < m_w) out.push_back(node + 1);
            if (y + 1 < m_h) out.push_back(node + m_w);
        } else {
            if (x > 0) out.push_back(node - 1);
            if (y > 0) out.push_back(node - m_w);
        }
    }
    bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const override
    {
        // The node is not range-checked; only 0 to W * H - 1 lies on the grid.
        desc.x = node % m_w;
        desc.y = node / m_w;
        desc.index = node;
        return true;
    }

private:
    int m_w, m_h;
    bool m_both_ways;
};

