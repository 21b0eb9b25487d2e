#include "fitter/gande/gande_incremental_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_incremental_pin_queries.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_kwf/kwf_wrapper.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

GANDE_INCREMENTAL_UTILITY::GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_incremental_utility");
}

GANDE_INCREMENTAL_UTILITY::~GANDE_INCREMENTAL_UTILITY() = default;

bool GANDE_INCREMENTAL_UTILITY::using_post_fit_netlists() const
{
    return m_env->is_castweld_compile_using_post_fit_netlist();
}

std::string GANDE_INCREMENTAL_UTILITY::is_pin_needed_for_programming(const DEV_PAD* pad) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    bool trait_24 = false;
    bool trait_25 = false;
    if (device != nullptr) {
        const DEV_PART_MANAGER parts;
        trait_24 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(24));
        trait_25 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(25));
    }
    return gande_pin_needed_for_programming(m_env->get_chip_db_entry(), pad, trait_24, trait_25);
}

bool GANDE_INCREMENTAL_UTILITY::is_hssi_pin(const KRB_ATOM_NODE* atom) const
{
    return gande_is_hssi_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::is_differential_neg_pin(const KRB_ATOM_NODE* atom) const
{
    return gande_is_differential_neg_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm) const
{
    return gande_does_oterm_feed_pll(oterm);
}

bool GANDE_INCREMENTAL_UTILITY::is_atom_fed_by_pll(const KRB_ATOM_NODE* atom) const
{
    return gande_is_atom_fed_by_pll(atom);
}

void GANDE_INCREMENTAL_UTILITY::show_locked_nodes(bool fit_succeeded, bool /*keep_hidden*/)
{
    if (fit_succeeded) return;
    if (const GANDE_FAMILY_EXPERT* family = GANDE_ENV::get_family_expert()) family->postfit_ram_processing();
}

bool GANDE_INCREMENTAL_UTILITY::re_to_kwf()
{
    static const char* const SOURCE = "fitter/gande/gande_incremental_utility";
    gande_debug_printf("Incremental Flow: Creating KWF from RE net");
    KRB_ATOM_NETLIST* netlist = m_env != nullptr ? m_env->get_atom_netlist() : nullptr;
    KWF_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    int count = 0;
    if (wrapper != nullptr) {
        count = wrapper->get_num_nets();
    } else {
        KRB_CHIP_DB_ENTRY* chip = m_env != nullptr ? m_env->get_chip_db_entry() : nullptr;
        const KRB_RE_NETLIST* re_netlist = chip != nullptr ? chip->get_re_netlist() : nullptr;
        if (re_netlist != nullptr && re_netlist->has_nodes()) {
            const CMP_FACADE* cmp = m_env->get_cmp();
            if (cmp == nullptr) GANDE_INTERNAL_ERROR("facade", SOURCE);
            if (!cmp->is_eco_compile() && !cmp->is_fast_recompile())
                GANDE_INTERNAL_ERROR("Non-ECO flow with RE netlist in pre-fitter!", SOURCE);
            wrapper = kwf_drl_kwf_wrapper_factory();
            count = wrapper->build_from_re_netlist(netlist, re_netlist, 3, 2) ? wrapper->get_num_nets() : 0;
        }
    }
    m_has_routing_constraints = count != 0;
    if (count == 0) {
        if (wrapper != nullptr) kwf_drl_kwf_wrapper_delete(wrapper);
        return false;
    }
    gande_debug_printf("KWF: Preserving routing for %d nets...", count);
    if (cfg_is_on("wik_debug_ini", false)) wrapper->write_text_file("wik_routing_constraints.kwf", true, netlist);
    return true;
}

bool GANDE_INCREMENTAL_UTILITY::process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed,
                                                                                   bool* periphery_changed)
{
    return GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(netlist_changed, periphery_changed);
}

void GANDE_INCREMENTAL_UTILITY::set_has_unrouted_postfit_wavetrap_connections(bool value)
{
    GANDE_GLOR_UTILITY::set_has_unrouted_postfit_wavetrap_connections(value);
}

bool GANDE_INCREMENTAL_UTILITY::has_unrouted_postfit_wavetrap_connections() const
{
    return GANDE_GLOR_UTILITY::has_unrouted_postfit_wavetrap_connections();
}
