/*
 * Verifies after placement that the LUTRAM cells sharing a LAB agree on the signals they have to
 * share. The placed BLE atoms are gathered and sorted by location, then cut into LABs wherever x
 * or y changes, and a LAB goes on to the detailed checks only if it holds a LUTRAM cell. Within a
 * LAB, each LUTRAM cell is compared with the one before it, and the atoms are also grouped by ALM
 * to test which positions are occupied. The clock and enable slots are members that collect
 * signals over one LAB, so they are freed at the start of each. A broken rule is an internal
 * error, so a normal return means that no tested rule failed.
 */
#include "fitter/gande/gande_working_placement.h"
#include "fitter/gande/gande_check_lutram_legality_op.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* GANDE_CHECK_LUTRAM_LEGALITY_OP_SOURCE = "fitter/gande/gande_check_lutram_legality_op";
// Has to differ from UNCONNECTED_SIGNAL and from every atom id, because an unconnected signal
// takes up a slot just as a real one does.
constexpr int FREE_SLOT = -2;
constexpr int UNCONNECTED_SIGNAL = -1;
// Sub-locations per ALM. For z = 15 the ALM is 15 / 6 = 2, its base is 12 and the offset inside it
// is 3.
constexpr int ALM_SIZE = 6;
// ALMs 0 to 4 form one half of the LAB, and those from 5 up form the other.
constexpr int ALMS_PER_HALF = 5;
constexpr int MAX_SHARED_ADDRESS_WIDTH = 5;
// The port numbers are cast to DB_INPUT_PORT_TYPE, so they must keep step with that enumeration.
constexpr int FIRST_ADDRESS_PORT = 109;
constexpr int SECOND_ADDRESS_PORT = 110;
// Inputs on which two LUTRAM cells of a LAB must agree, at index 0. CLOCK_PORT and ENABLE_PORT are
// among them and are assigned to slots as well.
constexpr int SHARED_PORTS[] = {35, 36, 41, 42};
constexpr int CLOCK_PORT = 35;
constexpr int ENABLE_PORT = 41;
constexpr int THIRD_ENABLE_PORT = 43;
constexpr int HALF_MLAB_PORT = 173;
constexpr int ENA2_CHECK_FAMILY = 8;

// Does not return, so code after a failed test may rely on the condition having held.
[[noreturn]] void lutram_fail(const char* condition)
{
    GANDE_INTERNAL_ERROR(condition, GANDE_CHECK_LUTRAM_LEGALITY_OP_SOURCE);
}

// The condition is evaluated before the call, so a pointer needs its own earlier call before
// another condition may read through it.
void lutram_require(bool condition, const char* text)
{
    if (!condition) lutram_fail(text);
}

bool lutram_is_connected(const KRB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

const KRB_ATOM_ITERM* lutram_iterm_of(const KRB_ATOM_NODE* atom, int port_type, int index)
{
    return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type), static_cast<unsigned>(index));
}

// The address width of a LUTRAM cell; 0 when it has none.
int lutram_address_width(const KRB_ATOM_NODE* atom)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int width = 0;
    // A width of 0 gives the pair check no address inputs to compare and lies within the limit for
    // a shared ALM.
    if (lof == nullptr || !lof->get_int_data(atom, LOF_INT_LUTRAM_ADDRESS_WIDTH, &width)) return 0;
    return width;
}

// The signal on an input: the id of the driving atom (-1 without driver)
// and the inversion; -1, not inverted, for a missing or unconnected input.
std::pair<int, bool> secondary_signal(const KRB_ATOM_NODE* atom, int port_type)
{
    const KRB_ATOM_ITERM* iterm = lutram_iterm_of(atom, port_type, 0);
    if (!lutram_is_connected(iterm)) return {UNCONNECTED_SIGNAL, false};
    const KRB_ATOM_OTERM* source = iterm->get_source();
    const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    // A connected input without a driver keeps its inversion. The results (-1, true) and (-1,
    // false) are therefore different signals to the slot assignment.
    return {driver != nullptr ? driver->get_id() : UNCONNECTED_SIGNAL, iterm->is_inverted()};
}

} // namespace

GANDE_CHECK_LUTRAM_LEGALITY_OP::GANDE_CHECK_LUTRAM_LEGALITY_OP(GANDE_ENV* env)
    : m_env(env), m_design(nullptr), m_die_info(nullptr), m_is_utpl_device(false)
{
    lutram_require(m_env != nullptr, "m_env!=0");
    m_design = m_env->get_design();
    lutram_require(m_design != nullptr, "m_design!=0");
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    m_die_info = device != nullptr ? device->get_die_info() : nullptr;
    lutram_require(m_die_info != nullptr, "m_die_info!=0");
    free_secondary_slots();
    // The compile facade is taken from the global current environment, not from the one passed in,
    // so both must exist when the object is made.
    const GANDE_ENV* current = GANDE_ENV::get_env();
    const CMP_FACADE* cmp_facade = current != nullptr ? current->get_cmp() : nullptr;
    lutram_require(cmp_facade != nullptr, "cmp_facade");
    // Decided once here. The flag relaxes the comparison of sources and turns off the slot
    // assignment.
    m_is_utpl_device = HEP_DEV_UTPL_UTIL::is_utpl_device(cmp_facade, true);
}

// FREE_SLOT alone marks a slot as empty; the inversion flag is not read until a signal has been
// stored.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::free_secondary_slots()
{
    for (int i = 0; i < 2; ++i) {
        m_clk_signals[i] = FREE_SLOT;
        m_clk_inverted[i] = false;
    }
    for (int i = 0; i < 3; ++i) {
        m_ena_signals[i] = FREE_SLOT;
        m_ena_inverted[i] = false;
    }
}

bool GANDE_CHECK_LUTRAM_LEGALITY_OP::check()
{
    gande_debug_printf("Checking netlist LUTRAM legality postfit...");
    lutram_require(m_design != nullptr, "m_design!=0");
    GANDE_BLE_LIST list;
    fill_ble_list(list);
    if (!list.empty()) {
        gande_debug_printf("\t\tSorting list of BLEs by location...");
        // The later steps find the borders of LABs and ALMs by comparing neighbours, so an
        // unsorted list would split one LAB into several.
        gande_sort_ble_list(list);
        gande_debug_printf("\t\t...Done sorting.");
        get_ales_from_list_and_check(list);
    }
    gande_debug_printf("Done with postfit netlist LUTRAM legality check.");
    return true;
}

void GANDE_CHECK_LUTRAM_LEGALITY_OP::fill_ble_list(GANDE_BLE_LIST& list)
{
    gande_debug_printf("\t\tBuilding list of %s BLEs...", "placed");
    list.clear();
    const int max_id = m_design->get_max_atom_id(false);
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(id);
        // Pipelining registers in the routing are left out before their placed location is asked
        // for.
        if (atom == nullptr || !gande_is_ble_atom(atom) || gande_is_pipelining_register_in_routing(atom)) continue;
        ATOM_LOC_LUTRAM loc;
        if (get_location_constraint(atom, loc)) list.push_back(loc);
    }
    gande_debug_printf("\t\t...Done. %i such BLEs.", static_cast<int>(list.size()));
}

// Unlike the logic cell checker, which drops such an atom, this treats an unsuitable location as
// an internal error, so the only value returned is true.
bool GANDE_CHECK_LUTRAM_LEGALITY_OP::get_location_constraint(const KRB_ATOM_NODE* atom, ATOM_LOC_LUTRAM& loc)
{
    gande_get_placed_ble_location(m_env, m_die_info, atom, loc, GANDE_CHECK_LUTRAM_LEGALITY_OP_SOURCE);
    const bool result = location_is_legal_for_atom_type_and_mode(atom, loc.x, loc.y, loc.z);
    if (!result) {
        // Printed first because lutram_fail does not return, and its message does not tell which
        // atom was at fault.
        gande_debug_printf(
            "Atom ID %d placed at location (x,y,z) = (%d,%d,%d) which cannot support atom type and mode", loc.atom_id,
            loc.x, loc.y, loc.z);
        lutram_fail("result");
    }
    return true;
}

bool GANDE_CHECK_LUTRAM_LEGALITY_OP::location_is_legal_for_atom_type_and_mode(const KRB_ATOM_NODE* atom, int x, int y,
                                                                              int z)
{
    return gande_ble_location_is_legal(m_env, atom, x, y, z, true, GANDE_CHECK_LUTRAM_LEGALITY_OP_SOURCE);
}

// Returns the number of LABs that held at least one LUTRAM cell. With atoms at (3,4), (3,4) and
// (3,5), the first LAB is closed when the third atom arrives, and the second after the loop.
int GANDE_CHECK_LUTRAM_LEGALITY_OP::get_ales_from_list_and_check(const GANDE_BLE_LIST& list)
{
    gande_debug_printf("\t\t\t\tChecking LUTRAM legality...");
    int mlab_count = 0;
    std::vector<ATOM_LOC_LUTRAM> lab;
    bool has_lutram = false;
    // Ends the current LAB. One without LUTRAM cells is discarded unchecked and uncounted, and an
    // empty one has has_lutram false, so the call is harmless for an empty list too.
    auto finish_lab = [&] {
        if (has_lutram) {
            check_mlab(lab);
            ++mlab_count;
        }
        lab.clear();
        has_lutram = false;
    };
    for (const ATOM_LOC_LUTRAM& loc : list) {
        // Must come before the atom is recorded, or it would count towards the LAB before its own.
        if (!lab.empty() && (lab.front().x != loc.x || lab.front().y != loc.y)) finish_lab();
        const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(loc.atom_id);
        lutram_require(atom != nullptr, "atom!=0");
        has_lutram = has_lutram || atom->is_lutram();
        lab.push_back(loc);
    }
    finish_lab();
    gande_debug_printf("\t\t\t\t...Done - checked %i MLABs.", mlab_count);
    return mlab_count;
}

// Expects the atoms of one LAB with those of each ALM next to each other, as the sort leaves them.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::check_mlab(const std::vector<ATOM_LOC_LUTRAM>& lab)
{
    free_secondary_slots();
    const KRB_ATOM_NODE* comb0 = nullptr;
    const KRB_ATOM_NODE* ff0 = nullptr;
    const KRB_ATOM_NODE* ff1 = nullptr;
    const KRB_ATOM_NODE* comb1 = nullptr;
    int ble_count = 0;
    int previous_base = -1;
    const KRB_ATOM_NODE* previous_lutram = nullptr;
    int previous_lutram_base = 0;
    for (const ATOM_LOC_LUTRAM& loc : lab) {
        const int base = (loc.z / ALM_SIZE) * ALM_SIZE;
        const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(loc.atom_id);
        lutram_require(atom != nullptr, "atom!=0");
        if (atom->is_lutram()) {
            // Comparing neighbours is enough for equal signals: if A matches B and B matches C,
            // then A matches C. This runs before the ALM is judged, and check_ale builds on it.
            if (previous_lutram != nullptr)
                check_lutram_pair(previous_lutram, atom, previous_lutram_base / ALM_SIZE, base / ALM_SIZE);
            previous_lutram = atom;
            previous_lutram_base = base;
        } else {
            // Besides LUTRAM cells, a LAB used as memory may hold only flip-flops in LAB mode.
            lutram_require(atom->is_ff(), "atom->is_ff()");
            lutram_require(atom->get_mode() == DEV_PHYS_IMPL_LAB, "atom->get_mode() == DEV_PHYS_IMPL_LAB");
        }
        // A new base means that the previous ALM is complete. It is judged and its positions
        // cleared before the current atom is stored; -1 marks the first atom, which has no ALM
        // before it.
        if (previous_base != -1 && base != previous_base) {
            lutram_require(ble_count > 0, "ble_count > 0");
            check_ale(comb0, comb1, ff0, ff1);
            comb0 = ff0 = ff1 = comb1 = nullptr;
            ble_count = 0;
        }
        previous_base = base;
        ++ble_count;
        // Offsets 0 and 3 are the two LUT positions, 1 and 2 the register positions between them.
        // A second atom at one of these offsets fails.
        switch (loc.z - base) {
        case 0:
            lutram_require(comb0 == nullptr, "comb0==0");
            comb0 = atom;
            break;
        case 1:
            lutram_require(ff0 == nullptr, "ff0==0");
            ff0 = atom;
            break;
        case 2:
            lutram_require(ff1 == nullptr, "ff1==0");
            ff1 = atom;
            break;
        case 3:
            lutram_require(comb1 == nullptr, "comb1==0");
            comb1 = atom;
            break;
        // Offsets 4 and 5 are not passed to check_ale, so a LAB register there may stand beside
        // LUTRAM cells.
        default: break;
        }
    }
    // The last ALM has no successor to trigger its check in the loop.
    if (ble_count > 0) check_ale(comb0, comb1, ff0, ff1);
}

// Accepts an ALM with neither LUT position used, with one LUTRAM cell, or with two, and no
// register at offset 1 or 2. A cell alone in comb0 may have any address width; comb1, or both
// together, allows at most 5.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::check_ale(const KRB_ATOM_NODE* comb0, const KRB_ATOM_NODE* comb1,
                                               const KRB_ATOM_NODE* ff0, const KRB_ATOM_NODE* ff1) const
{
    lutram_require(ff0 == nullptr && ff1 == nullptr, "ff0 == 0 && ff1 == 0");
    if (comb0 == nullptr && comb1 == nullptr) return;
    if (comb0 == nullptr) {
        lutram_require(comb1->is_lutram(), "comb1->is_lutram()");
        lutram_require(lutram_address_width(comb1) <= MAX_SHARED_ADDRESS_WIDTH, "addr_width <= 5");
        return;
    }
    lutram_require(comb0->is_lutram(), "comb0->is_lutram()");
    if (comb1 == nullptr) return;
    lutram_require(comb1->is_lutram(), "comb1->is_lutram()");
    // One width is enough here, because check_lutram_pair has already required the two cells to
    // have equal widths. A width of 6 passes in comb0 alone but fails once comb1 is occupied.
    lutram_require(lutram_address_width(comb0) <= MAX_SHARED_ADDRESS_WIDTH, "addr_width <= 5");
}

// The cells are neighbours in the sorted order, not necessarily in the same ALM; alm1 and alm2 are
// their ALM numbers within the LAB.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::check_lutram_pair(const KRB_ATOM_NODE* atom1, const KRB_ATOM_NODE* atom2, int alm1,
                                                       int alm2)
{
    lutram_require(atom1 != nullptr, "atom1");
    lutram_require(atom2 != nullptr, "atom2");
    const int width = lutram_address_width(atom1);
    lutram_require(width == lutram_address_width(atom2), "addr_width1 == addr_width2");
    // Both address ports are compared bit by bit: a width of 5 gives ten pairs of inputs.
    for (int port : {FIRST_ADDRESS_PORT, SECOND_ADDRESS_PORT})
        for (int i = 0; i < width; ++i) check_iterm_pair(lutram_iterm_of(atom1, port, i), lutram_iterm_of(atom2, port, i));
    for (int port : SHARED_PORTS) check_iterm_pair(lutram_iterm_of(atom1, port, 0), lutram_iterm_of(atom2, port, 0));
    const int base_family = m_env->get_base_family_code();
    // The third enable is compared only for these base family codes.
    if (base_family == 15 || base_family == 47)
        check_iterm_pair(lutram_iterm_of(atom1, THIRD_ENABLE_PORT, 0), lutram_iterm_of(atom2, THIRD_ENABLE_PORT, 0));
    // The slots keep their contents from pair to pair, so the limits on distinct clocks and
    // enables apply to the LAB as a whole.
    if (!m_is_utpl_device) check_lutram_secondary(atom1);
    // Agreement on HALF_MLAB_PORT is needed only within a half: ALMs 3 and 4 are compared, 4 and 5
    // are not.
    const bool same_half = (alm1 < ALMS_PER_HALF && alm2 < ALMS_PER_HALF) ||
                           (alm1 >= ALMS_PER_HALF && alm2 >= ALMS_PER_HALF);
    if (same_half) check_iterm_pair(lutram_iterm_of(atom1, HALF_MLAB_PORT, 0), lutram_iterm_of(atom2, HALF_MLAB_PORT, 0));
}

// Two unconnected inputs agree, while one connected and one unconnected fail, with the message
// naming the unconnected one.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::check_iterm_pair(const KRB_ATOM_ITERM* iterm1, const KRB_ATOM_ITERM* iterm2) const
{
    const bool connected1 = lutram_is_connected(iterm1);
    const bool connected2 = lutram_is_connected(iterm2);
    if (!connected1 && !connected2) return;
    if (connected1 && !connected2) lutram_fail("krb_is_connected (iterm2)");
    if (!connected1) lutram_fail("krb_is_connected (iterm1)");
    const KRB_ATOM_OTERM* source1 = iterm1->get_source();
    const KRB_ATOM_OTERM* source2 = iterm2->get_source();
    // On a UTPL device, a marked register driving either input ends the comparison, so neither
    // source nor inversion has to match. Connectivity has already been tested by then.
    if (m_is_utpl_device && source1 != nullptr && source2 != nullptr &&
        (HEP_ATOM_UTIL::is_utpl_marked_reg(source1->get_node()) || HEP_ATOM_UTIL::is_utpl_marked_reg(source2->get_node())))
        return;
    // Compares output terminals, not atoms, so two different outputs of one atom do not match.
    lutram_require(source1 == source2, "iterm1->get_source() == iterm2->get_source()");
    lutram_require(iterm1->is_inverted() == iterm2->is_inverted(), "iterm1->is_inverted() == iterm2->is_inverted()");
}

void GANDE_CHECK_LUTRAM_LEGALITY_OP::check_lutram_secondary(const KRB_ATOM_NODE* atom)
{
    lutram_require(atom != nullptr, "atom");
    const auto [enable, enable_inverted] = secondary_signal(atom, ENABLE_PORT);
    assign_secondary(enable, enable_inverted, 3, m_ena_signals, m_ena_inverted);
    const auto [clock, clock_inverted] = secondary_signal(atom, CLOCK_PORT);
    assign_secondary(clock, clock_inverted, 2, m_clk_signals, m_clk_inverted);
    // Tests the internal family code, whereas check_lutram_pair selects by the base family code.
    // Here the third enable has to be unconnected or tied to VCC, unless the setting turns the
    // test off.
    if (m_env->get_internal_family_code() == ENA2_CHECK_FAMILY &&
        !cfg_is_on("fitter_disable_ena2_legality_check_for_uj", false)) {
        const KRB_ATOM_ITERM* iterm = lutram_iterm_of(atom, THIRD_ENABLE_PORT, 0);
        lutram_require(!lutram_is_connected(iterm) || iterm->is_vcc(), "!krb_is_connected( iterm ) || iterm->is_vcc()");
    }
}

// A signal counts together with its inversion. With three slots, 7, 7 inverted and 9 fill them
// all; another 9 is found again, but 12 fails. slot_count must equal the length of both arrays.
void GANDE_CHECK_LUTRAM_LEGALITY_OP::assign_secondary(int signal, bool inverted, int slot_count, int* slot_ids,
                                                      bool* slot_inverted) const
{
    for (int i = 0; i < slot_count; ++i) {
        // Slots fill from index 0 without gaps, so the first free one proves that the signal is
        // not held further on.
        if (slot_ids[i] == FREE_SLOT) {
            slot_ids[i] = signal;
            slot_inverted[i] = inverted;
            return;
        }
        if (slot_ids[i] == signal && slot_inverted[i] == inverted) return;
    }
    lutram_fail("done");
}
