#pragma once
// Making a combinational logic-cell atom of the current device family, for
// netlist editors that do not know the family. The flow library installs
// one implementation per design (GANDE_DESIGN::set_lcell_atom_util).
#include "fitter/gande/gande_export.h"

class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_LCELL_ATOM_UTIL {
public:
    GANDE_LCELL_ATOM_UTIL() = default;
    virtual ~GANDE_LCELL_ATOM_UTIL();
    // A new, unconnected combinational logic cell, owned by the caller.
    virtual KRB_ATOM_NODE* make_lcell_comb_atom() = 0;
};
