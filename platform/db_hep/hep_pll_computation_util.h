#pragma once
// Computation of a PLL's real parameters from its own settings: the feedback
// multiply (M), reference divide (N) and output divide (C) counters the atom
// carries must all be set and lie within the counter range of the family's
// PLLs. The utility knows the counter ranges of the families it supports.
#include "vlg_dev/dev_enums.h"

class KRB_ATOM_NODE;
class RIFKA_DATABASE_INTERFACE_HELPER;

// Whether ATOM is a PLL whose M, N and C counters, read through DB, are all
// set and lie in 1 .. MAX.
bool hep_pll_counters_realisable(const KRB_ATOM_NODE* atom, const RIFKA_DATABASE_INTERFACE_HELPER& db, int max);

class HEP_PLL_COMPUTATION_UTIL {
public:
    // Families whose PLL counter ranges the utility knows.
    static bool is_family_supported(DEV_FAMILY_ENUM family);

    explicit HEP_PLL_COMPUTATION_UTIL(DEV_FAMILY_ENUM family);

    // Counters are taken in the order the user gave them for every PLL.
    void set_is_force_user_counter_order_for_all_plls(bool force) { m_force_user_counter_order = force; }
    bool get_is_force_user_counter_order_for_all_plls() const { return m_force_user_counter_order; }

    // True when ATOM is a PLL whose counters, read through DB, are set and
    // in range; false otherwise (no PLL, no database, a counter missing or
    // out of range). VERBOSE is unused.
    bool calculate_real_parameters(const KRB_ATOM_NODE* atom, const RIFKA_DATABASE_INTERFACE_HELPER* db,
                                   bool verbose) const;

private:
    int m_max_counter;
    bool m_force_user_counter_order = false;
};
