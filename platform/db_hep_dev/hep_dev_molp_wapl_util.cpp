/*
 * Finds the configuration-bit instance of a place block by climbing to its outermost container and
 * asking the device for the instance at that block's coordinates. The port test compares that
 * instance with the one encoded in a port key. Utilities are shared through one map of weak
 * pointers, so the map never keeps a utility alive by itself. Obtaining a utility loads the
 * placement but not the routing, and the queries that need routing answer false or -1 without it.
 */
#include "db_hep_dev/hep_dev_molp_wapl_util.h"

#include "vlg_molp/molp_route_info.h"

#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_device.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

using KEY = std::pair<const MOLP_DIE_INFO*, const WAPL_DEVICE*>;

std::mutex s_mutex;
// The reference is handed out unguarded, so a caller must hold s_mutex for as long as it uses the
// map.
std::map<KEY, std::weak_ptr<HEP_DEV_MOLP_WAPL_UTIL>>& shared_utils()
{
    static std::map<KEY, std::weak_ptr<HEP_DEV_MOLP_WAPL_UTIL>> s_utils;
    return s_utils;
}

} // namespace

namespace {

const MOLP_PLACE_BLOCK* top_level_block_of(const MOLP_PLACE_INFO& place, unsigned int gid)
{
    // An illegal gid or a routing id gives null here, before the placement is asked for a block.
    if (gid == MOLP_ILLEGAL_GID || molp_is_router_id(gid)) return nullptr;
    const MOLP_PLACE_BLOCK* block = place.get_place_block(gid);
    if (block == nullptr) return nullptr;
    while (const MOLP_PLACE_BLOCK* container = block->get_container_block()) block = container;
    return block;
}

int instance_of_block(const WAPL_DEVICE& device, const MOLP_PLACE_BLOCK& block)
{
    // The instance is looked up by position and element kind together, and the tree's own invalid
    // value is turned into -1 so that callers test a single value.
    const int id = device.get_instance_id(
        WAPL_COORDINATE(block.get_x(), block.get_y(), block.get_z(), -1, static_cast<int>(block.get_element_enum())));
    return id == WAPL_TREE::INVALID ? -1 : id;
}

} // namespace

int HEP_DEV_MOLP_WAPL_UTIL::get_top_level_wapl_instance_id(unsigned int gid) const
{
    const MOLP_PLACE_INFO* place = m_die_info->get_place_info();
    const MOLP_PLACE_BLOCK* block = place != nullptr ? top_level_block_of(*place, gid) : nullptr;
    return block != nullptr ? instance_of_block(*m_wapl_device, *block) : -1;
}

bool HEP_DEV_MOLP_WAPL_UTIL::is_top_level_port_element(std::uint64_t port_key, unsigned int gid) const
{
    const MOLP_PLACE_INFO* place = m_die_info->get_place_info();
    const MOLP_ROUTE_INFO* route = m_die_info->get_route_info();
    if (place == nullptr || route == nullptr || port_key == WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY) return false;
    const MOLP_PLACE_BLOCK* block = top_level_block_of(*place, route->get_blc_place_block_gid(gid));
    if (block == nullptr) return false;
    // The upper 32 bits of the key hold the instance: key 0x0000000500000002 gives instance 5.
    const int instance = static_cast<int>(port_key >> 32);
    // An instance without a top instance above it counts as its own owner, so a port directly in a
    // top-level instance compares correctly too.
    const int top = m_wapl_device->get_top_instance_index(instance);
    const int owner = top == WAPL_TREE::INVALID ? instance : top;
    if (instance_of_block(*m_wapl_device, *block) == owner) return true;
    // A block of an I/O bank: the bank is the instance its ports lie in.
    const MOLP_GID bank = place->get_hierarchy_info()->get_parent(block->get_global_id());
    // The bank is tried only after the block itself did not match; a parent that is missing or is
    // not a bank leaves this null, and the answer is false.
    const MOLP_PLACE_BLOCK* bank_block =
        bank != MOLP_ILLEGAL_GID && place->is_bank_block(bank) ? place->get_place_block(bank) : nullptr;
    return bank_block != nullptr && instance_of_block(*m_wapl_device, *bank_block) == owner;
}

std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> hep_dev_obtain_molp_wapl_util(MOLP_DIE_INFO* die_info,
                                                                      const WAPL_DEVICE* wapl_device)
{
    if (die_info == nullptr || wapl_device == nullptr) return nullptr;
    // A failed load returns before the map is touched, so it leaves no entry behind.
    if (!die_info->is_data_loaded(MOLP_DIE_DATA_PLACE) && !die_info->load(MOLP_DIE_DATA_PLACE, "")) return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    auto& utils = shared_utils();
    // Forget the pairs whose utility has gone, so that a die or device made
    // later at the same address starts afresh.
    for (auto it = utils.begin(); it != utils.end();) it = it->second.expired() ? utils.erase(it) : std::next(it);
    // Indexing adds an empty weak pointer for a new pair, and locking that gives null, which leads
    // to the creation branch below.
    std::weak_ptr<HEP_DEV_MOLP_WAPL_UTIL>& slot = utils[KEY(die_info, wapl_device)];
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util = slot.lock();
    if (!util) {
        // Creation and storing happen under the lock, so two threads asking for the same pair get
        // the same utility.
        util = std::make_shared<HEP_DEV_MOLP_WAPL_UTIL>(die_info, wapl_device);
        slot = util;
    }
    return util;
}

long long HEP_DEV_MOLP_WAPL_UTIL::get_top_level_ihc_port_id(unsigned int gid) const
{
    const auto found = m_ihc_ports.find(gid);
    return found == m_ihc_ports.end() ? -1 : found->second;
}

void HEP_DEV_MOLP_WAPL_UTIL::set_top_level_ihc_port_id(unsigned int gid, long long port_id)
{
    // A negative id removes the entry, so the map holds no negative values and -1 from the getter
    // can only mean that no port is known.
    if (port_id < 0) m_ihc_ports.erase(gid);
    else m_ihc_ports[gid] = port_id;
}

int HEP_DEV_MOLP_WAPL_UTIL::get_top_level_molp_port_gid(const std::string& block_port) const
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    if (route == nullptr) return -1;
    const MOLP_GID gid = route->get_gid_by_name(block_port);
    return gid == MOLP_ILLEGAL_GID ? -1 : static_cast<int>(gid);
}
