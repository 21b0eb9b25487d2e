#pragma once
// Data of RAM and logic-cell atoms that the atom netlist keeps outside the
// atoms: the logical-memory slice behind each RAM output, and the latch
// information of logic cells that implement latches. Both are kept per
// atom (its address and id together, so that a later atom at the same
// address does not inherit them) until replaced or forgotten.
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_ram_slice_info.h"

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class HEP_RAM_UTIL {
public:
    HEP_RAM_UTIL() = delete;
    // The slice behind output `oterm` of RAM atom `ram` (the output's port
    // type and literal index name it); false when none was recorded, or for
    // an atom that is no RAM or an output of another atom.
    static bool get_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, KRB_RAM_SLICE_INFO* info);
    // Records it; false for the same bad arguments.
    static bool set_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, const KRB_RAM_SLICE_INFO& info);
    // Drops what is recorded for the atom (an atom that is deleted).
    static void forget_atom(const KRB_ATOM_NODE* atom);
    static void reset_for_test();
};

// Latch information of a combinational logic cell: false when the cell has
// none, or for another atom.
bool hep_get_atom_latch_info(const KRB_ATOM_NODE* atom, KRB_ATOM_LATCH_INFO* info);
bool hep_set_atom_latch_info(const KRB_ATOM_NODE* atom, const KRB_ATOM_LATCH_INFO& info);
