#include "fitter/gande/gande_luz_utility_callback.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_placement_director.h"

#include "db_krb_atom/krb_atom_node.h"

GANDE_LUZ_UTILITY_CALLBACK::GANDE_LUZ_UTILITY_CALLBACK(GANDE_DESIGN* design, GANDE_KUB_TABLE* table)
    : m_gande_design(design), m_table(table)
{
    if (m_gande_design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", "fitter/gande/gande_luz_utility_callback");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env != nullptr && env->get_design() == design) m_gande_env = env;
}

GANDE_LUZ_UTILITY_CALLBACK::~GANDE_LUZ_UTILITY_CALLBACK() = default;

GANDE_DESIGN* GANDE_LUZ_UTILITY_CALLBACK::get_design() const
{
    GANDE_DESIGN* design = m_gande_env != nullptr ? m_gande_env->get_design() : m_gande_design;
    if (design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", "fitter/gande/gande_luz_utility_callback");
    return design;
}

void GANDE_LUZ_UTILITY_CALLBACK::atom_created(KRB_ATOM_NODE* atom)
{
    get_design()->insert_atom(atom, m_load_constraints);
    if (GANDE_PLACEMENT_DIRECTOR* director = GANDE_PLACEMENT_DIRECTOR::get_director())
        director->indicate_atom_was_added_to_netlist(atom->get_id(), nullptr, nullptr);
}
