/*
 * Implements the helpers' lookups over two maps, clock buffer alternates by id and ground cells by
 * partition, and defines the destructors out of line.
 */
#include "fitter_boxal/boxal_utilities.h"

BOXAL_DELAY_CHAIN_UTIL::~BOXAL_DELAY_CHAIN_UTIL() = default;
BOXAL_RAM_PACKER::~BOXAL_RAM_PACKER() = default;
BOXAL_RAM_MERGER::~BOXAL_RAM_MERGER() = default;
BOXAL_CLKBUF_FIX_ATOM_NETLIST::~BOXAL_CLKBUF_FIX_ATOM_NETLIST() = default;
BOXAL_CLKGATE_FANOUT_REWIRER::~BOXAL_CLKGATE_FANOUT_REWIRER() = default;
BOXAL_GND_LCELL_MANAGER::~BOXAL_GND_LCELL_MANAGER() = default;

KRB_ATOM_NODE* BOXAL_GND_LCELL_MANAGER::get_gnd_lcell(int partition) const
{
    auto it = m_cells.find(partition);
    return it == m_cells.end() ? nullptr : it->second;
}

void BOXAL_GND_LCELL_MANAGER::set_gnd_lcell(int partition, KRB_ATOM_NODE* cell)
{
    // Erasing instead of storing null means each entry holds a real cell.
    if (cell == nullptr) m_cells.erase(partition);
    else m_cells[partition] = cell;
}
BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL::~BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL() = default;
BOXAL_LUT_RAM_UTILITY::~BOXAL_LUT_RAM_UTILITY() = default;
BOXAL_RAM_ENABLE_CONVERSION_UTIL::~BOXAL_RAM_ENABLE_CONVERSION_UTIL() = default;
BOXAL_PDC_UTILITY::~BOXAL_PDC_UTILITY() = default;

void BOXAL_CLKBUF_FIX_ATOM_NETLIST::pair_clkbufs(int id, int alternate_id)
{
    // emplace leaves an existing entry alone, each direction on its own: after (1, 2), pairing (1,
    // 3) keeps 1 with 2 but still maps 3 to 1.
    m_alternates.emplace(id, alternate_id);
    m_alternates.emplace(alternate_id, id);
}

int BOXAL_CLKBUF_FIX_ATOM_NETLIST::get_alternate_clkbuf(int id) const
{
    const auto found = m_alternates.find(id);
    return found != m_alternates.end() ? found->second : -1;
}

bool BOXAL_GND_LCELL_MANAGER::is_gnd_lcell(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return false;
    // The map is keyed by partition, so finding an atom takes a walk over the entries.
    for (const auto& [partition, cell] : m_cells)
        if (cell == atom) return true;
    return false;
}
