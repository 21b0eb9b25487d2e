/*
 * Forwards each public question and step to the GANDE_ECO_IMPL that the constructor builds and
 * this object alone owns. Support and compile flags are settled during construction, while the
 * initial-check answer stays false until eco_preparation has run.
 */
#include "fitter/gande/gande_eco.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_eco_impl.h"

namespace {

constexpr const char* GANDE_ECO_SOURCE = "fitter/gande/gande_eco";

} // namespace

GANDE_ECO::GANDE_ECO(GANDE_ENV* env) : m_impl(std::make_unique<GANDE_ECO_IMPL>(env))
{
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl != 0", GANDE_ECO_SOURCE);
}

// Defaulted here rather than in the header because unique_ptr needs the complete GANDE_ECO_IMPL
// type to delete it.
GANDE_ECO::~GANDE_ECO() = default;

bool GANDE_ECO::eco_preparation() { return m_impl->eco_preparation(); }
bool GANDE_ECO::eco_skip_vpr() const { return m_impl->eco_skip_vpr(); }
bool GANDE_ECO::is_debug_msg() const { return m_impl->is_debug_msg(); }
bool GANDE_ECO::is_device_family_supported() const { return m_impl->is_device_family_supported(); }
bool GANDE_ECO::is_eco_compile() const { return m_impl->is_eco_compile(); }
bool GANDE_ECO::is_eco_initial_check_ok() const { return m_impl->is_eco_initial_check_ok(); }
bool GANDE_ECO::is_eco_routing_modification_allowed() const { return m_impl->is_eco_routing_modification_allowed(); }
bool GANDE_ECO::post_vpr_eco_checks() { return m_impl->post_vpr_eco_checks(); }
bool GANDE_ECO::running_eco_is_valid() const { return m_impl->running_eco_is_valid(); }
bool GANDE_ECO::continue_processing_ecos() const { return m_impl->continue_processing_ecos(); }
