#pragma once
#include "fitter_boxal/boxal_router.h"
#include "fitter_boxal/boxal_tim_delay_tree.h"

struct BOXAL_NET;

// The placer delay tree of a routed net: the driver's site at the root,
// then the route's elements from its root down, and under the element each
// sink enters by, the sink's site.
BOXAL_TIM_DELAY_TREE boxal_build_tim_delay_tree(const BOXAL_ROUTER::ROUTE& route, const BOXAL_NET& net,
                                                const std::vector<MOLP_GID>& site_of_atom);
