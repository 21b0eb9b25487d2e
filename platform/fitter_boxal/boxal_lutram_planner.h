#pragma once
// The placer's choice of RAM slices to build as LUTRAMs: every RAM atom of
// the netlist (all levels) whose port-A address fits the device's LUTRAM
// element (its integer datum MAX_RAM_ADDRESS_WIDTH), whose data is at most
// one bit wide and comes from a register (or a tie). Slices driven by the same address, clock and control signals
// form one group (one LUTRAM), each taking the next data bit of it in netlist
// order. The registered LUT-RAM utility carries the conversion out.
#include <utility>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

struct BOXAL_LUTRAM_PLAN {
    std::vector<KRB_ATOM_NODE*> rams;
    std::vector<int> group_keys;
    std::vector<int> data_bits;
};

class BOXAL_LUTRAM_PLANNER {
public:
    // The slices to convert; empty without a LUTRAM element on the current
    // device.
    static BOXAL_LUTRAM_PLAN plan(const KRB_ATOM_NETLIST* netlist);
    // Plans and converts through BOXAL_ENV::get_lut_ram_utility (permanently
    // when asked). True when there was nothing to do; otherwise the
    // utility's answer. NEW_ATOM_IDS receives its (new id, old id) pairs.
    static bool convert(KRB_ATOM_NETLIST* netlist, bool permanently, std::vector<std::pair<int, int>>* new_atom_ids,
                        int* num_planned = nullptr);
};
