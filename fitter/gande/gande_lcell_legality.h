#pragma once
// The ALM checker object of the logic-cell check: it owns the atom
// legality checker of the compile's assignments and family, which the
// checks of this library keep ready but do not consult yet.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class HEP_ATOM_LEGALITY;

class GANDE_EXPORT GANDE_LCELL_LEGALITY {
public:
    // Needs the environment ("m_env!=0"), its design and compile facade
    // ("m_design!=0 && facade!=0") and the facade's assignment namespace
    // ("cap!=0").
    explicit GANDE_LCELL_LEGALITY(GANDE_ENV* env);
    ~GANDE_LCELL_LEGALITY();
    GANDE_LCELL_LEGALITY(const GANDE_LCELL_LEGALITY&) = delete;
    GANDE_LCELL_LEGALITY& operator=(const GANDE_LCELL_LEGALITY&) = delete;

private:
    GANDE_ENV* m_env;
    HEP_ATOM_LEGALITY* m_hep_atom_checker;
};
