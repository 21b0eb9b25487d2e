#include "fitter/gande/gande_luz_utility_callback.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"

GANDE_LUZ_UTILITY_CALLBACK::GANDE_LUZ_UTILITY_CALLBACK(GANDE_DESIGN* design, GANDE_KUB_TABLE* table)
    : m_gande_design(design), m_table(table)
{
    if (m_gande_design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", "fitter/gande/gande_luz_utility_callback");
}

GANDE_LUZ_UTILITY_CALLBACK::~GANDE_LUZ_UTILITY_CALLBACK() = default;

void GANDE_LUZ_UTILITY_CALLBACK::atom_created(KRB_ATOM_NODE* atom)
{
    m_gande_design->insert_atom(atom, m_load_constraints);
}
