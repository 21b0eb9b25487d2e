#include "fitter/holma/holma_fit_stages.h"

#include "fitter/holma/holma_main.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "fitter/holma/holma_retimer.h"

const std::vector<HOLMA_FIT_STAGE>& holma_fit_stages()
{
    static const std::vector<HOLMA_FIT_STAGE> stages = {
        {"process design without device", holma_process_design_without_device},
        {"routing-model prefit", holma_run_j4h4_prefit, false, TOV_STATE::NONE, false, holma_j4h4_prefit_stage_summary},
        {"load user constraints", [] { return holma_load_user_constraints(true); }},
        {"reload region constraints", holma_clear_and_reload_corral_constraints},
        // The post-plan operations insert the wire-LUTs, convert the
        // LUTRAMs, duplicate the user's logic and translate the current
        // strengths, each once: their entry points are not called again.
        // The timing netlist after the plan is an intermediate one (not the
        // final write): written only with intermediate snapshots.
        {"post-plan operations", [] { return holma_post_plan_ops(false); }, true, TOV_STATE::PLANNED, false,
         holma_post_plan_stage_summary},
        // The early placement places the periphery, translates its ports,
        // places the registers of periphery-core transfers, then the core.
        {"early place", holma_early_place, false, TOV_STATE::EARLY_PLACED, false,
         [] {
             return "ok, port translation: " + holma_port_translation_summary() +
                    "; periphery-to-core transfers: " + holma_p2c_stage_summary();
         }},
        {"place", holma_place, false, TOV_STATE::PLACED},
        {"late place", holma_late_place},
        {"post-place operation", holma_post_place_operation},
        {"global route", holma_global_route},
        {"route", holma_route, false, TOV_STATE::ROUTED, false, holma_route_stage_summary},
        {"post-route synthesis", [] { return holma_bsyn("post_route"); }, false, TOV_STATE::NONE, false, nullptr, true},
        {"post-route fix-up",
         [] {
             bool routing_changed = false, netlist_changed = false;
             return holma_bsyn_post_route_fixup_iter(true, true, routing_changed, netlist_changed);
         },
         false, TOV_STATE::NONE, false, nullptr, true},
        {"retime", holma_retime, false, TOV_STATE::RETIMED, true, holma_retime_stage_summary},
        {"leapahead", holma_leapahead, false, TOV_STATE::LEAPAHEAD, true},
        {"finalize", holma_finalize, false, TOV_STATE::FINAL, false, holma_finalize_stage_summary},
    };
    return stages;
}
