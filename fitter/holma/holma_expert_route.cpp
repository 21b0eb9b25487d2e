// The routing stages of the stage runner: global routing, routing with its
// post-route operations, the route-stage operations of HOLMA_POSTROUTE_OPS,
// and the routing-database services: the conversion of the three
// routing-element networks into the chip's routing, and the check of the
// routing against the port maps with its fan-out limit scan.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_postroute_ops.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_dangling_clock_routing_deletion.h"
#include "vlg_kolv/kolv.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_check_op.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_r9w/r9w_directive_generator.h"
#include "fitter/gande/gande_wud_flow.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_pll_delay_chains_op.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter/holma/holma_services.h"
#include "fitter/holma/holma_routing_for_timing.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph_hssi/hssi_tx_deskew_op.h"
#include "periph_jov/jov_periph_flow.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"

#include <memory>
#include <unordered_map>

using namespace holma_expert_detail;

namespace {

// Runs the routing part of the fit and the work that depends on its result. The route method
// readies the netlist, routes through run_vpr and, if that succeeds, goes on to do_post_route_ops,
// which updates the netlist, annotates delays, sets delay chains and saves the routing. A second
// group of functions stitches the chip's three routing-element networks into its routing database,
// and builds a forest of the routing to find elements with too many children. The pieces share the
// fitter environment and its chip database entry, so the order of steps that change the netlist
// and steps that time it matters. Configuration switches and the device family choose many of the
// steps.
constexpr const char* ROUTE_SOURCE = "fitter/holma/holma_expert";
constexpr int ROUTE_FAMILY_15 = 15;
constexpr int ROUTE_FAMILY_25 = 25;
constexpr int ROUTE_FAMILY_45 = 45;
constexpr int ROUTE_FAMILY_47 = 47;
constexpr int FANOUT_LIMIT_DATUM = 21;

// Callers use the result without testing it, so a missing bundle is reported here and not at the
// point of use.
WAPL_BUNDLE* route_required_bundle()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle != NULL", ROUTE_SOURCE);
    return bundle;
}

// The current device's die and its routing side; null when there is none.
const DEV_DEVICE* current_device()
{
    return YUST_UTILITY::get_current_device();
}

// A null at any link of the chain device, die, routing side comes back as null. The fan-out scan
// takes that as nothing to scan and returns an empty list.
const MOLP_ROUTE_INFO* route_current_route_info()
{
    const DEV_DEVICE* device = current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_route_info() : nullptr;
}

// Answers -1 when the device or its basic information is missing. That value equals none of the
// family constants above, so a comparison with one of them simply fails.
int current_family_enum()
{
    const DEV_DEVICE* device = current_device();
    return device != nullptr && device->get_basic_info() != nullptr ? device->get_basic_info()->get_family_enum() : -1;
}

// The fan-out limits of the device's routing elements: integer datum 21.
std::unordered_map<std::uint16_t, int> fanout_limit_table()
{
    std::unordered_map<std::uint16_t, int> limits;
    const DEV_DEVICE* device = current_device();
    if (device == nullptr || device->get_basic_info() == nullptr) return limits;
    for (const DEV_ELEMENT_DESC* desc : device->get_basic_info()->get_element_descs()) {
        // An element without the datum gets no entry at all. The scan reads a missing entry as "no
        // limit", which differs from a stored limit of 0, where a single child would already be a
        // violation.
        if (desc == nullptr || !desc->is_valid_int_enum(FANOUT_LIMIT_DATUM)) continue;
        // The key is the element enum cut to 16 bits. The scan cuts its lookup key in the same
        // way, and the two must stay alike or limits would not be found. If two descriptions share
        // an enum, the later one wins.
        limits[static_cast<std::uint16_t>(desc->get_element_enum())] = desc->get_int_data(FANOUT_LIMIT_DATUM);
    }
    return limits;
}

} // namespace

bool HOLMA_EXPERT::global_route()
{
    return vpr_facade()->global_route();
}

// Succeeds when the preparation, the routing and the post-route operations all succeed and no new
// errors were posted. A failure does not return early: the later steps are skipped through the ok,
// routed and result flags, while the clean-up, the hand-over to partitions and the end message
// still run.
bool HOLMA_EXPERT::route()
{
    // This return comes before any loading or timing, so a compile whose partitions can all skip
    // the fitter posts no routing end message.
    if (all_partitions_can_skip_fitter()) return true;
    const std::int64_t start = gen_get_current_time_seconds();
    int stage_code = BOXAL_VPR_FACADE::STAGE_ROUTE_AND_FINALIZE;
    const bool fixup = QUICKMEND_OP::is_recompile_place_fixup_flow();
    load_timing_model_async();
    bool ok = true;
    // Without a reuse utility there are no post-fit assignments to process, and ok keeps its
    // initial true.
    if (GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility()) {
        bool netlist_changed = false, translation_needed = false;
        ok = incremental->process_postfit_wavetrap_assignments_if_necessary(&netlist_changed, &translation_needed);
        if (translation_needed) {
            // A port translation is needed because the netlist changed. A request for one without
            // a reported change contradicts itself, so it is stopped before the ports are touched.
            if (!netlist_changed) HOLMA_INTERNAL_ERROR("netlist_changed", ROUTE_SOURCE);
            perform_port_translation();
        }
    }
    if (fixup) {
        // The short circuit matters: the periphery's late placement is not loaded once the step
        // above has failed.
        ok = ok && JOV_PERIPH_FLOW::late_place_load();
        // The fix-up stage needs both answers, the fix-up flow and its bsyn variant. A fix-up flow
        // without the latter still routes with STAGE_ROUTE_AND_FINALIZE.
        if (QUICKMEND_OP::is_recompile_place_fixup_bsyn()) stage_code = BOXAL_VPR_FACADE::STAGE_ROUTE_FIXUP;
    }
    run_j4h4_if_supported(m_env);
    // The fix-up flag goes in twice, once inverted. A normal compile calls run_vpr(false, true,
    // false, false, stage_code) and a fix-up compile calls run_vpr(false, false, false, true,
    // stage_code). After a failed preparation run_vpr is not called.
    const bool routed = ok && run_vpr(false, !fixup, false, fixup, stage_code);
    // The placer is unloaded whether or not routing succeeded, and before the post-route
    // operations start. Code added to do_post_route_ops must therefore not count on the placer's
    // data while this setting is on.
    if (cfg_is_on("holma_route_unload_vpr_after_run_vpr", true)) {
        holma_debug_printf("Unloading VPR in route after run_vpr.");
        if (BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade()) vpr->unload_placer();
    }
    const bool result = routed && do_post_route_ops();
    // A design of one partition keeps its routing where it is: there is no
    // partition to hand a share to (and a design not split into partitions
    // has no partition netlist state to take it).
    bool some_partition_without_routing = false;
    if (const TOV_DESIGN* design = TOV_ROOT::get()->get_design("")) {
        for (const TOV_PARTITION* partition : design->get_partitions())
            if (!partition->has_routing()) some_partition_without_routing = true;
        // Clears the flag for designs with fewer than two partitions. With three partitions of
        // which one has no routing the flag stays true; with a single partition in the same
        // condition it ends up false.
        if (design->get_partitions().size() < 2) some_partition_without_routing = false;
    }
    const int family = current_family_enum();
    // When holma_bbic_is_active answers true the push happens for every family. Otherwise it takes
    // both a partition without routing and family 15 or 47. The result of the routing is not
    // consulted here.
    if (holma_bbic_is_active() || (some_partition_without_routing && (family == ROUTE_FAMILY_15 || family == ROUTE_FAMILY_47)))
        bbic_push_routing_to_partitions();
    post_and_delete(holma_msg_fitter_routing_end(gen_format_elapsed_time(gen_get_current_time_seconds() - start)));
    // Errors posted along the way fail the stage even if each step reported success.
    return result && !new_errors_occurred();
}

// Its answer starts as the result of the depopulation update and can then be lowered by the PLL or
// the I/O delay chain step. Later steps read it to decide whether there is a good result to keep.
bool HOLMA_EXPERT::do_post_route_ops()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::do_post_route_ops", "Postfit - Other");
    GEN_PROFILER user_bin("HOLMA", "", "Route Post-Processing");
    holma_debug_printf("Performing all post place and route operations...");
    debug_dump_netlist("gande_dump_netlist_before_fitter_post_operations", "before_fitter_post_operations");
    m_env->report_fitter_status(0, FITTER_STAGE_ROUTE);
    // The route method merely skips a step when the reuse utility is absent, but from here on it
    // is required.
    if (m_env->get_netlist_reuse_utility() == nullptr) HOLMA_INTERNAL_ERROR("incremental_utility != 0", ROUTE_SOURCE);
    holma_debug_printf("ZIQ_EXPERT::fitter_post_operations()");
    MEM_MANAGER::check_memory_guards();
    const bool utpl = HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false);
    // The merge comes before the depopulation update below, which works on the netlist as the
    // merge leaves it. Without an explicit setting it runs on exactly those devices for which utpl
    // is true.
    if (cfg_is_on("holma_router_repop", utpl)) HOLMA_RETIMER::retimer_merge_utpls(m_env);
    bool ok = HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, m_env);
    // The steps above may have altered the atom netlist, so the environment is told of it before
    // anything below asks for timing. This is done even when the depopulation update failed.
    if (utpl) {
        m_env->enable_j4h4_routing(true);
        m_env->indicate_that_atom_netlist_is_modified();
    }
    generate_single_dax_design_snapshot();
    // After a failed update the checks, the directives and all timing and delay chain work are
    // left out. The common operations below still run, with false as their argument.
    if (ok) {
        if (utpl && cfg_is_on("holma_enable_post_repop_auto_dc", true)) holma_auto_delay_chain_work(m_env);
        // The two inner settings default to on, but they count only when this one, which defaults
        // to off, has been switched on.
        if (cfg_is_on("holma_fit_route_ending_run_j4h4_postfit", false)) {
            if (cfg_is_on("gande_rebuild_j4h_bcm_netlist", true)) m_env->run_j4h4_postfit();
            if (cfg_is_on("j4h4_run_post_fit_checks", true)) {
                WAPL_BUNDLE* bundle = route_required_bundle();
                J4H4_CHECK_OP(J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db()))
                    .work(m_env->get_chip_db_entry());
            }
        }
        // The default depends on the family: on for every base family except 25. An explicit
        // setting overrides it in either direction.
        if (cfg_is_on("j4h4_generate_r9w_directives", m_env->get_base_family_code() != ROUTE_FAMILY_25)) {
            WAPL_BUNDLE* bundle = route_required_bundle();
            R9W_DIRECTIVE_GENERATOR::create(m_env->get_base_family_code(), m_env->get_chip_db_entry(), bundle)->generate();
        }
        // Parts whose retimer runs after the fit time the routed netlist for
        // it now, in the retimer's corners.
        const bool rebuild = HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true) && HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(m_cmp);
        if (cfg_is_on("holma_fit_route_ending_muv_rebuild", rebuild)) {
            // Kept as a named object so that it lives to the end of the block and still exists
            // while the timing facade is requested. As a temporary it would be gone before the
            // request.
            const HOLMA_ROUTING_FOR_TIMING routing(m_env->get_chip_db_entry());
            std::vector<ROZ_TIMING_MODEL> models;
            holma_get_retimer_timing_models(models);
            // The list of models is moved into the call, so it must not be read after this line.
            request_timing_facade(m_env, GANDE_ENV::MUST_REFLECT_NETLIST, std::move(models), false, false);
        }
        // The routed fit is timed: the delays of the routing are annotated
        // and, with them, the PLLs' delay chains set after the fit and the
        // I/O delay chains optimised.
        holma_annotate_fit_timing(m_env, true);
        ok = holma_run_pll_delay_chains_post_fit(m_env);
        // Runs only after the PLL step succeeded, and its answer then replaces that of the PLL
        // step.
        if (ok) ok = holma_run_auto_delay_chain_after_routing(m_env);
    }
    // Called on failure too. The flag then keeps the wire-LUTs from being back-annotated and is
    // passed on to the caching of the routing.
    do_common_post_route_post_finalize_ops(ok);
    // The routing is the next compile's preserved routing; the incremental
    // utility keeps its quickmend records and each partition's power tiles.
    if (ok) gande_wud_save_map_kwf(m_env);
    if (ok) gande_incremental_post_operations(m_env);
    MEM_MANAGER::check_memory_guards();
    m_env->report_fitter_status(95, FITTER_STAGE_ROUTE);
    return ok;
}

// Back-annotation depends on the flag, while the routing preservation is cached in both cases and
// told which case it is. The wire-LUTs come first, so the caching step follows any change they
// make.
void HOLMA_EXPERT::do_common_post_route_post_finalize_ops(bool backannotate)
{
    GEN_PROFILER bin("HOLMA", "do_common_post_route_post_finalize_ops");
    if (backannotate) GANDE_TOV_WIRELUT::backannotate_wireluts();
    GANDE_QUICKMEND_UTILITY::cache_routing_preservation(backannotate);
}

// Applies the optional clock skew, delay chain, drive strength, power-up and deskew steps in a
// fixed order. Reaching the end answers true; the outcome of a single step is not part of the
// answer, and that of the automatic delay chain run goes to the debug output.
bool HOLMA_POSTROUTE_OPS::run_route_stage_ops()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("m_env", ROUTE_SOURCE);
    env->indicate_that_atom_netlist_is_modified();
    VOSK_PROGRAMMABLE_CLOCK_SKEW_OP skew(env);
    // The three settings exclude one another, and the first one that is on wins. With both the
    // first and the second on, only work(0) runs. The third also needs muv_is_on.
    if (cfg_is_on("holma_post_fit_apply_clk_delay_chain_settings", false)) skew.work(0);
    else if (cfg_is_on("holma_post_fit_apply_wxb_clk_delay_chain_settings", false)) skew.work(1);
    else if (cfg_is_on("holma_run_prog_clk_skew_optimization", false) && env->muv_is_on()) skew.work(3);
    // An ECO compile needs all three conditions. The test of exists() has to stand before
    // get_instance(), so that the instance is not asked for when there is none.
    const bool eco = env->get_eco() != nullptr && HOLMA_EXPERT::exists() && HOLMA_EXPERT::get_instance()->is_eco_compile();
    // In an ECO compile the first setting alone is not enough. For example, with
    // gande_run_auto_delay_chain on and the force setting left off, a normal compile runs the
    // operation and an ECO compile skips it.
    if (cfg_is_on("gande_run_auto_delay_chain", false) && (!eco || cfg_is_on("force_auto_delay_chain_in_eco", false))) {
        HOLMA_DELAY_CHAIN_OP op(env);
        const bool ok = op.work(HOLMA_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN);
        holma_debug_printf(ok ? "* END Auto Delay Chain : SUCCESS!!!" : "* END Auto Delay Chain : FAILED");
    }
    gen_hack_warning(ROUTE_SOURCE, __LINE__, "the fitter team", 7, "Process RAM physical modes for MZ");
    PEX::translate_current_strengths(true);
    if (cfg_is_on("gande_pll_delay_chain_opt_post_fit", true) && !cfg_is_on("veltrim_compile_with_router_fixup", false))
        holma_run_pll_delay_chains_post_fit(env);
    VOSK_FF_POWER_UP_OP(env).work(1);
    if (env->muv_is_on()) {
        bool deskew_default = true;
        if (QUICKMEND_OP::is_recompile_hold_fixup_flow()) {
            const auto* networks = QUICKMEND_OP::get_previous_routing_networks();
            // In the hold fix-up flow the deskew is on by default only if there is exactly one
            // previous routing network. A null list, an empty one or one with two entries turns
            // the default off. An explicit setting still overrides this, and the default is used
            // by the MZ branch alone.
            deskew_default = networks != nullptr && networks->size() == 1;
            gen_hack_warning(ROUTE_SOURCE, __LINE__, "the fitter team", 8,
                             "Consider turning on hssi_tx_deskew_op in route fixup in PR");
        }
        const int family = env->get_base_family_code();
        // The deskew results are not used.
        if (family == ROUTE_FAMILY_45 && cfg_is_on("holma_enable_hssi_kz_tx_deskew_op", true)) {
            HSSI_KZ_TX_DESKEW_OP op(env->get_chip_db_entry(), env->get_atom_netlist());
            op.init();
            op.work();
        } else if (family != ROUTE_FAMILY_25 && cfg_is_on("holma_enable_hssi_mz_tx_deskew_op", deskew_default)) {
            HSSI_MZ_TX_DESKEW_OP op(env->get_atom_netlist());
            if (op.init()) op.work();
        }
    }
    return true;
}

void HOLMA_POSTROUTE_OPS::reset_quickmend_to_current()
{
    QUICKMEND_OP::reset_quickmend_to_current();
}

namespace {

// The chip's routing database made from its three networks; answers the
// chip.
KRB_CHIP_DB_ENTRY* fill_routing_from_networks(const char* modifier_name)
{
    // Each input is tested before the modifier below is created, so a missing network, port map or
    // routing is reported before the routing database is changed.
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    if (chip == nullptr) HOLMA_INTERNAL_ERROR("chip_entry", ROUTE_SOURCE);
    KRB_CHIP_DB_ENTRY::RE_NETWORK* blc = chip->get_blc_re_network();
    KRB_CHIP_DB_ENTRY::RE_NETWORK* fcd = chip->get_fcd_re_network();
    KRB_CHIP_DB_ENTRY::RE_NETWORK* crf = chip->get_crf_re_network();
    if (blc == nullptr) HOLMA_INTERNAL_ERROR("blc", ROUTE_SOURCE);
    if (fcd == nullptr) HOLMA_INTERNAL_ERROR("fcd", ROUTE_SOURCE);
    if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", ROUTE_SOURCE);
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle", ROUTE_SOURCE);
    if (bundle->get_port_map_db() == nullptr) HOLMA_INTERNAL_ERROR("port_map_db", ROUTE_SOURCE);
    J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db());
    if (port_map == nullptr) HOLMA_INTERNAL_ERROR("port_map_interface", ROUTE_SOURCE);
    KRB_RE_ROUTING* routing = chip->get_routing();
    if (routing == nullptr) HOLMA_INTERNAL_ERROR("routing", ROUTE_SOURCE);
    {
        // The stitched network is owned here and lives for this block only. The modifier is
        // declared after it and so is destroyed first, while the network it was filled from still
        // exists. Both are gone before the caller gets the chip back and possibly empties the
        // source networks.
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(
            krb_re_create_stitched_network(blc, fcd, crf, chip->get_atom_netlist(), port_map, route_current_route_info()));
        if (stitched == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", ROUTE_SOURCE);
        KRB_RE_ROUTING_MODIFIER modifier(routing, modifier_name);
        modifier.create_from_stitched_network(*stitched);
    }
    return chip;
}

} // namespace

// Fills the routing database but leaves the three networks and the use_krb_re_routing switch as
// they are, so a second call converts again. Once the switch is on, the call does nothing.
void holma_fill_routing_from_networks()
{
    if (KRB_RE_ROUTING_INI::use_krb_re_routing()) return;
    GEN_PROFILER bin("HOLMA", "holma_fill_routing_from_networks");
    fill_routing_from_networks("holma_parasitic_hold_fixup_convert");
}

// The lasting form of the conversion: it fills the database, empties the networks and turns the
// switch on. A second call therefore returns at its first line and cannot rebuild the routing from
// networks that are already empty.
void holma_convert_routing()
{
    if (KRB_RE_ROUTING_INI::use_krb_re_routing()) return;
    GEN_PROFILER bin("HOLMA", "holma_convert_routing");
    KRB_CHIP_DB_ENTRY* chip = fill_routing_from_networks("holma_convert_routing");
    // These pointers need no test, since fill_routing_from_networks has already reported any that
    // is null.
    for (KRB_CHIP_DB_ENTRY::RE_NETWORK* network : {chip->get_crf_re_network(), chip->get_fcd_re_network(), chip->get_blc_re_network()}) {
        // The old contents move into a local that is destroyed at the end of each turn, which
        // releases them. The network is then assigned a fresh value, because a moved-from object
        // is not by itself sure to be empty.
        KRB_CHIP_DB_ENTRY::RE_NETWORK emptied(std::move(*network));
        *network = KRB_CHIP_DB_ENTRY::RE_NETWORK();
    }
    // Set last, after the database is filled and the networks are emptied, so that the switch does
    // not announce the new form before it is complete.
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
}

// Answers the limit that replaces the one from the device table, or -1 to keep the table's. A
// LAB_RE at the root gets 5, and elsewhere -1. A LAB_LINE gets 1 unless it can feed a LAB_RE. With
// a table limit of 8, a root LAB_RE is held to 5 and one further down the tree keeps 8.
int holma_adjusted_fanout_limit(const MOLP_ROUTE_INFO* route_info, MOLP_GID gid, bool is_root)
{
    const MOLP_ROUTE_ELEMENT* element = route_info->get_route_element(gid);
    if (element == nullptr) return -1;
    const int kind = static_cast<int>(element->get_element_enum());
    if (kind == DEV_ELEMENT_LAB_RE) return is_root ? 5 : -1;
    if (kind != DEV_ELEMENT_LAB_LINE) return -1;
    // Looks at what the line could drive in the device, not at what the current routing uses. One
    // LAB_RE among the fan-outs is enough to keep the table's limit; a line without fan-outs falls
    // through to 1.
    for (auto it = element->begin_real_fanout(); it != element->end_real_fanout(); ++it) {
        const MOLP_ROUTE_ELEMENT* fanout = route_info->get_route_element(element->get_fanout_incl_purely_redundant_edges(*it));
        if (fanout != nullptr && static_cast<int>(fanout->get_element_enum()) == DEV_ELEMENT_LAB_RE) return -1;
    }
    return 1;
}

// Returns one record for each routed element with more direct children than its limit. An empty
// list can also mean that the scan was switched off or that there is no routing side to ask. The
// caller must pass a valid environment.
std::vector<HOLMA_FANOUT_LIMIT_VIOLATION> holma_collect_fanout_limit_violations(GANDE_ENV* env)
{
    std::vector<HOLMA_FANOUT_LIMIT_VIOLATION> violations;
    if (cfg_is_on("vpr_fanout_limit_loading", false)) return violations;
    KRB_CHIP_DB_ENTRY::RE_NETWORK forest;
    {
        // The utility is needed only to fill the forest and is released before the scan, which
        // reads the forest alone.
        std::unique_ptr<J4H4_TIMING_UTIL> util = std::make_unique<J4H4_TIMING_UTIL>(env->get_chip_db_entry());
        util->build_crf_network(forest);
    }
    const MOLP_ROUTE_INFO* route_info = route_current_route_info();
    if (route_info == nullptr) return violations;
    const std::unordered_map<std::uint16_t, int> limits = fanout_limit_table();
    const bool family_45 = current_family_enum() == ROUTE_FAMILY_45;
    for (int id : forest) {
        const auto& node = forest.node(id);
        const MOLP_GID gid = route_info->get_global_id(0, node.data);
        // Nodes that do not map to a routing element of the device have no limit to check and are
        // passed over, as are the elements without a table entry below.
        if (gid == MOLP_ILLEGAL_GID) continue;
        const MOLP_ROUTE_ELEMENT* element = route_info->get_route_element(gid);
        if (element == nullptr) continue;
        const std::uint32_t kind = static_cast<std::uint32_t>(element->get_element_enum());
        const auto limit_it = limits.find(static_cast<std::uint16_t>(kind & 0xFFFFu));
        if (limit_it == limits.end()) continue;
        int limit = limit_it->second;
        if (family_45) {
            // A node without a parent is the root of its tree, which is what decides between 5 and
            // the table's limit for a LAB_RE.
            const int adjusted = holma_adjusted_fanout_limit(route_info, gid, node.parent == FOM::FOREST<int, int>::NONE);
            if (adjusted != -1) limit = adjusted;
        }
        int used = 0;
        // Counts direct children by following the sibling chain; grandchildren belong to their own
        // parent's count. Children a, b and c give 3, which passes a limit of 3 and violates a
        // limit of 2. A leaf gives 0.
        for (int child = node.first_child; child != FOM::FOREST<int, int>::NONE; child = forest.node(child).next_sibling)
            ++used;
        if (used > limit) violations.push_back({static_cast<std::uint32_t>(gid), kind, limit, used});
    }
    return violations;
}

// Makes two separate checks. The port map check depends on the snapshot state, the partitions and
// the family; the fan-out scan runs in either case, unless holma_bbic_is_active ended the function
// first.
void holma_check_routing_and_j4h4_database()
{
    GEN_PROFILER bin("HOLMA", "check_routing_and_j4h4_database");
    if (holma_bbic_is_active()) return;
    gen_hack_warning(ROUTE_SOURCE, __LINE__, "the fitter team", 9, "Enable consistency check for KORVEL");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", ROUTE_SOURCE);
    const int state = holma_get_current_snapshot_state();
    bool run_check = true;
    // Both branches only take the port map check away. The second compares states with >=, so it
    // relies on the order of the TOV_STATE values.
    if (state == TOV_STATE::LEAPAHEAD && cfg_is_on("fit_ffc_force_ea_flow", true)) run_check = false;
    else if (state >= TOV_STATE::RETIMED && HEP_DEV_UTPL_UTIL::is_ultra_retimer_debugging_flow_enabled()) run_check = false;
    if (run_check) {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        const std::size_t partitions = design != nullptr ? design->get_partitions().size() : 0;
        // Needs at least two partitions, and a missing design counts as none. Family 45 is left
        // out whatever the setting says.
        run_check = partitions > 1 && env->get_base_family_code() != ROUTE_FAMILY_45 && cfg_is_on("j4h4_run_post_fit_checks", true);
    }
    if (run_check) {
        WAPL_BUNDLE* bundle = route_required_bundle();
        J4H4_CHECK_OP(J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db())).work(env->get_chip_db_entry());
    }
    const std::vector<HOLMA_FANOUT_LIMIT_VIOLATION> violations = holma_collect_fanout_limit_violations(env);
    if (violations.empty()) return;
    holma_debug_printf("=== FANOUT LIMIT VIOLATION(S) FOUND ===");
    // The record keeps the full element value, so it is cut to 16 bits again to get the enum for
    // its name. A line reading 7/5 means seven children where five are allowed.
    for (const HOLMA_FANOUT_LIMIT_VIOLATION& v : violations)
        holma_debug_printf("    offending DEV_GID %u has %d/%d fanout used (element_enum=%s)", v.global_id, v.used, v.limit,
                           kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(v.element & 0xFFFFu)));
    // Every violation is listed before this point, so the debug output is complete when the error
    // is raised. With the setting on, the compile goes on after a note.
    if (!cfg_is_on("holma_prevent_fanout_limit_check_assert", false))
        HOLMA_INTERNAL_ERROR("Fanout limits violated. See debug output for details.", ROUTE_SOURCE);
    holma_debug_printf("Fanout limit violations found, but I will not assert.");
}

// Answers true on every path: a family other than 47 or 15, or either setting being off, means
// there is nothing to clean up and is not a failure.
bool HOLMA_EXPERT::cleanup_dangling_clock_routing()
{
    const int family = m_env->get_base_family_code();
    if (family != ROUTE_FAMILY_47 && family != ROUTE_FAMILY_15) return true;
    if (!cfg_is_on("holma_perform_dangling_lpclk_routing_cleanup", true) ||
        !cfg_is_on("tren_enable_large_pclks_in_tov_mode", true))
        return true;
    const bool dump = cfg_is_on("holma_dump_routing_after_dangling_lpclk_routing_cleanup", false);
    if (dump) dump_krb_re_networks("before_dangling_clock_routing_cleanup");
    {
        // The inner block ends the profiler bin before the second dump, so the time spent dumping
        // is not counted as clean-up.
        GEN_PROFILER bin("HOLMA", "Cleanup Dangling Clock Routing", "VPR - Other");
        HOLMA_DANGLING_CLOCK_ROUTING_DELETION(m_env).run();
    }
    if (dump) dump_krb_re_networks("after_dangling_clock_routing_cleanup");
    return true;
}
