#pragma once
// Checks the logic cells of the atom netlist against the logic array
// blocks of the device: gathers the logic cells, LUTRAM cells and LAB
// registers that have a fixed location (an exact user location before the
// fit, the placement after it), tests that each location can hold the
// atom's type and mode and sorts them by location so that the atoms of one
// ALM stand together. An atom whose location cannot hold it is left out of
// the list with a debug line; neither pass posts a message.
//
// The tests of the sorted list per ALM, of carry chains and of the netlist
// as a whole check nothing yet: they answer true.
#include "fitter/gande/gande_ble_list.h"
#include "fitter/gande/gande_export.h"

#include <memory>

class DEV_DIE_INFO;
class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_LCELL_LEGALITY;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_CHECK_LCELL_LEGALITY_OP {
public:
    // Needs the environment, its design, the current device with its die
    // information and basic information, and an internal family code from
    // 1 to 67; anything missing is an internal error.
    explicit GANDE_CHECK_LCELL_LEGALITY_OP(GANDE_ENV* env);
    ~GANDE_CHECK_LCELL_LEGALITY_OP();
    GANDE_CHECK_LCELL_LEGALITY_OP(const GANDE_CHECK_LCELL_LEGALITY_OP&) = delete;
    GANDE_CHECK_LCELL_LEGALITY_OP& operator=(const GANDE_CHECK_LCELL_LEGALITY_OP&) = delete;

    // Over the atoms with an exact user location; always true.
    bool check_netlist_lcells_prefit();
    // Over the placed atoms; always true.
    bool check_netlist_lcells_postfit();

private:
    void fill_ble_list(GANDE_BLE_LIST& list, bool placed);
    bool get_location_constraint(const KRB_ATOM_NODE* atom, ATOM_LOC_LCELL& loc, bool placed);
    bool location_is_legal_for_atom_type_and_mode(const KRB_ATOM_NODE* atom, int x, int y, int z);
    // Checks nothing; true.
    bool get_ales_from_list_and_check(GANDE_BLE_LIST& list, bool placed);
    // Checks nothing; true.
    bool check_chain_lcells();
    // Checks nothing.
    void check_krb_atom_netlist();

    GANDE_ENV* m_env;
    GANDE_DESIGN* m_design;
    DEV_DIE_INFO* m_die_info;
    std::unique_ptr<GANDE_LCELL_LEGALITY> m_ale_checker;
};
