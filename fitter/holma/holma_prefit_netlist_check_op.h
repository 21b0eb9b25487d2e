#pragma once
// The netlist check at the end of the pre-fitter: the outside consistency
// check, and on families with LUTRAM checks (trait 150) those too. Writes
// its verdict to the debug output only.
#include "fitter/holma/holma_export.h"

class GANDE_ENV;

class HOLMA_EXPORT HOLMA_PREFIT_NETLIST_CHECK_OP {
public:
    // A null environment is the internal error "m_env!=0".
    explicit HOLMA_PREFIT_NETLIST_CHECK_OP(GANDE_ENV* env);
    bool work();

private:
    GANDE_ENV* m_env;
};
