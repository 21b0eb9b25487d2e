#pragma once
// Post-fit binding of embedded logic-analyser taps to design signals.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_GLOR_UTILITY {
public:
    // Binds the analyser's pending taps; both outputs (when given) are
    // cleared first. True when there was nothing to do or the work
    // succeeded. This tool chain has no logic-analyser library, so a design
    // never asks for taps and there is nothing to bind.
    static bool process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed, bool* periphery_changed);
};
