#pragma once
// The periphery placement flow as the fitter drives it: one per compile,
// made with the fitter's utilities. It hands the periphery flow environment
// an atom-modification utility whose changes are recorded in a report
// table, the fitter's netlist services and location constraints.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class GANDE_KUB_TABLE;
class GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL;
class GANDE_MARKU_NETLIST_UTILS_IMPL;
class LUZ_ATOM_MOD_UTILITY;

class GANDE_EXPORT GANDE_PERIPHERY_FLOW {
public:
    // Without a running compile nothing is made or registered.
    GANDE_PERIPHERY_FLOW();
    virtual ~GANDE_PERIPHERY_FLOW();
    // The flow owns its utility and table: it is not copied.
    GANDE_PERIPHERY_FLOW(const GANDE_PERIPHERY_FLOW&) = delete;
    GANDE_PERIPHERY_FLOW& operator=(const GANDE_PERIPHERY_FLOW&) = delete;
    // Writes the atom modifications the periphery flow made into the
    // compile's report.
    virtual void flush_atom_mod_report();

private:
    GANDE_ENV* m_env = nullptr;
    GANDE_KUB_TABLE* m_report_table = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    GANDE_MARKU_NETLIST_UTILS_IMPL* m_netlist_utils = nullptr;
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL* m_location_constraints = nullptr;
};
