#pragma once
// Register pipelining ("UTPL") queries on atoms.
class KRB_ATOM_NODE;

class HEP_UTPL_UTIL {
public:
    // True when ATOM is a register with an output that feeds a LUTRAM;
    // HIERARCHICAL follows fan-outs across hierarchy boundaries.
    static bool is_utpl_ff_atom_driving_lutram(const KRB_ATOM_NODE* atom, bool hierarchical);
};
