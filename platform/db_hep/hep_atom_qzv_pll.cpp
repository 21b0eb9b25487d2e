/*
 * Decides whether a PLL atom is realisable by passing it, with a database helper and the counter
 * limit, to hep_pll_counters_realisable. The stored family does not enter the calculation.
 */
#include "db_hep/hep_atom_qzv_pll.h"

#include "db_hep/hep_pll_computation_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_rifka/rifka_database_interface_helper.h"

namespace {

constexpr int MAX_COUNTER = 64;

} // namespace

HEP_ATOM_QZV_PLL::HEP_ATOM_QZV_PLL(MEM_SEGMENT* /*segment*/, DEV_FAMILY_ENUM family) : m_family(family) {}

HEP_ATOM_QZV_PLL::~HEP_ATOM_QZV_PLL() = default;

bool HEP_ATOM_QZV_PLL::calculate_real_parameters(const KRB_ATOM_NODE* atom, const DEV_DEVICE* /*device*/,
                                                 int /*pll_type*/, int /*flags*/)
{
    return hep_pll_counters_realisable(atom, RIFKA_DATABASE_INTERFACE_HELPER(), MAX_COUNTER);
}
