/*
 * Builds, serves and tears down the central object of one fitter run. Construction first reads the
 * families, the chip entry and the boundary-port manager, then settles the timing mode and fit
 * effort from them, and then makes the device, the design and the facades, which are handed this
 * object. A failure part way runs the same release() that the destructor uses. The design, region
 * list, rule gate and boundary-port manager can be renewed later by recreate_design() while the
 * other services stay. The static pointers are shared by the whole process and are cleared on
 * release.
 */
#include "fitter/gande/gande_env.h"

#include "fitter/gande/gande_empty_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_glor_utility.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_wif/wif_path.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_atom_netlist_state.h"
#include "fitter/gande/gande_boxal_interface.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_luz_utility_callback.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_netsounder.h"
#include "fitter/gande/gande_nub_env.h"
#include "fitter/gande/gande_post_fit_directives_cache.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_register_packing_hints_for_vpr.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_fstr/fstr_flow_app_names.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_msg/msg_destructor_report.h"
#include "kfm_msg/msg_post.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"

namespace {

constexpr const char* GANDE_ENV_SOURCE = "fitter/gande/gande_env";

// Family traits the hub tests.
constexpr int TRAIT_FAST_FIT = 16;
constexpr int TRAIT_AUTO_FIT = 17;
constexpr int TRAIT_TIMING_INFO = 135;
constexpr int TRAIT_HOLD_RISK_CHECK = 147;
constexpr int TRAIT_PRE_FITTER_PERIPHERY = 151;
constexpr int TRAIT_PORT_MAP_DIRECTOR = 192;
constexpr int TRAIT_ULTRA_RETIMER = 202;

// The flow the placer library is told about.
constexpr int BOXAL_FLOW_GANDE = 2;

// Takes ownership of the message, so the result of a message factory can be passed straight in and
// must not be used afterwards.
void post_and_delete(MSG_POST* msg)
{
    msg->post();
    delete msg;
}

// An enumerated project option; `fallback` when it is not set.
int enum_option(const ZAL_NAMESPACE* ns, int variable, int fallback)
{
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(ns, variable, true);
    return option != nullptr ? option->get_value() : fallback;
}

// The fallback decides what an unset option means, and callers differ: hold risk reads as false
// when unset, register merging and duplication as true.
bool bool_option(const ZAL_NAMESPACE* ns, int variable, bool fallback)
{
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(ns, variable, true);
    return option != nullptr ? option->get_value() : fallback;
}

} // namespace

bool GANDE_ENV::family_has_trait(DEV_FAMILY_ENUM family, int trait)
{
    return DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(trait));
}

bool GANDE_ENV::family_builds_port_maps(DEV_FAMILY_ENUM family) const
{
    if (family_has_trait(family, TRAIT_PORT_MAP_DIRECTOR)) return true;
    // The part can be reached only through the compile, so without one the family's answer stands.
    if (m_cmp == nullptr) return false;
    // The device trait has the same number as the family trait, 192, which is why one constant is
    // cast to both enums.
    DEV_PART_MANAGER parts;
    return parts.test_device_trait_of(parts.get_device_of(m_cmp->get_part()),
                                      static_cast<DEV_DEVICE_TRAIT_ENUM>(TRAIT_PORT_MAP_DIRECTOR));
}

// Points to the hub constructed last. release() clears it only when it still points to the hub
// being released.
GANDE_ENV* GANDE_ENV::s_env = nullptr;
GANDE_FAMILY_EXPERT* GANDE_ENV::s_family_expert = nullptr;
GANDE_ATOM_DUP_UTILITY* GANDE_ENV::s_atom_dup_util = nullptr;
// release() clears this too, so a factory installed for a later hub must be set after the earlier
// hub is gone.
GANDE_ENV::DEVICE_FACTORY_FN GANDE_ENV::s_gande_device_factory_fn = nullptr;
GANDE_LUT_RAM_CONVERSION_UTIL* GANDE_ENV::s_lut_ram_conversion_util = nullptr;

GANDE_ENV::GANDE_ENV(CMP_FACADE* cmp, int flow_mode, DEVICE_FACTORY_FN device_factory)
    : m_cmp(cmp), m_flow_mode(flow_mode)
{
    // Published before construct() so that objects made there can already find the hub through
    // get_env(). Members that have not been made yet are still null at that point.
    s_env = this;
    // An internal error leaves no partial hub behind: what was made so far
    // is released before the error goes on.
    try {
        construct(device_factory);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup has
        // to be called here. It copes with a half-built hub because the member pointers start as
        // null.
        release();
        throw;
    }
}

void GANDE_ENV::construct(DEVICE_FACTORY_FN device_factory)
{
    m_taint_debug = cfg_is_on("gande_taint_debug", false);
    gande_debug_printf("Setting up GANDE_ENV...");
    // The steps below dereference m_cmp without testing it, so this check has to come before them.
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != 0", GANDE_ENV_SOURCE);
    // A null argument leaves the installed factory in place, so one set earlier through
    // set_gande_device_factory_fn() still applies.
    if (device_factory != nullptr) s_gande_device_factory_fn = device_factory;
    m_base_family = m_cmp->get_base_family();
    m_internal_family = m_cmp->get_internal_family();
    if (HEP_ATOM_IO::is_available(m_base_family)) {
        m_hep_atom_io = HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_family, true);
        if (m_hep_atom_io == nullptr) GANDE_INTERNAL_ERROR("m_hep_atom_io != 0", GANDE_ENV_SOURCE);
    }
    // Sets m_chip_db_entry and m_atom_netlist, which the periphery set-up and GANDE_NUB_ENV take
    // further down.
    look_up_chip_db_entry();
    load_boundary_port_manager();
    if (family_builds_port_maps(m_internal_family)) {
        m_j4h4_director = new J4H4_DIRECTOR();
        m_atom_netlist_state = new GANDE_ATOM_NETLIST_STATE(this);
    }
    // The mode chosen here is not final: the Quickmend test after create_facades() can still set
    // it to 0.
    decide_muv_mode();
    decide_fit_effort();
    // Reads the flags that decide_fit_effort() has just set, so the two calls cannot be swapped.
    post_effort_info();
    // The note appears only where the retimer was possible, by family trait or by device type, but
    // is not enabled for this compile.
    if ((family_has_trait(m_internal_family, TRAIT_ULTRA_RETIMER) || HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) &&
        !HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(m_cmp))
        post_and_delete(msg_IGANDE_GANDE_INFO_ULTRA_RETIMER_OFF());
    if (family_has_trait(m_internal_family, TRAIT_HOLD_RISK_CHECK)) check_hold_risk();

    // An installed factory can supply a device of its own kind. Its result is checked because a
    // factory may return null, which a plain new does not.
    m_device = s_gande_device_factory_fn != nullptr ? s_gande_device_factory_fn(this) : new GANDE_DEVICE(this);
    if (m_device == nullptr) GANDE_INTERNAL_ERROR("m_device != 0", GANDE_ENV_SOURCE);
    m_design = new GANDE_DESIGN(this);
    if (family_has_trait(m_internal_family, TRAIT_PRE_FITTER_PERIPHERY)) {
        // The periphery flow works on the compile's chip entry.
        MARKU_ENV::create(m_cmp)->set_chip(m_chip_db_entry);
        // Later code takes JOV_ENV::exists() as the sign that both periphery environments are up:
        // create_facades() then hands MARKU_ENV the signal-probe facade, and release() destroys
        // both. This step must therefore come before create_facades().
        JOV_ENV::create();
        if (!JOV_ENV::exists()) GANDE_INTERNAL_ERROR("JOV_ENV::exists()", GANDE_ENV_SOURCE);
    }
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(m_cmp, false)) {
        gande_debug_printf("Loading GANDE_NUB_ENV...");
        m_nub_env = new GANDE_NUB_ENV(m_cmp, m_atom_netlist);
    }
    create_facades();
    if (ZAL_SECTION::find_section(get_cmp_action_point(), WOB_SECTION_TYPE_PROJECT, "") == nullptr)
        GANDE_INTERNAL_ERROR("default_section != NULL", GANDE_ENV_SOURCE);
    // decide_muv_mode() also forces mode 0 for an I/O check compile, where the user turned nothing
    // off, so that case gets no warning.
    if (m_muv_mode == 0 && !m_cmp->is_check_ios_compile())
        post_and_delete(msg_WGANDE_GANDE_TIMING_DRIVEN_COMPILE_OFF());
    // This switch-off comes after the warning above and after BOXAL_ENV was given the mode, so it
    // shows up only in the debug output and in m_muv_mode.
    if (m_muv_mode != 0 && !GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization()) {
        m_muv_mode = 0;
        gande_debug_printf("Setting MUV = OFF for Quickmend");
    }
    warn_unsupported_register_assignments();
    // Each pair is the start and end of a stage's share of the progress bar in percent. Planning
    // fills 0 to 5, placement 5 to 60 and routing 60 to 100, so each stage must start where the
    // one before it ends.
    m_progress_stage_table[FSTR_FLOW_APP_NAME_FIT_PLAN] = {0, 5};
    m_progress_stage_table[FSTR_FLOW_APP_NAME_FIT_PLACE] = {5, 60};
    m_progress_stage_table[FSTR_FLOW_APP_NAME_FIT_ROUTE] = {60, 100};
    m_gande_atom_mod_drc = new GANDE_ATOM_MOD_DRC(this);
    gande_debug_printf("Finished setting up GANDE_ENV.");
}

// Callers use the result without a test, because a missing instance ends in an internal error here
// and null is not returned.
ZAL_NAMESPACE* GANDE_ENV::get_cmp_action_point() const
{
    ZAL_NAMESPACE* ns = m_cmp->get_cap_inst();
    if (ns == nullptr) GANDE_INTERNAL_ERROR("cmp_action_point_instance != 0", GANDE_ENV_SOURCE);
    return ns;
}

// Runs at construction and again from recreate_design(), because the chip entry and its netlist
// may differ by then. Every missing link in the chain from compile to netlist is an internal
// error.
void GANDE_ENV::look_up_chip_db_entry()
{
    KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries(get_cmp_action_point());
    if (db_entries == nullptr) GANDE_INTERNAL_ERROR("db_entries != 0", GANDE_ENV_SOURCE);
    KRB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
    if (chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("chip_db_entry != 0", GANDE_ENV_SOURCE);
    // Only when the hub is made, not when its design is renewed.
    if (m_chip_db_entry == nullptr && cfg_is_on("gande_dump_fit_entry_netlist", false)) {
        gande_debug_printf("Dump the netlist to .fit_entry");
        // The suffix is appended to the output base name: a base of out/top gives
        // out/top.fit_entry.
        HEP_ATOM_DUMPER(chip_db_entry).dump_current_atom_netlist(FIO_PATH(m_cmp->get_output_base_name() + ".fit_entry"),
                                                                 true);
    }
    m_atom_netlist = chip_db_entry->get_atom_netlist();
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist != 0", GANDE_ENV_SOURCE);
    // Must stay after the dump test above, which takes a null m_chip_db_entry as the sign of the
    // first call.
    m_chip_db_entry = chip_db_entry;
}

// The boundary-port module is loaded once per hub and released with it.
void GANDE_ENV::load_boundary_port_manager()
{
    m_boundary_port_module = thr_drl_load("db_ksh");
    if (m_boundary_port_module == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), GANDE_ENV_SOURCE);
    // The function is found by name at run time, so the compiler cannot check the cast: the type
    // must match what the module exports.
    auto get_manager = reinterpret_cast<KSH_GET_ACTIVE_BOUNDARY_PORT_MANAGER_FN>(
        thr_drl_find_function(m_boundary_port_module, "ksh_drl_get_active_boundary_port_manager"));
    if (get_manager == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), GANDE_ENV_SOURCE);
    // A null manager is accepted here. GANDE_EMPTY_UTILITY::is_wanted() answers false for it, and
    // the empty flow is then not set up.
    m_boundary_port_manager = get_manager();
}

void GANDE_ENV::decide_muv_mode()
{
    // An unset option counts as 101, so timing-driven compilation is on in mode 1 by default.
    // Values other than 3, 101 and 102 are internal errors.
    switch (enum_option(get_cmp_action_point(), VARIABLE_TIMING_DRIVEN_COMPILE, 101)) {
    case 3: m_muv_mode = 0; break;
    case 101: m_muv_mode = 1; break;
    case 102: m_muv_mode = 2; break;
    default: GANDE_INTERNAL_ERROR("GANDE_ENV::GANDE_ENV: Unrecognized MUV mode.", GANDE_ENV_SOURCE);
    }
    // The configuration switch and a family without the timing trait have the same effect, down to
    // the same warning.
    if (cfg_is_on("gande_disallow_muv", false) || !family_has_trait(m_internal_family, TRAIT_TIMING_INFO)) {
        m_muv_mode = 0;
        post_and_delete(msg_WGANDE_GANDE_MISSING_TIMING_INFO());
    }
    // The placer library sees the mode as it stands here.
    BOXAL_ENV::set_muv_is_on(m_muv_mode != 0);
    // These last two overrides come after the placer library was told, on purpose of order: with
    // option 101, an I/O check compile leaves the library set to on while the hub's own mode is 0.
    // Moving them up would change what the library sees.
    if (m_cmp->is_check_ios_compile()) m_muv_mode = 0;
    if (cfg_is_on("netsounder_muv_off", false) && (m_cmp->is_eco_compile() || m_cmp->is_fast_recompile()))
        m_muv_mode = 0;
}

// At most one of m_fast_fit and m_auto_fit gets set, and neither means standard effort. An unset
// option ends there, and so does an auto-fit request the family cannot honour, which is dropped
// without a message.
void GANDE_ENV::decide_fit_effort()
{
    const int effort = enum_option(get_cmp_action_point(), VARIABLE_FITTER_EFFORT, WOB_ENUM_VALUE_INVALID);
    if (effort == FITTER_EFFORT_FAST_FIT) {
        if (family_has_trait(m_internal_family, TRAIT_FAST_FIT)) {
            m_fast_fit = true;
        } else if (family_has_trait(m_internal_family, TRAIT_AUTO_FIT)) {
            // m_fast_fit stays false after this switch, so fast_fit_compilation_was_requested()
            // does not count the request as a fast fit.
            post_and_delete(msg_IGANDE_GANDE_INFO_FAST_FIT_NO_SUPPORTED_BY_FAMILY_SWITCH_TO_AUTO_FIT());
            m_auto_fit = true;
        } else {
            // The user asked for an effort the family lacks: say so and fit
            // at the standard effort.
            post_and_delete(msg_WGANDE_GANDE_FAST_FIT_NOT_SUPPORTED_BY_FAMILY());
        }
    } else if (effort == FITTER_EFFORT_AUTO_FIT && family_has_trait(m_internal_family, TRAIT_AUTO_FIT)) {
        m_auto_fit = true;
    }
}

// The effort info is for compiles that still place or route.
void GANDE_ENV::post_effort_info() const
{
    const int state = get_current_snapshot();
    // Snapshots are compared by their order. A design exactly at ROUTED still gets the message;
    // one past it does not.
    if (m_cmp->is_check_ios_compile() || state > TOV_STATE::ROUTED) return;
    if (m_fast_fit) {
        post_and_delete(msg_IGANDE_GANDE_INFO_FAST_FIT_COMPILATION_ON());
    } else if (m_auto_fit) {
        post_and_delete(msg_IGANDE_GANDE_INFO_AUTO_FIT_COMPILATION_ON());
    } else {
        post_and_delete(msg_IGANDE_GANDE_INFO_STANDARD_FIT_COMPILATION_ON());
    }
}

void GANDE_ENV::check_hold_risk() const
{
    const ZAL_NAMESPACE* ns = get_cmp_action_point();
    bool risk = bool_option(ns, VARIABLE_HOLD_RISK, false);
    // When the option itself is unset or false, a single true value among the generated options is
    // enough to count as a risk.
    if (!risk) {
        for (const ZAL_OPTION* option : ns->get_all_generated_options(VARIABLE_HOLD_RISK))
            if (option->get_bool_value()) risk = true;
    }
    // An unset hold-optimization option is read as WOB_ENUM_VALUE_INVALID and not as all paths, so
    // leaving it alone does not silence the warning.
    if (risk && enum_option(ns, VARIABLE_OPTIMIZE_HOLD_TIMING, WOB_ENUM_VALUE_INVALID) != OPTIMIZE_HOLD_TIMING_ALL_PATHS)
        post_and_delete(msg_WGANDE_GANDE_WARNING_DANGEROUS_HOLD_TIMING_SCENARIO());
}

void GANDE_ENV::create_facades()
{
    // The region list is built over this interface, so the interface is made first and release()
    // deletes the two in reverse order.
    m_gande_boxal_interface = new GANDE_BOXAL_INTERFACE(this);
    m_burin_region_list = new BOXAL_BURIN_REGION_LIST(m_gande_boxal_interface);
    // The constraint library holds on to the list and interface it is given. Code that replaces or
    // deletes either must call this again, as recreate_design() and release() do.
    BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(BOXAL_FLOW_GANDE, m_cmp, m_burin_region_list,
                                                      m_gande_boxal_interface);
    m_netlist_reuse_utility = new GANDE_INCREMENTAL_UTILITY(this);
    m_gande_netsounder = new GANDE_NETSOUNDER(this);
    if (JOV_ENV::exists()) MARKU_ENV::get()->set_netsounder(m_gande_netsounder);
    m_gande_eco = new GANDE_ECO(this);
    m_gande_post_fit_directives_cache = new GANDE_POST_FIT_DIRECTIVES_CACHE(this);
    // A compile that keeps a previous fit's placement and routing may hide
    // those atoms from place and route.
    if (GANDE_EMPTY_UTILITY::is_wanted(m_boundary_port_manager)) {
        // The empty-flow utility goes into a slot of the incremental facade and works on that
        // facade's preservation utility, so m_netlist_reuse_utility must already exist.
        GANDE_INCREMENTAL_UTILITY_IMPL* incremental = m_netlist_reuse_utility->get_impl();
        incremental->set_empty_utility(std::make_unique<GANDE_EMPTY_UTILITY>(incremental->get_preservation_utility()));
    }
}

// An assignment turned off that the family ignores is worth a warning; one
// left at its default is not.
void GANDE_ENV::warn_unsupported_register_assignments() const
{
    const ZAL_NAMESPACE* ns = get_cmp_action_point();
    // Reading an unset assignment as true is what keeps a default silent: only an explicit off, on
    // a family the variable does not include, reaches the message.
    if (!wob_variable_includes_family(VARIABLE_ALLOW_REGISTER_MERGING, m_internal_family) &&
        !bool_option(ns, VARIABLE_ALLOW_REGISTER_MERGING, true))
        post_and_delete(msg_WGANDE_GANDE_ALLOW_REGISTER_MERGING_UNSUPPORTED_FAMILY());
    if (!wob_variable_includes_family(VARIABLE_ALLOW_REGISTER_DUPLICATION, m_internal_family) &&
        !bool_option(ns, VARIABLE_ALLOW_REGISTER_DUPLICATION, true))
        post_and_delete(msg_WGANDE_GANDE_ALLOW_REGISTER_DUPLICATION_UNSUPPORTED_FAMILY());
}

GANDE_ENV::~GANDE_ENV()
{
    // Every owned object is made by the constructor; one missing is a broken
    // invariant, posted (a destructor does not throw) before the rest goes.
    const struct {
        // Pointers that may rightly be null are left out of the table, such as m_nub_env,
        // m_hep_atom_io, the port-map pair and the timing facade. Listing one would post an error
        // for a valid compile.
        const void* object;
        const char* condition;
    } owned[] = {
        {m_design, "m_design != 0"},
        {m_device, "m_device != 0"},
        {m_burin_region_list, "m_burin_region_list != 0"},
        {m_gande_boxal_interface, "m_gande_boxal_interface != 0"},
        {m_gande_eco, "m_gande_eco != 0"},
        {m_gande_netsounder, "m_gande_netsounder != 0"},
        {m_netlist_reuse_utility, "m_netlist_reuse_utility != 0"},
        {m_gande_post_fit_directives_cache, "m_gande_post_fit_directives_cache != 0"},
    };
    for (const auto& o : owned)
        if (o.object == nullptr) msg_post_internal_error_from_destructor(o.condition, "GANDE", GANDE_ENV_SOURCE, __LINE__);
    release();
}

// Deletes what the hub owns in teardown order and clears the statics. The
// boundary-port manager, the chip entry, the netlist and the register-packing
// hints are not the hub's to free.
void GANDE_ENV::release()
{
    // The post-fit taps of this compile hold its atoms.
    GANDE_GLOR_UTILITY::forget_compile_state(this);
    // Each member is set to null right after its delete, so that code asking the hub later in the
    // teardown finds null and not a freed object. The timing facade goes before the design and
    // device.
    delete m_muv_utility;
    m_muv_utility = nullptr;
    delete m_j4h4_director;
    m_j4h4_director = nullptr;
    delete m_atom_netlist_state;
    m_atom_netlist_state = nullptr;
    // MARKU_ENV was handed m_gande_netsounder, so it has to be destroyed before that facade is
    // deleted below.
    if (JOV_ENV::exists()) {
        JOV_ENV::destroy();
        MARKU_ENV::destroy();
    }
    delete m_nub_env;
    m_nub_env = nullptr;
    delete m_design;
    m_design = nullptr;
    delete m_device;
    m_device = nullptr;
    // The constraint library must not keep the list and interface going away.
    if (BOXAL_LOCATION_CONSTRAINT::get_region_list() == m_burin_region_list)
        BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(0, nullptr, nullptr, nullptr);
    // The test above compares lists so that a registration made by another hub is left alone.
    delete m_burin_region_list;
    m_burin_region_list = nullptr;
    delete m_gande_boxal_interface;
    m_gande_boxal_interface = nullptr;
    delete m_gande_eco;
    m_gande_eco = nullptr;
    delete m_gande_netsounder;
    m_gande_netsounder = nullptr;
    delete m_netlist_reuse_utility;
    m_netlist_reuse_utility = nullptr;
    delete m_algorithm_independent_amu;
    m_algorithm_independent_amu = nullptr;
    delete m_hep_atom_io;
    m_hep_atom_io = nullptr;
    delete m_gande_post_fit_directives_cache;
    m_gande_post_fit_directives_cache = nullptr;
    delete m_gande_atom_mod_drc;
    m_gande_atom_mod_drc = nullptr;
    // A newer hub may have taken over as the current one and must stay so. The statics below are
    // cleared without such a test, so helpers meant for the next hub have to be set after this
    // release.
    if (s_env == this) s_env = nullptr;
    s_family_expert = nullptr;
    s_atom_dup_util = nullptr;
    s_gande_device_factory_fn = nullptr;
    s_lut_ram_conversion_util = nullptr;
    m_boundary_port_manager = nullptr;
    // The manager was obtained from this module, so its pointer is dropped before the unload. The
    // handle is null when construction failed before the module was loaded.
    if (m_boundary_port_module != nullptr) thr_drl_unload(m_boundary_port_module);
    m_boundary_port_module = nullptr;
}

KRB_ATOM_NETLIST* GANDE_ENV::get_atom_netlist() const
{
    // Walks from the current design to its top partition and does not return m_atom_netlist, which
    // is a copy of the pointer taken at the last look_up_chip_db_entry() and may be out of date.
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    return top != nullptr ? top->get_netlist() : nullptr;
}

NUB_ENV* GANDE_ENV::get_nub_env() const
{
    // Converting to the base pointer needs the full GANDE_NUB_ENV definition, which the header
    // only declares, so this getter cannot be inline there.
    return m_nub_env;
}

GANDE_ATOM_MOD_DRC* GANDE_ENV::get_atom_mod_drc() const
{
    // The gate is made as the last step of both construct() and recreate_design(), so code running
    // inside those must test has_atom_mod_drc() before calling this.
    if (m_gande_atom_mod_drc == nullptr) GANDE_INTERNAL_ERROR("m_gande_atom_mod_drc", GANDE_ENV_SOURCE);
    return m_gande_atom_mod_drc;
}

BOXAL_BURIN_REGION_LIST* GANDE_ENV::get_burin_region_list() const
{
    // Both construct() and recreate_design() make the design before the region list, so a
    // GANDE_DESIGN under construction cannot call this without an internal error.
    if (m_burin_region_list == nullptr) GANDE_INTERNAL_ERROR("m_burin_region_list", GANDE_ENV_SOURCE);
    return m_burin_region_list;
}

JOV_ENV* GANDE_ENV::get_zud_env() const
{
    return JOV_ENV::exists() ? JOV_ENV::get() : nullptr;
}

void GANDE_ENV::set_muv_on()
{
    GANDE_INTERNAL_ERROR("No longer supported", GANDE_ENV_SOURCE);
}

void GANDE_ENV::set_muv_off()
{
    GANDE_INTERNAL_ERROR("No longer supported", GANDE_ENV_SOURCE);
}

void GANDE_ENV::set_atom_dup_util(GANDE_ATOM_DUP_UTILITY* util)
{
    // While a utility is installed even passing null fails; only release() empties the slot. The
    // utility is borrowed, since release() clears the pointer without deleting it.
    if (s_atom_dup_util != nullptr) GANDE_INTERNAL_ERROR("s_atom_dup_util == NULL", GANDE_ENV_SOURCE);
    s_atom_dup_util = util;
}

void GANDE_ENV::set_lut_ram_conversion_util(GANDE_LUT_RAM_CONVERSION_UTIL* util)
{
    // The same rule as for the atom duplication utility: set once per hub, borrowed, and cleared
    // by release().
    if (s_lut_ram_conversion_util != nullptr) GANDE_INTERNAL_ERROR("s_lut_ram_conversion_util == NULL", GANDE_ENV_SOURCE);
    s_lut_ram_conversion_util = util;
}

void GANDE_ENV::free_register_packing_hints_for_vpr()
{
    // Resetting the pointer makes a second call, or a call with no hints set, do nothing.
    delete m_rp_hints;
    m_rp_hints = nullptr;
}

std::string GANDE_ENV::get_project_name() const
{
    return m_cmp->get_project_name();
}

std::string GANDE_ENV::get_dir_name() const
{
    return FIO_PATH(m_cmp->get_project_directory()).fullpath();
}

bool GANDE_ENV::is_castweld_compile_using_post_fit_netlist() const
{
    return m_cmp->is_castweld_compile_using_post_fit_netlist();
}

bool GANDE_ENV::fast_fit_compilation_was_requested() const
{
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != 0", GANDE_ENV_SOURCE);
    // The kind of compile outweighs the effort option: a change-order compile or fast recompile
    // answers true even when the standard effort is in use.
    return m_cmp->is_eco_compile() || m_cmp->is_fast_recompile() || m_fast_fit;
}

bool GANDE_ENV::clear_and_reload_corral_constraints()
{
    // Goes through the checking getter, so a missing region list is an internal error and not a
    // null dereference.
    return get_burin_region_list()->clear_and_reload_xr_info();
}

LUZ_ATOM_MOD_UTILITY* GANDE_ENV::create_atom_mod_utility_for_algorithm(int algorithm, GANDE_KUB_TABLE* table)
{
    GEN_PROFILER bin("GANDE", "Gande atom mod create util for algorithm");
    LUZ_ATOM_MOD_UTILITY* util =
        LUZ_ATOM_MOD_MANAGER::get(false)->create_atom_mod_utility(static_cast<e_LUZ_ALGORITHM_TYPE_ENUM>(algorithm));
    // The callback is given the design that is current now. recreate_design() deletes that design,
    // so a utility made here should be freed before the design is renewed.
    auto* callback = new GANDE_LUZ_UTILITY_CALLBACK(m_design, table);
    // Atoms created by the retimer do not get their constraints loaded; other algorithms keep the
    // callback's default.
    if (algorithm == LUZ_ALGORITHM_RETIMER) callback->set_load_constraints_of_created_atoms(false);
    util->register_callback(callback);
    return util;
}

void GANDE_ENV::free_atom_mod_utility_for_algorithm(LUZ_ATOM_MOD_UTILITY* util)
{
    // Meant for utilities from create_atom_mod_utility_for_algorithm(). The shared one from
    // get_algorithm_independent_amu() must not be passed here, because release() deletes it and it
    // would be freed twice.
    delete util;
}

LUZ_ATOM_MOD_UTILITY* GANDE_ENV::get_algorithm_independent_amu()
{
    // Unlike the per-algorithm utilities, this one gets no callback bound to m_design, and
    // recreate_design() leaves it in place. The pointer returned stays the hub's.
    if (m_algorithm_independent_amu == nullptr) {
        m_algorithm_independent_amu =
            LUZ_ATOM_MOD_MANAGER::get(false)->create_atom_mod_utility(LUZ_ALGORITHM_INDEPENDENT, nullptr);
        m_algorithm_independent_amu->set_report_changes(true);
    }
    return m_algorithm_independent_amu;
}

void GANDE_ENV::recreate_design()
{
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design != 0", GANDE_ENV_SOURCE);
    // The flow library's logic-cell utility serves whichever design is current.
    GANDE_LCELL_ATOM_UTIL* lcell_atom_util = m_design->get_lcell_atom_util();
    // The logic-cell utility was read out first and moves to the new design below, so this delete
    // must not free it.
    delete m_design;
    m_design = nullptr;
    // Must come before the new design is made, so that the design is built over the present chip
    // entry and netlist. The netlist dump is not repeated, because m_chip_db_entry is already set.
    look_up_chip_db_entry();
    delete m_burin_region_list;
    m_burin_region_list = nullptr;
    m_design = new GANDE_DESIGN(this);
    m_design->set_lcell_atom_util(lcell_atom_util);
    // The interface is kept but the list is a new object, so the constraint library has to be told
    // of it again.
    m_burin_region_list = new BOXAL_BURIN_REGION_LIST(m_gande_boxal_interface);
    BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(BOXAL_FLOW_GANDE, m_cmp, m_burin_region_list,
                                                      m_gande_boxal_interface);
    delete m_gande_atom_mod_drc;
    m_gande_atom_mod_drc = nullptr;
    // A second load of the module, released at once: the hub's own load
    // keeps it in the process.
    THR_DRL_HANDLE module = thr_drl_load("db_ksh");
    if (module == nullptr) GANDE_INTERNAL_ERROR(thr_drl_get_error(), GANDE_ENV_SOURCE);
    auto get_manager = reinterpret_cast<KSH_GET_ACTIVE_BOUNDARY_PORT_MANAGER_FN>(
        thr_drl_find_function(module, "ksh_drl_get_active_boundary_port_manager"));
    if (get_manager == nullptr) {
        // The text is copied before the unload, which may change what thr_drl_get_error() reports.
        // The unload comes before the error because the error leaves this function and the extra
        // load would stay behind.
        const std::string error = thr_drl_get_error();
        thr_drl_unload(module);
        GANDE_INTERNAL_ERROR(error, GANDE_ENV_SOURCE);
    }
    // Takes whichever manager is active now, which also replaces one put in by
    // set_boundary_port_manager_for_test().
    m_boundary_port_manager = get_manager();
    thr_drl_unload(module);
    // Made last, so that the gate's constructor finds the new design, region list and manager in
    // the hub.
    m_gande_atom_mod_drc = new GANDE_ATOM_MOD_DRC(this);
}
