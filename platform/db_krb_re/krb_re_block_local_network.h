#pragma once
// The block-local part of a routing network: every run of edges between two
// block-local elements (a block's port driving a port of the same or another
// block, as a clock sector's inputs drive its outputs) becomes a tree of the
// BLC network, rooted at the element the run leaves from. Both networks'
// nodes hold route-graph node ids.
#include "h/fom_forest.h"

class MOLP_ROUTE_INFO;

// Replaces BLC with the block-local runs of ROUTING's trees, tree by tree in
// root order, each tree's edges in depth-first order.
void krb_re_fill_block_local_network(const MOLP_ROUTE_INFO& route, const FOM::FOREST<int, int>& routing,
                                     FOM::FOREST<int, int>& blc);
