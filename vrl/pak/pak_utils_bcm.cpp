// Which I/O atoms the configuration-bit model describes, and where their
// blocks sit in it.
#include "vrl/pak/pak_utils.h"

#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_debug.h"

#include <cstring>
#include <memory>

namespace {

// Decides whether an I/O atom's pin is described by the configuration-bit model, and maps a
// location on the current device to the instance id there. The flow test gets its id from the
// location lookup and then judges the block by its type name. The id comes from a utility that
// joins the device's die data with the installed bundle's device. Bundle, chip and device data
// must be set up before these calls, since they are asserted.
const char* const PAK_UTILS_BCM_SOURCE = "pak_utils";

// The type names of the I/O blocks whose pins the model describes.
const char* const BCM_IO_TYPE_PREFIX = "io48tilelvds";

} // namespace

bool PAK_UTILS::enable_bcm_based_flow(const KRB_ATOM_NODE& atom)
{
    WAPL_BUNDLE* wapl_bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    PAK_ASSERT(wapl_bundle != nullptr, PAK_UTILS_BCM_SOURCE);
    WAPL_CHIP* wapl_chip = wapl_bundle->get_chip();
    PAK_ASSERT(wapl_chip != nullptr, PAK_UTILS_BCM_SOURCE);
    // Tested before the id lookup, which needs the atom's location.
    if (!atom.is_placed()) return false;
    if (get_family() != DEV_FAMILY_KORVEL) return false;
    const int id = get_top_bcm_id(&atom);
    // The id is passed on unchecked; the validity test that follows screens out ids without an
    // instance.
    const WAPL_INSTANCE instance = wapl_chip->get_instance(id);
    if (!instance.is_valid()) return false;
    const char* type_name = instance.get_type().cname();
    // Only the prefix is compared, so "io48tilelvds_x" matches and "io48tile" does not.
    return type_name != nullptr && std::strncmp(type_name, BCM_IO_TYPE_PREFIX, std::strlen(BCM_IO_TYPE_PREFIX)) == 0;
}

int PAK_UTILS::get_top_bcm_id(unsigned int location_index)
{
    const DEV_DEVICE* current_device = YUST_UTILITY::get_current_device();
    PAK_ASSERT(current_device != nullptr, PAK_UTILS_BCM_SOURCE);
    const DEV_DIE_INFO* die_info = current_device->get_die_info();
    PAK_ASSERT(die_info != nullptr, PAK_UTILS_BCM_SOURCE);
    MOLP_DIE_INFO* molp_die_info = die_info->get_molp_die_info();
    PAK_ASSERT(molp_die_info != nullptr, PAK_UTILS_BCM_SOURCE);
    const WAPL_BUNDLE* wapl_bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    PAK_ASSERT(wapl_bundle != nullptr, PAK_UTILS_BCM_SOURCE);
    const WAPL_DEVICE* wapl_device = wapl_bundle->get_device();
    PAK_ASSERT(wapl_device != nullptr, PAK_UTILS_BCM_SOURCE);
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> molp_wapl_util = hep_dev_obtain_molp_wapl_util(molp_die_info, wapl_device);
    PAK_ASSERT(molp_wapl_util != nullptr, PAK_UTILS_BCM_SOURCE);
    return molp_wapl_util->get_top_level_wapl_instance_id(location_index);
}

int PAK_UTILS::get_top_bcm_id(const KRB_ATOM_NODE* atom)
{
    PAK_ASSERT(atom != nullptr, PAK_UTILS_BCM_SOURCE);
    return get_top_bcm_id(atom->get_location_index());
}
