#pragma once
// Duplicates an atom that drives an output: the copy has the same type,
// mode, LUT masks and inverted inputs, its own name, the one output asked
// for, and no fan-out; on request its inputs are driven (or tied, logically
// or not) as the original's are.
#include "fitter/gande/gande_atom_dup_utility.h"

class VOSK_ATOM_DUP_UTILITY : public GANDE_ATOM_DUP_UTILITY {
public:
    VOSK_ATOM_DUP_UTILITY() = default;
    ~VOSK_ATOM_DUP_UTILITY() override;
    // The atom sits in a netlist, may be modified, is no hierarchy atom
    // (blackbox or boundary port) and has an output of that port.
    bool is_legal_to_duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) override;
    // Null when the duplication is not legal.
    KRB_ATOM_NODE* duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, ZAL_INSTANCE_NAME* atom_name,
                             ZAL_INSTANCE_NAME* oterm_name, bool copy_fanin) override;
};
