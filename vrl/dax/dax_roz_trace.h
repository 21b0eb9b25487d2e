#pragma once
// Depth-first path searches in the timing netlist. Each returns the edges of
// the first path found in signal order (driver to load), whatever the
// search direction, or nothing; it never goes deeper than `depth` edges from
// the start. In fan-in direction a node's fan-in edges are those of one
// fan-in group: at a node with flag bit 0x8000 the clock group (0) when
// `fanin_group` is set, else the asynchronous group (1); at a node with
// 0x10000 but not 0x8000 the data group (2); at any other node every fan-in
// edge. With `skip_broken`, edges with the break flag (bit 0) are not
// followed. A null start node is the internal error "src".
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <vector>

class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

// Direction 0 fan-in, 1 fan-out: through `through` (none when null) to the
// first node whose flags have a bit of `mask`.
DAX_EXPORT std::vector<ROZ_EDGE*> roz_trace_edge_path_dir(int depth, const ROZ_NETLIST* netlist, ROZ_NODE* start,
                                                          ROZ_NODE* through, std::uint32_t mask, int direction,
                                                          bool skip_broken, bool fanin_group);
// Fan-in direction to `target`, never entering `avoid`, broken edges followed.
DAX_EXPORT std::vector<ROZ_EDGE*> roz_trace_edge_path_fanin(int depth, const ROZ_NETLIST* netlist, ROZ_NODE* start,
                                                            ROZ_NODE* avoid, ROZ_NODE* target, bool fanin_group);
// Fan-in direction through `through` to `target`.
DAX_EXPORT std::vector<ROZ_EDGE*> roz_trace_edge_path_a(int depth, const ROZ_NETLIST* netlist, ROZ_NODE* start,
                                                        ROZ_NODE* through, ROZ_NODE* target, bool skip_broken,
                                                        bool fanin_group);
// Fan-in direction to `target`.
DAX_EXPORT std::vector<ROZ_EDGE*> roz_trace_edge_path_b(int depth, const ROZ_NETLIST* netlist, ROZ_NODE* start,
                                                        ROZ_NODE* target, bool skip_broken, bool fanin_group);
// The node's fan-in edges of the group a fan-in search takes there.
DAX_EXPORT std::vector<ROZ_EDGE*> roz_trace_fanin_edges(const ROZ_NODE* node, bool fanin_group);
