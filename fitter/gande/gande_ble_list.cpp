/*
 * Decides which atoms count as basic logic elements, turns a placed atom into a location record,
 * orders such records, and tests whether a location suits an atom. The functions keep no state of
 * their own: device facts come from the hub's fit device, and the source string passed in names
 * the caller in internal errors. Records are filled first and the list sorted afterwards, since
 * filling a record does not place it in order.
 */
#include "fitter/gande/gande_ble_list.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"

namespace {

constexpr std::uint32_t ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;

} // namespace

bool gande_is_ble_atom(const KRB_ATOM_NODE* atom)
{
    // A register counts only when its mode is the LAB one, whereas the legality test below takes
    // registers of other modes too.
    return atom->is_lcell_comb() || atom->is_lutram() || (atom->is_ff() && atom->get_mode() == DEV_PHYS_IMPL_LAB);
}

void gande_sort_ble_list(GANDE_BLE_LIST& list)
{
    list.sort([](const ATOM_LOC_LCELL& a, const ATOM_LOC_LCELL& b) {
        // Compares x, then y, then z: (3, 7, 2) comes before (3, 8, 0), which comes before (4, 0,
        // 0).
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    });
}

void gande_get_placed_ble_location(const GANDE_ENV* env, const DEV_DIE_INFO* die_info, const KRB_ATOM_NODE* atom,
                                   ATOM_LOC_LCELL& loc, const char* source)
{
    const std::uint32_t gid = atom->get_location_index();
    if (gid == ILLEGAL_GLOBAL_ID) GANDE_INTERNAL_ERROR("gid!=DEV_ILLEGAL_GLOBAL_ID", source);
    if (env->get_device() == nullptr) GANDE_INTERNAL_ERROR("fit_device != 0", source);
    DEV_LOCATION location;
    die_info->get_location(gid, location);
    loc.x = location.get_x();
    loc.y = location.get_y();
    // The fit device chooses which coordinate becomes z while the die information supplies its
    // value, so both must describe the same device.
    loc.z = location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(env->get_device()->get_third_coordinate_enum()));
    loc.atom_id = atom->get_id();
}

bool gande_ble_location_is_legal(GANDE_ENV* env, const KRB_ATOM_NODE* atom, int x, int y, int z, bool test_lutram,
                                 const char* source)
{
    GANDE_DEVICE* fit_device = env->get_device();
    if (fit_device == nullptr) GANDE_INTERNAL_ERROR("fit_device != 0", source);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", source);
    if (atom->is_lcell_comb()) {
        // Logic cells must have no mode, which is why 0 is passed below; registers must have one,
        // and theirs is passed.
        if (atom->is_modal()) GANDE_INTERNAL_ERROR("!atom->is_modal()", source);
        if (fit_device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z)) return true;
        gande_debug_printf("lcell comb atom assigned to location which cannot support that atom type!");
        return false;
    }
    if (atom->is_ff()) {
        if (!atom->is_modal()) GANDE_INTERNAL_ERROR("atom->is_modal()", source);
        if (fit_device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), atom->get_mode(), x, y, z))
            return true;
        gande_debug_printf("ff atom assigned to location which cannot support that atom type!");
        return false;
    }
    if (atom->is_lutram()) {
        // Without test_lutram the device is not asked, so true then says nothing about the
        // location.
        if (!test_lutram || fit_device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z))
            return true;
        gande_debug_printf("LUTRAM atom %d assigned to location which cannot support that atom type!", atom->get_id());
        return false;
    }
    GANDE_INTERNAL_ERROR("Unexpected atom type", source);
    return false;
}
