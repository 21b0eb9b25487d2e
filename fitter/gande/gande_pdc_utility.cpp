#include "fitter/gande/gande_pdc_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

GANDE_PDC_UTILITY::GANDE_PDC_UTILITY()
    : m_cmp(GANDE_ENV::get_env() != nullptr ? GANDE_ENV::get_env()->get_cmp() : nullptr)
{
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("cmp_facade != 0", "fitter/gande/gande_pdc_utility");
}

GANDE_PDC_UTILITY::~GANDE_PDC_UTILITY() = default;
