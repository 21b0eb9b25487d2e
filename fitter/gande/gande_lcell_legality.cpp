/*
 * Builds an atom legality checker from the environment's compile facade and holds it for as long
 * as the object lives. The constructor tests each pointer before reading through it; the
 * destructor frees the checker.
 */
#include "fitter/gande/gande_lcell_legality.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_legality.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

namespace {

constexpr const char* GANDE_LCELL_LEGALITY_SOURCE = "fitter/gande/gande_lcell_legality";

} // namespace

GANDE_LCELL_LEGALITY::GANDE_LCELL_LEGALITY(GANDE_ENV* env) : m_env(env), m_hep_atom_checker(nullptr)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env!=0", GANDE_LCELL_LEGALITY_SOURCE);
    CMP_FACADE* facade = m_env->get_cmp();
    if (m_env->get_design() == nullptr || facade == nullptr)
        GANDE_INTERNAL_ERROR("m_design!=0 && facade!=0", GANDE_LCELL_LEGALITY_SOURCE);
    ZAL_NAMESPACE* cap = facade->get_cap_inst();
    if (cap == nullptr) GANDE_INTERNAL_ERROR("cap!=0", GANDE_LCELL_LEGALITY_SOURCE);
    // Owned through a raw pointer; the class cannot be copied, so only one destructor deletes it.
    m_hep_atom_checker = new HEP_ATOM_LEGALITY(cap, facade->get_family());
    if (m_hep_atom_checker == nullptr) GANDE_INTERNAL_ERROR("m_hep_atom_checker!=0", GANDE_LCELL_LEGALITY_SOURCE);
}

GANDE_LCELL_LEGALITY::~GANDE_LCELL_LEGALITY()
{
    delete m_hep_atom_checker;
    m_hep_atom_checker = nullptr;
}
