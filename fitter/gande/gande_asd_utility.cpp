#include "fitter/gande/gande_asd_utility.h"

GANDE_ASD_UTILITY* GANDE_ASD_UTILITY::s_instance = nullptr;

GANDE_ASD_UTILITY::~GANDE_ASD_UTILITY() = default;

void GANDE_ASD_UTILITY::set_instance(GANDE_ASD_UTILITY* utility)
{
    if (utility == s_instance) return;
    delete s_instance;
    s_instance = utility;
}

void GANDE_ASD_UTILITY::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}
