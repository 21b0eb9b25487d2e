/*
 * Keeps the one stage runner of the process and ties its life to that of a dynamically loaded fit
 * API module. create builds the runner, whose constructor first checks the hub and the compile
 * mode, then loads the module, looks up its two entry functions and makes the fit API object;
 * destroy undoes this in reverse. Callers reach the runner through get_instance, which is an
 * internal error before create or after destroy. Two queries complete it: whether errors were
 * added since a recorded count, and how many logic cells the pre-fit left.
 */
#include "fitter/holma/holma_expert.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_services.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_thr/thr_drl.h"
#include "modules/fitter_zorapi/zorapi_entries.h"

namespace {

constexpr const char* HOLMA_EXPERT_SOURCE = "fitter/holma/holma_expert";

} // namespace

HOLMA_EXPERT* HOLMA_EXPERT::s_instance = nullptr;

void HOLMA_EXPERT::create(CMP_FACADE* cmp, GANDE_ENV* env)
{
    if (exists()) HOLMA_INTERNAL_ERROR("!exists()", HOLMA_EXPERT_SOURCE);
    // The pointer is assigned after the constructor has finished, so a constructor that throws
    // leaves it null and create can be called again.
    s_instance = new HOLMA_EXPERT(cmp, env);
    if (!exists()) HOLMA_INTERNAL_ERROR("exists()", HOLMA_EXPERT_SOURCE);
}

HOLMA_EXPERT* HOLMA_EXPERT::get_instance()
{
    if (!exists()) HOLMA_INTERNAL_ERROR("exists()", HOLMA_EXPERT_SOURCE);
    return s_instance;
}

void HOLMA_EXPERT::destroy()
{
    delete s_instance;
    // Cleared after the delete so that exists() turns false and a new runner can be made.
    s_instance = nullptr;
}

HOLMA_EXPERT::HOLMA_EXPERT(CMP_FACADE* cmp, GANDE_ENV* env) : m_cmp(cmp), m_env(env)
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::HOLMA_EXPERT", "Prefit - Other");
    // The hub is tested before the design and the ECO data are asked of it. These checks come
    // before the load, when there is nothing to release yet.
    if (m_env == nullptr) HOLMA_INTERNAL_ERROR("m_env != NULL", HOLMA_EXPERT_SOURCE);
    if (m_env->get_design() == nullptr) HOLMA_INTERNAL_ERROR("m_design != NULL", HOLMA_EXPERT_SOURCE);
    m_is_eco_compile = m_env->get_eco()->is_eco_compile();
    // The skip counts in an ECO compile alone: with is_eco_compile() false the result is false and
    // eco_skip_vpr() is not asked.
    m_skip_vpr = m_is_eco_compile && m_env->get_eco()->eco_skip_vpr();
    if (m_cmp->m_fitter_exit_after_preprocess) HOLMA_INTERNAL_ERROR("!m_cmp->m_fitter_exit_after_preprocess", HOLMA_EXPERT_SOURCE);
    if (m_cmp->m_fitter_exit_after_placement) HOLMA_INTERNAL_ERROR("!m_cmp->m_fitter_exit_after_placement", HOLMA_EXPERT_SOURCE);
    if (m_cmp->is_write_fitter_post_operations_database())
        HOLMA_INTERNAL_ERROR("!m_cmp->is_write_fitter_post_operations_database()", HOLMA_EXPERT_SOURCE);
    if (m_cmp->is_fitter_post_operations_only())
        HOLMA_INTERNAL_ERROR("!m_cmp->is_fitter_post_operations_only()", HOLMA_EXPERT_SOURCE);

    holma_debug_printf("***** HOLMA_EXPERT is dynamically loading ZORAPI *****");
    m_fit_api_module = thr_drl_load("fitter_zorapi");
    // This check stands outside the try block because a failed load leaves no module to unload.
    if (m_fit_api_module == nullptr) HOLMA_INTERNAL_ERROR(thr_drl_get_error(), HOLMA_EXPERT_SOURCE);
    // From here on a failure releases the module before the error goes on.
    try {
        // The function is found by its text name and cast, so the compiler cannot check that its
        // signature matches the type used here.
        m_fit_api_factory = reinterpret_cast<ZORAPI_GANDE_FACTORY_FN>(
            thr_drl_find_function(m_fit_api_module, "zorapi_gande_factory"));
        if (m_fit_api_factory == nullptr) HOLMA_INTERNAL_ERROR(thr_drl_get_error(), HOLMA_EXPERT_SOURCE);
        // The delete function is fetched before the object is made, so an object that exists can
        // be deleted by the handler below.
        m_delete_fit_api = reinterpret_cast<ZORAPI_DELETE_ZORAPI_FN>(
            thr_drl_find_function(m_fit_api_module, "zorapi_delete_zorapi"));
        if (m_delete_fit_api == nullptr) HOLMA_INTERNAL_ERROR(thr_drl_get_error(), HOLMA_EXPERT_SOURCE);
        m_fit_api = m_fit_api_factory(m_env);
        if (m_fit_api == nullptr) HOLMA_INTERNAL_ERROR("m_fit_api != 0", HOLMA_EXPERT_SOURCE);
        if (R9W_INTERFACE::get_or_create_instance() == nullptr)
            HOLMA_INTERNAL_ERROR("Could not create R9W interface", HOLMA_EXPERT_SOURCE);
    } catch (...) {
        // C++ does not run the destructor of an object whose constructor throws, so the clean-up
        // is repeated here. m_fit_api starts as null and is set after m_delete_fit_api was found,
        // which makes its test enough for both.
        if (m_fit_api != nullptr) m_delete_fit_api(m_fit_api);
        thr_drl_unload(m_fit_api_module);
        throw;
    }
}

HOLMA_EXPERT::~HOLMA_EXPERT()
{
    // The object goes first, since its delete function lives in the module that the next line
    // unloads. A finished constructor guarantees that both pointers are set.
    m_delete_fit_api(m_fit_api);
    thr_drl_unload(m_fit_api_module);
    gen_hack_warning(HOLMA_EXPERT_SOURCE, __LINE__, "the fitter team", 1, "Implement FF modes, maybe");
}

bool HOLMA_EXPERT::new_errors_occurred() const
{
    // The comparison is strict: with 3 errors at the start, 3 now gives false and 4 gives true.
    return holma_count_error_messages() > m_initial_error_count;
}

bool HOLMA_EXPERT::count_lcells_after_prefit()
{
    holma_debug_printf("Counting number of lcells after fitter pre-processing...");
    // The hub's design of the moment: recreate_design replaces it.
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design!=0", HOLMA_EXPERT_SOURCE);
    int combs = 0;
    int ffs = 0;
    const int max_id = design->get_max_atom_id(false);
    // The highest id is included and ids may have gaps. With ids 0 to 3 holding a comb, nothing, a
    // register and another kind of atom, the counts are 1 comb, 1 register and 2 in total.
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = design->get_krb_atom_node(id);
        if (atom == nullptr) continue;
        if (atom->is_lcell_comb()) {
            ++combs;
        } else if (atom->is_ff()) {
            ++ffs;
        }
    }
    holma_debug_printf("num_lcells_after_prefit= %i", combs + ffs);
    holma_debug_printf("num_lcell_combs_after_prefit= %i", combs);
    holma_debug_printf("num_lcell_ffs_after_prefit= %i", ffs);
    bool go_on = true;
    if (cfg_is_on("debug_stop_after_prefit", false)) {
        holma_debug_printf("****** Stopping after prefit as per INI config *******");
        go_on = false;
    }
    // The guards are checked on both paths, also when the switch asks the caller to stop.
    MEM_MANAGER::check_memory_guards();
    return go_on;
}
