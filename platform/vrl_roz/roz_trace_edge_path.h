#pragma once
// Path searches over the timing netlist: depth-first, edges followed in
// the order the netlist lists them, the first path found, never deeper
// than the depth limit (edges from the start). Every search answers the
// path's edges in signal order (driver to load) whatever its direction,
// empty when there is none; a null start is the internal error "src".
//
// In fan-in direction a node's fan-in edges are those of fan-in type 0 when
// `fanin_group` is set and the node's flags carry 0x8000, type 1 when it is
// clear and they carry 0x8000, type 2 when they carry 0x10000 but not
// 0x8000, and every fan-in edge otherwise. With `skip_broken`, edges with
// the break flag (edge flag bit 0) are not followed.
#include <cstdint>
#include <vector>

class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

// Direction 0 fan-in, 1 fan-out (another value is the internal error
// "Unknown trace direction"); the path passes `through` (when given) and
// ends at the first node whose flags share a bit with `flag_mask`.
std::vector<ROZ_EDGE*> roz_trace_edge_path_dir(int depth_limit, const ROZ_NETLIST* netlist, const ROZ_NODE* start,
                                               const ROZ_NODE* through, std::uint32_t flag_mask, int direction,
                                               bool skip_broken, bool fanin_group);
// Fan-in direction to `target`, broken edges followed, never entering
// `avoid`.
std::vector<ROZ_EDGE*> roz_trace_edge_path_fanin(int depth_limit, const ROZ_NETLIST* netlist, const ROZ_NODE* start,
                                                 const ROZ_NODE* avoid, const ROZ_NODE* target, bool fanin_group);
// Fan-in direction through `through` to `target`.
std::vector<ROZ_EDGE*> roz_trace_edge_path_a(int depth_limit, const ROZ_NETLIST* netlist, const ROZ_NODE* start,
                                             const ROZ_NODE* through, const ROZ_NODE* target, bool skip_broken,
                                             bool fanin_group);
// Fan-in direction to `target`.
std::vector<ROZ_EDGE*> roz_trace_edge_path_b(int depth_limit, const ROZ_NETLIST* netlist, const ROZ_NODE* start,
                                             const ROZ_NODE* target, bool skip_broken, bool fanin_group);
