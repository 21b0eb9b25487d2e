// The fit's entry points into partition preservation and the incremental
// utility's post-fit work.
#include "fitter/gande/gande_wud_flow.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_wud_utility.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_re/krb_re_netlist.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_yust/yust_utility.h"

namespace {

// Each link of the chain may be missing, so callers need to test just the one result for null.
GANDE_WUD_UTILITY* preservation_utility(GANDE_INCREMENTAL_UTILITY* incremental)
{
    GANDE_INCREMENTAL_UTILITY_IMPL* impl = incremental != nullptr ? incremental->get_impl() : nullptr;
    return impl != nullptr ? impl->get_preservation_utility() : nullptr;
}

// The power tiles the fit recorded for each partition that uses any.
void debug_print_partition_tiles(GANDE_ENV* env)
{
    // env isn't tested here: the caller has already reached its incremental utility through it.
    const KSH_BOUNDARY_PORT_MANAGER* manager = env->get_boundary_port_manager();
    if (manager == nullptr) return;
    for (int pid = 0; pid < manager->get_num_partitions(); ++pid) {
        const KRB_PWR_TILE_SETTING_INFO* info =
            manager->get_partition_pwr_tile_setting_info(static_cast<std::uint32_t>(pid));
        // Partitions without a record or without a used tile are left out, so the list can be
        // shorter than the number of partitions.
        if (info == nullptr || info->get_num_used_tiles() == 0) continue;
        gande_debug_printf("Partition %s uses %d of %d power tiles",
                           manager->get_partition_name(static_cast<std::uint32_t>(pid)).c_str(),
                           info->get_num_used_tiles(), info->get_num_pwr_setting_tiles());
    }
}

} // namespace

// Does its work when a utility has just been installed. With one already in place the install
// answers false, and this returns true without weighing the placement again, so a false result can
// come only from process_postfit_locations.
bool gande_wud_prepare_preservation(GANDE_ENV* env, GANDE_INCREMENTAL_UTILITY* incremental)
{
    if (!gande_wud_install_preservation_utility(env, incremental)) return true;
    GANDE_WUD_UTILITY* wud = preservation_utility(incremental);
    if (wud == nullptr) return true;
    GEN_PROFILER bin("GANDE", "gande_wud_prepare_preservation");
    if (cfg_is_on("wik_stats_ini", false)) wud->debug_print_partition_info();
    // The verdict is kept so that clear_dfp_results can run after the locations were processed,
    // whether or not they block the fit.
    const bool ok = wud->process_postfit_locations(CONSTRAINT_SOURCE_POST_FIT_PLACEMENT);
    gande_debug_printf("Partition preservation: previous placement %s", ok ? "applied" : "blocks the fit");
    wud->clear_dfp_results();
    return ok;
}

void gande_wud_finish_preservation(GANDE_ENV* /*env*/, GANDE_INCREMENTAL_UTILITY* incremental)
{
    GANDE_WUD_UTILITY* wud = preservation_utility(incremental);
    if (wud == nullptr || wud->postfit_properties_cleaned()) return;
    // Marked before the cleanup starts, so a further call returns at the test above and the
    // cleanup isn't repeated.
    wud->set_postfit_properties_cleaned();
    wud->cleanup_postfit_properties();
}

void gande_incremental_post_operations(GANDE_ENV* env)
{
    GANDE_INCREMENTAL_UTILITY* incremental = env != nullptr ? env->get_netlist_reuse_utility() : nullptr;
    if (incremental == nullptr) return;
    incremental->save_extra_fitter_info();
    KRB_CHIP_DB_ENTRY* entry = env->get_chip_db_entry();
    KRB_PWR_TILE_SETTING_INFO* tiles = entry != nullptr ? entry->get_pwr_tile_setting_info() : nullptr;
    const KRB_RE_NETLIST* re_netlist = entry != nullptr ? entry->get_re_netlist() : nullptr;
    // The tile work needs both settings and routing nodes, and a chip that lacks either skips it.
    // The records saved above don't depend on this test.
    if (tiles != nullptr && !tiles->empty() && re_netlist != nullptr && re_netlist->has_nodes()) {
        GEN_PROFILER bin("GANDE", "HSLP compute used power tiles");
        // The order matters: the chip's used tiles are set first, then each partition's share is
        // computed, and the debug lines print the outcome last.
        tiles->set_used_tiles(entry, YUST_UTILITY::get_current_device());
        incremental->compute_per_partition_used_tiles();
        debug_print_partition_tiles(env);
    }
}
