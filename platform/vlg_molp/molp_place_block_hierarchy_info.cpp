/*
 * Walks the placement's containment tree by joining two sources: the parent, first-child and
 * sibling links inside the blocks, and the placement's bank maps. get_parent, get_first_child and
 * get_next_sibling do the joining, and the other queries are built on them. A bank block therefore
 * looks like any other container to a caller.
 */
#include "vlg_molp/molp_place_block_hierarchy_info.h"

#include "vlg_molp/molp_place_info.h"

#include <algorithm>

// A top-level block held by a bank block has the bank block as its parent;
// the bank block's children are the blocks it holds, in block order, then
// the sub-blocks of its own implementation.

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_parent(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    if (block == nullptr) return MOLP_ILLEGAL_GID;
    // Blocks from a bank block's own implementation have it as m_parent; only the blocks it
    // gathers from the grid need the map.
    if (block->m_parent != MOLP_ILLEGAL_GID) return block->m_parent;
    const auto bank = m_info->m_bank_of.find(block->get_global_id());
    return bank != m_info->m_bank_of.end() ? bank->second : MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_top_level_parent(MOLP_GID gid) const
{
    const MOLP_GID top = get_top_level_block(gid);
    // top has bit 31 dropped, so gid must lose it too before the two are compared.
    return top == MOLP_ILLEGAL_GID || top == molp_gid_index(gid) ? MOLP_ILLEGAL_GID : top;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_top_level_block(MOLP_GID gid) const
{
    if (m_info->get_place_block(gid) == nullptr) return MOLP_ILLEGAL_GID;
    MOLP_GID top = molp_gid_index(gid);
    for (MOLP_GID up = get_parent(top); up != MOLP_ILLEGAL_GID; up = get_parent(up)) top = up;
    return top;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::find_parent(MOLP_GID gid, MOLP_ELEMENT element) const
{
    if (m_info->get_place_block(gid) == nullptr) return MOLP_ILLEGAL_GID;
    for (MOLP_GID up = get_parent(gid); up != MOLP_ILLEGAL_GID; up = get_parent(up)) {
        if (m_info->get_place_block(up)->m_element == element) return up;
    }
    return MOLP_ILLEGAL_GID;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_first_child(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    if (block == nullptr) return MOLP_ILLEGAL_GID;
    const auto bank = m_info->m_bank_members.find(block->get_global_id());
    // The implementation's own children are not lost here: get_next_sibling goes on to them after
    // the last member.
    if (bank != m_info->m_bank_members.end() && !bank->second.empty()) return bank->second.front();
    return block->m_first_child;
}

MOLP_GID MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_next_sibling(MOLP_GID gid) const
{
    const MOLP_PLACE_BLOCK* block = m_info->get_place_block(gid);
    if (block == nullptr) return MOLP_ILLEGAL_GID;
    if (block->m_parent == MOLP_ILLEGAL_GID) {
        const auto bank = m_info->m_bank_of.find(block->get_global_id());
        if (bank == m_info->m_bank_of.end()) return MOLP_ILLEGAL_GID;
        const std::vector<MOLP_GID>& members = m_info->m_bank_members.at(bank->second);
        // The binary search relies on the builder having sorted the members. With members 4 and 9
        // and a first child 20, the sibling of 4 is 9 and that of 9 is 20.
        const auto at = std::lower_bound(members.begin(), members.end(), block->get_global_id());
        // After the I/O blocks, what the bank block's own implementation holds.
        return at + 1 != members.end() ? *(at + 1) : m_info->m_blocks[bank->second].m_first_child;
    }
    return block->m_next_sibling;
}

std::vector<MOLP_GID> MOLP_PLACE_BLOCK_HIERARCHY_INFO::get_child_blocks(MOLP_GID gid, MOLP_ELEMENT element,
                                                                        bool recursive) const
{
    std::vector<MOLP_GID> result;
    // Depth first, in block order: children are numbered after their parent.
    std::vector<MOLP_GID> pending;
    for (MOLP_GID c = get_first_child(gid); c != MOLP_ILLEGAL_GID; c = get_next_sibling(c)) pending.push_back(c);
    // The stack is popped from its back, so children go on in reverse. If A holds a1 and B follows
    // A, the result is A, a1, B.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const MOLP_GID child = pending.back();
        pending.pop_back();
        const MOLP_PLACE_BLOCK* block = m_info->get_place_block(child);
        // The element filters only the result; the walk still goes down through blocks that do not
        // match.
        if (element == 0 || block->m_element == element) result.push_back(child);
        if (!recursive) continue;
        std::vector<MOLP_GID> below;
        // The plain link is enough below the start: bank blocks gather grid blocks only, so none
        // lies beneath another block.
        for (MOLP_GID c = block->m_first_child; c != MOLP_ILLEGAL_GID; c = get_next_sibling(c)) below.push_back(c);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return result;
}
