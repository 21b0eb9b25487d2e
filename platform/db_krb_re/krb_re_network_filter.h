#pragma once
// Cuts a stitched network down to chosen connections: of each tree, the
// routing elements on the paths from its root to the atom input ports asked
// for, with the tree's shape. The stitched network is made from the chip's
// routing, whose trees all belong to the clock routing fabric network, so
// the kept trees go to the CRF output and the BLC and FCD outputs come back
// empty.
#include "db_krb_re/krb_re_stitched_network.h"

#include <set>

class KRB_ATOM_ITERM;

class KRB_RE_NETWORK_FILTER {
public:
    using NETWORK = FOM::FOREST<int, int>;

    // Keeps the connections to the input terminals in CONNECTIONS (to every
    // other input terminal when INVERT); each output is cleared first. A
    // tree without a kept connection is left out. With VERBOSE, a debug line
    // under NAME per kept connection. Returns the number of connections
    // kept.
    static unsigned filter_by_connection(const KRB_RE_STITCHED_NETWORK& stitched,
                                         const std::set<KRB_ATOM_ITERM*>& connections, NETWORK* blc, NETWORK* fcd,
                                         NETWORK* crf, bool invert, const char* name, bool verbose);
};
