/*
 * Answers queries about the placement from tables that the builder fills during construction.
 * Queries by element go through maps, and queries by position go through per-tile slices of two
 * flat lists, one by origin and one by covered tile. Anything not found gives an illegal gid,
 * null, an empty list, zero or -1 rather than an error.
 */
#include "vlg_molp/molp_place_info.h"

#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_place_info_builder.h"

#include <algorithm>

MOLP_PLACE_INFO::MOLP_PLACE_INFO(const MOLP_DESCRIPTION& description)
{
    // The builder writes straight into this object. If it throws, the constructor fails and no
    // half-filled placement is left.
    MOLP_PLACE_INFO_BUILDER(*this, description).build();
}

MOLP_PLACE_INFO::~MOLP_PLACE_INFO() = default;

const MOLP_PLACE_BLOCK* MOLP_PLACE_INFO::get_place_block(MOLP_GID gid) const
{
    if (gid == MOLP_ILLEGAL_GID) return nullptr;
    const std::uint32_t index = molp_gid_index(gid);
    return index < m_blocks.size() ? &m_blocks[index] : nullptr;
}

const MOLP_BLOCK_TYPE* MOLP_PLACE_INFO::get_block_type(MOLP_ELEMENT element) const
{
    const auto found = m_block_type_by_element.find(element);
    return found != m_block_type_by_element.end() ? found->second : nullptr;
}

int MOLP_PLACE_INFO::get_num_element(MOLP_ELEMENT element) const
{
    const auto found = m_blocks_by_element.find(element);
    return found != m_blocks_by_element.end() ? static_cast<int>(found->second.size()) : 0;
}

MOLP_GID MOLP_PLACE_INFO::get_global_id(MOLP_ELEMENT element, int index) const
{
    const auto found = m_blocks_by_element.find(element);
    if (found == m_blocks_by_element.end() || index < 0 || static_cast<std::size_t>(index) >= found->second.size()) {
        return MOLP_ILLEGAL_GID;
    }
    return found->second[static_cast<std::size_t>(index)];
}

bool MOLP_PLACE_INFO::matches(const MOLP_PLACE_BLOCK& block, int level_or_element) const
{
    // One number serves both meanings, so an element code below MOLP_MAX_LEVEL would be read as a
    // level.
    if (level_or_element < MOLP_MAX_LEVEL) return block.m_level == level_or_element;
    return block.m_element == level_or_element;
}

MOLP_GID MOLP_PLACE_INFO::get_global_id(int level_or_element, int x, int y, int z) const
{
    if (!on_grid(x, y)) return MOLP_ILLEGAL_GID;
    const std::size_t tile = tile_index(x, y);
    // The tile owns the entries from its offset up to the next one. With offsets 0, 2, 2, 5, tile
    // 1 is empty and tile 2 has entries 2 to 4.
    for (std::uint32_t i = m_origin_offsets[tile]; i < m_origin_offsets[tile + 1]; ++i) {
        const MOLP_PLACE_BLOCK& block = m_blocks[m_origin_blocks[i]];
        if (block.m_z == z && matches(block, level_or_element)) return block.get_global_id();
    }
    return MOLP_ILLEGAL_GID;
}

std::vector<MOLP_GID> MOLP_PLACE_INFO::get_blocks_at_coordinate(int x, int y, int level_or_element) const
{
    std::vector<MOLP_GID> result;
    if (!on_grid(x, y)) return result;
    const std::size_t tile = tile_index(x, y);
    for (std::uint32_t i = m_origin_offsets[tile]; i < m_origin_offsets[tile + 1]; ++i) {
        const MOLP_PLACE_BLOCK& block = m_blocks[m_origin_blocks[i]];
        if (matches(block, level_or_element)) result.push_back(block.get_global_id());
    }
    return result;
}

std::vector<MOLP_GID> MOLP_PLACE_INFO::get_top_level_blocks_at_coordinate(int x, int y) const
{
    if (!on_grid(x, y)) return {};
    const std::size_t tile = tile_index(x, y);
    // Unlike the origin lists, this slice also names a block whose origin is another tile, as for
    // the far corner of a 2 × 2 block.
    return std::vector<MOLP_GID>(m_cover_blocks.begin() + m_cover_offsets[tile],
                                 m_cover_blocks.begin() + m_cover_offsets[tile + 1]);
}

int MOLP_PLACE_INFO::get_max_third_coordinate(int level, int x, int y) const
{
    int result = -1;
    if (!on_grid(x, y)) return result;
    const std::size_t tile = tile_index(x, y);
    for (std::uint32_t i = m_origin_offsets[tile]; i < m_origin_offsets[tile + 1]; ++i) {
        const MOLP_PLACE_BLOCK& block = m_blocks[m_origin_blocks[i]];
        // Blocks without a third coordinate hold -1, so a tile with only such blocks answers the
        // same as an empty one.
        if (block.m_level == level) result = std::max<int>(result, block.m_z);
    }
    return result;
}

int MOLP_PLACE_INFO::get_power_tile_id(int x, int y) const
{
    if (!on_grid(x, y)) return -1;
    // Ids run up a column of power tiles first. With tiles 10 wide and 5 high and 4 per column,
    // (23, 12) gives 2 * 4 + 2 = 10.
    return (x / m_tile_width) * m_power_tiles_y + y / m_tile_height;
}

std::string MOLP_PLACE_INFO::get_element_name(MOLP_ELEMENT element) const
{
    const auto found = m_element_names.find(element);
    return found != m_element_names.end() ? found->second : "E" + std::to_string(element);
}
