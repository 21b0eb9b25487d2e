#pragma once
// State of the incremental-compile toolkit for a quickmend (fast
// recompile of a changed design on top of the previous fit).
class JEX_QM_STATE_MANAGER {
public:
    enum : unsigned { MSG_ID_NO_PREVIOUS_FIT = 293301 };

    // True when the running compile is a quickmend.
    static bool is_quickmend_enabled();
    // Whether the running compile may go on: a quickmend needs the routed
    // or final snapshot of a previous fit of the current design. A
    // quickmend without one posts an error and gives false.
    static bool check_flow_legality();
};
