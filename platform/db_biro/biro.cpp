/*
 * Goes from a global id to its place block, outward to the outermost container, and from that
 * block's coordinate to an instance whose tree path is joined with dots. The factory takes die and
 * device by the same part name, because the coordinates of one are looked up in the other.
 */
#include "db_biro/biro.h"

#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"

std::string BIRO_CONVERTER::convert(std::uint32_t gid) const
{
    if (m_die == nullptr || m_device == nullptr || gid == MOLP_ILLEGAL_GID || molp_is_router_id(gid)) return {};
    const MOLP_PLACE_INFO* place = m_die->get_place_info();
    if (place == nullptr) return {};
    const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
    if (block == nullptr) return {};
    while (const MOLP_PLACE_BLOCK* container = block->get_container_block()) block = container;
    // A nested block gives the same path as its outermost container, as only the container's
    // coordinate and element kind are used.
    const int id = m_device->get_instance_id(
        WAPL_COORDINATE(block->get_x(), block->get_y(), block->get_z(), -1, static_cast<int>(block->get_element_enum())));
    if (id == WAPL_TREE::INVALID) return {};
    std::string path;
    // Names "a" and "b" give "a.b".
    for (BLIX name : m_device->get_tree().get_path(id)) {
        if (!path.empty()) path += '.';
        path += name.cname();
    }
    return path;
}

std::unique_ptr<BIRO_CONVERTER> BIRO::create_converter_for_current_device()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return nullptr;
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(device->get_part_name());
    // Placement is loaded only if it isn't there yet.
    if (die == nullptr || (!die->is_data_loaded(MOLP_DIE_DATA_PLACE) && !die->load(MOLP_DIE_DATA_PLACE, "")))
        return nullptr;
    const WAPL_DEVICE* wapl = WAPL_DEVICE::get_device(device->get_part_name());
    if (wapl == nullptr) return nullptr;
    return std::make_unique<BIRO_CONVERTER>(die, wapl);
}
