// GANDE_ENV: the life cycle of the compile's timing facade.
#include "comp_zof_facade/cmp_facade.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_atom_netlist_state.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_muv_utility.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl_muv/muv_accessories.h"

namespace {

// Creates, reuses, refreshes and deletes the single timing facade that the environment holds in
// m_muv_utility. A request states how closely the facade must follow the atom netlist, and the
// taint manager's record of whether the two match decides between reuse and rebuild. A rebuild
// deletes the old facade, constructs a new one and then marks the netlist as matched. The form
// that takes one model only expands it into a list and forwards to the form that takes a list.
// Running the post-fit port mapping sets a flag that stops later requests from mapping the ports
// again.
constexpr const char* GANDE_ENV_MUV_SOURCE = "fitter/gande/gande_env";

// Default models of the single-model form.
constexpr int MODEL_SET_SLOW_AFTER_FAST = 5;
constexpr int MODEL_SET_SLOW = 6;
constexpr int VARIABLE_ANALYSE_FAST_CORNER = 754;

// Writes the rebuild settings and a stack trace, so that a rebuild can be traced to its caller.
// The size and the flags are converted to int to fit %d, and the last three numeric settings are
// literal ones rather than values from the request.
void print_rebuild(GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE request, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                   std::size_t num_models, bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
                   bool force_from_scratch, const FOM::FOREST<int, int>* crf_network)
{
    gande_debug_printf("get_muv_utility_or_create_if_necessary()\n\ttype=%s\n\tinvoke_mode=%d\n\num_models=%d\n"
                       "\tskip_dat=%d\n\tforce_post_map_routing=%d\n\tforce_utility_creation=%d\n"
                       "\tforce_roz_netlist_builds_from_scratch=%d\n"
                       "\tcondense_roz_id_space_during_incremental_roz_netlist_rebuilds=%d\n"
                       "\tallow_test_incremental_a2t_rebuilds=%d\n"
                       "\tdump_cell_delays_in_test_incremental_a2t_rebuild=%d\n\tcrf_network=%s\n",
                       request == GANDE_ENV::MUST_REFLECT_NETLIST ? "MUST_REFLECT_NETLIST" : "CAN_IGNORE_CHANGES",
                       static_cast<int>(invoke_mode), static_cast<int>(num_models), skip_dat ? 1 : 0,
                       force_post_map_routing ? 1 : 0, force_utility_creation ? 1 : 0, force_from_scratch ? 1 : 0, 1,
                       1, 1, crf_network == nullptr ? "NULL" : "non-NULL");
    gande_debug_print_stack_trace();
}

} // namespace

// Stores the new facade without freeing an earlier one, so m_muv_utility must be null on entry or
// the old object leaks. It does not touch the taint record; the create lambda of the caller does
// that.
GANDE_MUV_UTILITY* GANDE_ENV::create_muv_utility(GANDE_MUV_UTILITY_REQUEST_TYPE request,
                                                 MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                                 const std::vector<ROZ_TIMING_MODEL>& models, bool skip_dat,
                                                 bool force_post_map_routing, bool force_utility_creation,
                                                 bool keep_netlist, FOM::FOREST<int, int>* crf_network,
                                                 bool reuse_loaded_timing, bool use_dem_res)
{
    // The request type turns into two constructor arguments: reading from disk is set only for
    // READ_FROM_DISK, and use_dem_res counts only for MUST_REFLECT_NETLIST and is dropped for the
    // other types.
    m_muv_utility = new GANDE_MUV_UTILITY(this, invoke_mode, models, skip_dat, force_post_map_routing,
                                          force_utility_creation, keep_netlist, true, true, true, crf_network,
                                          request == READ_FROM_DISK, reuse_loaded_timing,
                                          request == MUST_REFLECT_NETLIST && use_dem_res);
    if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility != 0", GANDE_ENV_MUV_SOURCE);
    return m_muv_utility;
}

// Decides by request type whether the current facade can serve. MUST_REFLECT_NETLIST rebuilds on a
// mismatch, CAN_IGNORE_CHANGES accepts one, and READ_FROM_DISK expects either a matching facade or
// none at all. The returned pointer stays owned by the environment and dangles after the next
// rebuild or delete, so callers should ask again rather than store it.
GANDE_MUV_UTILITY* GANDE_ENV::get_muv_utility_or_create_if_necessary(
    GANDE_MUV_UTILITY_REQUEST_TYPE request, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
    std::vector<ROZ_TIMING_MODEL> models, bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
    bool force_roz_netlist_builds_from_scratch, FOM::FOREST<int, int>* crf_network, bool reuse_loaded_timing,
    bool use_dem_res)
{
    const bool debug_rebuilds = GANDE_CONFIG::once("gande_debug_muv_rebuilds", false);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    const MUV_ACCESSORIES* accessories = muv_get_accessories();
    // Read before the next statement can mark the netlist as modified, because the port mapping
    // decision below needs the state the caller left.
    const bool reflected_at_entry = taint_manager->muv_reflects_atom_netlist_exactly();
    // With no facade there is nothing that could match the netlist, so a leftover record of a
    // match is cleared before the decisions below read it.
    if (m_muv_utility == nullptr) taint_manager->indicate_that_atom_netlist_is_modified();
    const bool keep_netlist =
        taint_manager->incremental_roz_netlist_rebuilds_enabled(force_roz_netlist_builds_from_scratch);
    const bool has_port_maps = family_builds_port_maps(m_base_family);
    // Construction and the taint update belong together: without the update, the next
    // MUST_REFLECT_NETLIST request would see a mismatch and rebuild again.
    const auto create = [&](bool keep) {
        create_muv_utility(request, invoke_mode, models, skip_dat, force_post_map_routing, force_utility_creation,
                           keep, crf_network, reuse_loaded_timing, use_dem_res);
        taint_manager->indicate_muv_reflects_atom_netlist_exactly();
    };
    // A facade can exist without a timing netlist. That only counts as lacking when the caller
    // forces creation, and it is evaluated at the point of use, not here.
    const auto lacks_timing_netlist = [&] {
        return force_utility_creation && accessories->get_roz_netlist() == nullptr;
    };

    bool rebuilt = false;
    switch (request) {
    case MUST_REFLECT_NETLIST:
        // Port mapping runs before the facade is examined or built, so a facade created below sees
        // its result. It is skipped if the netlist matched at entry or the post-fit maps exist.
        if (has_port_maps && !reflected_at_entry && !m_post_fit_port_maps_built) run_j4h4(taint_manager);
        if (m_muv_utility == nullptr) {
            create(false);
            rebuilt = true;
        } else if (taint_manager->muv_reflects_atom_netlist_exactly() && !lacks_timing_netlist()) {
            if (!skip_dat && muv_is_on())
                m_muv_utility->refresh_dat(invoke_mode, models, force_post_map_routing, false, false, crf_network,
                                           reuse_loaded_timing);
        } else {
            // The old facade must go first, since creation overwrites the pointer. Both calls get
            // the same keep_netlist value, so the deletion and the new facade agree on whether the
            // timing netlist is carried over.
            delete_or_reset_muv_utility(keep_netlist);
            create(keep_netlist);
            rebuilt = true;
        }
        // Runs after a reuse as well as after a rebuild.
        if (has_port_maps && m_atom_netlist_state != nullptr) m_atom_netlist_state->synchronise();
        break;
    case CAN_IGNORE_CHANGES:
        if (m_muv_utility == nullptr) {
            create(false);
            rebuilt = true;
        } else if (lacks_timing_netlist()) {
            delete_or_reset_muv_utility(keep_netlist);
            create(keep_netlist);
            rebuilt = true;
        }
        break;
    case READ_FROM_DISK:
        // A matching record requires a live facade, which is returned unchanged. Otherwise there
        // must be none yet, as a live but outdated facade raises an internal error instead of
        // being replaced.
        if (taint_manager->muv_reflects_atom_netlist_exactly()) {
            if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility", GANDE_ENV_MUV_SOURCE);
        } else {
            if (m_muv_utility != nullptr) GANDE_INTERNAL_ERROR("m_muv_utility == 0", GANDE_ENV_MUV_SOURCE);
            create(false);
            rebuilt = true;
        }
        break;
    default: GANDE_INTERNAL_ERROR("Unkown request type for get MUV utility", GANDE_ENV_MUV_SOURCE);
    }

    // Done for every request, whether or not the facade was rebuilt.
    if (m_netlist_reuse_utility != nullptr) m_netlist_reuse_utility->determine_hide_set(nullptr);
    if (m_gande_atom_mod_drc != nullptr && rebuilt && m_muv_utility != nullptr && accessories != nullptr)
        m_gande_atom_mod_drc->refresh_if_necessary(accessories->get_roz_netlist() != nullptr);
    if (rebuilt && debug_rebuilds)
        print_rebuild(request, invoke_mode, models.size(), skip_dat, force_post_map_routing, force_utility_creation,
                      force_roz_netlist_builds_from_scratch, crf_network);
    models.clear();
    return m_muv_utility;
}

// Turns one model value into the list that the other overload takes. Values 5 and 6 are treated as
// model sets; other values become a list with that single model.
GANDE_MUV_UTILITY* GANDE_ENV::get_muv_utility_or_create_if_necessary(
    GANDE_MUV_UTILITY_REQUEST_TYPE request, MUV_ACCESSORIES::INVOKE_MODE invoke_mode, dat_timing_models model,
    bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
    bool force_roz_netlist_builds_from_scratch, FOM::FOREST<int, int>* crf_network, bool reuse_loaded_timing,
    bool use_dem_res)
{
    if (model == DAT_INVALID_MODEL) GANDE_INTERNAL_ERROR("timing_model != DAT_INVALID_MODEL", GANDE_ENV_MUV_SOURCE);
    std::vector<ROZ_TIMING_MODEL> models;
    if (model == MODEL_SET_SLOW_AFTER_FAST) {
        const auto* fast = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(
            get_cmp_action_point(), VARIABLE_ANALYSE_FAST_CORNER, true);
        // The fast model is added only when the option exists and is on, and it goes in before the
        // slow one. Value 5 thus gives fast then slow, or slow alone.
        if (fast != nullptr && fast->get_value())
            models.push_back(ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_FAST_MODEL));
        models.push_back(ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_SLOW_MODEL));
    } else if (model == MODEL_SET_SLOW) {
        models.push_back(ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, DAT_SLOW_MODEL));
    } else {
        models.push_back(ROZ_TIMING_MODEL::create_default_timing_model(m_cmp, model));
    }
    return get_muv_utility_or_create_if_necessary(request, invoke_mode, std::move(models), skip_dat,
                                                  force_post_map_routing, force_utility_creation,
                                                  force_roz_netlist_builds_from_scratch, crf_network,
                                                  reuse_loaded_timing, use_dem_res);
}

// Deletes the facade after telling it what to do with the timing netlist; without a facade it does
// nothing.
void GANDE_ENV::delete_or_reset_muv_utility(bool keep_netlist)
{
    if (m_muv_utility == nullptr) return;
    // Has to be set before the delete, because the setting takes effect during deletion.
    m_muv_utility->set_reset_roz_netlist_on_deletion(keep_netlist);
    delete m_muv_utility;
    m_muv_utility = nullptr;
}

// Unlike delete_or_reset_muv_utility, this passes no netlist setting before deleting. Deleting
// null is harmless, and clearing the pointer makes the next request create a new facade.
void GANDE_ENV::delete_muv_utility_completely()
{
    delete m_muv_utility;
    m_muv_utility = nullptr;
}

// Asks for a facade that matches the netlist, using model set 5 with dat included, and runs the
// timing analysis on it at once.
void GANDE_ENV::provide_timing_info_access()
{
    GANDE_MUV_UTILITY* muv = get_muv_utility_or_create_if_necessary(
        MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, static_cast<dat_timing_models>(MODEL_SET_SLOW_AFTER_FAST),
        false, false, false, false, nullptr, false, false);
    if (muv == nullptr) GANDE_INTERNAL_ERROR("Failed to get a valid GANDE_MUV_UTILITY pointer!", GANDE_ENV_MUV_SOURCE);
    muv->perform_timing_analysis(true);
}

// Reads the shared taint manager, not m_muv_utility, so it does not by itself prove that a facade
// exists.
bool GANDE_ENV::muv_utility_reflects_atom_netlist_exactly() const
{
    return muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly();
}

// Needs the chip entry to be set. The result is only ever true, so it carries no failure
// information.
bool GANDE_ENV::run_j4h4_postfit()
{
    GEN_PROFILER profiler("GANDE", "run_j4h4_postfit");
    if (m_chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("Could not get chip entry", GANDE_ENV_MUV_SOURCE);
    J4H4_DIRECTOR director;
    director.work(m_chip_db_entry, J4H4_DIRECTOR_ARGS::get_post_fit_args());
    // Set only after the director has finished; from then on MUST_REFLECT_NETLIST requests leave
    // the post-fit port maps as they are.
    m_post_fit_port_maps_built = true;
    return true;
}
