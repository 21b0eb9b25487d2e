#pragma once
// The synthesis library's re-optimisation environment: it takes the logic
// cells of an atom netlist with what the fit says about each (restricted,
// clock skew, placement), remaps them, and hands back which cells it added,
// deleted and changed.
//
// The remapping here is small and exact:
//  - absorption (every mode): a one-input logic cell that passes or inverts
//    its input and drives only logic-cell data inputs is folded into those
//    loads (each load's LUT mask is adjusted, its input taken from the
//    cell's source); the cell becomes deleted, the loads changed;
//  - merging (modes 0 and 2): logic cells of one type with the same LUT mask
//    and the same source on each input are replaced by one new cell that
//    takes all their loads; the new cell is added, the old ones deleted.
//    Placed cells merge only with cells at the same place.
// A restricted cell, or one the export did not see, is never touched. A
// deleted cell stays in the netlist, driving nothing, until its caller
// removes it.
#include "h/vek_hash_lite.h"

#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;
class DAX_DEM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;
class MUV_UTILITY;

// What the fit says about an atom.
struct ZOLB_FIT_INFO {
    bool restricted = false; // the atom may not be changed
    int clock_skew = 0;      // ps, of the register's clock input
    float x = -1.0f;         // placement column, -1 for none
    float y = -1.0f;         // placement row, -1 for none
};
using ZOLB_FIT_INFO_MAP = VEK_HASH_LITE<KRB_ATOM_NODE*, ZOLB_FIT_INFO>;

enum ZOLB_RESYN_TYPE : int {
    ZOLB_RESYN_MAP_AREA_RECOVERY = 0,
    ZOLB_RESYN_MAP_PURE_TIMING = 1,
    ZOLB_RESYN_TARVEN = 2,
};

// The switch "zolb_debug" (default off).
bool zolb_debug_is_on();
// The extra delay in ps a source pays for its fan-out: "zolb_fanout_delay_penalty_ps"
// (default 8) per load beyond the first; 0 for a null terminal.
int zolb_get_fanout_delay_penalty(const KRB_ATOM_OTERM* oterm);

class ZOLB_ENV {
public:
    // Neither argument is owned; the delay estimator may be null.
    ZOLB_ENV(CMP_FACADE* cmp, KRB_ATOM_NETLIST* netlist, LUZ_ATOM_MOD_UTILITY* amu, DAX_DEM* dem);
    ~ZOLB_ENV();
    ZOLB_ENV(const ZOLB_ENV&) = delete;
    ZOLB_ENV& operator=(const ZOLB_ENV&) = delete;

    // Debug lines (module "ZOLB") with the counts of the netlist's logic
    // cells and registers and of the changes made so far, under `label`.
    void report_stats(const char* label);
    // Takes the netlist's logic cells and a copy of the fit information;
    // replaces an earlier export. The timing utility is kept for the run
    // (it may be null).
    void export_netlist(MUV_UTILITY* timing, const ZOLB_FIT_INFO_MAP& fit_info);
    // Remaps the exported cells; true when the netlist changed. False
    // without an export or for an unknown mode.
    bool resynthesize(ZOLB_RESYN_TYPE mode);
    // Hands over the cells added, deleted and changed since the last import
    // (appended to the vectors, each cell once) and forgets them.
    void import_netlist(std::vector<KRB_ATOM_NODE*>& added, std::vector<KRB_ATOM_NODE*>& deleted,
                        std::vector<KRB_ATOM_NODE*>& changed);

    int get_num_exports() const { return m_num_exports; }
    int get_num_merged() const { return m_num_merged; }
    int get_num_absorbed() const { return m_num_absorbed; }
    bool has_delay_estimator() const { return m_dem != nullptr; }

private:
    bool may_change(KRB_ATOM_NODE* atom) const;
    bool absorb(KRB_ATOM_NODE* cell);
    int merge_all();
    void note(std::vector<KRB_ATOM_NODE*>& list, KRB_ATOM_NODE* atom);

    CMP_FACADE* m_cmp;
    KRB_ATOM_NETLIST* m_netlist;
    LUZ_ATOM_MOD_UTILITY* m_amu;
    DAX_DEM* m_dem;
    MUV_UTILITY* m_timing = nullptr;
    bool m_exported = false;
    std::vector<KRB_ATOM_NODE*> m_cells;
    ZOLB_FIT_INFO_MAP m_fit_info;
    VEK_HASH_LITE<KRB_ATOM_NODE*, bool> m_exported_cells;
    VEK_HASH_LITE<KRB_ATOM_NODE*, bool> m_gone; // deleted by a remapping
    std::vector<KRB_ATOM_NODE*> m_added;
    std::vector<KRB_ATOM_NODE*> m_deleted;
    std::vector<KRB_ATOM_NODE*> m_changed;
    int m_num_exports = 0;
    int m_num_merged = 0;
    int m_num_absorbed = 0;
};
