#pragma once
// The containment tree of the placement blocks. Every query takes a block
// gid (bit 31 ignored) and answers MOLP_ILLEGAL_GID for "none", also for a
// gid that names no block.
#include "vlg_molp/molp_types.h"

#include <vector>

class MOLP_PLACE_INFO;

class MOLP_PLACE_BLOCK_HIERARCHY_INFO {
public:
    explicit MOLP_PLACE_BLOCK_HIERARCHY_INFO(const MOLP_PLACE_INFO* info) : m_info(info) {}

    // The direct container.
    MOLP_GID get_parent(MOLP_GID gid) const;
    // The outermost container; none for a top-level block.
    MOLP_GID get_top_level_parent(MOLP_GID gid) const;
    // The outermost container, or the block itself when it is top-level.
    MOLP_GID get_top_level_block(MOLP_GID gid) const;
    // The nearest container of that element.
    MOLP_GID find_parent(MOLP_GID gid, MOLP_ELEMENT element) const;

    MOLP_GID get_first_child(MOLP_GID gid) const;
    MOLP_GID get_next_sibling(MOLP_GID gid) const;
    // The sub-blocks of that element (0: any), direct ones or all levels
    // below, in block order.
    std::vector<MOLP_GID> get_child_blocks(MOLP_GID gid, MOLP_ELEMENT element, bool recursive) const;

private:
    const MOLP_PLACE_INFO* m_info;
};
