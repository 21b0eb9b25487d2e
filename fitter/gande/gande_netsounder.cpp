/*
 * Forwards each call to an implementation object that is built with the facade and lives as long
 * as it does, so the results and lists seen here are that object's state. Saving after a fit has a
 * precondition: is_save_to_database() must be true, or the implementation raises an internal
 * error.
 */
#include "fitter/gande/gande_netsounder.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_netsounder_impl.h"

namespace {

constexpr const char* GANDE_NETSOUNDER_SOURCE = "fitter/gande/gande_netsounder";

} // namespace

GANDE_NETSOUNDER::GANDE_NETSOUNDER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_NETSOUNDER_SOURCE);
    m_impl = std::make_unique<GANDE_NETSOUNDER_IMPL>(m_env);
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl != 0", GANDE_NETSOUNDER_SOURCE);
}

// Defaulted here and not in the header, because unique_ptr needs the complete implementation type
// to delete it and the header only forward-declares it.
GANDE_NETSOUNDER::~GANDE_NETSOUNDER() = default;

bool GANDE_NETSOUNDER::is_device_family_supported() const { return m_impl->is_device_family_supported(); }

bool GANDE_NETSOUNDER::io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM io_standard) const
{
    return GANDE_NETSOUNDER_IMPL::io_standard_ok_for_incremental_debug_pin(io_standard);
}

bool GANDE_NETSOUNDER::is_debug_msg() const { return m_impl->is_debug_msg(); }

bool GANDE_NETSOUNDER::is_verbose_debug_msg() const { return m_impl->is_verbose_debug_msg(); }

bool GANDE_NETSOUNDER::is_save_to_database() const { return m_impl->is_save_to_database(); }

// Leaves is_save_to_database() as it was: the implementation keeps the two flags apart.
void GANDE_NETSOUNDER::turn_netsounder_info_saving_off() { m_impl->turn_netsounder_info_saving_off(); }

void GANDE_NETSOUNDER::add_to_unconnected_design_pins_list(std::string first, std::string second)
{
    m_impl->add_to_unconnected_design_pins_list(std::move(first), std::move(second));
}

void GANDE_NETSOUNDER::build_unused_pin_list(bool post_fitting) { m_impl->build_unused_pin_list(post_fitting); }

std::vector<std::string>* GANDE_NETSOUNDER::get_io_manager_refused_pin_list()
{
    // The pointer leads into the implementation's own vector, so it is valid only while this
    // facade exists.
    return m_impl->get_io_manager_refused_pin_list();
}

bool GANDE_NETSOUNDER::save_netsounder_required_info() { return m_impl->save_netsounder_required_info(); }

void GANDE_NETSOUNDER::update_oterm_zal_instance_tappable_flags()
{
    m_impl->update_oterm_zal_instance_tappable_flags();
}
