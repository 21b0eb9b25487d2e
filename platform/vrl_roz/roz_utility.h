#pragma once
// Helpers of the timing database on its netlist: edge delays set from a
// quad for a corner with the global hold reduction, and path search between
// two nodes.
#include <vector>

class KRB_ATOM_ITERM;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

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

    // Reads the switch again. For tests only.
    static void reload_switches_for_test();

    // Whether a PLL's reference-clock input is fed straight from a pin:
    // its driver, through the hierarchy, is an I/O input buffer
    // (roz_utility_refclk.cpp). An unconnected input counts as dedicated.
    static bool check_dedicated_pll_refclk(const ROZ_NETLIST* netlist, const KRB_ATOM_ITERM* input);
};
