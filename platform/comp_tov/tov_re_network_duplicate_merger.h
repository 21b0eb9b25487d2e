#pragma once
// Joins the trees of a routing-element network that repeat one another
// after networks were appended into it: trees whose roots carry the same
// element become one tree, and below a node children with the same element
// become one child, recursively. Siblings keep their first order.
#include "h/fom_forest.h"

class TOV_RE_NETWORK_DUPLICATE_MERGER {
public:
    using NETWORK = FOM::FOREST<int, int>;
    // False for a null network.
    static bool merge(NETWORK* network);
};
