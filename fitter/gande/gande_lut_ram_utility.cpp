#include "fitter/gande/gande_lut_ram_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter_boxal/boxal_env.h"

namespace {

constexpr const char* GANDE_LUT_RAM_UTILITY_SOURCE = "fitter/gande/gande_lut_ram_utility";

} // namespace

GANDE_LUT_RAM_UTILITY* GANDE_LUT_RAM_UTILITY::s_utility = nullptr;

bool GANDE_LUT_RAM_UTILITY::create_utility(unsigned mode)
{
    if (s_utility != nullptr) GANDE_INTERNAL_ERROR("s_utility == NULL", GANDE_LUT_RAM_UTILITY_SOURCE);
    s_utility = new GANDE_LUT_RAM_UTILITY(mode);
    BOXAL_ENV::set_lut_ram_utility(s_utility);
    return true;
}

void GANDE_LUT_RAM_UTILITY::destroy_utility()
{
    if (s_utility == nullptr) GANDE_INTERNAL_ERROR("s_utility != NULL", GANDE_LUT_RAM_UTILITY_SOURCE);
    delete s_utility;
    s_utility = nullptr;
}

GANDE_LUT_RAM_UTILITY::~GANDE_LUT_RAM_UTILITY() = default;
