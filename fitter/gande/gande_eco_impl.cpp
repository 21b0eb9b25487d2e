/*
 * Decides at construction whether this is a change-order compile on a supporting family, then
 * serves the steps around the fit from the flags it stored. The constructor caches the
 * environment's objects, reads the debug switch, tests the family and only then runs
 * initialization, which hands the skip decision to the compile facade. eco_preparation walks the
 * post-fit PLLs and records the outcome for is_eco_initial_check_ok; post_vpr_eco_checks later
 * clears the skip mark in the netlist. Both steps expect running_eco_is_valid to hold.
 */
#include "fitter/gande/gande_eco_impl.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_qzv_pll.h"
#include "db_hep/hep_pll_computation_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_rifka/rifka_database_interface_helper.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_manager.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cstdarg>
#include <memory>

namespace {

constexpr const char* GANDE_ECO_IMPL_SOURCE = "fitter/gande/gande_eco";
constexpr int GANDE_ECO_IMPL_VARIABLE_FAMILY = 355;
constexpr int TRAIT_SUPPORTS_ECO = 59;
// Families whose PLLs need no check before a change-order fit.
constexpr int FAMILIES_WITHOUT_PLL_CHECK[] = {9, 44, 56, 62};

} // namespace

GANDE_ECO_IMPL::GANDE_ECO_IMPL(GANDE_ENV* env) : m_env(env), m_msgr(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_ECO_IMPL_SOURCE);
    // Each pointer is checked before the next lookup goes through it: the netlist comes from the
    // chip entry, the option namespace from the compile facade.
    m_incremental_utility = m_env->get_netlist_reuse_utility();
    if (m_incremental_utility == nullptr) GANDE_INTERNAL_ERROR("m_incremental_utility != 0", GANDE_ECO_IMPL_SOURCE);
    m_cmp = m_env->get_cmp();
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != NULL", GANDE_ECO_IMPL_SOURCE);
    m_chip_db_entry = m_env->get_chip_db_entry();
    if (m_chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("m_chip_db_entry != NULL", GANDE_ECO_IMPL_SOURCE);
    m_atom_netlist = m_chip_db_entry->get_atom_netlist();
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist != NULL", GANDE_ECO_IMPL_SOURCE);
    m_cmp_action_pt = m_cmp->get_cap_inst();
    if (m_cmp_action_pt == nullptr) GANDE_INTERNAL_ERROR("m_cmp_action_pt != NULL", GANDE_ECO_IMPL_SOURCE);
    cfg_settings_on_ini_variables();
    // The support flag must be set before initialization, which raises an internal error without
    // it. On an unsupported family m_is_eco_compile stays false whatever the facade reports, so
    // eco_skip_vpr answers false too.
    set_is_device_family_supported();
    if (m_is_device_family_supported) initialization();
}

void GANDE_ECO_IMPL::cfg_settings_on_ini_variables() { m_is_debug_msg = cfg_is_on("fitter_eco_debug_msg", false); }

// Looks the family option's text up in the device enum table and tests the trait for that family.
// The ini override is read only when the trait test fails.
void GANDE_ECO_IMPL::set_is_device_family_supported()
{
    const auto* family_opt =
        ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_STRING, 0>::get_single_option(m_cmp_action_pt, GANDE_ECO_IMPL_VARIABLE_FAMILY, true);
    if (family_opt == nullptr) GANDE_INTERNAL_ERROR("family_opt != 0", GANDE_ECO_IMPL_SOURCE);
    const int family = dev_enum_table(DEV_ENUM_FAMILY).find(family_opt->get_value());
    // A name the table does not know leaves the flag false, and the override is not consulted.
    if (family < 0) return;
    m_is_device_family_supported =
        DEV_FAMILY_MANAGER().test_trait_of(static_cast<DEV_FAMILY_ENUM>(family),
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(TRAIT_SUPPORTS_ECO)) ||
        cfg_is_on("has_fitter_eco_support_override", false);
}

void GANDE_ECO_IMPL::initialization()
{
    if (!m_is_device_family_supported) GANDE_INTERNAL_ERROR("m_is_device_family_supported", GANDE_ECO_IMPL_SOURCE);
    m_is_eco_compile = m_cmp->is_eco_compile();
    if (!m_is_eco_compile) return;
    post_gande_message(msg_IGANDE_GANDE_ECO_COMPILATION_ON());
    // m_is_eco_compile is already set at this point, as eco_skip_vpr needs; called earlier it
    // would see false and answer that nothing is skipped.
    m_cmp->set_skip_place_and_route(eco_skip_vpr());
}

bool GANDE_ECO_IMPL::eco_skip_vpr() const
{
    gande_debug_printf("checking eco skip");
    // The order settles conflicts: with both switches on, eco_force_vpr wins and skip stays false;
    // with both off, the netlist mark is read into skip. Outside a change-order compile this
    // initial false is the answer.
    bool skip = false;
    if (m_atom_netlist != nullptr && m_is_eco_compile) {
        // Both switches are read on the first change-order skip question of the process.
        if (GANDE_CONFIG::once("eco_force_vpr", false)) skip = false;
        else if (GANDE_CONFIG::once("eco_skip_vpr", false)) skip = true;
        else m_atom_netlist->get_flag(NETLIST_FLAG_ECO_SKIP_VPR, skip);
    }
    gande_debug_printf("done checking eco skip, %s", skip ? "true" : "false");
    return skip;
}

void GANDE_ECO_IMPL::reload_switches_for_test() { GANDE_CONFIG::reload_for_test(); }

bool GANDE_ECO_IMPL::eco_preparation()
{
    if (!running_eco_is_valid()) GANDE_INTERNAL_ERROR("running_eco_is_valid()", GANDE_ECO_IMPL_SOURCE);
    eco_msg_vdebug("Beginning ECO preparation...");
    const bool ok = check_eco_required_info();
    eco_msg_vdebug("Finished ECO preparation.");
    return ok;
}

// Every PLL the previous fit left (atom bit 46) must still be realisable;
// all are computed, a failing one does not stop the walk.
bool GANDE_ECO_IMPL::check_eco_required_info()
{
    eco_msg_vdebug("Validating ECO required information...");
    if (!running_eco_is_valid()) GANDE_INTERNAL_ERROR("this->running_eco_is_valid()", GANDE_ECO_IMPL_SOURCE);
    // Starts true, so a netlist without any post-fit PLL passes.
    bool result = true;
    const DEV_FAMILY_ENUM family = m_cmp->get_family();
    std::unique_ptr<HEP_PLL_COMPUTATION_UTIL> pll_checker;
    std::unique_ptr<HEP_ATOM_QZV_PLL> qzv_pll_checker;
    // At most one checker is made. The support test comes before the exemption list, so a listed
    // family that HEP_PLL_COMPUTATION_UTIL supports is still checked.
    if (HEP_PLL_COMPUTATION_UTIL::is_family_supported(family)) {
        pll_checker = std::make_unique<HEP_PLL_COMPUTATION_UTIL>(m_env->get_internal_family_code());
        if (pll_checker == nullptr) GANDE_INTERNAL_ERROR("pll_checker", GANDE_ECO_IMPL_SOURCE);
        pll_checker->set_is_force_user_counter_order_for_all_plls(true);
    } else if (std::count(std::begin(FAMILIES_WITHOUT_PLL_CHECK), std::end(FAMILIES_WITHOUT_PLL_CHECK),
                          static_cast<int>(family)) != 0) {
        // The early return has to store the flag itself, since the assignment after the walk is
        // not reached.
        m_is_eco_initial_check_ok = true;
        eco_msg_vdebug("End of validating ECO required information...");
        return true;
    } else {
        qzv_pll_checker =
            std::make_unique<HEP_ATOM_QZV_PLL>(MEM_MANAGER::get_default_segment(), m_env->get_internal_family_code());
        if (qzv_pll_checker == nullptr) GANDE_INTERNAL_ERROR("qzv_pll_checker", GANDE_ECO_IMPL_SOURCE);
    }
    const RIFKA_DATABASE_INTERFACE_HELPER database;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // bit_is_legal comes first, so the bit is tested only on atoms for which it is legal.
        if (!atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) || !atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM) ||
            !atom->is_pll())
            continue;
        // The non-null pointer tells which checker was made above. The call is a statement of its
        // own so that the && below cannot skip it after a failure: outcomes true, false, true take
        // three calls and end in false.
        const bool realisable = pll_checker != nullptr ? pll_checker->calculate_real_parameters(atom, &database, false)
                                                       : qzv_pll_checker->calculate_real_parameters(atom, device, 2, 0);
        result = result && realisable;
    }
    m_is_eco_initial_check_ok = result;
    eco_msg_vdebug("End of validating ECO required information...");
    return result;
}

bool GANDE_ECO_IMPL::post_vpr_eco_checks()
{
    if (!running_eco_is_valid()) GANDE_INTERNAL_ERROR("running_eco_is_valid()", GANDE_ECO_IMPL_SOURCE);
    eco_msg_vdebug("Post-place and route ECO checks...");
    gande_debug_printf("resetting eco_skip_vpr flag");
    // With both switches off, a later eco_skip_vpr reads this cleared mark. The value handed to
    // the compile facade at construction is not touched here.
    m_atom_netlist->set_flag(NETLIST_FLAG_ECO_SKIP_VPR, false);
    eco_msg_vdebug("End of post-place and route ECO checks...");
    return true;
}

// One message passes through the messenger per call; the clear after the post leaves it empty for
// the next one.
void GANDE_ECO_IMPL::post_gande_message(MSG_POST* msg)
{
    m_msgr.add_msg(msg, nullptr, nullptr);
    m_msgr.post();
    m_msgr.clear();
}

void GANDE_ECO_IMPL::eco_msg_vdebug(const char* format, ...) const
{
    // Leaves before va_start, so this path needs no va_end.
    if (!m_is_debug_msg) return;
    va_list args;
    va_start(args, format);
    gande_debug_vprintf_with_prefix("GANDE_ECO", format, args);
    va_end(args);
}
