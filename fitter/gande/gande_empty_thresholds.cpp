/*
 * Judges whether hiding the preserved atoms is worthwhile by comparing four percentages with
 * limits read from ini settings. The initial test counts what a filter would keep and stores that
 * share in the record; the final test reads it back, so it has to run second on the same record.
 * The final test also marks the hidden atoms in the netlist, finds the box the free atoms may use
 * and counts the cells of it that hidden atoms occupy. Its marks stay on the atoms after it
 * returns.
 */
#include "fitter/gande/gande_empty_thresholds.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"

#include "db_hep/hep_tb2_wud_info.h"
#include "db_jex/jex_empty_filter.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* THRESHOLDS_SOURCE = "fitter/gande/gande_empty_thresholds";

struct EMPTY_THRESHOLD_KEY {
    const char* name;
    const char* key;
    int fallback;
};
// Rows are found by the threshold index, both when the limits are read and when a result is
// printed, so their order must match the index constants. The fallback of -1 turns the fullness
// limit off.
constexpr EMPTY_THRESHOLD_KEY EMPTY_THRESHOLD_KEYS[GANDE_EMPTY_THRESHOLDS::NUM] = {
    {"INITIAL_KEEP_SET", "wud_empty_threshold_initial_keep_set", 25},
    {"FINAL_KEEP_SET", "wud_empty_threshold_final_keep_set", 75},
    {"UNFLOORPLANNED", "wud_empty_threshold_unfloorplanned", 100},
    {"FULLNESS", "wud_empty_threshold_fullness", -1},
};


// Both corners are inclusive: (2,3)-(2,3) is one cell, not an empty box.
struct EMPTY_BOX {
    int xmin, ymin, xmax, ymax;
    bool empty() const { return xmax < xmin || ymax < ymin; }
};

} // namespace

GANDE_EMPTY_THRESHOLDS::GANDE_EMPTY_THRESHOLDS(GANDE_ENV* e) : env(e)
{
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", THRESHOLDS_SOURCE);
    for (int i = 0; i < NUM; ++i) thresholds[i] = cfg_get_int_value(EMPTY_THRESHOLD_KEYS[i].key, EMPTY_THRESHOLD_KEYS[i].fallback);
}

// Negative sizes become 0, giving a map without cells. m_cells is sized from the clamped members,
// so the class must declare them before it. The casts come before the product so that it is not
// computed in int.
GANDE_EMPTY_CELL_MAP::GANDE_EMPTY_CELL_MAP(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_cells(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), false)
{
}

// Clips the inclusive rectangle to the grid and returns how many cells were not marked before. On
// a 4 by 3 grid, mark(-1,0,1,1) clips to four cells and returns 4; mark(1,1,2,2) then finds (1,1)
// taken and returns 3, for a total of 7. A rectangle that is inverted or wholly outside marks
// nothing.
std::int64_t GANDE_EMPTY_CELL_MAP::mark(int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_width - 1);
    y1 = std::min(y1, m_height - 1);
    std::int64_t fresh = 0;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                                     static_cast<std::size_t>(x);
            if (!m_cells[cell]) {
                m_cells[cell] = true;
                ++fresh;
            }
        }
    m_marked += fresh;
    return fresh;
}

// A negative threshold passes any value, and a value equal to the threshold passes: against 75, 75
// passes and 76 fails. The index must be below NUM, as it selects both the limit and the printed
// name.
bool gande_empty_threshold_test(const GANDE_EMPTY_THRESHOLDS& record, int value, int index)
{
    const int threshold = record.thresholds[index];
    const bool pass = threshold < 0 || value <= threshold;
    gande_debug_printf("WUD_EMPTY_THRESHOLD[%s]: %d < %d => %d", EMPTY_THRESHOLD_KEYS[index].name, value, threshold,
                       pass ? 1 : 0);
    return pass;
}

bool gande_empty_initial_keep_test(GANDE_EMPTY_THRESHOLDS& record, const JEX_EMPTY_FILTER* filter)
{
    if (filter == nullptr) GANDE_INTERNAL_ERROR("filter", THRESHOLDS_SOURCE);
    const KRB_ATOM_NETLIST* netlist = record.env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", THRESHOLDS_SOURCE);
    std::int64_t total = 0;
    std::int64_t accepted = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        ++total;
        if (filter->accept(atom)) ++accepted;
    }
    // Integer division drops the fraction, so 255 accepted of 1000 gives 25 and still passes a
    // limit of 25. An empty netlist leaves the stored percentage as it was.
    if (total > 0) record.initial_keep_percentage = static_cast<int>(accepted * 100 / total);
    return gande_empty_threshold_test(record, record.initial_keep_percentage, GANDE_EMPTY_THRESHOLDS::INITIAL_KEEP_SET);
}

bool gande_empty_final_keep_test(GANDE_EMPTY_THRESHOLDS& record, const std::vector<KRB_ATOM_NODE*>* hide)
{
    if (hide == nullptr) GANDE_INTERNAL_ERROR("hide_set", THRESHOLDS_SOURCE);
    GANDE_ENV* env = record.env;
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", THRESHOLDS_SOURCE);
    const GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", THRESHOLDS_SOURCE);
    const bool debug = cfg_is_on("wud_empty_debug", false);

    // 1. The share of atoms that stay.
    std::int64_t total = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // Clearing every atom first removes marks from an earlier call, which would otherwise
        // exclude atoms that are free now from the box below.
        atom->clear_flags(GANDE_EMPTY_HIDDEN_FLAG);
        ++total;
    }
    const std::int64_t hidden = static_cast<std::int64_t>(hide->size());
    // The list's size is subtracted as it is, so each atom should appear in it once. With 200
    // atoms and 60 hidden, keep is 70.
    const int keep = total > 0 ? static_cast<int>((total - hidden) * 100 / total) : 0;
    // A failure does not return here: the later figures are still computed and recorded, and the
    // three results are combined at the end.
    const bool final_pass = gande_empty_threshold_test(record, keep, GANDE_EMPTY_THRESHOLDS::FINAL_KEEP_SET);

    // 2. Mark the hidden atoms.
    for (KRB_ATOM_NODE* atom : *hide) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("node", THRESHOLDS_SOURCE);
        atom->set_flags(GANDE_EMPTY_HIDDEN_FLAG);
    }

    // 3. The box the remaining free atoms may use.
    const GANDE_DEVICE* device = env->get_device();
    const int nx = device->get_nx();
    const int ny = device->get_ny();
    // Starts inverted so that the first area replaces it. With nx 10 and ny 8 it is (9,7)-(0,0),
    // and an area of (3,2)-(5,4) turns it into exactly that area. If no atom contributes, this box
    // stays inverted and counts as empty.
    EMPTY_BOX box{nx - 1, ny - 1, 0, 0};
    const BOXAL_GND_LCELL_MANAGER* gnd_cells = BOXAL_ENV::get_boxal_gnd_lcell_manager();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom->test_flags(GANDE_EMPTY_HIDDEN_FLAG)) continue;
        if (gnd_cells != nullptr && gnd_cells->is_gnd_lcell(atom)) continue;
        // An atom without a locked area may go anywhere, so it contributes the whole device.
        EMPTY_BOX area{0, 0, nx - 1, ny - 1};
        const BOXAL_LOCATION_CONSTRAINT& loc = design->get_atom_location_constraint(atom->get_id());
        if (loc.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) &&
            !loc.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).is_empty()) {
            const BOXAL_LOCKED_CONSTRAINT& locked = loc.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET);
            // Atoms with a fixed place need no free room and do not widen the box.
            if (locked.is_specified_exactly() || loc.has_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK)) continue;
            area = EMPTY_BOX{locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax()};
        }
        box = EMPTY_BOX{std::min(box.xmin, area.xmin), std::min(box.ymin, area.ymin), std::max(box.xmax, area.xmax),
                  std::max(box.ymax, area.ymax)};
        if (debug)
            gande_debug_printf("Free node %d locked to (%d,%d)-(%d,%d) expands keep box to (%d,%d)-(%d,%d)",
                               atom->get_id(), area.xmin, area.ymin, area.xmax, area.ymax, box.xmin, box.ymin,
                               box.xmax, box.ymax);
        // The box covers the whole device, so the remaining atoms have nothing to add.
        if (box.xmin == 0 && box.ymin == 0 && box.xmax == nx - 1 && box.ymax == ny - 1) break;
    }

    // 4. How much of the box the hidden atoms take.
    std::int64_t range = 0;
    std::int64_t unavailable = 0;
    if (!box.empty()) {
        // The corners are inclusive, hence the +1: (3,2)-(5,4) has 3 by 3, or 9 cells.
        range = static_cast<std::int64_t>(box.xmax - box.xmin + 1) * (box.ymax - box.ymin + 1);
        // A cell map rather than a sum of areas, so that a cell shared by several hidden atoms
        // counts once.
        GANDE_EMPTY_CELL_MAP taken(nx, ny);
        for (KRB_ATOM_NODE* atom : *hide) {
            atom->set_flags(GANDE_EMPTY_HIDDEN_FLAG);
            const BOXAL_LOCATION_CONSTRAINT& loc = design->get_atom_location_constraint(atom->get_id());
            if (!loc.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
                GANDE_INTERNAL_ERROR("loc.has_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)", THRESHOLDS_SOURCE);
            const BOXAL_FLOATING_CONSTRAINT floating = loc.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
            // A hidden atom that floats in a reserved region takes no cells in this count.
            if (!floating.is_empty() && env->get_burin_region_list()->is_reserved(floating.region_id)) continue;
            const BOXAL_LOCKED_CONSTRAINT& locked = loc.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET);
            if (locked.is_empty()) GANDE_INTERNAL_ERROR("lloc.has_constraint()", THRESHOLDS_SOURCE);
            EMPTY_BOX area = locked.is_specified_exactly()
                                 ? EMPTY_BOX{locked.get_x(), locked.get_y(), locked.get_x(), locked.get_y()}
                                 : EMPTY_BOX{locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax()};
            // Clipping to the box keeps the count within range. An area beside the box comes out
            // inverted: (7,2)-(8,3) against (3,2)-(5,4) runs from x 7 to x 5 and marks nothing.
            area = EMPTY_BOX{std::max(area.xmin, box.xmin), std::max(area.ymin, box.ymin),
                             std::min(area.xmax, box.xmax), std::min(area.ymax, box.ymax)};
            if (!debug) {
                taken.mark(area.xmin, area.ymin, area.xmax, area.ymax);
                continue;
            }
            // Marks cell by cell only so that each message shows the running count; the total is
            // the same as with one call for the area.
            for (int x = area.xmin; x <= area.xmax; ++x)
                for (int y = area.ymin; y <= area.ymax; ++y) {
                    taken.mark(x, y, x, y);
                    gande_debug_printf("Hide node %d locked to (%d,%d)-(%d,%d) in keep box (%d,%d)-(%d,%d): %d",
                                       atom->get_id(), area.xmin, area.ymin, area.xmax, area.ymax, box.xmin,
                                       box.ymin, box.xmax, box.ymax, static_cast<int>(taken.get_num_marked()));
                }
        }
        unavailable = taken.get_num_marked();
        if (unavailable > range) GANDE_INTERNAL_ERROR("num_unavail <= unfloorplanned_range", THRESHOLDS_SOURCE);
    }

    // 5. Unfloorplanned share; 6. fullness.
    const int unfloorplanned = range > 0 ? static_cast<int>(unavailable * 100 / range) : 0;
    // With the fallback limit of 100 this passes, because the taken cells never exceed the range.
    const bool unfloorplanned_pass =
        gande_empty_threshold_test(record, unfloorplanned, GANDE_EMPTY_THRESHOLDS::UNFLOORPLANNED);
    const std::int64_t free_cells = range - unavailable;
    // Uses the share stored by the initial test: 30 percent with 5 free cells gives 3000 / 250, or
    // 12. With no free cell the result is 0, which avoids dividing by zero.
    const int fullness =
        free_cells > 0 ? static_cast<int>(static_cast<std::int64_t>(record.initial_keep_percentage) * 100 / (free_cells * 50))
                       : 0;
    const bool fullness_pass = gande_empty_threshold_test(record, fullness, GANDE_EMPTY_THRESHOLDS::FULLNESS);

    // 7. The regression statistics.
    if (HEP_TB2_WUD_INFO* info = HEP_TB2_WUD_INFO::get_instance()) {
        // Slots do not follow the order of calculation: fullness goes to 2 and the unfloorplanned
        // share to 3.
        info->set_int_data(0, record.initial_keep_percentage);
        info->set_int_data(1, keep);
        info->set_int_data(3, unfloorplanned);
        info->set_int_data(2, fullness);
    }
    return final_pass && unfloorplanned_pass && fullness_pass;
}
