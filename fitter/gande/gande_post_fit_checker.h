#pragma once
// Checks of the final fit that the fitter expert runs before it reports
// success. Of the post-fit placement checks only "every placeable atom has
// a location" is here; the region, physical-possibility and user-constraint
// checks come with the netlist-editing parts of this library. The
// routing-element netlist check is gande_validate_re_netlist_op.h.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_POST_FIT_CHECKER {
public:
    // A null environment is the internal error "env".
    explicit GANDE_POST_FIT_CHECKER(GANDE_ENV* env);
    // Runs the checks and reports each failure on the debug output; answers
    // the number of failures.
    int run_legality_checks();

private:
    GANDE_ENV* m_env;
};
