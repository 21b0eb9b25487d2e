/*
 * Checks DSP atoms in up to three passes over the atom netlist: a count against the device, a
 * search for two atoms locked to one block, and a walk along each chain. The last two passes get
 * their coordinates from get_x_y_locked_constraint_of_mac, which leaves the caller's atom id alone
 * when the lock is not exact, so an id of -1 means that no location has been seen. Chains are
 * found from their heads: is_dsp_chain_head picks the start and get_next_atom_in_dsp_chain gives
 * each following member. The passes change nothing in the design; their results are messages and a
 * bool.
 */
#include "fitter/gande/gande_mac_location_check.h"

#include "db_hep/hep_mac_unified_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_nep/nep_info.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <memory>
#include <unordered_map>

namespace {

constexpr const char* GANDE_MAC_LOCATION_CHECK_SOURCE = "fitter/gande/gande_mac_location_check";
constexpr std::uint16_t DSP_ELEMENT = 1336;
constexpr int NUM_CHAIN_TYPES = 3;
// The two tables are paired by index: input type 244 belongs to output type 223, for instance.
// is_dsp_chain_head compares the widths of each pair, so an entry added to one table needs its
// partner in the other.
constexpr int INPUT_CHAIN_TYPE[NUM_CHAIN_TYPES] = {2, 244, 543};
constexpr int OUTPUT_CHAIN_TYPE[NUM_CHAIN_TYPES] = {0, 223, 800};
constexpr int COMPLEX_CHAIN_MODE = 8;
constexpr int SHARED_CHAIN_INPUT = 543;
// The shared pair repeats the last entries of the two tables above, so these values have to change
// together.
constexpr int SHARED_CHAIN_OUTPUT = 800;

// Null is accepted, so the result of get_node() can be tested without a check of its own.
bool is_dsp_atom(const KRB_ATOM_NODE* atom) { return atom != nullptr && atom->is_mac(); }

int mac_input_width(const KRB_ATOM_NODE* atom, int port_type)
{
    return NEP_INFO::get_input_port_map_value(atom->get_wysiwyg_type(), port_type, true).size;
}

int mac_output_width(const KRB_ATOM_NODE* atom, int port_type)
{
    return NEP_INFO::get_output_port_map_value(atom->get_wysiwyg_type(), port_type, true).size;
}

// The first non-null answer of VISIT over the chain outputs of ATOM that
// have fan-out (through hierarchy), by chain type and then bit; null when
// there is none.
template <typename VISIT>
KRB_ATOM_NODE* first_over_chain_outputs(const KRB_ATOM_NODE* atom, VISIT visit)
{
    for (int k = 0; k < NUM_CHAIN_TYPES; ++k) {
        // A width of 0 makes the bit loop skip this chain type.
        const int width = mac_output_width(atom, OUTPUT_CHAIN_TYPE[k]);
        for (int bit = 0; bit < width; ++bit) {
            const KRB_ATOM_OTERM* oterm =
                atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(OUTPUT_CHAIN_TYPE[k]), bit);
            // This test lets the visitors use get_first_fanout() without a null check: an output
            // handed to them has at least one fan-out.
            if (oterm == nullptr || oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) < 1) continue;
            // A null answer does not end the search. An output that leads to a non-DSP atom is
            // passed over and the next bit is tried.
            if (KRB_ATOM_NODE* answer = visit(oterm)) return answer;
        }
    }
    return nullptr;
}

const MOLP_PLACE_INFO* mac_current_place_info()
{
    // The steps of this path may each be missing, and the result is then null. The block count
    // goes on without place information, while the overlap and chain checks treat its absence as
    // an internal error.
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_place_info() : nullptr;
}

} // namespace

GANDE_MAC_LOCATION_CHECK::GANDE_MAC_LOCATION_CHECK(GANDE_ENV* env, const char* name)
    : m_env(env), m_name(name != nullptr ? name : ""),
      m_fake_device_count(cfg_get_int_value("gande_fake_mac_device_count", -1)), m_dsp_element(0)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    // The element set here is used for both the block count and the grid lookup, so a new family
    // must be added to this switch before its DSP atoms can be checked.
    switch (m_env->get_base_family_code()) {
    case 15:
    case 25:
    case 45:
    case 47: m_dsp_element = DSP_ELEMENT; break;
    default: GANDE_INTERNAL_ERROR("Unsupported family", GANDE_MAC_LOCATION_CHECK_SOURCE);
    }
}

GANDE_MAC_LOCATION_CHECK::~GANDE_MAC_LOCATION_CHECK()
{
    m_env = nullptr;
    m_fake_device_count = -1;
    m_name.clear();
}

bool GANDE_MAC_LOCATION_CHECK::work(bool check_block_usage)
{
    gande_debug_printf("START Location Check: %s", m_name.c_str());
    // Without the count requested, the run starts at the overlap check. A design that fails the
    // count gets no messages about locations in the same run.
    if (check_block_usage && !check_mac_block_usage()) return false;
    if (!check_for_constraint_overlap()) return false;
    return check_chain_location_constraint_legality();
}

bool GANDE_MAC_LOCATION_CHECK::check_legality(GANDE_ENV* env, const char* name, bool check_block_usage)
{
    GEN_PROFILER bin("GANDE", "MAC Loc Check");
    // The switch is read before the object is made, so with it on even a family that the
    // constructor would refuse passes.
    if (cfg_is_on("gande_mac_location_check_skip", false)) return true;
    GANDE_MAC_LOCATION_CHECK check(env, name);
    return check.work(check_block_usage);
}

bool GANDE_MAC_LOCATION_CHECK::check_mac_block_usage()
{
    // Counts atoms, not blocks. The device side is brought to the same unit below.
    unsigned used = 0;
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (is_dsp_atom(atom)) ++used;
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_BASIC_INFO* dev_info = device != nullptr ? device->get_basic_info() : nullptr;
    if (dev_info == nullptr) GANDE_INTERNAL_ERROR("dev_info != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    // Starts as the atoms per block and becomes the atoms per device. With 2 sub-locations and 100
    // DSP places it goes from 2 to 200.
    int available = 0;
    const DEV_ELEMENT_DESC* desc = dev_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(m_dsp_element));
    // The datum is read only when the element has it and it is not negative. Otherwise the count
    // stays 0, and without a fake count a single DSP atom is already too many.
    if (desc != nullptr && desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_NUM_SUB_LOCATIONS) &&
        desc->get_int_data(DEV_ELEMENT_DESC_INT_NUM_SUB_LOCATIONS) >= 0)
        available = desc->get_int_data(DEV_ELEMENT_DESC_INT_NUM_SUB_LOCATIONS);
    // The datum counts the DSP atoms one block takes; the device holds as
    // many blocks as its die has DSP places.
    if (const MOLP_PLACE_INFO* place_info = mac_current_place_info())
        available *= static_cast<int>(place_info->get_num_element(static_cast<MOLP_ELEMENT>(m_dsp_element)));
    // The fake count replaces the computed one entirely, and 0 is a real value here: then a single
    // DSP atom fails the check.
    if (m_fake_device_count != -1) {
        gande_debug_printf("Fake device count INI is enabled so changing MAC device count from %d to %d", available,
                           m_fake_device_count);
        available = m_fake_device_count;
    }
    gande_debug_printf("Using %d MAC blocks out of %d available", static_cast<int>(used), available);
    // A full device is allowed: with 200 available, 200 atoms pass and 201 fail.
    if (used > static_cast<unsigned>(available)) {
        gande_debug_printf("Error: design uses too many MAC blocks: %d of %d", static_cast<int>(used), available);
        GANDE_MSGR::post_now(m_env, msg_EGANDE_GANDE_MAC_TOO_MANY_MAC_BLOCKS(static_cast<int>(used), available));
        return false;
    }
    return true;
}

bool GANDE_MAC_LOCATION_CHECK::check_for_constraint_overlap()
{
    const MOLP_PLACE_INFO* place_info = mac_current_place_info();
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    bool answer = true;
    // Maps a grid id to the first atom found locked there.
    std::unordered_map<std::uint32_t, const KRB_ATOM_NODE*> first_at;
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!is_dsp_atom(atom)) continue;
        int x = -1;
        int y = -1;
        int id = -1;
        get_x_y_locked_constraint_of_mac(atom, x, y, &id);
        // The id is still -1 when the atom has no exact lock, and such an atom cannot collide
        // here.
        if (id == -1) continue;
        // The sub-location is passed as 0, so the key stands for the place at x and y. Two atoms
        // locked to (10, 5) collide even when their constraints name different sub-locations.
        const std::uint32_t gid = place_info->get_global_id(m_dsp_element, x, y, 0);
        // A location without a DSP block is no block two atoms could share.
        if (gid == MOLP_ILLEGAL_GID) continue;
        // emplace leaves an existing entry alone, so later atoms are compared with the first one.
        // Three atoms on one place give two messages, both naming the first atom.
        auto [at, fresh] = first_at.emplace(gid, atom);
        if (fresh) continue;
        // The constraint passed must be that of the first argument, because the message takes its
        // location text from it.
        print_illegal_mac_overlap(atom, at->second, m_env->get_design()->get_atom_location_constraint(atom->get_id()));
        answer = false;
    }
    return answer;
}

bool GANDE_MAC_LOCATION_CHECK::check_chain_location_constraint_legality()
{
    const MOLP_PLACE_INFO* place_info = mac_current_place_info();
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    const int ny = place_info->get_ny();
    bool answer = true;
    int chain_count = 0;
    int dsp_count = 0;
    // The count is taken before the walk because it bounds the length of a chain in the loop
    // below.
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (is_dsp_atom(atom)) ++dsp_count;
    for (const KRB_ATOM_NODE* head : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!is_dsp_atom(head) || !is_dsp_chain_head(head)) continue;
        ++chain_count;
        // Keeps the id of the last atom with an exact location, the head included. The chain can
        // become illegal only after such a location was seen, so the message below has an atom to
        // name.
        int message_atom = -1;
        int px = -1;
        int ey = -1;
        get_x_y_locked_constraint_of_mac(head, px, ey, &message_atom);
        bool illegal = false;
        // A chain has at most one member per DSP atom; a walk longer than that
        // has come round a loop of chain connections and ends there.
        int position = 0;
        for (const KRB_ATOM_NODE* member = get_next_atom_in_dsp_chain(head); member != nullptr && position < dsp_count;
             member = get_next_atom_in_dsp_chain(member)) {
            ++position;
            int x = -1;
            int y = -1;
            get_x_y_locked_constraint_of_mac(member, x, y, &message_atom);
            // A member at position p needs p rows above it for the atoms before it. With ny 100,
            // the third atom after the head locked to row 97 would put the head in row 100,
            // outside the device.
            if (y != -1 && y + position >= ny) illegal = true;
            // Until a location is known there is nothing to compare with, so the first locked atom
            // of the chain sets the column and the expected row.
            if (px == -1 && ey == -1) {
                px = x;
                ey = y;
            } else {
                // Each member is expected one row below the previous
                // expectation, in the first known column. A member is out of
                // line only when both its column and its row differ: one
                // differing alone passes.
                --ey;
                // With the head at (10, 20), the next member is expected at (10, 19). A lock to
                // (12, 19) or (10, 15) passes, while (12, 15) is illegal.
                if (x != -1 && y != -1 && x != px && y != ey) illegal = true;
                // The expected row also moves down over members without a lock, so a chain can
                // fail through its length alone. From a head in row 2 the next member fits in row
                // 1, and the one after it would need row 0, which is refused.
                if (ey < 1 || ey >= ny) illegal = true;
            }
            // Leaving at the first violation gives one message per chain.
            if (illegal) break;
        }
        if (illegal) {
            print_illegal_chain_message(message_atom);
            answer = false;
        }
    }
    gande_debug_printf("Number of dsp chains checked: %d", chain_count);
    return answer;
}

bool GANDE_MAC_LOCATION_CHECK::is_dsp_chain_head(const KRB_ATOM_NODE* atom) const
{
    // A head takes no chain input from another DSP atom and drives one itself. A DSP atom outside
    // a chain fails the second part, so it is not a head and its location is not examined by the
    // chain check.
    for (int k = 0; k < NUM_CHAIN_TYPES; ++k) {
        const int width = mac_input_width(atom, INPUT_CHAIN_TYPE[k]);
        // Both sides of a chain type must have the same width for this atom type; a mismatch is an
        // internal error.
        if (width != mac_output_width(atom, OUTPUT_CHAIN_TYPE[k]))
            GANDE_INTERNAL_ERROR("chain_bus_size == NEP_INFO::get_output_port_map_value( atom_node->get_wysiwyg_type(), "
                                 "output_chain_type[ichain_type]).size",
                                 GANDE_MAC_LOCATION_CHECK_SOURCE);
        for (int bit = 0; bit < width; ++bit) {
            const KRB_ATOM_ITERM* iterm =
                atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(INPUT_CHAIN_TYPE[k]), bit);
            const KRB_ATOM_OTERM* source =
                iterm != nullptr && iterm->is_connected() ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            // A single chain input bit driven by a DSP atom is enough to make this a later member.
            // Sources of other kinds do not count.
            if (source != nullptr && is_dsp_atom(source->get_node())) return false;
        }
    }
    return first_over_chain_outputs(atom, [](const KRB_ATOM_OTERM* oterm) -> KRB_ATOM_NODE* {
               // Only the first fan-out is looked at, and more than one is tolerated here. The
               // step to the next atom is stricter.
               KRB_ATOM_NODE* node = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL)->get_node();
               return is_dsp_atom(node) ? node : nullptr;
           }) != nullptr;
}

KRB_ATOM_NODE* GANDE_MAC_LOCATION_CHECK::get_next_atom_in_dsp_chain(const KRB_ATOM_NODE* atom) const
{
    // In this mode the shared signal is tried first. When it gives no successor, the atom is
    // treated like one in an ordinary chain.
    if (HEP_MAC_UNIFIED_UTIL::get_basic_mode(atom) == COMPLEX_CHAIN_MODE)
        if (KRB_ATOM_NODE* next = get_next_atom_in_complex_chain_mode(atom)) return next;
    return first_over_chain_outputs(atom, [](const KRB_ATOM_OTERM* oterm) -> KRB_ATOM_NODE* {
        // An ordinary chain output must lead to exactly one place, otherwise the next member would
        // be ambiguous. The test applies to outputs visited before an answer is found.
        if (oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 1)
            GANDE_INTERNAL_ERROR("chain_oterm->get_number_of_fanout() == 1", GANDE_MAC_LOCATION_CHECK_SOURCE);
        KRB_ATOM_NODE* next = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL)->get_node();
        return is_dsp_atom(next) ? next : nullptr;
    });
}

KRB_ATOM_NODE* GANDE_MAC_LOCATION_CHECK::get_next_atom_in_complex_chain_mode(const KRB_ATOM_NODE* atom) const
{
    const int sub_location = HEP_MAC_UNIFIED_UTIL::get_mode_sub_location(atom);
    const KRB_ATOM_OTERM* signal = nullptr;
    // Atoms on the shared signal find each other through its source. An atom with the input term
    // uses the signal that drives it, and an atom without that term uses its own shared output.
    if (const KRB_ATOM_ITERM* iterm =
            atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(SHARED_CHAIN_INPUT), 0))
        signal = iterm->get_source();
    else
        signal = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(SHARED_CHAIN_OUTPUT), 0);
    // With fewer than two fan-outs no other reader shares the signal, and the caller falls back to
    // the ordinary chain outputs.
    if (signal == nullptr || signal->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) < 2) return nullptr;
    for (KRB_ATOM_ITERM* fanout : signal->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        KRB_ATOM_NODE* node = fanout->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("fanout_node", GANDE_MAC_LOCATION_CHECK_SOURCE);
        // The order of the members comes from their sub-locations, not from the order of the
        // fan-outs: an atom with sub-location 1 is followed by the reader with 2.
        if (HEP_MAC_UNIFIED_UTIL::get_mode_sub_location(node) == sub_location + 1) return node;
    }
    return nullptr;
}

void GANDE_MAC_LOCATION_CHECK::get_x_y_locked_constraint_of_mac(const KRB_ATOM_NODE* atom, int& x, int& y,
                                                                 int* atom_id) const
{
    // Both are reset before the tests, so a caller never keeps the coordinates of the atom it
    // asked about before.
    x = -1;
    y = -1;
    const BOXAL_LOCATION_CONSTRAINT& constraint = m_env->get_design()->get_atom_location_constraint(atom->get_id());
    if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) return;
    const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // A lock to a region is treated like no lock, since it names no single block to compare.
    if (!locked.is_specified_exactly()) return;
    x = locked.get_x();
    y = locked.get_y();
    if (atom_id != nullptr) *atom_id = atom->get_id();
}

void GANDE_MAC_LOCATION_CHECK::print_illegal_chain_message(int atom_id) const
{
    // The chain check passes the id of an atom whose exact lock it has just read. A missing id,
    // atom or lock here means that this agreement was broken.
    if (atom_id == -1) GANDE_INTERNAL_ERROR("atom_node_id != -1", GANDE_MAC_LOCATION_CHECK_SOURCE);
    const GANDE_DESIGN* design = m_env->get_design();
    const KRB_ATOM_NODE* atom = design->get_krb_atom_node(atom_id);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    const BOXAL_LOCATION_CONSTRAINT& locked_loc = design->get_atom_location_constraint(atom_id);
    if (!locked_loc.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
        GANDE_INTERNAL_ERROR("locked_loc.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)",
                             GANDE_MAC_LOCATION_CHECK_SOURCE);
    const std::string name = design->get_atom_name(atom_id);
    gande_debug_printf("Error: found an illegal chain constraint on atom %s", name.c_str());
    // The message object is owned here and freed after it has been posted.
    std::unique_ptr<MSG_E> error(msg_EGANDE_GANDE_MAC_RELATIVE_ILLEGAL(
        name, NEP_INFO::get_wysiwyg_string_name(atom->get_wysiwyg_type(), m_env->get_internal_family_code()),
        locked_loc.get_descriptive_location_string()));
    error->post();
}

void GANDE_MAC_LOCATION_CHECK::print_illegal_mac_overlap(const KRB_ATOM_NODE* atom1, const KRB_ATOM_NODE* atom2,
                                                         const BOXAL_LOCATION_CONSTRAINT& constraint1) const
{
    if (atom1 == nullptr || atom2 == nullptr)
        GANDE_INTERNAL_ERROR("atom_node1 != 0 && atom_node2 != 0", GANDE_MAC_LOCATION_CHECK_SOURCE);
    const GANDE_DESIGN* design = m_env->get_design();
    const std::string name1 = design->get_atom_name(atom1->get_id());
    const std::string name2 = design->get_atom_name(atom2->get_id());
    gande_debug_printf("Error: found two MAC blocks are locked to same location: %s and %s", name1.c_str(),
                       name2.c_str());
    // The type name and the location text both describe ATOM1; ATOM2 appears by name only.
    std::unique_ptr<MSG_E> error(msg_EGANDE_GANDE_MAC_DUPLICATE_CONSTRAINTS(
        name1, name2, NEP_INFO::get_wysiwyg_string_name(atom1->get_wysiwyg_type(), m_env->get_internal_family_code()),
        constraint1.get_descriptive_location_string()));
    error->post();
}
