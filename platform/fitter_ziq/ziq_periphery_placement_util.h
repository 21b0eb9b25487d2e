#pragma once
// The periphery placement utility of the outside periphery fitter: the
// fitter's periphery flow as that library runs it.
#include "fitter/gande/gande_periphery_flow.h"

class ZIQ_PERIPHERY_PLACEMENT_UTIL : public GANDE_PERIPHERY_FLOW {
public:
    ZIQ_PERIPHERY_PLACEMENT_UTIL() = default;
    ~ZIQ_PERIPHERY_PLACEMENT_UTIL() override;
};
