#include "vlg_molp/molp_place_block_hierarchy_info.h"

#include "vlg_molp/molp_place_info.h"

#include <algorithm>

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_parent(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    return block != nullptr ? block->m_parent : MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_top_level_parent(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    if (block == nullptr || !block->is_contained()) return MOLP_ILLEGAL_GID;
    return block->top_gid();
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_top_level_block(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    return block != nullptr ? block->top_gid() : MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::find_parent(MOLP_GID gid, MOLP_ELEMENT element) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    while (block != nullptr) {
        block = block->get_container_block();
        if (block != nullptr && block->m_element == element) return block->get_global_id();
    }
    return MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_first_child(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    return block != nullptr ? block->m_first_child : MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_next_sibling(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    return block != nullptr ? block->m_next_sibling : MOLP_ILLEGAL_GID;
}

std::vector<MOLP_GID> MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_child_blocks(MOLP_GID gid, MOLP_ELEMENT element,
                                                                        bool recursive) const
{
    std::vector<MOLP_GID> result;
    // Depth first, in block order: children are numbered after their parent.
    std::vector<MOLP_GID> pending;
    for (MOLP_GID c = get_first_child(gid); c != MOLP_ILLEGAL_GID; c = get_next_sibling(c)) pending.push_back(c);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const MOLP_GID child = pending.back();
        pending.pop_back();
        const MOLP_PLACE_BLOCK* block = m_info->get_place_block(child);
        if (element == 0 || block->m_element == element) result.push_back(child);
        if (!recursive) continue;
        std::vector<MOLP_GID> below;
        for (MOLP_GID c = block->m_first_child; c != MOLP_ILLEGAL_GID; c = get_next_sibling(c)) below.push_back(c);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return result;
}
