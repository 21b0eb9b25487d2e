// Delay-chain settings on atoms: reading and writing a chain, the users'
// assignments, the range and use checks with their messages, and the
// orientation of a pin's pad.
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* DCS_SOURCE = "fitter/holma/holma_delay_chain_op";
// Constraint source of the users' hard location constraints.
constexpr int DCS_USER_HARD_SOURCE = 7;
// A location index with all bits set marks an atom that is not placed yet; pad_side compares
// against it before it looks for a pad.
constexpr unsigned DCS_NO_LOCATION = 0xFFFFFFFFu;

// The location index serves as the global pad id, so the caller must first rule out
// DCS_NO_LOCATION. The result is null when there is no current device or the device has no pad
// info, and both side tests below read a null pad as "not on this side".
const DEV_PAD* pad_of_placed_atom(const KRB_ATOM_NODE* atom)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    return pads != nullptr ? pads->get_pad_by_global_id(atom->get_location_index()) : nullptr;
}

// Gives an empty string for a null atom or one without an instance name, so the message code can
// pass the result on unchecked.
std::string dcs_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

bool pad_is_horizontal(const DEV_PAD* pad)
{
    if (pad == nullptr) return false;
    // Each datum is tested for presence before it is read, so a pad that lacks the left or right
    // datum counts as not being on that side.
    return (pad->is_valid_bool_enum(DEV_PAD_BOOL_LEFT) && pad->get_bool_data(DEV_PAD_BOOL_LEFT)) ||
           (pad->is_valid_bool_enum(DEV_PAD_BOOL_RIGHT) && pad->get_bool_data(DEV_PAD_BOOL_RIGHT));
}

// A vertical pad has its top or bottom datum; the value is not read.
bool pad_is_vertical(const DEV_PAD* pad)
{
    return pad != nullptr && (pad->is_valid_bool_enum(DEV_PAD_BOOL_TOP) || pad->is_valid_bool_enum(DEV_PAD_BOOL_BOTTOM));
}

} // namespace

// ---- pad orientation -------------------------------------------------------------------

// A placed atom is asked about its pad; an unplaced one about the pad of an
// exact user lock, or whether an inexact lock touches the device's edge
// (left or right for horizontal, bottom or top for vertical).
bool HOLMA_DELAY_CHAIN_OP::pad_side(const KRB_ATOM_NODE* atom, bool horizontal) const
{
    // Both helpers have the same signature, so the choice is made once and the placed and the
    // exactly locked case share it.
    auto side = horizontal ? pad_is_horizontal : pad_is_vertical;
    if (atom->get_location_index() != DCS_NO_LOCATION) return side(pad_of_placed_atom(atom));
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) return false;
    const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
    // Without a placement or a hard user lock nothing is known about the pad, so the answer is
    // false for both directions. A false from is_horizontal_pad therefore does not imply that the
    // pad is vertical.
    if (!constraint.has_locked_constraint(DCS_USER_HARD_SOURCE)) return false;
    const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(DCS_USER_HARD_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();
    if (locked.is_specified_exactly())
        return side(device->get_pad_from_location(locked.get_x(), locked.get_y(), locked.get_sub_location()));
    // An inexact lock is a rectangle in zero-based coordinates, hence the size minus one. With nx
    // = 100, a region with xmin 0 or xmax 99 counts as horizontal. A region touching a corner
    // answers true to both questions.
    if (horizontal) return locked.get_xmin() == 0 || locked.get_xmax() == device->get_nx() - 1;
    return locked.get_ymin() == 0 || locked.get_ymax() == device->get_ny() - 1;
}

bool HOLMA_DELAY_CHAIN_OP::is_horizontal_pad(const KRB_ATOM_NODE* atom) const { return pad_side(atom, true); }
bool HOLMA_DELAY_CHAIN_OP::is_vertical_pad(const KRB_ATOM_NODE* atom) const { return pad_side(atom, false); }

// ---- reading and writing settings --------------------------------------------------------

unsigned HOLMA_DELAY_CHAIN_OP::get_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind)
{
    if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind))
        return m_vosk_delay_chain_util->get_delay_chain_setting_for_time_data(
            atom, VOSK_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(kind));
    // Just the pad-to-input-register chain can be composite, and it is decoded from its elements
    // when the utility exists and the chain is used on this atom. An unused one falls back to the
    // single stored value, which is what validate_chain_to_others compares with zero.
    if (kind != LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY || m_pad_to_reg_util == nullptr ||
        !is_delay_chain_used(kind, atom))
        return m_vosk_delay_chain_util->get_delay_chain_unit_value_on_atom(atom, kind);
    std::vector<unsigned> elements;
    for (LOF_UINT_DATA_ENUM element : m_pad_to_reg_util->get_descriptor()) {
        std::uint32_t value = 0;
        // An element that cannot be read counts as 0 and is still pushed, because the utility is
        // given the values in descriptor order and a gap would shift the later ones.
        if (m_lof_interface == nullptr || !m_lof_interface->get_uint_data(atom, element, &value)) value = 0;
        elements.push_back(value);
    }
    // Orientation takes part in the decoding. set_delay_chain passes the same orientation and
    // flags when it encodes, and the two calls must stay matched for a written value to read back
    // as the same user setting.
    return m_pad_to_reg_util->get_user_setting(elements, is_horizontal_pad(atom), false, false);
}

// Writes one user-level value. A composite pad-to-input-register chain is expanded into its
// element settings and each is stored on its own; the other kinds go straight to the utility, as a
// time value or an unsigned one. Unlike the read, the composite path does not ask whether the
// chain is used.
bool HOLMA_DELAY_CHAIN_OP::set_delay_chain(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value)
{
    if (kind != LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY || m_pad_to_reg_util == nullptr) {
        if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind))
            return m_vosk_delay_chain_util->set_delay_chain_time_value_on_atom(
                atom, VOSK_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(kind), value);
        return m_vosk_delay_chain_util->set_delay_chain_uint_value_on_atom(atom, kind, static_cast<unsigned>(value));
    }
    const std::vector<unsigned> settings =
        m_pad_to_reg_util->get_setting(static_cast<unsigned>(value), is_horizontal_pad(atom), false, false);
    const std::vector<LOF_UINT_DATA_ENUM>& elements = m_pad_to_reg_util->get_descriptor();
    bool result = true;
    // Settings and descriptor entries are matched by position, and the shorter list ends the loop.
    for (std::size_t i = 0; i < elements.size() && i < settings.size(); ++i) {
        // A negative mark means the element has no user-set flag; user_set then stays false and
        // the element is written.
        const int mark = HEP_ATOM_IO::get_delay_chain_lof_bool_enum(elements[i]);
        bool user_set = false;
        if (mark >= 0 && m_lof_interface != nullptr)
            m_lof_interface->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(mark), &user_set);
        // An element the user has set keeps its value, so expanding the composite does not
        // overwrite it. The write stands to the left of the && so that later elements are still
        // written after one has failed.
        if (!user_set)
            result = m_vosk_delay_chain_util->set_delay_chain_uint_value_on_atom(atom, elements[i], settings[i]) && result;
    }
    return result;
}

// Splits one combined value over a chain and its paired finer chain, like a two-digit number whose
// low digit runs from 0 to the paired chain's maximum. With a maximum of 7 the base is 8, so 29
// becomes coarse 3 and fine 5, since 3 * 8 + 5 = 29.
bool HOLMA_DELAY_CHAIN_OP::set_best_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value)
{
    const LOF_UINT_DATA_ENUM paired = m_hep_delay_chain_util->get_paired_delay_chain_type(kind);
    unsigned coarse = value;
    unsigned fine = 0;
    if (paired != LOF_UINT_DATA_INVALID) {
        const unsigned f = m_vosk_delay_chain_util->get_max_delay_chain_setting(paired);
        // A paired chain with maximum 0 can take no share, so the whole value stays coarse and
        // fine remains 0.
        if (f != 0) {
            coarse = value / (f + 1);
            fine = value % (f + 1);
        }
    }
    // The two pad-to-core kinds are stored directly through the LOF interface and do not pass
    // through set_delay_chain.
    if (kind == LOF_UINT_PAD_TO_CORE_0_DELAY || kind == LOF_UINT_PAD_TO_CORE_1_DELAY) {
        if (m_lof_interface != nullptr) m_lof_interface->set_uint_data(atom, kind, coarse);
        return true;
    }
    // The coarse part goes first, and its failure leaves the paired chain untouched. If the fine
    // part fails, the coarse one has already been written and is not rolled back.
    if (!set_delay_chain(atom, kind, static_cast<int>(coarse))) return false;
    if (paired != LOF_UINT_DATA_INVALID) return set_delay_chain(atom, paired, static_cast<int>(fine));
    return true;
}

unsigned HOLMA_DELAY_CHAIN_OP::get_default_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind)
{
    // The pad is passed on just for an exact hard user lock; otherwise it stays null. The
    // orientation argument comes from pad_side, which also takes an actual placement into account.
    const DEV_PAD* pad = nullptr;
    if (GANDE_DESIGN* design = m_env->get_design()) {
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
        if (constraint.has_locked_constraint(DCS_USER_HARD_SOURCE)) {
            const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(DCS_USER_HARD_SOURCE);
            if (locked.is_specified_exactly() && m_env->get_device() != nullptr)
                pad = m_env->get_device()->get_pad_from_location(locked.get_x(), locked.get_y(), locked.get_sub_location());
        }
    }
    return m_hep_delay_chain_util->get_default_setting(atom, kind, pad, 0, 0, is_horizontal_pad(atom));
}

// Tells whether a kind can exist on this sort of atom at all, which is a wider question than
// is_delay_chain_used. Ordinary kinds need a pin. PLL kinds need the automatic PLL chain support,
// then an output counter for the phase shift or a fractional PLL for the rest.
bool HOLMA_DELAY_CHAIN_OP::is_valid_atom_delay_chain_pair(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const
{
    if (!VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind)) return atom->is_pin();
    if (!m_pll_auto_delay_chain_support) return false;
    if (kind == LOF_UINT_PLL_PHASE_SHIFT) return is_pll_output_counter(atom);
    return is_fractional_pll(atom);
}

// Kinds 414 to 449 as settled; the older kinds go to the I/O utility's
// used-chain query too (the pin's input or output side, see HEP_ATOM_IO).
bool HOLMA_DELAY_CHAIN_OP::is_delay_chain_used(LOF_UINT_DATA_ENUM kind, const KRB_ATOM_NODE* atom) const
{
    if (kind >= 414 && kind <= 417) return is_fractional_pll(atom) && m_pll_auto_delay_chain_support;
    if (kind == 418) return is_pll_output_counter(atom) && m_pll_auto_delay_chain_support;
    if (kind == 430 || kind == 431 || (kind >= 446 && kind <= 449))
        return m_hep_atom_io_util != nullptr && m_hep_atom_io_util->is_delay_chain_used(atom, kind);
    // This must stay below the accepted kinds. What is left of 414 to 449, such as 425, is
    // reported as an internal error, while kinds outside that range go on to the query below.
    if (kind >= 414 && kind <= 449) HOLMA_INTERNAL_ERROR("Unknown Delay Chain", DCS_SOURCE);
    return m_hep_atom_io_util != nullptr && m_hep_atom_io_util->is_delay_chain_used(atom, kind);
}

void HOLMA_DELAY_CHAIN_OP::set_user_set_mark(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, bool on)
{
    const int mark = HEP_ATOM_IO::get_delay_chain_lof_bool_enum(kind);
    if (mark >= 0 && m_lof_interface != nullptr)
        m_lof_interface->set_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(mark), on);
}

// ---- user assignments and checks --------------------------------------------------------

bool HOLMA_DELAY_CHAIN_OP::read_user_setting(bool issue_warnings)
{
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("atom_netlist != 0", DCS_SOURCE);
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_pin()) continue;
        const KRB_ATOM_OTERM* oterm =
            atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(atom->is_io_pad() ? 116 : 7));
        // A pad of this netlist model drives its buffer from its first
        // output, whatever port type that has.
        if (oterm == nullptr) oterm = atom->get_preferred_oterm();
        if (oterm == nullptr) HOLMA_INTERNAL_ERROR("wob_oterm != 0", DCS_SOURCE);
        const ZAL_INSTANCE_NAME* iname = oterm->get_instance_name();
        if (iname == nullptr) iname = atom->get_instance_name();
        if (iname == nullptr) HOLMA_INTERNAL_ERROR("iname != 0", DCS_SOURCE);
        if (!delay_chain_op_allowed(atom)) continue;
        for (LOF_UINT_DATA_ENUM kind : m_supported_user_chain_types) {
            // The default stands until an assignment replaces it. A kind with no variable, or with
            // one that is neither boolean nor integer, leaves assignment null and so takes the
            // default path below.
            unsigned value = get_default_setting(atom, kind);
            const int variable = HEP_ATOM_IO::get_delay_chain_wob_variable(kind);
            const int value_type = variable >= 0 ? wob_get_value_type(variable) : -1;
            ZAL_ASSIGNMENT* assignment = nullptr;
            if (value_type == WOB_VALUE_TYPE_BOOL) {
                if (const auto* option = ZAL_DERIVED_OPTION<1, 0>::get_single_option(iname, variable, true)) {
                    value = option->get_value() ? 1u : 0u;
                    assignment = option->get_assignment();
                }
            } else if (value_type == WOB_VALUE_TYPE_INT) {
                if (const auto* option = ZAL_DERIVED_OPTION<4, 0>::get_single_option(iname, variable, true)) {
                    const int v = option->get_value();
                    // A negative setting reads as the largest unsigned one:
                    // out of every range.
                    value = static_cast<unsigned>(v);
                    assignment = option->get_assignment();
                }
            }
            if (assignment != nullptr) {
                // With error_mode false this call returns true even for an out-of-range value,
                // which it replaces by the default, so the assignment gets its flag in that case
                // as well.
                if (validate_single_delay_chain_assignment(atom, kind, value, true, false, issue_warnings))
                    assignment->set_flag(14);
            } else if (is_delay_chain_used(kind, atom)) {
                // Defaults are written just to chains in use, whereas a user's value is written
                // regardless. A nonzero value on an unused chain is then found by
                // validate_chain_to_others.
                set_delay_chain(atom, kind, static_cast<int>(value));
            }
        }
        m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
    }
    return true;
}

// Range check for one value, with zero to the chain's maximum accepted. In error mode a value that
// is too large gives false and changes nothing. Otherwise it is replaced by the default, the
// user-set mark is cleared and the result is true. A value in range is written just when apply is
// set, so callers checking a stored value pass false.
bool HOLMA_DELAY_CHAIN_OP::validate_single_delay_chain_assignment(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind,
                                                                  unsigned value, bool apply, bool error_mode,
                                                                  bool issue_message)
{
    const unsigned largest = m_vosk_delay_chain_util->get_max_delay_chain_setting(kind);
    if (value > largest) {
        if (error_mode) {
            if (issue_message) issue_delay_value_error_message(kind, value, atom);
            return false;
        }
        if (issue_message) issue_delay_value_warning_message(kind, value, atom);
        // The mark is cleared before the write because set_delay_chain skips marked elements; a
        // composite that lists this kind among its elements would otherwise keep the bad value.
        // The branch below writes first and marks afterwards for the same reason.
        set_user_set_mark(atom, kind, false);
        set_delay_chain(atom, kind, static_cast<int>(get_default_setting(atom, kind)));
        return true;
    }
    if (apply) {
        set_delay_chain(atom, kind, static_cast<int>(value));
        set_user_set_mark(atom, kind, true);
    }
    return true;
}

// The range check repairs out-of-range values on every atom, those the rule
// gate protects included.
bool HOLMA_DELAY_CHAIN_OP::validate_chain_to_itself(bool error_mode)
{
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design != NULL", DCS_SOURCE);
    bool ok = true;
    const int max_id = design->get_max_atom_id(false);
    // The maximum id is itself a valid id, hence the inclusive bound, and ids without an atom are
    // skipped.
    for (int id = 0; id <= max_id; ++id) {
        KRB_ATOM_NODE* atom = design->get_krb_atom_node(id);
        if (atom == nullptr) continue;
        for (LOF_UINT_DATA_ENUM kind : m_supported_chain_types) {
            if (!is_valid_atom_delay_chain_pair(atom, kind)) continue;
            if (kind == LOF_UINT_PLL_PHASE_SHIFT) continue;
            // The stored value is checked against its own range, and apply is false because it is
            // already on the atom. In error mode the loop carries on after a failure, so one run
            // reports all the bad values; in warning mode values are repaired and the result stays
            // true.
            if (!validate_single_delay_chain_assignment(atom, kind, get_delay_chain_setting(atom, kind), false,
                                                        error_mode, true))
                ok = false;
        }
    }
    return ok;
}

// Looks for nonzero settings on chains the atom does not use. Unlike the range check it respects
// delay_chain_op_allowed. In error mode it finishes the kinds of the first failing atom and then
// stops; in warning mode it resets such settings to zero and returns true.
bool HOLMA_DELAY_CHAIN_OP::validate_chain_to_others(bool error_mode)
{
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) HOLMA_INTERNAL_ERROR("design != NULL", DCS_SOURCE);
    bool failed = false;
    const int max_id = design->get_max_atom_id(false);
    for (int id = 0; id <= max_id && !failed; ++id) {
        KRB_ATOM_NODE* atom = design->get_krb_atom_node(id);
        if (atom == nullptr || !delay_chain_op_allowed(atom)) continue;
        for (LOF_UINT_DATA_ENUM kind : m_supported_chain_types) {
            if (!is_valid_atom_delay_chain_pair(atom, kind)) continue;
            if (get_delay_chain_setting(atom, kind) == 0 || is_delay_chain_used(kind, atom)) continue;
            if (error_mode) {
                issue_delay_type_error_message(kind, atom);
                failed = true;
            } else {
                // The message reads the current setting from the atom, so it has to be issued
                // before the setting is overwritten with zero.
                issue_delay_type_warning_message(kind, atom);
                set_user_set_mark(atom, kind, false);
                set_delay_chain(atom, kind, 0);
            }
        }
    }
    return !failed;
}

// Both checks run in error mode, which reports but writes no settings. The use check is reached
// just when all ranges are good.
bool HOLMA_DELAY_CHAIN_OP::do_netlist_flow_legality_check()
{
    return validate_chain_to_itself(true) && validate_chain_to_others(true);
}

// ---- messages -------------------------------------------------------------------------

void HOLMA_DELAY_CHAIN_OP::issue_delay_type_error_message(LOF_UINT_DATA_ENUM kind, KRB_ATOM_NODE* atom)
{
    MSG_POST* msg = holma_msg_delay_chain_not_used(holma_delay_chain_type_name(kind),
                                                   static_cast<int>(get_delay_chain_setting(atom, kind)),
                                                   dcs_short_name(atom));
    m_msgr->add_msg(msg, atom, nullptr);
}

void HOLMA_DELAY_CHAIN_OP::issue_delay_type_warning_message(LOF_UINT_DATA_ENUM kind, KRB_ATOM_NODE* atom)
{
    MSG_POST* msg = holma_msg_delay_chain_not_used_set_to_zero(
        holma_delay_chain_type_name(kind), static_cast<int>(get_delay_chain_setting(atom, kind)), dcs_short_name(atom), 0);
    if (msg != nullptr) m_msgr->add_msg(msg, atom, nullptr);
}

void HOLMA_DELAY_CHAIN_OP::issue_delay_value_error_message(LOF_UINT_DATA_ENUM kind, unsigned value,
                                                           KRB_ATOM_NODE* atom)
{
    // The cast back to int lets a negative user setting appear as it was typed: -1 was held as
    // 4294967295 and is shown as -1 again.
    MSG_POST* msg = holma_msg_invalid_delay_chain_value(
        holma_delay_chain_type_name(kind), dcs_short_name(atom), static_cast<int>(value), 0,
        static_cast<int>(m_vosk_delay_chain_util->get_max_delay_chain_setting(kind)));
    m_msgr->add_msg(msg, atom, nullptr);
}

void HOLMA_DELAY_CHAIN_OP::issue_delay_value_warning_message(LOF_UINT_DATA_ENUM kind, unsigned value,
                                                             KRB_ATOM_NODE* atom)
{
    // The default is obtained by the same call that validate_single_delay_chain_assignment makes
    // for its repair, so the value in the message is the one requested for the chain.
    MSG_POST* msg = holma_msg_changed_invalid_delay_chain_value_to_default(
        holma_delay_chain_type_name(kind), dcs_short_name(atom), static_cast<int>(value), 0,
        static_cast<int>(m_vosk_delay_chain_util->get_max_delay_chain_setting(kind)),
        static_cast<int>(get_default_setting(atom, kind)));
    if (msg != nullptr) m_msgr->add_msg(msg, atom, nullptr);
}
