#pragma once
// Configuration queries on DSP (MAC) atoms, read from the atom's attributes
// in the current family's generic attribute interface.
class KRB_ATOM_NODE;

class HEP_MAC_UNIFIED_UTIL {
public:
    // The basic mode of a DSP block, 8 being the complex chain mode
    // (attribute LOF_INT_MAC_BASIC_MODE); 0 when the atom has none, is no
    // DSP atom or no attribute interface is current.
    static int get_basic_mode(const KRB_ATOM_NODE* atom);
    // The block's position in a complex-mode chain (attribute
    // LOF_INT_MAC_MODE_SUB_LOCATION); -1 when it has none.
    static int get_mode_sub_location(const KRB_ATOM_NODE* atom);
};
