#pragma once
// One block of the placement graph: its element, grid position, third
// coordinate (-1 when it has none), hierarchy level and implementation.
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <string>

class MOLP_PHYS_IMPL;
class MOLP_PLACE_INFO;

class MOLP_PLACE_BLOCK {
public:
    // Blocks live only in their placement's block table, whose index is the gid.
    MOLP_GID get_global_id() const;
    MOLP_ELEMENT get_element_enum() const { return m_element; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_z() const { return m_z; }
    // 0 for a block without sub-blocks; a container is one above its
    // highest sub-block.
    int get_level() const { return m_level; }
    const MOLP_PHYS_IMPL* get_physical_implementation() const;

    // The block that directly contains this one; null for a top-level block.
    const MOLP_PLACE_BLOCK* get_container_block() const;
    bool is_contained() const { return m_parent != MOLP_ILLEGAL_GID; }

    // "LAB_X3_Y5", with "_N<z>" when the block has a third coordinate.
    std::string get_debug_coordinate_string() const;

private:
    friend class MOLP_PLACE_INFO;
    friend class MOLP_PLACE_INFO_BUILDER;
    friend class MOLP_PLACE_BLOCK_HIERARCHY_INFO;

    // The outermost container, the block itself when it is top-level.
    MOLP_GID top_gid() const;

    // A big part has hundreds of thousands of blocks: kept to 32 bytes.
    const MOLP_PLACE_INFO* m_info = nullptr;
    MOLP_GID m_parent = MOLP_ILLEGAL_GID;
    MOLP_GID m_first_child = MOLP_ILLEGAL_GID;
    MOLP_GID m_next_sibling = MOLP_ILLEGAL_GID;
    std::uint16_t m_impl = 0; // in the placement's implementation table
    MOLP_ELEMENT m_element = 0;
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    std::int16_t m_z = -1;
    std::int16_t m_level = 0;
};
