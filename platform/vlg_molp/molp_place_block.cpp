/*
 * Resolves what a placement block stores as small indexes, by going back to the placement that
 * owns the block.
 */
#include "vlg_molp/molp_place_block.h"

#include "vlg_molp/molp_place_info.h"

MOLP_GID MOLP_PLACE_BLOCK::get_global_id() const
{
    // The gid is the distance from the start of the block table, so this holds only for a block
    // inside that table, not for a copy.
    return static_cast<MOLP_GID>(this - m_info->m_blocks.data());
}

const MOLP_PHYS_IMPL* MOLP_PLACE_BLOCK::get_physical_implementation() const
{
    return m_info->m_implementations[m_impl].get();
}

MOLP_GID MOLP_PLACE_BLOCK::top_gid() const
{
    // Climbs m_parent alone, so a block held by a bank block still counts as its own top.
    const MOLP_PLACE_BLOCK* block = this;
    while (block->m_parent != MOLP_ILLEGAL_GID) block = m_info->get_place_block(block->m_parent);
    return block->get_global_id();
}

const MOLP_PLACE_BLOCK* MOLP_PLACE_BLOCK::get_container_block() const
{
    return m_parent == MOLP_ILLEGAL_GID ? nullptr : m_info->get_place_block(m_parent);
}

std::string MOLP_PLACE_BLOCK::get_debug_coordinate_string() const
{
    std::string text = m_info->get_element_name(m_element) + "_X" + std::to_string(m_x) + "_Y" + std::to_string(m_y);
    if (m_z >= 0) text += "_N" + std::to_string(m_z);
    return text;
}

static_assert(sizeof(MOLP_PLACE_BLOCK) == 32, "placement blocks are kept small: a big part has hundreds of thousands");
