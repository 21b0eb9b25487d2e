#include "fitter/gande/gande_atom_mod_drc.h"

#include "fitter/gande/gande_debug.h"

GANDE_ATOM_MOD_DRC::GANDE_ATOM_MOD_DRC(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_atom_mod_drc");
}

GANDE_ATOM_MOD_DRC::~GANDE_ATOM_MOD_DRC() = default;
