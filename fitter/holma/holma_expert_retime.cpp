// The retiming and Leapahead stages of the stage runner: the retimer run
// through the retiming module with the timing netlist prepared around it,
// the retimed view stored as the Leapahead snapshot, and the debug mode that
// times the fit in place of retiming. Also the retimer's timing models and
// the EA-flow predicate the retiming and finalisation stages share.
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_postroute_ops.h"
#include "fitter/holma/holma_expert_helpers.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_database_item.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_re_network_duplicate_merger.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_network_merger.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_wif/wif_path.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_routing_ports.h"
#include "fitter/holma/holma_services.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_post.h"
#include "legality_wendo/wendo_utpl_manager.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_kolv/kolv.h"
#include "vrl/dax/dax_dem.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_muv/muv_nub_utility.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_model.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

using namespace holma_expert_detail;

namespace {

constexpr const char* RETIME_SOURCE = "fitter/holma/holma_expert";

// The site of every register of the netlist, by atom id (the all-ones
// index for one without a location).
std::unordered_map<int, std::uint32_t> register_sites(const KRB_ATOM_NETLIST* netlist)
{
    // Built before and after retiming and compared by moved_registers. A null netlist gives an
    // empty map. An unplaced register is still entered, with the all-ones index, so that it is not
    // mistaken for a register missing from the view.
    std::unordered_map<int, std::uint32_t> sites;
    if (netlist == nullptr) return sites;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_ff()) sites.emplace(atom->get_id(), atom->is_placed() ? atom->get_location_index() : ~0u);
    return sites;
}

// Registers whose site differs between two views, and registers only one
// of them holds.
int moved_registers(const std::unordered_map<int, std::uint32_t>& before,
                    const std::unordered_map<int, std::uint32_t>& after)
{
    // With before {1:10, 2:20, 3:30} and after {1:10, 2:25, 4:40}, the first loop counts register
    // 2 as moved and 4 as new, the second counts 3 as gone, and the result is 3. A register
    // unplaced in both views has equal indexes and is not counted.
    int moved = 0;
    for (const auto& [id, site] : after) {
        auto it = before.find(id);
        if (it == before.end() || it->second != site) ++moved;
    }
    // Looks only for ids that disappeared. Comparing sites here again would count a moved register
    // twice.
    for (const auto& entry : before)
        if (after.count(entry.first) == 0) ++moved;
    return moved;
}

// The result may be null, and the callers in these stages test it before use.
TOV_DESIGN* current_design()
{
    return TOV_ROOT::get()->get_design("");
}

// Some partition of the current design has a netlist that may not be
// changed.
bool some_partition_netlist_is_unmodifiable()
{
    const TOV_DESIGN* design = current_design();
    // Without a design nothing counts as locked, so retime_flow then treats loading the timing
    // netlist from disk as allowed. A partition without a netlist is likewise passed over.
    if (design == nullptr) return false;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (netlist != nullptr && !netlist->is_modifiable()) return true;
    }
    return false;
}

} // namespace

// Asks the environment for a post-fitting timing utility. An empty model list selects the overload
// that takes one fixed model value, otherwise the list is moved into the request. Nothing is
// returned, so a caller that needs the utility fetches it with get_muv_utility_ptr afterwards.
void holma_expert_detail::request_timing_facade(GANDE_ENV* env, GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE request,
                                                std::vector<ROZ_TIMING_MODEL> models, bool force_creation,
                                                bool from_scratch)
{
    // Not referred to again: it matters through its lifetime, which covers the request, so it must
    // stay declared ahead of the calls.
    const HOLMA_FIT_TIMING_PASSES passes;
    if (models.empty()) {
        env->get_muv_utility_or_create_if_necessary(request, MUV_ACCESSORIES::POST_FITTING, static_cast<dat_timing_models>(5),
                                                    false, false, force_creation, from_scratch, nullptr, false, false);
    } else {
        env->get_muv_utility_or_create_if_necessary(request, MUV_ACCESSORIES::POST_FITTING, std::move(models), false,
                                                    false, force_creation, from_scratch, nullptr, false, false);
    }
}

// Fills the caller's vector from a temporary NUB utility and returns that same vector by
// reference, so the return value can be ignored. Earlier contents are dropped. An empty list is a
// valid outcome and sends request_timing_facade down its single-model path.
std::vector<ROZ_TIMING_MODEL>& holma_get_retimer_timing_models(std::vector<ROZ_TIMING_MODEL>& models)
{
    // Declared before the owning pointer, so on return the utility is destroyed first and its
    // environment after it. This environment has all three options off, unlike the one do_retime
    // builds.
    HOLMA_NUB_ENV nub_env(false, false, false);
    NUB_UTILITY* nub_util = nullptr;
    HOLMA_NUB_ENV::create_nub_utility(&nub_env, &nub_util, nullptr);
    if (nub_util == nullptr) HOLMA_INTERNAL_ERROR("nub_util", RETIME_SOURCE);
    std::unique_ptr<NUB_UTILITY> owned(nub_util);
    models.clear();
    owned->get_timing_models(models);
    if (!models.empty()) {
        holma_debug_printf("Retimer timing models:");
        for (const ROZ_TIMING_MODEL& model : models) holma_debug_printf("    %s", model.get_debug_string().c_str());
    } else {
        holma_debug_printf("No retimer timing models defined");
    }
    return models;
}

// LEAPAHEAD is decided by its own setting, on by default, and does not reach the ordered
// comparison below. States from RETIMED upwards follow the retimer debugging flow, and earlier
// ones are not an EA flow.
bool holma_is_ea_flow()
{
    const int state = holma_get_current_snapshot_state();
    if (state == TOV_STATE::LEAPAHEAD) return cfg_is_on("fit_ffc_force_ea_flow", true);
    if (state >= TOV_STATE::RETIMED) return HEP_DEV_UTPL_UTIL::is_ultra_retimer_debugging_flow_enabled();
    return false;
}

// Passes a series of gates before handing over to retime_flow. A skipped stage, the emulation mode
// and a disabled retimer return true, because leaving the netlist as it is counts as success
// there. A device without support returns false. Leapahead comes through here too, and the
// snapshot state read below tells the two stages apart.
bool HOLMA_EXPERT::retime()
{
    GEN_PROFILER bin("HOLMA", "holma_retime");
    GEN_PROFILER user_bin("HOLMA", "", "Retime");
    // Stands before the skip test, so the routing is converted even when the stage itself is then
    // skipped.
    if (cfg_is_on("holma_retime_use_krb_re_routing", false)) holma_convert_routing();
    if (QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions() || cfg_is_on("flow_skip_retime_stage", false))
        return true;
    DAX_DEM::shutdown();
    {
        const ROZ_TIMING_MODEL slow = ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_SLOW_MODEL);
        const ROZ_TIMING_MODEL fast = ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_FAST_MODEL);
        // The corner is the slow model at the temperature of the fast one. It is only requested
        // ahead of time here, and nothing in this function uses the answer. A compile without a
        // part name makes no request.
        ROZ_TIMING_MODEL corner = slow;
        corner.set_temperature(fast.get_temperature());
        if (!m_cmp->get_part_name().empty()) GOU_TIMING_MODEL::get_timing_model_async(m_cmp->get_part_name(), 0, corner.get_id(), false);
    }
    const int snapshot = holma_get_current_snapshot_state();
    // Emulation stops the stage only in the RETIMED and FINAL states; at LEAPAHEAD control carries
    // on to the gates below.
    if (HEP_DEV_UTPL_UTIL::is_ultra_retimer_leapahead_emulate_enabled() &&
        (snapshot == TOV_STATE::RETIMED || snapshot == TOV_STATE::FINAL)) {
        post_and_delete(holma_msg_ultra_retimer_leapahead_emulate_no_retime());
        return true;
    }
    // This test passes true as its second argument while those in retime_flow pass false, so the
    // two are not interchangeable.
    if (!HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, true)) {
        const std::string device = kolv_get_user_string(m_cmp->get_device_enum());
        if (snapshot == TOV_STATE::RETIMED) post_and_delete(holma_msg_ultra_retimer_unsupported_device(device));
        else if (snapshot == TOV_STATE::LEAPAHEAD) post_and_delete(holma_msg_ultra_leapahead_unsupported_device(device));
        return false;
    }
    // Unlike an unsupported device, a disabled retimer is not a failure. The message differs
    // between the retiming and Leapahead stages, and the result is true for both.
    if (HEP_DEV_UTPL_UTIL::get_ultra_retimer_state() == HEP_DEV_UTPL_UTIL::ULTRA_RETIMER_DISABLED) {
        if (snapshot == TOV_STATE::RETIMED) post_and_delete(holma_msg_ultra_retimer_not_enabled());
        else if (snapshot == TOV_STATE::LEAPAHEAD) post_and_delete(holma_msg_leapahead_not_enabled());
        return true;
    }
    return retime_flow(snapshot);
}

// Gets a timing netlist in retimer mode, from disk or rebuilt, runs do_retime on it, and then
// routes clocks and rebuilds timing for the changed netlist. The preparation decides between reuse
// and rebuild from four flags, which are logged together to make the choice traceable.
bool HOLMA_EXPERT::retime_flow(int snapshot)
{
    holma_check_routing_and_j4h4_database();
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->enable_j4h4_routing(true);
    const bool always_rebuild = cfg_is_on("fit_retime_always_rebuild_netlist", false);
    // One unmodifiable partition netlist is enough to rule out both reading the timing netlist
    // from disk and the optional write to the routed snapshot.
    const bool safe_to_load = !some_partition_netlist_is_unmodifiable();
    ROZ_MANAGER* timing = ROZ_MANAGER::get();
    bool read = false;
    // The disk is read only when no timing netlist is in memory. The flag remembers that this
    // function loaded it, which decides below whether it may also be dropped.
    if (!always_rebuild && safe_to_load && timing->get_roz_netlist() == nullptr) {
        read = timing->read_roz_netlist_from_disk(true);
        holma_debug_printf("Reading roz netlist from disk: %s", read ? "succeeded" : "failed");
    }
    // Fetched after the possible read. The pointer can be stale once the netlist is deleted or
    // requested anew below, so later code relies on the two flags taken from it here.
    const ROZ_NETLIST* netlist = timing->get_roz_netlist();
    const bool have = netlist != nullptr;
    const bool in_retimer_mode = have && netlist->get_retimer_mode();
    holma_debug_printf("always_rebuild: %c; have_netlist: %c; have_netlist_in_retimer_mode: %c; safe_to_load: %c",
                       always_rebuild ? 'Y' : 'N', have ? 'Y' : 'N', in_retimer_mode ? 'Y' : 'N', safe_to_load ? 'Y' : 'N');
    GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE request = GANDE_ENV::MUST_REFLECT_NETLIST;
    // Reuse needs loading to be allowed and either no netlist at all or one already in retimer
    // mode. A netlist in normal mode, a locked partition or the always-rebuild setting leads to a
    // rebuild instead.
    if (!always_rebuild && (!have || in_retimer_mode) && safe_to_load) {
        holma_debug_printf("Getting muv_utility using 'READ_FROM_DISK'");
        request = GANDE_ENV::READ_FROM_DISK;
    } else {
        holma_debug_printf("Getting muv_utility using 'MUST_REFLECT_NETLIST_CHANGES'");
        // For a rebuild the stored copy goes first. The copy in memory is deleted only if it was
        // read above, so a netlist that was there at entry stays. On these devices the atom
        // netlist is then marked modified before the utility is requested.
        timing->delete_roz_netlist_from_disk();
        if (read) timing->delete_roz_netlist();
        if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->indicate_that_atom_netlist_is_modified();
    }
    {
        GEN_PROFILER netlist_bin("HOLMA", "holma_retime: Getting ROZ netlist");
        // Another object used for its lifetime: retimer mode covers the model query and the timing
        // request and ends with this block.
        GANDE_MUV_RETIMER_MODE retimer_mode;
        std::vector<ROZ_TIMING_MODEL> models;
        holma_get_retimer_timing_models(models);
        request_timing_facade(m_env, request, std::move(models), true, true);
    }
    GANDE_MUV_UTILITY* muv = m_env->get_muv_utility_ptr();
    if (muv == nullptr) HOLMA_INTERNAL_ERROR("m_env->get_muv_utility_ptr() != nullptr", RETIME_SOURCE);
    // The flags describe the netlist before the request. If it was already in retimer mode there
    // is nothing new to store, otherwise the fresh one is written to the current snapshot.
    if (!(have && in_retimer_mode)) {
        holma_debug_printf("Writing back roz netlist to current snapshot");
        timing->write_roz_netlist_to_disk();
        if (safe_to_load && cfg_is_on("holma_retimer_write_netlist_to_routed_snapshot", false)) {
            holma_debug_printf("Writing back roz netlist to routed snapshot");
            TOV_DESIGN* design = current_design();
            if (design != nullptr) {
                // The snapshot is switched for a single write and put back, since the steps that
                // follow expect the one that was current.
                const TOV_STATE_ENUM previous = design->get_current_snapshot();
                design->set_current_snapshot(TOV_STATE::ROUTED);
                timing->write_roz_netlist_to_disk();
                design->set_current_snapshot(previous);
            }
        }
    }
    if (cfg_is_on("holma_unload_vpr_before_retimer", true))
        if (BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade()) vpr->unload_placer();
    // The debug mode replaces everything from here on: no retiming, no clock routing and no
    // closing timing rebuild, with success reported.
    if (cfg_is_on("holma_debug_run_racad_instead_of_retime", false)) {
        do_debug_racad();
        return true;
    }
    // Must come before do_retime. The utility may be deleted further down, so this pointer is not
    // to be used after that point.
    muv->prepare_for_retiming();
    const bool retimed = do_retime(snapshot);
    const bool ea_flow = holma_is_ea_flow();
    if (!ea_flow && cfg_is_on("holma_write_nub_view_to_disk", false) && snapshot != TOV_STATE::LEAPAHEAD) {
        // Sampled before the write, which switches snapshots. Read-only status is cleared
        // afterwards only if no partition netlist was locked beforehand, so a partition locked at
        // the start is not opened.
        const bool all_modifiable = !some_partition_netlist_is_unmodifiable();
        write_nub_view_to_disk();
        if (all_modifiable)
            if (TOV_DESIGN* design = current_design())
                for (TOV_PARTITION* partition : design->get_partitions()) TOV_UTILS::set_read_only_status(partition, false);
    }
    // The clock routing and timing rebuild below apply only to a successful run outside the EA
    // flow on a supported device. All other cases leave here with the retimer's own result.
    if (!retimed || ea_flow || !HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) return retimed;
    // Both settings default to on, so the utility is normally gone before the clock router runs.
    // The closing request at the end of the function obtains one again.
    if (cfg_is_on("fit_post_retimer_global_taint", true) && cfg_is_on("fit_retime_destroy_muv_before_utpl_router", true))
        m_env->delete_muv_utility_completely();
    if (cfg_is_on("fit_retime_run_utpl_router", true)) {
        KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
        // The optional row-clock routing has to precede the commit of the clock routing.
        if (cfg_is_on("nub_use_free_ff_after_lut_in_post_fit_retimer", false)) wendo_route_rowclocks(chip, 0);
        WENDO_UTPL_MANAGER(chip).commit_clock_routing();
        // Marks the registers flagged for this device feature as modified one by one, after the
        // clock commit and before the routing ports are updated.
        for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
        holma_update_routing_ports();
    }
    if (cfg_is_on("holma_dump_post_retime_atmx", false))
        m_env->get_design()->dump_current_atom_netlist_to_koj_file(m_cmp->get_output_base_name() + ".post_retime.koj");
    // With this on by default, the whole netlist counts as modified, so the closing request has to
    // reflect the retimed state. That request passes no models and therefore uses the single-model
    // path, without forcing creation.
    if (cfg_is_on("fit_post_retimer_global_taint", true)) m_env->indicate_that_atom_netlist_is_modified();
    if (cfg_is_on("fit_retime_ending_roz_rebuild", true))
        request_timing_facade(m_env, GANDE_ENV::MUST_REFLECT_NETLIST, {}, false, false);
    return retimed;
}

// Runs the retimer itself, with the netlist cookie logged on both sides so that a change shows in
// the log. The count of moved registers and the end message are produced whether or not the
// retimer succeeds.
bool HOLMA_EXPERT::do_retime(int snapshot)
{
    const std::int64_t start = gen_get_current_time_seconds();
    const GANDE_DESIGN* design = m_env->get_design();
    std::uint64_t cookie = design->get_cookie();
    holma_debug_printf("before do_retime cookie: %llu", static_cast<unsigned long long>(cookie));
    gen_log_cookie("Atom Netlist (Before Retimer)", cookie);
    // With default settings RETIMED gives {true, true, false}, FINAL gives {true, false, true} and
    // LEAPAHEAD gives {true, false, false}. Turning off holma_finalize_spar_flow leaves the last
    // two false in any state.
    bool options[3] = {false, false, false};
    if (cfg_is_on("holma_finalize_spar_flow", true)) {
        if (snapshot == TOV_STATE::RETIMED) options[1] = true;
        if (snapshot == TOV_STATE::FINAL) options[2] = true;
    }
    if (cfg_is_on("gande_muv_util_expand_labs_for_retimer", true)) options[0] = true;
    HOLMA_NUB_ENV nub_env(options[0], options[1], options[2]);
    NUB_UTILITY* nub_util = nullptr;
    HOLMA_NUB_ENV::create_nub_utility(&nub_env, &nub_util, nullptr);
    if (nub_util == nullptr) HOLMA_INTERNAL_ERROR("nub_util", RETIME_SOURCE);
    // Owns the utility from here on. It is declared after nub_env, so it is destroyed before the
    // environment it was created from.
    std::unique_ptr<NUB_UTILITY> owned(nub_util);
    // Has to be recorded before the retimer runs, as the old sites cannot be read from the netlist
    // afterwards.
    const std::unordered_map<int, std::uint32_t> before = register_sites(m_env->get_atom_netlist());
    const bool retimed = owned->retime();
    m_retimer_moved_registers = moved_registers(before, register_sites(m_env->get_atom_netlist()));
    post_and_delete(holma_msg_fitter_ultra_retimer_end(gen_format_elapsed_time(gen_get_current_time_seconds() - start)));
    cookie = m_env->get_design()->get_cookie();
    holma_debug_printf("after do_retime cookie: %llu", static_cast<unsigned long long>(cookie));
    gen_log_cookie("Atom Netlist (After Retimer)", cookie);
    return retimed;
}

// Shares the whole retiming path and adds only an optional J4H4 run in front, on by default. J4H4
// routing is enabled before that run on devices that support it.
bool HOLMA_EXPERT::leapahead()
{
    if (cfg_is_on("holma_pre_leapahead_j4h4", true)) {
        if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) m_env->enable_j4h4_routing(true);
        holma_debug_printf("Rebuild J4H4 before LEAPAHEAD if design is tainted!");
        run_j4h4_if_supported(m_env);
    }
    return retime();
}

// Stores the timing netlist under the LEAPAHEAD snapshot, commits it, returns the design to
// RETIMED and refills the chip's routing networks from the partitions. The snapshot ends as
// RETIMED whatever it was at entry. Without a design nothing is done and the setting below is not
// touched.
void HOLMA_EXPERT::write_nub_view_to_disk()
{
    TOV_DESIGN* design = current_design();
    if (design == nullptr) return;
    // Held on across all the snapshot switches and turned off after the last one, so an early
    // return added in between would leave it on for later stages.
    cfg_set_on("tov_skip_cached_model_copy");
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::ROUTED, true, false);
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::LEAPAHEAD, false, false);
    // The timing netlist item must point at the LEAPAHEAD snapshot before the write that follows.
    // The path is edited in a local variable and set back on the item, and the search ends at the
    // first match.
    for (const std::unique_ptr<TOV_DATABASE_ITEM>& model : design->get_database_items()) {
        if (model->get_name() != "timing_netlist") continue;
        WIF_PATH path = model->get_path();
        path.set_snapshot(TOV_STATE::to_string(TOV_STATE::LEAPAHEAD));
        model->set_path(path);
        holma_debug_printf("Update ROZ_MODEL path: %s", path.as_string().c_str());
        break;
    }
    ROZ_MANAGER::get()->write_roz_netlist_to_disk();
    // Confirms that the design is still on the intended snapshot before the commit makes the
    // change lasting.
    if (TOV_DATABASE_UTILS::get_current_snapshot(design) != TOV_STATE::LEAPAHEAD)
        HOLMA_INTERNAL_ERROR("db_utils.get_current_snapshot() == TOV_SNAPSHOT::LEAPAHEAD", RETIME_SOURCE);
    TOV_DATABASE_UTILS::commit_design(design);
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::ROUTED, true, false);
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::RETIMED, true, false);
    cfg_set_off("tov_skip_cached_model_copy");
    // The three networks are replaced by new empty ones, so that the merge below starts without
    // routing left over from before the snapshot switches.
    if (KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry()) {
        *chip->get_crf_re_network() = KRB_CHIP_DB_ENTRY::RE_NETWORK();
        *chip->get_blc_re_network() = KRB_CHIP_DB_ENTRY::RE_NETWORK();
        *chip->get_fcd_re_network() = KRB_CHIP_DB_ENTRY::RE_NETWORK();
    }
    merge_re_networks(TOV_STATE::RETIMED, true);
}

// Joins the routing of the partitions into the chip's three networks. With replace the networks
// are cleared first, without it the partitions' routing is added to what is there. Without a
// design or chip entry it does nothing.
void HOLMA_EXPERT::merge_re_networks(int snapshot, bool replace)
{
    TOV_DESIGN* design = current_design();
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    if (chip == nullptr) return;
    // The order BLC, CRF, FCD is tied to the network index of the routing model, because
    // networks[kind] receives get_network(kind). Reordering one without the other would mix the
    // networks.
    KRB_CHIP_DB_ENTRY::RE_NETWORK* networks[KRB_ROUTING_MODEL::NUM_NETWORKS] = {
        chip->get_blc_re_network(), chip->get_crf_re_network(), chip->get_fcd_re_network()};
    if (replace)
        for (KRB_CHIP_DB_ENTRY::RE_NETWORK* network : networks) network->clear();
    // The routing each partition holds at that snapshot (else in its active
    // state), in partition order.
    const std::string state_name = TOV_STATE::to_string(snapshot);
    bool merged = false;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        const WIF_STATE* state = partition->get_named_state(state_name);
        if (state == nullptr) state = partition->get_named_state("");
        const KRB_ROUTING_MODEL* model = state != nullptr ? get_typed_model<KRB_ROUTING_MODEL>(state, "routing") : nullptr;
        // A partition with no state or no routing model adds nothing and does not stop the merge
        // of the others.
        if (model == nullptr) continue;
        for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind) {
            const KRB_ROUTING_MODEL::NETWORK* share = model->get_network(kind);
            // Empty shares are passed over without setting the flag. If all partitions hold only
            // empty shares, merged stays false and the fallback to the chip's own routing remains
            // possible.
            if (share == nullptr || share->empty()) continue;
            KRB_RE_NETWORK_MERGER merger;
            merger.set_target(networks[kind]);
            merger.merge(*share);
            merged = true;
        }
    }
    // Duplicates are removed once, after all partitions are in, since a tree shared by two of them
    // shows up only then. The fallback requires all three networks to be empty, so routing kept by
    // a call without replace is not overwritten.
    if (merged) {
        // Trees two partitions both hold become one.
        for (KRB_CHIP_DB_ENTRY::RE_NETWORK* network : networks) TOV_RE_NETWORK_DUPLICATE_MERGER::merge(network);
    } else if (std::all_of(std::begin(networks), std::end(networks),
                           [](const KRB_CHIP_DB_ENTRY::RE_NETWORK* network) { return network->empty(); })) {
        // No partition holds routing (a design of one partition keeps it on
        // the chip): the networks come from the chip's own routing.
        chip_networks_from_chip_routing(chip);
    }
    holma_debug_printf("Merged routing networks at snapshot %s: %u CRF, %u BLC, %u FCD nodes", state_name.c_str(),
                       static_cast<unsigned>(chip->get_crf_re_network()->num_nodes()),
                       static_cast<unsigned>(chip->get_blc_re_network()->num_nodes()),
                       static_cast<unsigned>(chip->get_fcd_re_network()->num_nodes()));
}

// Times the current fit in place of retiming, once plus as many further runs as the setting asks
// for. It needs a loaded timing netlist, which retime_flow has prepared by the time it calls this.
void HOLMA_EXPERT::do_debug_racad()
{
    std::int64_t start = gen_get_current_time_seconds();
    holma_debug_printf("before do_debug_racad cookie: %llu",
                       static_cast<unsigned long long>(m_env->get_design()->get_cookie()));
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    if (ROZ_MANAGER::get()->get_roz_netlist() == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist", RETIME_SOURCE);
    // The timing corner and the RACAD set-up are put in place before the current options are read,
    // and the three changes below are then made on the local options object that all runs share.
    ROZ_MANAGER::get()->change_roz_model_for_current_timing_corner();
    accessories->note_debug_time("Pre-DEBUG-RACAD", true);
    accessories->set_up_racad_timing();
    MUV_ANALYSIS_OPTIONS options = accessories->get_current_analysis_options();
    options.router_mode = cfg_is_on("holma_debug_run_racad_router_mode", false);
    options.racad_timing = true;
    options.clock_skew_from_edges = true;
    accessories->run_timing_analysis(options);
    const int additional = cfg_get_int_value("holma_debug_run_additional_racad_calls", 0);
    // The utility nodes and assignments are kept while more runs follow and deleted after the
    // last. With the setting at 2 there are three analyses: nothing is deleted after the first or
    // at i = 1, and the deletion happens at i = 2.
    if (additional == 0) accessories->delete_tvz_utility_nodes_and_assignments();
    accessories->note_debug_time("DEBUG-RACAD", true);
    holma_debug_printf("DEBUG-RACAD elapsed time = %s",
                       gen_format_elapsed_time(gen_get_current_time_seconds() - start).c_str());
    for (int i = 1; i <= additional; ++i) {
        // The clock restarts for each further run, so its logged time covers that run alone, while
        // the time of the first run also includes the set-up.
        start = gen_get_current_time_seconds();
        const std::string label = "DEBUG-RACAD-" + std::to_string(i);
        accessories->run_timing_analysis(options);
        if (i == additional) accessories->delete_tvz_utility_nodes_and_assignments();
        accessories->note_debug_time(label, true);
        holma_debug_printf("%s elapsed time = %s", label.c_str(),
                           gen_format_elapsed_time(gen_get_current_time_seconds() - start).c_str());
    }
    holma_debug_printf("after do_debug_racad cookie: %llu",
                       static_cast<unsigned long long>(m_env->get_design()->get_cookie()));
}
