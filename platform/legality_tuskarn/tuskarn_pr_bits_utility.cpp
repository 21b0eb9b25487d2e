/*
 * Fills three per-tile tables from the region manager on construction and gives bounds-checked
 * access to them. The tables are a snapshot, so regions added later do not show up unless
 * set_region writes them.
 */
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"

#include "legality_tuskarn/tuskarn_manager.h"

TUSKARN_PR_BITS_UTILITY::TUSKARN_PR_BITS_UTILITY(int nx, int ny) : m_nx(nx > 0 ? nx : 0), m_ny(ny > 0 ? ny : 0)
{
    const int root = TUSKARN::MANAGER::get()->get_root_region_id();
    for (std::vector<int>& table : m_tables) table.assign(static_cast<std::size_t>(m_nx) * m_ny, -1);
    for (int x = 0; x < m_nx; ++x)
        for (int y = 0; y < m_ny; ++y) {
            const int region = TUSKARN::UTIL::get_pr_region_of_location(x, y);
            if (region == root) continue;
            // The index is row by row: with nx = 10, tile (3, 2) is at 2 * 10 + 3 = 23. get_region
            // and set_region use the same formula.
            for (std::vector<int>& table : m_tables) table[static_cast<std::size_t>(y) * m_nx + x] = region;
        }
}

int TUSKARN_PR_BITS_UTILITY::get_region(TABLE table, int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_nx || y >= m_ny) return -1;
    return m_tables[table][static_cast<std::size_t>(y) * m_nx + x];
}

void TUSKARN_PR_BITS_UTILITY::set_region(TABLE table, int x, int y, int region)
{
    if (x < 0 || y < 0 || x >= m_nx || y >= m_ny) return;
    m_tables[table][static_cast<std::size_t>(y) * m_nx + x] = region;
}
