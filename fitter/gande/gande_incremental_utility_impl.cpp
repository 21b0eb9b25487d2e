/*
 * Implements the incremental side of a fit: it turns the previous compile's routing into
 * constraints, carries its atom ids and location hints over to the new placement, and answers
 * whether a recompile may skip or retune work. The routing constraints live in one wrapper reached
 * through the kwf_drl accessors, so re_to_kwf, the retry save and load, and the adjust methods all
 * work on the same object. The environment, chip entry, netlist, compile facade and design are
 * borrowed, while the preservation, quickmend and empty-flow utilities and the connection data are
 * owned and may be absent. Location hints are first collected, then applied.
 */
#include "fitter/gande/gande_incremental_utility_impl.h"

#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_empty_util_impl.h"
#include "fitter/gande/gande_empty_utility.h"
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
#include "db_luz/luz_atom_mod_manager.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_qm_utility.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_omz/omz_database.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_design.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_project.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_location.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <cstdio>

namespace {

// Passed as the source name to the internal errors and hack warnings below, so a report can be
// tied to this implementation.
constexpr const char* GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE = "fitter/gande/gande_incremental_utility_impl";
// The map database of the compile (KUF_TYPE_MAP).
constexpr int KUF_TYPE_MAP = 1;

// An atom's short hierarchical name, the name the routing constraints use.
std::string short_name(const KRB_ATOM_NODE* atom)
{
    // An atom without an instance name falls back to its full path string, so the result can then
    // be longer than a short name.
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}

} // namespace

// Fetches each collaborator once and stops with an internal error at the first one missing, so the
// methods below can use these members without testing them again. The order matters: the netlist
// comes from the chip entry, which comes from the environment.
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
    // Has to follow the check of m_cmp, since it asks the facade which kind of compile this is.
    set_flow_attributes();
}

// Gives back the routing constraints first, then the owned utilities and the connection data. The
// constraint wrapper is held behind the kwf_drl accessors and not in a member, so member
// destruction alone would leave it behind.
GANDE_INCREMENTAL_UTILITY_IMPL::~GANDE_INCREMENTAL_UTILITY_IMPL()
{
    gande_debug_printf("~GANDE_INCREMENTAL_UTILITY_IMPL()");
    delete_kwf_wrapper_object();
    m_wud.reset();
    m_qm.reset();
    m_empty.reset();
    m_connection_info.reset();
}

// Decides once, at construction, whether the compile starts from post-fit netlists. An ECO compile
// or fast recompile does, unless "netsounder_use_post_syn_netlist" is on. With that setting on,
// such a compile falls to the else branch, where the castweld question decides as it does for any
// other compile.
void GANDE_INCREMENTAL_UTILITY_IMPL::set_flow_attributes()
{
    if ((m_cmp->is_eco_compile() || m_cmp->is_fast_recompile()) && !cfg_is_on("netsounder_use_post_syn_netlist", false))
        m_using_post_fit_netlists = true;
    else
        m_using_post_fit_netlists = m_cmp->is_castweld_compile_using_post_fit_netlist();
}

// Takes ownership, and passes the bare pointer on to the empty flow if that is installed already.
// set_empty_utility makes the same link from the other side, so the two utilities can be installed
// in either order. Replacing the utility, even by null, also updates the pointer the empty flow
// holds.
void GANDE_INCREMENTAL_UTILITY_IMPL::set_preservation_utility(std::unique_ptr<GANDE_WUD_UTILITY> utility)
{
    m_wud = std::move(utility);
    // The empty flow's keep filter reads the partition records.
    if (m_empty != nullptr && m_empty->get_impl() != nullptr) m_empty->get_impl()->set_preservation_utility(m_wud.get());
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_quickmend_utility(std::unique_ptr<GANDE_QM_SLOT_UTILITY> utility)
{
    m_qm = std::move(utility);
}

// Takes ownership and links the new utility to the partition records if these are already there;
// otherwise set_preservation_utility makes the link later.
void GANDE_INCREMENTAL_UTILITY_IMPL::set_empty_utility(std::unique_ptr<GANDE_EMPTY_UTILITY> utility)
{
    m_empty = std::move(utility);
    if (m_empty != nullptr && m_empty->get_impl() != nullptr && m_wud != nullptr)
        m_empty->get_impl()->set_preservation_utility(m_wud.get());
}

// Counts the nets of the current constraints, or builds constraints from the routing-element
// netlist when none are current. The count alone decides both the return value and
// m_has_routing_constraints.
bool GANDE_INCREMENTAL_UTILITY_IMPL::re_to_kwf(bool after_routing)
{
    gande_debug_printf("Incremental Flow: Creating KWF from RE net");
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    int count = 0;
    if (wrapper != nullptr) {
        // Constraints that are already current are taken as they are: the routing-element netlist
        // is not read, and the check on the kind of compile does not apply.
        count = wrapper->get_num_nets();
    } else {
        const KRB_RE_NETLIST* re_netlist = m_chip_db_entry->get_re_netlist();
        if (re_netlist != nullptr && re_netlist->has_nodes()) {
            // Before the fit, routing is kept from a fast fit or from a
            // compile of the post-fit netlist only; after routing it is the
            // compile's own.
            if (!after_routing && !m_cmp->is_eco_compile() && !m_cmp->is_fast_recompile() &&
                !m_cmp->is_castweld_compile_using_post_fit_netlist())
                GANDE_INTERNAL_ERROR("Non-ECO flow with RE netlist in pre-fitter!", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
            wrapper = kwf_drl_kwf_wrapper_factory();
            // A failed build counts as zero nets, so it takes the same way out as a netlist that
            // yielded nothing.
            if (wrapper != nullptr)
                count = wrapper->build_from_re_netlist(m_atom_netlist, re_netlist, 3, 2) ? wrapper->get_num_nets() : 0;
        }
    }
    m_has_routing_constraints = count != 0;
    if (count == 0) {
        // An empty wrapper is deleted, even one that was current before this call. Left in place,
        // it would be taken for current constraints by the next call, which would then not look at
        // the routing-element netlist.
        if (wrapper != nullptr) kwf_drl_kwf_wrapper_delete(wrapper);
        return false;
    }
    // From here on the wrapper can't be null, because a count other than zero comes from a
    // wrapper.
    gande_debug_printf("KWF: Preserving routing for %d nets...", count);
    if (cfg_is_on("wik_debug_ini", false)) wrapper->write_text_file("wik_routing_constraints.kwf", true, m_atom_netlist);
    return true;
}

// Lets the preservation utility and then the quickmend utility add their constraints, and fills
// the preservation report in between. A missing utility counts as success. The report is filled
// even when the preservation step failed.
bool GANDE_INCREMENTAL_UTILITY_IMPL::create_postfit_kwf()
{
    bool answer = true;
    if (m_wud != nullptr) answer = m_wud->create_postfit_kwf();
    if (JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report()) {
        KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
        // Flag 16 marks the per-partition ground cells, and nothing else.
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom != nullptr) atom->clear_flags(16);
        // Without a boundary port manager or a ground cell manager no cell gets the flag, and
        // since the flags were cleared above, the report then records no ground cells left over
        // from an earlier pass. A partition may also have no ground cell.
        KSH_BOUNDARY_PORT_MANAGER* bp_manager = m_env->get_boundary_port_manager();
        const BOXAL_GND_LCELL_MANAGER* gnd_cells = BOXAL_ENV::get_boxal_gnd_lcell_manager();
        if (bp_manager != nullptr && gnd_cells != nullptr)
            for (int partition = 0; partition < bp_manager->get_num_partitions(); ++partition)
                if (KRB_ATOM_NODE* cell = gnd_cells->get_gnd_lcell(partition)) cell->set_flags(16);
        report->set_atom_netlist(netlist);
        // Reads the flags, so it has to come after the loops that clear and set them and after the
        // report has been given the netlist.
        report->record_flagged_atoms();
    }
    // The quickmend call stands on the left of the && so that it runs even when the preservation
    // step failed; swapping the operands would skip it in that case.
    if (m_qm != nullptr) answer = m_qm->create_postfit_kwf() && answer;
    // The wrapper is completed after both utilities have added their part, and is left uncompleted
    // if either of them failed.
    if (answer)
        if (KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr()) wrapper->complete();
    return answer;
}

// The suffix is appended to the path text of the database directory with no separator. If that
// path reads /work/db, the save is named /work/db.retry and stands beside the directory, not
// inside it. Saving, loading and removing all build the name here, so they agree on it.
std::string GANDE_INCREMENTAL_UTILITY_IMPL::get_retry_kwf_path() const
{
    return FIO_PATH(gen_get_db_dir_full_name()).fullpath() + ".retry";
}

bool GANDE_INCREMENTAL_UTILITY_IMPL::save_kwf_for_retry()
{
    GEN_PROFILER bin("GANDE", "save_kwf_for_retry");
    const std::string path = get_retry_kwf_path();
    // The old save goes before the current constraints are looked up. If there are none to write,
    // a later load must find nothing, or it would bring back the routing of an earlier attempt.
    KWF_DB_MANAGER::remove_yem(path);
    if (const KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr()) KWF_DB_MANAGER::save_yem(path, wrapper);
    return true;
}

void GANDE_INCREMENTAL_UTILITY_IMPL::remove_kwf_for_retry()
{
    const std::string path = get_retry_kwf_path();
    // Removal is tried on an existing save alone, and the message appears when the removal
    // succeeded, so a fit that saved nothing passes silently.
    if (KWF_DB_MANAGER::exists_yem(path) && KWF_DB_MANAGER::remove_yem(path))
        gande_debug_printf("Removed the save for a retry (%s)", path.c_str());
}

// Brings the saved constraints back if none are current. Each way out returns true, including a
// missing save and one that can't be read, so the return value doesn't tell whether anything was
// restored; the debug messages do.
bool GANDE_INCREMENTAL_UTILITY_IMPL::load_kwf_for_retry()
{
    GEN_PROFILER bin("GANDE", "load_kwf_for_retry");
    // Current constraints win over the save: installing another wrapper here would displace the
    // one in use.
    if (kwf_drl_get_kwf_wrapper_ptr() != nullptr) {
        gande_debug_printf("load_kwf_for_retry: KWF already loaded!");
        return true;
    }
    const std::string path = get_retry_kwf_path();
    if (!KWF_DB_MANAGER::exists_yem(path)) {
        gande_debug_printf("load_kwf_for_retry: No KWF to load (%s)", path.c_str());
        return true;
    }
    gande_debug_printf("load_kwf_for_retry: Loading %s", path.c_str());
    KWF_INTERFACE_WRAPPER* wrapper = KWF_DB_MANAGER::load_yem(path);
    if (wrapper == nullptr) {
        gande_debug_printf("load_kwf_for_retry: failed to restore original RETRY-KWF!");
        return true;
    }
    // Finishes the loaded object before it becomes current, so that users of the accessor don't
    // meet it half restored.
    wrapper->post_load();
    kwf_drl_set_kwf_wrapper_ptr(wrapper);
    gande_debug_printf("load_kwf_for_retry: Restored KWF for retry!");
    if (cfg_is_on("wud_kwf_debug", false)) wrapper->write_text_file("retry-vpr_restored.kwf", true, nullptr);
    return true;
}

// Passes the split RAMs to the current constraints. A null list is treated as an empty one, and
// having no constraints is a success, since there is nothing to adjust.
bool GANDE_INCREMENTAL_UTILITY_IMPL::adjust_kwf_for_ram_split(std::vector<KRB_ATOM_NODE*>* rams)
{
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    if (wrapper == nullptr) return true;
    const bool answer = wrapper->adjust_for_ram_split(rams != nullptr ? *rams : std::vector<KRB_ATOM_NODE*>());
    if (cfg_is_on("wud_kwf_debug", false)) wrapper->write_text_file("split_ram.kwf", false, nullptr);
    return answer;
}

// Applies to device families with the tested trait; other families, and compiles without
// constraints, succeed without a change. The netlist comes from the global environment here, not
// from m_env, and is required once there are constraints to adjust.
bool GANDE_INCREMENTAL_UTILITY_IMPL::adjust_kwf_port_names()
{
    if (!DEV_FAMILY_MANAGER().test_trait_of(m_env->get_internal_family_code(), static_cast<DEV_FAMILY_TRAIT_ENUM>(126)))
        return true;
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    if (wrapper == nullptr) return true;
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    const bool answer = wrapper->adjust_port_names(netlist, JEX_QM_STATE_MANAGER::is_quickmend_enabled());
    if (cfg_is_on("wud_kwf_debug", false)) wrapper->write_text_file("pre_vpr.kwf", false, nullptr);
    return answer;
}

void GANDE_INCREMENTAL_UTILITY_IMPL::delete_kwf_wrapper_object()
{
    // Never loads the module only to find nothing there.
    if (!thr_drl_is_loaded("db_kwf")) return;
    if (KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr()) kwf_drl_kwf_wrapper_delete(wrapper);
}

// The routing goes in either case; KEEP_PLACEMENTS controls the second half alone, where the
// device forgets the location of each atom in the hierarchy that isn't a box.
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

// Stores the two counts that should_run_incremental_dat compares, so it must be called before that
// question is asked. Mind the argument order: the report takes the constrained count first here,
// but second in the per-partition call below.
void GANDE_INCREMENTAL_UTILITY_IMPL::set_constrained_route_stats(int nets, int constrained_nets)
{
    m_num_nets = nets;
    m_num_constrained_nets = constrained_nets;
    if (JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report()) report->add_route_stats(constrained_nets, nets);
}

// Goes to the report and nowhere else. The totals given here are not stored, so they have no
// influence on should_run_incremental_dat.
void GANDE_INCREMENTAL_UTILITY_IMPL::set_partition_constrained_route_stats(int nets, int constrained_nets,
                                                                           int* partition_nets,
                                                                           int* partition_constrained_nets)
{
    if (JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report())
        report->add_partition_route_stats(nets, constrained_nets, partition_nets, partition_constrained_nets);
}

// Compares the whole percentage of constrained nets with the threshold, and the threshold itself
// isn't enough. With the default of 90, 920 of 1000 nets give 92000 / 1001 = 91 and the answer is
// true; 910 of 1000 give 90 and the answer is false. The added one keeps zero nets from dividing
// by zero, and weighs on small designs: 10 of 10 nets give 1000 / 11 = 90, which is false.
// Negative counts are internal errors.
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

// Takes ownership of what the disk holds for the map database. A failed load also drops the
// connection data held before, and the getters below then answer as if there were no previous
// compile.
bool GANDE_INCREMENTAL_UTILITY_IMPL::load_previous_compilation_connection_info()
{
    m_connection_info.reset(LUZ_ATOM_MOD_MANAGER::create_from_disk(KUF_TYPE_MAP));
    return m_connection_info != nullptr;
}

void GANDE_INCREMENTAL_UTILITY_IMPL::set_connection_info(std::unique_ptr<LUZ_ATOM_MOD_MANAGER> info)
{
    m_connection_info = std::move(info);
}

// Both tests are needed: the manager can exist without holding connection data.
bool GANDE_INCREMENTAL_UTILITY_IMPL::have_previous_compilation_connection_info() const
{
    return m_connection_info != nullptr && m_connection_info->has_connection_info();
}

// Null means that no connection data is loaded or that the manager returned no record for this
// input; a null input is an internal error. Callers have to test the result, as
// get_previous_compilation_slack does.
LUZ_ITERM_INFO* GANDE_INCREMENTAL_UTILITY_IMPL::get_previous_compilation_connection_info(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    return m_connection_info != nullptr ? m_connection_info->get_iterm_info(iterm) : nullptr;
}

// SECOND picks the hold slack, otherwise the setup slack is returned. NO_SLACK stands for a
// connection without a record and must not be used as a timing value.
int GANDE_INCREMENTAL_UTILITY_IMPL::get_previous_compilation_slack(const KRB_ATOM_ITERM* iterm, bool second)
{
    const LUZ_ITERM_INFO* info = get_previous_compilation_connection_info(iterm);
    if (info == nullptr) return NO_SLACK;
    return second ? info->hold_slack : info->setup_slack;
}

// Fills GIDS with the previous placement ids by name, for atoms that may be placed softly near
// their old spot. It passes a row of checks, then leaves out atoms whose placement is kept firmly,
// and for quickmend adds names for merged clocks. False means that there is nothing to use.
bool GANDE_INCREMENTAL_UTILITY_IMPL::load_gids_from_previous_compilation(std::unordered_map<std::string, unsigned>& gids)
{
    GEN_PROFILER bin("GANDE", "load_gids_from_previous_compilation");
    // Emptied before the first check, so each return of false leaves the caller with an empty map
    // and not with ids from an earlier call.
    gids.clear();
    // A quickmend recompile takes the previous compile's ids from its request.
    if (GANDE_QM_UTILITY::is_tov_qm_flow()) {
        // This path skips the settings and partition checks below, and returns true even if the
        // request held no ids.
        VEK_HASH_LITE<std::string, unsigned> previous;
        GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(previous);
        for (const auto& [name, gid] : previous) gids.emplace(name, gid);
        return true;
    }
    if (!cfg_is_on("gande_wud_soft_constraints", true)) {
        gande_debug_printf("load_gids_from_previous_compilation(): disabled via INI");
        return false;
    }
    // This check covers the later uses of the boundary port manager, which are made without a
    // test.
    if (m_env->get_boundary_port_manager() == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KSH");
        return false;
    }
    if (m_wud == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no WUD_UTIL");
        return false;
    }
    const KWF_INTERFACE_WRAPPER* map_kwf = m_wud->get_map_kwf();
    if (map_kwf == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KWF");
        return false;
    }
    const std::unordered_map<std::string, MOLP_GID>* gid_map = map_kwf->get_gid_map();
    if (gid_map == nullptr) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KWF_MAP");
        return false;
    }
    if (gid_map->empty()) {
        gande_debug_printf("load_gids_from_previous_compilation(): no KWF_MAP contents");
        return false;
    }
    // Post-fit partitions whose setting is clear keep their placement as
    // it was: their atoms take no soft constraints.
    const KSH_BOUNDARY_PORT_MANAGER* bp_manager = m_env->get_boundary_port_manager();
    const int num_partitions = bp_manager->get_num_partitions();
    auto post_fit = [&](std::uint32_t pid) { return bp_manager->get_partition_source(pid) == 3; };
    // A partition is hard when its source is 3 and its setting is 0. With one partition of source
    // 3 and setting 0 and another of source 3 and setting 1, there is a post-fit partition and not
    // all are hard, so the work goes on; if both had setting 0, it would stop below.
    auto hard = [&](std::uint32_t pid) { return post_fit(pid) && bp_manager->get_partition_setting(pid) == 0; };
    bool any_post_fit = false;
    bool all_hard = true;
    for (int pid = 0; pid < num_partitions; ++pid) {
        any_post_fit = any_post_fit || post_fit(static_cast<std::uint32_t>(pid));
        all_hard = all_hard && hard(static_cast<std::uint32_t>(pid));
    }
    const bool quickmend = JEX_QM_STATE_MANAGER::is_quickmend_enabled();
    // Quickmend goes on without a post-fit partition, because it wants the old ids for its own
    // recompile.
    if (!any_post_fit && !quickmend) {
        gande_debug_printf("load_gids_from_previous_compilation(): nothing post-fit and not using Quickmend");
        return false;
    }
    // With no partitions at all the flag keeps its starting value of true, so even a quickmend
    // compile ends here.
    if (all_hard) {
        gande_debug_printf("load_gids_from_previous_compilation(): no partitions qualified for soft-preservation");
        return false;
    }
    std::unordered_set<std::string> excluded;
    int qualified = 0;
    for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const std::uint32_t pid = bp_manager->get_partition_id(atom);
        // KSH_OPEN marks an atom without a partition and must be ruled out before hard() uses the
        // id as a partition number. Such an atom qualifies unless a placement lock holds it.
        const bool preserved = pid != KSH_OPEN && hard(pid);
        const bool placed_by_preservation =
            m_design->get_atom_location_constraint(atom->get_id()).get_sources().is_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        // The names are collected in the short form because the id map is keyed by the names of
        // the routing constraints; full paths would not match, and firmly placed atoms would slip
        // through the filter below.
        if (preserved || placed_by_preservation) excluded.insert(short_name(atom));
        else ++qualified;
    }
    if (qualified == 0) {
        gande_debug_printf("load_gids_from_previous_compilation(): no nodes qualified for soft-preservation");
        return false;
    }
    // The filter works by exclusion: a name in the old map that has no atom in the present netlist
    // is kept. The first number in the message below can therefore exceed the number of qualified
    // atoms.
    for (const auto& [name, gid] : *gid_map)
        if (excluded.count(name) == 0) gids.emplace(name, gid);
    if (quickmend && cfg_is_on("qm_generate_hints_for_merged_clks", true)) expand_gid_map_for_clk_merging(*map_kwf, gids);
    gande_debug_printf("load_gids_from_previous_compilation: Found previous placement info for %d nodes from KWF of %d "
                       "qualified for soft preservation",
                       static_cast<int>(gids.size()), qualified);
    return true;
}

// Gives clocks a second name in the id map. For each routed net it finds the atom that now drives
// a clock destination, builds the name a clock buffer of that driver would carry, and lets that
// alias share the id of the net's old name. GIDS must be filled already, as an empty map ends the
// work at once.
void GANDE_INCREMENTAL_UTILITY_IMPL::expand_gid_map_for_clk_merging(const KWF_INTERFACE_WRAPPER& map_kwf,
                                                                    std::unordered_map<std::string, unsigned>& gids)
{
    GEN_PROFILER bin("GANDE", "expand_gid_map_for_clk_merging");
    const QUICKMEND_DIRECTOR* director = QUICKMEND_DIRECTOR::instance();
    if (gids.empty() || (director != nullptr && director->has_trait(static_cast<QUICKMEND_TRAIT_ENUM>(0)))) return;
    // Keyed by the full path, since the destinations are looked up by it; the first atom wins if
    // two share a path.
    std::unordered_map<std::string, const KRB_ATOM_NODE*> by_name;
    for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        by_name.emplace(atom->get_string_hpath(), atom);
    // Alias name to the net's name; blanked when two nets claim it.
    std::map<std::string, std::string> aliases;
    for (const KWF_NET& net : map_kwf.get_nets()) {
        // Only a net the router took somewhere has a clock destination.
        if (net.steps.empty() || net.steps.front().choices.empty()) continue;
        const KRB_ATOM_NODE* driver = nullptr;
        // The first destination whose clock input has a driving atom settles the driver, and the
        // rest are not compared with it. Destinations that are no longer in the netlist, or have
        // no such input, are passed over.
        for (const KWF_DEST& dest : net.dests) {
            auto found = by_name.find(dest.name);
            const KRB_ATOM_ITERM* clock =
                found != by_name.end() ? found->second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7)) : nullptr;
            const KRB_ATOM_OTERM* source = clock != nullptr ? clock->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            if (source != nullptr && source->get_node() != nullptr) {
                driver = source->get_node();
                break;
            }
        }
        if (driver == nullptr) continue;
        // A driver "pll" of a net "buf" gives the alias "pll~CLKENA0", while a driver "pll~1"
        // gives "pll~1CLKENA0", as a "~" is added only where none is present. If the driver's name
        // or the finished alias equals the net's name, the net is skipped because its id is
        // already found under that name.
        std::string alias = short_name(driver);
        if (alias != net.name) {
            if (alias.find('~') == std::string::npos) alias += "~";
            alias += "CLKENA0";
        }
        if (alias == net.name) continue;
        auto [at, fresh] = aliases.emplace(alias, net.name);
        if (fresh) {
            gande_debug_printf("GID_MAP: found potential alias %s %s", alias.c_str(), net.name.c_str());
        } else if (!at->second.empty() && at->second != net.name) {
            gande_debug_printf("GID_MAP: found conflicting alias %s %s (was %s)", alias.c_str(), net.name.c_str(),
                               at->second.c_str());
            // The entry is blanked and not erased, so that a third net with the same alias finds
            // it taken and can't claim it as if it were new.
            at->second.clear();
        }
    }
    int added = 0;
    // Aliases are added after all nets have been seen, because a conflict may show up as late as
    // the last net.
    for (const auto& [alias, name] : aliases) {
        auto gid = gids.find(name);
        if (name.empty() || gid == gids.end()) continue;
        // Copied out before the insertion, which may rehash the map and invalidate the iterator;
        // the message below still needs the value.
        const unsigned value = gid->second;
        // An id the map already holds under the alias stays, and the alias is then not counted as
        // added.
        if (!gids.emplace(alias, value).second) continue;
        gande_debug_printf("GID_MAP: adding new entry %u %s", value, alias.c_str());
        ++added;
    }
    gande_debug_printf("GID map expansion: %d\n", added);
}

// Three gates in turn: the atom must be modifiable, quickmend must not object, and the rule check
// must permit a delay chain change. Quickmend has a say in a recompile flow alone, and can forbid
// but not override the rule check.
bool GANDE_INCREMENTAL_UTILITY_IMPL::allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node)
{
    if (node == nullptr || !node->is_modifiable()) return false;
    if (m_qm != nullptr && m_qm->is_recompile_flow() && !m_qm->allowed_to_optimize_delay_chain(node)) return false;
    return m_env->get_atom_mod_drc()->atom_mod_allowed_for_operation(node->get_id(), LUZ_ATOM_MOD_OP_DELAY_CHAIN);
}

// Same gates as for an atom, but quickmend is asked about this one input, so two inputs of an atom
// can get different answers. The rule check still goes by the atom.
bool GANDE_INCREMENTAL_UTILITY_IMPL::allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_NODE* node = iterm != nullptr ? iterm->get_node() : nullptr;
    if (node == nullptr || !node->is_modifiable()) return false;
    if (m_qm != nullptr && m_qm->is_recompile_flow() && !m_qm->allowed_to_optimize_delay_chain(iterm)) return false;
    return m_env->get_atom_mod_drc()->atom_mod_allowed_for_operation(node->get_id(), LUZ_ATOM_MOD_OP_DELAY_CHAIN);
}

// Looks at each driven input in the hierarchy and counts those that may be changed. It doesn't
// stop at the first hit, because the total goes into the debug message.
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
            // At least one end of the connection must be in the periphery. A connection between
            // two core atoms is skipped, while a core atom fed by a peripheral one is considered,
            // provided that the next test finds the peripheral driver modifiable too.
            if (!atom->is_peripheral() && !src_node->is_peripheral()) continue;
            if (src_node->is_peripheral() && !src_node->is_modifiable()) continue;
            if (!allowed_to_optimize_delay_chain(iterm)) continue;
            // Limits the listing, not the count: connections past the limit are still counted.
            if (count < LISTED_DELAY_CHAINS)
                gande_debug_printf("Modifiable delay chain for iterm on node %d (%s)", atom->get_id(),
                                   atom->get_string_hpath().c_str());
            ++count;
        }
    }
    gande_debug_printf("INCREMENTAL: Found %d modifiable delay chains", count);
    return count > 0;
}

// Works out a first answer from the kind of flow: false outside the quickmend flow tested here,
// true in that flow when no post-route fix-up is running, and a setting decides during a fix-up.
bool GANDE_INCREMENTAL_UTILITY_IMPL::has_recompile_already_met_timing_goal(bool flag) const
{
    bool answer = false;
    if (GANDE_QM_UTILITY::is_tov_qm_flow()) {
        // A placement or hold fix-up recompile after routing.
        // Block resynthesis alone is no fix-up.
        if (GANDE_QM_UTILITY::is_tov_post_route_fixup_flow()) {
            answer = cfg_is_on("gande_qm_prf_do_not_assume_timing_met",
                               !GANDE_QM_UTILITY::is_tov_post_route_fixup_placement_flow());
        } else {
            answer = true;
            gen_hack_warning(GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE, __LINE__, "fitter", 0,
                             "Implement an actual timing based check for TOV + QM to skip post-route ops (for 15.0 "
                             "TBORROW is part of --route stage)");
        }
    }
    // The quickmend utility, if installed, has the last word; the answer so far is handed to it as
    // an input.
    if (m_qm != nullptr) answer = m_qm->has_recompile_already_met_timing_goal(flag, answer);
    gande_debug_printf("qm_timing_met=%d", answer ? 1 : 0);
    return answer;
}

// ---- router-created atoms ----------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY_IMPL::remove_router_created_atom(KRB_ATOM_NODE* node)
{
    // Handles two kinds of atom: a wire, whose sinks move to its driver, and a constant cell,
    // whose single sink is tied to the constant. Each return of false comes before the first
    // change, so the netlist is then as it was. The atom itself is not deleted here; that is left
    // to the caller.
    KSH_BOUNDARY_PORT_MANAGER* bp_manager = HEP_UTIL::get_boundary_port_manager(false);
    // The bit's legality is tested first, so that the bit isn't read on an atom for which it isn't
    // defined. Calling this for an atom the router didn't make is an internal error, not a return
    // of false.
    if (node == nullptr || !(node->bit_is_legal(KRB_ATOM_BITS_ROUTER_CREATED_ATOM) &&
                             node->test_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM)))
        GANDE_INTERNAL_ERROR("node->bit_is_legal( KRB_ATOM_BITS_ROUTER_CREATED_ATOM ) && node->test_bit( "
                             "KRB_ATOM_BITS_ROUTER_CREATED_ATOM )",
                             GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (HEP_LCELL_UTIL::atom_is_router_created_wire(node)) {
        KRB_ATOM_ITERM* fanin = nullptr;
        bool any_iterm = false;
        // The first input with a source is taken as the wire's input. A wire with no inputs, or
        // with none that is driven, is an internal error.
        for (KRB_ATOM_ITERM* iterm : node->iterms()) {
            if (iterm == nullptr) continue;
            any_iterm = true;
            if (iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr) {
                fanin = iterm;
                break;
            }
        }
        if (!any_iterm) GANDE_INTERNAL_ERROR("iterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
        if (fanin == nullptr) GANDE_INTERNAL_ERROR("src_oterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
        KRB_ATOM_OTERM* src_oterm = fanin->get_source(KRB_TRAVERSE::HIERARCHICAL);
        KRB_ATOM_OTERM* wire_oterm = node->get_preferred_oterm();
        if (wire_oterm == nullptr) GANDE_INTERNAL_ERROR("wire_oterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
        if (bp_manager != nullptr) {
            // A boundary port on the wire's input would be lost with the wire, so its id moves to
            // each sink. The sinks must not have an id of their own, since it would be
            // overwritten. This has to happen while the sinks can still be listed through the
            // wire's output.
            const std::uint32_t id = bp_manager->get_boundary_port_id(fanin);
            if (id != KSH_OPEN) {
                for (KRB_ATOM_ITERM* fanout_iterm : wire_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                    if (bp_manager->get_boundary_port_id(fanout_iterm) != KSH_OPEN)
                        GANDE_INTERNAL_ERROR("bp_manager->get_boundary_port_id( fanout_iterm ) == KSH_OPEN",
                                             GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
                    bp_manager->set_boundary_port_id(fanout_iterm, id);
                }
                bp_manager->set_boundary_port_id(fanin, KSH_OPEN);
            }
        }
        // The driver and the sinks are reported as modified before the rewiring, because the sinks
        // are found through the wire's own fanout. This method is static, so there may be no
        // environment to tell.
        if (env != nullptr) {
            if (KRB_ATOM_NODE* src_node = src_oterm->get_node())
                env->indicate_that_atom_netlist_is_modified(src_node->get_id(), false);
            for (KRB_ATOM_ITERM* fanout_iterm : wire_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                KRB_ATOM_NODE* dest_node = fanout_iterm->get_node();
                if (dest_node == nullptr) GANDE_INTERNAL_ERROR("dest_node", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
                env->indicate_that_atom_netlist_is_modified(dest_node->get_id(), false);
            }
        }
        // The wire's input leaves the driver first, then the driver takes over the sinks: source
        // to wire to A and B becomes source to A and B, with the wire no longer among the source's
        // fanouts.
        src_oterm->delete_fanout(fanin, KRB_NET_ITERM::GND);
        src_oterm->adopt_fanouts(wire_oterm);
        return true;
    }
    if (!node->is_lcell() && !node->is_lcell_comb()) return false;
    KRB_ATOM_OTERM* oterm = node->get_preferred_oterm();
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("wire_oterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    const bool vcc = HEP_LCELL_UTIL::oterm_is_comb_vcc(oterm);
    const bool gnd = HEP_LCELL_UTIL::oterm_is_comb_gnd(oterm);
    const bool at_boundary = bp_manager != nullptr && bp_manager->get_boundary_port_id(oterm) != KSH_OPEN;
    // A constant cell qualifies only if it has exactly one fanout, drives a constant and its
    // output is no boundary port. A cell with two sinks, for instance, is refused, since just one
    // sink is rewired below.
    if (at_boundary || !oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL) || !(vcc || gnd)) {
        const ZAL_INSTANCE_NAME* name = node->get_instance_name();
        const std::string short_name = name != nullptr ? name->get_short_hpath(0) : node->get_string_hpath();
        gande_debug_printf("Node %d is an unsupported router inserted LUT: %s", node->get_id(), short_name.c_str());
        return false;
    }
    KRB_ATOM_ITERM* fanout_iterm = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
    if (fanout_iterm == nullptr) GANDE_INTERNAL_ERROR("fanout_iterm", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    KRB_ATOM_NODE* dest_node = fanout_iterm->get_node();
    // The test above leaves only constant cells, so a cell that isn't VCC must be GND.
    fanout_iterm->disconnect_from_source(vcc ? KRB_NET_ITERM::VCC : KRB_NET_ITERM::GND);
    if (env != nullptr && dest_node != nullptr) env->indicate_that_atom_netlist_is_modified(dest_node->get_id(), false);
    return true;
}

// ---- quickmend location hints --------------------------------------------------------

KRB_ATOM_NETLIST* GANDE_INCREMENTAL_UTILITY_IMPL::get_cmp_atom_netlist() const
{
    // Reaches the netlist from the compile facade by way of its database entries, not through
    // m_atom_netlist. Each link is required, and a missing one is an internal error, so callers
    // don't test the result.
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("facade", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    const ZAL_NAMESPACE* cap = m_cmp->get_cap_inst();
    if (cap == nullptr) GANDE_INTERNAL_ERROR("cap", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries_no_update(cap);
    if (db_entries == nullptr) GANDE_INTERNAL_ERROR("db_entries", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    KRB_CHIP_DB_ENTRY* chip_entry = db_entries->get_chip_db_entry();
    if (chip_entry == nullptr) GANDE_INTERNAL_ERROR("chip_entry", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    KRB_ATOM_NETLIST* netlist = chip_entry->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    return netlist;
}

// Turns the locations of atoms that aren't post-fit into hints, and takes those locations off the
// atoms so that they suggest a place without fixing it. apply_hints_for_postmap_nodes later hands
// the map to the design.
bool GANDE_INCREMENTAL_UTILITY_IMPL::collect_hints_for_postmap_nodes(HINT_MAP* hint_constraints)
{
    // With hints used as hard constraints, the atoms keep their locations and the map stays
    // untouched; it may even be null in that case.
    if (cfg_is_on("quickmend_use_hints_as_hard_constraints", false)) return true;
    if (hint_constraints == nullptr) GANDE_INTERNAL_ERROR("hint_constraints", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    OMZ_DATABASE* omz = OMZ_DATABASE::get_instance();
    GEN_PROFILER bin("GANDE", "collect_hints_for_postmap_node");
    KRB_ATOM_NETLIST* netlist = get_cmp_atom_netlist();
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_DEVICE* dev_device = device != nullptr ? device->get_dev_device() : nullptr;
    if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    // Which coordinate comes third depends on the device, so it is asked for and not assumed.
    const auto third = static_cast<DEV_LOCATION_ENUM>(device->get_third_coordinate_enum());
    int count = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // An index of 4294967295 means that the atom has no location; the same value is written at
        // the end of this loop to remove one.
        if (atom == nullptr || atom->is_box() || atom->get_location_index() == 4294967295u) continue;
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) continue;
        DEV_LOCATION location;
        die_info->get_location(atom->get_location_index(), location);
        const int x = location.get_coordinate(DEV_LOCATION_X);
        const int y = location.get_coordinate(DEV_LOCATION_Y);
        const int z = location.get_coordinate(third);
        // An unset coordinate reads -1 (4294967295 unsigned).
        if (x < 0 || y < 0 || z < 0) continue;
        // The record is made before the post-fit test, so it covers post-fit atoms too, although
        // these give no hint. An atom at x 12, y 7 and z 3 is recorded as the box (12, 7, 12, 7)
        // and as the text "X12_Y7_N3".
        if (omz != nullptr) {
            omz->set_data(atom->get_string_hpath(), 6, 6, OMZ_VARIANT::make_box(x, y, x, y));
            char text[64];
            std::snprintf(text, sizeof(text), "X%d_Y%d_N%d", x, y, z);
            omz->set_data(atom->get_string_hpath(), 6, 5, OMZ_VARIANT::make_string(text));
        }
        if (JEX_QM_UTILITY::is_post_fit_atom(atom)) continue;
        // The hint carries source 6, the same number under which it is applied to the design and
        // by which initialize_qm_state_manager recognises hinted atoms.
        const BOXAL_LOCATION_CONSTRAINT hint(BOXAL_LOCKED_CONSTRAINT(atom->get_location_element(), x, y, z), 6);
        hint_constraints->insert(atom, hint);
        ++count;
        // Must come after the hint has been built from the location element. The element is kept
        // and the index alone is reset.
        atom->set_location(atom->get_location_element(), 4294967295u);
    }
    gande_debug_printf("Quickmend Hints: There are %d potential location hints", count);
    return true;
}

// Hands the collected hints to the design as constraints of source 6. Without quickmend it does
// nothing and succeeds, and a null map counts as having no hints.
bool GANDE_INCREMENTAL_UTILITY_IMPL::apply_hints_for_postmap_nodes(HINT_MAP* hint_constraints)
{
    if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled()) return true;
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("gande_design", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    int count = 0;
    if (hint_constraints != nullptr) {
        for (const auto& [atom, hint] : *hint_constraints) {
            if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
            // Collecting leaves post-fit atoms out, so one found here means that the map was
            // filled some other way or that the atom changed its state since.
            if (JEX_QM_UTILITY::is_post_fit_atom(atom))
                GANDE_INTERNAL_ERROR("!JEX_QM_UTILITY::is_post_fit_atom( atom )", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
            const BOXAL_LOCATION_CONSTRAINT& current = design->get_atom_location_constraint(atom->get_id());
            // An atom without a constraint from any source takes the hint straight away. Otherwise
            // the design is asked whether the hint may join what is there, and a refused hint is
            // dropped without an error and not counted.
            if (current.get_sources().is_clear() ||
                design->may_add_atom_location_constraint(atom->get_id(), hint, 6, nullptr)) {
                design->add_atom_location_constraint(atom->get_id(), hint, 6);
                ++count;
            }
        }
    }
    gande_debug_printf("Quickmend Hints: Applied %d location hints as preferred constraints", count);
    return true;
}

// Checks that hints and the quickmend state agree: if any atom of the design carries a constraint
// of source 6, quickmend must be enabled, or the compile stops with an internal error. The reverse
// is accepted, so quickmend without hints passes. Without an environment or a boundary port
// manager there is nothing to check.
bool GANDE_INCREMENTAL_UTILITY_IMPL::initialize_qm_state_manager()
{
    GEN_PROFILER bin("GANDE", "initialize_qm_state_manager");
    if (m_env == nullptr || m_env->get_boundary_port_manager() == nullptr) return true;
    gen_hack_warning(GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE, __LINE__, "fitter", 0,
                     "Quickmend: Using hints to detect in fitter that if quickmend is engaged. We should have a "
                     "gracefull way to pass this information from merge to fitter");
    const bool quickmend = JEX_QM_STATE_MANAGER::is_quickmend_enabled();
    KRB_ATOM_NETLIST* netlist = get_cmp_atom_netlist();
    GANDE_DESIGN* design = m_env->get_design();
    int count = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // Without a design each atom is skipped and the count stays at zero, which passes the
        // check below.
        if (atom == nullptr || atom->is_box() || design == nullptr) continue;
        if (design->get_atom_location_constraint(atom->get_id()).get_sources().is_source(6)) ++count;
    }
    if (count > 0) {
        gen_hack_warning(GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE, __LINE__, "fitter", 0,
                         "Quickmend: Issue a user error when we run veltrim_fit on hybrid netlist without --recompile "
                         "option.");
        if (!quickmend) GANDE_INTERNAL_ERROR("is_quickmend_enabled", GANDE_INCREMENTAL_UTILITY_IMPL_SOURCE);
    }
    return true;
}
