/*
 * Holds the defaults of the optional family hooks, so that a family overrides only those it needs.
 * The defaults that answer for a step return true and let the flow continue, while the question
 * whether to run the fitter for every netsounder compile is answered with false.
 */
#include "fitter/gande/gande_family_expert.h"

#include "fitter/gande/gande_debug.h"

// The destructor is the first virtual method with a body outside the class, so defining it here
// also places the class's virtual table in this library.
GANDE_FAMILY_EXPERT::~GANDE_FAMILY_EXPERT() = default;

bool GANDE_FAMILY_EXPERT::family_supports_fast_fit() const { return true; }

void GANDE_FAMILY_EXPERT::check_and_fix_netlist() const
{
    gande_debug_printf("GANDE_FAMILY_EXPERT::check_and_fix_netlist: no family-specific behaviour");
}

bool GANDE_FAMILY_EXPERT::reentrant_fitter_preparation() const
{
    gande_debug_printf("GANDE_FAMILY_EXPERT::reentrant_fitter_preparation: no family-specific behaviour");
    return true;
}

// The default returns true without writing `count`, so a caller has to give its counter a value
// before the call.
bool GANDE_FAMILY_EXPERT::update_carry_chain_connections(int* /*count*/) const
{
    gande_debug_printf("GANDE_FAMILY_EXPERT::update_carry_chain_connections: no family-specific behaviour");
    return true;
}

bool GANDE_FAMILY_EXPERT::always_run_fitter_for_netsounder_compile() const { return false; }

void GANDE_FAMILY_EXPERT::report_io_rules() const
{
    gande_debug_printf("GANDE_FAMILY_EXPERT::report_io_rules(): not supported for this family.");
}

bool GANDE_FAMILY_EXPERT::postfit_ram_processing() const { return true; }
