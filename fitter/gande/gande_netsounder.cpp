#include "fitter/gande/gande_netsounder.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_netsounder_impl.h"

GANDE_NETSOUNDER::GANDE_NETSOUNDER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_netsounder");
    m_impl = std::make_unique<GANDE_NETSOUNDER_IMPL>(m_env);
}

GANDE_NETSOUNDER::~GANDE_NETSOUNDER() = default;

void GANDE_NETSOUNDER::update_oterm_zal_instance_tappable_flags()
{
    m_impl->update_oterm_zal_instance_tappable_flags();
}

bool GANDE_NETSOUNDER::save_netsounder_required_info()
{
    if (!m_save_to_database) GANDE_INTERNAL_ERROR("m_save_to_database", "fitter/gande/gande_netsounder");
    gande_debug_printf("Saving Netsounder required information...");
    return true;
}
