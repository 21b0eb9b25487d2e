#pragma once
// Questions about single atoms that several tools ask: where an atom has to
// be placed, and whether it is placed at all.
class KRB_ATOM_NODE;

class HEP_ATOM_UTIL {
public:
    HEP_ATOM_UTIL() = delete;

    // A register of the periphery: an atom type that is both a register and
    // a periphery primitive. False for a null atom.
    static bool is_periphery_ff(const KRB_ATOM_NODE* atom);
    // An atom whose type only periphery blocks take (pins, pads, I/O
    // buffers, PLLs, clock buffers and gates, periphery registers, ...).
    // False for a null atom.
    static bool must_be_in_periphery(const KRB_ATOM_NODE* atom);
    // A blackbox or boundary port: an atom of the hierarchy, not of the
    // device. False for a null atom.
    static bool is_hierarchical(const KRB_ATOM_NODE* atom);
    // An atom that the fitter gives a device location: not hierarchical and
    // of a type that device locations accept. False for a null atom.
    static bool is_placeable_by_fitter(const KRB_ATOM_NODE* atom);
    // A register carrying the pipelining mark (atom bit
    // KRB_ATOM_BITS_UTPL_MARKED). False for a null atom.
    static bool is_utpl_marked_reg(const KRB_ATOM_NODE* atom);
};
