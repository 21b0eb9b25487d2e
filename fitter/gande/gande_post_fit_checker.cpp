/*
 * Checks a finished placement and raises GANDE_INTERNAL_ERROR at the first rule it finds broken,
 * after printing details for most of them. run_legality_checks drives the passes in order: that
 * atoms have locations, that those locations are possible on the device, that location constraints
 * and region nesting hold, and that latches are sane. The constraint pass turns an atom's location
 * into the rectangle of its enclosing block and compares that with bounds built from locked
 * constraints and placed regions. The passes share the environment, design and die info pointers
 * set in the constructor, and they report on the placement without changing it.
 */
#include "fitter/gande/gande_post_fit_checker.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_working_placement.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_dev/dev_qx_info.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* GANDE_POST_FIT_CHECKER_SOURCE = "fitter/gande/gande_post_fit_checker";
// Location index that marks an atom without a location. It must be tested for before the index is
// looked up in the die info.
constexpr unsigned int GANDE_POST_FIT_NO_LOCATION = 0xFFFFFFFFu;
// QX blocks: their element kind, and how far outside its region such a
// block may lie unless "vpr_qx_region_no_tolerance" is on.
constexpr int GANDE_POST_FIT_QX_ELEMENT = 594;
// Counted in the same grid coordinates as block and region corners, and applied to x and y
// separately.
constexpr int GANDE_POST_FIT_QX_TOLERANCE = 20;

// Turning this on does more than drop the tolerance: QX blocks must then lie wholly inside their
// floating region, and the combined bounds of every checked atom must have their corners in order.
bool gande_post_fit_qx_no_tolerance()
{
    return GANDE_CONFIG::once("vpr_qx_region_no_tolerance", false);
}

// Every atom of the netlist, through black boxes.
std::vector<KRB_ATOM_NODE*> gande_post_fit_atoms(const GANDE_ENV* env)
{
    // Without a netlist the list stays empty, so the loops over it check nothing and raise no
    // error.
    std::vector<KRB_ATOM_NODE*> atoms;
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) return atoms;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr) atoms.push_back(atom);
    return atoms;
}

// The locked part of a location constraint that the atom must keep to: the
// hard set when it holds a rectangle, else the locked parts of the sources
// together but the preferred location, which is only counted.
BOXAL_LOCKED_CONSTRAINT gande_post_fit_locked_part(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    // Set 0 wins outright when it is not empty; the per-source constraints are then not looked at.
    // The assignment-checking source is left out of the fallback as well as the preferred
    // location. If no other source has a locked part the result is empty, which callers must test
    // before they read corners from it.
    BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_for_set(0);
    if (!locked.is_empty()) return locked;
    for (int source = 0; source < NUM_CONSTRAINT_SOURCES; ++source)
        if (source != CONSTRAINT_SOURCE_PREFERRED_LOCATION && source != CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING &&
            constraint.has_locked_constraint(source))
            locked.add_constraint(constraint.get_locked_constraint(source));
    return locked;
}

} // namespace

// Fetches each pointer once and insists that it is not null, so the other methods use all three
// without testing them again. The die info comes from the current device of YUST_UTILITY, not from
// the environment, so that device must be set before a checker is built.
GANDE_POST_FIT_CHECKER::GANDE_POST_FIT_CHECKER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", GANDE_POST_FIT_CHECKER_SOURCE);
    m_design = m_env->get_design();
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design != 0", GANDE_POST_FIT_CHECKER_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    m_dev_die_info = device != nullptr ? device->get_die_info() : nullptr;
    if (m_dev_die_info == nullptr) GANDE_INTERNAL_ERROR("m_dev_die_info != 0", GANDE_POST_FIT_CHECKER_SOURCE);
}

// Only clears the pointers. The checker owns none of these objects and must not delete them.
GANDE_POST_FIT_CHECKER::~GANDE_POST_FIT_CHECKER()
{
    m_env = nullptr;
    m_design = nullptr;
    m_dev_die_info = nullptr;
}

void GANDE_POST_FIT_CHECKER::run_legality_checks()
{
    GEN_PROFILER bin("GANDE", "GANDE_POST_FIT_CHECKER::run_legality_checks");
    // The switch drops only the two middle checks. The placed-atom count and the latch check run
    // either way.
    const bool skip_validation = cfg_is_on("gande_skip_post_fit_placement_validation", false);
    // Has to come first: check_user_constraints_satisfied looks up each atom's location index
    // without testing for the no-location value, and so counts on this check having passed.
    check_all_atoms_placed();
    if (!skip_validation) {
        check_placement_physically_possible();
        check_user_constraints_satisfied();
    }
    if (!hep_sanity_check_latch_info(m_env->get_atom_netlist(), true))
        GANDE_INTERNAL_ERROR("Circuit has insane latches at the end of the fitter", GANDE_POST_FIT_CHECKER_SOURCE);
}

// Sorts the atoms of the design into placeable and non-placeable, and counts how many placeable
// ones have a location. For example, with 9 atoms of which 2 are not placeable, the other 7 must
// all be counted as placed.
void GANDE_POST_FIT_CHECKER::check_all_atoms_placed() const
{
    int num_leaf_atoms_found = 0, num_non_placeable_atoms_found = 0, num_placed = 0;
    // The highest id is itself valid, hence the inclusive loop. Ids may have gaps, which come back
    // as null and count towards neither total.
    const int max_id = m_design->get_max_atom_id(false);
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(id);
        if (atom == nullptr) continue;
        if (!HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) {
            ++num_non_placeable_atoms_found;
            continue;
        }
        ++num_leaf_atoms_found;
        DEV_LOCATION location;
        // Two things make an atom unplaced: the no-location index, or an index whose x or y comes
        // back as -1. The index is tested first so that the marker value never reaches the die
        // info lookup.
        const unsigned int index = atom->get_location_index();
        if (index != GANDE_POST_FIT_NO_LOCATION) m_dev_die_info->get_location(index, location);
        if (index != GANDE_POST_FIT_NO_LOCATION && location.get_x() != -1 && location.get_y() != -1) {
            ++num_placed;
        } else {
            // The loop carries on after an unplaced atom, so the debug output names every one of
            // them before the error below is raised.
            gande_debug_printf("Atom (%s) not placed.", m_design->get_atom_debug_name(id).c_str());
        }
    }
    // Guards the walk itself: if the ids visited do not add up to the design's own atom count, the
    // placed total below would prove nothing.
    if (num_leaf_atoms_found + num_non_placeable_atoms_found != m_design->get_num_atoms())
        GANDE_INTERNAL_ERROR("num_leaf_atoms_found + num_non_placeable_atoms_found == m_env->get_design()->get_num_atoms()",
                             GANDE_POST_FIT_CHECKER_SOURCE);
    if (num_placed < num_leaf_atoms_found)
        GANDE_INTERNAL_ERROR("GANDE_POST_FIT_CHECKER::check_all_atoms_placed: All atoms not placed.",
                             GANDE_POST_FIT_CHECKER_SOURCE);
}

// Rebuilds a working placement from the fitter's result and asks it, atom by atom, where the atom
// sits and who sits there. The answers are then compared with what the device offers at that spot.
void GANDE_POST_FIT_CHECKER::check_placement_physically_possible() const
{
    const bool ignore_sub_locations = cfg_is_on("gande_post_fit_check_ignore_le_sub_location_constraints", false);
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device", GANDE_POST_FIT_CHECKER_SOURCE);
    GANDE_WORKING_PLACEMENT placement(m_env, BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    // Must run before the loop, which reads the locations that this call loads.
    placement.load_post_fitter_placement();
    for (KRB_ATOM_NODE* atom : gande_post_fit_atoms(m_env)) {
        // Pipelining registers that sit in the routing are passed over here, though
        // check_user_constraints_satisfied does not leave them out.
        if (!HEP_ATOM_UTIL::is_placeable_by_fitter(atom) || gande_is_pipelining_register_in_routing(atom)) continue;
        const int id = atom->get_id();
        int x = -1, y = -1, z = -1;
        placement.get_loc_of_atom(id, &x, &y, &z);
        if (!ignore_sub_locations) {
            // Looks the location up in reverse to find clashes. A location gives back one atom id,
            // so if atoms 5 and 8 both claim (3,2,1) and the lookup returns 8, the test passes for
            // 8 and fails for 5. The ini switch turns off this test alone.
            const int other = placement.get_atom_at_loc(x, y, z);
            if (other != id) {
                gande_debug_printf("Atom %d and atom %d were found in the same location.", id, other);
                GANDE_INTERNAL_ERROR("Multiple atoms found at the same location.", GANDE_POST_FIT_CHECKER_SOURCE);
            }
        }
        // Element value 0 means that the device has nothing usable at this location.
        if (device->get_element_enum(x, y, z) == 0) {
            gande_debug_printf("Atom %d was placed at (%d,%d,%d) which is disabled on the device", id, x, y, z);
            GANDE_INTERNAL_ERROR("An atom was placed in a disabled location", GANDE_POST_FIT_CHECKER_SOURCE);
        }
        if (!device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z)) {
            gande_debug_printf("Atom %d has type %s, but was placed in a location that cannot support that type.", id,
                               m_design->get_atom_type_name_for_atom(id, true).c_str());
            GANDE_INTERNAL_ERROR("An atom was placed in a location of wrong type.", GANDE_POST_FIT_CHECKER_SOURCE);
        }
        // Coordinates count from 0, so nx, ny and the number of sub-locations are themselves out
        // of range. The z limit depends on the tile, and is asked for only once x and y have
        // passed.
        if (x < 0 || y < 0 || z < 0 || x >= device->get_nx() || y >= device->get_ny() ||
            z >= device->get_num_sub_locations(x, y)) {
            gande_debug_printf("Atom %d was found to be out of range.", id);
            GANDE_INTERNAL_ERROR("An atom was found to be out of range.", GANDE_POST_FIT_CHECKER_SOURCE);
        }
    }
}

// Tests atoms one at a time against their own constraints, then the regions against each other.
// Missing a preferred location is no error; it only changes the counts printed at the end.
void GANDE_POST_FIT_CHECKER::check_user_constraints_satisfied() const
{
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device", GANDE_POST_FIT_CHECKER_SOURCE);
    // The device decides which coordinate serves as the third one, so z is read through this value
    // and can be compared with a constraint's sub-location.
    const auto third = static_cast<DEV_LOCATION_ENUM>(device->get_third_coordinate_enum());
    int with_preferred = 0, at_preferred = 0;
    for (KRB_ATOM_NODE* atom : gande_post_fit_atoms(m_env)) {
        if (!HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) continue;
        const int id = atom->get_id();
        DEV_LOCATION location;
        m_dev_die_info->get_location(atom->get_location_index(), location);
        const int x = location.get_x(), y = location.get_y(), z = location.get_coordinate(third);
        const BOXAL_LOCATION_CONSTRAINT& constraint = m_design->get_atom_location_constraint(id);

        if (constraint.has_locked_constraint(CONSTRAINT_SOURCE_PREFERRED_LOCATION)) {
            const BOXAL_LOCKED_CONSTRAINT preferred = constraint.get_locked_constraint(CONSTRAINT_SOURCE_PREFERRED_LOCATION);
            ++with_preferred;
            // An exact preference must match in x, y and sub-location. A rectangle is met anywhere
            // inside it, edges included, whatever the sub-location.
            const bool there = preferred.is_specified_exactly()
                                   ? x == preferred.get_x() && y == preferred.get_y() && z == preferred.get_sub_location()
                                   : preferred.get_xmin() <= x && x <= preferred.get_xmax() &&
                                         preferred.get_ymin() <= y && y <= preferred.get_ymax();
            if (there) ++at_preferred;
        }
        // Atoms with neither a locked part nor a floating region are skipped, since there would be
        // no bounds to compare with.
        if (!gande_post_fit_locked_part(constraint).is_empty() ||
            constraint.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
            check_atom_is_within_region_bounds(constraint, atom->get_location_index(), id);
    }
    const GANDE_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    // Region nesting is not checked when the reuse utility says that post-fit netlists are in use.
    // Without a reuse utility it always is.
    if (reuse == nullptr || !reuse->using_post_fit_netlists()) check_child_region_placements_are_acceptable();
    gande_debug_printf("%d atoms of %d at preferred location", at_preferred, with_preferred);
}

// Compares the rectangle of the whole block that holds the atom, not the atom's own point, with
// the bounds from get_region_corners_for_location_constraint. Overlap is enough to pass; full
// containment is asked only of QX blocks when the no-tolerance switch is on.
void GANDE_POST_FIT_CHECKER::check_atom_is_within_region_bounds(const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                                unsigned int location_index, int atom_id) const
{
    const bool no_tolerance = gande_post_fit_qx_no_tolerance();
    const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(atom_id);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_POST_FIT_CHECKER_SOURCE);
    const MOLP_DIE_INFO* die = m_dev_die_info->get_molp_die_info();
    const MOLP_PLACE_INFO* pi = die != nullptr ? die->get_place_info() : nullptr;
    if (pi == nullptr) GANDE_INTERNAL_ERROR("pi", GANDE_POST_FIT_CHECKER_SOURCE);

    // The location index doubles as the gid of a place block. If it has no top-level parent, the
    // block stands for itself.
    MOLP_GID block_id = location_index;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = pi->get_hierarchy_info();
    const MOLP_GID parent = hierarchy->get_top_level_parent(block_id);
    if (parent != MOLP_ILLEGAL_GID && !pi->is_bank_block(parent)) {
        block_id = parent;
    } else if (parent != MOLP_ILLEGAL_GID) {
        // An I/O bank holds no place of its own: the block is the outermost
        // one below it.
        for (MOLP_GID up = hierarchy->get_parent(block_id); up != MOLP_ILLEGAL_GID && !pi->is_bank_block(up);
             up = hierarchy->get_parent(up))
            block_id = up;
    }
    const MOLP_PLACE_BLOCK* block = pi->get_place_block(block_id);
    const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
    if (impl == nullptr) {
        gande_debug_printf("Atom %s (%d) can not be placed at place block gid %u",
                           m_design->get_atom_debug_name(atom_id).c_str(), atom_id, block_id);
        GANDE_INTERNAL_ERROR("Problem in ::check_atom_is_within_region_bounds", GANDE_POST_FIT_CHECKER_SOURCE);
    }
    const int x = block->get_x(), y = block->get_y();
    // Corners are inclusive, hence the -1: a block at x = 10 with width 4 covers columns 10 to 13,
    // and one of width 1 has xmax equal to x.
    int xmax = x + impl->get_width() - 1, ymax = y + impl->get_height() - 1;

    int region_xmin = -1, region_ymin = -1, region_xmax = -1, region_ymax = -1;
    // A member of a region that has no place, and no locked part, has no
    // bound to keep to.
    if (!get_region_corners_for_location_constraint(atom, constraint, &region_xmin, &region_ymin, &region_xmax,
                                                    &region_ymax))
        return;
    // -1 is the unset value the corners started with. All four must be known from here on, or the
    // overlap arithmetic would run against a bound that does not exist.
    if (!(region_xmin != -1 && region_ymin != -1))
        GANDE_INTERNAL_ERROR("region_xmin != -1 && region_ymin != -1", GANDE_POST_FIT_CHECKER_SOURCE);
    if (!(region_xmax != -1 && region_ymax != -1))
        GANDE_INTERNAL_ERROR("region_xmax != -1 && region_ymax != -1", GANDE_POST_FIT_CHECKER_SOURCE);

    // These defaults hold for blocks other than QX ones, and for QX blocks without a record: they
    // must overlap the region, with no slack and no containment test.
    int tolerance = 0;
    bool contain = false;
    int qx_record = -1;
    const LOF_INTERFACE* lof = lof_current_interface();
    if (block->get_element_enum() == GANDE_POST_FIT_QX_ELEMENT && lof != nullptr &&
        lof->get_int_data(atom, LOF_INT_QX_RECORD, &qx_record) && qx_record != -1) {
        // A QX block is expected to be a single grid point in the placement. Its real size comes
        // from its QX record, so the corners worked out above are replaced below.
        if (!(x == xmax && y == ymax)) GANDE_INTERNAL_ERROR("x == xmax && y == ymax", GANDE_POST_FIT_CHECKER_SOURCE);
        const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
        if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device != 0", GANDE_POST_FIT_CHECKER_SOURCE);
        const DEV_QX_INFO* qx_info = dev_device->get_qx_info();
        if (qx_info == nullptr) GANDE_INTERNAL_ERROR("qx_info != 0", GANDE_POST_FIT_CHECKER_SOURCE);
        int x_extent = 0, y_extent = 0;
        bool enum_valid = qx_info->get_record_value(qx_record, DEV_QX_INFO::FIELD_X_EXTENT, &x_extent);
        if (!(enum_valid && x_extent > 0)) GANDE_INTERNAL_ERROR("enum_valid && x_extent > 0", GANDE_POST_FIT_CHECKER_SOURCE);
        enum_valid = qx_info->get_record_value(qx_record, DEV_QX_INFO::FIELD_Y_EXTENT, &y_extent);
        if (!(enum_valid && y_extent > 0)) GANDE_INTERNAL_ERROR("enum_valid && y_extent > 0", GANDE_POST_FIT_CHECKER_SOURCE);
        // The same inclusive rule applied to the record's extents: x = 40 with an extent of 8
        // gives xmax = 47. Extents of 0 or less were refused above, so xmax is at least x.
        xmax = x + x_extent - 1;
        ymax = y + y_extent - 1;
        tolerance = no_tolerance ? 0 : GANDE_POST_FIT_QX_TOLERANCE;
        contain = no_tolerance;
    }

    // Negative values measure the gap between block and region; 0 means that they share one column
    // or row. Block columns 3 to 6 against region columns 5 to 9 give 6 - 5 = 1, which passes. A
    // block ending at column 10 and a region starting at 30 give -20, which passes only with the
    // QX tolerance of 20; a start at 31 gives -21 and fails.
    const int dx = std::min(xmax, region_xmax) - std::max(x, region_xmin);
    const int dy = std::min(ymax, region_ymax) - std::max(y, region_ymin);
    const std::string name = m_design->get_atom_debug_name(atom_id);
    if (dx + tolerance < 0 || dy + tolerance < 0) {
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        gande_debug_printf("Atom %s can not be placed at (x = %d, y = %d, xmax = %d, ymax = %d).", name.c_str(), x, y,
                           xmax, ymax);
        gande_debug_printf("It is in a region with bounds (xmin = %d, ymin = %d, xmax = %d, ymax = %d).",
                           locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
        GANDE_INTERNAL_ERROR("Problem in ::check_atom_is_within_region_bounds", GANDE_POST_FIT_CHECKER_SOURCE);
    }
    // Measured against the floating region alone, not the combined bounds. When that region has no
    // place the call returns false and the containment test is skipped.
    int zrg_xmin = 0, zrg_ymin = 0, zrg_xmax = 0, zrg_ymax = 0;
    if (contain && get_region_corners_for_zrg_constraint(atom, constraint, &zrg_xmin, &zrg_ymin, &zrg_xmax, &zrg_ymax) &&
        !(x >= zrg_xmin && y >= zrg_ymin && xmax <= zrg_xmax && ymax <= zrg_ymax)) {
        gande_debug_printf("Atom %s can not be placed at (x = %d, y = %d, xmax = %d, ymax = %d).", name.c_str(), x, y,
                           xmax, ymax);
        gande_debug_printf("It is in a Corral region with bounds (xmin = %d, ymin = %d, xmax = %d, ymax = %d).",
                           zrg_xmin, zrg_ymin, zrg_xmax, zrg_ymax);
        GANDE_INTERNAL_ERROR("Problem in ::check_atom_is_within_region_bounds", GANDE_POST_FIT_CHECKER_SOURCE);
    }
}

// Gives the inclusive corners of a region, or false when the region has no place. An id out of
// range is an internal error, and a missing region list has a count of 0, so every id is then out
// of range.
bool GANDE_POST_FIT_CHECKER::get_region_corners_for_region(int region_id, int* xmin, int* ymin, int* xmax,
                                                           int* ymax) const
{
    const BOXAL_BURIN_REGION_LIST* burin_region_list = m_env->get_burin_region_list();
    const int count = burin_region_list != nullptr ? burin_region_list->get_num_regions() : 0;
    // An id equal to the count names no region.
    if (!(region_id >= 0 && region_id < count))
        GANDE_INTERNAL_ERROR("xr_id >= 0 && xr_id < burin_region_list->get_num_burin_regions()",
                             GANDE_POST_FIT_CHECKER_SOURCE);
    *xmin = burin_region_list->get_origin_x(region_id);
    *ymin = burin_region_list->get_origin_y(region_id);
    // A negative origin marks an unplaced region. By now xmin and ymin have been overwritten while
    // xmax and ymax have not, so callers must not use the corners after a false return.
    if (*xmin < 0 || *ymin < 0) return false;
    *xmax = *xmin + burin_region_list->get_width(region_id) - 1;
    *ymax = *ymin + burin_region_list->get_height(region_id) - 1;
    // Fails when the width or height is below 1. Origin 4 with width 3 gives 4 to 6, while width 0
    // would give 4 to 3.
    if (!(*xmin <= *xmax && *ymin <= *ymax))
        GANDE_INTERNAL_ERROR("*xmin <= *xmax && *ymin <= *ymax", GANDE_POST_FIT_CHECKER_SOURCE);
    return true;
}

// Finds the bounds set by the atom's floating region in the assignment-checking source. The
// outputs are written only on success, because the work is done on local corners.
bool GANDE_POST_FIT_CHECKER::get_region_corners_for_zrg_constraint(const KRB_ATOM_NODE* atom,
                                                                   const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                                   int* xmin, int* ymin, int* xmax, int* ymax) const
{
    if (!constraint.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) return false;
    const int corral_id = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    // -1 means that no region is assigned. It has to be caught here, since
    // get_region_corners_for_region treats a negative id as an internal error.
    if (corral_id == -1) return false;
    // A region the fit left without a place sets no bound.
    int c_xmin = 0, c_ymin = 0, c_xmax = 0, c_ymax = 0;
    if (!get_region_corners_for_region(corral_id, &c_xmin, &c_ymin, &c_xmax, &c_ymax)) return false;
    BOXAL_LOCKED_CONSTRAINT corners = BOXAL_LOCKED_CONSTRAINT::make_region(0, c_xmin, c_ymin, c_xmax, c_ymax);
    const GANDE_DEVICE* device = m_env->get_device();
    const GANDE_EXPAND_TO_BLOCK_UTIL* expander = nullptr;
    // For mac and pin atoms the device's expander rewrites the corners in place, so the bounds
    // returned can differ from the region's own. Other atoms keep the region's corners as they
    // are.
    if (device != nullptr && atom != nullptr && atom->is_mac()) expander = device->get_mac_expander_util();
    else if (device != nullptr && atom != nullptr && atom->is_pin()) expander = device->get_io_expander_util();
    if (expander != nullptr) expander->expand(corners, corners);
    *xmin = corners.get_xmin();
    *ymin = corners.get_ymin();
    *xmax = corners.get_xmax();
    *ymax = corners.get_ymax();
    return true;
}

// Brings together the locked part and the floating region of a constraint. Whichever one exists
// alone is passed through unchanged; with neither, the method returns false and leaves the outputs
// untouched.
bool GANDE_POST_FIT_CHECKER::get_region_corners_for_location_constraint(const KRB_ATOM_NODE* atom,
                                                                        const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                                        int* xmin, int* ymin, int* xmax,
                                                                        int* ymax) const
{
    const GANDE_DEVICE* device = m_env->get_device();
    const int nx = device != nullptr ? device->get_nx() : 0, ny = device != nullptr ? device->get_ny() : 0;
    int l_xmin = 0, l_ymin = 0, l_xmax = nx, l_ymax = ny;
    int c_xmin = 0, c_ymin = 0, c_xmax = nx, c_ymax = ny;
    const BOXAL_LOCKED_CONSTRAINT locked = gande_post_fit_locked_part(constraint);
    const bool has_locked = !locked.is_empty();
    if (has_locked) {
        l_xmin = locked.get_xmin();
        l_ymin = locked.get_ymin();
        l_xmax = locked.get_xmax();
        l_ymax = locked.get_ymax();
    }
    const bool has_corral = get_region_corners_for_zrg_constraint(atom, constraint, &c_xmin, &c_ymin, &c_xmax, &c_ymax);
    if (has_corral && has_locked) {
        *xmin = l_xmin >= 0 ? l_xmin : c_xmin;
        *ymin = l_ymin >= 0 ? l_ymin : c_ymin;
        *xmax = std::min(l_xmax, c_xmax);
        *ymax = std::min(l_ymax, c_ymax);
    } else if (has_corral) {
        *xmin = c_xmin;
        *ymin = c_ymin;
        *xmax = c_xmax;
        *ymax = c_ymax;
    } else if (has_locked) {
        *xmin = l_xmin;
        *ymin = l_ymin;
        *xmax = l_xmax;
        *ymax = l_ymax;
    } else {
        gande_debug_printf("GANDE_POST_FIT_CHECKER::get_region_corners_for_location_constraint - the location "
                           "constraint assigned has no actual constraints.");
        return false;
    }
    // Corner order is enforced only under the no-tolerance switch. Otherwise the corners are
    // handed on as they are, so callers cannot assume that xmin <= xmax.
    if (gande_post_fit_qx_no_tolerance() && !(*xmin <= *xmax && *ymin <= *ymax))
        GANDE_INTERNAL_ERROR("*xmin <= *xmax && *ymin <= *ymax", GANDE_POST_FIT_CHECKER_SOURCE);
    return true;
}

// Compares each placed region with its direct parent only; deeper nesting follows because the
// parent is itself compared with its own parent. Without a region list there is nothing to check.
void GANDE_POST_FIT_CHECKER::check_child_region_placements_are_acceptable() const
{
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    const int count = regions != nullptr ? regions->get_num_regions() : 0;
    for (int id = 0; id < count; ++id) {
        const int parent = regions->get_parent_id(id);
        // Parent ids below 1 are not compared, so regions directly under region 0 are skipped
        // along with those that have no parent.
        if (parent < 1) continue;
        int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        // A child without a place cannot lie outside its parent, so it is passed over.
        if (!get_region_corners_for_region(id, &xmin, &ymin, &xmax, &ymax)) continue;
        // The corners are set back to -1 if the lookup fails, since it may already have stored a
        // partial origin. The test that follows then raises an error: a placed child needs a
        // placed parent.
        int p_xmin = -1, p_ymin = -1, p_xmax = -1, p_ymax = -1;
        if (!get_region_corners_for_region(parent, &p_xmin, &p_ymin, &p_xmax, &p_ymax))
            p_xmin = p_ymin = p_xmax = p_ymax = -1;
        if (!(p_xmin != -1 && p_ymin != -1 && p_xmax != -1 && p_ymax != -1))
            GANDE_INTERNAL_ERROR("p_xmin != -1 && p_ymin != -1 && p_xmax != -1 && p_ymax != -1",
                                 GANDE_POST_FIT_CHECKER_SOURCE);
        // Edges may touch. A child over columns 4 to 6 fits a parent over 4 to 9, while one over 4
        // to 10 does not.
        if (p_xmin <= xmin && xmax <= p_xmax && p_ymin <= ymin && ymax <= p_ymax) continue;
        gande_debug_printf("Burin region %s is not placed inside of it's parent region - %s.",
                           regions->get_name(id).c_str(), regions->get_name(parent).c_str());
        gande_debug_printf("The child region has corners (%d,%d), (%d,%d) and the parent region has corners (%d,%d), "
                           "(%d,%d).",
                           xmin, ymin, xmax, ymax, p_xmin, p_ymin, p_xmax, p_ymax);
        GANDE_INTERNAL_ERROR("Problem in ::check_child_region_placements_are_acceptable", GANDE_POST_FIT_CHECKER_SOURCE);
    }
}
