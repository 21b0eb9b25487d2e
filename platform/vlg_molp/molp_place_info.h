#pragma once
// The placement graph of a die: an nx × ny grid of tiles holding blocks.
// Blocks are addressed by gid (their index in the block table, bit 31
// ignored). A block sits at the tile of its origin and covers width × height
// tiles from there; sub-blocks sit at their container's origin.
//
// Immutable once built (but for the loaded flag); any number of threads may
// read it at once.
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_clock_region_info.h"
#include "vlg_molp/molp_floorplan_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct MOLP_DESCRIPTION;

class MOLP_PLACE_INFO {
public:
    // Expands the description; throws DEV_DESCRIPTION_ERROR on a fault that
    // only the expansion finds (a block that does not fit the grid).
    explicit MOLP_PLACE_INFO(const MOLP_DESCRIPTION& description);
    ~MOLP_PLACE_INFO();
    MOLP_PLACE_INFO(const MOLP_PLACE_INFO&) = delete;
    MOLP_PLACE_INFO& operator=(const MOLP_PLACE_INFO&) = delete;

    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    // Whether the die still holds this placement data: false once the die
    // unloaded or replaced it (the die keeps the object while it lives, so
    // that a holder of the old data can ask).
    bool is_data_loaded() const { return m_loaded.load(std::memory_order_acquire); }

    // The block table.
    std::size_t get_num_blocks() const { return m_blocks.size(); }
    // The blocks the grid's columns make come first; bank blocks, what they
    // hold and late blocks follow them.
    std::size_t get_num_grid_blocks() const { return m_num_grid_blocks; }
    const MOLP_PLACE_BLOCK* get_place_block(MOLP_GID gid) const;

    const MOLP_BLOCK_TYPE* get_block_type(MOLP_ELEMENT element) const;
    const std::vector<const MOLP_BLOCK_TYPE*>& get_block_types() const { return m_block_type_list; }

    // Blocks of one element, in block order.
    int get_num_element(MOLP_ELEMENT element) const;
    MOLP_GID get_global_id(MOLP_ELEMENT element, int index) const;

    // The block with origin (x, y) and third coordinate z, selected by
    // element, or by hierarchy level when `level_or_element` is below
    // MOLP_MAX_LEVEL. MOLP_ILLEGAL_GID when there is none.
    MOLP_GID get_global_id(int level_or_element, int x, int y, int z) const;
    // The blocks with origin (x, y) of that level or element, in block order.
    std::vector<MOLP_GID> get_blocks_at_coordinate(int x, int y, int level_or_element) const;
    // The top-level blocks that cover tile (x, y), in block order; a bank
    // block the description makes top-level covers its own tile.
    std::vector<MOLP_GID> get_top_level_blocks_at_coordinate(int x, int y) const;
    // The highest third coordinate of the blocks of that level with origin
    // (x, y); -1 when there is none.
    int get_max_third_coordinate(int level, int x, int y) const;

    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* get_hierarchy_info() const { return &m_hierarchy; }
    // A bank-level block: above top-level blocks in the hierarchy only, no
    // site of placement or routing.
    bool is_bank_block(MOLP_GID gid) const { return m_bank_members.count(molp_gid_index(gid)) != 0; }
    const MOLP_CLOCK_REGION_INFO* get_clock_region_info() const { return &m_clock_regions; }
    const MOLP_FLOORPLAN_INFO* get_floorplan_info() const { return m_floorplan.get(); }

    // Power tiles: rectangles of tile_width × tile_height grid tiles.
    int get_num_power_tiles() const { return m_power_tiles_x * m_power_tiles_y; }
    int get_power_tile_id(int x, int y) const;

    // Debug name of an element code.
    std::string get_element_name(MOLP_ELEMENT element) const;

private:
    friend class MOLP_PLACE_INFO_BUILDER;
    friend class MOLP_DIE_INFO;
    friend class MOLP_PLACE_BLOCK;
    friend class MOLP_PLACE_BLOCK_HIERARCHY_INFO;

    bool on_grid(int x, int y) const { return x >= 0 && x < m_nx && y >= 0 && y < m_ny; }
    std::size_t tile_index(int x, int y) const { return static_cast<std::size_t>(x) * m_ny + y; }
    bool matches(const MOLP_PLACE_BLOCK& block, int level_or_element) const;

    std::atomic<bool> m_loaded{true};
    int m_nx = 0;
    int m_ny = 0;
    int m_tile_width = 1;
    int m_tile_height = 1;
    int m_power_tiles_x = 1;
    int m_power_tiles_y = 1;
    std::map<MOLP_ELEMENT, std::string> m_element_names;

    std::vector<std::unique_ptr<MOLP_PHYS_IMPL>> m_implementations;
    std::vector<std::unique_ptr<MOLP_BLOCK_TYPE>> m_block_types;
    std::vector<const MOLP_BLOCK_TYPE*> m_block_type_list;
    std::map<MOLP_ELEMENT, const MOLP_BLOCK_TYPE*> m_block_type_by_element;

    std::vector<MOLP_PLACE_BLOCK> m_blocks;
    std::size_t m_num_grid_blocks = 0;
    std::map<MOLP_ELEMENT, std::vector<MOLP_GID>> m_blocks_by_element;
    // Per tile (x * ny + y): blocks with origin there, and top-level blocks
    // covering it, as offsets into the flat lists.
    std::vector<std::uint32_t> m_origin_offsets;
    std::vector<MOLP_GID> m_origin_blocks;
    std::vector<std::uint32_t> m_cover_offsets;
    std::vector<MOLP_GID> m_cover_blocks;

    // Bank-level blocks (after the grid's blocks, in no tile list): the bank
    // block above a top-level block, and each bank block's blocks in block
    // order.
    std::unordered_map<MOLP_GID, MOLP_GID> m_bank_of;
    std::map<MOLP_GID, std::vector<MOLP_GID>> m_bank_members;
    // Bank blocks that are also top-level blocks of their tile (listed among
    // the blocks covering it, never among the blocks by origin).
    std::set<MOLP_GID> m_top_level_banks;

    MOLP_PLACE_BLOCK_HIERARCHY_INFO m_hierarchy{this};
    MOLP_CLOCK_REGION_INFO m_clock_regions;
    std::unique_ptr<MOLP_FLOORPLAN_INFO> m_floorplan;
};
