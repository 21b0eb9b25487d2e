#include "fitter/gande/gande_incremental_utility.h"

#include "fitter/gande/gande_debug.h"

GANDE_INCREMENTAL_UTILITY::GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_incremental_utility");
}

GANDE_INCREMENTAL_UTILITY::~GANDE_INCREMENTAL_UTILITY() = default;
