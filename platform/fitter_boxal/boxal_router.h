#pragma once
// The router: connects every net from the element its driver leaves its
// block by to an element each sink block is entered by, over the device's
// routing graph, one net per element. Negotiated congestion: every net is
// routed by A* on element delays made dearer by present overuse and by a
// history cost that grows on elements that stay overused; nets on
// overused elements are ripped up and routed again until no element is
// shared or the iteration limit is reached.
//
// The A* estimate is a table of the cheapest cost from an element of each
// kind and direction to the inputs of a block at each offset, measured once
// per kind of input by searching backwards from a few blocks of the device.
//
// Connections that need no routing (a driver or sink without port
// elements, inside one block with its partner) are left out.
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GOU_TIMING_MODEL;

class BOXAL_ROUTER {
public:
    struct OPTIONS {
        int max_iterations = 50;
        // The first pass already steers nets around the elements earlier
        // nets took: most designs need no second pass.
        double first_present_factor = 8.0;
        double present_factor_growth = 1.8;
        double max_present_factor = 1e9;
        double history_factor = 1.0;
        double astar_factor = 1.0;
    };

    // One routed net: its tree as (parent, child) route-graph node pairs
    // from the root down, and for each sink the element it enters by.
    struct ROUTE {
        int net = -1;
        int root = -1;
        std::vector<std::pair<int, int>> edges;
        std::vector<std::pair<int, int>> sink_nodes; // sink position in the net, node
    };

    // DELAYS may be null: every element then costs the same.
    BOXAL_ROUTER(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays);

    // False when elements stay shared after the last iteration, or a sink
    // cannot be reached at all.
    bool route(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom,
               const OPTIONS& options);

    const std::vector<ROUTE>& get_routes() const { return m_routes; }
    int get_iterations() const { return m_iterations; }
    // After a failed run: the shared elements, ascending.
    const std::vector<int>& get_overused_nodes() const { return m_overused; }
    // After a failed run without a path at all: which net, and to which sink.
    int get_unreachable_net() const { return m_unreachable_net; }
    int get_unreachable_sink() const { return m_unreachable_sink; }
    // Cost of one element at zero congestion (its delay relative to the
    // cheapest element).
    float get_base_cost(int node) const { return m_base[std::size_t(node)]; }

private:
    bool route_net(int net_index, const BOXAL_NET& net, const std::vector<MOLP_GID>& site_of_atom,
                   double present_factor, const OPTIONS& options);
    // One A* search from the net's tree (or its sources when it has none)
    // to an input element of OWNER; -1 when none is found. Leaves the path
    // in m_path and resets its scratch before returning.
    int search(int tag, const std::vector<int>& seeds, bool seeds_are_sources, MOLP_GID owner, double present_factor,
               double astar_factor);
    void rip_up(int net_index);
    float node_cost(int node, double present_factor) const;

    // The cheapest cost from each kind of element to the inputs of a block
    // whose first input is of one kind, by offset (target minus element
    // start) within a square of half-width radius; beyond it, slope per
    // tile.
    struct LOOKAHEAD {
        int radius = 0;
        float slope = 0.0f;
        std::vector<float> cost; // [class][dx + radius][dy + radius]; infinity when unmeasured
    };
    const LOOKAHEAD& lookahead_for(MOLP_GID owner);
    float estimate(const LOOKAHEAD& table, int node, int tx, int ty) const;

    const BOXAL_FABRIC* m_fabric;
    std::vector<float> m_base;
    std::vector<float> m_history;
    std::vector<int> m_occupancy;
    std::vector<std::int16_t> m_x; // per node: where it starts, for the A* estimate
    std::vector<std::int16_t> m_y;
    std::vector<std::uint16_t> m_class; // per node: its kind and direction, for the estimate
    int m_num_classes = 0;
    std::map<MOLP_ELEMENT, LOOKAHEAD> m_lookahead; // by the kind of a block's first input
    // Fan-outs as node ids, node i's at m_fanout[m_fanout_begin[i] ..
    // m_fanout_begin[i + 1]).
    std::vector<std::uint32_t> m_fanout_begin;
    std::vector<int> m_fanout;
    std::vector<ROUTE> m_routes;       // per net; root -1 when nothing was routed
    std::vector<std::vector<int>> m_net_nodes; // per net: the nodes it holds
    // A* scratch, reset through the touched list.
    std::vector<float> m_best;
    std::vector<int> m_previous;
    std::vector<int> m_touched;
    std::vector<int> m_in_tree; // net index + 1 when the node is in that net's tree
    std::vector<int> m_path;    // the last search's path, target first, up to the tree
    int m_path_attach = -1;     // where that path joins the tree; -1 from a source
    int m_iterations = 0;
    std::vector<int> m_overused;
    int m_unreachable_net = -1;
    int m_unreachable_sink = -1;
};
