#pragma once
// The logic database's view of an atom for computations on it (PLL
// parameters): the atom's integer settings, read through the generic atom
// attribute interface of the compile's family.
#include "koj_lof/lof_enums.h"

class KRB_ATOM_NODE;

class RIFKA_DATABASE_INTERFACE_HELPER {
public:
    RIFKA_DATABASE_INTERFACE_HELPER() = default;

    // False (value left alone) when the atom does not hold the setting or no
    // family's attribute interface is selected.
    bool get_int_setting(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM setting, int* value) const;
};
