#include "fitter/holma/holma_ram_enable_conversion_util.h"

#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_env.h"

void HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility()
{
    if (s_utility != nullptr) HOLMA_INTERNAL_ERROR("s_utility == NULL", "fitter/holma/holma_ram_enable_conversion_util");
    s_utility = new HOLMA_RAM_ENABLE_CONVERSION_UTIL();
    BOXAL_ENV::set_ram_enable_conversion_util(s_utility);
}

HOLMA_RAM_ENABLE_CONVERSION_UTIL::~HOLMA_RAM_ENABLE_CONVERSION_UTIL() = default;
