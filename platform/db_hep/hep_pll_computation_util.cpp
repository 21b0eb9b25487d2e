/*
 * Decides whether a PLL's M, N and C counters fit its family. The constructor turns the family
 * into a maximum once, and each calculation hands that maximum to the free function, which reads
 * the counters through the database.
 */
#include "db_hep/hep_pll_computation_util.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_rifka/rifka_database_interface_helper.h"

namespace {

// The largest counter value of each supported family's PLLs.
int max_counter_of(DEV_FAMILY_ENUM family)
{
    switch (family) {
    case DEV_FAMILY_KORVEL:
        return 512;
    case DEV_FAMILY_MIRADONTE:
        return 1024;
    default:
        // Zero marks an unsupported family. A utility built for one rejects every PLL, since no
        // value lies in 1 to 0.
        return 0;
    }
}

} // namespace

bool hep_pll_counters_realisable(const KRB_ATOM_NODE* atom, const RIFKA_DATABASE_INTERFACE_HELPER& db, int max)
{
    if (atom == nullptr || !atom->is_pll()) return false;
    for (const LOF_INT_DATA_ENUM counter : {LOF_INT_PLL_M_COUNTER, LOF_INT_PLL_N_COUNTER, LOF_INT_PLL_C_COUNTER}) {
        int value = 0;
        // Both ends are allowed: with a maximum of 512, the value 512 passes and 513 fails.
        if (!db.get_int_setting(atom, counter, &value) || value < 1 || value > max) return false;
    }
    return true;
}

bool HEP_PLL_COMPUTATION_UTIL::is_family_supported(DEV_FAMILY_ENUM family) { return max_counter_of(family) > 0; }

HEP_PLL_COMPUTATION_UTIL::HEP_PLL_COMPUTATION_UTIL(DEV_FAMILY_ENUM family) : m_max_counter(max_counter_of(family)) {}

bool HEP_PLL_COMPUTATION_UTIL::calculate_real_parameters(const KRB_ATOM_NODE* atom,
                                                         const RIFKA_DATABASE_INTERFACE_HELPER* db,
                                                         bool /*verbose*/) const
{
    return db != nullptr && hep_pll_counters_realisable(atom, *db, m_max_counter);
}
