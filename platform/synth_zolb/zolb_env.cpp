/*
 * Simplifies the combinational cells of a netlist in rounds of export_netlist, resynthesize and
 * import_netlist. The export lists the cells that may be touched, resynthesize folds one-input
 * cells into their loads and merges equal cells, and the import hands over what was added, deleted
 * and changed. Replaced cells are only disconnected from their loads and marked in m_gone; they
 * stay in the netlist until the caller removes them, so the passes check m_gone before they touch
 * a cell.
 */
#include "synth_zolb/zolb_env.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "kfm_msg/msg_debug.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace {

constexpr const char* ZOLB_MODULE = "ZOLB";
constexpr int ZOLB_DEBUG_LEVEL = 2;

// A LUT input port's position in the mask; -1 for another port.
int zolb_lut_input(const KRB_ATOM_ITERM* iterm)
{
    const int port = iterm->get_port_type();
    return port >= DB_DATA_A && port <= DB_DATA_F ? port - DB_DATA_A : -1;
}

// The mask with input `input` complemented.
KRB_LUTMASK zolb_invert_input(const KRB_LUTMASK& mask, int input)
{
    // Each row of the result reads the old row with that input's bit flipped. For two inputs, 0x8
    // and input 0, row 2 reads old row 3, which is set, so the result is 0x4. Six inputs give 64
    // rows, hence the 64-bit shift.
    const int rows = 1 << mask.get_num_inputs();
    std::uint64_t value = 0;
    for (int row = 0; row < rows; ++row)
        if (mask.evaluate(static_cast<unsigned>(row ^ (1 << input)))) value |= std::uint64_t(1) << row;
    return KRB_LUTMASK(mask.get_num_inputs(), value);
}

// A cell's inputs as (port, index, source, tie) in terminal order.
using ZOLB_INPUTS = std::vector<std::tuple<int, unsigned, const KRB_ATOM_OTERM*, int>>;

ZOLB_INPUTS zolb_inputs(const KRB_ATOM_NODE* cell)
{
    ZOLB_INPUTS inputs;
    for (const KRB_ATOM_ITERM* iterm : cell->iterms())
        inputs.emplace_back(iterm->get_port_type(), iterm->get_literal_index(), iterm->get_source(),
                            iterm->is_vcc() ? 1 : (iterm->is_gnd() ? 2 : 0) + (iterm->is_inverted() ? 4 : 0));
    // Sorted so that two cells with the same connections compare equal even if their terminals are
    // listed in a different order.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool zolb_is_logic_cell(const KRB_ATOM_NODE* atom) { return atom->is_lcell_comb(); }

} // namespace

bool zolb_debug_is_on()
{
    static const CFG_INI_BOOL s_debug("zolb_debug", false);
    return s_debug.is_on();
}

// The first load is free: at the default of 8 per load, four loads cost 8 * 3 = 24, while one
// load, none or a null terminal costs 0.
int zolb_get_fanout_delay_penalty(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return 0;
    const int per_load = cfg_get_int_value("zolb_fanout_delay_penalty_ps", 8);
    const int loads = oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL);
    return loads > 1 ? per_load * (loads - 1) : 0;
}

ZOLB_ENV::ZOLB_ENV(CMP_FACADE* cmp, KRB_ATOM_NETLIST* netlist, LUZ_ATOM_MOD_UTILITY* amu, DAX_DEM* dem)
    : m_cmp(cmp), m_netlist(netlist), m_amu(amu), m_dem(dem)
{
}

ZOLB_ENV::~ZOLB_ENV() = default;

// Cells in m_gone are left out because they may still sit in the netlist. The merged figure counts
// the cells replaced, so two cells made into one add 2.
void ZOLB_ENV::report_stats(const char* label)
{
    int cells = 0;
    int registers = 0;
    if (m_netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : m_netlist->nodes()) {
            if (zolb_is_logic_cell(atom) && !m_gone.contains(const_cast<KRB_ATOM_NODE*>(atom))) ++cells;
            if (atom->is_ff()) ++registers;
        }
    msg_local_debug(ZOLB_MODULE, ZOLB_DEBUG_LEVEL, "ZOLB stats %s: %d lcells, %d registers, %d merged, %d absorbed",
                    label != nullptr ? label : "", cells, registers, m_num_merged, m_num_absorbed);
}

// Starts a round and drops the cell list of the previous one, whose atoms the caller may have
// removed since. With no netlist m_exported stays false and resynthesize does nothing.
void ZOLB_ENV::export_netlist(MUV_UTILITY* timing, const ZOLB_FIT_INFO_MAP& fit_info)
{
    m_timing = timing;
    m_fit_info = fit_info;
    m_cells.clear();
    m_exported_cells.clear();
    m_exported = m_netlist != nullptr;
    if (!m_exported) return;
    ++m_num_exports;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes())
        if (zolb_is_logic_cell(atom) && !m_gone.contains(atom)) {
            m_cells.push_back(atom);
            m_exported_cells.insert(atom, true);
        }
}

// Cells made by a merge are not in m_exported_cells, so they are left alone until the next export.
// An atom without fit information counts as unrestricted.
bool ZOLB_ENV::may_change(KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr || !m_exported_cells.contains(atom) || m_gone.contains(atom)) return false;
    const auto it = m_fit_info.find(atom);
    return it == m_fit_info.end() || !it->second.restricted;
}

// Keeps the order of first mention and lists an atom once, even when several cells are absorbed
// into it.
void ZOLB_ENV::note(std::vector<KRB_ATOM_NODE*>& list, KRB_ATOM_NODE* atom)
{
    if (std::find(list.begin(), list.end(), atom) == list.end()) list.push_back(atom);
}

// Folds a buffer or inverter into all of its loads or into none. Every check comes before the
// first edit, because a false return tells the caller that nothing was changed.
bool ZOLB_ENV::absorb(KRB_ATOM_NODE* cell)
{
    const KRB_LUTMASK& mask = cell->get_lutmask();
    if (mask.get_num_inputs() != 1 || !may_change(cell)) return false;
    // With one input, 0x1 is high for a low input (inverter) and 0x2 for a high one (buffer); 0x0
    // and 0x3 ignore the input.
    const bool inverter = mask.get_value() == 0x1;
    if (!inverter && mask.get_value() != 0x2) return false; // a constant stays
    KRB_ATOM_ITERM* input = cell->get_input_term_by_type(DB_DATA_A);
    KRB_ATOM_OTERM* source = input != nullptr ? input->get_source() : nullptr;
    if (source == nullptr || input->is_inverted()) return false;
    // Collected up front, since moving a load to the source later takes it out of the fanout being
    // walked.
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_OTERM* oterm : cell->oterms())
        for (KRB_ATOM_ITERM* load : oterm->fanout()) loads.push_back(load);
    if (loads.empty()) return false;
    for (KRB_ATOM_ITERM* load : loads) {
        KRB_ATOM_NODE* atom = load->get_node();
        const int position = zolb_lut_input(load);
        if (atom == cell || !zolb_is_logic_cell(atom) || !may_change(atom) || position < 0 ||
            position >= atom->get_lutmask().get_num_inputs() || load->is_inverted())
            return false;
        // A load that already takes the source on another input keeps the cell.
        for (const KRB_ATOM_ITERM* other : atom->iterms())
            if (other != load && other->get_source() == source) return false;
    }
    for (KRB_ATOM_ITERM* load : loads) {
        KRB_ATOM_NODE* atom = load->get_node();
        // The load now sees the uncomplemented signal, so its mask takes over the inversion; a
        // buffer needs no such change.
        if (inverter) atom->set_sum_lutmask(zolb_invert_input(atom->get_lutmask(), zolb_lut_input(load)), false);
        load->insert_fanin(source);
        note(m_changed, atom);
    }
    m_gone.insert(cell, true);
    note(m_deleted, cell);
    ++m_num_absorbed;
    return true;
}

int ZOLB_ENV::merge_all()
{
    // Cells of one type, mask, inputs and place, in netlist order.
    std::map<std::tuple<int, int, std::uint64_t, ZOLB_INPUTS, float, float>, std::vector<KRB_ATOM_NODE*>> groups;
    // The map is ordered by keys that contain addresses, so walking it could give a different
    // order from run to run. This list keeps the order of first appearance; its pointers stay
    // valid because std::map does not move its elements on insertion.
    std::vector<const std::vector<KRB_ATOM_NODE*>*> order;
    for (KRB_ATOM_NODE* cell : m_cells) {
        if (!may_change(cell) || cell->get_parent_netlist() != m_netlist) continue;
        // Cells without fit information share the place (-1, -1) and can merge with each other;
        // cells at different places fall into different groups.
        float x = -1.0f;
        float y = -1.0f;
        if (const auto it = m_fit_info.find(cell); it != m_fit_info.end()) {
            x = it->second.x;
            y = it->second.y;
        }
        auto& group = groups[std::make_tuple(static_cast<int>(cell->get_atom_type()),
                                             cell->get_lutmask().get_num_inputs(), cell->get_lutmask().get_value(),
                                             zolb_inputs(cell), x, y)];
        if (group.empty()) order.push_back(&group);
        group.push_back(cell);
    }
    int merged = 0;
    for (const std::vector<KRB_ATOM_NODE*>* group : order) {
        if (group->size() < 2) continue;
        KRB_ATOM_NODE* first = group->front();
        std::string name = first->get_string_hpath() + "~resyn";
        // Tries ~resyn, then ~resyn2, ~resyn3 and so on until the name is free.
        for (int n = 2; m_netlist->get_atom(name) != nullptr; ++n)
            name = first->get_string_hpath() + "~resyn" + std::to_string(n);
        KRB_ATOM_NODE* merged_cell = nullptr;
        // A failed copy skips the group before any of its cells is touched.
        if (m_amu == nullptr || !m_amu->duplicate_atom(first, &merged_cell, name) || merged_cell == nullptr) continue;
        // The first cell is replaced like the others: all loads move to the copy, so a group of
        // two gives two deleted cells and one added.
        for (KRB_ATOM_NODE* cell : *group) {
            for (KRB_ATOM_OTERM* oterm : cell->oterms()) {
                KRB_ATOM_OTERM* target =
                    merged_cell->get_output_term_by_type(oterm->get_port_type(), oterm->get_literal_index());
                if (target != nullptr) target->adopt_fanouts(oterm);
            }
            m_gone.insert(cell, true);
            note(m_deleted, cell);
            ++m_num_merged;
        }
        note(m_added, merged_cell);
        ++merged;
    }
    // Counts groups, not cells. Cells that become equal only through these merges were grouped
    // before them and can merge after another export.
    return merged;
}

bool ZOLB_ENV::resynthesize(ZOLB_RESYN_TYPE mode)
{
    if (!m_exported || mode < ZOLB_RESYN_MAP_AREA_RECOVERY || mode > ZOLB_RESYN_TARVEN) return false;
    bool changed = false;
    // If inverter p drives inverter q and comes first in the list, p's absorption turns q's mask
    // from 0x1 into 0x2, and q is then absorbed as a buffer in the same pass.
    for (KRB_ATOM_NODE* cell : m_cells)
        if (absorb(cell)) changed = true;
    // Runs after absorption because that changes masks and sources: cells that differed only by a
    // buffer in front can now be equal.
    if (mode != ZOLB_RESYN_MAP_PURE_TIMING && merge_all() > 0) changed = true;
    if (zolb_debug_is_on())
        msg_local_debug(ZOLB_MODULE, ZOLB_DEBUG_LEVEL, "ZOLB resynthesis mode %d: %s", static_cast<int>(mode),
                        changed ? "new netlist" : "no change");
    // One export allows one resynthesis; the next needs a fresh export.
    m_exported = false;
    return changed;
}

// Appends to the caller's lists without clearing them. m_gone must still be filled while the
// changed cells are sorted out, so it is emptied last.
void ZOLB_ENV::import_netlist(std::vector<KRB_ATOM_NODE*>& added, std::vector<KRB_ATOM_NODE*>& deleted,
                              std::vector<KRB_ATOM_NODE*>& changed)
{
    // A cell changed and then deleted is only deleted.
    for (KRB_ATOM_NODE* atom : m_added) added.push_back(atom);
    for (KRB_ATOM_NODE* atom : m_deleted) deleted.push_back(atom);
    for (KRB_ATOM_NODE* atom : m_changed)
        if (!m_gone.contains(atom)) changed.push_back(atom);
    m_added.clear();
    m_deleted.clear();
    m_changed.clear();
    // The caller removes the deleted cells; their memory may hold new atoms.
    m_gone.clear();
}
