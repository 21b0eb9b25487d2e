#pragma once
#include <cstdint>
#include <tuple>
#include <vector>

// An order of nodes of SIZE (a node takes its size on the line) that
// keeps the ends of the weighted EDGES close, as for laying a netlist out
// along a curve: the graph is coarsened by matching each node with its
// most strongly connected neighbour (per unit of their sizes), level by
// level down to a few hundred nodes, the coarsest laid out breadth-first,
// and at each level, from the coarsest on, the layout handed down is
// relaxed: each node moves halfway to the weighted mean of its neighbours
// and the nodes are laid out again in the order of those places. SEED
// orders the matching. Parallel edges add up; an edge must join two
// different nodes below SIZE's count.
std::vector<int> boxal_linear_order(std::vector<double> size, const std::vector<std::tuple<int, int, float>>& edges,
                                    std::uint64_t seed);
