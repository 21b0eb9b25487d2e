#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The worst setup slack a compile saw in one clock domain: the domain's
// name, its analysis kind and the slack in the timing unit.
struct JEX_QM_DOMAIN_DATA {
    std::string name;
    std::int32_t type = 0;
    std::int32_t wc_slack = 0;
};

// What the fitter of one compile leaves for the next quickmend recompile.
struct JEX_QM_FITTER_DATA {
    std::vector<JEX_QM_DOMAIN_DATA> domain_data;
};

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

    // Per partition id, for a quickmend compile: whether the partition asks
    // for quickmend (yes unless its settings say no), whether quickmend
    // disengaged on it while merging, and the status text of that. The
    // compile that merges the partitions records them; tests do too.
    static bool is_quickmend_enabled_for_partition(int partition);
    static bool did_quickmend_disengage_in_merger_for_partition(int partition);
    static std::string get_partition_engaged_status_str(int partition);
    static void set_partition_quickmend_state(int partition, bool enabled, bool disengaged, const std::string& status);
    static void reset_partition_states();

    // The fitter's data of the recompile state: kept for the process, so a
    // recompile run after its base compile finds what the base compile
    // saved. Never null.
    static JEX_QM_FITTER_DATA* fitter_data();
    // Empties it (tests; between compiles of unrelated designs).
    static void reset_fitter_data();
};
