// The design's second load: the user location constraints and the locks
// that depend on them, once the basic atom table exists.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_wif/wif_path.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"

namespace {

// Runs a fixed sequence over the loaded atoms: user constraints, hints, locks, optional copying
// and dumping, propagation of floating constraints, metadata locks and, for some snapshots, a
// wavetrap step. One result flag carries success through the sequence. A failed step clears it,
// which skips the steps that need good constraints but not the locks. current_snapshot turns the
// design's database path into the state value that decides whether the last step applies.
constexpr const char* GANDE_DESIGN_LOAD_SOURCE = "fitter/gande/gande_design";

// The snapshot the current compile works on, by its position in the flow.
int current_snapshot()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    const std::string name = design != nullptr ? WIF_PATH::get_snapshot(design->get_database_path()) : std::string();
    // Two cases end here: there is no design at all, or its database path yields no snapshot name.
    if (name.empty()) GANDE_INTERNAL_ERROR("!str.empty()", GANDE_DESIGN_LOAD_SOURCE);
    int state = 0;
    if (!TOV_STATE::from_string(name, &state))
        GANDE_INTERNAL_ERROR(GANDE_DESIGN::printf_string_to_cstr("Parse error: invalid enum string '%s'.", name.c_str()),
                             GANDE_DESIGN_LOAD_SOURCE);
    return state;
}

} // namespace

bool GANDE_DESIGN::load_atom_information_which_requires_basic_information_load()
{
    GEN_PROFILER bin("GANDE", "Load atom info requiring basic load");
    GEN_PROFILER scoped("GANDE", "GANDE_DESIGN::load_atom_information_which_requires_basic_information_load");
    const bool verbose = is_switch_on(VERBOSE_DEBUG);
    const char* failed = "Failed in GANDE_DESIGN::load_atom_information_which_requires_basic_information_load()";
    bool result = true;

    if (verbose) gande_debug_printf("Loading additional atom information...");
    // This is the only early return. An illegal flow leaves before constraints are loaded or locks
    // set, while later failures still run through to the end.
    if (!JEX_QM_STATE_MANAGER::check_flow_legality()) return false;

    if (verbose) gande_debug_printf("Loading user location constraints...");
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    // A missing region list does not count as an error, so the constraints are still loaded. A
    // list with errors fails the load and skips load_user_constraints entirely.
    if (regions != nullptr && regions->error_in_regions()) {
        result = false;
        gande_debug_printf("%s", failed);
        gande_debug_printf("because m_env->get_burin_region_list()->error_in_regions()was unsuccessful");
    } else if (!load_user_constraints()) {
        result = false;
        gande_debug_printf("%s", failed);
        gande_debug_printf("because load_user_constraints()was unsuccessful");
    }
    // The call stands to the left of && so that the hints are loaded even when result is already
    // false. Swapping the operands would skip them after a constraint failure.
    result = GANDE_QM_UTILITY::load_hints_if_required() && result;

    // The locks hold whatever the user constraints gave.
    lock_readonly_netlist_placement();
    if (cfg_is_on("tov_lock_pr_wireluts", false)) lock_pr_wirelut_location_and_ports();
    gen_hack_warning(GANDE_DESIGN_LOAD_SOURCE, __LINE__, "fitter", 125973,
                     "Sanely add location constraints to ZAL, don't always re-add them.");
    lock_periphery_atoms_location();

    const CMP_FACADE* cmp = m_env->get_cmp();
    // Copying needs constraints that loaded without failure. A null facade is treated as a compile
    // that is not periphery-only, so copying goes ahead.
    if (result && !cfg_is_on("dont_copy_assignments_on_fitter_created_nodes", false) &&
        !(cmp != nullptr && cmp->is_periphery_only_compile()))
        copy_user_constraints_based_on_created_from();

    if (is_switch_on(DUMP_USER_LOCATION_CONSTRAINTS)) {
        gande_debug_printf("Dumping user location constraints...");
        dump_user_location_constraints("gande_user_location_constraints.echo");
    }

    if (result) {
        if (propagate_floating_constraints()) {
            if (verbose) gande_debug_printf("Successfully finished loading user location constraints.");
        } else {
            result = false;
            gande_debug_printf("%s", failed);
            gande_debug_printf("because propagate_floating_constraints()was unsuccessful");
        }
    }

    // Runs whatever result holds, even after propagation has just failed.
    lock_atoms_marked_in_metadata();

    // current_snapshot raises an internal error on a missing or unknown name, so it is called only
    // once the load has succeeded and the setting is on. Any snapshot other than these three
    // leaves result true.
    if (result && cfg_is_on("gande_early_glor", true)) {
        const int snapshot = current_snapshot();
        if (snapshot == TOV_STATE::PLANNED || snapshot == TOV_STATE::PLACED || snapshot == TOV_STATE::ROUTED)
            result = GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(nullptr, nullptr);
    }

    if (verbose) gande_debug_printf("Finished loading of additional atom information.");
    return result;
}
