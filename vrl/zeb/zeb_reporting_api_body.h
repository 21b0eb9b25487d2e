#pragma once
// The body of ZEB_REPORTING_API (vrl/h/zeb_reporting_api.h): each operation
// of the exported class forwards here.
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <functional>

class CMP_FACADE;
class KRB_ATOM_NODE;
class KUB_OBJECT;

class ZEB_EXPORT ZEB_REPORTING_API_BODY {
public:
    ZEB_REPORTING_API_BODY() = delete;

    static void add_corner(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed);
    // Builds the report with a generator that lives for this call only;
    // once the generator is gone (every manager unloaded, the database
    // manager deleted) the after-unload hook runs, whether the report
    // succeeded or not.
    static KUB_OBJECT* allocate_and_generate_advanced_io_timing_report(CMP_FACADE* facade);
    static bool has_specified_board_trace_model(const KRB_ATOM_NODE* atom);
    static bool report_for_pin(KRB_ATOM_NODE* atom);
    static void unload_manager(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner);

    // Run after a report has unloaded the managers, so that users holding
    // managers (the Tcl package) let go of them. An empty function removes
    // the hook.
    static void set_after_unload_hook(std::function<void()> hook);
};
