// The placement stages of the stage runner: the placer runs through the
// placer facade with their prelude and status report, the post-placement
// operation, the placement pre-processing chain and the end of the fitter
// preparation, port translation and the regression-test status hooks.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_check_lcell_legality_op.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_wud_flow.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/gande/gande_mac_location_check.h"
#include "fitter_lumo/lumo_ram_usage.h"
#include "fitter_lumo/lumo_util.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_mac_sign_extension.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_pll_delay_chains_op.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter/holma/holma_resyn.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter/holma/holma_services.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_lutram_planner.h"
#include "fitter_boxal/boxal_utilities.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "fitter_ziq/ziq_mac_merge_op.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_post.h"
#include "kfm_tst/tst_regtest.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "periph_jov/jov_periph_flow.h"
#include "periph_tren/tren.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

using namespace holma_expert_detail;

namespace {

constexpr const char* PLACE_SOURCE = "fitter/holma/holma_expert";
constexpr const char* REGTEST_SECTION = "General Section";
// The families with port translation, the IOPLL connection check and the TREN start-up in
// vpr_prelude(). On other families these three steps are passed over and count as successful.
constexpr int PLACE_FAMILY_15 = 15;
constexpr int PLACE_FAMILY_47 = 47;
// Numbers of two project options read through derived_bool_option(). The first, when on, turns the
// MAC merge off; the second, when on, turns the raw IOPLL check on.
constexpr int VARIABLE_MAC_MERGE_OFF = 768;
constexpr int VARIABLE_NO_RAW_IOPLL = 589;
constexpr int PORT_TYPE_IOPLL_REFCLK = 3388;
constexpr int PORT_TYPE_IOPLL_FBCLK = 3389;

// What the last port translation did, for the stage line.
std::string& port_translation_summary()
{
    static std::string summary;
    return summary;
}

// A project option of the boolean kind; absent counts as false.
bool derived_bool_option(const CMP_FACADE* cmp, int variable)
{
    const ZAL_NAMESPACE* ns = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    // Without a facade or an instance no option can be looked up, and the caller gets the same
    // false as for an option that is not set.
    if (ns == nullptr) return false;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(ns, variable, true);
    return option != nullptr && option->get_value();
}

// Writes "SUCCESS" or "FAILED" to a status key whose value is exactly "ON".
void set_regtest_status(const char* key, bool result)
{
    if (!tst_is_regtest_mode()) return;
    std::string value;
    // The exact comparison means that a key already holding a result is left alone: the first
    // result stands until something sets the key to "ON" again.
    if (holma_get_regtest_value(key, value) && value == "ON") holma_set_regtest_value(key, result ? "SUCCESS" : "FAILED");
}

// The placer's RAM clustering: its choice of small RAM slices is built as
// LUTRAMs for good. A LUTRAM the die has no site for could not be placed:
// nothing is converted on such a part. The conversion runs after the end of
// planning, so the data registers it makes (a copy for each LUTRAM data
// input) go through the forced depopulation here; false when that fails.
bool cluster_rams_into_lutrams(CMP_FACADE* cmp, GANDE_ENV* env)
{
    const MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(cmp->get_part_name());
    const MOLP_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    // An unknown die is treated like one without LUTRAM sites. Both return true, so the
    // pre-processing chain goes on with the RAM slices as they are.
    if (place == nullptr || place->get_num_element(MOLP_ELEMENT(DEV_ELEMENT_LUTRAM)) == 0) return true;
    std::vector<std::pair<int, int>> new_atom_ids;
    int planned = 0;
    const bool converted = BOXAL_LUTRAM_PLANNER::convert(env->get_atom_netlist(), true, &new_atom_ids, &planned);
    holma_debug_printf("RAM clustering: %d RAM slice(s) planned as LUTRAMs, %s", planned,
                       converted ? "converted" : "conversion stopped");
    if (GANDE_LUT_RAM_UTILITY* util = GANDE_LUT_RAM_UTILITY::get_utility()) util->flush_reports();
    // With nothing planned there are no new data registers, so the depopulation is skipped and the
    // step succeeds.
    return planned == 0 || HOLMA_RETIMER::force_depop_ffs_for_utpl(env);
}

} // namespace

bool holma_get_regtest_value(const char* key, std::string& value)
{
    return tst_get_value(REGTEST_SECTION, key, value);
}

void holma_set_regtest_value(const char* key, const std::string& value)
{
    tst_set_value(REGTEST_SECTION, key, value);
}

// Called after failed runs as well as good ones, because the nodes that vpr_prelude() may have
// hidden have to be shown again in both cases.
void HOLMA_EXPERT::report_vpr_status(bool result, GANDE_INCREMENTAL_UTILITY* util)
{
    set_regtest_status("WFIT_VPR_STATUS", result);
    if (util != nullptr) util->show_locked_nodes(result, false);
}

// Prepares the design for a placer run and is called anew before each one. A false result makes
// the run a failure, even when the placer itself is to be skipped.
bool HOLMA_EXPERT::vpr_prelude(GANDE_INCREMENTAL_UTILITY* util)
{
    if (!m_is_eco_compile && util != nullptr) {
        // The locked nodes are hidden before the netlist is captured, and the capture comes before
        // the save for a retry. An ECO compile leaves out all three steps.
        if (util->is_empty_flow_enabled()) util->hide_locked_nodes(nullptr);
        util->create_postfit_kwf();
        util->save_kwf_for_retry();
    }
    if (cfg_is_on("gande_destroy_softlocks_before_vpr", true)) m_env->get_design()->destroy_all_softlocked_constraints(false);
    const bool wireluts = GANDE_TOV_WIRELUT::constrain_wireluts(m_env->get_internal_family_code());
    const int family = m_env->get_base_family_code();
    // Other families need no TREN start-up, so the wire LUT constraints alone decide. On the two
    // families named here both must succeed, and TREN is not started once the constraints have
    // failed.
    if (family != PLACE_FAMILY_47 && family != PLACE_FAMILY_15) return wireluts;
    if (!wireluts) return false;
    const bool pr = TREN::init_pr();
    if (!pr) holma_debug_printf("TREN::init_pr failed in vpr_prelude");
    return wireluts && pr;
}

// Runs one placer action, chosen by the first branch that matches. All three flags together give
// the single combined call; otherwise place comes before route and route before finalize, so place
// and route without finalize only places. With no flag set the caller must pass allow_none, and
// the route fix-up runs.
bool HOLMA_EXPERT::run_vpr(bool place, bool route, bool finalize, bool allow_none, int stage_code)
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::run_vpr", "VPR - Other");
    GANDE_INCREMENTAL_UTILITY* util = m_env->get_netlist_reuse_utility();
    const bool prelude = vpr_prelude(util);
    bool result = false;
    // In skip mode the prelude still runs and its result becomes the result of the stage. The
    // facade is not touched, so no stage is begun or ended.
    if (m_skip_vpr) {
        if (prelude) {
            MSG_POST* msg = holma_msg_eco_skip_vpr_on();
            msg->post();
            // The message functions hand over a message that the caller owns: it is posted first
            // and deleted afterwards. The same pattern is used for the other messages below.
            delete msg;
        }
        result = prelude;
    } else if (prelude) {
        GEN_PROFILER run_bin("HOLMA", "run_vpr", "VPR - Other");
        BOXAL_VPR_FACADE* vpr = vpr_facade();
        vpr->begin_stage(stage_code);
        if (place && route && finalize) {
            result = vpr->place_route_and_finalize();
        } else if (place) {
            GEN_PROFILER user_bin("HOLMA", "", "Place Core");
            // The flag is true only for the early stage; the normal and late stages use the same
            // call with false.
            result = vpr->place(stage_code == BOXAL_VPR_FACADE::STAGE_EARLY_PLACE);
        } else if (route) {
            GEN_PROFILER user_bin("HOLMA", "", "Route Core");
            vpr->prepare_routing();
            result = vpr->route();
        } else if (finalize) {
            GEN_PROFILER user_bin("HOLMA", "", "Finalize Core");
            vpr->prepare_finalize();
            result = vpr->finalize();
        } else {
            if (!allow_none) HOLMA_INTERNAL_ERROR("must run at least one place, route, or finalize", PLACE_SOURCE);
            // Only the fix-up stage code uses the facade's own fix-up call. Any other code
            // prepares the fix-up and then goes through the ordinary router.
            if (stage_code == BOXAL_VPR_FACADE::STAGE_ROUTE_FIXUP) {
                result = vpr->route_fixup();
            } else {
                vpr->prepare_route_fixup();
                result = vpr->route();
            }
        }
        // Closes the stage opened by begin_stage() with the same code, whether the action worked
        // or not. A failed prelude never opened a stage and so does not come here.
        vpr->end_stage(stage_code);
    }
    if (!result) {
        holma_debug_printf("Failed in HOLMA_EXPERT::run_vpr() because");
        holma_debug_printf(prelude ? "run_vpr() failed" : "vpr_prelude failed");
    }
    holma_debug_printf("Finished placement and routing.");
    report_vpr_status(result, util);
    return result;
}

// Unlike run_vpr() this has no skip mode: m_skip_vpr must be off when it is called.
bool HOLMA_EXPERT::run_post_place_operation()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::run_post_place_operation", "VPR - Other");
    GANDE_INCREMENTAL_UTILITY* util = m_env->get_netlist_reuse_utility();
    const bool prelude = vpr_prelude(util);
    if (m_skip_vpr) HOLMA_INTERNAL_ERROR("!m_skip_vpr", PLACE_SOURCE);
    bool result = false;
    {
        GEN_PROFILER run_bin("HOLMA", "run_post_place_operation", "VPR - Other");
        BOXAL_VPR_FACADE* vpr = vpr_facade();
        // The placer closes the operation itself: no end follows.
        vpr->begin_stage(BOXAL_VPR_FACADE::STAGE_POST_PLACE_OPERATION);
        result = vpr->post_place_operation();
    }
    // The stage passes only if both the prelude and the operation did. When both fail, the debug
    // output names the prelude.
    if (!(result && prelude)) {
        holma_debug_printf("Failed in HOLMA_EXPERT::run_post_place_operation() because");
        holma_debug_printf(prelude ? "post_place_operation() failed" : "vpr_prelude failed");
    }
    holma_debug_printf("Finished post placement operation.");
    report_vpr_status(result && prelude, util);
    return result && prelude;
}

// The steps build on each other: pre-processing, port translation, moving the registers, the
// transfer optimiser and then the core placer. The first failure ends the stage, and the scoped
// objects undo their temporary placements and port maps on that path too.
bool HOLMA_EXPERT::early_place()
{
    GEN_PROFILER bin("HOLMA", "holma_early_place");
    // Set before the skip test, so that a skipped or failed stage does not show the text of an
    // earlier translation.
    port_translation_summary() = "not run";
    if (all_partitions_can_skip_fitter()) return true;
    if (!place_pre_vpr()) return false;
    // The periphery is placed now (locked where the periphery placement put
    // it) and the core is not yet: the routing at the periphery's block
    // ports is made explicit, and the registers of periphery-core transfers
    // take their places, before the core placer runs.
    {
        // Must come before the port maps, which are built only for placed atoms. The block ends
        // before run_vpr(), so the placer does not start with these temporary placements still on
        // the device.
        const HOLMA_P2C_LOCKED_PERIPHERY periphery(m_env);
        if (!perform_port_translation()) return false;
        // The registers between a placed periphery atom and the core move
        // next to the periphery's port: the pass needs its partner's
        // location and the port map of that partner's block.
        {
            // Kept in a block of its own so that these maps are gone before perform_p2c() builds
            // its own set.
            const HOLMA_PERIPHERY_PORT_MAPS port_maps(m_env, WAPL_BUNDLE_SINGLETON::get_bundle());
            if (!HOLMA_RETIMER::dedicated_depop_repop_for_utpl(m_env)) return false;
        }
        if (!perform_p2c()) return false;
    }
    return run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_EARLY_PLACE);
}

// The normal placement shares its pre-processing with early_place() but does no port translation
// and no periphery-to-core transfers. The timing model load is started first, ahead of the long
// pre-processing chain.
bool HOLMA_EXPERT::place()
{
    if (all_partitions_can_skip_fitter()) return true;
    load_timing_model_async();
    if (!place_pre_vpr()) return false;
    return run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_PLACE);
}

// Places once, times the result, and places a second time only if that timing worked. The
// periphery load has to succeed before the placer is started.
bool HOLMA_EXPERT::late_place()
{
    GEN_PROFILER bin("HOLMA", "holma_late_place");
    if (all_partitions_can_skip_fitter()) return true;
    if (!JOV_PERIPH_FLOW::late_place_load()) return false;
    if (!run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_LATE_PLACE)) return false;
    // The periphery is in its final place now: the placement is timed. A
    // timed fit then refines the placement timing-driven and times the
    // result. A timing error (a bad clock period) ends the fit
    // before anything is written.
    const auto errors = holma_count_error_messages();
    const HOLMA_FIT_TIMING_RESULT timed = holma_annotate_fit_timing(m_env, false);
    if (holma_count_error_messages() != errors) return false;
    if (timed.timed) {
        if (!run_vpr(true, false, false, false, BOXAL_VPR_FACADE::STAGE_LATE_PLACE)) return false;
        // The second placer run has moved atoms, so the earlier annotation no longer fits the
        // placement. The returned value is not needed, because only new errors matter here.
        holma_annotate_fit_timing(m_env, false);
        if (holma_count_error_messages() != errors) return false;
    }
    // The PLLs' delay chains follow the periphery's final place. Their delay
    // annotation reads the blocks' port maps, which an untimed fit has not
    // built yet.
    if (!timed.timed) m_env->run_j4h4_postfit();
    return holma_run_pll_delay_chains_post_periphery_placement(m_env);
}

bool HOLMA_EXPERT::post_place_operation()
{
    if (all_partitions_can_skip_fitter()) return true;
    return run_post_place_operation();
}

const std::string& holma_port_translation_summary() { return port_translation_summary(); }

// Returns true in each case, skipped or run, so it does not stop early_place(). What happened can
// be read only from the summary.
bool HOLMA_EXPERT::perform_port_translation()
{
    std::string& summary = port_translation_summary();
    const int family = m_env->get_base_family_code();
    if (family != PLACE_FAMILY_47 && family != PLACE_FAMILY_15) {
        summary = "skipped, base family " + std::to_string(family) + " has no port translation";
        return true;
    }
    if (!cfg_is_on("holma_perform_port_translation", true)) {
        summary = "skipped, holma_perform_port_translation is off";
        return true;
    }
    GEN_PROFILER bin("HOLMA", "Port Translation", "VPR - Other");
    // The walks start at the block ports of the placed periphery atoms.
    const HOLMA_PERIPHERY_PORT_MAPS port_maps(m_env, WAPL_BUNDLE_SINGLETON::get_bundle());
    HOLMA_PORT_TRANSLATION_UTIL util(m_env);
    util.run();
    const HOLMA_PORT_TRANSLATION_COUNTS& counts = util.get_counts();
    // The nouns follow the counts: one port, three nodes and one edge read "1 port walked, 3 nodes
    // and 1 edge added".
    summary = std::to_string(counts.ports) + (counts.ports == 1 ? " port" : " ports") + " walked, " +
              std::to_string(counts.nodes) + (counts.nodes == 1 ? " node" : " nodes") + " and " +
              std::to_string(counts.edges) + (counts.edges == 1 ? " edge" : " edges") + " added";
    return true;
}

// Returns true without looking at the netlist when gande_skip_prefit_ale_check is on, so true does
// not by itself mean that the cells were checked.
bool HOLMA_EXPERT::check_ale_legality_prefit()
{
    if (cfg_is_on("gande_skip_prefit_ale_check", false)) return true;
    holma_debug_printf("Starting GANDE_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit at end of pre-fitter");
    GEN_PROFILER bin("HOLMA", "Check ALE Legality");
    const bool ok = GANDE_CHECK_LCELL_LEGALITY_OP(m_env).check_netlist_lcells_prefit();
    if (!ok) holma_debug_printf("GANDE_CHECK_LCELL_LEGALITY_OP operation failed");
    return ok;
}

// The order is merge, sign extension, location check: the check comes last so that it sees the MAC
// atoms as the two earlier steps left them. Either the project option or the configuration switch
// is enough to turn the merge off.
bool HOLMA_EXPERT::run_mac_operations()
{
    bool result = true;
    if (!derived_bool_option(m_cmp, VARIABLE_MAC_MERGE_OFF) && !cfg_is_on("gande_mac_merge_skip", false)) {
        GEN_PROFILER bin("HOLMA", "MAC Merge Op");
        if (!ZIQ_MAC_MERGE_OP(m_env, 0).work()) {
            holma_debug_printf("skipping VOSK_MAC_LOCATION_CHECK('last')");
            return false;
        }
    }
    if (!cfg_is_on("vosk_mac_width_adjust_skip", false)) {
        GEN_PROFILER bin("HOLMA", "MAC Sign Extension");
        result = HOLMA_MAC_SIGN_EXTENSION(m_env).work();
    }
    // The check is left out after a failed sign extension. If that step was switched off, result
    // is still true and the check runs.
    if (result && !cfg_is_on("gande_mac_location_check_skip", false)) {
        GEN_PROFILER bin("HOLMA", "MAC Loc Check");
        if (!GANDE_MAC_LOCATION_CHECK(m_env, "last").work(true)) {
            result = false;
            holma_debug_printf("GANDE_MAC_LOCATION_CHECK('last') failed");
        }
        return result;
    }
    holma_debug_printf("skipping VOSK_MAC_LOCATION_CHECK('last')");
    return result;
}

bool HOLMA_EXPERT::process_ram_address_lines()
{
    bool result = true;
    // Kept apart from result to decide whether the data step may follow. It stays true when
    // grounding is switched off, so only a grounding that ran and failed holds the data step back.
    bool grounded = true;
    if (cfg_is_on("gande_add_ground_address_lines_to_ram_op", true) && !m_skip_vpr) {
        GEN_PROFILER bin("HOLMA", "Add GND Addr lines to RAM");
        result = grounded = VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP(m_env).work();
        if (!result) holma_debug_printf("VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP operation failed");
    }
    if (grounded && !cfg_is_on("gande_disable_data_demux", false) && !m_skip_vpr) {
        GEN_PROFILER bin("HOLMA", "DUP Ram signals");
        result = VOSK_RAM_DUP_DATA_OP(m_env).work();
    }
    // Runs whatever the two steps above returned, so the usage data is collected for a failed step
    // as well.
    if (LUMO_UTIL::tb2_enabled()) LUMO_RAM_USAGE::get_instance()->collect_tb2_data(m_env->get_atom_netlist());
    return result;
}

// Applies only when the project option forbids raw IOPLLs. An IOPLL then needs both its reference
// and its feedback clock connected; a terminal that does not exist counts as unconnected.
bool HOLMA_EXPERT::check_raw_iopll_atoms()
{
    const int family = m_env->get_base_family_code();
    if ((family != PLACE_FAMILY_47 && family != PLACE_FAMILY_15) || !derived_bool_option(m_cmp, VARIABLE_NO_RAW_IOPLL)) return true;
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom->get_atom_type() != KRB_ATOM_MIRADONTE_IOPLL_ENUM) continue;
        const KRB_ATOM_ITERM* fbclk = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_TYPE_IOPLL_FBCLK));
        const KRB_ATOM_ITERM* refclk = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_TYPE_IOPLL_REFCLK));
        if (fbclk != nullptr && fbclk->is_connected() && refclk != nullptr && refclk->is_connected()) continue;
        if (cfg_is_on("allow_raw_iopll_wysiwyg", false)) continue;
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        // An atom without an instance name is reported by its own path, so the message can name it
        // either way.
        MSG_POST* msg = holma_msg_illegal_raw_iopll(name != nullptr ? name->get_short_hpath() : atom->get_string_hpath());
        msg->post();
        delete msg;
        // Stops at the first IOPLL that fails, so one call posts at most one such message.
        return false;
    }
    return true;
}

// Shared by early_place() and place(). A step that returns false stops the chain and keeps the
// resynthesis from running, but the closing work in finish_fitter_preparation() is still done with
// the failed result.
bool HOLMA_EXPERT::place_pre_vpr()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::place_pre_vpr", "Prefit - Other");
    GEN_PROFILER user_bin("HOLMA", "", "Place Pre-Processing");
    GANDE_INCREMENTAL_UTILITY* util = m_env->get_netlist_reuse_utility();
    // The order in this list is the order of execution. The lambdas hold references to locals of
    // this function, so the list must not outlive the call.
    const std::vector<std::function<bool()>> steps = {
        [&] {
            m_env->report_fitter_status(60, FITTER_STAGE_PLACE);
            return true;
        },
        [] { return JOV_PERIPH_FLOW::early_place_load(); },
        [&] {
            BOXAL_PDC_UTILITY* pdc = BOXAL_ENV::get_boxal_pdc_utility();
            // The activity data is loaded ahead of the RAM conversion in the same step, and only
            // when extra power effort is on.
            if (pdc != nullptr && pdc->extra_effort_pdc_is_on()) pdc->load_signal_activity_data();
            // The placer's RAM clustering follows the periphery's early load.
            return cluster_rams_into_lutrams(m_cmp, m_env);
        },
        [&] { return process_delay_chains(); },
        [&] { return check_ale_legality_prefit(); },
        [&] { return run_mac_operations(); },
        [&] { return run_mz_prefit_netlist_check(); },
        [&] { return gande_wud_prepare_preservation(m_env, util); },
        [&] {
            // Without the reuse utility there is nothing to capture, and the step counts as
            // passed.
            if (util == nullptr) return true;
            const bool ok = util->create_postfit_kwf();
            // Closes the preservation prepared by the step before, also when the capture failed;
            // the failure is returned only afterwards.
            gande_wud_finish_preservation(m_env, util);
            holma_debug_printf("prepare_wud %s", ok ? "passed" : "failed");
            return ok;
        },
        [&] { return process_ram_address_lines(); },
        [&] { return count_lcells_after_prefit(); },
        [&] { return HEP_UTIL::validate_location_assignments(m_env->get_chip_db_entry()); },
        [&] { return check_raw_iopll_atoms(); },
    };
    bool ok = true;
    for (const std::function<bool()>& step : steps)
        if (!(ok = step())) break;
    bool result = false;
    if (cfg_is_on("early_retiming_in_place_pre_vpr", false)) {
        // Each call is guarded by the one before it, so a failed step or retiming also keeps the
        // depopulation and the resynthesis from running. The depopulation needs skip_early_depop
        // to be turned off, as it is on by default.
        bool early = ok && HOLMA_RETIMER::run_prefit_early_retiming_flow(m_env);
        if (!cfg_is_on("skip_early_depop", true))
            early = early && HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(m_cmp, m_env);
        result = early && HOLMA_RESYN_WRAPPER::run(m_cmp, m_env, false);
    } else {
        result = ok && HOLMA_RESYN_WRAPPER::run(m_cmp, m_env, false);
    }
    dump_krb_re_networks("after_place_pre_vpr");
    return finish_fitter_preparation(result);
}

// Closes the preparation for good and failed chains alike: status, stored constraints, dumps and
// the closing message come in both cases, and result only affects the status key and the returned
// value.
bool HOLMA_EXPERT::finish_fitter_preparation(bool result)
{
    set_regtest_status("WFIT_PREP_STATUS", result);
    GANDE_DESIGN* design = m_env->get_design();
    design->write_user_location_constraints_to_db();
    if (m_env->has_atom_mod_drc()) m_env->get_atom_mod_drc()->write_cached_atom_mod_info(nullptr);
    if (m_cmp->get_cap_inst() != nullptr) m_cmp->get_cap_inst()->post_process_wildcard(false);
    const std::uint64_t cookie = design->get_cookie();
    // The cast matches the %llu format, because std::uint64_t is a different type on some
    // platforms.
    holma_debug_printf("Final gande prefit netlist cookie: %llu", static_cast<unsigned long long>(cookie));
    gen_log_cookie("Atom Netlist (Post Pre-Fitter)", cookie);
    debug_dump_netlist("gande_dump_post_fit_prep_netlist", "post_fit_prep");
    if (cfg_is_on("gande_dump_pre_fit_user_location_constraints", false)) {
        holma_debug_printf("Dumping pre-fit user location constraints...");
        design->dump_user_location_constraints("gande_pre_fit_user_location_constraints.echo");
    }
    // When the fitter is to stop after pre-processing no placer run follows, so the exact locks
    // are turned into atom locations here.
    if (m_cmp->m_fitter_exit_after_preprocess) write_boxal_locations_to_atoms();
    m_env->report_fitter_status(100, FITTER_STAGE_PLACE);
    holma_debug_printf("Finished fitter preparation.");
    // A start time of 0 means that no preparation is being timed. It is set back to 0 below, so a
    // second pass through here posts no second message unless the time was started again.
    if (m_stage_start_time != 0) {
        std::int64_t elapsed = gen_get_current_time_seconds() - m_stage_start_time;
        // The clock can be set back while the preparation runs: a start at 1000 and an end at 990
        // would give -10 seconds and is shown as 0.
        if (elapsed < 0) elapsed = 0;
        MSG_POST* msg = holma_msg_fitter_preparation_end(gen_format_elapsed_time(elapsed));
        msg->post();
        delete msg;
        m_stage_start_time = 0;
    }
    // An error posted on the way (a setting refused by the stage that reads
    // it) fails the preparation: the user has been told why.
    return result && !new_errors_occurred();
}

void HOLMA_EXPERT::write_boxal_locations_to_atoms()
{
    GEN_PROFILER bin("HOLMA", "Write BOXAL locations back to atoms");
    const GANDE_DESIGN* design = m_env->get_design();
    GANDE_DEVICE* device = m_env->get_device();
    // The highest id is a valid one, so the loop includes it. Ids can have gaps, and those without
    // an atom are passed over.
    const int max_id = design->get_max_atom_id(false);
    for (int id = 0; id <= max_id; ++id) {
        if (design->get_krb_atom_node(id) == nullptr) continue;
        const BOXAL_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(id);
        if (!constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) ||
            !constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
            continue;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        // A lock that leaves part of the location open names no single place, so such an atom
        // keeps the location it has.
        if (locked.is_specified_exactly()) device->place_atom_at_sub_location(locked.get_x(), locked.get_y(), locked.get_sub_location(), id);
    }
}
