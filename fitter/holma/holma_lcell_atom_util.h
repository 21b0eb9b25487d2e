#pragma once
// Makes combinational logic cells of the hub's base family for the current
// design; registers itself with the design while it lives.
#include "fitter/gande/gande_lcell_atom_util.h"
#include "fitter/holma/holma_export.h"

class HOLMA_EXPORT HOLMA_LCELL_ATOM_UTIL : public GANDE_LCELL_ATOM_UTIL {
public:
    // Registers with the current hub's design.
    HOLMA_LCELL_ATOM_UTIL();
    // Registers null in its place.
    ~HOLMA_LCELL_ATOM_UTIL() override;
    HOLMA_LCELL_ATOM_UTIL(const HOLMA_LCELL_ATOM_UTIL&) = delete;
    HOLMA_LCELL_ATOM_UTIL& operator=(const HOLMA_LCELL_ATOM_UTIL&) = delete;

    // Families 47 and 45 have their own logic-cell classes; any other is the
    // internal error "Unknown family.".
    KRB_ATOM_NODE* make_lcell_comb_atom() override;
};
