/*
 * Takes a share of a design's atoms out of the netlist for a compile and puts them back
 * afterwards. The constructor creates the shared toolkit instance and decides whether the flow
 * applies. cache_postfit_gids then stores where atoms sit, and register_kwf hands over the two
 * wrappers. determine_hide_set needs both the stored locations and the first wrapper before it
 * picks atoms. hide_locked_nodes carries the choice out and saves the location constraints of the
 * removed atoms. show_locked_nodes gives atoms back, restores those constraints and ends the
 * hidden state.
 */
#include "fitter/gande/gande_empty_util_impl.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_empty_thresholds.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_validate_re_netlist_op.h"
#include "fitter/gande/gande_wud_utility.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_empty_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vrl_muv/muv_accessories.h"
#include "vlg_yust/yust_utility.h"

#include <filesystem>
#include <vector>

namespace {

constexpr const char* EMPTY_UTIL_SOURCE = "fitter/gande/gande_empty_util_impl";
constexpr int EMPTY_LOCK_SET = BOXAL_LOCATION_CONSTRAINT::SOFT_SET;
constexpr int EMPTY_VARIABLE_ROUTING_CONSTRAINT_FILE = 891;
constexpr int EMPTY_TRAIT_NO_EMPTY_FLOW = 151;
constexpr int EMPTY_DIE_DATA_PLACEMENT = 4;
// The timing-model set of the empty flow's timing requests.
constexpr int EMPTY_TIMING_MODEL_SET = 5;

// Ranges include both ends, and a code outside the list passes. For example 24 is rejected by the
// 20 to 24 range, 25 and 26 match nothing and return false, and 27 is rejected again. A negative
// code also returns false.
bool empty_family_not_supported(int family)
{
    return (family >= 0 && family <= 6) || family == 10 || family == 11 || family == 15 || family == 17 ||
           (family >= 20 && family <= 24) || (family >= 27 && family <= 44) || family == 47 ||
           (family >= 53 && family <= 55) || (family >= 61 && family <= 67);
}

// Looks the environment up afresh on each call, so callers hold no pointer between operations, and
// raises an internal error when there is none.
GANDE_ENV* empty_require_env()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", EMPTY_UTIL_SOURCE);
    return env;
}

KRB_ATOM_NETLIST* empty_require_netlist(const GANDE_ENV* env)
{
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", EMPTY_UTIL_SOURCE);
    return netlist;
}

// Opens a profiling bin named after the operation and closes it on every
// return.
using EMPTY_BIN = GEN_PROFILER;

} // namespace

bool gande_empty_dump_allowed(const std::string& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, where status would follow it to its target and
    // never report a link.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // A path that does not exist yet, or whose status cannot be read, falls through to true, so a
    // first dump to a new file goes ahead.
    if (!error && std::filesystem::is_symlink(status)) {
        gande_debug_printf("GANDE_EMPTY: not writing %s through a symbolic link", path.c_str());
        return false;
    }
    return true;
}

GANDE_EMPTY_UTIL_IMPL::GANDE_EMPTY_UTIL_IMPL(GANDE_WUD_UTILITY* wud) : m_wud(wud)
{
    m_debug = cfg_is_on("wud_empty_debug", false);
    GANDE_ENV* env = empty_require_env();
    // The instance has to exist before the enabled check below is asked, and the destructor
    // destroys it again.
    JEX_EMPTY_UTIL::create_instance(env->get_atom_netlist(), static_cast<int>(env->get_internal_family_code()));
    if (!JEX_EMPTY_UTIL::is_empty_flow_enabled())
        GANDE_INTERNAL_ERROR("JEX_EMPTY_UTIL::is_empty_flow_enabled()", EMPTY_UTIL_SOURCE);
    // This result gates register_kwf and is_empty_node. determine_hide_set can later turn it off,
    // but nothing here turns it back on.
    m_enabled = is_empty_flow_supported();
    if (m_enabled) gande_debug_printf("GANDE_EMPTY_UTIL: Empty VPR flow enabled!");
}

GANDE_EMPTY_UTIL_IMPL::~GANDE_EMPTY_UTIL_IMPL()
{
    // The maps and the second wrapper belong to this object. The first wrapper is borrowed, so its
    // pointer is just dropped, and the shared toolkit instance goes last.
    m_loc_map.reset();
    m_gid_map.reset();
    m_hide_set.reset();
    if (m_re_kwf != nullptr) kwf_drl_kwf_wrapper_delete(m_re_kwf);
    m_re_kwf = nullptr;
    m_vpr_kwf = nullptr;
    JEX_EMPTY_UTIL::destroy();
}

// Runs through the exclusions in turn and stops at the first that applies, logging the reason. If
// none applies, the boundary port check at the end gives the answer. It reads state without
// changing members, so it can be called again after construction.
bool GANDE_EMPTY_UTIL_IMPL::is_empty_flow_supported() const
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", EMPTY_UTIL_SOURCE);
    auto fail = [](const char* text) {
        gande_debug_printf("%s", text);
        return false;
    };
    if (env->is_castweld_compile_using_post_fit_netlist()) return fail("GANDE_EMPTY: not supported for QX-postfit compile!");
    const CMP_FACADE* facade = env->get_cmp();
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade", EMPTY_UTIL_SOURCE);
    if (facade->is_koj_compile() || facade->is_netsounder_compile_requested() || facade->is_incremental_routing_compile())
        return fail("GANDE_EMPTY: not supported for QX-KOJ or Netsounder compile!");
    // A missing ECO object counts as a compile that is not an ECO one.
    if (const GANDE_ECO* eco = env->get_eco(); eco != nullptr && eco->is_eco_compile())
        return fail("GANDE_EMPTY: not supported for ECO compile!");
    if (muv_get_accessories() == nullptr) return fail("GANDE_EMPTY: no MUV!");
    const KSH_BOUNDARY_PORT_MANAGER* manager = HEP_UTIL::get_boundary_port_manager(false);
    if (manager == nullptr) return fail("GANDE_EMPTY: no WUD!");
    if (JEX_QM_STATE_MANAGER::is_quickmend_enabled()) return fail("GANDE_EMPTY: not supported with fitter Quickmend!");
    if (facade->is_check_ios_compile()) return fail("GANDE_EMPTY: not supported with check-IOs");
    if (facade->is_io_smart_recompile()) return fail("GANDE_EMPTY: not supported with IO-smart-recompile!");
    if (facade->is_live_io_check()) return fail("GANDE_EMPTY: not supported with live-IO-check!");
    const int family = static_cast<int>(env->get_internal_family_code());
    if (empty_family_not_supported(family)) {
        gande_debug_printf("GANDE_EMPTY: family %d not supported!", family);
        return false;
    }
    // A user file rules the flow out only when the option is set, has a non-empty value and names
    // a file that exists. An option that points to a missing file does not block it.
    if (!cfg_is_on("wud_empty_allowed_with_user_kwf", false)) {
        const auto* option = ZAL_DERIVED_OPTION<3, 0>::get_single_option(facade->get_option_interface(),
                                                                          EMPTY_VARIABLE_ROUTING_CONSTRAINT_FILE, true);
        if (option != nullptr && !option->get_value().empty() && FIO_FILE_SYSTEM::exists(FIO_PATH(option->get_value())))
            return fail("GANDE_EMPTY: Not supported with user KWF file");
    }
    // This setting accepts the flow without asking the manager, so the boundary port information
    // goes unchecked.
    if (cfg_is_on("wud_empty_allowed_with_bad_kwf", false)) return true;
    return manager->check_bp_info(false);
}

// Stores the location index of each placed atom under its atom id, for has_cached_postfit_gid,
// temporary_placement and the default filter. It has to run while the atoms still have their
// placement, and once per object, since an existing map raises an internal error.
bool GANDE_EMPTY_UTIL_IMPL::cache_postfit_gids()
{
    EMPTY_BIN bin("GANDE", "cache_postfit_gids");
    const GANDE_ENV* env = empty_require_env();
    const KRB_ATOM_NETLIST* netlist = empty_require_netlist(env);
    // Without a manager no map is made, and determine_hide_set then returns early because
    // m_gid_map is null.
    if (env->get_boundary_port_manager() == nullptr) return true;
    if (m_gid_map != nullptr) GANDE_INTERNAL_ERROR("m_gid_map == NULL", EMPTY_UTIL_SOURCE);
    // The map is created even if no atom turns out to be placed, so an empty map still means that
    // caching took place.
    m_gid_map = std::make_unique<GANDE_EMPTY_GID_MAP>();
    int count = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        m_gid_map->insert(static_cast<std::uint32_t>(atom->get_id()), atom->get_location_index());
        ++count;
    }
    if (m_debug) gande_debug_printf("GANDE_EMPTY_UTIL: cached %d post-fit locations", count);
    return true;
}

// Answers from the stored map, not from the atom's present placement. The gid pointer may be null
// when just the yes or no matters, and its target is left untouched on a miss.
bool GANDE_EMPTY_UTIL_IMPL::has_cached_postfit_gid(const KRB_ATOM_NODE* node, std::uint32_t* gid) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
    if (m_gid_map == nullptr) return false;
    const auto found = m_gid_map->find(static_cast<std::uint32_t>(node->get_id()));
    if (found == m_gid_map->end()) return false;
    if (gid != nullptr) *gid = found->second;
    return true;
}

// Gives unplaced atoms a location for the time of one operation and returns whether it placed any.
// It first notes which atoms already had a location, then uses the cached locations, then the
// exact locked ones. Each call must be paired with undo_temporary_placement, which needs the
// returned value and clears the noted set.
bool GANDE_EMPTY_UTIL_IMPL::temporary_placement()
{
    if (m_unchanged_gids != nullptr) GANDE_INTERNAL_ERROR("m_unchanged_gids == NULL", EMPTY_UTIL_SOURCE);
    GANDE_ENV* env = empty_require_env();
    KRB_ATOM_NETLIST* netlist = empty_require_netlist(env);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        // The set is made on the first placed atom, so a null set afterwards means that no atom
        // had a location.
        if (m_unchanged_gids == nullptr) m_unchanged_gids = std::make_unique<VEK_HASH_SET_LITE<std::uint32_t>>();
        m_unchanged_gids->insert(static_cast<std::uint32_t>(atom->get_id()));
    }
    bool placed = false;
    GANDE_DEVICE* device = env->get_device();
    const GANDE_DESIGN* design = env->get_design();
    if (m_gid_map != nullptr) {
        if (device == nullptr) GANDE_INTERNAL_ERROR("v", EMPTY_UTIL_SOURCE);
        if (design == nullptr) GANDE_INTERNAL_ERROR("d", EMPTY_UTIL_SOURCE);
        const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
        if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device", EMPTY_UTIL_SOURCE);
        DEV_DIE_INFO* die = dev_device->get_die_info();
        if (die == nullptr) GANDE_INTERNAL_ERROR("dev_die_info", EMPTY_UTIL_SOURCE);
        // The placement data is loaded before the graph and its place information are fetched from
        // the die.
        die->load_data(EMPTY_DIE_DATA_PLACEMENT, "");
        const MOLP_DIE_INFO* graph = die->get_molp_die_info();
        const MOLP_PLACE_INFO* place = graph != nullptr ? graph->get_place_info() : nullptr;
        if (place == nullptr) GANDE_INTERNAL_ERROR("pi", EMPTY_UTIL_SOURCE);
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (atom->is_placed()) continue;
            const BOXAL_LOCATION_CONSTRAINT& loc = design->get_atom_location_constraint(atom->get_id());
            // A cached location is reused only for an atom that has an assignment-checking
            // constraint, whose constraint carries the placement lock source, and whose lock set
            // is not empty. Other atoms stay unplaced in this pass.
            if (!loc.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) || !loc.has_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK) ||
                loc.get_locked_for_set(EMPTY_LOCK_SET).is_empty())
                continue;
            const auto found = m_gid_map->find(static_cast<std::uint32_t>(atom->get_id()));
            if (found == m_gid_map->end() || found->second == KRB_ATOM_NO_LOCATION) continue;
            // The top bit is masked off for the block lookup only. A stored value of 0x80000005
            // looks up block 5, while set_location still receives 0x80000005.
            const MOLP_PLACE_BLOCK* block = place->get_place_block(static_cast<MOLP_GID>(found->second & 0x7fffffffu));
            if (block == nullptr) continue;
            atom->set_location(static_cast<int>(block->get_element_enum()), found->second);
            placed = true;
        }
    }
    // These checks are repeated outside the block because the pass below needs both objects even
    // when no locations were cached.
    if (device == nullptr) GANDE_INTERNAL_ERROR("v", EMPTY_UTIL_SOURCE);
    if (design == nullptr) GANDE_INTERNAL_ERROR("d", EMPTY_UTIL_SOURCE);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // Atoms placed by the pass above are skipped here, so a cached location wins over the
        // coordinates of the lock.
        if (atom->is_placed()) continue;
        const BOXAL_LOCKED_CONSTRAINT& locked = design->get_atom_location_constraint(atom->get_id()).get_locked_for_set(EMPTY_LOCK_SET);
        // A lock that leaves part of the location open gives no single x, y and sub-location to
        // place at, so such an atom stays unplaced.
        if (locked.is_empty() || !locked.is_specified_exactly()) continue;
        device->place_atom_at_sub_location(locked.get_x(), locked.get_y(), locked.get_sub_location(), atom->get_id());
        placed = true;
    }
    return placed;
}

// Clears the location of each atom that had none before temporary_placement. With placed false no
// location is touched, but the noted set is still dropped, because the next temporary_placement
// insists on finding it null.
void GANDE_EMPTY_UTIL_IMPL::undo_temporary_placement(bool placed)
{
    if (placed) {
        GANDE_ENV* env = empty_require_env();
        GANDE_DEVICE* device = env->get_device();
        if (device == nullptr) GANDE_INTERNAL_ERROR("v", EMPTY_UTIL_SOURCE);
        for (const KRB_ATOM_NODE* atom : empty_require_netlist(env)->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            const std::uint32_t id = static_cast<std::uint32_t>(atom->get_id());
            // Say atom 1 was placed beforehand and atom 2 was placed temporarily: the set holds 1,
            // so 1 is kept and 2 is cleared. A null set means nothing was placed before, so every
            // atom is cleared.
            if (m_unchanged_gids == nullptr || m_unchanged_gids->find(id) == m_unchanged_gids->end())
                device->clear_atom_location(atom->get_id());
        }
    }
    m_unchanged_gids.reset();
}

// Copies the x and y of the placed atoms into the clock buffer fix netlist and then runs it.
// Callers do this after temporary_placement so that the temporary locations are included. Without
// such a netlist it does nothing.
void GANDE_EMPTY_UTIL_IMPL::sync_clock_buffers() const
{
    BOXAL_CLKBUF_FIX_ATOM_NETLIST* fix = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist();
    if (fix == nullptr) return;
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device", EMPTY_UTIL_SOURCE);
    const DEV_DIE_INFO* die = dev_device->get_die_info();
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", EMPTY_UTIL_SOURCE);
    const GANDE_ENV* env = empty_require_env();
    for (const KRB_ATOM_NODE* atom : empty_require_netlist(env)->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        DEV_LOCATION location;
        // An index the die cannot turn into coordinates is passed over, and the atom is not
        // reported to the fix netlist.
        if (!die->get_location(atom->get_location_index(), location)) continue;
        fix->set_atom_location(atom->get_id(), location[DEV_LOCATION_X], location[DEV_LOCATION_Y]);
    }
    // The run comes after the loop so that it works with the whole set of locations.
    fix->run();
    fix->close();
}

// Asks the environment for a timing utility that reflects the present netlist and reports whether
// it got one. The refresh value fills two adjacent arguments of the request, which
// hide_locked_nodes sets to true in a call of its own because it needs the returned object.
bool GANDE_EMPTY_UTIL_IMPL::request_timing(bool refresh) const
{
    GANDE_ENV* env = empty_require_env();
    const GANDE_MUV_UTILITY* facade = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
        static_cast<dat_timing_models>(EMPTY_TIMING_MODEL_SET), false, false, refresh, refresh, nullptr, false, false);
    return facade != nullptr;
}

void GANDE_EMPTY_UTIL_IMPL::dump_netlist(const std::string& file) const
{
    if (!m_debug || !gande_empty_dump_allowed(file)) return;
    const GANDE_ENV* env = empty_require_env();
    HEP_ATOM_DUMPER(env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(file), true);
}

void GANDE_EMPTY_UTIL_IMPL::dump_constraints(const std::string& file) const
{
    if (!m_debug || !gande_empty_dump_allowed(file)) return;
    const GANDE_ENV* env = empty_require_env();
    if (const GANDE_DESIGN* design = env->get_design()) design->dump_user_location_constraints(file);
}

// Chooses the atoms to hide without removing any. It tests the share to keep, places atoms
// temporarily, requests timing, lets the toolkit choose, and tests the resulting list. It then
// undoes the placement whether or not the choice succeeded. A false result after the choice was
// started also switches the flow off.
bool GANDE_EMPTY_UTIL_IMPL::determine_hide_set(JEX_EMPTY_FILTER* handed_filter)
{
    // The filter is this operation's on every return.
    std::unique_ptr<JEX_EMPTY_FILTER> filter(handed_filter);
    // Returning true here means there was nothing to do, not that a set exists. Both
    // cache_postfit_gids and register_kwf must have run for the work to start, and it starts at
    // most once.
    if (m_hide_set_started || m_vpr_kwf == nullptr || m_gid_map == nullptr) return true;
    GANDE_ENV* env = empty_require_env();
    if (DEV_FAMILY_MANAGER().test_trait_of(env->get_internal_family_code(),
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(EMPTY_TRAIT_NO_EMPTY_FLOW)))
        return false;
    EMPTY_BIN bin("GANDE", "determine_hide_set");
    // Set before the tests, so a failed attempt is not repeated by a later call.
    m_hide_set_started = true;
    empty_require_netlist(env);
    JEX_EMPTY_UTIL* toolkit = JEX_EMPTY_UTIL::get_instance();
    if (toolkit == nullptr) GANDE_INTERNAL_ERROR("e", EMPTY_UTIL_SOURCE);
    GANDE_EMPTY_THRESHOLDS record(env);
    // A filter handed in by the caller wins over the configuration. Otherwise the basic setting is
    // looked at before the WUD one, and with both off the default filter works from the cached
    // locations and the partition records.
    if (filter == nullptr) {
        if (cfg_is_on("wud_empty_use_basic_filter", false)) {
            filter = std::make_unique<JEX_EMPTY_WUD_FILTER>();
        } else if (cfg_is_on("wud_empty_use_wud_filter", false)) {
            filter = std::make_unique<GANDE_WUD_EMPTY_FILTER>(env);
        } else {
            filter = std::make_unique<GANDE_EMPTY_FILTER>(
                m_gid_map.get(), m_wud != nullptr ? m_wud->get_partition_info() : nullptr,
                m_wud != nullptr ? m_wud->get_num_partition_records() : 0);
        }
        if (filter == nullptr) GANDE_INTERNAL_ERROR("filter", EMPTY_UTIL_SOURCE);
    }
    // The keep test is skipped when the toolkit is not applicable. If either fails, the placement
    // and timing steps are skipped too.
    bool ok = toolkit->is_applicable() && gande_empty_initial_keep_test(record, filter.get());
    bool placed = false;
    if (ok) {
        dump_constraints("determine_hide_set.constraints");
        if (m_unchanged_gids != nullptr) GANDE_INTERNAL_ERROR("m_unchanged_gids == NULL", EMPTY_UTIL_SOURCE);
        placed = temporary_placement();
        sync_clock_buffers();
        if (!request_timing(false)) {
            // Timing fails here when no utility is returned, or when accessories exist but have no
            // timing netlist. Missing accessories alone do not fail it.
            ok = false;
        } else if (const MUV_ACCESSORIES* accessories = muv_get_accessories();
                   accessories != nullptr && accessories->get_timing_netlist() == nullptr) {
            ok = false;
        }
    }
    std::vector<KRB_ATOM_NODE*> hide;
    if (ok) {
        toolkit->choose_hide_set(filter.get(), m_vpr_kwf, m_re_kwf, hide);
        // An empty list is not a failure: ok stays true and no set is made, so hide_locked_nodes
        // later reports nothing to hide.
        if (!hide.empty()) {
            ok = gande_empty_final_keep_test(record, &hide);
            if (ok) {
                // Ids are stored rather than node pointers, so is_empty_node can answer without
                // keeping the nodes.
                m_hide_set = std::make_unique<VEK_HASH_SET_LITE<std::uint32_t>>();
                for (const KRB_ATOM_NODE* atom : hide) {
                    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
                    m_hide_set->insert(static_cast<std::uint32_t>(atom->get_id()));
                }
            }
        }
    }
    filter.reset();
    undo_temporary_placement(placed);
    // The fix netlist was fed with temporary locations. It is cleared after the undo, and timing
    // is requested again so that it no longer rests on them.
    if (BOXAL_CLKBUF_FIX_ATOM_NETLIST* fix = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist()) {
        fix->clear(false);
        request_timing(false);
    }
    if (ok) {
        m_locked_nodes = true;
    } else {
        // The set is created only once the final test has passed, and nothing after that clears
        // ok, so a failure must find it null. Destroying the toolkit makes this the end of the
        // flow for this object.
        if (m_hide_set != nullptr) GANDE_INTERNAL_ERROR("m_hide_set == NULL", EMPTY_UTIL_SOURCE);
        JEX_EMPTY_UTIL::destroy();
        m_enabled = false;
    }
    return ok;
}

// Carries out the choice of determine_hide_set on the netlist and the design. It returns true only
// if atoms were inserted or removed and timing could be set up on the reduced netlist. If the
// timing setup has errors, the atoms are put back before it returns false.
bool GANDE_EMPTY_UTIL_IMPL::hide_locked_nodes()
{
    EMPTY_BIN bin("GANDE", "hide_locked_nodes");
    GANDE_ENV* env = empty_require_env();
    if (m_hide_set == nullptr) {
        if (m_debug) gande_debug_printf("GANDE_EMPTY: Nothing to hide!");
        return false;
    }
    KSH_BOUNDARY_PORT_MANAGER* manager = env->get_boundary_port_manager();
    if (manager == nullptr) GANDE_INTERNAL_ERROR("bp_manager", EMPTY_UTIL_SOURCE);
    JEX_EMPTY_UTIL* toolkit = JEX_EMPTY_UTIL::get_instance();
    if (toolkit == nullptr) GANDE_INTERNAL_ERROR("e", EMPTY_UTIL_SOURCE);
    dump_netlist("hide_locked_nodes.pre");
    KRB_ATOM_NETLIST* netlist = empty_require_netlist(env);
    if (env->get_device() == nullptr) GANDE_INTERNAL_ERROR("v", EMPTY_UTIL_SOURCE);
    GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("d", EMPTY_UTIL_SOURCE);
    dump_constraints("hide_locked_nodes.constraints");

    // The earlier temporary placement was undone at the end of determine_hide_set, so it is made
    // again for the toolkit's hide step.
    const bool placed = temporary_placement();
    sync_clock_buffers();
    dump_netlist("hide_locked_nodes.dual_region_fixed");

    std::vector<KRB_ATOM_NODE*> insert;
    std::vector<KRB_ATOM_NODE*> remove;
    toolkit->hide(insert, remove);
    const bool changed = !insert.empty() || !remove.empty();

    // The saved constraints are kept until the destructor, so one object can go through a hide
    // that removes atoms only once.
    if (m_loc_map != nullptr) GANDE_INTERNAL_ERROR("m_loc_map == NULL", EMPTY_UTIL_SOURCE);
    if (!remove.empty()) {
        m_loc_map = std::make_unique<VEK_HASH_LITE<std::uint32_t, BOXAL_LOCATION_CONSTRAINT>>();
        for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
            KRB_ATOM_NODE* atom = *it;
            if (atom == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
            const std::uint32_t id = static_cast<std::uint32_t>(atom->get_id());
            // The constraint is copied before delete_atom takes the atom out of the design, and
            // show_locked_nodes reads the copy back. If an id came twice, the first copy would
            // stay.
            if (m_loc_map->find(id) == m_loc_map->end())
                m_loc_map->insert(id, design->get_atom_location_constraint(atom->get_id()));
            design->delete_atom(atom, false);
        }
    }
    // The loop above still reads the removed atoms, so the flagged nodes are deleted from the
    // netlist after it.
    netlist->delete_flagged_nodes();
    for (auto it = insert.rbegin(); it != insert.rend(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (atom == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
        design->insert_atom(atom, false);
        manager->update_atom(atom->get_id(), 0);
    }
    undo_temporary_placement(placed);
    if (m_unchanged_gids != nullptr) GANDE_INTERNAL_ERROR("m_unchanged_gids == NULL", EMPTY_UTIL_SOURCE);
    dump_netlist("hide_locked_nodes.post");
    // With both lists empty the netlist is as it was, so no new timing is needed and the caller
    // learns that nothing was hidden.
    if (!changed) return false;

    if (BOXAL_CLKBUF_FIX_ATOM_NETLIST* fix = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist()) fix->clear(false);
    // The change is announced before the request below, which demands timing that reflects the
    // netlist. Both refresh arguments are true here, unlike in determine_hide_set.
    env->indicate_that_atom_netlist_is_modified();
    const GANDE_MUV_UTILITY* facade = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
        static_cast<dat_timing_models>(EMPTY_TIMING_MODEL_SET), false, false, true, true, nullptr, false, false);
    if (facade == nullptr) GANDE_INTERNAL_ERROR("Failed to get a valid GANDE_MUV_UTILITY pointer!", EMPTY_UTIL_SOURCE);
    if (facade->get_had_muv_init_errors()) {
        if (!gen_debug_is_customer_build() && cfg_is_on("wud_empty_ie_on_bad_sdc", false))
            GANDE_INTERNAL_ERROR("WUD_EMPTY: SDC read failed using empty netlist!", EMPTY_UTIL_SOURCE);
        gande_debug_printf("Empty Flow disabled due to failed SDC read!");
        // The first argument says that the flow did not succeed, and the second suppresses the
        // user message about a failed accelerated mode. The call also clears the hide set and
        // deletes the second wrapper.
        show_locked_nodes(false, true);
        return false;
    }
    return true;
}

// Has the toolkit give back atoms and brings the design in line with the result. With success true
// it also records region ids in the result database, and with success false it runs the RAM and
// retry steps for a compile that goes on without the flow. It returns true in either case.
bool GANDE_EMPTY_UTIL_IMPL::show_locked_nodes(bool success, bool called_from_hide)
{
    EMPTY_BIN bin("GANDE", "show_locked_nodes");
    GANDE_ENV* env = empty_require_env();
    JEX_EMPTY_UTIL* toolkit = JEX_EMPTY_UTIL::get_instance();
    // With the toolkit gone or inactive there is nothing to give back, so callers may call this
    // after a flow that was switched off.
    if (toolkit == nullptr || !toolkit->is_active()) return true;
    if (!success && !called_from_hide) gande_issue_msg_and_delete(msg_EGANDE_GANDE_WUD_ACCELERATED_MODE_FAILED(), nullptr);
    dump_netlist("show_locked_nodes.pre");
    if (success && m_debug) gande_validate_re_netlist(env);

    std::vector<KRB_ATOM_NODE*> insert;
    std::vector<KRB_ATOM_NODE*> remove;
    toolkit->show(insert, remove, success);
    // Only atoms given back count as a change here; a list of removals alone does not mark the
    // netlist as modified.
    const bool changed = !insert.empty();

    GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("d", EMPTY_UTIL_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (chip == nullptr) GANDE_INTERNAL_ERROR("chip", EMPTY_UTIL_SOURCE);
    KRB_DFP_RESULT* dfp = chip->get_dfp_result();
    if (dfp == nullptr) GANDE_INTERNAL_ERROR("dfp", EMPTY_UTIL_SOURCE);
    if (m_hide_set == nullptr) GANDE_INTERNAL_ERROR("m_hide_set", EMPTY_UTIL_SOURCE);
    // The old ids are dropped because those atoms are back. On success the set stays empty, so
    // is_empty_node answers false for each atom from here on.
    m_hide_set = std::make_unique<VEK_HASH_SET_LITE<std::uint32_t>>();
    if (!success) {
        // Until the RAM step is done, the atoms of the emptied netlist (the
        // ones given back are not among them) count as hidden.
        VEK_HASH_SET_LITE<std::uint32_t> given_back;
        for (const KRB_ATOM_NODE* atom : insert)
            if (atom != nullptr) given_back.insert(static_cast<std::uint32_t>(atom->get_id()));
        for (const KRB_ATOM_NODE* atom : empty_require_netlist(env)->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            const std::uint32_t id = static_cast<std::uint32_t>(atom->get_id());
            // If the netlist now holds atoms 1 to 4 and the toolkit gave back 3 and 4, the set
            // becomes 1 and 2.
            if (given_back.find(id) == given_back.end()) m_hide_set->insert(id);
        }
    }
    for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
        if (*it == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
        design->delete_atom(*it, true);
    }
    for (auto it = insert.rbegin(); it != insert.rend(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (atom == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
        design->insert_atom(atom, false);
        const std::uint32_t id = static_cast<std::uint32_t>(atom->get_id());
        const BOXAL_LOCATION_CONSTRAINT* saved = nullptr;
        // The lookup goes by id, so a constraint returns only to an atom that has the id it had
        // when it was hidden.
        if (m_loc_map != nullptr)
            if (const auto found = m_loc_map->find(id); found != m_loc_map->end()) saved = &found->second;
        if (saved != nullptr) {
            design->apply_atom_location_constraint(atom->get_id(), *saved);
        } else if (m_debug) {
            gande_debug_printf("EMPTY failed to restore location constraints for %d", atom->get_id());
        }
        // This follows the restore above, so the region id is taken from the restored constraint.
        if (success)
            dfp->add_atom_zrg_id(atom->get_id(), design->get_atom_location_constraint(atom->get_id())
                                                      .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                                                      .region_id);
    }
    dump_netlist("show_locked_nodes.post");
    if (!success) {
        // The family expert runs while m_hide_set still holds the remaining atoms, so
        // is_empty_node can tell them from the ones given back. The set is cleared only at the end
        // of this method.
        if (const GANDE_FAMILY_EXPERT* family = GANDE_ENV::get_family_expert()) family->postfit_ram_processing();
        if (GANDE_LUT_RAM_UTILITY* lut_ram = GANDE_LUT_RAM_UTILITY::get_utility()) lut_ram->reset_utility();
        if (BOXAL_CLKBUF_FIX_ATOM_NETLIST* fix = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist()) fix->clear(false);
        if (GANDE_INCREMENTAL_UTILITY* incremental = env->get_netlist_reuse_utility()) incremental->save_kwf_for_retry();
        dump_netlist("show_locked_nodes.post_ram");
    }
    if (changed) env->indicate_that_atom_netlist_is_modified();
    if (m_debug) {
        if (success) gande_validate_re_netlist(env);
        dump_netlist("hide_locked_nodes.final");
        if (gande_empty_dump_allowed("hide_locked_nodes.final.koj"))
            design->dump_current_atom_netlist_to_koj_file("hide_locked_nodes.final.koj");
    }
    if (!success && cfg_is_on("wud_empty_die_if_fail", false))
        GANDE_INTERNAL_ERROR("WUD Empty Flow failed!", EMPTY_UTIL_SOURCE);
    if (m_hide_set == nullptr) GANDE_INTERNAL_ERROR("m_hide_set", EMPTY_UTIL_SOURCE);
    // This ends the hidden state: is_empty_node now answers false for all atoms, and with the
    // wrapper deleted filter_re_kwf has nothing to work on.
    m_hide_set.reset();
    if (m_re_kwf != nullptr) kwf_drl_kwf_wrapper_delete(m_re_kwf);
    m_re_kwf = nullptr;
    return true;
}

// Answers true only between a successful choice and the end of show_locked_nodes, while m_hide_set
// exists. A null node raises an internal error even when the flow is off.
bool GANDE_EMPTY_UTIL_IMPL::is_empty_node(const KRB_ATOM_NODE* node) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("n", EMPTY_UTIL_SOURCE);
    if (!m_enabled || !m_hide_set_started || m_hide_set == nullptr) return false;
    return m_hide_set->find(static_cast<std::uint32_t>(node->get_id())) != m_hide_set->end();
}

void GANDE_EMPTY_UTIL_IMPL::register_kwf(KWF_INTERFACE_WRAPPER* vpr_kwf, KWF_INTERFACE_WRAPPER* re_kwf)
{
    // A flow that does not apply registers nothing: the caller keeps both.
    if (!m_enabled) return;
    m_vpr_kwf = vpr_kwf;
    // An enabled flow owns the second wrapper and deletes the one it replaces. Registering the
    // same pointer again must not delete it, hence the comparison.
    if (m_re_kwf != nullptr && m_re_kwf != re_kwf) kwf_drl_kwf_wrapper_delete(m_re_kwf);
    m_re_kwf = re_kwf;
}

// Narrows the second wrapper in place. The result is true on every path, so a null filter or a
// negative filter result shows only in the debug line.
bool GANDE_EMPTY_UTIL_IMPL::filter_re_kwf(KWF_FILTER* filter)
{
    if (m_re_kwf == nullptr) return true;
    if (m_debug && gande_empty_dump_allowed("wud_empty-original_re_netlist.kwf"))
        m_re_kwf->write_text_file("wud_empty-original_re_netlist.kwf", false, nullptr);
    const bool filtered = filter != nullptr && m_re_kwf->filter(filter, 0) >= 0;
    if (m_debug) gande_debug_printf("GANDE_EMPTY_UTIL_IMPL::filter_re_kwf: %d", filtered ? 1 : 0);
    if (m_debug && gande_empty_dump_allowed("wud_empty-filtered_re_netlist.kwf"))
        m_re_kwf->write_text_file("wud_empty-filtered_re_netlist.kwf", false, nullptr);
    return true;
}
