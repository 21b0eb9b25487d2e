/*
 * Decides whether two atoms may share a block and records the accepted pairs. initialize_devices
 * has to come first, since can_pack_atoms refuses every pair until a netlist is stored, and
 * pack_atoms reserves only after that check. The rewire functions are independent of the manager
 * and keep a process-wide call counter.
 */
#include "legality_wendo/wendo_manager.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"

#include <atomic>

namespace {
std::atomic<int> s_rewire_calls{0};
} // namespace

bool WENDO_MANAGER::initialize_devices(KRB_ATOM_NETLIST* netlist, int, bool)
{
    m_netlist = netlist;
    // The reservations are plain atom pointers, so they are dropped together with the netlist they
    // came from.
    m_pairs.clear();
    m_packed.clear();
    return netlist != nullptr;
}

const KRB_ATOM_OTERM* WENDO_MANAGER::clock_of(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return nullptr;
    const KRB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLK);
    return clk != nullptr && clk->is_connected() ? clk->get_source() : nullptr;
}

bool WENDO_MANAGER::can_pack_atoms(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second, int) const
{
    if (m_netlist == nullptr || first == nullptr || second == nullptr) return false;
    // Tested before is_packed, which would otherwise refuse a pair because of its own reservation.
    // Packing the same pair again succeeds and leaves the sets unchanged.
    if (m_pairs.count({first, second}) != 0) return true;
    if (is_packed(first) || is_packed(second)) return false;
    // The set counts a source shared by both atoms once: clocks A and B on one atom and A on the
    // other make two and fit.
    std::set<const KRB_ATOM_OTERM*> clocks;
    for (const KRB_ATOM_NODE* atom : {first, second})
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->get_port_type() == DB_CLK && iterm->is_connected()) clocks.insert(iterm->get_source());
    return clocks.size() <= MAX_CLOCKS_PER_BLOCK;
}

bool WENDO_MANAGER::pack_atoms(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second, int die)
{
    if (!can_pack_atoms(first, second, die)) return false;
    m_pairs.insert({first, second});
    m_packed.insert(first);
    m_packed.insert(second);
    return true;
}

void wendo_rewire_spine_tap_to_sector_level_clk_gate(KRB_CHIP_DB_ENTRY*)
{
    ++s_rewire_calls;
}

int wendo_spine_tap_rewire_count()
{
    return s_rewire_calls.load();
}

void wendo_reset_for_test()
{
    s_rewire_calls = 0;
}
