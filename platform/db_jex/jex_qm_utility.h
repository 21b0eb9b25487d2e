#pragma once
// What a quickmend compile knows of the atoms of its netlist.
class KRB_ATOM_NODE;

class JEX_QM_UTILITY {
public:
    // The atom came from the previous compile's post-fit netlist (atom bit
    // 46, KRB_ATOM_BITS_POST_FIT_ATOM); false for a null atom.
    static bool is_post_fit_atom(const KRB_ATOM_NODE* atom);
};
