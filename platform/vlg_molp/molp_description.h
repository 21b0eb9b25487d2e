#pragma once
// The placement and routing description of one part, as read from
// <PART>.molp.json. The description is small and rule based: block types
// with their implementations, a column pattern that fills the grid, clock
// region sizes, wire kinds per tile and connection rules. The die expands it
// into the block table and the routing graph (MOLP_PLACE_INFO,
// MOLP_ROUTE_GRAPH), so the same description serves any grid size.
//
// Members of the file: "format" (1), "part", "grid" {"nx", "ny"},
// "power_tiles" {"width", "height"}, "elements" [{"code", "name"}],
// "block_types" [{"element", "implementations": [{"kind", "name", "width",
// "height", "ports": [{"name", "type" input|output, "port_type", "width",
// "route_element", "graph", "rpi", "icd"}], "children": [{"element", "implementation",
// "count"}]}]}], "columns" [{"block", "implementation", "per_tile", "at" |
// "every" + "first" | "rest", "floorplan"}], "clock_regions" [{"type",
// "width", "height"}], "routing" {"wires": [{"element", "name", "span",
// "directions", "orientation", "length", "per_tile", "every", "count",
// "metal_layer", "graph"}], "connections": [{"from", "to", "at", "fanout",
// "redundant"}], "variants": [{"element", "by_index"}]}, "io_banks" [{"block",
// "implementation", "areas": [{"x", "y": [first, last], "z": [first, last]}], "at", "top_level"}], "late_blocks" [{"block",
// "implementation", "at": [x, y]}], "late_ports" [{"block", "implementation",
// "name", "type", "port_type", "width", "route_element", "first_index",
// "index_step"}]; routing may hold "late_connections" like "connections". The structures below give each member's
// meaning; an unknown member is a fault, so a misspelling does not go
// unnoticed.
#include "vlg_molp/molp_types.h"

#include <map>
#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;

struct MOLP_DESC_PORT {
    std::string name;
    int type = MOLP_PORT_INPUT;     // MOLP_PORT_TYPE
    int port_type = 0;              // the atom library's port type
    int width = 1;
    MOLP_ELEMENT route_element = 0; // routing element per bit; 0: none
    int graph = MOLP_GRAPH_BLC;     // category of those routing elements
    bool rpi = false;               // each bit carries a route-programming setting
    // The names the configuration-bit device gives the port's bits, bit by
    // bit ("" for a bit it does not name, "a|b" for a bit with two names);
    // empty: none.
    std::vector<std::string> icd;
};

struct MOLP_DESC_CHILD {
    MOLP_ELEMENT element = 0;
    int implementation = 0;         // implementation kind; 0: the first one
    int count = 1;
    int z = -1;                     // third coordinate of the first one; -1: the next free one
    int line = 0;
};

struct MOLP_DESC_IMPLEMENTATION {
    int kind = 0;
    std::string name;
    int width = 1;
    int height = 1;
    std::vector<MOLP_DESC_PORT> ports;
    std::vector<MOLP_DESC_CHILD> children;
};

struct MOLP_DESC_BLOCK_TYPE {
    MOLP_ELEMENT element = 0;
    std::vector<MOLP_DESC_IMPLEMENTATION> implementations;
};

// Which columns hold a block type. A column matches when it is listed in
// `at` (negative values count from the right edge, -1 the last column), or
// when (x - first) is a non-negative multiple of `every`, or, for the one
// `rest` entry, when no other entry matches.
struct MOLP_DESC_COLUMN {
    MOLP_ELEMENT block = 0;
    int implementation = 0;
    int per_tile = 1;               // blocks stacked at one origin
    std::vector<int> at;
    int every = 0;
    int first = 0;
    bool rest = false;
    std::string floorplan;          // "", "io_gap" or "address_register"
    int line = 0;                   // where the entry stands in the file
};

struct MOLP_DESC_CLOCK_REGIONS {
    int type = 0;
    int width = 0;                  // 0: the whole grid
    int height = 0;
};

// A kind of routing wire. Span "tiles": per_tile wires start in every tile
// (every `every`-th column for horizontal, row for vertical wires) for each
// direction; "region": `count` wires per clock region of type 7 covering
// the region; "global": `count` wires covering the anchors of all regions.
struct MOLP_DESC_WIRE {
    MOLP_ELEMENT element = 0;
    std::string name;
    std::string span = "tiles";     // tiles, region, global, or rows (one element of length 0 per row of each spine region)
    std::vector<int> directions;    // MOLP_DIRECTION codes
    char orientation = 'H';         // for MOLP_DIRECTION_UNSUPPORTED wires
    int length = 1;
    int per_tile = 1;
    int every = 1;
    int count = 1;
    int metal_layer = 0;
    int graph = MOLP_GRAPH_FCD;
    // Numbered after the ports of bank-level blocks, so that adding the
    // kind to a part leaves every other element's gid as it was.
    bool late = false;
    int line = 0;
};

// Each element of kind `from` drives `fanout` elements of the kinds `to`
// anchored at the tiles it reaches: its first tile ("start"), its last tile
// ("end"), every tile it covers ("along") or the tile just past its last one
// in its direction ("next": where the wires that carry it on start, so that
// a wire of odd length is not handed only to wires that share its last
// tile; at the die's edge, and for an element without a direction, its
// last tile). Redundant rules add purely redundant edges, kept after the
// real ones.
//
// A port rule names a block port on both sides (`from_port`, `to_port`): it
// links only the bits of that port to the bits of the target port, at the
// tile `offset` away from the source's first tile (a carry chain into the
// next block). The bits of a port that a port rule names take no part in
// the other rules, on either side. A port is named by its name alone, or,
// where blocks of several types name a port alike, by its name and its
// block type (`from_block`, `to_block`; 0: a port of that name on any
// block that no rule names with its block type).
struct MOLP_DESC_CONNECTION {
    MOLP_ELEMENT from = 0;
    std::vector<MOLP_ELEMENT> to;
    std::string at = "end";
    int fanout = 1;
    bool redundant = false;
    std::string from_port;
    std::string to_port;
    MOLP_ELEMENT from_block = 0;
    MOLP_ELEMENT to_block = 0;
    int dx = 0;
    int dy = 0;
    int line = 0;
};

// A bank-level block above top-level blocks: one block of element `block`,
// at the origin of the first block it holds. Each area names the top-level
// blocks with origin column `x` (negative: counted from the right edge),
// origin row in [y_first, y_last] and third coordinate in [z_first, z_last];
// every such place must hold one, and no block is in two banks. The held
// blocks stay top-level for placement and routing; only the block hierarchy
// shows the bank block above them. An entry with `at` instead of areas is a
// bank-level block that holds no top-level block, at that tile (a clock
// sector's block, whose ports carry the clock routing of its region).
struct MOLP_DESC_AREA {
    int x = 0;
    int y_first = 0;
    int y_last = 0;
    int z_first = 0;
    int z_last = 0;
};

// A block that an entry of its own places: its element, implementation
// kind (0: the first one), tile `at` [x, y] and the entry's line.
struct MOLP_DESC_BLOCK_AT {
    MOLP_ELEMENT block = 0;
    int implementation = 0;
    int at_x = 0;
    int at_y = 0;
    int line = 0;
};

struct MOLP_DESC_IO_BANK : MOLP_DESC_BLOCK_AT {
    std::vector<MOLP_DESC_AREA> areas;
    bool has_at = false;            // `at` given instead of areas
    // The bank block is also a top-level block of its own tile, beside the
    // blocks there (the configuration-bit device names ports on it).
    bool top_level = false;
};

// A top-level block of its own at one tile, beside the blocks the columns
// put there (a clock-control block in an I/O column). It is numbered after
// every other block, bank blocks and what they hold among them, and its
// ports after every wire, so that adding one to a part leaves every other
// gid as it was. Unlike a bank block it is a site of placement and routing:
// its third coordinate, and those of its sub-blocks, follow those of the
// tile's other blocks of their level.
struct MOLP_DESC_LATE_BLOCK : MOLP_DESC_BLOCK_AT {};

// A block port numbered after every other element (`late_ports`): its bits
// are routing elements of kind `port.route_element` at the block's tile,
// made after the late wires, so that adding one leaves every gid and edge
// of the graph as it was. Bit b takes the tile-local index
// first_index + b * index_step. It has no edges of the ordinary rules, only
// those of the late connections, which the graph keeps apart from its own
// (MOLP_ROUTE_INFO::get_late_fanouts), so that no element made before it
// gains a fan-in or a fan-out in the graph's own edges. The block's
// implementation does not list it: placement and the block's port lists
// stay as they were.
struct MOLP_DESC_LATE_PORT {
    MOLP_ELEMENT block = 0;
    int implementation = 0;         // 0: every implementation of the block
    MOLP_DESC_PORT port;
    int first_index = 0;
    int index_step = 1;
    int line = 0;
};

struct MOLP_DESCRIPTION {
    std::string file;
    std::string part;
    int nx = 0;
    int ny = 0;
    int tile_width = 1;             // power tiles
    int tile_height = 1;
    std::map<MOLP_ELEMENT, std::string> element_names;
    std::vector<MOLP_DESC_BLOCK_TYPE> block_types;
    std::vector<MOLP_DESC_COLUMN> columns;
    std::vector<MOLP_DESC_CLOCK_REGIONS> clock_regions;
    std::vector<MOLP_DESC_WIRE> wires;
    std::vector<MOLP_DESC_CONNECTION> connections;
    // Variant of a routing element by its tile-local index, per element
    // code; an index past the list has none.
    std::map<MOLP_ELEMENT, std::vector<int>> element_variants;
    std::vector<MOLP_DESC_IO_BANK> io_banks;
    std::vector<MOLP_DESC_LATE_BLOCK> late_blocks;
    std::vector<MOLP_DESC_LATE_PORT> late_ports;
    // Rules of the late edges (`routing.late_connections`): each names a
    // late port on one side (`from_port` or `to_port`) and element kinds on
    // the other, read like `connections`.
    std::vector<MOLP_DESC_CONNECTION> late_connections;

    // Reads and checks a description; throws DEV_DESCRIPTION_ERROR.
    static MOLP_DESCRIPTION read(const DEV_JSON_DOCUMENT& document);

    const MOLP_DESC_BLOCK_TYPE* find_block_type(MOLP_ELEMENT element) const;
    // The name of an element code ("E<code>" when the description has none).
    std::string element_name(MOLP_ELEMENT element) const;
};

// The description file of a part in the device data folder.
std::string molp_description_path(const std::string& part_name, const char* suffix = ".molp.json");
