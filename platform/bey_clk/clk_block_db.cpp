/*
 * Gives the clock elements of a die's routing graph dense node ids and answers queries about them.
 * The constructor walks the graph once and fills two tables, one from node id to gid and one from
 * routing node back to node id. The type, plane and direction queries go through those tables
 * first and then ask the graph itself. obtain_block_db keeps one database per device in a map, and
 * it and reset_block_dbs touch that map under one mutex.
 */
#include "bey_clk/clk_block_db.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_clock_region_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <map>
#include <mutex>

namespace {

const char* const CLK_BLOCK_DB_SOURCE = "platform/bey_clk/clk_block_db";

std::mutex s_clk_block_db_mutex;
std::map<DEV_DEVICE_ENUM, std::shared_ptr<CLK::BLOCK_DB>> s_clk_block_dbs;

int clk_block_db_type_of(MOLP_ELEMENT element)
{
    // Other kinds in the clock graph, such as 311, fall to the default and still count as clock
    // nodes.
    switch (element) {
    case 315: return CLK::NODE_TYPE_SWITCH_BOX;
    case 318: return CLK::NODE_TYPE_GLOBAL;
    case 310: return CLK::NODE_TYPE_SPINE;
    default: return CLK::NODE_TYPE_OTHER;
    }
}

} // namespace

namespace CLK {

BLOCK_DB::BLOCK_DB(const MOLP_ROUTE_INFO* route_info, const MOLP_PLACE_INFO* place_info)
    : m_route(route_info), m_place(place_info)
{
    if (m_route == nullptr || m_place == nullptr)
        MSG_INTERNAL_ERROR::report("route_info && place_info", "CLK", CLK_BLOCK_DB_SOURCE, __LINE__);
    // There is one slot for each routing node, clock or not, so a lookup by gid index is a plain
    // array access; slots the loop below never reaches stay -1.
    m_node_of.assign(m_route->get_node_count(), -1);
    for (MOLP_ELEMENT kind : m_route->get_element_kinds()) {
        if (m_route->get_graph_category(kind) != MOLP_GRAPH_CRF) continue;
        for (std::uint32_t gid : m_route->gids(kind)) {
            // The id is the size of m_gids before the push, so the two tables stay inverse: the
            // first clock gid gets 0 and m_gids[0] gives it back.
            m_node_of[molp_gid_index(gid)] = static_cast<std::int32_t>(m_gids.size());
            m_gids.push_back(gid);
        }
    }
}

int BLOCK_DB::get_node_id(std::uint32_t gid) const
{
    // Both tests come before the index is taken, so a placement gid is not mistaken for the router
    // node with the same index.
    if (!molp_is_router_id(gid) || gid == MOLP_ILLEGAL_GID) return -1;
    const std::uint32_t node = molp_gid_index(gid);
    return node < m_node_of.size() ? m_node_of[node] : -1;
}

std::uint32_t BLOCK_DB::get_gid(int node_id) const
{
    // An id out of range yields the illegal gid, which get_node_type and get_node_plane test for
    // before they touch the graph.
    return node_id >= 0 && node_id < get_num_nodes() ? m_gids[static_cast<std::size_t>(node_id)] : MOLP_ILLEGAL_GID;
}

int BLOCK_DB::get_node_type(int node_id) const
{
    const std::uint32_t gid = get_gid(node_id);
    if (gid == MOLP_ILLEGAL_GID) return NODE_TYPE_NONE;
    return clk_block_db_type_of(m_route->get_route_element(gid)->get_element_enum());
}

int BLOCK_DB::get_node_plane(int node_id) const
{
    const std::uint32_t gid = get_gid(node_id);
    return gid == MOLP_ILLEGAL_GID ? -1 : m_route->get_route_element(gid)->get_index();
}

int BLOCK_DB::get_node_direction(std::uint32_t gid) const
{
    // Membership is checked first, so the graph is asked only about gids numbered here.
    if (get_node_id(gid) < 0) return NODE_DIRECTION_NONE;
    switch (m_route->get_route_element(gid)->get_direction()) {
    case MOLP_DIRECTION_POS_X: return NODE_DIRECTION_EAST;
    case MOLP_DIRECTION_NEG_X: return NODE_DIRECTION_WEST;
    case MOLP_DIRECTION_NEG_Y: return NODE_DIRECTION_SOUTH;
    case MOLP_DIRECTION_POS_Y: return NODE_DIRECTION_NORTH;
    default: return NODE_DIRECTION_NONE;
    }
}

int BLOCK_DB::get_sclk_region_for_xy(int x, int y) const
{
    return m_place->get_clock_region_info()->find_region(MOLP_CLOCK_REGION_SPINE, x, y);
}

std::shared_ptr<BLOCK_DB> obtain_block_db(DEV_DEVICE_ENUM device, bool reload)
{
    // The lock is held through the load and the build, so two threads asking at once for a new
    // device do not both build it.
    std::lock_guard<std::mutex> lock(s_clk_block_db_mutex);
    const std::string part = DEV_PART_MANAGER().find_part_of_device(device);
    if (part.empty()) return nullptr;
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
    if (die == nullptr) return nullptr;
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) return nullptr;
    // A database built before the die's graphs were unloaded and loaded
    // again points at graphs that are gone: it is built anew.
    if (!reload) {
        const auto found = s_clk_block_dbs.find(device);
        if (found != s_clk_block_dbs.end() && found->second->is_over(die->get_route_info(), die->get_place_info()))
            return found->second;
    }
    auto db = std::make_shared<BLOCK_DB>(die->get_route_info(), die->get_place_info());
    // This replaces any earlier entry; callers still holding the old database keep that object
    // alive through their own shared_ptr.
    s_clk_block_dbs[device] = db;
    return db;
}

void reset_block_dbs()
{
    std::lock_guard<std::mutex> lock(s_clk_block_db_mutex);
    s_clk_block_dbs.clear();
}

} // namespace CLK

namespace {
int s_bey_clk_dummy_calls = 0;
} // namespace

void bey_clk_dummy() { ++s_bey_clk_dummy_calls; }
int bey_clk_dummy_call_count() { return s_bey_clk_dummy_calls; }
