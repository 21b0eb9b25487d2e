#pragma once
// The list of basic logic elements (logic cells, LUTRAM cells and LAB
// registers) that the logic-cell and LUTRAM checks build and walk: one
// record per atom with its location, ordered by location so that the atoms
// of one ALM stand together.
#include "fitter/gande/gande_export.h"

#include <list>

class DEV_DIE_INFO;
class GANDE_ENV;
class KRB_ATOM_NODE;

struct ATOM_LOC_LCELL {
    int x = 0;
    int y = 0;
    int z = 0;
    int atom_id = -1;
};
using ATOM_LOC_LUTRAM = ATOM_LOC_LCELL;
using GANDE_BLE_LIST = std::list<ATOM_LOC_LCELL>;

// A logic cell, a LUTRAM cell or a register implemented in the LAB.
GANDE_EXPORT bool gande_is_ble_atom(const KRB_ATOM_NODE* atom);
// Stable sort by (x, y, z): records at one location keep their order.
GANDE_EXPORT void gande_sort_ble_list(GANDE_BLE_LIST& list);
// Fills LOC with the atom's placed location: x, y and the coordinate the
// fit device names as its third, read through DIE_INFO. An unplaced atom is
// the internal error "gid!=DEV_ILLEGAL_GLOBAL_ID" of SOURCE.
GANDE_EXPORT void gande_get_placed_ble_location(const GANDE_ENV* env, const DEV_DIE_INFO* die_info, const KRB_ATOM_NODE* atom,
                                   ATOM_LOC_LCELL& loc, const char* source);
// Whether the device can hold the atom's type and mode at (x, y, z): logic
// cells (mode 0) and registers (their mode) are tested, a LUTRAM cell only
// when TEST_LUTRAM, and any other atom is the internal error
// "Unexpected atom type" of SOURCE.
GANDE_EXPORT bool gande_ble_location_is_legal(GANDE_ENV* env, const KRB_ATOM_NODE* atom, int x, int y, int z, bool test_lutram,
                                 const char* source);
