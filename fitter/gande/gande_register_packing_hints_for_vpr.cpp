#include "fitter/gande/gande_register_packing_hints_for_vpr.h"

GANDE_REGISTER_PACKING_HINTS_FOR_VPR::~GANDE_REGISTER_PACKING_HINTS_FOR_VPR() = default;
