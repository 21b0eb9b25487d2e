#pragma once
// Register pipelining ("UTPL") queries on atoms.
class KRB_ATOM_NODE;

class HEP_UTPL_UTIL {
public:
    // True when ATOM is a register with an output that feeds a LUTRAM;
    // HIERARCHICAL follows fan-outs across hierarchy boundaries.
    static bool is_utpl_ff_atom_driving_lutram(const KRB_ATOM_NODE* atom, bool hierarchical);
    // A register the fabric bypasses: its data input passes straight to its
    // output (atom bit 51). bypass_ff marks one (the retimer does so);
    // enable_ff makes it a working register again.
    static bool is_ff_bypassed(const KRB_ATOM_NODE* atom);
    static void bypass_ff(KRB_ATOM_NODE* atom);
    static void enable_ff(KRB_ATOM_NODE* atom);
    // A register whose only driven inputs are its data, clock and enable,
    // with no asynchronous or synchronous clear or load.
    static bool is_ff_atom_a_simple_ff(const KRB_ATOM_NODE* atom);
};
