// The I/O module base: the user's I/O standards on the design's pads, the
// default standard, the direction and open-drain rules, and the complement
// pins of differential pins.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_cdr_util.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_luz/luz_atom_mod.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_post.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_chip_voltage_op.h"
#include "periph/pex/pex_io_standard_changer.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph/pex/pex_wob.h"
#include "vlg_kolv/kolv.h"

#include <vector>

namespace {

// Puts an I/O standard on the design's pads and makes the two halves of differential pairs agree.
// Each pass walks the netlist and hands the pads it picks to a per-pad method, which changes a
// standard only through m_io_standard_changer and reads it back through HEP_ATOM_IO. The order
// matters: the default pass takes only pads that still have no standard, so the user's standards
// must be in place first, and the complement pass acts on the standard a pad has by then. User
// errors go to the messenger and turn the result false, while broken preconditions go to the
// internal error report.
constexpr const char* PEX_ASSIGN_SOURCE = "periph/pex/pex_base";

// Evaluates the condition once and reports its source text as the message, so the wording of a
// check is what a maintainer will see in an internal error. The do/while form makes it one
// statement, usable after an unbraced if.
#define PEX_ASSIGN_CHECK(condition)                                                                                 \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_ASSIGN_SOURCE, __LINE__);               \
    } while (0)

// Counts failing pads, not messages: the 20th failing pad is still handled in full, and the pads
// after it are passed over.
constexpr int PEX_ASSIGN_MAX_FAILED_PADS = 20;
constexpr int PEX_ASSIGN_SKIP_BIT = 51;
constexpr int PEX_ASSIGN_PORT_OCT_CONTROL_IN = 392;
constexpr int PEX_ASSIGN_PORT_OCT_CONTROL_OUT = 357;

// Falls back to the decimal number when the standard has no user text, so that a value rejected as
// out of range can still be named in its error message.
std::string pex_assign_standard_text(DEV_IO_STANDARD_ENUM io_standard)
{
    const char* text = kolv_get_user_string(io_standard);
    return text != nullptr ? text : std::to_string(static_cast<int>(io_standard));
}

// The source of the atom's OCT-control input, or null when it does not use
// one.
KRB_ATOM_OTERM* pex_assign_oct_control_source(const KRB_ATOM_NODE* atom)
{
    // Only index 0 is read. connect_oct_control wires all indices of a pin to one block, so the
    // driver of index 0 is enough to identify the block.
    const KRB_ATOM_ITERM* iterm =
        atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_ASSIGN_PORT_OCT_CONTROL_IN), 0);
    return iterm != nullptr ? iterm->get_source() : nullptr;
}

// A pad without a standard: NONE, or never set (0).
bool pex_assign_has_no_standard(const KRB_ATOM_NODE* atom)
{
    const DEV_IO_STANDARD_ENUM s = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
    return s == DEV_IO_STANDARD_NONE || s == DEV_IO_STANDARD_INVALID;
}

} // namespace

bool PEX_BASE::update_netlist_with_project_level_user_assignments(HEP_MSGR* msgr)
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::update_netlist_with_project_level_user_assignments");
    PEX_CHIP_VOLTAGE_OP op(m_cmp, m_chip, m_zud_design, m_zud_device);
    // A check that passed for this compile is not run again; one that
    // failed is, and fails again.
    return op.configuration_voltage_checked() || op.check_configuration_voltage(msgr);
}

bool PEX_BASE::update_netlist_with_atom_level_user_assignments(HEP_MSGR* msgr)
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::update_netlist_with_atom_level_user_assignments");
    return apply_user_io_standards(msgr);
}

bool PEX_BASE::apply_user_io_standards(HEP_MSGR* msgr)
{
    bool result = true;
    int failed = 0;
    // The visitor returns nothing and so can't end the walk. Once the limit is reached, the
    // remaining atoms are still visited but return at once. Below the limit a failing pad doesn't
    // keep later pads from being handled, so one run can report several errors.
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        if (failed >= PEX_ASSIGN_MAX_FAILED_PADS || !atom->is_io_pad()) return;
        // The legality of the bit is asked first, so test_bit is reached only for atoms on which
        // this bit is legal.
        if (atom->bit_is_legal(PEX_ASSIGN_SKIP_BIT) && atom->test_bit(PEX_ASSIGN_SKIP_BIT)) return;
        if (!apply_user_io_standard_to_pad(atom, msgr)) {
            ++failed;
            result = false;
        }
    });
    return result;
}

namespace {

// Without a checker every change counts as allowed.
bool pex_assign_change_allowed(LUZ_ATOM_MOD_MANAGER* checker, const KRB_ATOM_NODE* atom)
{
    return checker == nullptr || checker->atom_mod_allowed(atom, LUZ_ATOM_MOD_OP_LOCATION_ELEMENT, nullptr, nullptr,
                                                           nullptr, false);
}

} // namespace

// Reads the user's standard for the pad, validates it, lets the changer apply it, and then checks
// the result against the pad's direction and open-drain setting. Each stage runs only if the ones
// before it succeeded. A null messenger suppresses the messages but leaves the answer the same.
bool PEX_BASE::apply_user_io_standard_to_pad(KRB_ATOM_NODE* pad, HEP_MSGR* msgr)
{
    PEX_ASSIGN_CHECK(m_io_standard_util != NULL);
    PEX_ASSIGN_CHECK(m_io_standard_changer != NULL);
    DEV_IO_STANDARD_ENUM assigned = DEV_IO_STANDARD_NONE;
    bool ok = PEX_WOB::get_io_standard_assignment_for_atom(pad, assigned, msgr);
    const bool allowed = pex_assign_change_allowed(m_mod_checker, pad);
    const DEV_IO_STANDARD_ENUM current = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    bool follow_up = false;
    if (assigned != DEV_IO_STANDARD_NONE) {
        // The range test comes first, so the feature lookup is never made with a value outside 2
        // to 122. An assigned value of 130, for example, ends in error 11989 without a lookup, and
        // so does a value inside the range that has no default features.
        if (assigned >= 2 && assigned <= 122 && m_io_standard_util->get_default_features(assigned) != nullptr) {
            // A pad that may not be changed is still accepted when the assignment asks for the
            // standard it already has.
            if (!allowed && assigned != current) ok = false;
        } else {
            if (msgr != nullptr)
                msgr->add_msg(pex_make_error(11989, pex_assign_standard_text(assigned), PEX::get_io_name_string(pad)), pad);
            ok = false;
        }
        follow_up = true;
    } else if (!allowed) {
        // With no standard assigned and no change permitted there is nothing to apply, so this
        // also overrides a false answer from reading the assignment.
        ok = true;
    }
    // No standard is handed over here: the last argument is NONE, and the USER_ASSIGNMENT reason
    // tells the changer which case this is. The default and pair paths pass the standard
    // explicitly instead.
    if (ok)
        ok = m_io_standard_changer->change_io_standard_and_legalize(pad, PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, msgr,
                                                                    DEV_IO_STANDARD_NONE);
    if (follow_up && ok) {
        // These checks must follow the change, because the open-drain check reads the pad's
        // present standard rather than the assigned one. They run only for pads with a user
        // standard.
        ok = check_io_standard_direction(pad, assigned, msgr);
        if (ok) ok = check_open_drain_on_differential(pad, msgr);
    }
    return ok;
}

bool PEX_BASE::apply_default_io_standards(HEP_MSGR* msgr)
{
    bool result = true;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        // Stops at the first failure, unlike the user pass with its limit of 20 pads. The test for
        // a missing standard keeps the user's choices untouched and meets the precondition that
        // the per-pad method checks.
        if (!result || !atom->is_io_pad() || !pex_assign_has_no_standard(atom)) return;
        result &= apply_default_io_standard_to_pad(atom, msgr);
    });
    return result;
}

bool PEX_BASE::apply_default_io_standard_to_pad(KRB_ATOM_NODE* atom, HEP_MSGR* msgr)
{
    // The subclass must have chosen a default standard before this pass runs.
    PEX_ASSIGN_CHECK(m_default_io_standard != DEV_IO_STANDARD_NONE);
    if (!pex_assign_has_no_standard(atom))
        MSG_INTERNAL_ERROR::report("HEP_ATOM_IO::get_atom_io_std_using_lof(atom) == DEV_IO_STANDARD_NONE", "PEX",
                                   PEX_ASSIGN_SOURCE, __LINE__);
    // The default may only be given to a pad that has no location yet; a pad with a location index
    // is an internal error here.
    PEX_ASSIGN_CHECK(atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID);
    PEX_ASSIGN_CHECK(m_io_standard_changer != NULL);
    return m_io_standard_changer->change_io_standard_and_legalize(atom, PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD,
                                                                  msgr, m_default_io_standard);
}

// Passes as soon as one feature entry of the standard suits the pad's direction. For an output pad
// and the entries {input only, unrestricted}, the first entry marks an output conflict and the
// second returns true. A bidirectional pad needs an entry that is neither input only nor output
// only.
bool PEX_BASE::check_io_standard_direction(KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard, HEP_MSGR* msgr)
{
    const bool can_drive = pad->is_output() || pad->is_bidir();
    const bool can_receive = pad->is_input() || pad->is_bidir();
    // These starting values stand only when the standard has no feature set at all; every
    // direction the pad uses then counts as a conflict and the check fails.
    bool output_conflict = can_drive;
    bool input_conflict = can_receive;
    if (const PEX_IO_STANDARD_FEATURES_SET* set = m_io_standard_util->get_pad_features(io_standard)) {
        output_conflict = false;
        input_conflict = false;
        for (const PEX_IO_STANDARD_FEATURES* desc : *set) {
            PEX_ASSIGN_CHECK(NULL != desc);
            if (can_drive && desc->m_input_operation_only) {
                output_conflict = true;
            } else if (can_receive && desc->m_output_operation_only) {
                input_conflict = true;
            } else {
                return true;
            }
        }
    }
    // Without a messenger the answer is a plain false, given before the consistency check and the
    // message text are reached.
    if (msgr == nullptr) return false;
    if (!input_conflict && !output_conflict)
        MSG_INTERNAL_ERROR::report("Error with no pin direction conflict", "PEX", PEX_ASSIGN_SOURCE, __LINE__);
    const char* direction = pad->is_bidir() ? "bi-directional" : (pad->is_input() ? "input" : "output");
    // When both directions conflict, as for a bidirectional pad whose entries are one input only
    // and one output only, the message names the input.
    msgr->add_msg(pex_make_error(12341, std::string(direction), pex_assign_standard_text(io_standard),
                                 PEX::get_io_name_string(pad), std::string(input_conflict ? "input" : "output")),
                  pad);
    return false;
}

// Judges the standard the pad has now, so a newly assigned standard must be applied before the
// call. Pads that are not differential or not open drain pass.
bool PEX_BASE::check_open_drain_on_differential(KRB_ATOM_NODE* pad, HEP_MSGR* msgr)
{
    if (!m_io_standard_util->is_differential(HEP_ATOM_IO::get_atom_io_std_using_lof(pad)) ||
        !HEP_ATOM_IO::get_open_drain(pad))
        return true;
    if (msgr != nullptr) msgr->add_msg(pex_make_error(12342, PEX::get_io_name_string(pad)), pad);
    return false;
}

bool PEX_BASE::connect_oct_control(KRB_ATOM_NODE* pin_atom, KRB_ATOM_NODE* oct_block)
{
    PEX_ASSIGN_CHECK(pin_atom->is_pin() || pin_atom->is_io_obuf());
    PEX_ASSIGN_CHECK(m_amu != NULL);
    // The count follows the kind of atom: an output buffer gets indices 0 to 15, a pin 0 to 13.
    const unsigned count = pin_atom->is_io_obuf() ? 16 : 14;
    const auto in_port = static_cast<DB_INPUT_PORT_TYPE>(PEX_ASSIGN_PORT_OCT_CONTROL_IN);
    const auto out_port = static_cast<DB_OUTPUT_PORT_TYPE>(PEX_ASSIGN_PORT_OCT_CONTROL_OUT);
    for (unsigned i = 0; i < count; ++i) {
        KRB_ATOM_ITERM* iterm = pin_atom->create_iterm_by_type(in_port, i);
        KRB_ATOM_OTERM* oterm = oct_block->get_output_term_by_type(out_port, i);
        // An output the block already has is reused, so several pins can share one block's control
        // outputs. A missing one is made and named after the block, such as "<block
        // path>_control3" for index 3, and must start out unconnected.
        if (oterm == nullptr) {
            const std::string name = oct_block->get_string_hpath() + "_control" + std::to_string(i);
            oterm = m_amu->create_output_terminal(nullptr, oct_block, out_port, i, name.c_str());
            PEX_ASSIGN_CHECK(oterm != NULL);
            PEX_ASSIGN_CHECK(!::krb_is_connected(oterm));
        }
        // The old source and any inversion are removed before the new driver goes in, so a pin
        // that was wired to another block moves over cleanly and takes the control signal
        // uninverted.
        iterm->disconnect_from_source();
        iterm->clear_invert();
        iterm->insert_fanin(oterm);
        PEX_ASSIGN_CHECK(::krb_is_connected(oterm));
    }
    return true;
}

bool PEX_BASE::create_complement_pins()
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::create_complement_pins");
    HEP_MSGR outer(0);
    HEP_MSGR collector(0);
    bool result = true;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        // The first failing pad ends the work, though the walk itself runs on. Messages are only
        // collected here and posted after the walk.
        if (!result || !atom->is_io_pad() || HEP_ATOM_IO::is_hssi_pin_no_comp(atom)) return;
        result &= create_complement_pin(atom, &collector);
    });
    // Every created complement's info, and any error, goes under one group
    // message; errors of the pairs are posted on their own.
    HEP_MSGR infos(0);
    // Moves the messages with id 11684 to the group and leaves all others in the collector. The
    // iterator is taken from erase, since the erased one is no longer valid. With three created
    // pins and one mismatch error, the group holds three messages and the error stays behind.
    for (auto it = collector.get_queue().begin(); it != collector.get_queue().end();) {
        if ((*it)->get_id() == 11684) {
            infos.get_queue().push_back(*it);
            it = collector.get_queue().erase(it);
        } else {
            ++it;
        }
    }
    // No group message is made when no complement was created.
    const int n = infos.count(HEP_MSGR::ALL_TYPES, -1);
    if (n != 0) {
        MSG_POST* group = pex_msg_complement_pin_created_group(n);
        infos.transfer_to(group);
        outer.add(group);
    }
    collector.transfer_to(&outer);
    outer.post();
    return result;
}

// Handles transceiver pairs, whose complement must already exist, apart from other differential
// pads, whose complement is looked up and, if absent, created. Non-differential pads and pads that
// may not be changed are left alone with the answer true.
bool PEX_BASE::create_complement_pin(KRB_ATOM_NODE* atom, HEP_MSGR* msgr)
{
    PEX_ASSIGN_CHECK(atom->is_io_pad());
    PEX_ASSIGN_CHECK(m_hep_atom_io != NULL);
    bool result = true;
    const bool allowed = pex_assign_change_allowed(m_mod_checker, atom);

    if (m_hep_atom_io->is_hssi_pos(atom) || m_hep_atom_io->is_hssi_neg(atom)) {
        KRB_ATOM_NODE* complement_atom = m_hep_atom_io->get_complement_io(atom);
        PEX_ASSIGN_CHECK(complement_atom != NULL);
        PEX_ASSIGN_CHECK(m_hep_atom_io->get_complement_io(complement_atom) == atom);
        // Whichever half the walk hands over, the settings go from the positive to the negative
        // one, so a visit to either half works in the same direction.
        KRB_ATOM_NODE* from_atom = atom;
        KRB_ATOM_NODE* to_atom = complement_atom;
        if (m_hep_atom_io->is_hssi_pos(atom)) {
            PEX_ASSIGN_CHECK(m_hep_atom_io->is_hssi_neg(complement_atom));
        } else {
            PEX_ASSIGN_CHECK(m_hep_atom_io->is_hssi_pos(complement_atom));
            from_atom = complement_atom;
            to_atom = atom;
        }
        bool writable = allowed && to_atom->is_modifiable();
        PEX_ASSIGN_CHECK(to_atom->is_io_pad());
        const KRB_ATOM_NODE* to_obuf = m_hep_atom_io->get_output_buffer(to_atom);
        if (to_obuf != nullptr && !to_obuf->is_modifiable()) writable = false;
        // When the target or its output buffer can't be written, the copy only compares. Its
        // answer is not used, so a transceiver pair never stops the walk in
        // create_complement_pins.
        copy_io_settings_to_complement(from_atom, to_atom, !writable, msgr);
        return true;
    }

    const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
    if (!allowed || !m_io_standard_util->is_differential(io_standard)) return true;

    bool reversed = false;
    std::vector<KRB_ATOM_NODE*> created_atoms;
    KRB_ATOM_NODE* complement_atom = nullptr;
    // True differential pads and inputs use the plain lookup. Pseudo-differential outputs and
    // bidirectional pads need their own search, which can also find a splitter without its
    // complement pad and have that pad supplied. In each case, reversed tells that this atom is
    // the negative half.
    if (m_io_standard_util->is_true_differential(io_standard)) {
        complement_atom = HEP_ATOM_IO::get_complement_pad_atom_if_exists(atom, &reversed);
    } else if (atom->is_output() || atom->is_bidir()) {
        bool found = true;
        bool needs_splitter_fix = false;
        complement_atom = HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(
            nullptr, atom, &reversed, &found, &needs_splitter_fix, &created_atoms);
        if (needs_splitter_fix)
            complement_atom = HEP_ATOM_IO::legalize_splitter_missing_complement_pad(nullptr, atom, reversed, &created_atoms);
    } else if (atom->is_input()) {
        complement_atom = HEP_ATOM_IO::get_complement_pad_atom_if_exists(atom, &reversed);
    }

    bool created = false;
    if (complement_atom == nullptr) {
        const PEX_IO_STANDARD_FEATURES* iostd_desc = m_io_standard_util->get_default_features(io_standard);
        PEX_ASSIGN_CHECK(iostd_desc != NULL);
        // With no partner found, this pin becomes the positive half, and it is marked as such
        // before its complement is created.
        HEP_ATOM_IO::set_differential_positive(atom, true);
        HEP_ATOM_IO::set_differential_negative(atom, false);
        reversed = false;
        complement_atom = HEP_ATOM_IO::create_lvds_complement_atom(nullptr, atom, allowed, &created_atoms);
        if (complement_atom == nullptr) {
            result = false;
            if (msgr != nullptr) {
                // The name is rebuilt only to pick the reason: if the parent netlist already has
                // an atom called, say, "rx(n)" for the pin "rx", the name clash is reported,
                // otherwise the locked netlist is.
                const std::string name = atom->get_string_hpath() + "(n)";
                const KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
                const char* reason = netlist != nullptr && netlist->get_atom(name) != nullptr
                                         ? "a node of that name exists already, and it is not the pin's complement"
                                         : "the pin's netlist may not be changed";
                msgr->add_msg(pex_make_error(PEX_MSG_COMPLEMENT_PIN_NOT_CREATED, HEP_ATOM_IO::get_user_pin_name(atom),
                                             name, std::string(reason)),
                              atom);
            }
        } else {
            created = true;
            // The complement has just been made, so a standard that can't be applied to it is an
            // internal error and not the user's.
            if (!m_io_standard_changer->change_io_standard_and_legalize(
                    complement_atom, PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, msgr, DEV_IO_STANDARD_NONE))
                MSG_INTERNAL_ERROR::report("m_io_standard_changer->change_io_standard_and_legalize(complement_atom, "
                                           "PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, msgr, DEV_IO_STANDARD_NONE)",
                                           "PEX", PEX_ASSIGN_SOURCE, __LINE__);
        }
    }
    // Announces every atom gathered above, including those made while repairing a splitter, and
    // does so even when the complement itself could not be created.
    if (m_amu != nullptr)
        for (KRB_ATOM_NODE* made : created_atoms) m_amu->notify_atom_created(made);
    // create_complement_pins picks this message out by its id, so the two must keep the same
    // number. A pad supplied by the splitter repair gets no such message, as created stays false
    // there.
    if (created && msgr != nullptr) {
        msgr->add(pex_make_msg(11684, HEP_ATOM_IO::get_user_pin_name(atom), complement_atom->get_string_hpath()), atom,
                  complement_atom);
    }

    if (result && complement_atom != nullptr) {
        KRB_ATOM_NODE* positive = reversed ? complement_atom : atom;
        KRB_ATOM_NODE* negative = reversed ? atom : complement_atom;
        // Both halves and the buffers of the pad this call was made for must be modifiable; one
        // locked buffer is enough to turn the copy into a comparison.
        bool writable = allowed && positive->is_modifiable() && negative->is_modifiable();
        if (!(negative->is_io_pad() || negative->is_io_ibuf() || negative->is_io_obuf()))
            MSG_INTERNAL_ERROR::report("set_bus_hold() must be called on PAD/IBUF/OBUF atom", "PEX", PEX_ASSIGN_SOURCE,
                                       __LINE__);
        const KRB_ATOM_NODE* pad = atom->is_io_pad() ? atom : HEP_ATOM_IO::get_pad_from_buffer(atom, true);
        for (const KRB_ATOM_NODE* buffer : {m_hep_atom_io->get_input_buffer(pad), m_hep_atom_io->get_output_buffer(pad)})
            if (buffer != nullptr && !buffer->is_modifiable()) writable = false;
        HEP_ATOM_IO::define_differential_pair(positive, negative);
        // With the option on, all shared settings are copied, or only compared when something is
        // locked. With it off, only the standards are matched, and a locked pair is left as it is.
        if (cfg_is_on("pex_copy_assignment_to_complement_pin", true))
            result &= copy_io_settings_to_complement(positive, negative, !writable, msgr);
        else if (writable)
            // The user's settings stay on the pin they were written for, but
            // the two halves of a pair are one buffer of one standard.
            result &= harmonise_pair_io_standards(positive, negative, msgr);
    }
    return result;
}

namespace {

// The per-pad settings that the two halves of a pair share, read from and
// written to the atom utility, in a fixed order.
struct PEX_ASSIGN_PAD_SETTINGS {
    bool bus_hold = false;
    bool weak_pull_up = false;
    int current_strength = 0;
    bool open_drain = false;
    bool pci_io = false;
    int output_oct = 0;
    // -1 stands for no value. It also stays in place on input pads, where no output buffer is
    // read.
    int slew_rate = -1;
    int vod = -1;
    int input_oct = 0;

    // Compares every member, so a new field joins the comparison by itself, but it must also be
    // added to pex_assign_read_settings and to the copying code.
    bool operator==(const PEX_ASSIGN_PAD_SETTINGS&) const = default;
};

// Answers -1 alike for a missing buffer, a missing interface and an attribute that can't be read,
// so callers can't tell these apart.
int pex_assign_obuf_int(const KRB_ATOM_NODE* obuf, LOF_INT_DATA_ENUM attribute)
{
    int value = -1;
    const LOF_INTERFACE* lof = lof_current_interface();
    if (obuf == nullptr || lof == nullptr || !lof->get_int_data(obuf, attribute, &value)) return -1;
    return value;
}

PEX_ASSIGN_PAD_SETTINGS pex_assign_read_settings(const HEP_ATOM_IO* io, const KRB_ATOM_NODE* pad)
{
    PEX_ASSIGN_PAD_SETTINGS s;
    s.bus_hold = io->get_bus_hold(pad);
    s.weak_pull_up = io->get_weak_pull_up(pad);
    s.current_strength = io->get_current_strength(pad);
    s.open_drain = HEP_ATOM_IO::get_open_drain(pad);
    s.pci_io = io->is_pci_io_enabled(pad);
    // Fields that don't fit the pad's direction keep their defaults, so two input pads never
    // differ in output termination, slew rate or VOD.
    if (pad->is_output() || pad->is_bidir()) {
        const KRB_ATOM_NODE* obuf = io->get_output_buffer(pad);
        s.output_oct = io->get_output_oct_impedance(pad);
        s.slew_rate = pex_assign_obuf_int(obuf, LOF_INT_IO_BUFFER_SLEW_RATE);
        s.vod = pex_assign_obuf_int(obuf, LOF_INT_IO_BUFFER_VOD);
    }
    if (pad->is_input() || pad->is_bidir()) s.input_oct = io->get_input_oct_impedance(pad);
    return s;
}

} // namespace

bool PEX_BASE::harmonise_pair_io_standards(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, HEP_MSGR* msgr)
{
    // One standard for both halves: the differential one, else the one the
    // other half already has.
    const DEV_IO_STANDARD_ENUM from_std = HEP_ATOM_IO::get_atom_io_std_using_lof(from);
    const DEV_IO_STANDARD_ENUM to_std = HEP_ATOM_IO::get_atom_io_std_using_lof(to);
    KRB_ATOM_NODE* dest_atom = nullptr;
    KRB_ATOM_NODE* src_atom = nullptr;
    // Chooses which half must follow the other. A differential standard wins, and the from half
    // wins if both have one. When neither is differential, the to half follows only if it is a
    // transceiver pair or has no standard; otherwise no half is chosen and the method answers
    // true.
    if (m_io_standard_util->is_differential(from_std)) {
        dest_atom = to;
        src_atom = from;
    } else if (m_io_standard_util->is_differential(to_std)) {
        dest_atom = from;
        src_atom = to;
    } else if (HEP_CDR_UTIL::is_hssi_differential_pin(from) || pex_assign_has_no_standard(to)) {
        dest_atom = to;
        src_atom = from;
    }
    // Only a half without a standard is filled in; one that has a standard keeps it, and the
    // comparison below decides. For a differential from half, an empty to half receives the same
    // standard and passes, while a to half set to another standard gives the mismatch error.
    if (dest_atom != nullptr && pex_assign_has_no_standard(dest_atom)) {
        const DEV_IO_STANDARD_ENUM io_std_to_change = HEP_ATOM_IO::get_atom_io_std_using_lof(src_atom);
        PEX_ASSIGN_CHECK(io_std_to_change != DEV_IO_STANDARD_NONE);
        if (!m_io_standard_changer->change_io_standard_and_legalize(dest_atom, PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO,
                                                                    msgr, io_std_to_change))
            MSG_INTERNAL_ERROR::report("m_io_standard_changer->change_io_standard_and_legalize(dest_atom, "
                                       "PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO, msgr, io_std_to_change)",
                                       "PEX", PEX_ASSIGN_SOURCE, __LINE__);
    }
    // Both standards are read again, because the change above may have altered them.
    const DEV_IO_STANDARD_ENUM new_from_std = HEP_ATOM_IO::get_atom_io_std_using_lof(from);
    const DEV_IO_STANDARD_ENUM new_to_std = HEP_ATOM_IO::get_atom_io_std_using_lof(to);
    if (dest_atom != nullptr && new_from_std != new_to_std) {
        // The user gave the two pins of one pair different standards.
        if (msgr != nullptr)
            msgr->add(pex_make_error(PEX_MSG_DIFFERENTIAL_PAIR_IO_STANDARD_MISMATCH, PEX::get_io_name_string(from),
                                     pex_assign_standard_text(new_from_std), PEX::get_io_name_string(to),
                                     pex_assign_standard_text(new_to_std)),
                      from, to);
        return false;
    }
    return true;
}

bool PEX_BASE::copy_io_settings_to_complement(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, bool compare_only, HEP_MSGR* msgr)
{
    PEX_ASSIGN_CHECK(m_hep_atom_io != NULL);
    KRB_ATOM_OTERM* from_oct = pex_assign_oct_control_source(from);
    if (compare_only) {
        // Comparing alters nothing and posts nothing; a difference shows only in the answer.
        if (HEP_ATOM_IO::get_atom_io_std_using_lof(from) != HEP_ATOM_IO::get_atom_io_std_using_lof(to)) return false;
        if (!(pex_assign_read_settings(m_hep_atom_io, from) == pex_assign_read_settings(m_hep_atom_io, to))) return false;
        if (from_oct != nullptr) {
            KRB_ATOM_OTERM* oct_block = pex_assign_oct_control_source(to);
            if (oct_block == nullptr) return false;
            PEX_ASSIGN_CHECK(oct_block != 0);
            // Compares the driving blocks, not the terminals. This is asked only when the from
            // half uses OCT control; otherwise the wiring of the other half has no influence on
            // the answer.
            if (oct_block->get_node() != from_oct->get_node()) return false;
        }
        return true;
    }

    // The standards are settled first, so a mismatch leaves the other settings of the target
    // untouched.
    if (!harmonise_pair_io_standards(from, to, msgr)) return false;

    // Read only now, so that the values are those the pad has after any change of standard.
    const PEX_ASSIGN_PAD_SETTINGS s = pex_assign_read_settings(m_hep_atom_io, from);
    m_hep_atom_io->set_bus_hold(to, s.bus_hold);
    m_hep_atom_io->set_weak_pull_up(to, s.weak_pull_up);
    m_hep_atom_io->set_current_strength(to, static_cast<DEV_CURRENT_STRENGTH_ENUM>(s.current_strength));
    HEP_ATOM_IO::set_open_drain(to, s.open_drain);
    if (LOF_INTERFACE* lof = lof_current_interface()) lof->set_bool_data(to, LOF_BOOL_PCI_IO_ENABLED, s.pci_io);
    // The direction of the from half decides what is copied, and for a driving pad both halves
    // must have an output buffer.
    if (from->is_output() || from->is_bidir()) {
        KRB_ATOM_NODE* src_obuf = m_hep_atom_io->get_output_buffer(from);
        KRB_ATOM_NODE* dest_obuf = m_hep_atom_io->get_output_buffer(to);
        PEX_ASSIGN_CHECK(src_obuf != NULL);
        PEX_ASSIGN_CHECK(dest_obuf != NULL);
        m_hep_atom_io->set_output_oct_impedance(to, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(s.output_oct));
        if (LOF_INTERFACE* lof = lof_current_interface()) {
            // Slew rate and VOD belong to the output buffer, not the pad. A value the source lacks
            // arrives as -1 and is written as such.
            lof->set_int_data(dest_obuf, LOF_INT_IO_BUFFER_SLEW_RATE, s.slew_rate);
            lof->set_int_data(dest_obuf, LOF_INT_IO_BUFFER_VOD, s.vod);
        }
    }
    if (from->is_input() || from->is_bidir())
        m_hep_atom_io->set_input_oct_impedance(to, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(s.input_oct));
    // Wires the target to the same block that drives the source. A source without OCT control
    // leaves the target's wiring as it was.
    if (from_oct != nullptr) connect_oct_control(to, from_oct->get_node());
    return true;
}

#undef PEX_ASSIGN_CHECK
