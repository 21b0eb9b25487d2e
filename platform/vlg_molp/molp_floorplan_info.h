#pragma once
// Floorplan facts of the die that delay estimation asks about: the spine
// clock region of a tile, I/O gap columns and address-register columns.
#include "vlg_molp/molp_clock_region_info.h"

#include <vector>

class MOLP_FLOORPLAN_INFO {
public:
    MOLP_FLOORPLAN_INFO(const MOLP_CLOCK_REGION_INFO* regions, std::vector<int> io_gap_columns,
                        std::vector<int> address_register_columns);

    // The spine clock region holding tile (x, y); -1 outside every one.
    int get_spine_clock_region(int x, int y) const;
    // The I/O gap columns strictly between two x positions (either order).
    int get_num_io_gap_columns_between(int x1, int x2) const;
    // Whether an address-register column lies strictly between two x.
    bool has_address_register_column_between(int x1, int x2) const;

    const std::vector<int>& get_io_gap_columns() const { return m_io_gap_columns; }
    const std::vector<int>& get_address_register_columns() const { return m_address_register_columns; }

private:
    const MOLP_CLOCK_REGION_INFO* m_regions;
    std::vector<int> m_io_gap_columns;           // sorted
    std::vector<int> m_address_register_columns; // sorted
};
