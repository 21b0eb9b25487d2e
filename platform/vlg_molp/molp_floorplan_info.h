#pragma once
// Floorplan facts of the die that delay estimation asks about: the spine
// clock region of a tile, I/O gap columns and address-register columns.
#include "vlg_molp/molp_clock_region_info.h"

#include <array>
#include <vector>

// A gap rectangle of the floorplan: tiles xmin..xmax by ymin..ymax.
struct MOLP_GAP_RECT {
    int xmin = 0;
    int xmax = 0;
    int ymin = 0;
    int ymax = 0;
};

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

    // Gap rectangles by kind (0 .. 3): false and nothing written when the
    // floorplan has none of that kind or the kind is outside.
    bool get_gap_rectangle(int kind, MOLP_GAP_RECT* rect) const;
    // Sets (or with `present` false removes) the rectangle of a kind; a kind
    // outside 0 .. 3 is ignored.
    void set_gap_rectangle(int kind, const MOLP_GAP_RECT& rect, bool present = true);

private:
    const MOLP_CLOCK_REGION_INFO* m_regions;
    std::array<MOLP_GAP_RECT, 4> m_gap_rects{};
    std::array<bool, 4> m_has_gap_rect{};
    std::vector<int> m_io_gap_columns;           // sorted
    std::vector<int> m_address_register_columns; // sorted
};
