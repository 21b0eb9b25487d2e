/*
 * Gathers the helper objects that periphery placement needs, lends them to the flow environment,
 * and takes them back when the flow ends. The constructor checks the fitter state step by step,
 * creates the helpers around one shared report table, and registers them if a flow environment
 * exists. Ownership stays with the flow object, so the destructor first unregisters what is still
 * its own and then deletes it. The Tcl sourcing is static and needs just an interpreter, while the
 * seed helper reads the compile's options.
 */
#include "fitter/gande/gande_periphery_flow.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_luz/luz_atom_mod.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_marku_location_constraints.h"
#include "fitter/gande/gande_marku_netlist_utils.h"
#include "fitter/gande/gande_marku_sideclk_fixer.h"
#include "fitter/gande/gande_marku_timing_impl.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_project.h"
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_placer.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_yust/yust_utility.h"

#include <tcl.h>

#include <string>

namespace {

constexpr const char* GPF_SOURCE = "fitter/gande/gande_periphery_flow";
// The periphery flow's algorithm in the atom-modification records.
constexpr int GPF_GANDE_PERIPHERY_FLOW_ALGORITHM = 2;
// Assignment variables of the placer seed, the first one set wins.
constexpr int GPF_SEED_VARIABLE = 1075;
constexpr int GPF_FALLBACK_SEED_VARIABLE = 781;

// The message text is passed separately from the condition, so it can differ from the expression
// tested. The do/while wrapper makes the macro a single statement.
#define GPF_FLOW_ASSERT(condition_text, condition) \
    do { \
        if (!(condition)) GANDE_INTERNAL_ERROR(condition_text, GPF_SOURCE); \
    } while (0)

// Tries the variables in order and falls back to 1. With 1075 unset and 781 set to 7 the seed is
// 7; with neither set, or without a compile to ask, it is 1.
int GPF_placer_seed(GANDE_ENV* env)
{
    const ZAL_OPTION_INTERFACE* options = env->get_cmp() != nullptr ? env->get_cmp()->get_option_interface() : nullptr;
    for (const int variable : {GPF_SEED_VARIABLE, GPF_FALLBACK_SEED_VARIABLE}) {
        if (options == nullptr) break;
        if (const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_INT, 0>::get_single_option(options, variable, true))
            return static_cast<int>(option->get_value());
    }
    return 1;
}

// Evaluates "post_message {TEXT}" with TEXT as one word: braces, brackets
// and dollars in it are shown, never run.
void GPF_post_console_line(Tcl_Interp* interp, const std::string& text)
{
    // The explicit length lets the text reach Tcl as it is, without a scan for a terminating zero.
    Tcl_Obj* words[2] = {Tcl_NewStringObj("post_message", -1), Tcl_NewStringObj(text.data(), int(text.size()))};
    // New Tcl objects start with a reference count of zero. Holding a reference to each word keeps
    // it alive during the evaluation, and the release afterwards frees it.
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
}

} // namespace

void GANDE_PERIPHERY_FLOW::source_periphery_tcl_scripts()
{
    Tcl_Interp* interp = btcl_get_interpreter();
    // Having no interpreter is not an error: the constructor simply goes on without the scripts.
    if (interp == nullptr) return;
    // The program's own packages live in the internal Tcl folder: its index
    // is read (with "dir" naming the folder) when the interpreter does not
    // know the package yet.
    const std::string dir = gen_get_tcl_internal_dir();
    // "apply" runs the script as a procedure body with "dir" as its parameter. The folder arrives
    // as one word, so spaces or brackets in it do no harm, and the index file finds $dir in the
    // scope where it is sourced without a global variable being set.
    Tcl_Obj* words[3] = {Tcl_NewStringObj("apply", -1),
                         Tcl_NewStringObj("{dir} {set index [file join $dir pkgIndex.tcl]\n"
                                          "if {[package versions ptcl] eq {} && [file isfile $index]} {source $index}}",
                                          -1),
                         Tcl_NewStringObj(dir.data(), int(dir.size()))};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    // The outcome of the index script is not tested, so its result or error text is cleared before
    // the package is requested.
    Tcl_ResetResult(interp);
    btcl_package_require(interp, "ptcl", nullptr, true, true);
    static const std::string rule = "*******************************************************************";
    for (const char* base : {"ptcl_utilities", "ptcl_zud_gui"}) {
        const std::string path = gen_get_tcl_internal_fullpath(base, GEN_EXTENSION_TYPE_TCL);
        if (Tcl_EvalFile(interp, path.c_str()) != TCL_ERROR) continue;
        // The message must be copied before anything is posted, because each post_message
        // evaluation replaces the interpreter's result.
        const std::string error = Tcl_GetStringResult(interp);
        GPF_post_console_line(interp, rule);
        GPF_post_console_line(interp, "Error found while sourcing \"" + path + "\":");
        GPF_post_console_line(interp, error);
        GPF_post_console_line(interp, rule);
    }
}

// The order matters: the environment comes first because the rest is reached through it, and the
// report table precedes the atom-modification utility that is created with it.
GANDE_PERIPHERY_FLOW::GANDE_PERIPHERY_FLOW()
{
    m_env = GANDE_ENV::get_env();
    GPF_FLOW_ASSERT("m_gande != NULL", m_env != nullptr);
    m_report_table = new GANDE_KUB_TABLE(m_env);

    source_periphery_tcl_scripts();

    GPF_FLOW_ASSERT("DEV_FAMILY_MANAGER().test_trait_of(m_gande->get_base_family_code(), "
                "DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT)",
                GANDE_ENV::family_has_trait(m_env->get_base_family_code(), DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT));
    m_marku = MARKU_ENV::get();
    GPF_FLOW_ASSERT("m_gande->get_zud_env() != NULL", m_env->get_zud_env() != nullptr);

    // Seeding depends on the configuration switch; when it is off, the placer's seed is not
    // touched here.
    if (cfg_is_on("zud_randomize", true)) zud_set_seed(GPF_placer_seed(m_env));

    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    GPF_FLOW_ASSERT("dev_device != NULL", dev_device != nullptr);
    const DEV_DIE_INFO* ddi = dev_device->get_die_info();
    GPF_FLOW_ASSERT("ddi != NULL", ddi != nullptr);
    m_die_info = ddi->get_molp_die_info();
    GPF_FLOW_ASSERT("m_die_info != NULL", m_die_info != nullptr);
    m_design = m_env->get_design();
    GPF_FLOW_ASSERT("m_gande_design != NULL", m_design != nullptr);

    m_amu = m_env->create_atom_mod_utility_for_algorithm(GPF_GANDE_PERIPHERY_FLOW_ALGORITHM, m_report_table);
    // Atoms the periphery makes or removes reach the design, and the report,
    // as the utility reports them.
    m_amu->set_report_changes(true);
    m_netlist_utils = new GANDE_MARKU_NETLIST_UTILS_IMPL(m_env);
    m_location_constraints = new GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(m_env);
    m_timing = new GANDE_MARKU_TIMING_IMPL(m_env);
    // This one is obtained from its class rather than with new, so it must be given back through
    // destroy_instance() and not deleted.
    m_pr_utility = GANDE_TOV_PR_UTILITY::get_new_instance();
    m_sideclk_fixer = new GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL();
    // Raw pointers are handed over and this object remains the owner. Without a flow environment
    // the helpers still exist but are registered nowhere.
    if (m_marku != nullptr) {
        m_marku->set_amu(m_amu);
        m_marku->set_netlist_utils(m_netlist_utils);
        m_marku->set_location_constraints(m_location_constraints);
        m_marku->set_timing(m_timing);
        m_marku->set_tov_pr_utility(m_pr_utility);
        m_marku->set_sideclk_netlist_fixer(m_sideclk_fixer);
    }

    BOSK::create_modules(m_env->get_internal_family_code());
}

GANDE_PERIPHERY_FLOW::~GANDE_PERIPHERY_FLOW()
{
    if (m_report_table != nullptr) m_report_table->clear();
    // The flow environment may have gone first; what is still registered
    // there goes back to its defaults.
    if (MARKU_ENV* marku = MARKU_ENV::get(); marku != nullptr && marku == m_marku) {
        // Each slot is reset only if it still holds this flow's object, so a helper that someone
        // else registered later stays in place.
        if (marku->get_amu() == m_amu) marku->set_amu(nullptr);
        if (marku->netlist_utils() == m_netlist_utils) marku->set_netlist_utils(nullptr);
        if (marku->location_constraints() == m_location_constraints) marku->set_location_constraints(nullptr);
        if (marku->timing() == m_timing) marku->set_timing(nullptr);
        // The utility may have been made again since (black-boxing does):
        // the one going with this flow is the current one.
        if (marku->get_tov_pr_utility() == m_pr_utility ||
            (m_pr_utility != nullptr && marku->get_tov_pr_utility() == GANDE_TOV_PR_UTILITY::get_existing_instance()))
            marku->set_tov_pr_utility(nullptr);
        if (marku->sideclk_netlist_fixer() == m_sideclk_fixer) marku->set_sideclk_netlist_fixer(nullptr);
    }
    if (m_env != nullptr) {
        // The periphery clock environment is cleaned up while the helpers still exist; they are
        // deleted just below.
        if (JOV_ENV* zud = m_env->get_zud_env()) zud->cleanup();
    }
    // Deleted before the report table, which was handed to this utility when it was created.
    delete m_amu;
    delete m_netlist_utils;
    delete m_location_constraints;
    delete m_timing;
    delete m_sideclk_fixer;
    if (m_pr_utility != nullptr) GANDE_TOV_PR_UTILITY::destroy_instance();
    delete m_report_table;
}

void GANDE_PERIPHERY_FLOW::flush_atom_mod_report()
{
    if (m_report_table != nullptr) m_report_table->flush();
}

#undef GPF_FLOW_ASSERT
