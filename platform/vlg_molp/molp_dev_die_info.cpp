/*
 * Answers the device layer's queries about a die (locations, elements, names, gids) by passing
 * them to the die object obtained for the device's part name. A static installer registers the
 * factory that makes this adapter, so the library only has to be loaded for it to take effect.
 * Block queries go to the die's placement tables and wire or port queries to its routing tables.
 * Queries that use those tables directly test the table pointer first, and give false, zero or the
 * illegal gid when the table they need is absent.
 */
#include "vlg_molp/molp_dev_die_info.h"

#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"

namespace {

std::unique_ptr<DEV_DIE_INFO> make_die_info(const DEV_DEVICE& device)
{
    return std::make_unique<MOLP_DEV_DIE_INFO>(device);
}

// Installs the factory while the library is loaded.
class FACTORY_INSTALLER {
public:
    // The setter hands back the factory it replaces, which is kept so that the destructor can put
    // it back.
    FACTORY_INSTALLER() : m_previous(dev_set_die_info_factory(&make_die_info)) {}
    ~FACTORY_INSTALLER() { dev_set_die_info_factory(m_previous); }
    // A copy would restore the previous factory a second time, when it is destroyed.
    FACTORY_INSTALLER(const FACTORY_INSTALLER&) = delete;
    FACTORY_INSTALLER& operator=(const FACTORY_INSTALLER&) = delete;

private:
    DEV_DIE_INFO_FACTORY m_previous;
};

// Nothing uses this object by name: constructing it is its whole effect, and without it the
// factory would never be registered.
const FACTORY_INSTALLER s_installer;

} // namespace

MOLP_DEV_DIE_INFO::MOLP_DEV_DIE_INFO(const DEV_DEVICE& device)
    : m_basic_info(device.get_basic_info()), m_die(MOLP_DIE_INFO::get_instance(device.get_part_name()))
{
}

bool MOLP_DEV_DIE_INFO::load_data(int data_part, const std::string& path)
{
    // The device libraries' other data sets (the MIRADONTE routing data
    // kind 8 among them) have no counterpart in a die description: nothing
    // is loaded for them.
    const bool described = data_part == MOLP_DIE_DATA_GID_DATABASE || data_part == MOLP_DIE_DATA_ROUTE ||
                           data_part == MOLP_DIE_DATA_PLACE || data_part == MOLP_DIE_DATA_TIMING;
    // For an undescribed kind the && stops before the die is called, and the result is false.
    return described && m_die->load(data_part, path);
}

void MOLP_DEV_DIE_INFO::unload_data(int data_part) { m_die->unload(data_part); }

bool MOLP_DEV_DIE_INFO::is_data_loaded(int data_part) const { return m_die->is_data_loaded(data_part); }

// Chooses the coordinate kind that carries the third dimension. Both get_location and
// get_global_id use it, so a location written by one can be read by the other.
DEV_LOCATION_ENUM MOLP_DEV_DIE_INFO::third_kind() const
{
    // The order matters: the value is read only once the basic info exists and reports the item as
    // valid. Otherwise the sub-location is used.
    if (m_basic_info != nullptr && m_basic_info->is_valid_int_enum(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM) &&
        m_basic_info->get_int_data(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM) == DEV_LOCATION_Z) {
        return DEV_LOCATION_Z;
    }
    return DEV_LOCATION_SUB_LOC;
}

const DEV_ELEMENT_DESC* MOLP_DEV_DIE_INFO::get_element_desc(unsigned int gid) const
{
    const MOLP_ELEMENT element = m_die->get_element_enum_of_gid(gid);
    if (element == 0 || m_basic_info == nullptr) return nullptr;
    return m_basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
}

bool MOLP_DEV_DIE_INFO::get_location(unsigned int gid, DEV_LOCATION& location) const
{
    // Cleared before the lookup, so a false return leaves no old coordinates behind.
    location.clear();
    int x = -1;
    int y = -1;
    int z = -1;
    if (!m_die->get_location_of_gid(gid, &x, &y, &z)) return false;
    // A routing element that is a block's port lies where its top-level
    // block lies (its sub-location is the block's, not its own index).
    if (molp_is_router_id(gid) && m_die->get_route_info() != nullptr && m_die->get_place_info() != nullptr) {
        const MOLP_GID block = m_die->get_route_info()->get_blc_place_block_gid(gid);
        // An illegal block gid is passed through unchanged, which keeps it out of the hierarchy
        // lookup and skips the override below.
        const MOLP_GID top =
            block != MOLP_ILLEGAL_GID ? m_die->get_place_info()->get_hierarchy_info()->get_top_level_block(block) : block;
        // Without an owner the die's own coordinates stand. With one, all three are replaced: a
        // port bit the die puts at z 37, under a top-level block at z 2, is reported at z 2.
        if (const MOLP_PLACE_BLOCK* owner = top != MOLP_ILLEGAL_GID ? m_die->get_place_info()->get_place_block(top) : nullptr) {
            x = owner->get_x();
            y = owner->get_y();
            z = owner->get_z();
        }
    }
    location.set_coordinate(DEV_LOCATION_X, x);
    location.set_coordinate(DEV_LOCATION_Y, y);
    location.set_coordinate(third_kind(), z);
    return true;
}

unsigned int MOLP_DEV_DIE_INFO::get_global_id(const DEV_LOCATION& location, DEV_ELEMENT_ENUM element) const
{
    const MOLP_PLACE_INFO* place = m_die->get_place_info();
    if (place == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    // Element 0 selects the leaf blocks (level 0).
    return place->get_global_id(static_cast<int>(element), location.get_x(), location.get_y(),
                                location.get_coordinate(third_kind()));
}

int MOLP_DEV_DIE_INFO::get_number_of_elements(DEV_ELEMENT_ENUM element) const
{
    const MOLP_PLACE_INFO* place = m_die->get_place_info();
    // A code that is a block type is counted in the placement tables, any other in the routing
    // tables. The indexed get_global_id makes the same choice, so its indices match this count.
    if (place != nullptr && place->get_block_type(element) != nullptr) return place->get_num_element(element);
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    return route != nullptr ? route->get_element_count(element) : 0;
}

unsigned int MOLP_DEV_DIE_INFO::get_global_id(DEV_ELEMENT_ENUM element, int index) const
{
    const MOLP_PLACE_INFO* place = m_die->get_place_info();
    if (place != nullptr && place->get_block_type(element) != nullptr) return place->get_global_id(element, index);
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    // The bounds are checked before the iterator moves, as advancing past the end is undefined.
    // With 4 elements, index 3 is the last accepted; -1 and 4 give the illegal gid.
    if (route == nullptr || index < 0 || index >= route->get_element_count(element)) return DEV_ILLEGAL_GLOBAL_ID;
    auto it = route->gids(element).begin();
    std::advance(it, index);
    return *it;
}

bool MOLP_DEV_DIE_INFO::get_string_data(unsigned int gid, DEV_DIE_INFO_STRING_DATA_ENUM item, std::string* value) const
{
    if (item != DEV_DIE_INFO_STRING_NAME && item != DEV_DIE_INFO_STRING_TIMING_NAME) return false;
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    std::string name;
    if (route != nullptr) {
        // With routing info present, block gids are looked up here too; the placement branch
        // serves only when there is none.
        name = route->get_name(gid);
    } else if (!molp_is_router_id(gid) && m_die->get_place_info() != nullptr) {
        const MOLP_PLACE_BLOCK* block = m_die->get_place_info()->get_place_block(gid);
        if (block != nullptr) name = block->get_debug_coordinate_string();
    }
    // An empty name counts as not found and leaves the caller's string untouched.
    if (name.empty()) return false;
    if (value != nullptr) *value = name;
    return true;
}

bool MOLP_DEV_DIE_INFO::get_int_data(unsigned int gid, int query, int* value) const
{
    int result = -1;
    switch (query) {
    case MOLP_DIE_INT_ELEMENT:
        result = m_die->get_element_enum_of_gid(gid);
        if (result == 0) return false;
        break;
    case MOLP_DIE_INT_TILE:
        result = m_die->get_tile_id(gid);
        if (result < 0) return false;
        break;
    case MOLP_DIE_INT_TOP_LEVEL_BLOCK: {
        // A block gid starts the climb itself, while a routing element first has to be traced to
        // the block whose port it is. One with no such block gives false.
        MOLP_GID block = gid;
        if (molp_is_router_id(gid)) {
            const MOLP_ROUTE_INFO* route = m_die->get_route_info();
            block = route != nullptr ? route->get_blc_place_block_gid(gid) : MOLP_ILLEGAL_GID;
        }
        const MOLP_PLACE_INFO* place = m_die->get_place_info();
        if (place == nullptr || block == MOLP_ILLEGAL_GID) return false;
        const MOLP_GID top = place->get_hierarchy_info()->get_top_level_block(block);
        if (top == MOLP_ILLEGAL_GID) return false;
        result = static_cast<int>(top);
        break;
    }
    default:
        return false;
    }
    // Written only on success; a null pointer just asks whether the value exists.
    if (value != nullptr) *value = result;
    return true;
}
