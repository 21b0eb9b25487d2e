// Preservation utility: the preserved routing constraints of a compile with
// post-fit partitions, built once and installed for the router.
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/gande_wud_kwf_conflict_messenger.h"
#include "fitter/gande/gande_wud_kwf_filter.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_db_util.h"
#include "db_jex/jex_kwf_util.h"
#include "db_jex/jex_pr_utility.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_strict_preservation_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_zal/zal_option.h"
#include "h/veltrim_file_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_extension_type_info.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_post.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_family_manager.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace {

constexpr const char* WUD_KWF_SOURCE = "fitter/gande/gande_wud_utility";
// The project's routing-constraint file assignment.
constexpr int WOB_ROUTING_CONSTRAINTS_FILE = 891;
// The map database's type name.
constexpr const char* KUF_TYPE_MAP_NAME = "map";

// Returns the number of steps it touched, which the callers add up for their debug lines; a net
// without steps counts 0.
int set_hard(KWF_NET& net)
{
    for (KWF_STEP& step : net.steps) step.set_flag(KWF_STEP_FLAG_IS_HARD, true);
    return static_cast<int>(net.steps.size());
}

// The nets of a constraint set, to edit in place: the wrapper hands them out
// read-only, so each edited net goes back through add_net.
template <class EDIT>
void edit_nets(KWF_INTERFACE_WRAPPER* constraints, EDIT edit)
{
    // The loop runs over a copy, so add_net can change the set without disturbing it. A net for
    // which edit returns false isn't written back, and changes made to it are lost.
    std::vector<KWF_NET> nets = constraints->get_nets();
    for (KWF_NET& net : nets)
        if (edit(net)) constraints->add_net(net);
}

// The map database's routing constraints go to an archive (the database
// road) or to a ".kwf" text file beside it (the file road); the save and
// the next compile's load take the same road.
bool map_kwf_on_database_road()
{
    // Either switch is enough. gande_wud_map_kwf_path asks here as well, so the file's name and
    // its format follow the same answer.
    return JEX_DB_UTIL::use_yem_databases() || cfg_is_on("wud_use_yem_kwf", false);
}

} // namespace

// For a revision whose file name is top, the path is the database folder followed by top.map on
// the database road; the file road adds the routing-constraint extension, so the two formats don't
// share a name. Without an environment or a facade, veltrim takes the revision's place.
std::string gande_wud_map_kwf_path()
{
    const CMP_FACADE* facade = nullptr;
    if (GANDE_ENV* env = GANDE_ENV::get_env()) facade = env->get_cmp();
    std::string path = gen_get_db_dir_path_string() +
                       veltrim_file_name(facade != nullptr ? facade->get_revision_name() : "veltrim") + "." +
                       KUF_TYPE_MAP_NAME;
    if (!map_kwf_on_database_road()) path += fio_get_extension_string(FIO_EXTENSION_ROUTING_CONSTRAINTS);
    return path;
}

// Answers true only when a new utility was made and installed, which
// gande_wud_prepare_preservation takes as its signal to go on. The candidate is dropped again if
// it has no partitions to process or none that is post-fit. process_partitions runs before the
// handover, so the incremental utility receives it with its partitions processed.
bool gande_wud_install_preservation_utility(GANDE_ENV* env, GANDE_INCREMENTAL_UTILITY* incremental)
{
    GANDE_INCREMENTAL_UTILITY_IMPL* impl = incremental != nullptr ? incremental->get_impl() : nullptr;
    if (env == nullptr || impl == nullptr || impl->get_preservation_utility() != nullptr) return false;
    if (JEX_QM_STATE_MANAGER::is_quickmend_enabled() || env->get_boundary_port_manager() == nullptr) return false;
    auto wud = std::make_unique<GANDE_WUD_UTILITY>(env);
    if (!wud->need_to_process_partitions() || !wud->has_postfit_partition()) return false;
    wud->process_partitions();
    impl->set_preservation_utility(std::move(wud));
    return true;
}

// A false result can be quiet or reported. No routing nodes, fewer than two partitions or
// constraints that can't be built return without a message; a file that can't be written posts one
// with the path and the reason.
bool gande_wud_save_map_kwf(GANDE_ENV* env)
{
    const KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    const KRB_RE_NETLIST* re_netlist = chip != nullptr ? chip->get_re_netlist() : nullptr;
    if (re_netlist == nullptr || !re_netlist->has_nodes()) return false;
    // Only a partition can keep its routing: a design of one partition
    // leaves nothing for a later compile to preserve.
    const KSH_BOUNDARY_PORT_MANAGER* bp_manager = env->get_boundary_port_manager();
    if (bp_manager == nullptr || bp_manager->get_num_partitions() < 2) return false;
    // The deleter frees the set on whichever return below is taken, so nothing here has to be
    // cleaned up by hand.
    std::unique_ptr<KWF_INTERFACE_WRAPPER, void (*)(KWF_INTERFACE_WRAPPER*)> routing(
        kwf_drl_kwf_wrapper_make_detached(), [](KWF_INTERFACE_WRAPPER* w) { kwf_drl_kwf_wrapper_delete(w); });
    if (routing == nullptr || !routing->build_from_re_netlist(env->get_atom_netlist(), re_netlist, 3, 2)) return false;
    const bool database_road = map_kwf_on_database_road();
    const std::string path = gande_wud_map_kwf_path();
    // The database folder may not exist before the first compile saves.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::string reason;
    // create_directories also answers false when the folder was there already, so false counts as
    // a failure only if the path still isn't a folder. A path without a parent part has nothing to
    // create.
    if (!folder.empty() && !std::filesystem::create_directories(folder, error) &&
        !std::filesystem::is_directory(folder)) {
        reason = std::filesystem::exists(folder) ? "its folder " + folder.string() + " is not a folder"
                                                  : "its folder " + folder.string() + " can't be made: " + error.message();
    }
    if (reason.empty()) reason = fio_not_a_file_to_write(path);
    // Once a reason is known neither writer is called. The choice of writer has to match the
    // extension already in the path, which is why both rest on map_kwf_on_database_road.
    const bool saved = reason.empty() && (database_road ? KWF_DB_MANAGER::save_yem(path, routing.get())
                                                        : routing->write_text_file(path, false, nullptr));
    gande_debug_printf("Saved routing constraints for %d nets to %s: %s", routing->get_num_nets(), path.c_str(),
                       saved ? "yes" : "no");
    if (!saved) {
        // An empty reason at this point means that the checks passed and the writer itself failed.
        if (reason.empty()) reason = "the file could not be written";
        MSG_POST* msg = msg_EGANDE_WUD_KWF_NOT_SAVED(path, reason);
        msg->post();
        delete msg;
    }
    return saved;
}

// Without a map there is nothing to object with, so the answer is true; create_postfit_kwf brings
// about this state when it clears m_map_kwf. With a map the name has to occur in it. The index
// plays no part in this form.
bool GANDE_WUD_UTILITY::node_can_preserve_routing(const std::string& name, unsigned /*index*/)
{
    return m_map_kwf == nullptr || m_map_kwf->has_name(name);
}

// While no map is held even a null node is accepted; with a map it is refused. Unlike the form
// that takes a name, this one also compares the location at the given index.
bool GANDE_WUD_UTILITY::node_can_preserve_routing(const KRB_ATOM_NODE* node, unsigned index)
{
    if (m_map_kwf == nullptr) return true;
    return node != nullptr && m_map_kwf->location_matches(gande_wud_kwf_name(node), index);
}

// Scans the whole gid map on each call, since the map is keyed by name and not by gid. Without a
// map or a match the answer is false and name keeps its old content.
bool GANDE_WUD_UTILITY::get_name_at_gid(unsigned gid, std::string& name)
{
    const KWF_INTERFACE_WRAPPER* map = get_map_kwf();
    const std::unordered_map<std::string, MOLP_GID>* gids = map != nullptr ? map->get_gid_map() : nullptr;
    if (gids == nullptr) return false;
    const std::string* found = nullptr;
    for (const auto& [at_name, at_gid] : *gids)
        if (at_gid == gid && (found == nullptr || at_name < *found)) found = &at_name;
    if (found == nullptr) return false;
    name = *found;
    return true;
}

// Made on first use from the constraint set installed at that moment and then kept. A set
// installed later isn't picked up until a call with recreate, which deletes the old object, so
// pointers from earlier calls must not be used after it. The result is null while no set is
// installed, without an environment or for a family that doesn't support it.
JEX_KWF_UTIL* GANDE_WUD_UTILITY::get_kwf_util(bool recreate)
{
    if (recreate) {
        delete m_kwf_util;
        m_kwf_util = nullptr;
    }
    const KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
    if (m_kwf_util == nullptr && installed != nullptr && m_env != nullptr &&
        JEX_KWF_UTIL::family_supports_kwf_util(static_cast<int>(m_env->get_internal_family_code()))) {
        m_kwf_util = new JEX_KWF_UTIL(m_netlist, installed, false);
        gande_debug_printf("Created JEX_KWF_UTIL based on VPR KWF");
    }
    return m_kwf_util;
}

// No util counts as no constraints, so this answers false until a set has been installed.
bool GANDE_WUD_UTILITY::has_routing_constraints(const KRB_ATOM_ITERM* iterm)
{
    const JEX_KWF_UTIL* util = get_kwf_util(false);
    return util != nullptr && util->has_routing_constraints(iterm);
}

void GANDE_WUD_UTILITY::update_iterm_routing_preservation_info(KRB_ATOM_ITERM* from, KRB_ATOM_ITERM* to)
{
    if (JEX_KWF_UTIL* util = get_kwf_util(false)) util->update_iterm_routing_preservation_info(from, to);
}

// Loads the previous compile's constraints, filters them down to what may be kept, merges the
// user's file and installs the result. The flag is set before the checks, so a compile that leaves
// early isn't tried again either. Each return is true, so the result doesn't tell whether a set
// was installed; kwf_drl_get_kwf_wrapper_ptr does.
bool GANDE_WUD_UTILITY::create_postfit_kwf()
{
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::create_postfit_kwf");
    if (m_postfit_kwf_created) return true;
    m_postfit_kwf_created = true;
    if (m_env == nullptr) return true;
    // A compile of the post-fit operations alone routes nothing.
    const GANDE_ECO* eco = m_env->get_eco();
    if (m_facade->is_fitter_post_operations_only() || (eco != nullptr && eco->eco_skip_vpr())) {
        gande_debug_printf("create_postfit_kwf: Post-fit KWF not supported for current flow");
        return true;
    }
    if (m_env->is_castweld_compile_using_post_fit_netlist() || m_env->fast_fit_compilation_was_requested()) {
        gande_debug_printf("create_postfit_kwf: Flow doesn't support post-fit KWF");
        return true;
    }
    // Placed after the flow checks but before those on family, partitions and INI, so the sweep
    // also happens in compiles that go on to leave without post-fit constraints.
    sweep_unused_postfit_clkbufs();
    const DEV_FAMILY_ENUM family = m_env->get_internal_family_code();
    // One of the two traits is enough; the method leaves only when the family has neither.
    if (!DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(38)) &&
        !DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(39))) {
        gande_debug_printf("create_postfit_kwf: Family doesn't support KWF");
        return true;
    }
    if (kwf_drl_get_kwf_wrapper_ptr() != nullptr) {
        gande_debug_printf("create_postfit_kwf: KWF already loaded");
        return true;
    }
    if (no_postfit_partition()) {
        gande_debug_printf("create_postfit_kwf: No partition is POST_FIT");
        return true;
    }
    if (cfg_is_on("gande_disable_postfit_kwf", false)) {
        gande_debug_printf("create_postfit_kwf: INI off");
        return true;
    }
    const bool debug = cfg_is_on("wud_kwf_debug", false);
    const bool use_wildcards = cfg_is_on("wud_kwf_use_wildcards", false);
    KWF_INTERFACE_WRAPPER* map = nullptr;
    KWF_INTERFACE_WRAPPER* re = nullptr;
    load_map_kwf(&map, &re);
    GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility();
    const bool empty_flow = incremental != nullptr && incremental->is_empty_flow_enabled();
    if (empty_flow) incremental->register_kwf(map, re);
    // The members let go of both sets because the map is about to be installed and may be replaced
    // by the merged user set. A later load_map_kwf then hands out null and not a stale pointer,
    // while the local variables carry the sets through the rest of this method.
    m_map_kwf = nullptr;
    m_re_kwf = nullptr;
    // Without the empty flow nothing takes the empty flow's set.
    std::unique_ptr<KWF_INTERFACE_WRAPPER, void (*)(KWF_INTERFACE_WRAPPER*)> unused_re(
        empty_flow ? nullptr : re, [](KWF_INTERFACE_WRAPPER* w) { kwf_drl_kwf_wrapper_delete(w); });

    if (map != nullptr && map->get_num_nets() > 0) {
        GEN_PROFILER vpr_bin("GANDE", "GANDE_WUD_UTILITY::create_postfit_kwf::vpr_kwf");
        if (debug) map->write_text_file("wud_initial.kwf", false, nullptr);
        const QUICKMEND_DIRECTOR* director = QUICKMEND_DIRECTOR::instance();
        const auto& congested = GANDE_QUICKMEND_UTILITY::get_congested_labs();
        // Filtering is left out only when the placement is fully locked and no lab is congested. A
        // single congested lab brings it back, because the connections there have to be taken out
        // of the filter.
        if (director != nullptr && director->is_fully_placement_locked() && congested.empty()) {
            gande_debug_printf("QM: Design is fully placement locked!  Skip pre-fitter KWF filter");
        } else {
            // The filter is filled in stages: locked nodes, then the netlist's connections, then
            // the removals, which work on what was collected and so can't come earlier. The
            // one-hop setting has to be made before filter_routing applies the filter to the map.
            GANDE_WUD_KWF_FILTER filter;
            add_all_locked_nodes_for_routing(map, &filter, true);
            filter.collect_connections(m_netlist);
            if (!congested.empty()) remove_connections_in_congested_labs(&filter);
            clear_dependent_routing(&filter, use_wildcards);
            if (cfg_is_on("wud_vpr_remove_one_hops", false)) filter.set_keep_one_hops(false);
            filter_routing(map, &filter);
        }
        if (debug) map->write_text_file("wud_filtered.kwf", false, nullptr);
    }
    if (empty_flow && map != nullptr && re != nullptr && re->get_num_nets() > 0) {
        GEN_PROFILER re_bin("GANDE", "GANDE_WUD_UTILITY::create_postfit_kwf::re_kwf");
        // A filter of its own, so that nothing collected for the map carries over to this set. The
        // incremental utility applies it, having been given the set through register_kwf;
        // empty_flow also guarantees that incremental isn't null here.
        GANDE_WUD_KWF_FILTER filter;
        add_all_locked_nodes_for_routing(re, &filter, false);
        remove_imported_partition_names(&filter);
        filter.collect_connections(m_netlist);
        clear_dependent_routing(&filter, false);
        incremental->filter_re_kwf(&filter);
    }
    if (map != nullptr) {
        gande_debug_printf("WUD KWF has constraints for %d nets", map->get_num_nets());
        // Installed before the port names are adjusted, because adjust_kwf_port_names is given no
        // set to work on. The pointer is read back afterwards in place of using map again.
        kwf_drl_set_kwf_wrapper_ptr(map);
        if (incremental != nullptr) incremental->adjust_kwf_port_names();
        KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
        // The result is either the set passed in or a merged one, in which case the set passed in
        // has been deleted. So installed must not be used after this call, and the result has to
        // be installed in its place.
        KWF_INTERFACE_WRAPPER* user = installed != nullptr ? load_user_kwf(installed) : nullptr;
        if (user == nullptr) GANDE_INTERNAL_ERROR("kwf", WUD_KWF_SOURCE);
        gande_debug_printf("User+WUD KWF has constraints for %d nets", user->get_num_nets());
        kwf_drl_set_kwf_wrapper_ptr(user);
        if (user->get_num_nets() > 0) load_kwf_cr_info(user);
    }
    KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
    JEX_PR_UTILITY* pr = JEX_PR_UTILITY::get_instance(false);
    // Comes after the merge, so steps from the user's file become hard along with the preserved
    // ones. The edit returns true for each net, so all of them are written back.
    if (installed != nullptr && cfg_is_on("pr_hard_kwf", true) && pr != nullptr && pr->is_pr_flow()) {
        int steps = 0;
        edit_nets(installed, [&](KWF_NET& net) {
            steps += set_hard(net);
            return true;
        });
        gande_debug_printf("set IS_HARD for %d KWF steps", steps);
        if (pr->is_aggregate_revision()) {
            gande_debug_printf("Remove all_dest constraints for aggregate revision");
            installed->remove_all_dest_constraints();
        }
    }
    mark_strictly_preserved_paths_hard();
    // Both calls work towards the installed set and are skipped when there is none, as can happen
    // when no map was found.
    if (kwf_drl_get_kwf_wrapper_ptr() != nullptr) {
        if (incremental != nullptr) incremental->re_to_kwf();
        constrain_tiles();
    }
    return true;
}

// The load is tried once, and a missing or damaged file counts as done, so later calls don't go to
// the disk again. They hand out what the members hold at that time, which may be null. Either out
// pointer may be null if the caller doesn't want that set.
bool GANDE_WUD_UTILITY::load_map_kwf(KWF_INTERFACE_WRAPPER** out_map, KWF_INTERFACE_WRAPPER** out_re)
{
    if (!m_map_kwf_loaded) {
        KWF_INTERFACE_WRAPPER* map = nullptr;
        KWF_INTERFACE_WRAPPER* re = nullptr;
        const GANDE_ECO* eco = m_env->get_eco();
        // Takes all three conditions together: the INI switch, a castweld compile on the post-fit
        // netlist, and no eco that skips VPR. Having no eco at all counts as not skipping.
        const bool force = cfg_is_on("ksh_disable_flatten_partitions", false) &&
                           m_facade->is_castweld_compile_using_post_fit_netlist() &&
                           !(eco != nullptr && eco->eco_skip_vpr());
        const KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
        const KRB_RE_NETLIST* re_netlist = chip != nullptr ? chip->get_re_netlist() : nullptr;
        // The saved file is read when the chip holds no routing nodes of its own. With nodes
        // present it is read only if forced.
        if (m_bp_manager != nullptr && (re_netlist == nullptr || !re_netlist->has_nodes() || force)) {
            const std::string path = gande_wud_map_kwf_path();
            if (map_kwf_on_database_road()) {
                // Something at the name that is no file (a folder, a FIFO)
                // is a damaged database, not a missing one.
                const std::string not_regular = fio_not_a_regular_file(path);
                if (not_regular.empty()) map = KWF_DB_MANAGER::load_yem(path);
                // Three outcomes: a loaded set gets its post_load, a path with nothing there stays
                // quiet, since a first compile has no saved routing, and something that is there
                // but didn't load is reported with a warning. None of them stops the compile.
                if (map != nullptr) {
                    map->post_load();
                } else if (!not_regular.empty() || FIO_FILE_SYSTEM::exists(FIO_PATH(path))) {
                    MSG_POST* msg = msg_WGANDE_WUD_KWF_UNREADABLE(
                        path, !not_regular.empty() ? "it " + not_regular : "it is damaged or cut short");
                    msg->post();
                    delete msg;
                }
            } else {
                gande_debug_printf("filter_routing(%s)", path.c_str());
                if (FIO_FILE_SYSTEM::exists(FIO_PATH(path))) {
                    map = kwf_drl_kwf_wrapper_make_detached();
                    if (map == nullptr) GANDE_INTERNAL_ERROR("vpr_kwf", WUD_KWF_SOURCE);
                    // Read quietly: a file the previous compile left damaged
                    // costs this compile its preserved routing, no more.
                    if (!map->read_file(path, false, true)) {
                        gande_debug_printf("WUD_BAD: failed to load WUD KWF: %s", path.c_str());
                        kwf_drl_kwf_wrapper_delete(map);
                        map = nullptr;
                    }
                }
            }
            GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility();
            if (incremental == nullptr) GANDE_INTERNAL_ERROR("iu", WUD_KWF_SOURCE);
            if (incremental->is_empty_flow_enabled()) re = KWF_DB_MANAGER::load_yem(path);
        }
        m_map_kwf = map;
        m_re_kwf = re;
        m_map_kwf_loaded = true;
        // Runs after the members and the flag are set, so a load_map_kwf call made from inside it
        // would find the load finished and not start a second one.
        cache_oterms_that_should_preserve_routing();
    }
    if (out_map != nullptr) *out_map = m_map_kwf;
    if (out_re != nullptr) *out_re = m_re_kwf;
    return true;
}

// Hands back the set the router should use. Without a user file, with wud_skip_user_kwf on, or
// when the file can't be read, that is the set passed in, untouched. After a successful read it is
// a new set holding both, and the one passed in is gone, so the caller must go on with the
// returned pointer.
KWF_INTERFACE_WRAPPER* GANDE_WUD_UTILITY::load_user_kwf(KWF_INTERFACE_WRAPPER* constraints)
{
    const auto* option = ZAL_DERIVED_OPTION<3, 0>::get_single_option(m_facade->get_option_interface(),
                                                                      WOB_ROUTING_CONSTRAINTS_FILE, true);
    if (option == nullptr) return constraints;
    const std::string path = option->get_value();
    if (path.empty() || !FIO_FILE_SYSTEM::exists(FIO_PATH(path))) return constraints;
    if (cfg_is_on("wud_skip_user_kwf", false)) {
        gande_debug_printf("Ignoring user KWF file because partitions are preserving routing...");
        MSG_POST* msg = msg_WGANDE_WUD_IGNORE_USER_KWF();
        if (msg == nullptr) GANDE_INTERNAL_ERROR("msg", WUD_KWF_SOURCE);
        gande_issue_msg_and_delete(msg, nullptr);
        return constraints;
    }
    KWF_INTERFACE_WRAPPER* user = kwf_drl_kwf_wrapper_make_detached();
    if (user == nullptr) GANDE_INTERNAL_ERROR("user_kwf", WUD_KWF_SOURCE);
    if (user->read_file(path, false, false)) {
        gande_debug_printf("WUD: successfully read user kwf %s (%d nets)", path.c_str(), user->get_num_nets());
        // The merge reads from the given set, so that set can be deleted only after merge has
        // returned.
        user->merge(*constraints, 0);
        kwf_drl_kwf_wrapper_delete(constraints);
        return user;
    }
    gande_debug_printf("ERROR reading user kwf %s!", path.c_str());
    kwf_drl_kwf_wrapper_delete(user);
    return constraints;
}

// Narrows the set in place: the filter goes first, demote_routing works on what is left, and
// conflicts are looked for last, so nets already filtered out can't raise messages. The check
// needs a boundary-port manager with at least one partition.
bool GANDE_WUD_UTILITY::filter_routing(KWF_INTERFACE_WRAPPER* constraints, GANDE_WUD_KWF_FILTER* filter)
{
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::filter_routing");
    if (filter == nullptr) GANDE_INTERNAL_ERROR("kwf_filter", WUD_KWF_SOURCE);
    // The boundary-port manager hears when the filtering starts and ends,
    // on every way out.
    struct FILTERING {
        // Borrowed and may be null, in which case neither the start nor the end is announced.
        KSH_BOUNDARY_PORT_MANAGER* manager;
        explicit FILTERING(KSH_BOUNDARY_PORT_MANAGER* m) : manager(m)
        {
            if (manager != nullptr) manager->begin_routing_filter();
        }
        // Runs when filter_routing returns. The messenger is declared in an inner block and
        // destroyed before this, so the end is announced after the conflict messages were issued.
        ~FILTERING()
        {
            if (manager != nullptr) manager->end_routing_filter();
        }
        FILTERING(const FILTERING&) = delete;
        FILTERING& operator=(const FILTERING&) = delete;
    } filtering(m_bp_manager);
    gande_debug_printf("Loaded previous routing constraints for %d nets", constraints->get_num_nets());
    constraints->filter(filter, 0);
    demote_routing(constraints);
    if (m_bp_manager != nullptr && m_bp_manager->get_num_partitions() > 0) {
        GANDE_WUD_KWF_CONFLICT_MESSENGER messenger(m_bp_manager, m_netlist);
        messenger.set_use_report(true);
        constraints->check_conflicts(&messenger);
        messenger.issue_messages();
    }
    return true;
}

// Makes the steps of nets between strictly preserved atoms hard, so it has to run after the final
// set is installed. With nothing installed, sp_hard_kwf off or no safe partition it returns before
// walking the netlist, and the result is true in these cases as well.
bool GANDE_WUD_UTILITY::mark_strictly_preserved_paths_hard()
{
    KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
    if (installed == nullptr || !cfg_is_on("sp_hard_kwf", true)) return true;
    const JEX_STRICT_PRESERVATION_UTIL strict(m_facade, m_netlist, m_bp_manager);
    if (!strict.any_safe_partition()) return true;
    std::unordered_set<std::string> safe, clkbufs;
    // Gathers names first so that each net below needs just a few set lookups. Clock buffers get a
    // set of their own, whether or not they are safe, because they are accepted as a source but
    // not as a destination.
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("node", WUD_KWF_SOURCE);
        if (strict.get_atom_is_safe(atom)) safe.insert(gande_wud_kwf_name(atom));
        if (atom->is_clkbuf()) clkbufs.insert(gande_wud_kwf_name(atom));
    }
    int nets = 0, steps = 0;
    edit_nets(installed, [&](KWF_NET& net) {
        if (net.dests.empty()) return false;
        // The source may be known by the net's atom or by its own name. A net from a clock buffer
        // outside the safe partitions to a safe register qualifies; the same net from an ordinary
        // atom outside them doesn't, nor does one whose first destination isn't safe.
        const bool source_known = safe.count(net.atom) != 0 || clkbufs.count(net.atom) != 0 ||
                                  safe.count(net.name) != 0 || clkbufs.count(net.name) != 0;
        if (!source_known || safe.count(net.dests.front().name) == 0) return false;
        steps += set_hard(net);
        ++nets;
        return true;
    });
    gande_debug_printf("SP flow: set IS_HARD for %d nets (%d KWF steps) ", nets, steps);
    return true;
}
