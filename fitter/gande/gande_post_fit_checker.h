#pragma once
// Checks of the final fit that the fitter expert runs before it reports
// success. Of the post-fit placement checks only "every placeable atom has
// a location" is here; the region, physical-possibility and user-constraint
// checks and the routing-element netlist validator's own rules come with
// the netlist-editing and legality-check parts of this library.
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

// Validates the routing-element netlist of the environment's chip entry;
// for now it reports the netlist's size on the debug output. A null
// environment is the internal error "env".
GANDE_EXPORT void gande_validate_re_netlist(GANDE_ENV* env);
