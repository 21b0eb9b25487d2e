#include "fitter/gande/gande_netsounder.h"

#include "fitter/gande/gande_debug.h"

GANDE_NETSOUNDER::GANDE_NETSOUNDER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_netsounder");
}

GANDE_NETSOUNDER::~GANDE_NETSOUNDER() = default;
