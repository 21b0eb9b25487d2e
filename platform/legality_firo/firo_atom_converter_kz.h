#pragma once
// The logic-cell converter of the legality rule engine for family 45: after
// the fit it takes a netlist's placed combinational logic cells into the
// logic modules that hold them, with the routing network that reaches them.
// This stand-in counts the cells it would take (placed combinational logic
// cells of the netlist itself, not of its child netlists) and the live
// nodes of the routing network it was handed; it changes neither the atoms
// nor the routing, and leaves the atom-modification utility unused.
#include "h/fom_forest.h"

#include <cstddef>

class DEV_DEVICE;
class KRB_ATOM_NETLIST;
class LUZ_ATOM_MOD_UTILITY;

class FIRO_ATOM_CONVERTER_KZ {
public:
    using RE_NETWORK = FOM::FOREST<int, int>;

    FIRO_ATOM_CONVERTER_KZ(const DEV_DEVICE* device, LUZ_ATOM_MOD_UTILITY* atom_mod);
    virtual ~FIRO_ATOM_CONVERTER_KZ() = default;
    FIRO_ATOM_CONVERTER_KZ(const FIRO_ATOM_CONVERTER_KZ&) = delete;
    FIRO_ATOM_CONVERTER_KZ& operator=(const FIRO_ATOM_CONVERTER_KZ&) = delete;

    // One netlist: how many of its logic cells the conversion takes (0 for
    // a null netlist).
    virtual int convert(KRB_ATOM_NETLIST* netlist, const RE_NETWORK* crf);

    // What the calls so far were handed.
    int get_num_calls() const { return m_calls; }
    int get_num_cells() const { return m_cells; }
    std::size_t get_num_routing_nodes() const { return m_routing_nodes; }
    const DEV_DEVICE* get_device() const { return m_device; }
    LUZ_ATOM_MOD_UTILITY* get_atom_mod_utility() const { return m_atom_mod; }

private:
    const DEV_DEVICE* m_device;
    LUZ_ATOM_MOD_UTILITY* m_atom_mod;
    int m_calls = 0;
    int m_cells = 0;
    std::size_t m_routing_nodes = 0;
};
