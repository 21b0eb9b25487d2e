/*
 * Gives an I/O pad its I/O standard and then fits the electrical settings of the pad and its
 * buffers to it. The standard is written to the pad atom first; legalization reads it back from
 * there, so the order matters. User assignments generally take precedence, and the standard's
 * default features, the transceiver's settings or the stored values fill the gaps. Later steps
 * read what earlier ones wrote to the buffers, and the checks at the end judge the final state.
 * The drive-strength bit count and a banner flag are file-level state shared by all changers.
 */
#include "periph/pex/pex_io_standard_changer.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph/pex/pex_wob.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* PEX_CHANGER_SOURCE = "periph/pex/pex_io_standard_changer";

// Reports the text of the condition itself. The do/while wrapper makes the macro one statement, so
// it can stand in an unbraced else branch, as it does in the slew rate step.
#define PEX_CHANGER_CHECK(condition)                                                                                \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_CHANGER_SOURCE, __LINE__);              \
    } while (0)

// Assignment variables of the dependent settings.
enum PEX_CHANGER_VARIABLE : int {
    PEX_CHANGER_VAR_PAD_OPTION = 845,
    PEX_CHANGER_VAR_BUS_HOLD = 846,
    PEX_CHANGER_VAR_VREF_MODE = 840,
    PEX_CHANGER_VAR_VREF_SETTING = 841,
    PEX_CHANGER_VAR_SLEW_RATE = 987,
    // The short name designs write for the same setting ("SLEW_RATE").
    PEX_CHANGER_VAR_SLEW_RATE_SHORT = 2005,
    PEX_CHANGER_VAR_PRE_EMPHASIS = 989,
    PEX_CHANGER_VAR_VOD = 990,
};

// Attributes the changer writes besides the standard and the generic
// attribute interface's names.
constexpr int PEX_CHANGER_ATTR_IO_STANDARD = LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD;
// The same number serves to read the option, by a cast to the LOF enum, and to write it.
constexpr int PEX_CHANGER_ATTR_PAD_OPTION = 25;
constexpr int PEX_CHANGER_STRENGTH_DEFAULT = 1;
// The current strength of a buffer whose drive is given by the pull-up and pull-down bits.
constexpr int PEX_CHANGER_STRENGTH_CUSTOM = 17;
// An explicit "off", distinct from 0, which means that the termination was never set.
constexpr int PEX_CHANGER_OCT_OFF = 1;
constexpr int PEX_CHANGER_OCT_NOT_FOR_GPIO = 33;
// The VREF settings a user may give (in steps of the device's VREF table).
constexpr int PEX_CHANGER_MAX_VREF_SETTING = 50;
// The reserved kind of the pad test whose pads take no termination.
constexpr int PEX_CHANGER_NO_OCT_RESERVED_KIND = 2;
// Pad data of the drive-strength bit counts.
constexpr int PEX_CHANGER_PAD_INT_PULLUP_BITS = 30;
constexpr int PEX_CHANGER_PAD_INT_PULLDOWN_BITS = 31;

// The last bit count computed and what it was computed from. A different device, pad table or
// number of pads makes it stale; a count of -1 means that nothing is stored.
struct PEX_CHANGER_BIT_COUNT {
    const DEV_DEVICE* device = nullptr;
    const DEV_PAD_INFO* pad_info = nullptr;
    unsigned int pads = 0;
    int count = -1;
};
PEX_CHANGER_BIT_COUNT s_pex_changer_bits;
bool s_pex_changer_slew_banner = false;

LOF_INTERFACE* pex_changer_lof()
{
    LOF_INTERFACE* lof = lof_current_interface();
    PEX_CHANGER_CHECK(lof != nullptr);
    return lof;
}

// A setting as it is stored; an atom that holds no value has `unset`.
int pex_changer_int(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute, int unset)
{
    // The atom is tested before the interface is fetched, so a pad without the buffer in question
    // simply reads as unset.
    int value = unset;
    if (atom == nullptr || !pex_changer_lof()->get_int_data(atom, attribute, &value)) return unset;
    return value;
}
int pex_changer_enum(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute, int unset)
{
    int value = unset;
    if (atom == nullptr || !pex_changer_lof()->get_enum_data(atom, attribute, &value)) return unset;
    return value;
}
// A missing atom, a missing value and a stored false all read as false, so a caller cannot tell
// them apart.
bool pex_changer_bool(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM attribute)
{
    bool value = false;
    return atom != nullptr && pex_changer_lof()->get_bool_data(atom, attribute, &value) && value;
}

// An option counts as the user's only if it exists and its assignment lacks the default flag. A
// true result therefore also tells the caller that the pointer may be dereferenced.
bool pex_changer_is_user(const ZAL_OPTION* option)
{
    return option != nullptr && !option->get_assignment()->test_flag(ZAL_ASSIGNMENT::FLAG_DEFAULT);
}

// Falls back to the number when the value has no user string, so a message still identifies the
// termination.
std::string pex_changer_oct_name(int oct)
{
    const char* text = kolv_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct));
    return text != nullptr ? text : std::to_string(oct);
}

} // namespace

// Needs the flow environment and a current device. The modification checker and the attribute
// writer may be null here: a null checker permits changes, and the writer is checked before it is
// used. The two helper utilities are left to the first legalization.
PEX_IO_STANDARD_CHANGER::PEX_IO_STANDARD_CHANGER()
{
    MARKU_ENV* env = MARKU_ENV::get();
    PEX_CHANGER_CHECK(env);
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    PEX_CHANGER_CHECK(dev_device != NULL);
    m_family = env->get_family();
    m_mod_checker = env->get_atom_mod_checker();
    m_amu = env->get_amu();
    m_pad_info = dev_device->get_pad_info();
}

// Deletes only the two utilities that legalization creates on demand, which are null if it never
// got that far. The pointers taken from the environment and the device are not owned.
PEX_IO_STANDARD_CHANGER::~PEX_IO_STANDARD_CHANGER()
{
    delete m_io_standard_util;
    delete m_hep_atom_io;
}

// Clears the file-level state only; existing changers keep their utilities.
void PEX_IO_STANDARD_CHANGER::reset_for_test()
{
    s_pex_changer_bits = PEX_CHANGER_BIT_COUNT{};
    s_pex_changer_slew_banner = false;
}

// Runs both steps even if the first fails, so one call gathers the messages of both. Messages are
// posted here only when the caller passed no messenger; otherwise posting is left to the caller.
bool PEX_IO_STANDARD_CHANGER::change_io_standard_and_legalize(KRB_ATOM_NODE* atom, REASON reason, HEP_MSGR* msgr,
                                                              DEV_IO_STANDARD_ENUM new_io_standard)
{
    PEX_CHANGER_CHECK(atom != NULL);
    HEP_MSGR local(0);
    HEP_MSGR* used = msgr != nullptr ? msgr : &local;
    const bool changed = change_io_standard(atom, reason, new_io_standard, used);
    const bool legal = legalize_io_for_current_io_standard(atom, reason, used);
    if (msgr == nullptr) local.post();
    return changed && legal;
}

// Here a failed lookup is an internal error, while change_io_standard returns false for the same
// failure.
DEV_IO_STANDARD_ENUM PEX_IO_STANDARD_CHANGER::get_wob_io_standard(const KRB_ATOM_NODE* atom, HEP_MSGR* msgr)
{
    PEX_CHANGER_CHECK(atom != NULL);
    PEX_CHANGER_CHECK(atom->is_io_pad());
    DEV_IO_STANDARD_ENUM io_standard_assignment = DEV_IO_STANDARD_NONE;
    if (!PEX_WOB::get_io_standard_assignment_for_atom(atom, io_standard_assignment, msgr))
        MSG_INTERNAL_ERROR::report("PEX_WOB::get_io_standard_assignment_for_atom(atom, &io_standard_assignment, msgr)",
                                   "PEX", PEX_CHANGER_SOURCE, __LINE__);
    return io_standard_assignment;
}

// Without a checker every change is allowed.
bool PEX_IO_STANDARD_CHANGER::atom_property_change_allowed_by_wik(const KRB_ATOM_NODE* atom, HEP_MSGR*) const
{
    if (m_mod_checker == nullptr) return true;
    return m_mod_checker->atom_mod_allowed(atom, LUZ_ATOM_MOD_OP_LOCATION_ELEMENT, nullptr, nullptr, nullptr, false);
}

// Picks the target standard by reason and writes it if it differs from the current one. True means
// that nothing went wrong, not that something was written.
bool PEX_IO_STANDARD_CHANGER::change_io_standard(KRB_ATOM_NODE* atom, REASON reason,
                                                 DEV_IO_STANDARD_ENUM new_io_standard, HEP_MSGR* msgr)
{
    PEX_CHANGER_CHECK(atom != NULL);
    PEX_CHANGER_CHECK(atom->is_io_pad());
    DEV_IO_STANDARD_ENUM assigned = DEV_IO_STANDARD_NONE;
    if (!PEX_WOB::get_io_standard_assignment_for_atom(atom, assigned, msgr)) return false;

    DEV_IO_STANDARD_ENUM target = DEV_IO_STANDARD_NONE;
    switch (reason) {
    // The standard comes from the assignment alone, so the caller must pass DEV_IO_STANDARD_NONE.
    case USER_ASSIGNMENT:
        PEX_CHANGER_CHECK(new_io_standard == DEV_IO_STANDARD_NONE);
        target = assigned;
        break;
    // A default gives way to an assigned standard; the pad is then left as it is and the call
    // succeeds.
    case DEFAULT_IO_STANDARD:
        if (assigned != DEV_IO_STANDARD_NONE) return true;
        target = new_io_standard;
        break;
    // The created pad takes the caller's standard, whatever the assignment says, so the caller has
    // to name one.
    case FITTER_CREATED_IO:
        PEX_CHANGER_CHECK(new_io_standard != DEV_IO_STANDARD_NONE);
        target = new_io_standard;
        break;
    default:
        MSG_INTERNAL_ERROR::report("Unknown reason", "PEX", PEX_CHANGER_SOURCE, __LINE__);
    }
    if (target == DEV_IO_STANDARD_NONE || target == HEP_ATOM_IO::get_atom_io_std_using_lof(atom)) return true;
    // A refused change also counts as success; legalization then works with the standard the atom
    // still has.
    if (!atom_property_change_allowed_by_wik(atom, msgr)) return true;
    PEX_CHANGER_CHECK(m_amu != NULL);
    return m_amu->set_int_attribute(atom, PEX_CHANGER_ATTR_IO_STANDARD, target);
}

// Finds the largest pull-up or pull-down bit count over all pads of the device. For example, pads
// with 5 and 6 bits and with 7 and 4 bits give 7. The scan is repeated only when the device, its
// pad table or the number of pads differs from the stored ones.
int PEX_IO_STANDARD_CHANGER::get_number_of_drive_strength_bits()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    const unsigned int pads = pad_info != nullptr ? pad_info->get_number_of_pads() : 0;
    PEX_CHANGER_BIT_COUNT& bits = s_pex_changer_bits;
    if (bits.count != -1 && bits.device == device && bits.pad_info == pad_info && bits.pads == pads) return bits.count;
    bits = PEX_CHANGER_BIT_COUNT{device, pad_info, pads, -1};
    for (unsigned int i = 0; i < pads; ++i) {
        const DEV_PAD* pad = pad_info->get_pad(i);
        PEX_CHANGER_CHECK(pad != NULL);
        for (int item : {PEX_CHANGER_PAD_INT_PULLUP_BITS, PEX_CHANGER_PAD_INT_PULLDOWN_BITS}) {
            // A pad without the item counts as 0, which already lifts the count from -1. The count
            // thus stays negative only if there are no pads at all, and that is an internal error
            // below.
            const int n = pad->is_valid_int_enum(item) ? pad->get_int_data(item) : 0;
            if (n > bits.count) bits.count = n;
        }
    }
    int s_number_of_drive_strength_bits = bits.count;
    if (s_number_of_drive_strength_bits < 0) {
        bits = PEX_CHANGER_BIT_COUNT{};
        PEX_CHANGER_CHECK(s_number_of_drive_strength_bits >= 0);
    }
    return s_number_of_drive_strength_bits;
}

// Works setting by setting: look up the assignment, choose a value, and write it only if it
// differs from the stored one. The reason plays no part. Problems are added to the messenger and
// make the result false, but settings written before or after them are not undone.
bool PEX_IO_STANDARD_CHANGER::legalize_io_for_current_io_standard(KRB_ATOM_NODE* atom, REASON, HEP_MSGR* msgr)
{
    PEX_CHANGER_CHECK(atom != NULL);
    PEX_CHANGER_CHECK(atom->is_io_pad());
    // Both utilities are made on the first call and kept for later ones, until the destructor.
    if (m_io_standard_util == nullptr) m_io_standard_util = new PEX_IO_STANDARD_UTIL();
    if (m_hep_atom_io == nullptr) m_hep_atom_io = HEP_ATOM_IO::create_util(nullptr, m_family, false);
    PEX_CHANGER_CHECK(m_hep_atom_io != NULL);

    // Taken from the atom rather than from the caller, so a change that was refused or skipped is
    // respected.
    const DEV_IO_STANDARD_ENUM io_std = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
    // An unset standard (0) is no standard either.
    if (io_std == DEV_IO_STANDARD_NONE || io_std == DEV_IO_STANDARD_INVALID) return true;

    // The input names serve the lookups of input termination and VREF; the other names serve all
    // the remaining settings.
    PEX_INAME_LIST input_names;
    PEX_INAME_LIST other_names;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(atom, input_names, true, false, false);
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(atom, other_names, false, true, true);

    const PEX_IO_STANDARD_FEATURES* features = m_io_standard_util->get_default_features(io_std);
    if (features == nullptr) {
        const char* name = kolv_get_user_string(io_std);
        char text[4096];
        std::snprintf(text, sizeof(text), "IO standard %s is not supported", name != nullptr ? name : "?");
        MSG_INTERNAL_ERROR::report(text, "PEX", PEX_CHANGER_SOURCE, __LINE__);
    }
    PEX_CHANGER_CHECK(m_amu != NULL);

    // Either buffer may be null, for instance the output buffer of an input-only pad, so each step
    // below tests the buffer it needs.
    KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(atom);
    KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(atom);
    const std::string pin_name = PEX::get_io_name_string(atom);
    // Cleared by the checks made in this method. Failed lookups are kept in their own flags and
    // joined in at the return.
    bool result = true;

    // Slew rate.
    bool slew_rate_assigned = false;
    if (obuf != nullptr) {
        pex_hack_banner(s_pex_changer_slew_banner, PEX_CHANGER_SOURCE, __LINE__, 77016,
                        "FIOMGR used to ignore slew rate control on tranceiver pads");
        // The long variable wins; the short name is asked only if the long one holds no user
        // value.
        const PEX_INT_OPTION* slew = PEX_WOB::get_int_assignment_for_atom(atom, other_names, PEX_CHANGER_VAR_SLEW_RATE, msgr);
        if (!pex_changer_is_user(slew))
            slew = PEX_WOB::get_int_assignment_for_atom(atom, other_names, PEX_CHANGER_VAR_SLEW_RATE_SHORT, msgr);
        slew_rate_assigned = pex_changer_is_user(slew);
        // Without a user value the standard's default replaces even a rate already stored in the
        // buffer.
        const int new_slew = slew_rate_assigned ? slew->get_value() : features->m_default_slew_rate_setting;
        const int cur_slew_rate = pex_changer_int(obuf, LOF_INT_IO_BUFFER_SLEW_RATE, -1);
        if (new_slew != cur_slew_rate) {
            // A buffer that cannot be modified may keep a differing rate, but it must have one:
            // -1, no stored rate, is an internal error.
            if (obuf->is_modifiable())
                m_amu->set_int_attribute(obuf, LOF_INT_IO_BUFFER_SLEW_RATE, new_slew);
            else
                PEX_CHANGER_CHECK(cur_slew_rate != -1);
        }
    }

    // The pad's boolean option.
    const PEX_BOOL_OPTION* pad_option = PEX::get_bool_assignment_for_atom(atom, other_names, PEX_CHANGER_VAR_PAD_OPTION, msgr);
    // Only a user value is applied. There is no default to fall back on, so otherwise the stored
    // option stays.
    if (pex_changer_is_user(pad_option) &&
        pad_option->get_value() != pex_changer_bool(atom, static_cast<LOF_BOOL_DATA_ENUM>(PEX_CHANGER_ATTR_PAD_OPTION)))
        m_amu->set_bool_attribute(atom, PEX_CHANGER_ATTR_PAD_OPTION, pad_option->get_value());

    // Bus hold, on both buffers.
    if (ibuf != nullptr || obuf != nullptr) {
        // One buffer speaks for both, the output buffer if there is one; a differing user value is
        // then written to each buffer present.
        const bool cur_bus_hold = pex_changer_bool(obuf != nullptr ? obuf : ibuf, LOF_BOOL_BUS_HOLD);
        const PEX_BOOL_OPTION* bus_hold = PEX::get_bool_assignment_for_atom(atom, other_names, PEX_CHANGER_VAR_BUS_HOLD, msgr);
        if (pex_changer_is_user(bus_hold) && bus_hold->get_value() != cur_bus_hold)
            for (KRB_ATOM_NODE* buffer : {ibuf, obuf})
                if (buffer != nullptr) m_amu->set_bool_attribute(buffer, LOF_BOOL_BUS_HOLD, bus_hold->get_value());
    }

    // Bit-level pull-up and pull-down drive strengths.
    bool pullup_ok = true;
    bool pulldown_ok = true;
    bool pullup_assigned = false;
    bool pulldown_assigned = false;
    if (obuf != nullptr) {
        const int bit_count = get_number_of_drive_strength_bits();
        int value = -1;
        pullup_ok = PEX_WOB::get_drive_strength_bits_assignment_for_atom(atom, other_names, true, bit_count, value, msgr,
                                                                         &pullup_assigned);
        // An assignment counts only if it also produced a value; -1 is left when the lookup set
        // none.
        pullup_assigned = pullup_assigned && value >= 0;
        if (pullup_assigned && value != pex_changer_int(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, -1))
            m_amu->set_int_attribute(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, value);
        // Reset so that the pull-up value cannot pass for a pull-down value.
        value = -1;
        pulldown_ok = PEX_WOB::get_drive_strength_bits_assignment_for_atom(atom, other_names, false, bit_count, value,
                                                                           msgr, &pulldown_assigned);
        pulldown_assigned = pulldown_assigned && value >= 0;
        if (pulldown_assigned && value != pex_changer_int(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, -1))
            m_amu->set_int_attribute(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, value);
    }

    // Current strength.
    DEV_CURRENT_STRENGTH_ENUM assigned_strength = DEV_CURRENT_STRENGTH_INVALID;
    bool strength_assigned = false;
    const bool strength_ok = PEX_WOB::get_current_strength_assignment_for_atom(atom, other_names, assigned_strength, msgr,
                                                                               &strength_assigned);
    strength_assigned = strength_assigned && assigned_strength != DEV_CURRENT_STRENGTH_INVALID;
    {
        const int current = m_hep_atom_io->get_current_strength(atom);
        // A user's strength comes first, then the custom value if either bit-level strength is
        // assigned, then the default.
        int wanted = PEX_CHANGER_STRENGTH_DEFAULT;
        if (strength_assigned)
            wanted = assigned_strength;
        else if (pullup_assigned || pulldown_assigned)
            wanted = PEX_CHANGER_STRENGTH_CUSTOM;
        // Without a user strength only an unset (0) or default (1) value may be replaced. With
        // both bit-level strengths assigned, a stored 0 becomes 17, while a stored 5 stays 5 and
        // fails the pair check further down.
        const bool may_write = strength_assigned || current == 0 || current == PEX_CHANGER_STRENGTH_DEFAULT;
        if (may_write && wanted != current && atom->is_modifiable())
            m_amu->set_enum_attribute(atom, LOF_ENUM_IO_CURRENT_STRENGTH, wanted);
    }

    // Input termination.
    bool input_oct_ok = true;
    bool input_oct_assigned = false;
    if (ibuf != nullptr) {
        DEV_OCT_IMPEDANCE_MATCHING_ENUM assigned = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
        input_oct_ok = PEX_WOB::get_oct_assignment_for_atom(atom, input_names, true, assigned, msgr, &input_oct_assigned);
        input_oct_assigned = input_oct_assigned && assigned != DEV_OCT_IMPEDANCE_MATCHING_INVALID;
        const int current = pex_changer_enum(ibuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0);
        // Off is the last resort. Failing an assignment, the order is: off for a reserved pad,
        // then the receiver's termination, then the stored one. An unset buffer (0) with none of
        // these is thus written as 1.
        int wanted = PEX_CHANGER_OCT_OFF;
        if (input_oct_assigned) {
            wanted = assigned;
        } else {
            // A pad that feeds a transceiver receiver takes the receiver's
            // termination unless the buffer must stay unterminated.
            DEV_OCT_IMPEDANCE_MATCHING_ENUM rx_oct = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
            const bool from_rx = m_hep_atom_io->get_hssi_rx_pma_oct_setting_from_pad(atom, &rx_oct);
            if (from_rx)
                pex_debug_printf("Making assignments to PAD from HSSI PMA: ibuf id=%d name=%s rx_pma=%s\n",
                                 static_cast<int>(ibuf->get_id()), ibuf->get_string_hpath().c_str(),
                                 pex_changer_oct_name(rx_oct).c_str());
            if (m_hep_atom_io->is_reserved_as(atom, PEX_CHANGER_NO_OCT_RESERVED_KIND))
                wanted = PEX_CHANGER_OCT_OFF;
            else if (from_rx && rx_oct > 0)
                wanted = rx_oct;
            else if (current != 0)
                wanted = current;
        }
        if (wanted != current) m_amu->set_enum_attribute(ibuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, wanted);
    }

    // Output termination.
    bool output_oct_ok = true;
    bool output_oct_assigned = false;
    if (obuf != nullptr) {
        DEV_OCT_IMPEDANCE_MATCHING_ENUM assigned = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
        output_oct_ok = PEX_WOB::get_oct_assignment_for_atom(atom, other_names, false, assigned, msgr, &output_oct_assigned);
        output_oct_assigned = output_oct_assigned && assigned != DEV_OCT_IMPEDANCE_MATCHING_INVALID;
        const int current = pex_changer_enum(obuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0);
        // The standard's default is the starting point, unlike on the input side, where the stored
        // value is kept.
        int wanted = features->m_default_output_termination;
        DEV_OCT_IMPEDANCE_MATCHING_ENUM tx_oct = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
        if (output_oct_assigned) {
            wanted = assigned;
        } else if (m_hep_atom_io->get_hssi_tx_pma_oct_setting_from_pad(atom, &tx_oct) && tx_oct > 0) {
            // A pad driven by a transceiver transmitter takes its termination.
            wanted = tx_oct;
            pex_debug_printf("Making assignments to PAD from HSSI PMA: obuf id=%d name=%s tx_pma=%s\n",
                             static_cast<int>(obuf->get_id()), obuf->get_string_hpath().c_str(),
                             pex_changer_oct_name(tx_oct).c_str());
        } else {
            // The buffer keeps its termination; one never set (0) is none.
            const int kept = current != 0 ? current : PEX_CHANGER_OCT_OFF;
            // Asks which slew rate the default termination would force. The user's slew rate is
            // already in the buffer by now if it could be written, so the comparison below finds a
            // conflict with it; the default termination then yields to the kept one.
            const int forced = m_io_standard_util->get_slew_rate_forced_by_oct(
                static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(wanted), io_std);
            if (slew_rate_assigned && forced != -1 && forced != pex_changer_int(obuf, LOF_INT_IO_BUFFER_SLEW_RATE, -1))
                wanted = kept;
            // A drive strength the user assigned, of either sort, also keeps the default
            // termination out.
            if (strength_assigned || pullup_assigned || pulldown_assigned) wanted = kept;
        }
        // Placed after the choice, so that it overrides even an assigned output termination.
        if (m_hep_atom_io->is_reserved_as(atom, PEX_CHANGER_NO_OCT_RESERVED_KIND)) wanted = PEX_CHANGER_OCT_OFF;
        if (wanted != current) m_amu->set_enum_attribute(obuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, wanted);
    }

    // Pre-emphasis and differential output voltage.
    if (obuf != nullptr) {
        const struct {
            int variable;
            LOF_INT_DATA_ENUM attribute;
            int default_value;
        } settings[] = {{PEX_CHANGER_VAR_PRE_EMPHASIS, LOF_INT_IO_BUFFER_PRE_EMPHASIS, features->m_default_pre_emphasis_setting},
                        {PEX_CHANGER_VAR_VOD, LOF_INT_IO_BUFFER_VOD, features->m_default_vod_setting}};
        // Both settings follow the same rule: the user's value, else the standard's default,
        // written if the buffer holds something else.
        for (const auto& setting : settings) {
            const PEX_INT_OPTION* option = PEX_WOB::get_int_assignment_for_atom(atom, other_names, setting.variable, msgr);
            const int wanted = pex_changer_is_user(option) ? option->get_value() : setting.default_value;
            if (wanted != pex_changer_int(obuf, setting.attribute, -1))
                m_amu->set_int_attribute(obuf, setting.attribute, wanted);
        }
    }

    // VREF type and setting.
    if (ibuf != nullptr) {
        // The type and setting used when nothing is assigned; they equal the first row of the mode
        // table below.
        int type = 3;
        int setting = 8;
        bool vref_ok = true;
        const PEX_INT_OPTION* vref_setting = PEX_WOB::get_int_assignment_for_atom(atom, input_names, PEX_CHANGER_VAR_VREF_SETTING, msgr);
        // A numeric setting takes precedence over the mode, which is then not looked up, and
        // implies type 6. Settings from 0 to 50 are accepted, both ends included.
        if (vref_setting != nullptr) {
            type = 6;
            setting = vref_setting->get_value();
            if (setting < 0 || setting > PEX_CHANGER_MAX_VREF_SETTING) {
                // Refused here, naming the pin, rather than left for a later
                // step to trip over.
                msgr->add_msg(pex_make_error(PEX_MSG_VREF_SETTING_OUT_OF_RANGE, pin_name, setting,
                                             PEX_CHANGER_MAX_VREF_SETTING),
                              atom);
                // Leaves the buffer's stored VREF type and setting untouched.
                vref_ok = false;
                result = false;
            }
        } else if (const PEX_ENUM_OPTION* mode =
                       PEX_WOB::get_enum_assignment_for_atom(atom, input_names, PEX_CHANGER_VAR_VREF_MODE, msgr)) {
            // Pairs of type and setting, indexed by the mode value less 241. Mode 244 gives index
            // 3, so type 6 and setting 0. A setting of -1 keeps the initial one: mode 242 gives
            // type 4 and setting 8.
            static const int MODES[][2] = {{3, 8}, {4, -1}, {5, -1}, {6, 0}, {6, 8}, {6, 16}, {6, 31}, {6, 39}, {6, 47}};
            const int index = static_cast<int>(mode->get_value()) - 241;
            // Only modes 241 to 249 have a row, so the table, this bound and the offset must
            // change together.
            if (index < 0 || index >= 9)
                MSG_INTERNAL_ERROR::report("Unexpected WOB enum for VREF mode", "PEX", PEX_CHANGER_SOURCE, __LINE__);
            type = MODES[index][0];
            if (MODES[index][1] >= 0) setting = MODES[index][1];
        }
        if (vref_ok) {
            if (type != pex_changer_enum(ibuf, LOF_ENUM_IO_VREF_TYPE, -1))
                m_amu->set_enum_attribute(ibuf, LOF_ENUM_IO_VREF_TYPE, type);
            if (setting != pex_changer_int(ibuf, LOF_INT_IO_VREF_SETTING, -1))
                m_amu->set_int_attribute(ibuf, LOF_INT_IO_VREF_SETTING, setting);
        }
    }

    // The slew rate a termination forces.
    if (obuf != nullptr) {
        // An unset termination (0) forces nothing.
        auto forced_by = [this, io_std](int oct_value) {
            return oct_value == DEV_OCT_IMPEDANCE_MATCHING_INVALID
                       ? -1
                       : m_io_standard_util->get_slew_rate_forced_by_oct(
                             static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct_value), io_std);
        };
        // Must follow the termination steps, which may just have changed these values. The output
        // termination is asked first, and the input termination only if the output one forces no
        // rate.
        int oct = m_hep_atom_io->get_output_oct_impedance(atom);
        int maximum = forced_by(oct);
        if (maximum == -1) {
            oct = m_hep_atom_io->get_input_oct_impedance(atom);
            maximum = forced_by(oct);
        }
        const int current = pex_changer_int(obuf, LOF_INT_IO_BUFFER_SLEW_RATE, -1);
        // Any rate other than the forced one is replaced, a lower one too. The user is told only
        // if the rate was assigned; a default is replaced silently.
        if (maximum != -1 && maximum != current) {
            if (slew_rate_assigned)
                msgr->add_msg(pex_msg_auto_set_max_slew_rate_due_to_oct(pin_name, current, maximum, pex_changer_oct_name(oct)),
                              atom);
            m_amu->set_int_attribute(obuf, LOF_INT_IO_BUFFER_SLEW_RATE, maximum);
        }
    }

    // Bit-level strengths come in pairs and exclude other drive settings.
    if (pullup_assigned != pulldown_assigned) {
        msgr->add_msg(pex_make_error(12510, pin_name), atom);
        result = false;
    } else if (pullup_assigned) {
        // The stored strength must have ended up as custom, which fails if the user also assigned
        // another current strength. An assigned termination is tolerated only if its buffer ended
        // up with off.
        bool consistent = m_hep_atom_io->get_current_strength(atom) == PEX_CHANGER_STRENGTH_CUSTOM;
        if (input_oct_assigned && pex_changer_enum(ibuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0) != PEX_CHANGER_OCT_OFF)
            consistent = false;
        if (output_oct_assigned && pex_changer_enum(obuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0) != PEX_CHANGER_OCT_OFF)
            consistent = false;
        if (!consistent) {
            msgr->add_msg(pex_make_error(12658, pin_name), atom);
            result = false;
        }
    }

    // General-purpose pins may not use the termination reserved for others.
    const bool exempt = m_hep_atom_io->is_programming_io_atom(atom) || m_hep_atom_io->is_jtag_io_atom(atom);
    // Only a termination the user assigned is checked; the same value taken from a transceiver, a
    // default or the stored setting raises no error here.
    if (!exempt &&
        ((input_oct_assigned && pex_changer_enum(ibuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0) == PEX_CHANGER_OCT_NOT_FOR_GPIO) ||
         (output_oct_assigned && pex_changer_enum(obuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, 0) == PEX_CHANGER_OCT_NOT_FOR_GPIO))) {
        msgr->add_msg(pex_make_error(18277, atom->get_string_hpath(), pex_changer_oct_name(PEX_CHANGER_OCT_NOT_FOR_GPIO)), atom);
        result = false;
    }

    // Failed lookups count only here, so one bad assignment does not keep the other settings from
    // being processed and reported.
    return result && pullup_ok && pulldown_ok && strength_ok && input_oct_ok && output_oct_ok;
}

#undef PEX_CHANGER_CHECK
