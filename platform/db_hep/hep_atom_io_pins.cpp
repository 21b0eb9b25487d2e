// Pads, buffers, pin roles and reserved pins of the I/O atom utility.
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_port_type.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"

#include <algorithm>

namespace {

// False covers a null atom, a missing interface, an unrecorded flag and a flag recorded as false.
bool hep_pins_bool(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM attribute)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    return atom != nullptr && lof != nullptr && lof->get_bool_data(atom, attribute, &value) && value;
}

bool hep_pins_set_bool(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM attribute, bool on)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && lof != nullptr && lof->set_bool_data(atom, attribute, on);
}

// The value goes into the attribute interface rather than the atom, so a const atom is enough.
// False means that nothing could be recorded.
bool hep_pins_set_enum(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute, int value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && lof != nullptr && lof->set_enum_data(atom, attribute, value);
}

// The pad atom fed by or feeding a buffer terminal.
KRB_ATOM_NODE* hep_pins_source_pad(const KRB_ATOM_NODE* buffer, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = buffer->get_input_term_by_type(port);
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    return source != nullptr && source->get_node()->is_io_pad() ? source->get_node() : nullptr;
}

// Returns the first pad among the loads of that output; further pads are ignored.
KRB_ATOM_NODE* hep_pins_load_pad(const KRB_ATOM_NODE* buffer, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = buffer->get_output_term_by_type(port);
    if (oterm == nullptr) return nullptr;
    for (const KRB_ATOM_ITERM* load : oterm->fanout())
        if (load->get_node()->is_io_pad()) return load->get_node();
    return nullptr;
}

// The pad, input-buffer and output-buffer types of an atom family.
struct HEP_PINS_FAMILY_TYPES {
    KRB_ATOM_TYPE pad;
    KRB_ATOM_TYPE ibuf;
    KRB_ATOM_TYPE obuf;
};

// The A variants share the atom types of their base family. The tables are static, so the returned
// pointer stays valid after the call. Null marks a family without such types, and callers must
// test for it.
const HEP_PINS_FAMILY_TYPES* hep_pins_family_types(int family)
{
    static const HEP_PINS_FAMILY_TYPES korvel{KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_KORVEL_IO_IBUF_ENUM,
                                              KRB_ATOM_KORVEL_IO_OBUF_ENUM};
    static const HEP_PINS_FAMILY_TYPES miradonte{KRB_ATOM_MIRADONTE_IO_PAD_ENUM, KRB_ATOM_MIRADONTE_IO_IBUF_ENUM,
                                                 KRB_ATOM_MIRADONTE_IO_OBUF_ENUM};
    switch (family) {
    case DEV_FAMILY_KORVEL:
    case DEV_FAMILY_KORVELA: return &korvel;
    case DEV_FAMILY_MIRADONTE:
    case DEV_FAMILY_MIRADONTEA: return &miradonte;
    default: return nullptr;
    }
}

constexpr int HEP_PINS_PAD_BOOL_CONFIGURATION = 128;
constexpr int HEP_PINS_PAD_BOOL_DUAL_PURPOSE_CONFIGURATION = 129;

bool hep_pins_pad_bool(const DEV_PAD* pad, int item)
{
    // The item is checked for validity before it is read, so a pad without it answers false.
    return pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
}

} // namespace

bool HEP_ATOM_IO::set_current_strength(const KRB_ATOM_NODE* pad, DEV_CURRENT_STRENGTH_ENUM strength)
{
    return hep_pins_set_enum(pad, LOF_ENUM_IO_CURRENT_STRENGTH, strength);
}

bool HEP_ATOM_IO::set_input_oct_impedance(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    return hep_pins_set_enum(pad, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, oct);
}

bool HEP_ATOM_IO::set_output_oct_impedance(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    return hep_pins_set_enum(pad, LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, oct);
}

bool HEP_ATOM_IO::set_bus_hold(const KRB_ATOM_NODE* pad, bool on) { return hep_pins_set_bool(pad, LOF_BOOL_BUS_HOLD, on); }

bool HEP_ATOM_IO::set_weak_pull_up(const KRB_ATOM_NODE* pad, bool on)
{
    return hep_pins_set_bool(pad, LOF_BOOL_WEAK_PULL_UP, on);
}

bool HEP_ATOM_IO::set_open_drain(const KRB_ATOM_NODE* pad, bool on)
{
    return hep_pins_set_bool(pad, LOF_BOOL_OPEN_DRAIN, on);
}

// Maps a buffer to its pad and returns a pad unchanged, so callers may pass either. The true side
// is tried before the inverted one: an output buffer driving p from DB_BUFFER_OUT and n from
// DB_BUFFER_OUT_BAR gives p. The second argument is ignored. Atoms of other types give null.
KRB_ATOM_NODE* HEP_ATOM_IO::get_pad_from_buffer(const KRB_ATOM_NODE* buffer, bool)
{
    if (buffer == nullptr) return nullptr;
    if (buffer->is_io_pad()) return const_cast<KRB_ATOM_NODE*>(buffer);
    if (buffer->is_io_ibuf()) {
        KRB_ATOM_NODE* pad = hep_pins_source_pad(buffer, DB_DATA);
        return pad != nullptr ? pad : hep_pins_source_pad(buffer, DB_NDATA);
    }
    if (buffer->is_io_obuf()) {
        KRB_ATOM_NODE* pad = hep_pins_load_pad(buffer, DB_BUFFER_OUT);
        return pad != nullptr ? pad : hep_pins_load_pad(buffer, DB_BUFFER_OUT_BAR);
    }
    return nullptr;
}

std::string HEP_ATOM_IO::get_user_pin_name(const KRB_ATOM_NODE* pad)
{
    if (pad == nullptr) return std::string();
    const LOF_INTERFACE* lof = lof_current_interface();
    std::string name;
    // An empty recorded name counts as unset and falls back to the atom's path. Recording an empty
    // name with set_user_pin_name therefore brings the path back.
    if (lof != nullptr && lof->get_string_data(pad, LOF_STRING_IO_USER_PIN_NAME, &name) && !name.empty()) return name;
    return pad->get_string_hpath();
}

bool HEP_ATOM_IO::set_user_pin_name(const KRB_ATOM_NODE* pad, const std::string& name)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return pad != nullptr && lof != nullptr && lof->set_string_data(pad, LOF_STRING_IO_USER_PIN_NAME, name);
}

// Appends the names under which an assignment may refer to the atom: its own first, then those of
// its input buffer and output buffer when asked for. Buffers are looked up just for pads. The list
// is not cleared, so several atoms can be collected into one.
void HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(const KRB_ATOM_NODE* atom,
                                                                 std::list<ZAL_INSTANCE_NAME*>& names,
                                                                 bool with_output_names, bool with_input_buffer,
                                                                 bool with_output_buffer)
{
    if (atom == nullptr) return;
    auto add = [&names](ZAL_INSTANCE_NAME* name) {
        // Duplicates are detected by pointer, so two distinct name objects with equal text both
        // stay. The scan also covers names that were in the list before the call.
        if (name != nullptr && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    auto add_atom = [&](const KRB_ATOM_NODE* a) {
        add(a->get_instance_name());
        if (with_output_names)
            if (const KRB_ATOM_OTERM* oterm = a->get_preferred_oterm()) add(oterm->get_instance_name());
    };
    add_atom(atom);
    if (!atom->is_io_pad()) return;
    HEP_ATOM_IO probe(DEV_FAMILY_INVALID);
    if (with_input_buffer)
        if (const KRB_ATOM_NODE* ibuf = probe.HEP_ATOM_IO::get_input_buffer(atom)) add_atom(ibuf);
    if (with_output_buffer)
        if (const KRB_ATOM_NODE* obuf = probe.HEP_ATOM_IO::get_output_buffer(atom)) add_atom(obuf);
}

bool HEP_ATOM_IO::is_reserved_as(const KRB_ATOM_NODE* atom, int reserved_kind) const
{
    // Asking for KRB_ATOM_IO_NOT_RESERVED gives false even for an unreserved atom, so this cannot
    // serve as a test for unreserved pins.
    return atom != nullptr && reserved_kind != KRB_ATOM_IO_NOT_RESERVED &&
           get_io_reserved_pin_type(atom) == reserved_kind;
}

bool HEP_ATOM_IO::set_reserved_as(const KRB_ATOM_NODE* atom, int reserved_kind) const
{
    return hep_pins_set_enum(atom, LOF_ENUM_IO_RESERVED_TYPE, reserved_kind);
}

bool HEP_ATOM_IO::is_programming_io_atom(const KRB_ATOM_NODE* pad) const
{
    return is_reserved_as(pad, KRB_ATOM_IO_RESERVED_PROGRAMMING_PIN);
}

bool HEP_ATOM_IO::is_jtag_io_atom(const KRB_ATOM_NODE* pad) const
{
    // Either source is enough: the reservation type or the separate JTAG flag. set_reserved_as
    // does not touch that flag, so clearing the reservation alone may leave the answer true.
    return is_reserved_as(pad, KRB_ATOM_IO_RESERVED_JTAG_PIN) || hep_pins_bool(pad, LOF_BOOL_IO_JTAG_PIN);
}

bool HEP_ATOM_IO::is_auto_voltage_pin(const KRB_ATOM_NODE* pad) const
{
    return hep_pins_bool(pad, LOF_BOOL_IO_AUTO_VOLTAGE);
}

bool HEP_ATOM_IO::is_nperst_reserved_as_config(const KRB_ATOM_NODE* pad)
{
    // Both conditions are needed: the pad carries the nPERST flag and is also reserved as a
    // programming pin.
    return hep_pins_bool(pad, LOF_BOOL_IO_NPERST) &&
           get_io_reserved_pin_type(pad) == KRB_ATOM_IO_RESERVED_PROGRAMMING_PIN;
}

// Polarity comes from the same flags that define_differential_pair writes. A transceiver pad
// without either flag is neither positive nor negative.
bool HEP_ATOM_IO::is_hssi_pos(const KRB_ATOM_NODE* pad) const
{
    return pad != nullptr && pad->is_hssi() && hep_pins_bool(pad, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE);
}

bool HEP_ATOM_IO::is_hssi_neg(const KRB_ATOM_NODE* pad) const
{
    return pad != nullptr && pad->is_hssi() && hep_pins_bool(pad, LOF_BOOL_IO_DIFFERENTIAL_NEGATIVE);
}

// Null means either that the pad is not a transceiver pad or that it has no partner;
// is_hssi_pin_no_comp separates the two.
KRB_ATOM_NODE* HEP_ATOM_IO::get_complement_io(const KRB_ATOM_NODE* pad) const
{
    if (pad == nullptr || !pad->is_hssi()) return nullptr;
    bool reversed = false;
    return get_complement_pad_atom_if_exists(pad, &reversed);
}

bool HEP_ATOM_IO::is_hssi_pin_no_comp(const KRB_ATOM_NODE* pad)
{
    bool reversed = false;
    return pad != nullptr && pad->is_hssi() && get_complement_pad_atom_if_exists(pad, &reversed) == nullptr;
}

// Creates a bare pad atom with its direction set. Unlike the pads made for missing pair halves, it
// gets no name, no terminals and no place in a netlist here. Null is returned for an unsupported
// family or a mode outside 0 to 3. The memory segment is ignored.
KRB_ATOM_NODE* HEP_ATOM_IO::create_io_atom(MEM_SEGMENT*, int cell_mode, int atom_family) const
{
    const HEP_PINS_FAMILY_TYPES* types = hep_pins_family_types(atom_family);
    if (types == nullptr || cell_mode < 0 || cell_mode > 3) return nullptr;
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(types->pad, false);
    if (atom == nullptr) return nullptr;
    // Mode 0 is input and 2 is bidirectional; 1 and 3 both become output.
    atom->set_bit(cell_mode == 0 ? KRB_IO_TYPE_INPUT : cell_mode == 2 ? KRB_IO_TYPE_BIDIR : KRB_IO_TYPE_OUTPUT);
    return atom;
}

KRB_ATOM_NODE* HEP_ATOM_IO::create_input_buffer(MEM_SEGMENT*, int atom_family) const
{
    const HEP_PINS_FAMILY_TYPES* types = hep_pins_family_types(atom_family);
    return types != nullptr ? KRB_ATOM_FACTORY::create_node(types->ibuf, false) : nullptr;
}

KRB_ATOM_NODE* HEP_ATOM_IO::create_output_buffer(MEM_SEGMENT*, int atom_family) const
{
    const HEP_PINS_FAMILY_TYPES* types = hep_pins_family_types(atom_family);
    return types != nullptr ? KRB_ATOM_FACTORY::create_node(types->obuf, false) : nullptr;
}

// Translates the generic types 289, 283 and 284 into the family's pad, input buffer and output
// buffer. For DEV_FAMILY_KORVELA, 289 becomes KRB_ATOM_KORVEL_IO_PAD_ENUM. Other types, and
// families without a table, return the type unchanged.
int HEP_ATOM_IO::get_family_io_atom_type(int atom_family, int atom_type)
{
    const HEP_PINS_FAMILY_TYPES* types = hep_pins_family_types(atom_family);
    if (types == nullptr) return atom_type;
    switch (atom_type) {
    case 289: return types->pad;
    case 283: return types->ibuf;
    case 284: return types->obuf;
    default: return atom_type;
    }
}

bool HEP_ATOM_IO::device_has_dqs_in_buffer_reduction() const
{
    return m_family == DEV_FAMILY_KORVEL || m_family == DEV_FAMILY_KORVELA;
}

// Decides from the pad's two configuration flags and its function text whether the given
// programming mode uses it. The pad table and the first integer are ignored.
bool HEP_ATOM_IO::is_current_configuration_pad(const DEV_PAD* pad, const DEV_PAD_INFO*, int, int programming_mode)
{
    if (pad == nullptr) return false;
    const bool dedicated = hep_pins_pad_bool(pad, HEP_PINS_PAD_BOOL_CONFIGURATION);
    const bool dual = hep_pins_pad_bool(pad, HEP_PINS_PAD_BOOL_DUAL_PURPOSE_CONFIGURATION);
    // The schemes of secure-device-manager devices use the pads whose
    // function text names one of their functions.
    const std::string text = pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                 ? pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                 : std::string();
    // Plain case-sensitive substring search. A pad without function text matches none of the
    // names, so the modes listed below reject it while the default case still goes by the flags.
    auto names = [&](const char* function) { return text.find(function) != std::string::npos; };
    switch (programming_mode) {
    case 8:
    case 9: return dedicated && (names("AS_") || names("_MIG_SDM_IO"));
    case 15: return dedicated && (names("AVSTX8") || names("AVST_READY"));
    case 16:
    // These modes also accept dual-purpose pads. A pad that is only dual-purpose and has
    // AVST_READY in its text is used in modes 16 and 17 but not in 15.
    case 17: return (dedicated || dual) && names("AVST");
    default: return dedicated || dual;
    }
}

bool HEP_ATOM_IO::is_vccio_powered(const DEV_PAD* pad)
{
    // The pad is judged by whether it has a bank id at all; the id's value is not read.
    return pad != nullptr && pad->is_valid_int_enum(DEV_PAD_INT_IO_BANK_ID);
}

// Looks up the pull-up and pull-down settings for a drive strength in the description of the
// atom's recorded I/O standard. The unnamed integer argument is ignored.
bool HEP_ATOM_IO::setup_bitlevel_drive_strengths(const KRB_ATOM_NODE* atom, const DEV_PAD* pad,
                                                 DEV_CURRENT_STRENGTH_ENUM strength, int, int& up, int& down) const
{
    // Both outputs are set to -1 before the first return, so they are defined on failure and are
    // never half filled.
    up = down = -1;
    if (atom == nullptr || pad == nullptr) return false;
    const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(get_atom_io_std_using_lof(atom));
    if (desc == nullptr || !desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH) ||
        !desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH))
        return false;
    const auto& set = desc->get_current_set();
    const auto at = std::find(set.begin(), set.end(), strength);
    if (at == set.end()) return false;
    // The position in the current set doubles as the row number in both tables. If the strength is
    // the third entry, row 2 is used, and its first column holds the value returned.
    const std::size_t row = static_cast<std::size_t>(at - set.begin());
    const DEV_INT_ROWS& pull_up = desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH);
    const DEV_INT_ROWS& pull_down =
        desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH);
    // The tables may be shorter than the current set or have empty rows, so both are checked
    // before either output is written.
    if (row >= pull_up.size() || row >= pull_down.size() || pull_up[row].empty() || pull_down[row].empty())
        return false;
    up = pull_up[row][0];
    down = pull_down[row][0];
    return true;
}

// The table must have room for DEV_IO_STANDARD_MAX pointers, because the declared array size is
// not enforced for a parameter. Every entry is overwritten, and without pad information they all
// become null.
void HEP_ATOM_IO::find_default_io_std_descriptor(const DEV_PAD_INFO* pad_info,
                                                 const DEV_IO_STANDARD_DESC* table[DEV_IO_STANDARD_MAX])
{
    for (int standard = 0; standard < DEV_IO_STANDARD_MAX; ++standard)
        table[standard] = pad_info != nullptr
                              ? pad_info->get_default_desc_for_io_standard(static_cast<DEV_IO_STANDARD_ENUM>(standard))
                              : nullptr;
}

// Appends the given pad first and then its partner, if there is one, so one or two entries are
// added. The vector is not cleared, and an atom that is not a pad adds nothing.
void HEP_ATOM_IO::get_io_pad_atoms_all_existing_sub_blocks_non_const(KRB_ATOM_NODE* pad,
                                                                     std::vector<KRB_ATOM_NODE*>& pads)
{
    if (pad == nullptr || !pad->is_io_pad()) return;
    pads.push_back(pad);
    bool reversed = false, result = false, fix = false;
    KRB_ATOM_NODE* other = get_complement_pad_atom_if_exists(pad, &reversed);
    // The splitter search runs just when neither records nor a shared buffer gave a partner. Two
    // pads behind a pseudo-differential splitter have separate output buffers, which the first
    // search does not cross.
    if (other == nullptr)
        other = get_complement_pad_atom_for_pseudo_diff_output_if_exists(nullptr, pad, &reversed, &result, &fix, nullptr);
    if (other != nullptr && other != pad) pads.push_back(other);
}
