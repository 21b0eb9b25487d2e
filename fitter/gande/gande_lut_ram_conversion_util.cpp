#include "fitter/gande/gande_lut_ram_conversion_util.h"

GANDE_LUT_RAM_CONVERSION_UTIL::~GANDE_LUT_RAM_CONVERSION_UTIL() = default;
