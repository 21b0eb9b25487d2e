#pragma once
// The fitter's timing facade: the timing netlist of the compile with its
// delays, kept in step with the atom netlist. The hub owns at most one and
// makes it on request.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_MUV_UTILITY {
public:
    GANDE_MUV_UTILITY() = default;
    virtual ~GANDE_MUV_UTILITY();
    GANDE_MUV_UTILITY(const GANDE_MUV_UTILITY&) = delete;
    GANDE_MUV_UTILITY& operator=(const GANDE_MUV_UTILITY&) = delete;
};
