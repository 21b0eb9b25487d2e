#pragma once
// RAM-to-LUTRAM conversion of the current device family. The flow library
// installs one implementation per hub (GANDE_ENV::set_lut_ram_conversion_util).
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_LUT_RAM_CONVERSION_UTIL {
public:
    GANDE_LUT_RAM_CONVERSION_UTIL() = default;
    virtual ~GANDE_LUT_RAM_CONVERSION_UTIL();
};
