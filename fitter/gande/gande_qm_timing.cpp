// GANDE_QM_UTILITY, the timing side: what a compile saves for the next
// quickmend recompile (worst setup slack per clock domain; slacks, slack
// ratio and delay budgets per connection) and whether a recompile already
// meets its timing goal measured against that.
#include "fitter/gande/gande_qm_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_msg/msg_kinds.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"

#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <climits>
#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr const char* QM_TIMING_SOURCE = "fitter/gande/gande_qm_utility";
// Slack values that carry no slack: missing, and never measured.
constexpr int QM_TIMING_MISSING_SLACK = -2147483647; // 0x80000001
constexpr int QM_TIMING_UNMEASURED_SLACK = INT_MAX;  // 0x7FFFFFFF
// The slow corner, and the default model request of the facade.
constexpr dat_timing_models QM_TIMING_SLOW_CORNER = DAT_SLOW_MODEL;
constexpr dat_timing_models QM_TIMING_DEFAULT_MODEL = static_cast<dat_timing_models>(5);

// Both markers sit at the ends of the int range, so if let through they would look like the worst
// or the best slack of the design. Ordinary negative slacks such as -250 are valid and must pass.
bool qm_slack_is_valid(int slack) { return slack != QM_TIMING_MISSING_SLACK && slack != QM_TIMING_UNMEASURED_SLACK; }

// The port type a connection is timed under: the terminal's usage, its own
// type when it has none.
DB_INPUT_PORT_TYPE qm_port_type_of(const KRB_ATOM_ITERM* iterm)
{
    // The slack queries and the debug lines all take the port type from here, so a connection is
    // looked up and reported under one and the same type.
    const DB_INPUT_PORT_TYPE usage = iterm->get_any_usage_as();
    return usage != DB_MAX_INPUT_PORT_TYPE ? usage : iterm->get_port_type();
}

// The cached table is filled and searched with this key, so both sides must build it here. Name
// "clk" with type 1 gives "clk-1".
std::string qm_domain_key(const std::string& name, int type)
{
    return name + "-" + std::to_string(type);
}

// The record of a terminal, made with the defaults and handed to the
// manager when it has none.
LUZ_ITERM_INFO* qm_record_of(LUZ_ATOM_MOD_MANAGER* manager, const KRB_ATOM_ITERM* iterm)
{
    LUZ_ITERM_INFO* record = manager->get_iterm_info(iterm);
    if (record == nullptr) {
        // The temporary record is gone at the end of this statement, so the manager is asked again
        // for a pointer to the record it holds itself.
        manager->set_iterm_info(iterm, LUZ_ITERM_INFO());
        record = manager->get_iterm_info(iterm);
    }
    // Callers write through the returned pointer without testing it, so a manager that still has
    // no record has to be caught here.
    if (record == nullptr) GANDE_INTERNAL_ERROR("a", QM_TIMING_SOURCE);
    return record;
}

// Takes slacks, ratios and budgets alike as a double. %g prints six significant digits, so a slack
// of -1234567 appears as -1.23457e+06 and is not exact in the log.
void qm_debug_record(bool debug, const char* what, const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm,
                     double value)
{
    if (!debug) return;
    gande_debug_printf("QM: %s of atom %d port %d literal %u = %g", what, atom->get_id(),
                       static_cast<int>(qm_port_type_of(iterm)), iterm->get_literal_index(), value);
}

} // namespace

// Shared by all objects of the class, which is also why the const goal check can set it. The first
// check arms it and the constructor disarms it for the next compile.
bool GANDE_QM_UTILITY::s_goal_check_armed = false;

// ---- delay budgets ----------------------------------------------------------------------

void GANDE_QM_UTILITY::save_connection_delay_budgets(KRB_ATOM_ITERM* iterm, float min_budget, float max_budget)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", QM_TIMING_SOURCE);
    // The budgets wait in these maps, keyed by the terminal's address, until
    // save_extra_fitter_timing_info copies them into the connection records. Nothing reaches the
    // records or the disk here.
    m_min_delay_budgets.insert(iterm, min_budget);
    m_max_delay_budgets.insert(iterm, max_budget);
}

void GANDE_QM_UTILITY::clear_saved_connection_delay_budgets()
{
    // The two maps are emptied together, so a terminal cannot keep a minimum from one round beside
    // a maximum from another.
    m_min_delay_budgets.clear();
    m_max_delay_budgets.clear();
}

// ---- the timing goal --------------------------------------------------------------------

bool GANDE_QM_UTILITY::has_recompile_already_met_timing_goal(bool first_check) const
{
    // A compile that is not a recompile has no earlier result to match, so the answer is false,
    // not a goal trivially met.
    if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled()) return false;
    // Later checks answer false until a first check has been made. Arming happens before the MUV
    // test below, so a first check made with MUV off still arms them.
    if (first_check)
        s_goal_check_armed = true;
    else if (!s_goal_check_armed)
        return false;
    // With MUV off there is no slack to measure, and the goal counts as met.
    if (!m_env->muv_is_on()) return true;
    GEN_PROFILER bin("GANDE", "GANDE_QM_UTILITY::has_recompile_already_met_timing_goal", "Quickmend");
    bool met = false;
    // The first check runs its own analysis. Later checks read the domain slacks of whichever
    // analysis ran last, so the caller must have an up-to-date one in place.
    if (first_check) {
        if (!perform_unfiltered_setup_timing_analysis_at_slow_corner(false))
            GANDE_INTERNAL_ERROR("timing_analysis_ok", QM_TIMING_SOURCE);
        // Either test is enough. The domain comparison runs only when the first test fails, that
        // is, when a changed connection has a slack ratio below the threshold.
        met = check_is_design_change_near_critical() || check_is_per_domain_wc_slack_preserved();
    } else {
        met = check_is_per_domain_wc_slack_preserved();
    }
    gande_debug_printf("QM has%s met timing goal!", met ? "" : " NOT");
    return met;
}

// Returns true when the change stays clear of the critical connections: the smallest slack ratio
// among the affected atoms' inputs must reach the threshold. It reads the slacks of the last
// analysis and runs none itself.
bool GANDE_QM_UTILITY::check_is_design_change_near_critical() const
{
    // The setting is a percentage, so the default 20 becomes 0.20. Ratios of 0.35 and 0.18 give a
    // smallest of 0.18 and the test fails, while 0.35 alone passes.
    const float threshold = static_cast<float>(cfg_get_int_value("qm_router_slack_ratio_threshold", 20)) / 100.0f;
    gande_debug_printf("QM design change affects %u atoms", m_atoms_with_connections_to_changed_logic.size());
    GANDE_MUV_UTILITY* muv = m_env->get_muv_utility_ptr();
    // Without the utility no ratio can be read. False makes the caller fall back on the per-domain
    // comparison.
    if (muv == nullptr) return false;
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_TIMING_SOURCE);
    // Starting at 1.0 means that a change with no affected atom, or with no connection that has a
    // slack, passes at any threshold up to 100 percent.
    float smallest = 1.0f;
    unsigned num_connections = 0;
    unsigned num_with_slack = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr || !m_atoms_with_connections_to_changed_logic.contains(atom->get_id())) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            // A terminal without a driver is no timed connection, so it is left out of the counts
            // as well.
            if (iterm == nullptr || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr) continue;
            ++num_connections;
            const DB_INPUT_PORT_TYPE type = qm_port_type_of(iterm);
            const auto index = static_cast<unsigned short>(iterm->get_literal_index());
            // The ratio is read only for a connection with a real slack, so an unmeasured one
            // cannot pull the minimum down.
            if (!qm_slack_is_valid(muv->get_slack_of_connection(atom, type, index))) continue;
            ++num_with_slack;
            const float ratio = static_cast<float>(muv->get_slack_ratio_of_connection(atom, type, index));
            if (ratio < smallest) smallest = ratio;
        }
    }
    gande_debug_printf("QM near-critical check: %u connections, %u with slack, smallest slack ratio %g", num_connections,
                       num_with_slack, static_cast<double>(smallest));
    return smallest >= threshold;
}

// Compares each failing clock domain with the worst slack stored by the base compile. Whatever
// prevents the comparison, be it a filtered analysis, no current slacks or no stored ones, gives
// false, so the goal is not taken as met without evidence.
bool GANDE_QM_UTILITY::check_is_per_domain_wc_slack_preserved() const
{
    const int tolerance = cfg_get_int_value("qm_setup_tolerance", 10);
    gande_debug_printf("check_per_domain_wc_slack() using tolerance %d", tolerance);
    const MUV_ACCESSORIES* accessories = muv_get_accessories();
    if (accessories == nullptr) GANDE_INTERNAL_ERROR("stdc", QM_TIMING_SOURCE);
    // A filtered analysis need not have covered every node, so its worst slacks do not speak for a
    // whole domain.
    if (cfg_is_on("gande_qm_disable_wc_slack_check_if_filtere_used", true) &&
        accessories->node_filter_was_used_for_last_analysis()) {
        gande_debug_printf("check_per_domain_wc_slack() skipped since MUV filter was used!");
        return false;
    }
    const std::vector<MUV_DOMAIN_SLACK>* current = accessories->get_domain_slacks();
    if (current == nullptr) {
        gande_debug_printf("QM: No per-domain timing info?!");
        return false;
    }
    const JEX_QM_FITTER_DATA* fitter_data = JEX_QM_STATE_MANAGER::fitter_data();
    if (fitter_data == nullptr) GANDE_INTERNAL_ERROR("fitter_data", QM_TIMING_SOURCE);
    const std::vector<JEX_QM_DOMAIN_DATA>& cached = fitter_data->domain_data;
    gande_debug_printf("Found cached timing info for %u domains", static_cast<unsigned>(cached.size()));
    if (cached.empty()) {
        gande_debug_printf("QM: No cached per-domain timing info from base compile!");
        return false;
    }
    VEK_HASH_LITE<std::string, int> cached_slacks;
    for (const JEX_QM_DOMAIN_DATA& record : cached) cached_slacks.insert(qm_domain_key(record.name, record.type), record.wc_slack);

    std::set<std::string> seen;
    for (const MUV_DOMAIN_SLACK& domain : *current) {
        // Missing slacks are dropped before the name is noted as seen, so a later record of the
        // same domain with a real slack still gets its turn. The saving loop picks its records by
        // the same rule.
        if (domain.wc_slack == QM_TIMING_MISSING_SLACK) continue;
        if (!seen.insert(domain.name).second) continue;
        // A domain with zero or positive slack meets timing whatever the base compile had, so only
        // negative slacks need a stored value to compare with.
        if (domain.wc_slack >= 0 || domain.name == "n/a") continue;
        const std::string key = qm_domain_key(domain.name, domain.type);
        const auto found = cached_slacks.find(key);
        // A failing domain the base compile did not store has nothing to excuse it, so one such
        // domain decides the answer.
        if (found == cached_slacks.end()) {
            gande_debug_printf("Found new failing domain %s: now=%d; prev=MISSING", key.c_str(), domain.wc_slack);
            return false;
        }
        const int previous = found->second;
        // In 64 bits: a previous slack near INT_MIN less the tolerance.
        const long long limit = static_cast<long long>(previous) - tolerance;
        // With a stored slack of -100 and tolerance 10 the limit is -110: -105 and -110 pass, -111
        // fails. A domain that had 50 has the limit 40, so any negative slack there fails.
        if (domain.wc_slack < limit) {
            gande_debug_printf("Found new failing domain %s: now=%d; prev=%lld (%d - %d)", key.c_str(), domain.wc_slack,
                               limit, previous, tolerance);
            return false;
        }
        gande_debug_printf("Found satisfied domain %s: now=%d; prev=%lld (%d - %d)", key.c_str(), domain.wc_slack, limit,
                           previous, tolerance);
    }
    // Also reached when no domain fails at all, including when the current list is empty.
    return true;
}

// Puts the analysis into a known state (node filter, slow model, taint marks) and then runs it.
// False means that there was nothing to analyse and that none of this state was touched. The flag
// goes unchanged to perform_timing_analysis.
bool GANDE_QM_UTILITY::perform_unfiltered_setup_timing_analysis_at_slow_corner(bool flag) const
{
    GANDE_MUV_UTILITY* muv = nullptr;
    // The forced variant asks for a utility that must reflect the netlist. Normally the one
    // already present is taken as it is, and it may be null.
    if (cfg_is_on("qm_force_rerun_dat", false))
        muv = m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                           QM_TIMING_DEFAULT_MODEL, false, false, false, true, nullptr, false,
                                                           false);
    else
        muv = m_env->get_muv_utility_ptr();
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist_if_initialized();
    if (muv == nullptr || netlist == nullptr) {
        gande_debug_printf("No timing information to save!");
        return false;
    }
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    if (accessories == nullptr) GANDE_INTERNAL_ERROR("stdc", QM_TIMING_SOURCE);
    // A filter left by an earlier analysis would limit the slacks to part of the design, so it is
    // removed before the final analysis.
    if (cfg_is_on("gande_reset_filter_for_final_slacks", true)) {
        if (cfg_is_on("gande_force_filter_for_final_slacks", false)) {
            // This variant keeps a filter in use but lists every live node in it. Ids may have
            // gaps, so empty slots are left out.
            const ROZ_NETLIST* view = accessories->get_roz_netlist();
            if (view == nullptr) GANDE_INTERNAL_ERROR("roz", QM_TIMING_SOURCE);
            std::vector<std::size_t> live;
            for (std::size_t id = 0; id < view->get_num_nodes(); ++id)
                if (view->get_node(id) != nullptr) live.push_back(id);
            accessories->reset_node_filter();
            accessories->set_node_filter(live, true);
        } else {
            accessories->reset_node_filter();
        }
    }
    // The model is switched only when another one is current. It is not switched back here, so
    // callers go on with the slow model.
    const ROZ_TIMING_MODEL* current = netlist->get_corner_manager()->get_current_model();
    if (current == nullptr || current->get_id() != QM_TIMING_SLOW_CORNER)
        GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, QM_TIMING_SLOW_CORNER);
    accessories->prepare_for_analysis();
    // The taint marks are cleared before the utility is declared exact, so the analysis that
    // follows starts without atoms still listed as changed.
    if (MUV_ATOM_NETLIST_TAINT_MANAGER* taint = muv_get_atom_netlist_taint_manager()) {
        taint->clear_tainted_atom_ids();
        taint->indicate_muv_reflects_atom_netlist_exactly();
    }
    // Analysis mode is on just for the duration of the call below and has to be switched off again
    // before returning.
    accessories->set_analysis_mode(true);
    muv->perform_timing_analysis(flag);
    accessories->set_analysis_mode(false);
    return true;
}

// ---- saving for the next compile --------------------------------------------------------

void GANDE_QM_UTILITY::save_extra_fitter_timing_info()
{
    GEN_PROFILER bin("GANDE", "GANDE_QM_UTILITY::save_extra_fitter_timing_info", "Quickmend");
    const bool debug = cfg_is_on("luz_slack_debug", false);
    if (!cfg_is_on("qm_save_extra_fitter_timing_info", true)) {
        gande_debug_printf("QM: save_extra_fitter_timing_info disabled");
        return;
    }
    // By default a recompile stores nothing, which keeps the base compile as the reference. If
    // each recompile replaced it, a tolerance of 10 would add up: -100 would allow -110, and that
    // in turn -120.
    if (!cfg_is_on("qm_save_extra_fitter_timing_info_on_recompiles", false) &&
        JEX_QM_STATE_MANAGER::is_quickmend_enabled()) {
        gande_debug_printf("QM: save_extra_fitter_timing_info disabled for recompiles (always compare to base)");
        return;
    }
    // Slacks of an earlier netlist state would be stored as if they belonged to this one, so stale
    // timing is not saved unless the setting allows it.
    if (!m_env->muv_utility_reflects_atom_netlist_exactly() && !cfg_is_on("gande_qm_update_muv_if_stale", false)) {
        gande_debug_printf("Timing is stale - no timing information to save!");
        return;
    }
    // On failure the method leaves before it changes anything, so domain data and connection
    // records stay as they were.
    if (!perform_unfiltered_setup_timing_analysis_at_slow_corner(cfg_is_on("qm_save_slack_ratios", true))) return;
    GANDE_MUV_UTILITY* muv = m_env->get_muv_utility_ptr();
    if (muv == nullptr) GANDE_INTERNAL_ERROR("muv", QM_TIMING_SOURCE);
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    if (accessories == nullptr) GANDE_INTERNAL_ERROR("stdc", QM_TIMING_SOURCE);

    // Without domain slacks only this part is skipped; the connection records below are still
    // saved.
    if (const std::vector<MUV_DOMAIN_SLACK>* domains = accessories->get_domain_slacks()) {
        JEX_QM_FITTER_DATA* fitter_data = JEX_QM_STATE_MANAGER::fitter_data();
        if (fitter_data == nullptr) GANDE_INTERNAL_ERROR("fitter_data", QM_TIMING_SOURCE);
        std::vector<JEX_QM_DOMAIN_DATA>& stored = fitter_data->domain_data;
        // The list is replaced, not extended, so domains that no longer exist do not linger from
        // an earlier save.
        stored.clear();
        std::set<std::string> names;
        for (const MUV_DOMAIN_SLACK& domain : *domains) {
            gande_debug_printf("QM: domain %s type %d wc_slack %d", domain.name.c_str(), domain.type, domain.wc_slack);
            // The slack is tested first, so a record without one does not use up its name. One
            // entry per domain name is stored.
            if (domain.wc_slack == QM_TIMING_MISSING_SLACK || !names.insert(domain.name).second) continue;
            stored.push_back(JEX_QM_DOMAIN_DATA{domain.name, domain.type, domain.wc_slack});
        }
        gande_debug_printf("Saved timing info for %u domains", static_cast<unsigned>(stored.size()));
        // The check asks after a recompile's goal: a first compile has no
        // goal to meet, and a recompile that misses it is told, not stopped.
        if (cfg_is_on("qm_test_timing_goal_met", false)) {
            if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled()) {
                gande_debug_printf("QM: qm_test_timing_goal_met: not a recompile, no timing goal to check");
            } else if (!has_recompile_already_met_timing_goal(false)) {
                MSG_W msg;
                msg.fill_text("The veltrim.ini switch qm_test_timing_goal_met=on: the recompile has not met the "
                              "timing goal of the compile it recompiles");
                msg.post();
            }
        }
    }

    // Without a manager there is nowhere to keep connection records, so the disk write at the end
    // is skipped too. The domain data above is already stored by then.
    LUZ_ATOM_MOD_MANAGER* manager = HEP_UTIL::get_atom_mod_manager();
    if (manager == nullptr) return;
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    // Every connection with a driver and a valid slack of the last analysis.
    auto for_each_timed_connection = [&](auto&& visit) {
        // Tested inside the walk, so a null netlist matters only when one of the slack settings is
        // on.
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_TIMING_SOURCE);
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (atom == nullptr) continue;
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                if (iterm == nullptr || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr) continue;
                const DB_INPUT_PORT_TYPE type = qm_port_type_of(iterm);
                const auto index = static_cast<unsigned short>(iterm->get_literal_index());
                // The slack comes from whichever analysis ran last, so the same walk serves setup
                // and hold. The setup pass must therefore come before the hold analysis is
                // started.
                const int slack = muv->get_slack_of_connection(atom, type, index);
                if (qm_slack_is_valid(slack)) visit(atom, iterm, type, index, slack);
            }
        }
    };
    if (cfg_is_on("qm_save_iterm_setup_slacks", true))
        for_each_timed_connection([&](KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE type,
                                      unsigned short index, int slack) {
            const double ratio = muv->get_slack_ratio_of_connection(atom, type, index);
            LUZ_ITERM_INFO* record = qm_record_of(manager, iterm);
            // The record is updated in place, so fields written by the other passes survive.
            record->setup_slack = slack;
            record->slack_ratio = static_cast<float>(ratio);
            qm_debug_record(debug, "setup slack", atom, iterm, slack);
            qm_debug_record(debug, "slack ratio", atom, iterm, record->slack_ratio);
        });
    if (cfg_is_on("qm_save_iterm_hold_slacks", false)) {
        // From here on the walk is meant to deliver hold slacks. Anything that needs setup slacks
        // has to be read before this call.
        muv->perform_min_timing_analysis();
        if (debug) accessories->dump_hold_slacks("final_hold_slacks.dump");
        for_each_timed_connection(
            [&](KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE, unsigned short, int slack) {
                qm_record_of(manager, iterm)->hold_slack = slack;
                qm_debug_record(debug, "hold slack", atom, iterm, slack);
            });
    }
    if (cfg_is_on("qm_save_delay_budgets", true)) {
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_TIMING_SOURCE);
        // A budget recorded on a terminal behind a router-made wire belongs
        // to the terminal the wire serves.
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (atom == nullptr) continue;
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                if (iterm == nullptr) continue;
                KRB_ATOM_ITERM* real = HEP_LCELL_UTIL::get_iterm_from_non_router_created_wire(iterm);
                if (real == nullptr || real == iterm) continue;
                // Minimum and maximum are carried over separately, because a terminal may have
                // just one of them.
                if (const auto min = m_min_delay_budgets.find(iterm); min != m_min_delay_budgets.end())
                    m_min_delay_budgets.insert(real, min->second);
                if (const auto max = m_max_delay_budgets.find(iterm); max != m_max_delay_budgets.end())
                    m_max_delay_budgets.insert(real, max->second);
            }
        }
        // A second walk is needed because a terminal may come before the wire it is served by. In
        // a single walk its record would be written before the budget had been carried over.
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (atom == nullptr) continue;
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                if (iterm == nullptr || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr) continue;
                // Every driven terminal gets a record here, even one with no valid slack or
                // budget; fields without a saved budget keep the value the record already had.
                LUZ_ITERM_INFO* record = qm_record_of(manager, iterm);
                if (const auto min = m_min_delay_budgets.find(iterm); min != m_min_delay_budgets.end())
                    record->min_delay_budget = min->second;
                if (const auto max = m_max_delay_budgets.find(iterm); max != m_max_delay_budgets.end())
                    record->max_delay_budget = max->second;
                qm_debug_record(debug, "min delay budget", atom, iterm, record->min_delay_budget);
                qm_debug_record(debug, "max delay budget", atom, iterm, record->max_delay_budget);
            }
        }
    }
    std::string file, reason;
    // Written once, after all passes, so slacks and budgets go out together. A failed write is
    // reported as an error message and the method still returns normally.
    if (!manager->write_connection_info_to_disk(LUZ_ATOM_MOD_MANAGER::KUF_TYPE_CMP, &file, &reason)) {
        gande_debug_printf("QM: the connection records could not be stored");
        // The message belongs to this method, which posts it and then deletes it.
        MSG_E* msg = msg_EGANDE_QM_RECORDS_NOT_SAVED(file, reason);
        msg->post();
        delete msg;
    }
}
