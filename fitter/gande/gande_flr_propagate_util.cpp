/*
 * Works out the rectangle in which an atom of a floating region may be placed. The path starts
 * from the atom's floating constraint, takes the bounds of its region or of a parent, and widens
 * them for MAC atoms. When the region itself is locked and the atom has a relative location, the
 * exact place then replaces those bounds. Device, design and region list come from the hub,
 * results go out through the caller's constraint object, and four settings switch parts of the
 * path.
 */
#include "fitter/gande/gande_flr_propagate_util.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>

namespace {

constexpr const char* GANDE_FLR_PROPAGATE_UTIL_SOURCE = "fitter/gande/gande_flr_propagate_util";

bool floating_on_core_only() { return GANDE_CONFIG::once("zrg_floating_on_core_only", false); }
// With this setting off, get_soft_locked_constraint hands back a cleared lock before it looks at
// the region or the atom.
bool propagate() { return GANDE_CONFIG::once("gande_zrg_propagate", true); }
// With this setting off, an atom with a relative location keeps the rectangle of its region and is
// not narrowed to its own place.
bool back_annotation() { return GANDE_CONFIG::once("gande_zrg_propagate_back_annotation", true); }
bool debug() { return GANDE_CONFIG::once("gande_zrg_propagate_debug", false); }

} // namespace

void GANDE_FLR_PROPAGATE_UTIL::get_region_bounds(int region_id, BOXAL_LOCKED_CONSTRAINT& bounds) const
{
    if (region_id == -1) {
        bounds.clear();
        return;
    }
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    // The walk goes from the region towards its outermost parent and stops at the first locked
    // one; rectangles further out are not intersected with it. If region 7 floats inside region 3,
    // and 3 is locked from (10,20) to (30,40), the bounds for 7 are that rectangle.
    for (int r = region_id; r != -1; r = regions->get_parent_id(r)) {
        if (!regions->is_xr_absolutely_locked(r)) continue;
        bounds = BOXAL_LOCKED_CONSTRAINT::make_region(0, regions->get_origin_x(r), regions->get_origin_y(r),
                                                      regions->get_origin_second_corner_x(r),
                                                      regions->get_origin_second_corner_y(r));
        return;
    }
    if (floating_on_core_only()) {
        const GANDE_DEVICE* dev = m_env->get_device();
        if (dev == nullptr) GANDE_INTERNAL_ERROR("dev", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
        // One column and one row are left out on each side of the device: with 100 columns and 80
        // rows the rectangle runs from (1,1) to (98,78).
        bounds = BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, dev->get_nx() - 2, dev->get_ny() - 2);
    }
}

void GANDE_FLR_PROPAGATE_UTIL::get_soft_locked_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                          BOXAL_LOCKED_CONSTRAINT& soft_lock) const
{
    // Clearing first is needed because get_region_bounds leaves its output alone when it finds no
    // locked region and the core setting is off. The caller's earlier rectangle would otherwise
    // pass for this atom's lock.
    soft_lock.clear();
    if (!propagate()) return;
    const BOXAL_FLOATING_CONSTRAINT floating = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    get_region_bounds(floating.region_id, soft_lock);

    const GANDE_DESIGN* design = m_env->get_design();
    // A missing design gives a null atom, so the one check below covers both cases.
    const KRB_ATOM_NODE* atom = design != nullptr ? design->get_krb_atom_node(atom_id) : nullptr;
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    // The widening applies to the region's rectangle. A back-annotated place, set further down,
    // replaces the widened result and does not go through this step again.
    expand_for_dsp(atom, soft_lock);

    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    // The offsets count from the origin of the atom's own region, so that region itself has to be
    // locked; a locked parent is enough for the bounds above but not for an exact place.
    if (back_annotation() && floating.has_relloc() && regions != nullptr &&
        regions->is_xr_absolutely_locked(floating.region_id)) {
        const int region = floating.region_id;
        if (regions->get_height(region) < 0) GANDE_INTERNAL_ERROR("back annotation in ZRG without height", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
        if (regions->get_width(region) < 0) GANDE_INTERNAL_ERROR("back annotation in ZRG without width", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
        // A region with its origin at (12,5) and an atom offset of (3,2) give the place (15,7).
        const int x = regions->get_origin_x(region) + floating.x_offset;
        const int y = regions->get_origin_y(region) + floating.y_offset;
        // The rectangle found so far is kept only for the debug message, which shows both the
        // exact place and the bounds it replaced.
        const BOXAL_LOCKED_CONSTRAINT bounds = soft_lock;
        // A sub-location names one exact position. With -1 only the coordinates are known, so the
        // lock starts as a single point and is grown to the full extent of the blocks standing
        // there.
        if (floating.sub_location != -1) {
            soft_lock = BOXAL_LOCKED_CONSTRAINT(0, x, y, floating.sub_location);
        } else {
            soft_lock = BOXAL_LOCKED_CONSTRAINT::make_region(0, x, y, x, y);
            cover_blocks_at(soft_lock);
        }
        if (debug())
            gande_debug_printf("ZRG_PROPAGATE_UTIL: atom id %d: back annotated constraint %s from %s (%s)", atom_id,
                               soft_lock.get_descriptive_location_string().c_str(),
                               bounds.get_descriptive_location_string().c_str(),
                               design->get_atom_debug_name(atom_id).c_str());
        return;
    }
    if (debug() && !soft_lock.is_empty())
        gande_debug_printf("ZRG_PROPAGATE_UTIL: atom id %d: constraint %s (%s)", atom_id,
                           soft_lock.get_descriptive_location_string().c_str(),
                           design->get_atom_debug_name(atom_id).c_str());
}

// Starts from the given rectangle and only widens it, so the result still contains the starting
// point even when no block is found there. For the point (15,7) and a block at (14,6) that is 3
// wide and 4 high, the result is (14,6) to (16,9).
void GANDE_FLR_PROPAGATE_UTIL::cover_blocks_at(BOXAL_LOCKED_CONSTRAINT& soft_lock) const
{
    const GANDE_DEVICE* view = m_env->get_device();
    const DEV_DEVICE* device = view != nullptr ? view->get_dev_device() : nullptr;
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != NULL", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    if (device->get_die_info() == nullptr) GANDE_INTERNAL_ERROR("molp_info != 0", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    const MOLP_PLACE_INFO* place_info = view->get_place_info();
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_FLR_PROPAGATE_UTIL_SOURCE);

    int xmin = soft_lock.get_xmin(), ymin = soft_lock.get_ymin();
    int xmax = soft_lock.get_xmax(), ymax = soft_lock.get_ymax();
    // The blocks are looked up once, at the original point. `soft_lock` is not written until the
    // end, so a block that widens the rectangle does not draw in its neighbours.
    for (MOLP_GID gid : place_info->get_top_level_blocks_at_coordinate(soft_lock.get_x(), soft_lock.get_y())) {
        if (gid == MOLP_ILLEGAL_GID) continue;
        const MOLP_PLACE_BLOCK* block = place_info->get_place_block(gid);
        const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
        // A block without a physical implementation has no width or height to add, so it leaves
        // the rectangle as it is.
        if (impl == nullptr) continue;
        const int bx = block->get_x(), by = block->get_y();
        // Corners are inclusive, hence the subtraction: a block at x 14 with width 3 ends at 16.
        const int bx2 = bx + impl->get_width() - 1, by2 = by + impl->get_height() - 1;
        if (debug()) gande_debug_printf("gid(%d) at (%d,%d): (%d,%d)-(%d,%d)", static_cast<int>(gid), bx, by, bx, by, bx2, by2);
        xmin = std::min(xmin, bx);
        ymin = std::min(ymin, by);
        xmax = std::max(xmax, bx2);
        ymax = std::max(ymax, by2);
    }
    // The steps above can only push the corners apart, so these checks fire just when the
    // rectangle came in inverted and no block set it right.
    if (!(xmin <= xmax)) GANDE_INTERNAL_ERROR("block_xmin <= block_xmax", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    if (!(ymin <= ymax)) GANDE_INTERNAL_ERROR("block_ymin <= block_ymax", GANDE_FLR_PROPAGATE_UTIL_SOURCE);
    soft_lock = BOXAL_LOCKED_CONSTRAINT::make_region(0, xmin, ymin, xmax, ymax);
}

void GANDE_FLR_PROPAGATE_UTIL::expand_for_dsp(const KRB_ATOM_NODE* atom, BOXAL_LOCKED_CONSTRAINT& soft_lock) const
{
    const GANDE_DEVICE* device = m_env->get_device();
    GANDE_EXPAND_TO_BLOCK_UTIL* expander = device != nullptr ? device->get_mac_expander_util() : nullptr;
    if (!atom->is_mac() || expander == nullptr) return;
    // The copy serves as the expander's input while `soft_lock` takes the output, and it keeps the
    // old corners for the debug line.
    const BOXAL_LOCKED_CONSTRAINT pre = soft_lock;
    expander->expand(pre, soft_lock);
    if (debug())
        gande_debug_printf("get_soft_locked_constraint(): pre(%d,%d)(%d,%d) post(%d,%d)(%d,%d)", pre.get_xmin(),
                           pre.get_ymin(), pre.get_xmax(), pre.get_ymax(), soft_lock.get_xmin(), soft_lock.get_ymin(),
                           soft_lock.get_xmax(), soft_lock.get_ymax());
}

void GANDE_FLR_PROPAGATE_UTIL::get_soft_locked_constraint_for_atom(int atom_id, BOXAL_LOCKED_CONSTRAINT& soft_lock) const
{
    get_soft_locked_constraint(atom_id, m_env->get_design()->get_atom_location_constraint(atom_id), soft_lock);
}
