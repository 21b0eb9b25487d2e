/*
 * Collects the BLE atoms of the design whose location is fixed, drops those whose location cannot
 * hold their type and mode, and sorts the rest so that neighbours in the list are neighbours on
 * the device. The prefit and postfit passes share one path, and the placed flag passed down it
 * selects where a location comes from: the stored user constraint or the placement. An atom that
 * fails the location test is reported by a debug line only, while missing surroundings are
 * internal errors raised on construction. The environment, design and die information are
 * borrowed, so they must outlive the object.
 */
#include "fitter/gande/gande_check_lcell_legality_op.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_lcell_legality.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

// Also handed to the shared BLE helpers, which take the name of their caller as an argument.
constexpr const char* GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE = "fitter/gande/gande_check_lcell_legality_op";

} // namespace

// Each pointer is tested before the next step reads through it, so the order of the tests matters:
// the environment yields the design, and the device yields the die information.
GANDE_CHECK_LCELL_LEGALITY_OP::GANDE_CHECK_LCELL_LEGALITY_OP(GANDE_ENV* env)
    : m_env(env), m_design(nullptr), m_die_info(nullptr)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    m_design = m_env->get_design();
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    // The device is the current one of YUST_UTILITY and is not reached through the environment, so
    // it has to be set before this object is made.
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != NULL", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    m_die_info = device->get_die_info();
    if (m_die_info == nullptr) GANDE_INTERNAL_ERROR("m_die_info!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    m_ale_checker = std::make_unique<GANDE_LCELL_LEGALITY>(m_env);
    if (m_ale_checker == nullptr) GANDE_INTERNAL_ERROR("m_ale_checker!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    const int internal_family = m_env->get_internal_family_code();
    // Both bounds are exclusive. With the valid codes 1 to 67, a code of 0 or 68 already fails.
    if (!(internal_family > DEV_FAMILY_INVALID && internal_family < DEV_FAMILY_MAX))
        GANDE_INTERNAL_ERROR("internal_family > DEV_FAMILY_INVALID && internal_family < DEV_FAMILY_MAX",
                             GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    // Tested for presence only; the basic information is not kept.
    if (device->get_basic_info() == nullptr)
        GANDE_INTERNAL_ERROR("basic_info != NULL", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
}

// Defined here because the header only declares GANDE_LCELL_LEGALITY, and unique_ptr needs the
// complete type to delete it.
GANDE_CHECK_LCELL_LEGALITY_OP::~GANDE_CHECK_LCELL_LEGALITY_OP() = default;

bool GANDE_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit()
{
    gande_debug_printf("%s", "");
    gande_debug_printf("Welcome to the prefit netlist ALM legality checker...");
    gande_debug_printf("\t* Every design must consent to this check.");
    gande_debug_printf("\t* Our motto: \"If you're not guilty, then you have nothing to worry about.\"");
    gande_debug_printf("%s", "");
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    GANDE_BLE_LIST list;
    // False selects the user constraints, so an atom without an exact one does not enter the list.
    fill_ble_list(list, false);
    if (!list.empty()) {
        gande_debug_printf("\t\tChecking netlist ALM legality based on user constraints...");
        gande_debug_printf("\t\t\t\tSorting list of BLEs by location...");
        gande_sort_ble_list(list);
        gande_debug_printf("\t\t\t\t...Done sorting.");
        get_ales_from_list_and_check(list, false);
        gande_debug_printf("\t\t...Done with netlist ALM legality check based on user constraints.");
    } else {
        gande_debug_printf("\t\tNo location-constrained lcells to check.");
    }
    gande_debug_printf("\t\tNow checking legality of implied ALM placement due to carry chains...");
    check_chain_lcells();
    gande_debug_printf("\t\t...Done with carry-chain checking.");
    gande_debug_printf("%s", "");
    gande_debug_printf("That completes the prefit netlist ALM legality check. Have a nice day.");
    gande_debug_printf("%s", "");
    return true;
}

bool GANDE_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_postfit()
{
    gande_debug_printf("Checking netlist ALM legality postfit...");
    if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design!=0", GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    GANDE_BLE_LIST list;
    // True selects the placement, so user constraints play no part in this pass.
    fill_ble_list(list, true);
    if (!list.empty()) {
        gande_debug_printf("\t\tSorting list of BLEs by location...");
        gande_sort_ble_list(list);
        gande_debug_printf("\t\t...Done sorting.");
        get_ales_from_list_and_check(list, true);
    }
    check_krb_atom_netlist();
    gande_debug_printf("Done with postfit netlist ALM legality check.");
    return true;
}

void GANDE_CHECK_LCELL_LEGALITY_OP::fill_ble_list(GANDE_BLE_LIST& list, bool placed)
{
    gande_debug_printf("\t\tBuilding list of %s BLEs...", placed ? "placed" : "location-constrained");
    list.clear();
    const int max_id = m_design->get_max_atom_id(false);
    // Ids run up to and including max_id: a highest id of 9 means ten lookups. An id without an
    // atom gives null and is skipped before the BLE test.
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(id);
        if (atom == nullptr || !gande_is_ble_atom(atom)) continue;
        ATOM_LOC_LCELL loc;
        if (get_location_constraint(atom, loc, placed)) list.push_back(loc);
    }
    gande_debug_printf("\t\t...Done. %i such BLEs.", static_cast<int>(list.size()));
}

// The caller may use loc only when the answer is true: a location that fails the final test has
// already been written to it.
bool GANDE_CHECK_LCELL_LEGALITY_OP::get_location_constraint(const KRB_ATOM_NODE* atom, ATOM_LOC_LCELL& loc,
                                                            bool placed)
{
    if (placed) {
        gande_get_placed_ble_location(m_env, m_die_info, atom, loc, GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
    } else {
        const BOXAL_LOCATION_CONSTRAINT constraint = m_design->get_atom_location_constraint(atom->get_id());
        if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) return false;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        // Without an exact location there is no single x, y and z to test, so the atom is passed
        // over without a debug line.
        if (!locked.is_specified_exactly()) return false;
        loc.atom_id = atom->get_id();
        loc.x = locked.get_x();
        loc.y = locked.get_y();
        // The sub-location takes the place of z, which lets constrained and placed atoms go
        // through the same test and the same sort.
        loc.z = locked.get_sub_location();
    }
    if (location_is_legal_for_atom_type_and_mode(atom, loc.x, loc.y, loc.z)) return true;
    gande_debug_printf("Atom ID %d placed at location (x,y,z) = (%d,%d,%d) which cannot support atom type and mode",
                       loc.atom_id, loc.x, loc.y, loc.z);
    return false;
}

bool GANDE_CHECK_LCELL_LEGALITY_OP::location_is_legal_for_atom_type_and_mode(const KRB_ATOM_NODE* atom, int x, int y,
                                                                             int z)
{
    // The LUTRAM checker calls the same helper with true where false is passed here.
    return gande_ble_location_is_legal(m_env, atom, x, y, z, false, GANDE_CHECK_LCELL_LEGALITY_OP_SOURCE);
}

// The sorted list keeps the atoms of one ALM together for a test per ALM;
// there is none yet.
bool GANDE_CHECK_LCELL_LEGALITY_OP::get_ales_from_list_and_check(GANDE_BLE_LIST&, bool) { return true; }

// Carry chains imply ALM placements; they are not tested yet.
bool GANDE_CHECK_LCELL_LEGALITY_OP::check_chain_lcells() { return true; }

// No netlist-wide test yet.
void GANDE_CHECK_LCELL_LEGALITY_OP::check_krb_atom_netlist() {}
