#pragma once
// Hears the atom-modification utility's changes on behalf of the design:
// atoms the utility reports as created enter the design, and the placement
// director (when one exists) learns of them.
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_export.h"

class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_KUB_TABLE;

class GANDE_EXPORT GANDE_LUZ_UTILITY_CALLBACK : public LUZ_ATOM_MOD_CALLBACK {
public:
    // A null design is the internal error "m_gande_design"; the report
    // table may be null. Made over the current hub's design, it follows the
    // hub's design of the moment (the hub may replace it).
    GANDE_LUZ_UTILITY_CALLBACK(GANDE_DESIGN* design, GANDE_KUB_TABLE* table);
    ~GANDE_LUZ_UTILITY_CALLBACK() override;

    void atom_created(KRB_ATOM_NODE* atom) override;
    // Whether created atoms have their user constraints loaded (true until
    // cleared).
    void set_load_constraints_of_created_atoms(bool load) { m_load_constraints = load; }
    bool get_load_constraints_of_created_atoms() const { return m_load_constraints; }
    GANDE_KUB_TABLE* get_table() const { return m_table; }

private:
    GANDE_DESIGN* get_design() const;

    GANDE_ENV* m_gande_env = nullptr; // set when the design is the hub's
    GANDE_DESIGN* m_gande_design;
    GANDE_KUB_TABLE* m_table;
    bool m_load_constraints = true;
};
