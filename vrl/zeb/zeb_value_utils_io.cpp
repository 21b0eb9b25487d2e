// The I/O-atom members of ZEB_VALUE_UTILS: the way between the pad and
// buffer atoms of a pin, and the electrical settings of an I/O atom read
// from its attributes and the current device.
#include "vrl/zeb/zeb_value_utils.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_instance_name.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_debug.h"

namespace {

// Walks the netlist between a pin's pads and its input or output buffer, and derives electrical
// settings for the pin. Where the family splits I/O atoms, each step follows a terminal's source
// or its single load; elsewhere pad and buffer are one atom and the buffer walks return their
// argument. Queries for standard, current strength and side first move to the positive pad.
// Standard, strength and slew rate prefer the recorded attribute and fall back to chip or device
// defaults, where the pad's side selects the descriptor. Everything read from the device needs a
// current device to be set.
const char* const ZEB_VALUE_UTILS_IO_SOURCE = "vrl/zeb/zeb_value_utils";
const char* const BROKEN = "Invalid I/O buffer connectivity";
const KRB_TRAVERSE HIER = KRB_TRAVERSE::HIERARCHICAL;
const auto TRAIT_SPLIT_IO_ATOM = static_cast<DEV_FAMILY_TRAIT_ENUM>(126);

// The atom driving input TYPE of ATOM; null when unconnected.
KRB_ATOM_NODE* driver_of(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    // Each step passes null on, so a null atom, a missing terminal and an unconnected input all
    // give null. Callers that cannot go on without a driver wrap the result in required.
    const KRB_ATOM_ITERM* iterm = atom != nullptr ? atom->get_input_term_by_type(type) : nullptr;
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(HIER) : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

// The one atom output TYPE of ATOM drives; null without fan-out.
KRB_ATOM_NODE* load_of(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type)
{
    const KRB_ATOM_OTERM* oterm = atom != nullptr ? atom->get_output_term_by_type(type) : nullptr;
    // Tested before asking for the single load, so an output that drives nothing gives null like a
    // missing terminal does.
    if (oterm == nullptr || !oterm->has_fanout(HIER)) return nullptr;
    const KRB_ATOM_ITERM* only = oterm->get_only_fanout_or_die(HIER);
    return only != nullptr ? only->get_node() : nullptr;
}

// Turns a null from a walk into an internal error, for steps where the connection must exist.
KRB_ATOM_NODE* required(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) ZEB_INTERNAL_ERROR(BROKEN, ZEB_VALUE_UTILS_IO_SOURCE);
    return atom;
}

// Does not return null: a missing device or missing pad info is an internal error, so callers use
// the result directly.
const DEV_PAD_INFO* current_pad_info()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) ZEB_INTERNAL_ERROR("device != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    if (pad_info == nullptr) ZEB_INTERNAL_ERROR("pad_info != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    return pad_info;
}

// For standards the device must know; get_default_board_model_parameter_string accepts a missing
// descriptor, this does not.
const DEV_IO_STANDARD_DESC* default_desc(DEV_IO_STANDARD_ENUM io_standard)
{
    const DEV_IO_STANDARD_DESC* desc = current_pad_info()->get_default_desc_for_io_standard(io_standard);
    if (desc == nullptr) ZEB_INTERNAL_ERROR("io_std_desc != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    return desc;
}

const LOF_INTERFACE* lof()
{
    const LOF_INTERFACE* lof_iface = lof_current_interface();
    if (lof_iface == nullptr) ZEB_INTERNAL_ERROR("lof_iface != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    return lof_iface;
}

// An enumerated attribute of the pad; 0 when the flow recorded none. The
// standard and strength are read where the periphery flow records a pad's
// settings (the attribute numbers the pin oracle reads too).
int enum_attribute(const KRB_ATOM_NODE* pad, LOF_ENUM_DATA_ENUM attribute)
{
    // Stays 0 if the attribute is not recorded. Callers treat codes below 2 as "nothing chosen"
    // and use a default.
    int value = 0;
    lof()->get_enum_data(pad, attribute, &value);
    return value;
}

} // namespace

// Decides how the walks below behave: when false, one atom serves as pad and buffer, and walks
// such as get_pad_from_buffer hand back their argument.
bool ZEB_VALUE_UTILS::has_split_io_atom() { return DEV_FAMILY_MANAGER().test_trait_of(get_family(), TRAIT_SPLIT_IO_ATOM); }

// Goes forward from an output buffer, backward from an input buffer, and returns a pin as it is.
// An unconnected buffer gives null, which callers have to check.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_io_pad(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf(), ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom()) return atom;
    if (atom->is_io_obuf()) return load_of(atom, DB_BUFFER_OUT);
    if (atom->is_io_ibuf()) return driver_of(atom, DB_DATA);
    return atom;
}

// Finds the pad of the requested polarity from either pad, a buffer or a pseudo-differential
// driver. The result may be null when that side is not connected, as for the negative side of a
// single-ended input.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_io_pad(KRB_ATOM_NODE* atom, bool positive)
{
    const DB_OUTPUT_PORT_TYPE out_port = positive ? DB_BUFFER_OUT : DB_BUFFER_OUT_BAR;
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf() || atom->is_pseudo_diff_out(), ZEB_VALUE_UTILS_IO_SOURCE);
    if (atom->is_pseudo_diff_out()) return load_of(required(load_of(atom, out_port)), out_port);
    // The buffer helpers find the connected pad and call back here with it, which then lands in
    // one of the pad branches below.
    if (atom->is_io_obuf() || atom->is_io_ibuf())
        return positive ? get_positive_pad_from_buffer(atom) : get_negative_pad_from_buffer(atom);
    if (atom->is_io_pad() && atom->is_output()) {
        KRB_ATOM_NODE* output_buffer = required(driver_of(atom, DB_PAD_IN));
        // A buffer without a data input terminal offers no path to another pad, so the given pad
        // is the answer for both polarities.
        if (output_buffer->get_input_term_by_type(DB_BUFFER_IN) == nullptr) return atom;
        KRB_ATOM_NODE* driver = driver_of(output_buffer, DB_BUFFER_IN);
        const KRB_ATOM_ITERM* data = output_buffer->get_input_term_by_type(DB_BUFFER_IN);
        // The source is checked first, so an unconnected data input falls through to the plain
        // case instead of failing in required. With a pseudo-differential driver the two pads sit
        // behind different buffers, so the walk goes back to the driver and out again through the
        // requested side.
        if (data->get_source(HIER) != nullptr && required(driver)->is_pseudo_diff_out())
            return load_of(required(load_of(driver, out_port)), DB_BUFFER_OUT);
        // Otherwise one buffer drives both pads, and the output port alone selects the polarity.
        return load_of(output_buffer, out_port);
    }
    if (atom->is_io_pad() && atom->is_input()) {
        // Both input pads feed the same buffer: the positive one its DB_DATA input, the negative
        // one its DB_NDATA input. The walk therefore goes forward to the buffer and back through
        // the port wanted.
        KRB_ATOM_NODE* input_buffer = required(load_of(atom, DB_PAD_OUT));
        return driver_of(input_buffer, positive ? DB_DATA : DB_NDATA);
    }
    if (atom->is_pin() && (atom->is_output() || atom->is_input())) return atom;
    ZEB_INTERNAL_ERROR(BROKEN, ZEB_VALUE_UTILS_IO_SOURCE);
}

// Stricter than get_io_pad: with split atoms it takes buffers alone, and any other atom is an
// internal error. It can still return null for an unconnected buffer.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_pad_from_buffer(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom()) return atom;
    if (atom->is_io_obuf()) return load_of(atom, DB_BUFFER_OUT);
    if (atom->is_io_ibuf()) return driver_of(atom, DB_DATA);
    ZEB_INTERNAL_ERROR(BROKEN, ZEB_VALUE_UTILS_IO_SOURCE);
}

KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_positive_pad_from_buffer(KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* pad = get_pad_from_buffer(atom);
    ZEB_ASSERT(pad != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    // The pad equals the atom when atoms are not split. Returning at once then matters, because
    // get_io_pad would send a buffer straight back here and the two would call each other without
    // end.
    return pad == atom ? atom : get_io_pad(pad, true);
}

// Mirrors get_positive_pad_from_buffer. The connected pad must exist, but the negative one may be
// null, and without split atoms the result is the atom itself, as on the positive side.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_negative_pad_from_buffer(KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* pad = get_pad_from_buffer(atom);
    ZEB_ASSERT(pad != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    return pad == atom ? atom : get_io_pad(pad, false);
}

// The reverse of get_pad_from_buffer. A pad without a connected buffer is an internal error, so
// with split atoms the result is not null.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_buffer_from_pad(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_pad(), ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom()) return atom;
    if (atom->is_output()) return required(driver_of(atom, DB_PAD_IN));
    if (atom->is_input()) return required(load_of(atom, DB_PAD_OUT));
    ZEB_INTERNAL_ERROR(BROKEN, ZEB_VALUE_UTILS_IO_SOURCE);
}

// An atom that is not an I/O pad comes back unchanged, so callers need not know whether they hold
// a pad or a buffer. For a pad its direction selects get_obuf or get_ibuf.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_io_buffer(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    if (atom->is_output()) return get_obuf(atom);
    if (atom->is_input()) return get_ibuf(atom);
    ZEB_INTERNAL_ERROR("Atom is neither an input nor an output", ZEB_VALUE_UTILS_IO_SOURCE);
}

// Accepts a pin or an input buffer. A split pad must be an input, and its single load is the
// buffer; anything else comes back unchanged.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_ibuf(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_ibuf(), ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    ZEB_ASSERT(atom->is_input(), ZEB_VALUE_UTILS_IO_SOURCE);
    return required(load_of(atom, DB_PAD_OUT));
}

// Accepts a pin or an output buffer, the latter coming back unchanged. A split pad must be an
// output or bidirectional, and its driver is the buffer.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_obuf(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_obuf(), ZEB_VALUE_UTILS_IO_SOURCE);
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    ZEB_ASSERT(atom->is_output() || atom->is_bidir(), ZEB_VALUE_UTILS_IO_SOURCE);
    return required(driver_of(atom, DB_PAD_IN));
}

// Finds out which polarity the atom's pad has by comparing it with both, then returns the other
// one. That may be null when the other side is not connected.
KRB_ATOM_NODE* ZEB_VALUE_UTILS::get_complement(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf(), ZEB_VALUE_UTILS_IO_SOURCE);
    KRB_ATOM_NODE* pad = get_io_pad(atom);
    // The null test keeps an unconnected pad from matching a polarity that is null as well.
    if (pad != nullptr && pad == get_io_pad(atom, true)) return get_io_pad(atom, false);
    if (pad != nullptr && pad == get_io_pad(atom, false)) return get_io_pad(atom, true);
    ZEB_INTERNAL_ERROR(BROKEN, ZEB_VALUE_UTILS_IO_SOURCE);
}

// Not the opposite of is_negative_pad: where get_io_pad returns the atom for both polarities, as
// for an output pad whose buffer has no data input terminal, both tests are true.
bool ZEB_VALUE_UTILS::is_positive_pad(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr && atom->is_pin(), ZEB_VALUE_UTILS_IO_SOURCE);
    return get_io_pad(atom, true) == atom;
}

bool ZEB_VALUE_UTILS::is_negative_pad(KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr && atom->is_pin(), ZEB_VALUE_UTILS_IO_SOURCE);
    return get_io_pad(atom, false) == atom;
}

// Reports the device side of the positive pad, so both pads of a pair give the same answer. An
// unplaced pad counts as top, and so does a pad that carries no side flag.
DEV_PAD_BOOL_DATA_ENUM ZEB_VALUE_UTILS::get_location(KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_NODE* pad_atom = get_io_pad(atom, true);
    ZEB_ASSERT(pad_atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    if (!pad_atom->is_placed()) return DEV_PAD_BOOL_TOP;
    const DEV_PAD_INFO* pad_info = current_pad_info();
    // The placement gives a global location index, which has to be converted to a pad id before
    // the pad can be fetched.
    const unsigned int pad_id = pad_info->get_pad_id_by_global_id(pad_atom->get_location_index());
    if (pad_id == DEV_ILLEGAL_PAD_ID) ZEB_INTERNAL_ERROR("pad_id != DEV_ILLEGAL_PAD_ID", ZEB_VALUE_UTILS_IO_SOURCE);
    const DEV_PAD* pad = pad_info->get_pad(pad_id);
    if (pad == nullptr) ZEB_INTERNAL_ERROR("pad != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    // The order settles pads with several flags: one marked both top and left is reported as top.
    for (DEV_PAD_BOOL_DATA_ENUM side : {DEV_PAD_BOOL_TOP, DEV_PAD_BOOL_BOTTOM, DEV_PAD_BOOL_LEFT, DEV_PAD_BOOL_RIGHT})
        if (pad->is_valid_bool_enum(side) && pad->get_bool_data(side)) return side;
    return DEV_PAD_BOOL_TOP;
}

// Atoms whose names lead to the same representative report the same pin name. An atom without an
// instance name is an internal error.
std::string ZEB_VALUE_UTILS::get_pin_name(const KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
    if (iname == nullptr) ZEB_INTERNAL_ERROR("iname", ZEB_VALUE_UTILS_IO_SOURCE);
    // Representatives form chains; a chain that returns on itself stops at
    // the last name before it repeats.
    for (int hops = 0; hops < 1024 && iname->get_representative() != iname; ++hops) iname = iname->get_representative();
    return iname->get_short_hpath();
}

DEV_IO_STANDARD_ENUM ZEB_VALUE_UTILS::get_io_standard(KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* pad = get_io_pad(atom, true);
    ZEB_ASSERT(pad != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    const int code = enum_attribute(pad, LOF_ENUM_IO_STANDARD);
    // Codes 0 and 1 do not count as a choice and lead to the chip's default standard; 2 and above
    // are returned as recorded.
    if (code >= 2) return static_cast<DEV_IO_STANDARD_ENUM>(code);
    const KRB_CHIP_DB_ENTRY* chip = pad->get_chip_entry();
    if (chip == nullptr) ZEB_INTERNAL_ERROR("chip_entry != NULL", ZEB_VALUE_UTILS_IO_SOURCE);
    return static_cast<DEV_IO_STANDARD_ENUM>(chip->get_default_io_standard());
}

// A recorded code of 2 or more is returned directly. Otherwise the default comes from the
// standard's descriptor for the side the pad is on, and a descriptor without that default is an
// internal error.
DEV_CURRENT_STRENGTH_ENUM ZEB_VALUE_UTILS::get_current_strength(KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* pad = get_io_pad(atom, true);
    ZEB_ASSERT(pad != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    const int code = enum_attribute(pad, LOF_ENUM_IO_CURRENT_STRENGTH);
    if (code >= 2) return static_cast<DEV_CURRENT_STRENGTH_ENUM>(code);
    const DEV_PAD_BOOL_DATA_ENUM side = get_location(pad);
    const DEV_IO_STANDARD_DESC* desc =
        get_io_standard_desc(get_io_standard(pad), side == DEV_PAD_BOOL_LEFT || side == DEV_PAD_BOOL_RIGHT);
    if (!desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT))
        ZEB_INTERNAL_ERROR("io_std_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT)", ZEB_VALUE_UTILS_IO_SOURCE);
    return static_cast<DEV_CURRENT_STRENGTH_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT));
}

// The slew rate is recorded on the output buffer, not on the pad, so the walk goes there first.
// The atom must be one that get_obuf accepts.
int ZEB_VALUE_UTILS::get_slew_rate(KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* buffer = get_obuf(atom);
    int slew = -1;
    lof()->get_int_data(buffer, LOF_INT_IO_BUFFER_SLEW_RATE, &slew);
    // -1 marks "not recorded", so a recorded 0 is a real setting and is returned.
    if (slew != -1) return slew;
    const DEV_PAD_BOOL_DATA_ENUM side = get_location(buffer);
    const DEV_IO_STANDARD_DESC* desc =
        get_io_standard_desc(get_io_standard(buffer), side == DEV_PAD_BOOL_LEFT || side == DEV_PAD_BOOL_RIGHT);
    // Here -1 tells the caller that the standard offers no slew rates.
    if (!desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES)) return -1;
    const DEV_INT_ROWS& rows = desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES);
    // The table must be one non-empty row, whose first entry serves as the default: a row of 2, 0,
    // 1 gives 2.
    if (rows.size() != 1 || rows[0].empty()) ZEB_INTERNAL_ERROR("slew_rates.size() == 1", ZEB_VALUE_UTILS_IO_SOURCE);
    return rows[0][0];
}

// Reduces the four sides to two classes: top and bottom pass false, left and right pass true. Any
// other value is an internal error.
const DEV_IO_STANDARD_DESC* ZEB_VALUE_UTILS::get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard,
                                                                  DEV_PAD_BOOL_DATA_ENUM location)
{
    if (location == DEV_PAD_BOOL_TOP || location == DEV_PAD_BOOL_BOTTOM) return get_io_standard_desc(io_standard, false);
    if (location == DEV_PAD_BOOL_LEFT || location == DEV_PAD_BOOL_RIGHT) return get_io_standard_desc(io_standard, true);
    ZEB_INTERNAL_ERROR("Unknown pad location", ZEB_VALUE_UTILS_IO_SOURCE);
}

// Takes the descriptor from the first pad, in id order, that does not belong to the other class
// and supports the standard. If none does, that is an internal error, so callers use the result
// unchecked.
const DEV_IO_STANDARD_DESC* ZEB_VALUE_UTILS::get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard, bool second_class)
{
    const DEV_PAD_INFO* pad_info = current_pad_info();
    const auto set = [](const DEV_PAD* pad, DEV_PAD_BOOL_DATA_ENUM side) {
        return pad->is_valid_bool_enum(side) && pad->get_bool_data(side);
    };
    for (unsigned int id = 0; id < pad_info->get_number_of_pads(); ++id) {
        const DEV_PAD* pad = pad_info->get_pad(id);
        // Pads are ruled out by the flags of the other class, not chosen by their own. With
        // second_class set, a pad marked top is skipped and one marked left is tried; an unmarked
        // pad is tried for both classes, and one marked top and left for neither.
        const bool other_class = second_class ? set(pad, DEV_PAD_BOOL_TOP) || set(pad, DEV_PAD_BOOL_BOTTOM)
                                              : set(pad, DEV_PAD_BOOL_LEFT) || set(pad, DEV_PAD_BOOL_RIGHT);
        if (other_class) continue;
        if (const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(io_standard)) return desc;
    }
    ZEB_INTERNAL_ERROR("Could not find descriptor for this I/O standard", ZEB_VALUE_UTILS_IO_SOURCE);
}

int ZEB_VALUE_UTILS::get_io_voltage(DEV_IO_STANDARD_ENUM io_standard)
{
    const DEV_IO_STANDARD_DESC* desc = default_desc(io_standard);
    // The order matters, because the first table the descriptor has decides alone: if it holds no
    // matching row the result is -1 and the later tables are not tried.
    for (int item : {4, 7, 6}) {
        if (!desc->is_valid_2d_int_enum(item)) continue;
        // A row counts when it has at least three entries and starts with 1. Rows (0, 5, 3300) and
        // (1, 5, 2500) give 2500.
        for (const std::vector<int>& row : desc->get_2d_int_data(item))
            if (row.size() > 2 && row[0] == 1) return row[2];
        return -1;
    }
    return -1;
}

// The standard must be a real one with its differential flag defined; the invalid and none values
// fail the assertion.
bool ZEB_VALUE_UTILS::is_differential(DEV_IO_STANDARD_ENUM io_standard)
{
    ZEB_ASSERT(io_standard != DEV_IO_STANDARD_INVALID && io_standard != DEV_IO_STANDARD_NONE, ZEB_VALUE_UTILS_IO_SOURCE);
    const DEV_IO_STANDARD_DESC* desc = default_desc(io_standard);
    ZEB_ASSERT(desc->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL), ZEB_VALUE_UTILS_IO_SOURCE);
    return desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL);
}

bool ZEB_VALUE_UTILS::is_true_differential(DEV_IO_STANDARD_ENUM io_standard)
{
    // Asked first, so the second flag has to be defined just for differential standards.
    if (!is_differential(io_standard)) return false;
    const DEV_IO_STANDARD_DESC* desc = default_desc(io_standard);
    ZEB_ASSERT(desc->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL), ZEB_VALUE_UTILS_IO_SOURCE);
    return desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL);
}

// Gives the pull-up level first and the pull-down level second. If either table is missing both
// are -1, so a caller can test one of them; otherwise both are at least 1.
std::pair<int, int> ZEB_VALUE_UTILS::get_bit_settings(const DEV_IO_STANDARD_DESC* desc,
                                                      DEV_CURRENT_STRENGTH_ENUM current_strength)
{
    ZEB_ASSERT(desc != nullptr, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(current_strength != DEV_CURRENT_STRENGTH_INVALID, ZEB_VALUE_UTILS_IO_SOURCE);
    const auto pullup = DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH;
    const auto pulldown = DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH;
    if (!desc->is_valid_2d_int_enum(pullup) || !desc->is_valid_2d_int_enum(pulldown)) return {-1, -1};
    const int first = get_bit_level_drive_strength(current_strength, desc->get_2d_int_data(pullup));
    const int second = get_bit_level_drive_strength(current_strength, desc->get_2d_int_data(pulldown));
    ZEB_ASSERT(first > 0, ZEB_VALUE_UTILS_IO_SOURCE);
    ZEB_ASSERT(second > 0, ZEB_VALUE_UTILS_IO_SOURCE);
    return {first, second};
}

// Each row holds a current strength, a matching mode and a level. The first row with the wanted
// strength decides: for strength 8 a row (8, matching off, 5) gives 5. That row must have matching
// off and a level of at least 1, and a strength without a row is an internal error.
int ZEB_VALUE_UTILS::get_bit_level_drive_strength(DEV_CURRENT_STRENGTH_ENUM current_strength, const DEV_INT_ROWS& rows)
{
    for (const std::vector<int>& row : rows) {
        ZEB_ASSERT(row.size() == 3, ZEB_VALUE_UTILS_IO_SOURCE);
        if (row[0] != current_strength) continue;
        ZEB_ASSERT(row[1] == DEV_OCT_IMPEDANCE_MATCHING_OFF, ZEB_VALUE_UTILS_IO_SOURCE);
        ZEB_ASSERT(row[2] >= 1, ZEB_VALUE_UTILS_IO_SOURCE);
        return row[2];
    }
    ZEB_INTERNAL_ERROR("Drive strength not found in the bit-level drive table", ZEB_VALUE_UTILS_IO_SOURCE);
}
