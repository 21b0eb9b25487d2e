#pragma once
// Per-tile region tables of the partial-reconfiguration bit attribution, by
// (column, row) of the place grid: the block table (gids inside blocks),
// the inter-block table (routing between blocks) and the row table (row
// clocks). An entry is the innermost PR region that owns the tile, or -1
// where no PR region does. Built from the region manager's PR regions; a
// caller may overwrite single entries.
#include <vector>

class TUSKARN_PR_BITS_UTILITY {
public:
    enum TABLE { BLOCK = 0, INTER_BLOCK = 1, ROW = 2 };

    TUSKARN_PR_BITS_UTILITY(int nx, int ny);

    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    // -1 for a tile outside the grid.
    int get_region(TABLE table, int x, int y) const;
    int get_block_region(int x, int y) const { return get_region(BLOCK, x, y); }
    int get_inter_block_region(int x, int y) const { return get_region(INTER_BLOCK, x, y); }
    int get_row_region(int x, int y) const { return get_region(ROW, x, y); }
    // Ignored for a tile outside the grid.
    void set_region(TABLE table, int x, int y, int region);

private:
    int m_nx;
    int m_ny;
    std::vector<int> m_tables[3];
};
