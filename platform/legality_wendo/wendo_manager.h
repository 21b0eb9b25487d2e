#pragma once
// The chip-legality library's clock-region model. A block that takes two
// atoms packed together (a register into an I/O, RAM or DSP block) is fed by
// at most MAX_CLOCKS_PER_BLOCK distinct clocks; the clock of an atom is the
// source of its clock input (DB_CLK), none when it has no connected clock.
// Packing reserves the block's clocks for the pair. The manager is loaded
// from an atom netlist before it answers.
#include <cstddef>
#include <set>
#include <utility>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;

class WENDO_MANAGER {
public:
    static constexpr std::size_t MAX_CLOCKS_PER_BLOCK = 2;

    // Remembers the netlist (not owned) and forgets every reservation.
    // False without a netlist.
    bool initialize_devices(KRB_ATOM_NETLIST* netlist, int die_count, bool with_clocks);
    bool is_initialized() const { return m_netlist != nullptr; }

    // Whether the two atoms may share a block: both must exist, the manager
    // must be loaded, neither may already be packed with another atom, and
    // their clocks together must fit the block.
    bool can_pack_atoms(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second, int die) const;
    // Reserves the block's clocks for the pair; false when can_pack_atoms
    // refuses.
    bool pack_atoms(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second, int die);
    std::size_t get_packed_pair_count() const { return m_pairs.size(); }
    bool is_packed(const KRB_ATOM_NODE* atom) const { return m_packed.count(atom) != 0; }

    // The clock source of an atom; null without one.
    static const KRB_ATOM_OTERM* clock_of(const KRB_ATOM_NODE* atom);

private:
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::set<std::pair<const KRB_ATOM_NODE*, const KRB_ATOM_NODE*>> m_pairs;
    std::set<const KRB_ATOM_NODE*> m_packed;
};

// Rewires the spine taps of the chip's clock network to the sector-level
// clock gates after their fan-outs moved. The chip keeps no spine taps here:
// the call only counts itself, for the callers' tests.
void wendo_rewire_spine_tap_to_sector_level_clk_gate(KRB_CHIP_DB_ENTRY* chip);
int wendo_spine_tap_rewire_count();
void wendo_reset_for_test();
