#pragma once
// Hears the atom-modification utility's changes on behalf of the design:
// each change becomes a record of the bound report table (when there is
// one), atoms the utility creates or duplicates enter the design (and the
// placement director, when one exists, learns of them), atoms it deletes or
// merges away leave it, and every change marks the atoms concerned as
// modified.
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_export.h"

class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_KUB_TABLE;

class GANDE_EXPORT GANDE_LUZ_UTILITY_CALLBACK : public LUZ_UTILITY_CALLBACK {
public:
    // A null design and the absence of a current hub are internal errors
    // ("m_gande_design", "m_gande_env"); the report table may be null. Made
    // over the hub's design, it follows the hub's design of the moment (the
    // hub may replace it).
    GANDE_LUZ_UTILITY_CALLBACK(GANDE_DESIGN* design, GANDE_KUB_TABLE* table);
    ~GANDE_LUZ_UTILITY_CALLBACK() override;

    void atom_modified(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int algorithm, LUZ_ATOM_MOD_ACTION_ENUM action,
                       const BLIX* port_symbol) override;
    // The report action of a utility action on NODE: duplicate 4, create 1,
    // delete 2, modify 3, merge 9 for a register and 12 otherwise; any other
    // value is an internal error.
    static int translate_action(LUZ_ATOM_MOD_ACTION_ENUM action, const KRB_ATOM_NODE* node);

    // Whether created atoms have their user constraints loaded (true until
    // cleared).
    void set_load_constraints_of_created_atoms(bool load) { m_insert_flag = load; }
    bool get_load_constraints_of_created_atoms() const { return m_insert_flag; }
    GANDE_KUB_TABLE* get_table() const { return m_table; }

private:
    GANDE_DESIGN* get_design() const;
    void add_record(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int algorithm, LUZ_ATOM_MOD_ACTION_ENUM action,
                    const BLIX* port_symbol);

    GANDE_ENV* m_gande_env = nullptr;
    GANDE_DESIGN* m_gande_design;
    GANDE_KUB_TABLE* m_table;
    bool m_insert_flag = true;
};
