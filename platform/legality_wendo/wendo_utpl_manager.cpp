/*
 * Keeps process-wide notes on row clocks: routing and unrouting edit a set of chip pointers,
 * committing through a manager raises that chip's count, and the queries read both back.
 */
#include "legality_wendo/wendo_utpl_manager.h"

#include <map>
#include <set>

namespace {
struct ROW_CLOCKS {
    std::set<const KRB_CHIP_DB_ENTRY*> routed;
    std::map<const KRB_CHIP_DB_ENTRY*, int> commits;
};
ROW_CLOCKS& row_clocks()
{
    // Built on first use, so there is no dependence on static initialisation order.
    static ROW_CLOCKS state;
    return state;
}
} // namespace

void wendo_route_rowclocks(KRB_CHIP_DB_ENTRY* chip, int)
{
    if (chip != nullptr) row_clocks().routed.insert(chip);
}

void wendo_unroute_rowclocks(KRB_CHIP_DB_ENTRY* chip)
{
    // The chip's commit count stays.
    row_clocks().routed.erase(chip);
}

bool wendo_rowclocks_are_routed(const KRB_CHIP_DB_ENTRY* chip)
{
    return row_clocks().routed.count(chip) != 0;
}

void WENDO_UTPL_MANAGER::commit_clock_routing()
{
    if (m_chip != nullptr) ++row_clocks().commits[m_chip];
}

int WENDO_UTPL_MANAGER::get_commit_count(const KRB_CHIP_DB_ENTRY* chip)
{
    const auto it = row_clocks().commits.find(chip);
    return it != row_clocks().commits.end() ? it->second : 0;
}

void wendo_utpl_reset_for_test()
{
    row_clocks() = {};
}
