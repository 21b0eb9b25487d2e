#pragma once
// The clock block database of a device: its clock-network elements (the
// routing graph's clock kinds) numbered as clock nodes, with each node's
// type, plane and direction, and the spine clock region of any tile.
//
// A database is made over the device's routing graph and shared by all who
// ask for the device (obtain_block_db); it is immutable, so any number of
// threads may read it at once. It reads the graph of the part's die
// (MOLP_DIE_INFO::get_instance), which must stay loaded while it is used.
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;

namespace CLK {

// Node types.
enum NODE_TYPE : int {
    NODE_TYPE_SWITCH_BOX = 0, // element 315
    NODE_TYPE_GLOBAL = 1,     // element 318
    NODE_TYPE_SPINE = 2,      // element 310
    NODE_TYPE_OTHER = 3,      // any other element of the clock graph
    NODE_TYPE_NONE = -1,      // no clock node
};

// Directions a clock node drives in: 0 east, 1 south, 2 west, 3 north; -1
// for a node without one.
enum NODE_DIRECTION : int {
    NODE_DIRECTION_EAST = 0,
    NODE_DIRECTION_SOUTH = 1,
    NODE_DIRECTION_WEST = 2,
    NODE_DIRECTION_NORTH = 3,
    NODE_DIRECTION_NONE = -1,
};

class BLOCK_DB {
public:
    // Over a routing graph and its placement (for the clock regions).
    BLOCK_DB(const MOLP_ROUTE_INFO* route_info, const MOLP_PLACE_INFO* place_info);
    // Whether the database was built over these graphs.
    bool is_over(const MOLP_ROUTE_INFO* route_info, const MOLP_PLACE_INFO* place_info) const
    {
        return m_route == route_info && m_place == place_info;
    }

    // The clock node of a routing gid; -1 for a gid of no clock element.
    int get_node_id(std::uint32_t gid) const;
    int get_num_nodes() const { return static_cast<int>(m_gids.size()); }
    std::uint32_t get_gid(int node_id) const;
    // NODE_TYPE_NONE for an id out of range.
    int get_node_type(int node_id) const;
    // The node's plane: its number among the clock elements of its kind at
    // its tile; -1 for an id out of range.
    int get_node_plane(int node_id) const;
    // The direction of a gid's clock node (NODE_DIRECTION).
    int get_node_direction(std::uint32_t gid) const;
    // The spine clock region holding the tile; -1 off the grid.
    int get_sclk_region_for_xy(int x, int y) const;

private:
    const MOLP_ROUTE_INFO* m_route;
    const MOLP_PLACE_INFO* m_place;
    std::vector<std::uint32_t> m_gids;  // by node id
    std::vector<std::int32_t> m_node_of; // by routing node; -1: none
};

// The database of a device (its part's die); made at the first request
// and shared afterwards, or made again with reload. Null when the device
// has no part with a routing graph (the die's loader has posted why).
std::shared_ptr<BLOCK_DB> obtain_block_db(DEV_DEVICE_ENUM device, bool reload);
// Drops every shared database (tests).
void reset_block_dbs();

} // namespace CLK

// Start-up call of the clock library: makes its data tables ready before the
// first routing-model build; counts its calls.
void bey_clk_dummy();
int bey_clk_dummy_call_count();
