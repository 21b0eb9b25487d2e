#pragma once
// Questions about single atoms that the periphery libraries answer.
class KRB_ATOM_NODE;

class HEP_ATOM_UTIL {
public:
    // A register that belongs to an I/O cell: its data input is fed
    // straight by an input buffer (an input register), or one of its
    // outputs feeds an output buffer (an output or output-enable register).
    static bool is_periphery_ff(const KRB_ATOM_NODE* atom);
};
