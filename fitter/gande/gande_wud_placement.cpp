// Placement preservation of the preservation utility: region preservation,
// the constraints made from preserved placements and their weighing
// against the user's location assignments.
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_wud_conflict.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_clkbuf_util.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_kez/kez_partition_manager.h"
#include "comp_tov/tov_partition.h"
#include "db_zal/zal_namespace.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_kinds.h"
#include "kfm_msg/msg_post.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"

#include <map>
#include <memory>
#include <set>

namespace {

// Source tag passed with each internal error raised here.
constexpr const char* WUD_PLACEMENT_SOURCE = "fitter/gande/gande_wud_utility";

// Messages use the short hierarchical path of the atom's instance name, and the atom's own path
// string when it has no instance name.
std::string atom_text(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// Separates logic cells and registers from other atoms. The answer decides whether a preferred
// location stays merely preferred, whether an atom may be demoted to its whole block, and whether
// the secured-region and recommendation checks apply to it.
bool logic_or_ff(const KRB_ATOM_NODE* atom) { return atom->is_lcell() || atom->is_lcell_comb() || atom->is_ff(); }

// An origin text ("X3_Y4") as grid coordinates; false when it names none.
bool translate_origin(const GANDE_DEVICE* device, const std::string& text, int& x, int& y)
{
    NARV_LOCATION location;
    // Both outputs are set before the first early return, so a caller that goes on after a failure
    // sees -1 rather than an uninitialised value.
    x = y = -1;
    if (device == nullptr || device->get_loc_device() == nullptr) return false;
    if (device->get_loc_device()->translate_location(text, location) != NARV_STATUS_OK) return false;
    x = location.first.get_x();
    y = location.first.get_y();
    // A text that translates but yields a negative coordinate is refused as well. The outputs then
    // hold the translated values, so callers must look at the return value and not only test for
    // -1.
    return x >= 0 && y >= 0;
}

} // namespace

// Picks the constraint source for one atom. A request for preferred locations is honoured for
// logic cells and registers only; with the same request an atom of another kind still gets a
// placement lock. make_constraints and apply_constraints both call this, so an atom is built and
// weighed with the same source.
int GANDE_WUD_UTILITY::atom_source(const KRB_ATOM_NODE* atom, int source) const
{
    if (source == CONSTRAINT_SOURCE_PREFERRED_LOCATION && logic_or_ff(atom)) return source;
    return CONSTRAINT_SOURCE_PLACEMENT_LOCK;
}

// Records that something in the partition could not stay where it was. make_constraints calls this
// while it walks the atoms; the flags are read later by the clock buffer filter and by the message
// about moved regions.
void GANDE_WUD_UTILITY::mark_partition_moved(std::uint32_t pid)
{
    // With no partition records every id is out of range, so callers may pass the KSH_OPEN they
    // start from.
    if (pid >= m_partition_info.size()) return;
    GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
    // Routing and tiles become invalid only where they were to be preserved, whereas
    // regions_unmoved is cleared in either case, because the clock buffer filter needs to know of
    // a move whatever the preservation level is.
    if (info.preserve_routing) info.invalid_routing = true;
    if (info.preserve_tiles) info.invalid_tiles = true;
    info.regions_unmoved = false;
}

void GANDE_WUD_UTILITY::clear_dfp_results()
{
    gande_debug_printf("Clearing previous DFP results...");
    KRB_CHIP_DB_ENTRY* entry = m_env->get_chip_db_entry();
    KRB_DFP_RESULT* dfp = entry != nullptr ? entry->get_dfp_result() : nullptr;
    // The result object must exist even when there is nothing to clear: a missing chip database
    // entry and a missing result are both treated as an internal error.
    if (dfp == nullptr) GANDE_INTERNAL_ERROR("dfp_result", WUD_PLACEMENT_SOURCE);
    dfp->clear();
}

// Runs the whole sequence: settle the regions, report them, turn old placements into constraints,
// drop some clock buffers, then weigh the rest against the user's assignments. The order matters,
// since each step reads what the one before it left in the region list, the partition records or
// the constraint map.
bool GANDE_WUD_UTILITY::process_postfit_locations(int constraint_source)
{
    GANDE_DESIGN* design = m_env->get_design();
    const bool debug_ini = cfg_is_on("wik_debug_ini", false);
    if (debug_ini && design != nullptr) design->dump_user_location_constraints("gande_pre_wud_constraints.echo");
    // When this is on, make_constraints gets false for make_region_relative, so atoms that were
    // placed in a region are tied to absolute positions instead of offsets.
    const bool never_rlock = cfg_is_on("wud_never_make_rlocks", false);
    // Regions must reach their preserved origins before any constraint is made, because
    // make_rlock_constraint shifts atoms by the difference between the current and the previous
    // origin.
    process_postfit_corral_regions();
    report_corral_regions();
    if (debug_ini && design != nullptr) design->dump_user_location_constraints("gande_zrg_wud_constraints.echo");

    GANDE_WUD_CONSTRAINT_MAP constraints;
    bool result = make_constraints(constraints, constraint_source, !never_rlock);
    if (result) {
        // This has to follow make_constraints, which clears regions_unmoved for partitions whose
        // regions moved; run earlier, the filter would miss those moves. It has to precede
        // apply_constraints, which walks what is left in the map.
        filter_constraints_for_rlock_clkbufs(&constraints);
        result = apply_constraints(constraints, constraint_source);
        // The soft locks are dropped and the floating constraints propagated only once all
        // constraints are applied without failure. On a false result the design keeps what
        // apply_constraints had already put in.
        if (result && design != nullptr) {
            design->destroy_all_softlocked_constraints(true);
            design->propagate_floating_constraints();
        }
    }
    if (debug_ini && design != nullptr) design->dump_user_location_constraints("gande_wud_constraints.echo");
    // Both calls rely on the partition records as make_constraints left them, so they come last
    // and are skipped for a failed run or one without partitions.
    if (result && m_bp_manager != nullptr && !m_partition_info.empty()) {
        update_luz_preserve_info();
        issue_message_for_moved_rlocked_regions();
    }
    return result;
}

// Takes the old location away from clock buffers that feed a partition whose regions moved. An
// atom erased here is not visited by apply_constraints, so its post-fit location is not imposed on
// the design.
void GANDE_WUD_UTILITY::filter_constraints_for_rlock_clkbufs(GANDE_WUD_CONSTRAINT_MAP* constraints) const
{
    if (m_bp_manager == nullptr || m_partition_info.empty() || !cfg_is_on("gande_wud_free_rlock_clkbufs", true)) return;
    if (constraints == nullptr) GANDE_INTERNAL_ERROR("constraints", WUD_PLACEMENT_SOURCE);
    // The walk goes over the netlist and not over the map, so erasing an entry cannot disturb the
    // iteration.
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr || !atom->is_clkbuf()) continue;
        const int clock_type = HEP_CLKBUF_UTIL::get_clock_type(atom);
        // Buffers of other clock types keep their constraint even if their sinks moved.
        if (clock_type != 2 && clock_type != 4) continue;
        const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
        if (oterm == nullptr) continue;
        for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
            const KRB_ATOM_NODE* sink = iterm != nullptr ? iterm->get_node() : nullptr;
            if (sink == nullptr) continue;
            const std::uint32_t pid = m_bp_manager->get_partition_id(sink);
            if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", WUD_PLACEMENT_SOURCE);
            // One sink in a moved partition is enough. The entry is erased and the remaining
            // fanout need not be looked at.
            if (pid < m_partition_info.size() && !m_partition_info[pid].regions_unmoved) {
                gande_debug_printf("Clearing post-fit location for clkbuf %d", atom->get_id());
                constraints->erase(atom);
                break;
            }
        }
    }
}

// Builds one constraint for each atom that has a usable previous placement. A region-relative
// constraint is tried first when allowed; if none results, the absolute position is used. The
// return value is false when an atom lay outside its previous region, or when the monitor saw a
// placement conflict and the ini setting makes that an error.
bool GANDE_WUD_UTILITY::make_constraints(GANDE_WUD_CONSTRAINT_MAP& constraints, int source, bool make_region_relative)
{
    KRB_CHIP_DB_ENTRY* entry = m_env->get_chip_db_entry();
    const KRB_DFP_RESULT* dfp = entry != nullptr ? entry->get_dfp_result() : nullptr;
    if (dfp == nullptr) GANDE_INTERNAL_ERROR("dfp_result", WUD_PLACEMENT_SOURCE);
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", WUD_PLACEMENT_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("gande_design", WUD_PLACEMENT_SOURCE);
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device", WUD_PLACEMENT_SOURCE);
    const DEV_DIE_INFO* die = dev_device->get_die_info();
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", WUD_PLACEMENT_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();

    std::unique_ptr<GANDE_WUD_PLACEMENT_MONITOR> monitor;
    // The monitor is given the address of the caller's map, which is filled while the monitor is
    // alive. Without a partition manager there is no monitor, and no location is reserved.
    if (m_bp_manager != nullptr) monitor = std::make_unique<GANDE_WUD_PLACEMENT_MONITOR>(m_bp_manager, &constraints);
    std::unique_ptr<MSG_POST> rlock_top;
    std::uint32_t count = 0;
    bool member_outside = false;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // Atoms without a location element, specially marked registers and unplaced atoms have no
        // placement to carry over. They get no map entry, so apply_constraints leaves their user
        // constraints alone.
        if (atom->get_location_element() == 0 || HEP_ATOM_UTIL::is_utpl_marked_reg(atom) || !atom->is_placed()) continue;
        if (die->get_element_desc(atom->get_location_index()) == nullptr) continue;
        DEV_LOCATION where;
        if (!die->get_location(atom->get_location_index(), where)) continue;
        const int x = where.get_x();
        const int y = where.get_y();
        if (x == -1 || y == -1) continue;
        // Stays -1 when the device offers no location translator; the x and y position is still
        // used.
        int third = -1;
        if (device != nullptr && device->get_loc_device() != nullptr)
            third = where.get_coordinate(device->get_loc_device()->get_third_coordinate_enum());
        ++count;
        // The id remains KSH_OPEN when there are no partitions to ask about. Once partition
        // records exist, an atom without a partition is an internal error.
        std::uint32_t pid = KSH_OPEN;
        if (m_bp_manager != nullptr && !m_partition_info.empty()) {
            pid = m_bp_manager->get_partition_id(atom);
            if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", WUD_PLACEMENT_SOURCE);
        }
        BOXAL_LOCATION_CONSTRAINT constraint;
        const int source_of_atom = atom_source(atom, source);
        // This number indexes the previous fitter result, not today's region list; -1 means the
        // atom was in no region. The two numberings are joined by region name a few lines below.
        const int previous_region = dfp->get_atom_zrg_id(atom->get_id());
        if (make_region_relative && previous_region != -1) {
            const KRB_DFP_RESULT_XR* xr = dfp->get_dfp_result_xr(previous_region);
            if (xr == nullptr) GANDE_INTERNAL_ERROR("xr", WUD_PLACEMENT_SOURCE);
            // A region without a recorded origin gives nothing to measure an offset from, so its
            // atoms go straight to the absolute constraint.
            if (!xr->get_origin().empty()) {
                const int region_id = regions->find_region(xr->get_name());
                // A region that no longer exists or is now auto-sized only leaves a debug line.
                // The constraint is still empty afterwards, so the absolute fallback below takes
                // over.
                if (region_id < 0) {
                    gande_debug_printf("WARNING: cannot rlock to non-existant region %s", xr->get_name().c_str());
                } else if (regions->is_auto_size(region_id)) {
                    gande_debug_printf("WARNING: cannot rlock to region %s", xr->get_name().c_str());
                } else if (const std::string outside = member_outside_previous_region(atom, x, y, *xr);
                           !outside.empty()) {
                    // Its offset in the region would point outside the
                    // region wherever the region now stands.
                    MSG_POST* msg = msg_EGANDE_WUD_REGION_MEMBER_OUTSIDE(atom_text(atom), xr->get_name(),
                                                                         "X" + std::to_string(x) + "_Y" + std::to_string(y),
                                                                         outside);
                    msg->post();
                    delete msg;
                    // The loop goes on so that every such atom gets its own message in one run,
                    // and the flag makes the function fail at the end. The atom itself gets no map
                    // entry.
                    member_outside = true;
                    continue;
                } else {
                    // A floating region counts as moved from the start, even if its origin happens
                    // to match. make_rlock_constraint can only turn this flag to false, never back
                    // to true.
                    bool region_unmoved = !regions->is_floating(region_id);
                    const bool made = make_rlock_constraint(atom, x, y, third, region_id, *xr, source_of_atom, constraint,
                                                            region_unmoved, monitor.get());
                    // make_rlock_constraint can fail in two ways, told apart here. If it left a
                    // constraint, only membership of the region could be kept: the user is warned
                    // and the partition is marked as moved. If it left none, the previous origin
                    // could not be read, and the absolute fallback below applies.
                    if (!made && constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
                        if (!rlock_top) rlock_top.reset(msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK_TOP());
                        rlock_top->add_msg(msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK(atom_text(atom), xr->get_name()));
                        mark_partition_moved(pid);
                    } else if (!region_unmoved) {
                        mark_partition_moved(pid);
                    }
                }
            }
        }
        if (!constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
            // A preferred location skips the reservation, since the test stops before the monitor
            // is called; it therefore neither claims a site nor loses one. An atom that must
            // reserve and fails keeps an empty constraint, yet is still entered in the map.
            const bool won = monitor == nullptr || source_of_atom == CONSTRAINT_SOURCE_PREFERRED_LOCATION ||
                             monitor->reserve_location(atom, -1);
            if (won) make_absolute_constraint(atom, x, y, third, source_of_atom, constraint);
        }
        design->expand_location_assignment(atom, constraint, true);
        constraints.insert(atom, constraint);
        if (pid < m_partition_info.size()) {
            const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
            // Where placement was to be preserved but placement, routing or tiles have become
            // invalid, the atom is reported to the partition manager for a lower preservation
            // level.
            if (info.preserve_placement && (info.invalid_placement || info.invalid_routing || info.invalid_tiles))
                m_bp_manager->downgrade_atom_preservation(atom->get_id());
        }
    }
    // The monitor's verdict has to be read before the monitor is destroyed on the next line. The
    // ini setting can switch off this error, but not the one for atoms outside their region.
    const bool error = monitor != nullptr && monitor->has_error() && cfg_is_on("wud_error_on_placement_conflict", true);
    monitor.reset();
    if (rlock_top) gande_issue_msg_and_delete(rlock_top.release(), nullptr);
    gande_debug_printf("process_postfit_locations(): found %u atoms on the atom netlist that have previous placement "
                       "information.",
                       count);
    return !error && !member_outside;
}

// Returns the bounds of the previous region as text when the atom lay outside them, and an empty
// string otherwise. Empty also covers bounds that cannot be known: an unreadable origin or a width
// or height of zero or less. With origin X10_Y5, width 4 and height 3, an atom at X14_Y6 yields
// "X10_Y5 to X13_Y7", while one at X13_Y7 is inside.
std::string GANDE_WUD_UTILITY::member_outside_previous_region(const KRB_ATOM_NODE* atom, int x, int y,
                                                              const KRB_DFP_RESULT_XR& previous) const
{
    int origin_x = -1;
    int origin_y = -1;
    if (atom == nullptr || !translate_origin(m_env->get_device(), previous.get_origin(), origin_x, origin_y) ||
        previous.get_width() <= 0 || previous.get_height() <= 0)
        return std::string();
    // Both ends are inclusive, hence the -1. The sum is made in 64 bits so that a large recorded
    // size cannot overflow an int.
    const long long last_x = static_cast<long long>(origin_x) + previous.get_width() - 1;
    const long long last_y = static_cast<long long>(origin_y) + previous.get_height() - 1;
    if (x >= origin_x && y >= origin_y && x <= last_x && y <= last_y) return std::string();
    return "X" + std::to_string(origin_x) + "_Y" + std::to_string(origin_y) + " to X" + std::to_string(last_x) + "_Y" +
           std::to_string(last_y);
}

// Ties the atom to where it was, without regard to regions. The constraint passed in is
// overwritten, so make_constraints calls this only while it is still empty.
void GANDE_WUD_UTILITY::make_absolute_constraint(const KRB_ATOM_NODE* atom, int x, int y, int third, int source,
                                                 BOXAL_LOCATION_CONSTRAINT& constraint) const
{
    // Read once, on the first call; a later change of the setting has no effect in the same
    // process.
    static const bool demote_to_lab = cfg_is_on("wik_demote_to_lab", false);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", WUD_PLACEMENT_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", WUD_PLACEMENT_SOURCE);
    const DEV_ELEMENT_DESC* desc = die->get_element_desc(atom->get_location_index());
    // make_constraints has already skipped atoms whose location index has no element, so a null
    // here means a caller broke that precondition.
    if (desc == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", WUD_PLACEMENT_SOURCE);
    const int element = atom->get_location_element();
    BOXAL_LOCKED_CONSTRAINT locked;
    // Two cases lock to the block instead of the exact element: a location element whose flag 5 is
    // set, and logic or registers when demotion is on. Otherwise the element type, x, y and the
    // third coordinate are all kept.
    if (desc->get_bool_data(5) || (demote_to_lab && logic_or_ff(atom))) {
        // The whole block at (x, y): every block of this grid is one cell.
        locked = BOXAL_LOCKED_CONSTRAINT::make_region(0, x, y, x, y);
    } else {
        locked = BOXAL_LOCKED_CONSTRAINT(element, x, y, third);
    }
    constraint = BOXAL_LOCATION_CONSTRAINT(locked, source);
}

// Expresses the old position as an offset in the region as it stands now. Say the region went from
// X10_Y5 to X20_Y5 and the atom was at X12_Y6: the target becomes X22_Y6, the stored offset is 2
// and 1, and region_unmoved turns false. Returns true only if that target exists and, where
// needed, could be reserved.
bool GANDE_WUD_UTILITY::make_rlock_constraint(KRB_ATOM_NODE* atom, int x, int y, int third, int region_id,
                                              const KRB_DFP_RESULT_XR& previous, int source,
                                              BOXAL_LOCATION_CONSTRAINT& constraint, bool& region_unmoved,
                                              GANDE_WUD_PLACEMENT_MONITOR* monitor) const
{
    if (region_id < 0) GANDE_INTERNAL_ERROR("xrid >= 0", WUD_PLACEMENT_SOURCE);
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    int previous_x = -1;
    int previous_y = -1;
    // This exit leaves the constraint untouched, which the caller relies on to fall back to an
    // absolute position.
    if (!translate_origin(m_env->get_device(), previous.get_origin(), previous_x, previous_y)) return false;
    const int origin_x = regions->get_origin_x(region_id);
    const int origin_y = regions->get_origin_y(region_id);
    // Position and origin shift by the same amount, so the atom keeps its place relative to the
    // region's corner. When the origins agree nothing is added, and region_unmoved stays as the
    // caller set it.
    if (origin_x != previous_x || origin_y != previous_y) {
        x += origin_x - previous_x;
        y += origin_y - previous_y;
        region_unmoved = false;
    }
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    std::uint32_t index = DEV_ILLEGAL_GLOBAL_ID;
    if (die != nullptr && m_env->get_device() != nullptr && m_env->get_device()->get_loc_device() != nullptr) {
        DEV_LOCATION moved(x, y, m_env->get_device()->get_loc_device()->get_third_coordinate_enum(), third);
        // Asks the die whether an element of the atom's type exists at the shifted position. A
        // moved region may cover other kinds of columns, so a position that was legal before need
        // not be legal now.
        index = die->get_global_id(moved, static_cast<DEV_ELEMENT_ENUM>(atom->get_location_element()));
    }
    BOXAL_FLOATING_CONSTRAINT floating;
    floating.region_id = region_id;
    // The order of these tests matters: the die is known to be present before it is used, and the
    // reservation comes last so that only an existing element is claimed. Reservation applies just
    // to absolutely locked regions; for other regions the target is only checked for existence.
    const bool bad = index == DEV_ILLEGAL_GLOBAL_ID || die == nullptr || die->get_element_desc(index) == nullptr ||
                     (monitor != nullptr && regions->is_xr_absolutely_locked(region_id) &&
                      !monitor->reserve_location(atom, index));
    if (bad) {
        // The atom stays a member of the region but without a position in it. The false return
        // together with this constraint is what leads make_constraints to warn the user.
        floating.x_offset = BOXAL_FLOATING_CONSTRAINT::NO_OFFSET;
        floating.y_offset = BOXAL_FLOATING_CONSTRAINT::NO_OFFSET;
        constraint = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), floating, source);
        return false;
    }
    // Subtracting the current origin from the shifted position gives the same offset the atom had
    // from the previous origin.
    floating.x_offset = x - origin_x;
    floating.y_offset = y - origin_y;
    floating.sub_location = third;
    constraint = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), floating, source);
    return true;
}

// Decides how a preserved constraint relates to the user's own, without changing anything.
// apply_constraints acts on the verdict and may soften or drop an INCOMPATIBLE one according to
// its settings.
int GANDE_WUD_UTILITY::check_user_versus_previous_constraint(const KRB_ATOM_NODE* atom,
                                                             const BOXAL_LOCATION_CONSTRAINT& user,
                                                             const BOXAL_LOCATION_CONSTRAINT& previous,
                                                             int source) const
{
    // A region-relative placement is judged by region alone. With previous region 3, a user
    // constraint naming region 3 or no region is replaced silently, while one naming region 5 is
    // incompatible.
    if (previous.has_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK)) {
        if (!user.has_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK)) return OVERRIDE_WITHOUT_WARNING;
        return user.get_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK).region_id ==
                       previous.get_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK).region_id
                   ? OVERRIDE_WITHOUT_WARNING
                   : INCOMPATIBLE;
    }
    int reason = 0;
    if (user.check_constraint(previous, source, &reason)) return COMPATIBLE;
    // A location assignment made on the atom's own name, or on the name of
    // its preferred output, makes the clash real.
    std::vector<const ZAL_INSTANCE_NAME*> names;
    if (atom->get_instance_name() != nullptr) names.push_back(atom->get_instance_name());
    if (const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm(); oterm != nullptr && oterm->get_instance_name())
        names.push_back(oterm->get_instance_name());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const ZAL_OPTION* option = ZAL_LOCATION_OPTION::get_option(*it, false);
        // The option counts only if it is targeted at this very name. A location option found for
        // the name but made on some other target does not make the clash incompatible, and the
        // user's constraint is then overridden with a warning.
        if (option != nullptr && option->cast_target_to_iname() == *it) return INCOMPATIBLE;
    }
    return OVERRIDE_WITH_WARNING;
}

// Weighs each preserved constraint against what the design already holds and either adds it, puts
// it in place of the user's, or leaves the user's alone. Messages are gathered under one heading
// per outcome and issued after the loop. The result turns false only for atoms of secured
// partitions that would leave their region.
bool GANDE_WUD_UTILITY::apply_constraints(GANDE_WUD_CONSTRAINT_MAP& constraints, int source)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", WUD_PLACEMENT_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("gande_design", WUD_PLACEMENT_SOURCE);
    const bool strict = cfg_is_on("wik_strict_post_fit_locations", true);
    bool ignore_loc_conflict = cfg_is_on("wud_ignore_loc_conflict", false);
    const bool ignore_io_conflict = cfg_is_on("wud_ignore_io_conflict", false);
    // For an ECO style compile, or without partitions, a clash becomes a warned override. This
    // also ensures that the error branch below, which needs the partition manager for its text, is
    // not reached without one.
    if (is_eco_style_compile() || m_bp_manager == nullptr) ignore_loc_conflict = true;
    GANDE_WUD_CONFLICT conflicts;
    std::unique_ptr<MSG_POST> user_wins_top;
    std::unique_ptr<MSG_POST> previous_wins_top;
    std::unique_ptr<MSG_POST> error_top;
    bool result = true;
    const JEX_WUD_RPT* secured = JEX_WUD_RPT::get_wud_report();
    for (auto& [atom, previous] : constraints) {
        // Taken as a copy on purpose: the design's constraint for this atom may be replaced
        // further down, while the secured check and the messages still need the user's version.
        const BOXAL_LOCATION_CONSTRAINT user = design->get_atom_location_constraint(atom->get_id());
        const int source_of_atom = atom_source(atom, source);
        int verdict = check_user_versus_previous_constraint(atom, user, previous, source_of_atom);
        const std::string name = atom_text(atom);
        // In the non-strict mode the user wins: the old placement is dropped with a warning. As
        // this test comes first, the two ignore settings matter only in strict mode.
        if (verdict == INCOMPATIBLE && !strict) {
            if (!user_wins_top) user_wins_top.reset(msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION_TOP());
            user_wins_top->add_msg(msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION(name, user.get_location_string(),
                                                                            previous.get_location_string()));
            continue;
        }
        // The I/O setting softens clashes for peripheral atoms only; the general one softens them
        // for all atoms.
        if (verdict == INCOMPATIBLE && (ignore_loc_conflict || (ignore_io_conflict && atom->is_peripheral())))
            verdict = OVERRIDE_WITH_WARNING;
        if (verdict == INCOMPATIBLE) {
            if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_PLACEMENT_SOURCE);
            if (!error_top) error_top.reset(msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT_TOP());
            error_top->add_msg(msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT(
                name, m_bp_manager->get_partition_name(m_bp_manager->get_partition_id(atom)),
                previous.get_location_string(), user.get_location_string()));
            continue;
        }
        // Nothing contradicts, so the preserved constraint is added beside the user's instead of
        // replacing it.
        if (verdict == COMPATIBLE) {
            design->add_atom_location_constraint(atom->get_id(), previous, source_of_atom);
            continue;
        }
        if (verdict != OVERRIDE_WITHOUT_WARNING && verdict != OVERRIDE_WITH_WARNING)
            GANDE_INTERNAL_ERROR("OVERRIDE_WITHOUT_WARNING || OVERRIDE_WITH_WARNING", WUD_PLACEMENT_SOURCE);
        // Remembers the region the user gave an atom of a secured partition. It stays -1 if the
        // partition is not secured or there is no partition manager or report, and the check after
        // the replacement is then skipped.
        int secured_region = -1;
        if (m_bp_manager != nullptr && secured != nullptr &&
            secured->is_partition_secured(static_cast<int>(m_bp_manager->get_partition_id(atom))))
            secured_region = user.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
        design->replace_this_atoms_constraints_in_a_dangerous_manner(atom->get_id(), previous);
        // An atom of a secured partition must remain in its assigned region. If the user's region
        // is 4 and the preserved constraint names another or none, a logic cell or register raises
        // an error here and the whole step fails.
        if (secured_region != -1 &&
            previous.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id != secured_region &&
            logic_or_ff(atom)) {
            gande_issue_msg_and_delete(msg_EGANDE_GANDE_MOTV_CANNOT_PRESERVE_UNSECURED_PLACEMENT(name), nullptr);
            result = false;
        }
        // A warning needs something that was overridden; an atom with no user constraint is
        // replaced silently even under this verdict. The conflict entry lists the preserved
        // location as the one in force and the user's as overridden.
        if (verdict == OVERRIDE_WITH_WARNING && user.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
            if (!previous_wins_top) previous_wins_top.reset(msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT_TOP());
            previous_wins_top->add_msg(msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT(
                name, previous.get_location_string(), user.get_location_string()));
            const int id = conflicts.create_new_conflict(atom, "Location", previous.get_location_string(),
                                                         GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
            conflicts.add_conflict(id, name, "Location", user.get_location_string(), GANDE_WUD_CONFLICT_WXB_ASSIGNMENT,
                                   GANDE_WUD_CONFLICT_OVERRIDDEN);
        }
    }
    conflicts.flush();
    if (user_wins_top) gande_issue_msg_and_delete(user_wins_top.release(), nullptr);
    if (previous_wins_top) gande_issue_msg_and_delete(previous_wins_top.release(), nullptr);
    // Errors here do not change the answer: the compile fails on any posted
    // error.
    if (error_top) gande_issue_msg_and_delete(error_top.release(), nullptr);
    return result;
}

// ---- regions ----------------------------------------------------------------------

bool GANDE_WUD_UTILITY::process_postfit_corral_regions() const
{
    KRB_CHIP_DB_ENTRY* entry = m_env->get_chip_db_entry();
    const KRB_DFP_RESULT* dfp = entry != nullptr ? entry->get_dfp_result() : nullptr;
    if (dfp == nullptr) GANDE_INTERNAL_ERROR("dfp_result", WUD_PLACEMENT_SOURCE);
    BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", WUD_PLACEMENT_SOURCE);
    const bool eco = is_eco_style_compile();
    if (cfg_is_on("corral_ignore_for_eco", false) && eco) return true;

    std::map<int, int> region_to_result;
    int max_did = 0;
    for (int did = 0; did < dfp->get_num_dfp_result_xrs(); ++did) {
        const KRB_DFP_RESULT_XR* xr = dfp->get_dfp_result_xr(did);
        if (xr == nullptr) continue;
        const int region_id = regions->find_region(xr->get_name());
        gande_debug_printf("Found pre-existing DFP region %s %d -> %d", xr->get_name().c_str(), did, region_id);
        // If two old results lead to the same current region, the first one is kept.
        if (region_id >= 0 && region_to_result.count(region_id) == 0) region_to_result[region_id] = did;
        // One past the last result that exists, so that levels can be indexed directly by result
        // number. With results 0 and 2 present and 1 missing, this gives 3.
        max_did = std::max(max_did, did + 1);
    }
    if (region_to_result.empty()) return true;

    std::vector<int> levels(static_cast<std::size_t>(max_did), 0);
    const bool qm_floating = m_qm_supports_floating_zrg && JEX_QM_STATE_MANAGER::is_quickmend_enabled();
    // Here the atoms are not consulted: each region that was placed gets level 1. Level 2 cannot
    // arise on this path.
    if (eco || qm_floating) {
        gande_debug_printf("Preserving all QB regions for ECO flow...");
        for (int did = 0; did < max_did; ++did) {
            const KRB_DFP_RESULT_XR* xr = dfp->get_dfp_result_xr(did);
            if (xr != nullptr && xr->is_region_placed()) levels[static_cast<std::size_t>(did)] = 1;
        }
    } else {
        const GANDE_DESIGN* design = m_env->get_design();
        const ZAL_NAMESPACE* cap = m_facade->get_cap_inst();
        const ZAL_INSTANCE_NAME* root = cap != nullptr ? cap->get_rooted_at() : nullptr;
        KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
        for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            // The bit may be tested only on atoms where it is legal. Atoms that do not come from a
            // post-fit netlist have no say in which regions are preserved.
            if (!(atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) && atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM))) continue;
            if (atom->get_location_element() == 0) continue;
            int level = 1;
            if (m_bp_manager != nullptr) {
                const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
                if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", WUD_PLACEMENT_SOURCE);
                const KEZ_PARTITION* partition = kez != nullptr ? kez->get_partition(static_cast<int>(pid)) : nullptr;
                if (partition == nullptr) GANDE_INTERNAL_ERROR("kez_partition", WUD_PLACEMENT_SOURCE);
                // The partition's root instance, found by its hierarchy path.
                const TOV_PARTITION* tov = partition->get_tov();
                const ZAL_INSTANCE_NAME* path = tov != nullptr ? tov->get_instance_name() : nullptr;
                // The partition with id 0 is not looked up, so it reaches level 2 only by being
                // marked as imported.
                const ZAL_INSTANCE_NAME* instance =
                    root != nullptr && pid != 0 && path != nullptr ? root->find_in_descendants(path->get_short_hpath())
                                                                   : nullptr;
                if (partition->get_is_imported() || (instance != nullptr && zal_is_zlp_instance(instance))) level = 2;
            }
            if (design == nullptr) continue;
            int region = design->get_atom_location_constraint(atom->get_id())
                             .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                             .region_id;
            // Climbs from the atom's region through its parents, so that enclosing regions are
            // raised too. A region without an old result is passed over, and the climb goes on
            // from its parent.
            for (; region >= 0; region = regions->get_parent_id(region)) {
                auto found = region_to_result.find(region);
                if (found == region_to_result.end()) continue;
                if (found->second >= max_did) GANDE_INTERNAL_ERROR("did < max_did", WUD_PLACEMENT_SOURCE);
                int& result_level = levels[static_cast<std::size_t>(found->second)];
                // A higher level here was set by an atom that climbed the same chain, so all
                // matched parents already have it and nothing is left to raise. Equal levels do
                // not stop the climb.
                if (result_level > level) break;
                result_level = level;
            }
        }
    }

    std::unique_ptr<MSG_POST> ignore_top;
    for (int region_id = 0; region_id < regions->get_num_regions(); ++region_id) {
        auto found = region_to_result.find(region_id);
        if (found == region_to_result.end()) continue;
        const KRB_DFP_RESULT_XR* xr = dfp->get_dfp_result_xr(found->second);
        if (xr == nullptr) GANDE_INTERNAL_ERROR("xr", WUD_PLACEMENT_SOURCE);
        int previous_x = -1;
        int previous_y = -1;
        if (!translate_origin(m_env->get_device(), xr->get_origin(), previous_x, previous_y))
            gande_debug_printf("WUD_BAD dfp region %d (xid: %d) has invalid origin %s!", region_id, found->second,
                               xr->get_origin().c_str());
        const int level = levels[static_cast<std::size_t>(found->second)];
        gande_debug_printf("XR-DFP map: %d %d: %d (%d,%d)", region_id, found->second, level, previous_x, previous_y);
        const bool floating = regions->is_floating(region_id);
        if (level == 2) {
            gande_debug_printf("Found IMPORT ZRG: %d %d (%d,%d) (%d,%d)", region_id, floating ? 1 : 0, previous_x,
                               previous_y, xr->get_width(), xr->get_height());
            // For imported content a floating region takes over the old origin and size; one that
            // already has a position is left as it is.
            if (floating)
                regions->writeback_dfp_region(region_id, previous_x, previous_y, xr->get_width(), xr->get_height());
        } else if (level == 1 && (eco || qm_floating || !regions->is_xr_absolutely_locked(region_id))) {
            const bool origin_differs =
                regions->get_origin_x(region_id) != previous_x || regions->get_origin_y(region_id) != previous_y;
            // Must be worked out before preserve_dfp_region, as it compares the region's present
            // state with the old one. A floating region had no position to lose, so a new origin
            // is no change for it. Sizes are compared only if the origins agree and the region is
            // not auto-sized: X10_Y5 with width 4 against an old width of 6 counts as changed and
            // is named in the warning.
            bool changed = !floating && origin_differs;
            if (!regions->is_auto_size(region_id) && !origin_differs)
                changed = changed || regions->get_width(region_id) != xr->get_width() ||
                          regions->get_height(region_id) != xr->get_height();
            regions->preserve_dfp_region(region_id, previous_x, previous_y, xr->get_width(), xr->get_height());
            if (changed) {
                if (!ignore_top) ignore_top.reset(msg_WGANDE_WUD_IGNORE_ZRG_TOP());
                ignore_top->add_msg(msg_WGANDE_WUD_IGNORE_ZRG(xr->get_name()));
            }
        }
    }
    if (ignore_top) gande_issue_msg_and_delete(ignore_top.release(), nullptr);
    if (cfg_is_on("wik_debug_ini", false) && m_env->get_design() != nullptr)
        m_env->get_design()->dump_user_location_constraints("gande_qb_wud_constraints.echo");
    // Regions may have new origins and sizes now, so constraints that depend on them are
    // propagated again before anyone reads them.
    if (m_env->get_design() != nullptr) m_env->get_design()->propagate_floating_constraints();
    return true;
}

// Writes the user regions to the report together with the partitions that have atoms in them.
// Nothing happens without a report folder or a partition manager. process_postfit_locations calls
// this after the regions are settled, so the reported origins are the preserved ones.
void GANDE_WUD_UTILITY::report_corral_regions() const
{
    JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report();
    if (report == nullptr || !report->has_report_folder() || m_bp_manager == nullptr) return;
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", WUD_PLACEMENT_SOURCE);
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("gande_design", WUD_PLACEMENT_SOURCE);
    const int partitions = m_bp_manager->get_num_partitions();
    // Region id to the partitions found in it. The inner set drops repeats and keeps the ids
    // sorted for the report.
    std::map<int, std::set<int>> marked;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int region = design->get_atom_location_constraint(atom->get_id())
                               .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                               .region_id;
        if (region == -1) continue;
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        if (pid == KSH_OPEN || static_cast<int>(pid) >= partitions) GANDE_INTERNAL_ERROR("pid >= 0 && pid < num_partitions", WUD_PLACEMENT_SOURCE);
        marked[region].insert(static_cast<int>(pid));
    }
    for (int region_id = 0; region_id < regions->get_num_regions(); ++region_id) {
        if (!regions->is_user_region(region_id)) continue;
        // Indexing creates an empty set for a region that holds no atoms, so such a region is
        // still reported, with an empty partition list.
        const std::set<int>& pids = marked[region_id];
        const bool floating = regions->is_floating(region_id);
        const bool auto_size = regions->is_auto_size(region_id);
        // A value of -1 stands for what is not settled: the origin of a floating region and the
        // size of an auto-sized one.
        report->add_region(regions->get_name(region_id), std::vector<int>(pids.begin(), pids.end()),
                           floating ? -1 : regions->get_origin_x(region_id), floating ? -1 : regions->get_origin_y(region_id),
                           auto_size ? -1 : regions->get_width(region_id), auto_size ? -1 : regions->get_height(region_id));
    }
}

// Warns about partitions whose routing was to be preserved but became invalid, as
// mark_partition_moved records it. The heading is created with the first such partition, so
// nothing is issued when there is none.
void GANDE_WUD_UTILITY::issue_message_for_moved_rlocked_regions() const
{
    if (m_bp_manager == nullptr) return;
    std::unique_ptr<MSG_POST> top;
    for (std::size_t pid = 0; pid < m_partition_info.size(); ++pid) {
        const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
        if (m_bp_manager->get_partition_kind(static_cast<std::uint32_t>(pid)) != 0) continue;
        if (!info.preserve_routing || !info.invalid_routing) continue;
        if (!top) {
            top.reset(msg_WGANDE_WUD_PARTITION_INVALID_ROUTING_TOP());
            if (!top) GANDE_INTERNAL_ERROR("msg_invalid_routing", WUD_PLACEMENT_SOURCE);
        }
        top->add_msg(msg_WGANDE_WUD_PARTITION_INVALID_ROUTING(m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid))));
    }
    if (top) gande_issue_msg_and_delete(top.release(), nullptr);
}

// ---- recommendations --------------------------------------------------------------

void GANDE_WUD_UTILITY::check_recommendations_for_atom(const KRB_ATOM_NODE* atom, bool placement_kept)
{
    static const bool strict = cfg_is_on("wik_strict_post_fit_locations", true);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", WUD_PLACEMENT_SOURCE);
    if (m_partition_info.empty()) GANDE_INTERNAL_ERROR("m_partition_info", WUD_PLACEMENT_SOURCE);
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_PLACEMENT_SOURCE);
    const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
    // Partition 0, atoms without a known partition and atoms other than logic or registers do not
    // influence the recommendations.
    if (pid == KSH_OPEN || pid == 0 || pid >= m_partition_info.size() || !logic_or_ff(atom)) return;
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) return;
    GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
    const BOXAL_LOCATION_CONSTRAINT& user = design->get_atom_location_constraint(atom->get_id());
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions != nullptr && user.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
        const int region = user.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
        if (region == -1) GANDE_INTERNAL_ERROR("llid != -1", WUD_PLACEMENT_SOURCE);
        // In non-strict mode an auto-sized or floating region is noted and ends the check, so this
        // atom does not also count against the partition's floorplan. An auto-sized region is
        // tested first, hence one that is also floating sets only the auto-size flag.
        if (!strict) {
            if (regions->is_auto_size(region)) {
                info.in_auto_size_region = true;
                return;
            }
            if (regions->is_floating(region)) {
                info.in_floating_region = true;
                return;
            }
        } else if (regions->is_floating(region) && placement_kept) {
            info.in_floating_region = true;
        }
    }
    // A single atom without a locked location is enough to clear the flag for the whole partition.
    // This method never sets it back to true.
    if (!user.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) info.fully_floorplanned = false;
}

// Turns the collected partition flags into up to three messages, each with one line per partition.
// A partition can appear under more than one of them.
void GANDE_WUD_UTILITY::issue_messages_for_recommendations() const
{
    if (m_partition_info.empty()) GANDE_INTERNAL_ERROR("m_partition_info", WUD_PLACEMENT_SOURCE);
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_PLACEMENT_SOURCE);
    const bool strict = cfg_is_on("wik_strict_post_fit_locations", true);
    // The lines are gathered first because the heading messages take the number of partitions as
    // an argument.
    std::vector<MSG_POST*> no_floorplan, floating, auto_size;
    for (std::size_t pid = 0; pid < m_partition_info.size(); ++pid) {
        const std::uint32_t id = static_cast<std::uint32_t>(pid);
        if (m_bp_manager->get_partition_kind(id) != 0) continue;
        const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
        const std::string name = m_bp_manager->get_partition_name(id);
        if (info.in_auto_size_region) auto_size.push_back(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_SUB(name));
        // The setting that chooses this line also chooses the matching heading below; the two must
        // stay in step.
        if (info.in_floating_region)
            floating.push_back(strict ? msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT_SUB(name)
                                      : msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB_SUB(name));
        if (m_bp_manager->get_partition_source(id) != 4 && !info.fully_floorplanned)
            no_floorplan.push_back(msg_IGANDE_GANDE_WIK_PARTITION_NO_FP_SUB(name));
    }
    // Hands the gathered lines to the heading, empties the list and issues the heading, which is
    // deleted in the process. It must not be called with an empty list, as it would then issue a
    // bare heading; the callers test for that.
    auto post = [](const char* debug, MSG_POST* top, std::vector<MSG_POST*>& subs) {
        gande_debug_printf("%s", debug);
        for (MSG_POST* sub : subs) top->add_msg(sub);
        subs.clear();
        gande_issue_msg_and_delete(top, nullptr);
    };
    if (!no_floorplan.empty())
        post("Found a node in a partition that isn't floorplanned!",
             msg_IGANDE_GANDE_WIK_PARTITION_NO_FP(static_cast<int>(no_floorplan.size())), no_floorplan);
    if (!floating.empty())
        post("Found a node in a partition in a QB region!",
             strict ? msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT(static_cast<int>(floating.size()))
                    : msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB(static_cast<int>(floating.size())),
             floating);
    if (!auto_size.empty())
        post("Found a node in a partition in an autosize region!",
             msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB(static_cast<int>(auto_size.size())), auto_size);
}
