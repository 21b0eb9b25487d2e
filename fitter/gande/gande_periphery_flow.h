#pragma once
// The periphery placement flow as the fitter drives it: one per compile,
// made with the fitter's utilities. It hands the periphery flow environment
// an atom-modification utility whose changes are recorded in a report
// table, the fitter's netlist services, location constraints, timing, the
// partial-reconfiguration utility and the side-clock fix-up; it sources the
// periphery Tcl scripts, seeds the periphery placer and makes the device
// family's periphery modules.
#include "fitter/gande/gande_export.h"

class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_KUB_TABLE;
class GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL;
class GANDE_MARKU_NETLIST_UTILS_IMPL;
class GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL;
class GANDE_MARKU_TIMING_IMPL;
class GANDE_TOV_PR_UTILITY;
class LUZ_ATOM_MOD_UTILITY;
class MARKU_ENV;
class MOLP_DIE_INFO;

class GANDE_EXPORT GANDE_PERIPHERY_FLOW {
public:
    // Needs a running compile of a family with pre-fitter periphery
    // support, its periphery clock environment, device data and design;
    // anything missing is an internal error.
    GANDE_PERIPHERY_FLOW();
    virtual ~GANDE_PERIPHERY_FLOW();
    // The flow owns its utilities: it is not copied.
    GANDE_PERIPHERY_FLOW(const GANDE_PERIPHERY_FLOW&) = delete;
    GANDE_PERIPHERY_FLOW& operator=(const GANDE_PERIPHERY_FLOW&) = delete;
    // Writes the atom modifications the periphery flow made into the
    // compile's report.
    virtual void flush_atom_mod_report();

    // Sources "ptcl_utilities" and "ptcl_zud_gui" of package "ptcl" from the
    // internal Tcl folder into the current interpreter; a script that fails
    // is reported in the Tcl console with four post_message lines and the
    // next one is still sourced.
    static void source_periphery_tcl_scripts();

private:
    GANDE_ENV* m_env = nullptr;
    GANDE_DESIGN* m_design = nullptr;
    MARKU_ENV* m_marku = nullptr;
    const MOLP_DIE_INFO* m_die_info = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    GANDE_KUB_TABLE* m_report_table = nullptr;
    GANDE_MARKU_NETLIST_UTILS_IMPL* m_netlist_utils = nullptr;
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL* m_location_constraints = nullptr;
    GANDE_MARKU_TIMING_IMPL* m_timing = nullptr;
    GANDE_TOV_PR_UTILITY* m_pr_utility = nullptr;
    GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL* m_sideclk_fixer = nullptr;
};
