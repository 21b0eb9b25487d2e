#include "fitter/gande/gande_incremental_utility_impl.h"

#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_slots.h"
#include "fitter/gande/gande_qm_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_kwf/kwf_wrapper.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"

#include <cstdint>

namespace {

constexpr const char* GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE = "fitter/gande/gande_incremental_utility_impl";
// The map database of the compile (KUF_TYPE_MAP).
constexpr int KUF_TYPE_MAP = 1;

} // namespace

GANDE_INCREMENTAL_UTILITY_IMPL::GANDE_INCREMENTAL_UTILITY_IMPL(GANDE_ENV* env) : m_env(env)
{
    gande_debug_printf("Initialising gande incremental utility");
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != NULL", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    m_chip_db_entry = m_env->get_chip_db_entry();
    if (m_chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("m_chip_db_entry != NULL", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    m_atom_netlist = m_chip_db_entry->get_atom_netlist();
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist != NULL", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    m_cmp = m_env->get_cmp();
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != NULL", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    m_design = m_env->get_design();
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design != 0", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    set_flow_attributes();
}

GANDE_INCREMENTAL_UTILITY_IMPL::~GANDE_INCREMENTAL_UTILITY_IMPL()
{
    gande_debug_printf("~GANDE_INCREMENTAL_UTILITY_IMPL()");
    if (KWF_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr()) kwf_drl_kwf_wrapper_delete(wrapper);
    m_wud.reset();
    m_qm.reset();
    m_empty.reset();
    m_connection_info.reset();
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_flow_attributes()
{
    if ((m_cmp->is_eco_compile() || m_cmp->is_fast_recompile()) && !cfg_is_on("netsounder_use_post_syn_netlist", false))
        m_using_post_fit_netlists = true;
    else
        m_using_post_fit_netlists = m_cmp->is_castweld_compile_using_post_fit_netlist();
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_preservation_utility(std::unique_ptr<GANDE_WUD_UTILITY> utility)
{
    m_wud = std::move(utility);
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_quickmend_utility(std::unique_ptr<GANDE_QM_SLOT_UTILITY> utility)
{
    m_qm = std::move(utility);
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_empty_utility(std::unique_ptr<GANDE_EMPTY_UTILITY> utility)
{
    m_empty = std::move(utility);
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::re_to_kwf()
{
    gande_debug_printf("Incremental Flow: Creating KWF from RE net");
    KWF_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    int count = 0;
    if (wrapper != nullptr) {
        count = wrapper->get_num_nets();
    } else {
        const KRB_RE_NETLIST* re_netlist = m_chip_db_entry->get_re_netlist();
        if (re_netlist != nullptr && re_netlist->has_nodes()) {
            // Routing is kept from a fast fit or from a compile of the
            // post-fit netlist only.
            if (!m_cmp->is_eco_compile() && !m_cmp->is_fast_recompile() &&
                !m_cmp->is_castweld_compile_using_post_fit_netlist())
                GANDE_INTERNAL_ERROR("Non-ECO flow with RE netlist in pre-fitter!", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
            wrapper = kwf_drl_kwf_wrapper_factory();
            count = wrapper->build_from_re_netlist(m_atom_netlist, re_netlist, 3, 2) ? wrapper->get_num_nets() : 0;
        }
    }
    m_has_routing_constraints = count != 0;
    if (count == 0) {
        if (wrapper != nullptr) kwf_drl_kwf_wrapper_delete(wrapper);
        return false;
    }
    gande_debug_printf("KWF: Preserving routing for %d nets...", count);
    if (cfg_is_on("wik_debug_ini", false)) wrapper->write_text_file("wik_routing_constraints.kwf", true, m_atom_netlist);
    return true;
}

void GANDE_INCREMENTAL_UTILITY_IMPL::clear_re_network(bool keep_placements)
{
    gande_debug_printf("Clearing previous RE network and atom locations.");
    // The routing-element netlist holds the only tie between atoms and
    // routing elements: clearing it detaches every atom.
    if (KRB_RE_NETLIST* re_netlist = m_chip_db_entry->get_re_netlist()) re_netlist->clear_all_data();
    if (keep_placements) return;
    for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr && !atom->is_box()) m_env->get_device()->clear_atom_location(atom->get_id());
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_constrained_route_stats(int nets, int constrained_nets)
{
    m_num_nets = nets;
    m_num_constrained_nets = constrained_nets;
    if (JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report()) report->add_route_stats(constrained_nets, nets);
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_partition_constrained_route_stats(int nets, int constrained_nets,
                                                                           int* partition_nets,
                                                                           int* partition_constrained_nets)
{
    if (JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report())
        report->add_partition_route_stats(nets, constrained_nets, partition_nets, partition_constrained_nets);
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::should_run_incremental_dat() const
{
    const int threshold = cfg_get_int_value("gande_wud_idat", 90);
    if (m_num_nets < 0) GANDE_INTERNAL_ERROR("m_num_nets >= 0", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    if (m_num_constrained_nets < 0)
        GANDE_INTERNAL_ERROR("m_num_constrained_nets >= 0", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    // In 64 bits: the percentage of a count past 21 million overflows 32.
    const std::int64_t percent = std::int64_t(m_num_constrained_nets) * 100 / (std::int64_t(m_num_nets) + 1);
    const bool answer = percent > threshold;
    gande_debug_printf("should_run_incremental_dat(%d): %d / %d: %d", threshold, m_num_constrained_nets, m_num_nets,
                       answer ? 1 : 0);
    return answer;
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::load_previous_compilation_connection_info()
{
    m_connection_info.reset(LUZ_ATOM_MOD_MANAGER::create_from_disk(KUF_TYPE_MAP));
    return m_connection_info != nullptr;
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_connection_info(std::unique_ptr<LUZ_ATOM_MOD_MANAGER> info)
{
    m_connection_info = std::move(info);
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::have_previous_compilation_connection_info() const
{
    return m_connection_info != nullptr && m_connection_info->has_connection_info();
}

LUZ_ITERM_INFO* GANDE_INCREMENTAL_UTILITY_IMPL::get_previous_compilation_connection_info(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    return m_connection_info != nullptr ? m_connection_info->get_iterm_info(iterm) : nullptr;
}

int GANDE_INCREMENTAL_UTILITY_IMPL::get_previous_compilation_slack(const KRB_ATOM_ITERM* iterm, bool second)
{
    const LUZ_ITERM_INFO* info = get_previous_compilation_connection_info(iterm);
    if (info == nullptr) return NO_SLACK;
    return second ? info->hold_slack : info->setup_slack;
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::load_gids_from_previous_compilation(std::unordered_map<std::string, unsigned>& gids)
{
    GEN_PROFILER bin("GANDE", "load_gids_from_previous_compilation");
    gids.clear();
    // A quickmend recompile takes the previous compile's ids from its request.
    if (GANDE_QM_UTILITY::is_tov_qm_flow()) {
        VEK_HASH_LITE<std::string, unsigned> previous;
        GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(previous);
        for (const auto& [name, gid] : previous) gids.emplace(name, gid);
        return true;
    }
    if (!cfg_is_on("gande_wud_soft_constraints", true)) {
        gande_debug_printf("load_gids_from_previous_compilation(): disabled via INI");
        return false;
    }
    if (m_env->get_boundary_port_manager() == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KSH");
        return false;
    }
    if (m_wud == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no WUD_UTIL");
        return false;
    }
    if (m_wud->get_map_kwf() == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KWF");
        return false;
    }
    gande_debug_printf("load_gids_from_previous_compilation(): no KWF_MAP");
    return false;
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node)
{
    if (node == nullptr || !node->is_modifiable()) return false;
    if (m_qm != nullptr && m_qm->is_recompile_flow() && !m_qm->allowed_to_optimize_delay_chain(node)) return false;
    return m_env->get_atom_mod_drc()->atom_mod_allowed_for_operation(node->get_id(), LUZ_ATOM_MOD_OP_DELAY_CHAIN);
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::any_optimizable_delay_chains()
{
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    int count = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr || !atom->is_modifiable()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm == nullptr) continue;
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr) continue;
            const KRB_ATOM_NODE* src_node = source->get_node();
            if (src_node == nullptr) GANDE_INTERNAL_ERROR("src_node", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
            if (!atom->is_peripheral() && !src_node->is_peripheral()) continue;
            if (src_node->is_peripheral() && !src_node->is_modifiable()) continue;
            if (!allowed_to_optimize_delay_chain(atom)) continue;
            if (count < LISTED_DELAY_CHAINS)
                gande_debug_printf("Modifiable delay chain for iterm on node %d (%s)", atom->get_id(),
                                   atom->get_string_hpath().c_str());
            ++count;
        }
    }
    gande_debug_printf("INCREMENTAL: Found %d modifiable delay chains", count);
    return count > 0;
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::has_recompile_already_met_timing_goal(bool flag) const
{
    bool answer = false;
    if (GANDE_QM_UTILITY::is_tov_qm_flow()) {
        // A placement or hold fix-up recompile after routing.
        if (QUICKMEND_OP::is_recompile_place_fixup_flow() || QUICKMEND_OP::is_recompile_place_fixup_bsyn() ||
            QUICKMEND_OP::is_recompile_hold_fixup_flow()) {
            answer = cfg_is_on("gande_qm_prf_do_not_assume_timing_met", !QUICKMEND_OP::is_recompile_place_fixup_flow());
        } else {
            answer = true;
            gen_hack_warning(GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE, __LINE__, "fitter", 0,
                             "Implement an actual timing based check for TOV + QM to skip post-route ops (for 15.0 "
                             "TBORROW is part of --route stage)");
        }
    }
    if (m_qm != nullptr) answer = m_qm->has_recompile_already_met_timing_goal(flag, answer);
    gande_debug_printf("qm_timing_met=%d", answer ? 1 : 0);
    return answer;
}
