#pragma once
// The periphery placement flow as the fitter drives it.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_PERIPHERY_FLOW {
public:
    GANDE_PERIPHERY_FLOW() = default;
    virtual ~GANDE_PERIPHERY_FLOW();
    // Writes the flow's pending atom-modification report. The flow keeps no
    // report of its own yet, so there is nothing to write.
    virtual void flush_atom_mod_report();
};
