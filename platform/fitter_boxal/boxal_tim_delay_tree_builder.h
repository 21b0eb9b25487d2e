#pragma once
#include "fitter_boxal/boxal_router.h"
#include "fitter_boxal/boxal_tim_delay_tree.h"

struct BOXAL_NET;

// The placer delay tree of a routed net: the driver's site at the root, then
// the route's elements from its root down. The routing graph ends at a
// block's input port elements (a LAB's LAB lines, a block line, an I/O
// buffer's input), not at the pins of the cells inside, so the tree is a
// partial path: the element a sink enters its block by is that sink's leaf,
// and sinks that enter by one element share it. SINK_LEAVES, when given,
// gets per sink position of the net its leaf (null for a sink the route
// does not reach).
BOXAL_TIM_DELAY_TREE boxal_build_tim_delay_tree(const BOXAL_ROUTER::ROUTE& route, const BOXAL_NET& net,
                                                const std::vector<MOLP_GID>& site_of_atom,
                                                std::vector<s_tim_delay_tree_node*>* sink_leaves = nullptr);
