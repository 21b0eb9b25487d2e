#include "fitter/gande/gande_muv_utility.h"

GANDE_MUV_UTILITY::~GANDE_MUV_UTILITY() = default;
