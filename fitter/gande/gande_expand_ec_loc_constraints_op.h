#pragma once
// Holds every RAM atom to the whole RAM block it was placed in: the atom's
// exact placed location becomes a locked constraint (query source) covering
// the block, so the atom may still move between the block's sub-locations.
// Offered to callers outside the fitter libraries; none of them runs it.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY;

class GANDE_EXPORT GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP {
public:
    explicit GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(GANDE_ENV* env);
    ~GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP();
    GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(const GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP&) = delete;
    GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP& operator=(const GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP&) = delete;

    // Always true; a RAM atom without an exact placed location, or whose
    // constraint forbids its own block, is an internal error. One expander
    // is made per RAM block kind met and deleted at the end.
    bool work();

private:
    GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY* m_body;
};
