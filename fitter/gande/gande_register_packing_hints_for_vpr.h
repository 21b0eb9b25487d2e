#pragma once
// Register-packing hints for the placer. The flow library makes an empty
// set when the fit starts and hands it to the hub, which owns it from then.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_REGISTER_PACKING_HINTS_FOR_VPR {
public:
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR() = default;
    virtual ~GANDE_REGISTER_PACKING_HINTS_FOR_VPR();
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR(const GANDE_REGISTER_PACKING_HINTS_FOR_VPR&) = delete;
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR& operator=(const GANDE_REGISTER_PACKING_HINTS_FOR_VPR&) = delete;
};
