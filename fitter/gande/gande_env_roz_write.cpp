// GANDE_ENV: writing the timing netlist at the end of a fitter stage, and the
// early-placed snapshot.
#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_wif/wif_path.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter_bawn/bawn_report.h"
#include "fitter_boxal/boxal_env.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fstr/fstr_flow_app_names.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"

#include <optional>

namespace {

constexpr const char* GANDE_ENV_ROZ_WRITE_SOURCE = "fitter/gande/gande_env";
constexpr DEV_FAMILY_ENUM FAMILY_WITHOUT_DEM = static_cast<DEV_FAMILY_ENUM>(47);

// The facade a write asks for: must reflect the netlist, one model.
GANDE_MUV_UTILITY* request_for_write(GANDE_ENV* env, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                     dat_timing_models model, bool from_scratch)
{
    // from_scratch fills two neighbouring parameters, so both are switched together.
    return env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, invoke_mode, model, false,
                                                       false, from_scratch, from_scratch, nullptr, false, false);
}

void dump_timing_netlist(const MUV_ACCESSORIES* accessories, const ROZ_NETLIST* netlist, const char* ascii_name,
                         const char* binary_name)
{
    accessories->dump_ascii_roz_netlist(ascii_name, true, true);
    netlist->dump_to_file(binary_name);
}

// Moves the path of the database's timing netlist onto the snapshot.
void follow_snapshot_with_timing_netlist_path(int snapshot)
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) return;
    const std::string name = TOV_STATE::to_string(snapshot);
    // Only the first item with this name is handled. If its path already names the snapshot,
    // nothing is changed.
    for (const auto& item : design->get_database_items()) {
        if (item->get_name() != "timing_netlist") continue;
        WIF_PATH path = item->get_path();
        if (path.get_snapshot() == name) break;
        path.set_snapshot(name);
        // The iteration is emptied along with the change of snapshot, and the path is resolved
        // again before the item receives it.
        path.set_iteration("");
        design->resolve_path(&path, 3);
        gande_debug_printf("Update ROZ_MODEL path: %s", path.as_string().c_str());
        item->set_path(path);
        break;
    }
}

} // namespace

int GANDE_ENV::get_current_snapshot()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) GANDE_INTERNAL_ERROR("tov_design != 0", GANDE_ENV_ROZ_WRITE_SOURCE);
    // The snapshot is read from the design's database path and not from a stored state, so it
    // follows wherever that path points. A name that TOV_STATE doesn't know is an internal error.
    const std::string snapshot = WIF_PATH::get_snapshot(design->get_database_path());
    int state = TOV_STATE::INVALID;
    if (!TOV_STATE::from_string(snapshot, &state))
        GANDE_INTERNAL_ERROR("Parse error: invalid enum string '" + snapshot + "'.", GANDE_ENV_ROZ_WRITE_SOURCE);
    return state;
}

bool GANDE_ENV::write_out_roz_netlist(bool annotate, bool move_netlist)
{
    GEN_PROFILER bin("GANDE", "write_out_roz_netlist", "VPR - Other");
    const bool debug_dump = GANDE_CONFIG::once("tov_write_out_roz_netlist_debug_dump", false);
    const bool zero_ic_delay = GANDE_CONFIG::once("gande_zero_IC_delay_in_post_plan_roz_netlist", true);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();

    // With m_muv_mode at 0 no timing netlist is written; the method only brings the port maps up
    // to date, and reports success.
    bool port_maps_only = m_muv_mode == 0;
    if (GANDE_QM_UTILITY::is_tov_qm_flow()) {
        if (m_muv_mode == 0 && !GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization()) port_maps_only = true;
        else if (QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions()) return true;
    }
    if (port_maps_only) {
        // At the final snapshot even the port maps are left alone.
        if (get_current_snapshot() == TOV_STATE::FINAL) return true;
        // Only families with a port-map director have port maps to rebuild.
        if (m_j4h4_director != nullptr) run_j4h4(taint_manager);
        return true;
    }

    if (cfg_is_on("gande_skip_roz_write_for_readonly_root", false)) {
        const KRB_ATOM_NETLIST* root = get_atom_netlist();
        // A missing root netlist does not count as read-only and goes on to the write. The force
        // setting overrides the skip after the message has been printed.
        if (root != nullptr && !root->is_modifiable()) {
            gande_debug_printf("Skip writing ROZ netlist because root partition is read-only!");
            if (!cfg_is_on("gande_force_writing_roz_netlist", false)) return true;
        }
    }

    const int snapshot = get_current_snapshot();
    // The setting defaults to on for every family except FAMILY_WITHOUT_DEM. While it is on, the
    // two placement snapshots finish here, successfully but with nothing written.
    if (cfg_is_on("dax_use_dem", m_base_family != FAMILY_WITHOUT_DEM) &&
        (snapshot == TOV_STATE::EARLY_PLACED || snapshot == TOV_STATE::PLACED)) {
        gande_debug_printf("Skipping ROZ netlist write, using DEM instead");
        return true;
    }

    GANDE_MUV_UTILITY* requested = nullptr;
    bool facade_requested = false;
    // This comparison relies on the order of the TOV_STATE values: snapshots before ROUTED ask for
    // a post-synthesis facade, ROUTED and later ones for a post-fitting facade.
    if (snapshot < TOV_STATE::ROUTED) {
        // After planning, the facade is torn down and built again from scratch, so that the timing
        // netlist is made anew with interconnect delay at zero. Earlier stages, or a plan with the
        // setting off, reuse what exists where they can.
        if (snapshot == TOV_STATE::PLANNED && zero_ic_delay) {
            GEN_PROFILER rebuild_bin("GANDE", "POST-PLAN roz netlist rebuild", "VPR - Other");
            gande_debug_printf("zeroing out IC delay in post-plan timing netlist");
            MUV_ACCESSORIES* accessories = muv_get_accessories();
            // The utility nodes and assignments are removed while the old netlist is still there;
            // the facade that goes with it is deleted right after.
            if (accessories->get_roz_netlist() != nullptr) {
                gande_debug_printf("MUV utility: deleting TVZ utility nodes and assignments");
                accessories->delete_tvz_utility_nodes_and_assignments();
            }
            delete_muv_utility_completely();
            requested = request_for_write(this, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, true);
        } else {
            requested = request_for_write(this, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false);
        }
        facade_requested = true;
    } else {
        // The netlist is refreshed unless it already matches the atoms exactly, the retimer is
        // enabled, and either the snapshot is LEAPAHEAD or the retimer's debugging flow is on. In
        // that case the existing netlist is written as it stands.
        bool update = true;
        const bool retimer = HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(m_cmp);
        if (taint_manager->muv_reflects_atom_netlist_exactly()) {
            if (retimer &&
                (snapshot == TOV_STATE::LEAPAHEAD || HEP_DEV_UTPL_UTIL::is_ultra_retimer_debugging_flow_enabled()))
                update = false;
        } else {
            gande_debug_printf("Fitter stage %s left behind a tainted ROZ netlist", TOV_STATE::to_string(snapshot));
            // Leaves with success although nothing was written, so a true result does not prove
            // that a netlist is on disk.
            if (cfg_is_on("gande_write_roz_netlist_only_if_untainted", false)) return true;
            if (cfg_is_on("gande_assert_roz_netlist_updated_at_end_of_stage", false) &&
                !taint_manager->muv_reflects_atom_netlist_exactly())
                GANDE_INTERNAL_ERROR("muv_utility_reflects_atom_netlist_exactly()", GANDE_ENV_ROZ_WRITE_SOURCE);
        }
        // After routing with the retimer enabled, a netlist that is out of step is an error in
        // itself, whatever the settings above say.
        if (snapshot == TOV_STATE::ROUTED && retimer && !taint_manager->muv_reflects_atom_netlist_exactly())
            GANDE_INTERNAL_ERROR("muv_utility_reflects_atom_netlist_exactly()", GANDE_ENV_ROZ_WRITE_SOURCE);
        if (update) {
            requested = request_for_write(this, MUV_ACCESSORIES::POST_FITTING,
                                          static_cast<dat_timing_models>(5), false);
            facade_requested = true;
        }
    }
    // A null facade is a failure only if one was asked for; on the path without an update,
    // requested is null by design.
    if (facade_requested && (requested == nullptr || requested->get_had_muv_init_errors())) return false;

    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    ROZ_NETLIST* roz_netlist = manager->get_roz_netlist();
    bool bound = false;
    if (roz_netlist != nullptr) {
        // Manager and accessories must point to the same netlist, since the code below annotates
        // and dumps through one and writes through the other. If the manager has none yet, the
        // accessories' netlist is used and stays unbound until the binding step.
        if (roz_netlist != accessories->get_roz_netlist())
            GANDE_INTERNAL_ERROR("roz_netlist == muv_accessories->get_roz_netlist()", GANDE_ENV_ROZ_WRITE_SOURCE);
        bound = manager->is_roz_netlist_bound();
    } else {
        roz_netlist = accessories->get_roz_netlist();
    }
    if (roz_netlist == nullptr) GANDE_INTERNAL_ERROR("roz_netlist", GANDE_ENV_ROZ_WRITE_SOURCE);

    if (annotate) {
        if (debug_dump)
            dump_timing_netlist(accessories, roz_netlist, "ascii_roz_netlist_dump_before_annotation",
                                "roz_netlist_before_annotation");
        annotate_zud_estimated_clock_delay();
    }
    // This dump is taken even when annotation was not requested; it then shows the netlist as it
    // is about to be written.
    if (debug_dump)
        dump_timing_netlist(accessories, roz_netlist, "ascii_roz_netlist_dump_after_annotation",
                            "roz_netlist_after_fit_stage");

    // A first write has to create the in-memory model before the netlist can be bound to it. A
    // netlist that is already bound keeps its binding and only switches the model to the current
    // timing corner.
    if (!bound) {
        manager->enable_tov();
        manager->create_empty_roz_model_in_memory();
        manager->bind_roz_netlist(roz_netlist);
    } else {
        manager->change_roz_model_for_current_timing_corner();
    }
    if (snapshot == TOV_STATE::RETIMED || snapshot == TOV_STATE::FINAL) follow_snapshot_with_timing_netlist_path(snapshot);
    // When moving, this line only confirms that the manager has a netlist, and the transfer waits
    // until the end. Otherwise the write to disk happens here, and its failure makes the method
    // return false.
    if (move_netlist ? manager->get_roz_netlist() == nullptr : !manager->write_roz_netlist_to_disk()) return false;
    if (cfg_is_on("gande_print_fmax_summary_after_plan", false))
        accessories->print_fmax_summary("Plan after delay annotation", true);
    // Handed over last: the summary reads the netlist as the current one.
    if (move_netlist) manager->move_roz_netlist_to_disk();
    return true;
}

void GANDE_ENV::write_early_place_snapshot()
{
    // Off unless the setting is turned on, and never done while quickmend is enabled.
    if (!cfg_is_on("early_place_write_snapshot_in_placer", false) || JEX_QM_STATE_MANAGER::is_quickmend_enabled())
        return;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // Must be called while the design is still at the early-placed snapshot; a missing design or
    // another snapshot is an internal error.
    if (design == nullptr || TOV_DATABASE_UTILS::get_current_snapshot(design) != TOV_STATE::EARLY_PLACED)
        GANDE_INTERNAL_ERROR("db_utils.get_current_snapshot() == TOV_SNAPSHOT::EARLY_PLACED", GANDE_ENV_ROZ_WRITE_SOURCE);
    // The steps depend on each other: the stage report runs only after a successful commit, and
    // the timing netlist is written, without annotation, only if the report command succeeds and
    // the setting allows it.
    if (TOV_DATABASE_UTILS::commit_design(design)) {
        if (btcl_run_internal_tcl_cmd("write_per_stage_report -stage early_place", true) &&
            cfg_is_on("tov_write_out_roz_netlist_after_place", true))
            write_out_roz_netlist(false);
    }
    // The switch to PLACED comes after the write because write_out_roz_netlist reads the current
    // snapshot to decide what to do.
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::PLACED, false, false);
    bawn_create_split_fit_message_report("place");
    // The flow step changes over together with the snapshot: early placement ends before placement
    // begins. Without a facade there are no steps to update.
    if (CMP_FACADE* cmp = BOXAL_ENV::get_cmp_facade()) {
        cmp->end_flow_step(FSTR_FLOW_APP_NAME_FIT_EARLY_PLACE, true);
        cmp->begin_flow_step(FSTR_FLOW_APP_NAME_FIT_PLACE);
    }
}
