#pragma once
// Shared vocabulary of the device graph: global ids, element codes, wire
// directions, routing-graph categories and the die's loadable data sets.
//
// A global id ("gid") is an unsigned 32-bit number. All ones means "none".
// A routing element's gid is its node index with bit 31 set; a placement
// block's gid is its index in the block table with bit 31 clear.
#include <cstdint>

using MOLP_GID = std::uint32_t;

// Element codes are the device library's element enumeration (16 bits).
using MOLP_ELEMENT = std::uint16_t;

inline constexpr MOLP_GID MOLP_ILLEGAL_GID = 0xFFFFFFFFu;
inline constexpr MOLP_GID MOLP_ROUTER_BIT = 0x80000000u;

// True for a routing element's gid: bit 31 set and not the illegal id.
constexpr bool molp_is_router_id(MOLP_GID gid)
{
    return gid != MOLP_ILLEGAL_GID && (gid & MOLP_ROUTER_BIT) != 0;
}

// The gid of routing node `node` (its low 31 bits with bit 31 set).
constexpr MOLP_GID molp_router_gid(std::uint32_t node)
{
    return (node & ~MOLP_ROUTER_BIT) | MOLP_ROUTER_BIT;
}

// The index a gid stands for in its table: the low 31 bits.
constexpr std::uint32_t molp_gid_index(MOLP_GID gid)
{
    return gid & ~MOLP_ROUTER_BIT;
}

// Wire directions as the device library numbers them.
enum MOLP_DIRECTION : std::uint8_t {
    MOLP_DIRECTION_NONE = 0,
    MOLP_DIRECTION_POS_X = 1,  // towards larger x
    MOLP_DIRECTION_NEG_X = 2,  // towards smaller x
    MOLP_DIRECTION_NEG_Y = 3,  // towards smaller y
    MOLP_DIRECTION_POS_Y = 4,  // towards larger y
    MOLP_DIRECTION_UNSUPPORTED = 8, // no fixed direction (driven from either end)
};

// Routing graphs and top-level edge categories. Graph 0 is the whole
// routing graph; an edge belongs to one of the three top-level graphs.
enum MOLP_GRAPH_TYPE : int {
    MOLP_GRAPH_ROUTING = 0,
    MOLP_GRAPH_BLC = 1,  // block-local connections
    MOLP_GRAPH_CRF = 2,  // clock routing fabric
    MOLP_GRAPH_FCD = 3,  // core data fabric
};

// Data sets a die loads on request. The gid database and the placement data
// are both served by the placement side; the timing set is everything.
enum MOLP_DIE_DATA_KIND : int {
    MOLP_DIE_DATA_GID_DATABASE = 1,
    MOLP_DIE_DATA_ROUTE = 2,
    MOLP_DIE_DATA_PLACE = 4,
    MOLP_DIE_DATA_TIMING = 5,
};

// Port directions of a block port description.
enum MOLP_PORT_TYPE : int {
    MOLP_PORT_OUTPUT = 1,
    MOLP_PORT_INPUT = 2,
};

// Port kinds asked of the route information for a block's port gid.
enum MOLP_ICD_PORT_TYPE : int {
    MOLP_ICD_PORT_INPUT = 1,
    MOLP_ICD_PORT_OUTPUT = 2,
    MOLP_ICD_PORT_ANY = 3,
};

// Arguments that select a block by hierarchy level or by element share one
// parameter: values below this bound are levels, others element codes.
inline constexpr int MOLP_MAX_LEVEL = 16;
