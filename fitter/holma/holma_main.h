#pragma once
// The flow library's entry points: the compiler initialises the fitter,
// calls the stages in its own order and shuts the fitter down. The library
// keeps the hub and the stage runner between the calls; a second
// initialisation, or a stage that needs the stage runner called without one,
// is an internal error.
#include "fitter/holma/holma_export.h"

#include <string>

class CMP_FACADE;
class GANDE_ENV;

// False, with a debug line only, when the family has no pre-fitter
// periphery support or the user macros cannot be loaded; the caller must
// still shut down.
HOLMA_EXPORT bool holma_initialize_fitter(CMP_FACADE* cmp);
// On a pipelining device, every register not yet marked as a pipelining
// register that feeds a logic cell's carry input gets the pipelining mode
// (401); returns how many did. Initialisation runs it before the user
// macros are loaded.
HOLMA_EXPORT int holma_force_carry_chain_registers_to_utpl_mode(GANDE_ENV* env);
HOLMA_EXPORT bool holma_process_design_without_device();
HOLMA_EXPORT bool holma_run_j4h4_prefit();
HOLMA_EXPORT bool holma_load_user_constraints(bool run_programmable_clock_skew);
HOLMA_EXPORT bool holma_clear_and_reload_corral_constraints();
HOLMA_EXPORT bool holma_insert_wireluts();
HOLMA_EXPORT bool holma_convert_lutram();
HOLMA_EXPORT bool holma_post_plan_ops(bool write_roz_netlist_after_plan);
// The post-plan stage's line: what its LUTRAM conversion did (empty when the
// conversion did not run).
HOLMA_EXPORT std::string holma_post_plan_stage_summary();
// The line of the routing-model prefit: "skipped (why)" when it did
// nothing, else empty.
HOLMA_EXPORT std::string holma_j4h4_prefit_stage_summary();
// The retime stage's line: "ok, the retimer moved N register(s)".
HOLMA_EXPORT std::string holma_retime_stage_summary();
HOLMA_EXPORT bool holma_pack_registers();
// Port translation runs in the early placement, once the periphery is
// placed; a call of its own (routing's re-translation after a change of the
// periphery) runs it again.
HOLMA_EXPORT bool holma_perform_port_translation();
// What the last port translation did ("" before any): why it was skipped,
// or the ports it walked and the nodes and edges it added.
HOLMA_EXPORT const std::string& holma_port_translation_summary();
HOLMA_EXPORT bool holma_perform_user_logic_duplication();
HOLMA_EXPORT bool holma_pex_translate_current_strengths();
HOLMA_EXPORT bool holma_early_place();
HOLMA_EXPORT bool holma_place();
HOLMA_EXPORT bool holma_late_place();
HOLMA_EXPORT bool holma_post_place_operation();
HOLMA_EXPORT bool holma_perform_p2c();
HOLMA_EXPORT bool holma_global_route();
HOLMA_EXPORT bool holma_route();
HOLMA_EXPORT bool holma_bsyn(const char* step_name);
HOLMA_EXPORT bool holma_bsyn_post_route_fixup_iter(bool first_iteration, bool last_iteration, bool& routing_changed,
                                                   bool& netlist_changed);
HOLMA_EXPORT bool holma_retime();
HOLMA_EXPORT bool holma_leapahead();
HOLMA_EXPORT bool holma_finalize();
// The finalisation's line: what its logic-cell conversion did (empty when
// the conversion did not run).
HOLMA_EXPORT std::string holma_finalize_stage_summary();
// Whether intermediate fitter snapshots are committed; decided (and told
// to the user) on the first call of the process.
HOLMA_EXPORT bool holma_write_intermediate_snapshot();
// Writes the timing netlist through the hub; without intermediate snapshots
// only the final write (at_final) writes. `move_netlist` hands the netlist
// itself to the timing database, without a copy, when nothing reads it as
// the current netlist afterwards: ROZ_MANAGER::get_roz_netlist is null after
// such a write, and the written netlist is get_roz_netlist_on_disk.
HOLMA_EXPORT bool holma_write_out_roz_netlist(bool reset, bool at_final, bool move_netlist = false);
// Whether the running fit is timed (holma_fit_timing_is_on; false without
// a fitter).
HOLMA_EXPORT bool holma_timing_driven();
// Needs the fitter utilities (made by initialisation unless the fitx flow
// is on). Nothing is checked or reported when report is false; the I/O
// rules report is written unless full_check is set.
HOLMA_EXPORT void holma_check_and_report(bool report, bool full_check);
// Also drops the timing netlist in memory and the delay estimator (not the
// netlist written to disk). Safe when nothing was initialised; a second call
// does nothing.
HOLMA_EXPORT void holma_shutdown_fitter();

// Forgets what the library keeps for the whole process (the fitx-flow
// switch and the snapshot decision). For tests only.
HOLMA_EXPORT void holma_reset_process_state_for_test();

// The Tcl package "::veltrim::holma" (holma_tcl.cpp).
struct Tcl_Interp;
HOLMA_EXPORT int holma_holma_register_tcl();
HOLMA_EXPORT void holma_holma_unregister_tcl();
extern "C" HOLMA_EXPORT int Holma_Init(Tcl_Interp* interp);
extern "C" HOLMA_EXPORT int Holma_Unload(Tcl_Interp* interp, int flags);
