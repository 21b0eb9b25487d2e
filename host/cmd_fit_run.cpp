// Runs the fitter on a compile as the compiler does: initialise, every stage
// entry point in the compiler's order, shut down. Each stage's result is
// printed as it comes; the first stage that fails ends the run, and the
// user is told which one it was.
#include "comp_zof_facade/cmp_facade.h"
#include "fitter/holma/holma_main.h"
#include "kfm_msg/msg.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct FIT_STAGE {
    const char* name;
    std::function<bool()> run;
};

// The stage entry points after initialisation, in the compiler's order.
std::vector<FIT_STAGE> fit_stages()
{
    return {
        {"process design without device", holma_process_design_without_device},
        {"routing-model prefit", holma_run_j4h4_prefit},
        {"load user constraints", [] { return holma_load_user_constraints(true); }},
        {"reload region constraints", holma_clear_and_reload_corral_constraints},
        {"insert wire-LUTs", holma_insert_wireluts},
        {"convert LUTRAMs", holma_convert_lutram},
        {"post-plan operations", [] { return holma_post_plan_ops(true); }},
        {"pack registers", holma_pack_registers},
        {"port translation", holma_perform_port_translation},
        {"user logic duplication", holma_perform_user_logic_duplication},
        {"current-strength translation", holma_pex_translate_current_strengths},
        {"early place", holma_early_place},
        {"place", holma_place},
        {"late place", holma_late_place},
        {"post-place operation", holma_post_place_operation},
        {"periphery-to-core transfers", holma_perform_p2c},
        {"global route", holma_global_route},
        {"route", holma_route},
        {"post-route synthesis", [] { return holma_bsyn("post_route"); }},
        {"post-route fix-up",
         [] {
             bool routing_changed = false, netlist_changed = false;
             return holma_bsyn_post_route_fixup_iter(true, true, routing_changed, netlist_changed);
         }},
        {"retime", holma_retime},
        {"leapahead", holma_leapahead},
        {"finalize", holma_finalize},
    };
}

void report_failure(const std::string& stage)
{
    MSG_E msg;
    msg.fill_args("The fitter stopped: stage \"%1!s!\" failed", stage);
    msg.post();
}

bool run_stages(CMP_FACADE* facade, std::ostream& out)
{
    out << "Fitter stages:\n";
    if (!holma_initialize_fitter(facade)) {
        out << "  initialise: failed\n";
        MSG_E msg;
        msg.fill_args("The fitter cannot run on part %1!s!: its device family is not supported by the fitter",
                      facade->get_part_name());
        msg.post();
        return false;
    }
    out << "  initialise: ok\n";
    for (const FIT_STAGE& stage : fit_stages()) {
        const bool ok = stage.run();
        out << "  " << stage.name << ": " << (ok ? "ok" : "failed") << "\n";
        if (!ok) {
            report_failure(stage.name);
            return false;
        }
    }
    const bool committed = holma_write_intermediate_snapshot();
    out << "  intermediate snapshots: " << (committed ? "committed" : "not committed") << "\n";
    const bool written = holma_write_out_roz_netlist(true, false);
    out << "  timing netlist write-out: " << (written ? "ok" : "failed") << "\n";
    if (!written) {
        report_failure("timing netlist write-out");
        return false;
    }
    holma_check_and_report(true, true);
    out << "  check and report: done\n";
    return true;
}

} // namespace

// Returns true when every stage succeeded. The fitter is shut down however
// the run ends, an internal error included, so a later run starts afresh.
bool host_run_fitter_stages(CMP_FACADE* facade, std::ostream& out)
{
    bool ok = false;
    try {
        ok = run_stages(facade, out);
    } catch (...) {
        try {
            holma_shutdown_fitter();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    holma_shutdown_fitter();
    out << "  shutdown: ok\n";
    return ok;
}
