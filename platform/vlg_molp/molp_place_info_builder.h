#pragma once
// Expands a placement description into a MOLP_PLACE_INFO: implementations,
// the block table with its hierarchy, the per-tile lists, clock regions and
// floorplan columns.
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <unordered_map>
#include <map>
#include <vector>

struct MOLP_DESCRIPTION;
struct MOLP_DESC_CHILD;
struct MOLP_DESC_COLUMN;
class MOLP_PHYS_IMPL;
class MOLP_PLACE_INFO;

class MOLP_PLACE_INFO_BUILDER {
public:
    MOLP_PLACE_INFO_BUILDER(MOLP_PLACE_INFO& info, const MOLP_DESCRIPTION& description)
        : m_info(info), m_desc(description)
    {
    }

    // Throws DEV_DESCRIPTION_ERROR when the blocks do not fit the grid.
    void build();

    // The column entry that fills column x; null when none does.
    static const MOLP_DESC_COLUMN* column_of(const MOLP_DESCRIPTION& description, int x);

private:
    void build_implementations();
    void finish_implementation(MOLP_PHYS_IMPL* impl);
    void build_blocks();
    void reserve_blocks();
    std::size_t count_blocks(const MOLP_PHYS_IMPL* impl, std::size_t limit,
                             std::map<const MOLP_PHYS_IMPL*, std::size_t>& counted) const;
    MOLP_GID add_block(const MOLP_PHYS_IMPL* impl, int x, int y, bool top, bool alone, MOLP_GID parent,
                       std::vector<int>& level_counters);
    void build_tile_lists(std::size_t late_begin);
    void build_regions_and_floorplan();
    void build_io_banks();
    void build_late_blocks();

    MOLP_PLACE_INFO& m_info;
    const MOLP_DESCRIPTION& m_desc;
    std::unordered_map<const MOLP_PHYS_IMPL*, std::uint16_t> m_impl_index; // in m_info's implementation table
    // Per implementation, its children's descriptions in order (where a
    // child starts, the line that names it).
    std::unordered_map<const MOLP_PHYS_IMPL*, const std::vector<MOLP_DESC_CHILD>*> m_child_descs;
    // Where the late blocks begin in the block table.
    std::size_t m_late_begin = 0;
};
