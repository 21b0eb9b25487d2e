#pragma once
// Decisions of a quickmend (a fast recompile on top of the previous fit).
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_QM_UTILITY {
public:
    // Whether the recompiled logic needs timing-driven optimisation. True
    // at once unless the compile is a quickmend outside the place and hold
    // fix-up flows on a device without pipelining registers; otherwise the
    // switches "qm_force_muv_off" and then "qm_force_muv_on" (both default
    // off) force the answer. Without a current hub: internal error "env".
    static bool recompiled_logic_needs_muv_optimization();
    // Whether the compile is a quickmend recompile that the user asked for.
    static bool is_tov_qm_flow();
    // Placement hints of the previous compile for a quickmend. Without a
    // quickmend request: true, nothing changed. The hints of a quickmend are
    // not turned into constraints yet; the call says so in the debug output
    // and answers true.
    static bool load_hints_if_required();
};
