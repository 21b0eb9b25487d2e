/*
 * Provides the flow's entry points into the fitter as free functions around one environment and
 * one expert object per compile. holma_initialize_fitter() builds both, the stage functions mostly
 * forward to the expert and hand back its result, and holma_shutdown_fitter() takes everything
 * down again. Initialization must therefore come before the stages, and shutdown before the next
 * initialization. Two decisions, on the flow variant and on the intermediate snapshot, are held
 * apart from this and outlast a shutdown. The summary functions turn the expert's results into
 * short stage lines, where an empty string means there is nothing to report.
 */
#include "fitter/holma/holma_main.h"
#include "fitter/holma/holma_fit_timing.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_periphery_flow.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_fitter_utilities.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_register_packer.h"
#include "fitter/holma/holma_retimer_flow.h"
#include "fitter/holma/holma_services.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_lumo/lumo_boxal_collector.h"
#include "fitter_lumo/lumo_util.h"
#include "fitter_vosk/vosk_device_factory.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"
#include "legality_porvin/porvin_manager.h"
#include "legality_tosp/tosp_lab.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_dem.h"
#include "vrl_roz/roz_manager.h"

#include <optional>
#include <string>

namespace {

constexpr const char* SOURCE = "fitter/holma/holma_main";
constexpr int TRAIT_PRE_FITTER_PERIPHERY = 151;
// The physical implementation of a register in register-pipelining mode.
constexpr int UTPL_REGISTER_MODE = 401;

// Owned here: set by holma_initialize_fitter(), deleted and set back to null by
// holma_shutdown_fitter(). A non-null value at initialization means that a shutdown was left out.
GANDE_ENV* s_env = nullptr;

// An empty optional means not decided yet, which differs from decided as false. Each decision is
// made at its first use and then kept for the life of the process, across compiles.
struct PROCESS_STATE {
    std::optional<bool> use_fitx_flow;
    std::optional<bool> write_intermediate_snapshot;
};

PROCESS_STATE& process_state()
{
    static PROCESS_STATE state;
    return state;
}

// Derived options the snapshot decision reads, with the reason each gives.
struct SNAPSHOT_REASON {
    int variable;
    const char* reason;
};
// Order matters: the first option that is on supplies the reason in the message. With both 1107
// and 595 on, the message names Early Place.
constexpr SNAPSHOT_REASON SNAPSHOT_REASONS[] = {
    {1123, "Ultra-Retimer Leapahead analysis is being enabled"},
    {1107, "Early Place is being enabled"},
    {595, "Formal Verification support is being enabled"},
};
constexpr int ENABLE_INTERMEDIATE_SNAPSHOTS = 1117;

// Returns the decision it reports, so that callers can post and return in one statement. The
// message object belongs to the caller of the factory and is deleted after posting.
bool post_snapshot_decision(bool commit, const char* reason)
{
    MSG_POST* msg = holma_msg_intermediate_fit_snapshot(commit ? "be committed" : "not be committed", reason);
    msg->post();
    delete msg;
    return commit;
}

// Asks the sources in a fixed order: derived options, the Quickmend flow, the internal switch, and
// last the user's own assignment. The first that is on decides, and exactly one message is posted
// whichever way it goes. The design must exist, since its options are read.
bool holma_decide_intermediate_snapshot()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) HOLMA_INTERNAL_ERROR("option", SOURCE);
    const ZAL_OPTION_INTERFACE* options = design->get_option_interface();
    for (const SNAPSHOT_REASON& r : SNAPSHOT_REASONS) {
        // An option that is not found is treated like one that is off.
        const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(options, r.variable, true);
        if (option != nullptr && option->get_value()) return post_snapshot_decision(true, r.reason);
    }
    if (QUICKMEND_OP::is_user_quickmend_flow()) return post_snapshot_decision(true, "Quickmend is being enabled");
    if (cfg_is_on("fit2_force_intermediate_snapshot_write", false))
        return post_snapshot_decision(true, "it is enabled by internal ini");
    // A project that does not set the assignment has it at its default, off.
    const auto* option =
        ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(options, ENABLE_INTERMEDIATE_SNAPSHOTS, true);
    if (option != nullptr && option->get_value())
        return post_snapshot_decision(true, "ENABLE_INTERMEDIATE_SNAPSHOTS WXB assignment is enabled");
    return post_snapshot_decision(false, "ENABLE_INTERMEDIATE_SNAPSHOTS WXB assignment is disabled");
}

// Does not check that the expert exists, and the wrappers below dereference the result directly.
// They may be called only between initialization and shutdown.
HOLMA_EXPERT* expert()
{
    return HOLMA_EXPERT::get_instance();
}

} // namespace

// Builds the environment, the utilities and the expert in that order, then prepares the data that
// the first stages need. A false result leaves behind what was built so far, so
// holma_shutdown_fitter() must still run; otherwise the next call stops at the s_env check.
bool holma_initialize_fitter(CMP_FACADE* cmp)
{
    GEN_PROFILER bin("HOLMA", "holma_initialize_fitter");
    if (s_env != nullptr) HOLMA_INTERNAL_ERROR("s_env == NULL", SOURCE);
    if (HOLMA_EXPERT::exists()) HOLMA_INTERNAL_ERROR("!HOLMA_EXPERT::exists()", SOURCE);
    // Counted before the environment is built, so errors raised during the setup itself are not
    // part of the baseline handed to the expert below.
    const int baseline_errors = holma_count_error_messages();
    s_env = new GANDE_ENV(cmp, 0, vosk_device_factory_fn);
    if (s_env == nullptr) HOLMA_INTERNAL_ERROR("s_env != NULL", SOURCE);
    // A family without this trait ends the setup before the expert exists, with only the
    // environment created.
    if (!DEV_FAMILY_MANAGER().test_trait_of(s_env->get_base_family_code(),
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(TRAIT_PRE_FITTER_PERIPHERY))) {
        holma_debug_printf("Device family does not have pre fitter zud support");
        return false;
    }
    // The switch is read once per process. Later compiles keep the first answer even if the
    // setting has changed since.
    if (!process_state().use_fitx_flow) process_state().use_fitx_flow = cfg_is_on("use_fitx_flow", false);
    if (!*process_state().use_fitx_flow) {
        holma_create_fitter_utilities(cmp);
    } else {
        gen_hack_warning(SOURCE, __LINE__, "the fitter team", 3, "hack for the fitx flow");
    }
    HOLMA_EXPERT::create(cmp, s_env);
    if (!HOLMA_EXPERT::exists()) HOLMA_INTERNAL_ERROR("HOLMA_EXPERT::exists()", SOURCE);
    HOLMA_EXPERT::get_instance()->set_initial_error_count(baseline_errors);
    // The collector reads the netlist as it stands before the carry-chain registers below have
    // their mode changed.
    if (LUMO_UTIL::tb2_enabled()) {
        const KRB_ATOM_NETLIST* atom_netlist = s_env->get_atom_netlist();
        if (atom_netlist == nullptr) HOLMA_INTERNAL_ERROR("atom_netlist != NULL", SOURCE);
        LUMO_BOXAL_COLLECTOR::get_instance()->collect_tb2_data_from_pre_fit(atom_netlist);
    }
    if (TOSP_LAB::is_supported()) {
        TOSP_LAB::initialize();
        (void)BOXAL_ENV::get_boxal_gnd_lcell_manager();
    }
    // The registers are forced first, so the netlist handed to the macro manager already has the
    // new modes. A failed macro load fails the whole initialization, although the expert already
    // exists by then.
    if (cfg_is_on("enable_user_macros", true)) {
        holma_force_carry_chain_registers_to_utpl_mode(s_env);
        if (!PORVIN::MANAGER::get()->initialize(s_env->get_atom_netlist())) {
            holma_debug_printf("PORVIN::MANAGER::initialize() failed to load user macros.");
            return false;
        }
    }
    // Let the delay data of the device load while the first stages run.
    GOU_TIMING_MODEL::preload_persistant_default_timing_model();
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Without a current device the request for its timing model is left out, and initialization
    // still succeeds.
    if (device != nullptr) {
        GOU_TIMING_MODEL::get_timing_model_async(device->get_basic_info()->get_device_enum(), 1,
                                                 YUST_UTILITY::get_loaded_timing_model_enum(1), false);
    }
    return true;
}

// Looks at each combinational cell, follows bit 0 of its carry input back to the driver, and
// switches that driver to the UTPL register mode if it is a flip-flop not yet marked as UTPL.
// Returns how many mode changes were made, which is 0 for a null environment or a device without
// UTPL.
int holma_force_carry_chain_registers_to_utpl_mode(GANDE_ENV* env)
{
    if (env == nullptr || !HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), true)) return 0;
    int forced = 0;
    for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom", SOURCE);
        if (!atom->is_lcell_comb()) continue;
        const KRB_ATOM_ITERM* carry_in = atom->get_input_term_by_type(DB_CARRY_IN, 0);
        // Cells whose carry input is missing or undriven end up with a null driver and are passed
        // over.
        const KRB_ATOM_OTERM* source = carry_in != nullptr ? carry_in->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
        if (driver == nullptr || !driver->is_ff() || HEP_ATOM_UTIL::is_utpl_marked_reg(driver)) continue;
        driver->set_mode(UTPL_REGISTER_MODE);
        ++forced;
        // The environment is told about each changed register, since the mode is set directly on
        // the atom.
        env->indicate_that_atom_netlist_is_modified(driver->get_id(), false);
    }
    holma_debug_printf("Forced %d carry chain registers to UTPL mode", forced);
    return forced;
}

// These stages need the expert made by holma_initialize_fitter() and return its result unchanged.
bool holma_process_design_without_device() { return expert()->process_design_without_device(); }
bool holma_run_j4h4_prefit() { return expert()->run_j4h4_prefit(); }

// The result speaks for the constraint load alone; that of the clock-skew operation is not used.
bool holma_load_user_constraints(bool clock_skew)
{
    if (s_env == nullptr) HOLMA_INTERNAL_ERROR("s_env != NULL", SOURCE);
    if (!HOLMA_EXPERT::exists()) HOLMA_INTERNAL_ERROR("HOLMA_EXPERT::exists()", SOURCE);
    GANDE_DESIGN* design = s_env->get_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design", SOURCE);
    // The order is fixed by the short circuit: old location constraints are cleared, the atom
    // information is loaded, and only then is legality checked. A failing step keeps the later
    // ones from running.
    const bool loaded = design->clear_existing_location_constraints() &&
                        design->load_atom_information_which_requires_basic_information_load() &&
                        expert()->check_constraint_legality();
    // Programmable clock skew runs whatever the load gave.
    if (clock_skew) VOSK_PROGRAMMABLE_CLOCK_SKEW_OP(s_env).work(5);
    return loaded;
}

// Only the environment does the work here, but the expert must exist as well, so the call is valid
// only after a complete setup.
bool holma_clear_and_reload_corral_constraints()
{
    if (s_env == nullptr) HOLMA_INTERNAL_ERROR("s_env != NULL", SOURCE);
    if (!HOLMA_EXPERT::exists()) HOLMA_INTERNAL_ERROR("HOLMA_EXPERT::exists()", SOURCE);
    return s_env->clear_and_reload_corral_constraints();
}

// Wire-LUTs at partition boundaries, then (by switch) sinks for dangling
// boundary ports and, on Korvel, wire-LUTs in front of UTPL registers; each
// step only when the ones before it succeeded.
bool holma_insert_wireluts()
{
    GEN_PROFILER bin("HOLMA", "holma_insert_wireluts", "Prefit - Other");
    if (!GANDE_TOV_WIRELUT::insert_wireluts()) return false;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // Without a current design the later passes have nothing to work on, and that counts as
    // success. The snapshot decision treats the same situation as an internal error.
    if (design == nullptr) return true;
    // Output ports are completed before input ports, and a failure in either ends the function.
    // With the switch off both passes are skipped.
    if (cfg_is_on("tov_insert_wirelut_for_unconnected_output_ports", true) &&
        !(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(*design) &&
          GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(*design)))
        return false;
    if (s_env != nullptr && s_env->get_base_family_code() == 45 &&
        cfg_is_on("tov_insert_wirelut_for_ports_connected_to_utpl_lutram", true))
        return GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_parent_partition_in_design(*design) &&
               GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_child_partition_in_design(*design);
    return true;
}

bool holma_convert_lutram() { return expert()->convert_lutram(); }

// Safe to call without an expert, unlike the stage itself; the line is then empty, as it is when
// the expert has no summary text.
std::string holma_post_plan_stage_summary()
{
    if (!HOLMA_EXPERT::exists()) return {};
    const std::string& lutrams = HOLMA_EXPERT::get_instance()->lutram_summary();
    return lutrams.empty() ? std::string() : "ok, convert LUTRAMs: " + lutrams;
}

namespace {

// Keeps an empty reason empty, so a stage that was not skipped gets no line. The reason "no
// device" would give "skipped (no device)".
std::string skipped_line(const std::string& reason)
{
    return reason.empty() ? std::string() : "skipped (" + reason + ")";
}

} // namespace

std::string holma_j4h4_prefit_stage_summary()
{
    return HOLMA_EXPERT::exists() ? skipped_line(HOLMA_EXPERT::get_instance()->j4h4_prefit_skip_reason()) : std::string();
}

// A negative count means there is no result to report and gives an empty line. Zero is a real
// result: 0 gives "moved 0 registers" and 1 gives "moved 1 register".
std::string holma_retime_stage_summary()
{
    if (!HOLMA_EXPERT::exists()) return {};
    const int moved = HOLMA_EXPERT::get_instance()->retimer_moved_registers();
    if (moved < 0) return {};
    return "ok, the retimer moved " + std::to_string(moved) + (moved == 1 ? " register" : " registers");
}

bool holma_post_plan_ops(bool w)
{
    return expert()->post_plan_ops(w);
}

// The end of planning: register packing, then the retiming passes.
bool holma_pack_registers()
{
    return HOLMA_REGISTER_PACKER::do_packing(GANDE_ENV::get_env()) && holma_run_post_plan_retiming(GANDE_ENV::get_env());
}
bool holma_perform_port_translation() { return expert()->perform_port_translation(); }
bool holma_perform_user_logic_duplication() { return expert()->perform_user_logic_duplication(); }
bool holma_pex_translate_current_strengths() { return expert()->pex_translate_current_strengths(); }
bool holma_early_place() { return expert()->early_place(); }
bool holma_place() { return expert()->place(); }
bool holma_late_place() { return expert()->late_place(); }
bool holma_post_place_operation() { return expert()->post_place_operation(); }
bool holma_perform_p2c() { return expert()->perform_p2c(); }
bool holma_global_route() { return expert()->global_route(); }
bool holma_route() { return expert()->route(); }
bool holma_bsyn(const char* step_name) { return expert()->bsyn(step_name); }

bool holma_bsyn_post_route_fixup_iter(bool first_iteration, bool last_iteration, bool& routing_changed,
                                      bool& netlist_changed)
{
    return expert()->bsyn_post_route_fixup_iter(first_iteration, last_iteration, routing_changed, netlist_changed);
}

bool holma_retime() { return expert()->retime(); }
bool holma_leapahead() { return expert()->leapahead(); }
bool holma_finalize()
{
    if (!expert()->finalize()) return false;
    // Back-annotation follows only a successful finalize, and it has no influence on the result.
    GANDE_TOV_WIRELUT::backannotate_wireluts();
    return true;
}

std::string holma_finalize_stage_summary()
{
    if (!HOLMA_EXPERT::exists()) return {};
    const std::string& cells = HOLMA_EXPERT::get_instance()->lcell_conversion_summary();
    return cells.empty() ? std::string() : "ok, logic-cell conversion: " + cells;
}

// The decision, and with it the message to the user, is made on the first call. Later calls return
// the stored answer without posting again.
bool holma_write_intermediate_snapshot()
{
    std::optional<bool>& decision = process_state().write_intermediate_snapshot;
    if (!decision) decision = holma_decide_intermediate_snapshot();
    return *decision;
}

bool holma_write_out_roz_netlist(bool reset, bool at_final, bool move_netlist)
{
    return expert()->write_out_roz_netlist(reset, at_final, move_netlist);
}

// Passes s_env as it is, which is null before initialization and after shutdown.
bool holma_timing_driven() { return holma_fit_timing_is_on(s_env); }

// The pending report of atom changes is flushed before the expert checks and reports, so it comes
// out ahead of the expert's own output. A missing periphery utility is an internal error.
void holma_check_and_report(bool report, bool full_check)
{
    GANDE_PERIPHERY_FLOW* periphery = holma_get_periphery_placement_util();
    if (periphery == nullptr) HOLMA_INTERNAL_ERROR("periphery_placement_util != NULL", SOURCE);
    periphery->flush_atom_mod_report();
    expert()->check_and_report(report, full_check);
}

// Also serves after an initialization that returned false. The decisions in process_state() are
// deliberately left out of the teardown and stay in force for the next compile.
void holma_shutdown_fitter()
{
    // The expert goes first because it was given s_env when it was created; the environment has to
    // last as long as it does.
    HOLMA_EXPERT::destroy();
    holma_delete_fitter_utilities();
    if (s_env != nullptr) {
        delete s_env;
        // Back to null so that the next initialization passes its check and a second shutdown does
        // not delete the environment twice.
        s_env = nullptr;
    }
    holma_release_nub_module();
    // The timing netlist and the delay estimator name this compile's atoms,
    // which are gone: the next compile of the process builds its own. The
    // netlist written to disk stays; it is the compile's output.
    ROZ_MANAGER::get()->delete_roz_netlist();
    DAX_DEM::drop_instance();
}

// Clears what a shutdown leaves standing, so that a test in the same process makes its decisions
// afresh. It does not touch s_env, so a running fitter still has to be shut down separately.
void holma_reset_process_state_for_test()
{
    process_state() = PROCESS_STATE{};
    HOLMA_EXPERT::reset_process_state_for_test();
    HOLMA_EXPERT::reset_block_synthesis_for_test();
    gen_reset_hack_warnings_for_test(); // the once-per-site banners of the flow
}
