/*
 * Answers whether a compile's device has pipelining registers, which locations belong to them and
 * which retimer features are on. The feature questions that take a compile start from the device
 * check and then add a project setting, a configuration switch or a scan of the netlist. The
 * location questions read only element descriptions or the routing graph, whatever the project
 * says. Nothing is kept here between calls.
 */
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_dev_die_info.h"

namespace {

// A missing namespace or a missing option counts as on, so only a stored false turns the retimer
// off.
bool retimer_setting_is_on(const CMP_FACADE* cmp)
{
    const ZAL_NAMESPACE* ns = cmp->get_cap_inst();
    if (ns == nullptr) return true;
    const auto* option = ZAL_DERIVED_OPTION<1, 0>::get_single_option(ns, HEP_DEV_UTPL_UTIL::ULTRA_RETIMER_VARIABLE,
                                                                       true);
    return option == nullptr || option->get_value();
}

} // namespace

bool HEP_DEV_UTPL_UTIL::is_utpl_device(const CMP_FACADE* cmp, bool check_retimer_setting)
{
    if (cmp == nullptr) return false;
    // A part of a family without the trait may still have the registers:
    // its device then carries the trait's number as a device trait.
    DEV_PART_MANAGER parts;
    // The part's device is looked up only when the family lacks the trait, since the family test
    // comes first. Both tests use the number 202, cast to a different enum for each.
    const bool has_registers =
        DEV_FAMILY_MANAGER().test_trait_of(cmp->get_internal_family(),
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(UTPL_FAMILY_TRAIT)) ||
        parts.test_device_trait_of(parts.get_device_of(cmp->get_part()),
                                   static_cast<DEV_DEVICE_TRAIT_ENUM>(UTPL_FAMILY_TRAIT));
    if (!has_registers) return false;
    return !check_retimer_setting || retimer_setting_is_on(cmp);
}

bool HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(const CMP_FACADE* cmp)
{
    return is_utpl_device(cmp, true);
}

bool HEP_DEV_UTPL_UTIL::is_ultra_aware_optimize_timing_enabled()
{
    return cfg_is_on("ultra_aware_optimize_timing", true);
}

bool HEP_DEV_UTPL_UTIL::is_ultra_retimer_debugging_flow_enabled()
{
    return cfg_is_on("ultra_retimer_debugging_flow", false);
}

bool HEP_DEV_UTPL_UTIL::is_ultra_retimer_leapahead_emulate_enabled()
{
    return cfg_is_on("nub_enable_leapahead_emulate", false);
}

int HEP_DEV_UTPL_UTIL::get_ultra_retimer_state()
{
    // Enabled is 0 and disabled is 1, so compare the result with the enumerators; used as a truth
    // value it reads the wrong way round. Neither the device nor the project setting is consulted.
    return is_ultra_aware_optimize_timing_enabled() ? ULTRA_RETIMER_ENABLED : ULTRA_RETIMER_DISABLED;
}

bool HEP_DEV_UTPL_UTIL::is_utpl_lab_gid(const DEV_DIE_INFO* die, unsigned int gid)
{
    const DEV_ELEMENT_DESC* desc = die != nullptr ? die->get_element_desc(gid) : nullptr;
    // The validity test must precede the read; a description without this Boolean counts as no.
    return desc != nullptr && desc->is_valid_bool_enum(UTPL_LAB_ELEMENT_BOOL) &&
           desc->get_bool_data(UTPL_LAB_ELEMENT_BOOL);
}

bool HEP_DEV_UTPL_UTIL::is_utpl_gid(const MOLP_DIE_INFO* die, unsigned int gid)
{
    // Ids that are not routing ids are turned away before the routing graph is asked for an
    // element.
    if (die == nullptr || die->get_route_info() == nullptr || !molp_is_router_id(gid)) return false;
    const MOLP_ROUTE_ELEMENT* element = die->get_route_info()->get_route_element(gid);
    return element != nullptr && static_cast<int>(element->get_element_enum()) == DEV_ELEMENT_LAB_RE;
}

int HEP_DEV_UTPL_UTIL::get_utpl_lab_type(const DEV_DIE_INFO* die, unsigned int gid)
{
    if (die == nullptr) return 0;
    const auto lab_type = [&](unsigned int at) {
        const DEV_ELEMENT_DESC* desc = die->get_element_desc(at);
        return desc != nullptr && desc->is_valid_int_enum(UTPL_LAB_TYPE_ELEMENT_INT)
                   ? desc->get_int_data(UTPL_LAB_TYPE_ELEMENT_INT)
                   : 0;
    };
    // Zero stands for "no type", so a description that stores 0 is treated like one without the
    // integer. A location without a type inside a block of type 2 therefore gives 2.
    const int own = lab_type(gid);
    if (own != 0) return own;
    int block = -1;
    // A location that is its own top-level block has already given 0, so asking again is
    // pointless. The sign is tested before the cast, which would turn a negative id into a huge
    // gid.
    if (!die->get_int_data(gid, MOLP_DIE_INT_TOP_LEVEL_BLOCK, &block) || block < 0 ||
        static_cast<unsigned int>(block) == gid)
        return 0;
    return lab_type(static_cast<unsigned int>(block));
}

bool HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST*)
{
    return is_utpl_device(cmp, false) && cfg_is_on("utpl_depopulation", true);
}

bool HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled_by_instance(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist)
{
    if (!is_utpl_device(cmp, false) || netlist == nullptr) return false;
    constexpr int FORCE_DEPOPULATION_VARIABLE = 1121;
    constexpr int ULTRA_REGISTER_VARIABLE = 1119;
    // The scan covers the whole hierarchy and stops at the first register that qualifies.
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff()) continue;
        // The assignments are looked up under the name of the register's output term, not of the
        // atom; a register without such a term or name is skipped.
        const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
        const ZAL_INSTANCE_NAME* name = q != nullptr ? q->get_instance_name() : nullptr;
        if (name == nullptr) continue;
        const auto* option =
            ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(name, FORCE_DEPOPULATION_VARIABLE, true);
        // Either assignment is enough: a register with another value for 1121 still counts if its
        // 1119 is 399.
        if (option != nullptr && (option->get_value() == 2 || option->get_value() == 400)) return true;
        const auto* ultra =
            ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(name, ULTRA_REGISTER_VARIABLE, true);
        if (ultra != nullptr && ultra->get_value() == 399) return true;
    }
    return false;
}

bool HEP_DEV_UTPL_UTIL::is_rfpar_enabled(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST*)
{
    return is_utpl_device(cmp, false) && cfg_is_on("utpl_rfpar", false);
}

bool HEP_DEV_UTPL_UTIL::is_early_retiming_enabled(const CMP_FACADE* cmp)
{
    // Unlike depopulation, this goes through the project setting, so a stored false for 1123
    // disables it even when the switch is on.
    return is_ultra_retimer_enabled(cmp) && cfg_is_on("utpl_early_retiming", true);
}
