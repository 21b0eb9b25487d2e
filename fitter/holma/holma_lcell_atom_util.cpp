/*
 * Keeps a helper object registered with the current design and creates LCELL_COMB atoms of the
 * class that matches the device family. The constructor needs a current design to enter itself in;
 * the destructor takes the entry out again.
 */
#include "fitter/holma/holma_lcell_atom_util.h"

#include "db_krb_atom/krb_atom_lcell.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"

namespace {

constexpr const char* HOLMA_LCELL_ATOM_UTIL_SOURCE = "fitter/holma/holma_lcell_atom_util";

GANDE_DESIGN* lcell_current_design()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    return env != nullptr ? env->get_design() : nullptr;
}

} // namespace

HOLMA_LCELL_ATOM_UTIL::HOLMA_LCELL_ATOM_UTIL()
{
    GANDE_DESIGN* design = lcell_current_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design", HOLMA_LCELL_ATOM_UTIL_SOURCE);
    design->set_lcell_atom_util(this);
}

HOLMA_LCELL_ATOM_UTIL::~HOLMA_LCELL_ATOM_UTIL()
{
    GANDE_DESIGN* design = lcell_current_design();
    // The design may be gone by now, or another object may have registered since, and that later
    // entry must stay.
    if (design != nullptr && design->get_lcell_atom_util() == this) design->set_lcell_atom_util(nullptr);
}

KRB_ATOM_NODE* HOLMA_LCELL_ATOM_UTIL::make_lcell_comb_atom()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", HOLMA_LCELL_ATOM_UTIL_SOURCE);
    KRB_ATOM_NODE* new_atom = nullptr;
    switch (env->get_base_family_code()) {
    case DEV_FAMILY_MIRADONTE: new_atom = new KRB_ATOM_MIRADONTE_LCELL_COMB(true); break;
    case DEV_FAMILY_KORVEL: new_atom = new KRB_ATOM_KORVEL_LCELL_COMB(true); break;
    // A further family needs its own case; there is no fallback class.
    default: HOLMA_INTERNAL_ERROR("Unknown family.", HOLMA_LCELL_ATOM_UTIL_SOURCE);
    }
    if (new_atom == nullptr) HOLMA_INTERNAL_ERROR("new_atom != 0", HOLMA_LCELL_ATOM_UTIL_SOURCE);
    return new_atom;
}
