#pragma once
// What the timing-analysis program asks of the I/O simulation library for
// its report: the "Advanced I/O Timing" folder (board trace models, input
// transition times and the signal-integrity metrics of each corner, read
// from the simulation caches only), and two questions about one pin.
//
// A report ends by unloading every simulation manager and deleting the
// simulation database manager. Nothing here is to run concurrently with
// another user of the simulation managers.
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl_roz/roz_timing_model.h"

class CMP_FACADE;
class KRB_ATOM_NODE;
class KUB_OBJECT;

class ZEB_EXPORT ZEB_REPORTING_API {
public:
    ZEB_REPORTING_API() = delete;

    // A corner for the next report; an equal corner present already keeps
    // its place and the new one is dropped.
    static void add_corner(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed);
    // The "Advanced I/O Timing" folder, owned by the caller. Without added
    // corners the report shows the slow and the fast one; either way the
    // corners are forgotten afterwards.
    static KUB_OBJECT* allocate_and_generate_advanced_io_timing_report(CMP_FACADE* facade);
    // Whether the user assigned any board-trace parameter to the atom's pin.
    static bool has_specified_board_trace_model(const KRB_ATOM_NODE* atom);
    // Whether the report lists the pin: its output buffer is simulated.
    static bool report_for_pin(KRB_ATOM_NODE* atom);
    // Unloads the corner's manager at the current device's speed grade.
    static void unload_manager(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner);
};
