#pragma once
// The atom-modification rule gate: whether the fitter may change an atom.
// The hub makes one per design.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_ATOM_MOD_DRC {
public:
    explicit GANDE_ATOM_MOD_DRC(GANDE_ENV* env);
    virtual ~GANDE_ATOM_MOD_DRC();
    GANDE_ATOM_MOD_DRC(const GANDE_ATOM_MOD_DRC&) = delete;
    GANDE_ATOM_MOD_DRC& operator=(const GANDE_ATOM_MOD_DRC&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

    // The netlist changed: whatever the gate knows about it must be built
    // again before it is consulted.
    void indicate_that_atom_netlist_is_modified() { m_is_built = false; }

private:
    GANDE_ENV* m_env;
    bool m_is_built = false;
};
