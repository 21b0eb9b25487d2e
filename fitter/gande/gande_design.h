#pragma once
// The fitter's per-compile model of the design: one entry per atom of the
// atom netlist, indexed by atom id. The hub makes it over its netlist;
// construction performs the basic load of the table.
#include "fitter/gande/gande_export.h"

#include <vector>

class GANDE_ENV;
class GANDE_LCELL_ATOM_UTIL;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_DESIGN {
public:
    explicit GANDE_DESIGN(GANDE_ENV* env);
    virtual ~GANDE_DESIGN();
    GANDE_DESIGN(const GANDE_DESIGN&) = delete;
    GANDE_DESIGN& operator=(const GANDE_DESIGN&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    // Rebuilds the table from the hub's atom netlist (its whole hierarchy).
    void load_basic_atom_information();
    // The largest atom id of the table (-1 when empty); with `recompute` the
    // table is first rebuilt from the netlist.
    int get_max_atom_id(bool recompute);
    // The atom of an id, null for an id without one; an id outside the
    // table is an internal error.
    KRB_ATOM_NODE* get_krb_atom_node(int atom_id) const;
    // Enters an atom made after the load, growing the table as needed; an
    // id already taken is an internal error. The flag asks for the atom's
    // user constraints to be loaded too (there are none to load yet).
    bool insert_atom(KRB_ATOM_NODE* atom, bool load_constraints);

    // The family's logic-cell maker; not owned.
    void set_lcell_atom_util(GANDE_LCELL_ATOM_UTIL* util) { m_lcell_atom_util = util; }
    GANDE_LCELL_ATOM_UTIL* get_lcell_atom_util() const { return m_lcell_atom_util; }

private:
    GANDE_ENV* m_env;
    std::vector<KRB_ATOM_NODE*> m_atom_information_vector;
    GANDE_LCELL_ATOM_UTIL* m_lcell_atom_util = nullptr;
};
