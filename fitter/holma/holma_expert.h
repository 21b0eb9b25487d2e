#pragma once
// The stage runner: one per fitter run, made by holma_initialize_fitter and
// destroyed by holma_shutdown_fitter. Every stage entry point forwards to
// it; it reaches the compile only through the hub. At construction it loads
// the fit API module "fitter_zorapi" and makes the fit API object for the
// hub; destruction deletes the object and releases the module.
#include "fitter/holma/holma_export.h"

#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;
class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_INCREMENTAL_UTILITY;
class KRB_ATOM_NETLIST;
class ROZ_TIMING_MODEL;
struct THR_DRL_MODULE;
struct ZORAPI_FIT_API;

// The text of a LUTRAM refusal code ("unknown failure" for codes past 25).
HOLMA_EXPORT const char* holma_lutram_failure_reason_text(int reason);
// A RAM's bit count, logical width << address width, in 64 bits (saturating).
HOLMA_EXPORT std::int64_t holma_ram_bit_count(int logical_width, int address_width);
// The timing models the retiming module times with, into MODELS (cleared
// first); also returned.
HOLMA_EXPORT std::vector<ROZ_TIMING_MODEL>& holma_get_retimer_timing_models(std::vector<ROZ_TIMING_MODEL>& models);
// The Leapahead analysis flow: at the Leapahead snapshot while
// "fit_ffc_force_ea_flow" (on by default) is on, or at a later snapshot in the
// retimer's debugging flow.
HOLMA_EXPORT bool holma_is_ea_flow();
// Regression-test values of the section "General Section".
HOLMA_EXPORT bool holma_get_regtest_value(const char* key, std::string& value);
HOLMA_EXPORT void holma_set_regtest_value(const char* key, const std::string& value);

class HOLMA_EXPORT HOLMA_EXPERT {
public:
    // Makes the singleton; one that exists is the internal error "!exists()".
    static void create(CMP_FACADE* cmp, GANDE_ENV* env);
    // Internal error "exists()" when there is none.
    static HOLMA_EXPERT* get_instance();
    static bool exists() { return s_instance != nullptr; }
    // Deletes the singleton; nothing when there is none.
    static void destroy();

    bool is_eco_compile() const { return m_is_eco_compile; }
    bool skips_vpr() const { return m_skip_vpr; }
    // The error count of the default report when the fitter started.
    int get_initial_error_count() const { return m_initial_error_count; }
    void set_initial_error_count(int count) { m_initial_error_count = count; }
    // More errors were posted since the fitter started.
    bool new_errors_occurred() const;
    ZORAPI_FIT_API* get_fit_api() const { return m_fit_api; }

    // Debug counts of logic cells after the pre-fit; false asks the caller
    // to stop (the switch "debug_stop_after_prefit").
    bool count_lcells_after_prefit();

    // Stages, in the compiler's usual order; true lets the compile go on.
    bool process_design_without_device();
    // The checks before the netlist is prepared: the netlist cookie and
    // dump, the latch sanity check (insane latches are an internal error),
    // the migration I/O report and, when the post-fit check will run, the
    // rule gate's don't-touch sets. Always true.
    bool run_prefit_checks();
    // The netlist adjustment before the device-independent preparation
    // ends (holma_expert_prefit.cpp); false when a step failed.
    bool adjust_prefit_netlist();
    // Undriven inputs of modifiable black boxes are tied to ground through
    // the hub's atom-modification utility; an undriven input tied high is
    // an internal error. Always true.
    bool ground_blackbox_inputs();
    // The chain of the end of planning (holma_post_plan_ops); W is handed to
    // the timing-netlist write.
    bool post_plan_ops(bool w);
    // The pre-fit netlist check of the placement pre-processing.
    bool run_mz_prefit_netlist_check();
    bool run_j4h4_prefit();
    bool check_constraint_legality();
    bool convert_lutram();
    // What the last LUTRAM conversion did, for the post-plan stage line:
    // "N RAM slices into M LUTRAMs" or why it was skipped; empty before one.
    const std::string& lutram_summary() const { return m_lutram_summary; }
    // Why the last routing-model prefit did nothing (empty when it did its
    // work), for its stage line.
    const std::string& j4h4_prefit_skip_reason() const { return m_j4h4_prefit_skip_reason; }
    // Registers the last retimer run moved (a placed register that changed
    // site, lost or got one, or was made or removed); -1 before a run.
    int retimer_moved_registers() const { return m_retimer_moved_registers; }
    // What the logic-cell conversion of the post-finalisation operations
    // did, for the finalisation's stage line: "N logic cells in M
    // partitions ..."; empty when it did not run.
    const std::string& lcell_conversion_summary() const { return m_lcell_conversion_summary; }
    bool perform_port_translation();
    bool perform_user_logic_duplication();
    bool pex_translate_current_strengths();
    bool early_place();
    bool place();
    bool late_place();
    bool post_place_operation();
    bool perform_p2c();
    bool global_route();
    bool route();
    // The operations after a successful routing run (and a fix-up run).
    bool do_post_route_ops();
    // The shared tail of routing and finalisation: wire-LUT back-annotation
    // (with BACKANNOTATE) and the quickmend's routing preservation.
    void do_common_post_route_post_finalize_ops(bool backannotate);
    // One design snapshot of the delay annotator, when
    // "generate_single_dax_dump_design_snapshot" asks for it.
    void generate_single_dax_design_snapshot();
    // Removes dangling large periphery-clock routing. Always true.
    bool cleanup_dangling_clock_routing();
    // One named placer step of block resynthesis (holma_expert_bsyn.cpp).
    bool bsyn(const char* step_name);
    // One route fix-up iteration after a resynthesis: PREPARE readies the
    // placer's periphery (else the quickmend state is reset to the fit as it
    // is), UNLOAD unloads the placer first; the two flags come from the
    // placer's fix-up.
    bool bsyn_post_route_fixup_iter(bool prepare, bool unload, bool& out1, bool& out2);
    // Retiming on devices with pipelining registers (holma_expert_retime.cpp).
    bool retime();
    // The J4H4 rebuild, then retime.
    bool leapahead();
    // Finalisation (holma_expert_finalize.cpp): the placer's finalisation or,
    // on devices with pipelining registers and the retimer on, the route
    // fix-up with repopulation; then the post-finalisation operations, the
    // final placement checks and the end message 16557.
    bool finalize();
    // Deletes loadless sector clock gates and every driver left without
    // loads, transitively. Always true.
    bool final_cleanup_sweep();
    // The data-input registers of LUTRAMs sit at the nearest pipelining
    // site upstream of the data input; a fault is an internal error. True.
    bool final_lutram_check();
    // Periphery-to-core and core-to-periphery registers sit at their
    // nearest pipelining site; a fault is an internal error. True.
    bool run_p2c2p_utpl_check();
    // Nothing when SUCCESS is false.
    void do_post_finalize_ops(bool success);
    bool post_fit_dat_refresh();
    // Reduces the routing to what the hold fix-up must keep
    // (holma_hold_fixup_preamble.cpp).
    void spar_preamble();
    // The timing netlist of a fit that has no timing facade at finalisation.
    void load_timing_netlist_for_finalize();
    // Brings the timing netlist read after the route fix-up up to date for
    // the atoms the fix-up changed.
    void incremental_timing_after_spar();
    // Attaches dangling wires to the routes of hold violations, corner by
    // corner (holma_hold_fixup.cpp); true when none was left unfixed.
    bool do_post_finalize_hold_fixing(std::vector<ROZ_TIMING_MODEL> corners, int start_index);
    // The hold fix-up wrote the final timing netlist in this finalisation.
    static bool hold_fix_netlist_written() { return s_hold_fix_netlist_written; }
    bool write_out_roz_netlist(bool reset, bool at_final, bool move_netlist = false);
    // Nothing when report is false; without full_check the I/O rules report
    // is written.
    void check_and_report(bool report, bool full_check);

    // Debug dumps and post-fit checks (holma_expert_dumps.cpp).
    // The netlist at a named stage: "<base>.<stage>.json" when the switch
    // "debug_dump_netlist_to_json" is on; the atom dump "<base>.<stage>" and
    // "<base>.<stage>.koj" when KEY is empty or its switch is on.
    void debug_dump_netlist(const std::string& key, const std::string& stage);
    static void dump_netlist_to_json(const KRB_ATOM_NETLIST* netlist, const std::string& file);
    // "gande_final_placement.echo" and the "post_place" dumps, when the
    // switch "gande_dump_final_placement" is on.
    void dump_final_placement();
    // The chip entry's three routing-element networks as
    // "<kind>_re_network.<stage>", when "gande_dump_krb_re_networks" is on.
    void dump_krb_re_networks(std::string stage);
    // The final netlist check; a failure is an internal error. Skipped by
    // default at the Leapahead snapshot and in the retimer debugging flow.
    void check_final_postfit_netlist(const KRB_ATOM_NETLIST* netlist);
    // The DSP location check after the fit; a failure is an internal error.
    static void check_mac_locations_post_fit(GANDE_ENV* env);
    // Forgets the switches the dumps read once. For tests only.
    static void reset_process_state_for_test();
    // Lets the next block-resynthesis step begin its stage again. For tests
    // only.
    static void reset_block_synthesis_for_test();
    // Forgets the LUTRAM conversion's switches read once. For tests only.
    static void reset_lutram_switches_for_test();
    // Forgets the finalisation's switches read once. For tests only.
    static void reset_finalize_switches_for_test();
    // Puts the chip's routing-element networks back after the retimed view
    // was written: the partitions' routing at SNAPSHOT merged into them
    // (REPLACE empties them first), else the chip's own routing.
    static void merge_re_networks(int snapshot, bool replace);

private:
    HOLMA_EXPERT(CMP_FACADE* cmp, GANDE_ENV* env);
    virtual ~HOLMA_EXPERT();
    HOLMA_EXPERT(const HOLMA_EXPERT&) = delete;
    HOLMA_EXPERT& operator=(const HOLMA_EXPERT&) = delete;

    // One run of the placer facade bracketed by the stage code: placement,
    // routing (prepared first), finalisation (prepared first), all three,
    // or (ALLOW_NONE) a route fix-up; after the prelude, with the status
    // report. An ECO compile that skips place and route only runs the
    // prelude (holma_expert_place.cpp).
    bool run_vpr(bool place, bool route, bool finalize, bool allow_none, int stage_code);
    // Work before any placer call: the incremental utility's kept-fit files,
    // soft locks, wire-LUT constraints, the PR clock state.
    bool vpr_prelude(GANDE_INCREMENTAL_UTILITY* util);
    // Regression-test status and locked-node display after a placer run.
    void report_vpr_status(bool result, GANDE_INCREMENTAL_UTILITY* util);
    bool run_post_place_operation();
    // The placement pre-processing chain; ends with the fitter preparation.
    bool place_pre_vpr();
    bool finish_fitter_preparation(bool result);
    bool check_ale_legality_prefit();
    bool run_mac_operations();
    bool process_ram_address_lines();
    bool check_raw_iopll_atoms();
    void write_boxal_locations_to_atoms();
    // A stage whose work comes with a later subsystem.
    bool stage_without_work(const char* stage) const;
    // The retiming flow on a pipelining device whose retimer is enabled.
    bool retime_flow(int snapshot);
    // The finalisation's pieces (holma_expert_finalize.cpp).
    bool runs_spar_flow(bool skip) const;
    bool run_spar_flow();
    // "post_spar_routing.echo": the routing after the route fix-up.
    void dump_post_spar_routing() const;
    void unload_and_clear_placer();
    bool finish_timing_and_check(bool skip_spar);
    void rebuild_timing_facade();
    void post_finalize_pr_stuff();
    // The post-fit logic-cell conversion of every partition that may change.
    void convert_lcells_to_logic_modules();
    void forget_taints_for_ea_flow();
    bool do_retime(int snapshot);
    void write_nub_view_to_disk();
    void do_debug_racad();
    // The I/O delay chains (holma_expert_delay_chains.cpp): the users'
    // settings read quietly and range-checked while the netlist is prepared,
    // then read again with warnings and checked against each other once the
    // periphery has placed the pins.
    bool prepare_delay_chains();
    bool process_delay_chains();

    bool m_is_eco_compile = false;
    bool m_skip_vpr = false;
    CMP_FACADE* m_cmp;
    GANDE_ENV* m_env;
    std::int64_t m_stage_start_time = 0;
    bool m_delay_chains_processed = false;
    std::string m_lutram_summary;
    std::string m_j4h4_prefit_skip_reason;
    int m_retimer_moved_registers = -1;
    std::string m_lcell_conversion_summary;
    int m_initial_error_count = 0;
    THR_DRL_MODULE* m_fit_api_module = nullptr;
    ZORAPI_FIT_API* (*m_fit_api_factory)(GANDE_ENV*) = nullptr;
    void (*m_delete_fit_api)(ZORAPI_FIT_API*) = nullptr;
    ZORAPI_FIT_API* m_fit_api = nullptr;

    static HOLMA_EXPERT* s_instance;
    static bool s_hold_fix_netlist_written;
};
