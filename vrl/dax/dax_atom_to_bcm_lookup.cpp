/*
 * Finds an atom's place by asking several sources in turn. The configuration database comes first;
 * a placed atom it has no location for is looked up in the placement data of the current device.
 * The coordinate found then selects the block instance on its chip, while an atom placed on a
 * routing element goes another way, by its location id through the bundle or the route data. An
 * absent block mostly comes back as an empty result; a broken precondition raises an internal
 * error.
 */
#include "vrl/dax/dax_atom_to_bcm_lookup.h"

#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"

namespace {

const char* const DAX_ATOM_TO_BCM_LOOKUP_SOURCE = "vrl/dax/dax_atom_to_bcm_lookup";

bool is_router_location(std::uint32_t location)
{
    // The no-location value is ruled out first, so it is never tested as an id.
    return location != KRB_ATOM_NO_LOCATION && molp_is_router_id(location);
}

MOLP_DIE_INFO* current_molp_die(DEV_DIE_INFO** dev_die = nullptr)
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    // Set before the null test below, so without a device the caller's pointer becomes null
    // instead of keeping an old value.
    if (dev_die != nullptr) *dev_die = die;
    return die != nullptr ? die->get_molp_die_info() : nullptr;
}

} // namespace

DAX_ATOM_COORDINATE dax_get_atom_coordinate(const KRB_ATOM_NODE* atom)
{
    DAX_ATOM_COORDINATE result;
    if (const J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get_instance()) {
        const WAPL_COORDINATE c = cfg->get_location(static_cast<std::uint32_t>(atom->get_id()), true);
        // Layer -1 means the database has no location for the atom: the result keeps chip -1,
        // which sends a placed atom on to the placement data.
        if (c.layer != -1) result = {c.x, c.y, c.z, c.layer, c.element};
    }
    if (result.chip != -1 || !atom->is_placed()) return result;
    DEV_DIE_INFO* die = nullptr;
    MOLP_DIE_INFO* molp = current_molp_die(&die);
    if (molp == nullptr) return result;
    // The placement data is loaded before it is asked for.
    die->load_data(DEV_DIE_DATA_PLACE, "");
    const MOLP_PLACE_INFO* place = molp->get_place_info();
    if (place == nullptr) return result;
    std::uint32_t location = atom->get_location_index();
    const MOLP_GID parent = place->get_hierarchy_info()->get_top_level_parent(location);
    // A block nested in another takes the location of its top-level parent; the element below is
    // then the parent's too.
    if (parent != MOLP_ILLEGAL_GID) location = parent;
    DEV_LOCATION dev_location;
    if (!die->get_location(location, dev_location)) return result;
    const MOLP_PLACE_BLOCK* block = place->get_place_block(location);
    result = {dev_location[DEV_LOCATION_X], dev_location[DEV_LOCATION_Y], dev_location[DEV_LOCATION_SUB_LOC], 0,
              block != nullptr ? static_cast<std::int32_t>(block->get_element_enum()) : -1};
    return result;
}

std::optional<WAPL_INSTANCE> dax_get_bcm_instance_for_atom(const KRB_ATOM_NODE* atom, int& chip)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("node != NULL", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
    if (is_router_location(atom->get_location_index())) {
        // No coordinate is needed here: the location id leads to the instance directly, and the
        // chip is 0 whether or not one is found.
        std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_of_router_id(atom);
        chip = 0;
        return instance;
    }
    const DAX_ATOM_COORDINATE c = dax_get_atom_coordinate(atom);
    if (c.chip == -1) return std::nullopt;
    // From here on `chip` holds the layer, even when no instance is found below.
    chip = c.chip;
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::get_instance();
    WAPL_CHIP* wapl_chip = manager != nullptr ? manager->get_chip(c.chip) : nullptr;
    if (wapl_chip == nullptr) return std::nullopt;
    const WAPL_DEVICE* device = wapl_chip->get_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
    const WAPL_COORDINATE coordinate(c.x, c.y, c.z, c.chip, c.element);
    // The device is asked first, so a coordinate it does not accept gives an empty result and
    // never reaches get_instance.
    if (!device->accepts_coordinate(coordinate)) return std::nullopt;
    WAPL_INSTANCE instance = wapl_chip->get_instance(coordinate);
    if (!instance.is_valid()) return std::nullopt;
    return instance;
}

std::optional<WAPL_INSTANCE> dax_get_bcm_instance_of_router_id(const KRB_ATOM_NODE* atom)
{
    const std::uint32_t gid = atom->get_location_index();
    if (!is_router_location(gid)) DAX_INTERNAL_ERROR("MOLP::is_router_id(my_gid)", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
    MOLP_DIE_INFO* molp = current_molp_die();
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (molp == nullptr || bundle == nullptr || bundle->get_device() == nullptr) return std::nullopt;
    // Translates the location id into the id of a top-level instance in the bundle's device; -1
    // means that the element has none.
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util = hep_dev_obtain_molp_wapl_util(molp, bundle->get_device());
    if (util == nullptr) return std::nullopt;
    const int id = util->get_top_level_wapl_instance_id(gid);
    if (id == -1 || bundle->get_chip() == nullptr) return std::nullopt;
    WAPL_INSTANCE instance = bundle->get_chip()->get_instance(id);
    if (!instance.is_valid()) return std::nullopt;
    return instance;
}

bool dax_get_atom_bcm_location(const KRB_ATOM_NODE* atom, std::uint16_t& x, std::uint16_t& y, std::uint16_t& z,
                               int& chip)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("node != NULL", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
    if (is_router_location(atom->get_location_index())) {
        DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        // On this path a missing device, die or route data is an internal error, not a false
        // result. Only an unknown element returns false, and the outputs are then untouched.
        if (device == nullptr) DAX_INTERNAL_ERROR("device != nullptr", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
        DEV_DIE_INFO* dev_die_info = device->get_die_info();
        if (dev_die_info == nullptr) DAX_INTERNAL_ERROR("dev_die_info != nullptr", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
        MOLP_DIE_INFO* molp = dev_die_info->get_molp_die_info();
        if (molp == nullptr) DAX_INTERNAL_ERROR("molp_die_info != nullptr", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
        const MOLP_ROUTE_INFO* route_info = molp->get_route_info();
        if (route_info == nullptr) DAX_INTERNAL_ERROR("route_info != nullptr", DAX_ATOM_TO_BCM_LOOKUP_SOURCE);
        const MOLP_ROUTE_ELEMENT* element = route_info->get_route_element(atom->get_location_index());
        if (element == nullptr) return false;
        x = static_cast<std::uint16_t>(element->get_x());
        y = static_cast<std::uint16_t>(element->get_y());
        z = static_cast<std::uint16_t>(element->get_z());
        chip = 0;
        return true;
    }
    const DAX_ATOM_COORDINATE c = dax_get_atom_coordinate(atom);
    // Written before the answer is known: without a coordinate x, y and z become 0 and `chip` -1,
    // so the return value must be tested first. The casts keep the low 16 bits, so 65537 would
    // arrive as 1.
    x = static_cast<std::uint16_t>(c.x);
    y = static_cast<std::uint16_t>(c.y);
    z = static_cast<std::uint16_t>(c.z);
    chip = c.chip;
    return c.chip != -1;
}
