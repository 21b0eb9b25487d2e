#pragma once
// Checks, after the fit, that the LUTRAM cells placed in memory LABs
// (MLABs) keep the MLAB's sharing rules: the LUTRAM cells of one MLAB share
// their address lines, clocks and clock enables, use at most two distinct
// clock and three distinct clock-enable signals, and leave the register
// positions of every ALM empty. The check verifies the fitter's own result:
// every violation is an internal error, and no message is posted.
//
// Within an MLAB the third coordinate z counts six positions per ALM:
// offset 0 is combinational position 0, 1 and 2 the two registers, 3
// combinational position 1; 4 and 5 are not examined. ALMs 0 to 4 form one
// half of the MLAB, 5 to 9 the other.
#include "fitter/gande/gande_ble_list.h"
#include "fitter/gande/gande_export.h"

#include <vector>

class DEV_DIE_INFO;
class GANDE_DESIGN;
class GANDE_ENV;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_CHECK_LUTRAM_LEGALITY_OP {
public:
    // Needs the environment, its design, the current device's die
    // information and the compile facade; anything missing is an internal
    // error.
    explicit GANDE_CHECK_LUTRAM_LEGALITY_OP(GANDE_ENV* env);
    ~GANDE_CHECK_LUTRAM_LEGALITY_OP() = default;
    GANDE_CHECK_LUTRAM_LEGALITY_OP(const GANDE_CHECK_LUTRAM_LEGALITY_OP&) = delete;
    GANDE_CHECK_LUTRAM_LEGALITY_OP& operator=(const GANDE_CHECK_LUTRAM_LEGALITY_OP&) = delete;

    // The whole check; true whenever it returns.
    bool check();

private:
    friend struct GANDE_LUTRAM_LEGALITY_TEST_ACCESS;

    void fill_ble_list(GANDE_BLE_LIST& list);
    bool get_location_constraint(const KRB_ATOM_NODE* atom, ATOM_LOC_LUTRAM& loc);
    bool location_is_legal_for_atom_type_and_mode(const KRB_ATOM_NODE* atom, int x, int y, int z);
    // Splits the sorted list into LABs and checks those with a LUTRAM cell;
    // answers the number of MLABs checked.
    int get_ales_from_list_and_check(const GANDE_BLE_LIST& list);
    void check_mlab(const std::vector<ATOM_LOC_LUTRAM>& lab);
    void check_ale(const KRB_ATOM_NODE* comb0, const KRB_ATOM_NODE* comb1, const KRB_ATOM_NODE* ff0,
                   const KRB_ATOM_NODE* ff1) const;
    void check_lutram_pair(const KRB_ATOM_NODE* atom1, const KRB_ATOM_NODE* atom2, int alm1, int alm2);
    void check_iterm_pair(const KRB_ATOM_ITERM* iterm1, const KRB_ATOM_ITERM* iterm2) const;
    void check_lutram_secondary(const KRB_ATOM_NODE* atom);
    void assign_secondary(int signal, bool inverted, int slot_count, int* slot_ids, bool* slot_inverted) const;
    void free_secondary_slots();

    GANDE_ENV* m_env;
    GANDE_DESIGN* m_design;
    DEV_DIE_INFO* m_die_info;
    int m_clk_signals[2];
    bool m_clk_inverted[2];
    int m_ena_signals[3];
    bool m_ena_inverted[3];
    bool m_is_utpl_device;
};
