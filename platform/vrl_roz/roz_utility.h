#pragma once
// Helpers of the timing database on its netlist: edge delays set from a
// quad for a corner with the global hold reduction, and path search between
// two nodes.
#include "vrl_roz/kevo_timing_edge_delays.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KRB_ATOM_ITERM;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

// Where a trace ends: a node that passes the test (roz_utility_paths.cpp).
class ROZ_TRACE_TERMINAL {
public:
    virtual ~ROZ_TRACE_TERMINAL() = default;
    virtual bool is_terminal(const ROZ_NODE* node) const = 0;
};

// The plain kind test: the node's flags share a bit with the mask.
class ROZ_KIND_TERMINAL : public ROZ_TRACE_TERMINAL {
public:
    explicit ROZ_KIND_TERMINAL(std::uint32_t mask) : m_mask(mask) {}
    bool is_terminal(const ROZ_NODE* node) const override;

private:
    std::uint32_t m_mask;
};

class ROZ_UTILITY {
public:
    enum TRACE_DIRECTION { TRACE_FANIN = 0, TRACE_FANOUT = 1 };

    // Sets the edge's delays for the corner from (d0, d1, d2, d3): d0 and
    // d1 become H - value (unset, -2147483647, stays unset), H being
    // "roz_global_hold_reduction" (default 0, read once); an edge whose flag
    // bits under 0xc000 are 0x4000 gets (d2, H - d0, d3, H - d1), any other
    // (d3, H - d1, d2, H - d0). The plain delays follow for the netlist's
    // current corner.
    static void set_4_delays(ROZ_NETLIST* netlist, ROZ_EDGE* edge, const int delays[4], int corner);

    // Depth-first search from `src` for `dst` along fan-out edges
    // (TRACE_FANOUT) or fan-in edges (TRACE_FANIN), at most `max_depth`
    // edges deep, optionally skipping edges with flag bit 0. The path's edges
    // are appended to `path` target end first; for fan-out searches the
    // appended part is then reversed (start end first). A null start is the
    // internal error "src", another direction "Unknown trace direction".
    static bool find_path(const ROZ_NODE* src, const ROZ_NODE* dst, int direction, int max_depth,
                          bool skip_flagged_edges, std::vector<ROZ_EDGE*>& path);
    // Fan-in search (target end first).
    static bool find_fanin_path(const ROZ_NODE* src, const ROZ_NODE* dst, int max_depth,
                                std::vector<ROZ_EDGE*>& path);

    // ---- traces to a terminal test, path delays (roz_utility_paths.cpp) ------
    // A utility whose traces take at most `trace_depth` edges.
    explicit ROZ_UTILITY(int trace_depth = 20) : m_trace_depth(trace_depth) {}
    int get_trace_depth() const { return m_trace_depth; }
    void set_trace_depth(int depth) { m_trace_depth = depth; }
    // Whether a trace remembers the (node, depth) states it found to lead
    // nowhere (on by default). The search is depth-first in edge order
    // without a visited set, so a state's outcome depends on nothing else:
    // the memo gives the same first path, without re-walking reconvergent
    // fan-in or fan-out once per way of reaching it.
    void set_remember_failures(bool on) { m_remember_failures = on; }
    // Depth-first search from `start` (fan-in or fan-out) for the first edge
    // whose far node passes `terminal`. At depth d (0 at the start) a node
    // not below the trace depth ends that branch; fan-in walks the node's
    // fan-in group 0 (a register, flag 0x8000, with `register_fanin_group`),
    // 1 (a register without it), 2 (flag 0x10000) or 3 (any other node);
    // with `skip_marked_edges` edges with flag bit 0 are passed over. The
    // path is in signal order (its first edge leaves the path's source);
    // empty when none is found. A null start is the internal error "src",
    // another direction "Unknown trace direction".
    std::vector<ROZ_EDGE*> trace(const ROZ_NODE* start, int direction, const ROZ_TRACE_TERMINAL& terminal,
                                 bool skip_marked_edges, bool register_fanin_group) const;
    // Nodes expanded by the traces so far (the search's work, for tests
    // that check its growth).
    std::size_t get_num_trace_expansions() const { return m_expansions; }

    // The edge's delays for an internal corner, in seconds: its eight
    // delays when set that way, else its four (max rise, max fall, min
    // rise, min fall) spread over the transitions into rise and into fall.
    // -3e38 where a delay is unset.
    static KEVO_TIMING_EDGE_DELAYS get_delay_given_edge(const ROZ_EDGE* edge, int corner);
    // The delays of a path for an internal corner: its edges combined in
    // series, per transition pair the smallest minimum and the largest
    // maximum over the middle transitions, a pair with an unset leg left
    // out (unset when every way is). An empty path gives zero on the
    // straight pairs and unset on the crossed ones. `spread`, when given,
    // receives the sum over the edges of their spread types 0 and 1, in
    // seconds.
    static KEVO_TIMING_EDGE_DELAYS sum_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner,
                                                      float spread[4]);

    // Reads the switch again. For tests only.
    static void reload_switches_for_test();

    // Whether a PLL's reference-clock input is fed straight from a pin:
    // its driver, through the hierarchy, is an I/O input buffer
    // (roz_utility_refclk.cpp). An unconnected input counts as dedicated.
    static bool check_dedicated_pll_refclk(const ROZ_NETLIST* netlist, const KRB_ATOM_ITERM* input);

private:
    int m_trace_depth = 20;
    bool m_remember_failures = true;
    mutable std::size_t m_expansions = 0;
};
