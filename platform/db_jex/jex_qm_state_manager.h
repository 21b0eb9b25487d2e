#pragma once
// State of the incremental-compile toolkit for a quickmend (fast
// recompile of a changed design on top of the previous fit).
class JEX_QM_STATE_MANAGER {
public:
    // True when the running compile is a quickmend.
    static bool is_quickmend_enabled();
};
