/*
 * Works out the default setting of each pin property from the device family, the pin's I/O
 * standard descriptor and the pad table reached through the oracle. Simple getters switch on the
 * family, while the electrical ones read the descriptor and give way to what the user set, which
 * the get_user_ functions fetch from the concrete pin class. Current strength and OCT impedance
 * compete for the same output, so a setting of one changes the default of the other. The _rule
 * functions take a source tag so that a derived class can reuse them and still report errors as
 * its own. The state kept between calls is two banner flags and a per-thread recursion marker.
 */
#include "vrl/pak/pak_valid_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_wob/wob_variable.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_veltrim_pin.h"
#include "vrl/pak/pak_virtual_pin.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

const char* const PAK_VALID_PIN_SOURCE = "pak_valid_pin";

bool is_miradonte(DEV_FAMILY_ENUM family) { return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE; }

DEV_FAMILY_ENUM family_of(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    return pin->get_family();
}

// All ones in the low `bits` bits; the count is taken modulo 32.
int all_ones(int bits) { return static_cast<int>((1u << (static_cast<unsigned int>(bits) & 31u)) - 1u); }

} // namespace

PAK_INT_PAIR PAK_VALID_PIN::get_all_bits(const PAK_PIN* pin)
{
    // The family is switched on as an int because the cases are given as plain numbers.
    switch (static_cast<int>(family_of(pin))) {
    case 8: case 12: case 19: case 50: {
        const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
        // A missing descriptor counts as not 3.3 V, so such a pin gets (255, 255), the low eight
        // bits, instead of (768, 768), which is bits 8 and 9.
        bool high_voltage = desc != nullptr && desc->get_voltage_enum() == DEV_VOLTAGE_3_3V;
        return high_voltage ? PAK_INT_PAIR(768, 768) : PAK_INT_PAIR(255, 255);
    }
    // Other families take the two widths from pad properties: a width of 4 gives 15. A width of 32
    // wraps to 0 and gives 0, not a full mask.
    default:
        return {all_ones(pin->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(30))),
                all_ones(pin->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(31)))};
    }
}

int PAK_VALID_PIN::get_kicker_delay_bit(const PAK_PIN* pin)
{
    // Nothing is returned after the internal error, so this getter and the family getters below
    // depend on PAK_INTERNAL_ERROR not coming back.
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return -1;
    if (family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_PIN_SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_linearization_bit(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return {-1, -1};
    if (family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_PIN_SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_rt_bit_settings(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return {-1, -1};
    if (family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_PIN_SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_slew_bit(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family) || family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_PIN_SOURCE);
}

int PAK_VALID_PIN::get_termination(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family) || family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", PAK_VALID_PIN_SOURCE);
}

bool PAK_VALID_PIN::is_hps_pin(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // Either property is enough, so a pad that is shared counts as well.
    return pin->get_pad_property(DEV_PAD_BOOL_HPS) || pin->get_pad_property(DEV_PAD_BOOL_HPS_SHARED);
}

// ---- legal defaults -----------------------------------------------------------------

namespace {

const auto PAD_INFO_INT_DEFAULT_IO_STANDARD = static_cast<DEV_PAD_INFO_INT_DATA_ENUM>(3);
// The one standard for which the output timing default is derived from the VREF voltage instead of
// a fixed phrase.
const auto IO_STANDARD_REFERENCED = static_cast<DEV_IO_STANDARD_ENUM>(108);
const auto OUTPUT_TIMING_NEAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
const auto OUTPUT_TIMING_FAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);
// Both ends of this range are inclusive, so it covers four variables, 1744 to 1747.
const int FIRST_BOARD_TRACE_MODEL_VARIABLE = 1744;
const int LAST_BOARD_TRACE_MODEL_VARIABLE = 1747;

// Pads that may not host a pin, and pads that may not host an output or an
// input.
const auto PAD_BOOL_RESERVED = static_cast<DEV_PAD_BOOL_DATA_ENUM>(54);
const auto PAD_BOOL_UNUSABLE = static_cast<DEV_PAD_BOOL_DATA_ENUM>(63);
const auto PAD_BOOL_NO_OUTPUT = static_cast<DEV_PAD_BOOL_DATA_ENUM>(66);
const auto PAD_BOOL_NO_INPUT = static_cast<DEV_PAD_BOOL_DATA_ENUM>(67);
// Descriptor booleans: input only, and the terminations a pad supports.
const auto DESC_BOOL_INPUT_ONLY = DEV_IO_STANDARD_DESC_BOOL_INPUT_OPERATION_ONLY;
const auto DESC_BOOL_SERIES_OCT = static_cast<DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM>(20);
const auto DESC_BOOL_PARALLEL_OCT = static_cast<DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM>(22);
const auto DESC_BOOL_SERIES_CAL_OCT = static_cast<DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM>(24);
const auto DESC_BOOL_PARALLEL_CAL_OCT = static_cast<DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM>(25);

bool is_known_family(DEV_FAMILY_ENUM family) { return is_miradonte(family) || family == DEV_FAMILY_KORVEL; }

// The validity test must come first, and an item the data doesn't carry reads as false. In the pad
// search this means that an absent prohibition lets a pad through, while an absent capability
// rules it out.
bool is_set(const DEV_DATA* data, int item) { return data->is_valid_bool_enum(item) && data->get_bool_data(item); }

const DEV_IO_STANDARD_DESC* desc_of(const PAK_PIN* pin)
{
    // Only the pin is asserted; the descriptor may be null, so callers check it before use.
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    return pin->get_io_standard_desc();
}

// The format attribute has the compiler check the arguments against the format string, as it does
// for printf.
std::string with_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string with_text(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut, and the buffer is still terminated, so the
    // conversion to std::string is well defined.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

} // namespace

DEV_IO_STANDARD_ENUM PAK_VALID_PIN::get_io_standard(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    const DEV_PAD_INFO* pad_info = pin->get_oracle_object()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_VALID_PIN_SOURCE);
    // The default belongs to the device's pad table, so pins that share an oracle pad table get
    // the same standard.
    return static_cast<DEV_IO_STANDARD_ENUM>(pad_info->get_int_data(PAD_INFO_INT_DEFAULT_IO_STANDARD));
}

DEV_CURRENT_STRENGTH_ENUM PAK_VALID_PIN::get_user_current_strength(const PAK_PIN* pin)
{
    // The stored user value is read directly from the concrete pin class, so no default rule is
    // run from here. A pin of neither class, or a null pin, for which dynamic_cast gives null,
    // yields INVALID, meaning that the user set nothing. The three getters below work the same
    // way.
    if (auto virtual_pin = dynamic_cast<const PAK_VIRTUAL_PIN*>(pin)) return virtual_pin->m_current_strength;
    // The qualified call switches off virtual dispatch, so an override in a class derived from
    // PAK_VELTRIM_PIN is not consulted.
    if (auto veltrim_pin = dynamic_cast<const PAK_VELTRIM_PIN*>(pin))
        return veltrim_pin->PAK_VELTRIM_PIN::get_current_strength();
    return DEV_CURRENT_STRENGTH_INVALID;
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_PIN::get_user_input_oct_impedance(const PAK_PIN* pin)
{
    if (auto virtual_pin = dynamic_cast<const PAK_VIRTUAL_PIN*>(pin)) return virtual_pin->m_input_oct_impedance;
    if (auto veltrim_pin = dynamic_cast<const PAK_VELTRIM_PIN*>(pin))
        return veltrim_pin->PAK_VELTRIM_PIN::get_input_oct_impedance();
    return DEV_OCT_IMPEDANCE_MATCHING_INVALID;
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_PIN::get_user_output_oct_impedance(const PAK_PIN* pin)
{
    if (auto virtual_pin = dynamic_cast<const PAK_VIRTUAL_PIN*>(pin)) return virtual_pin->m_output_oct_impedance;
    if (auto veltrim_pin = dynamic_cast<const PAK_VELTRIM_PIN*>(pin))
        return veltrim_pin->PAK_VELTRIM_PIN::get_output_oct_impedance();
    return DEV_OCT_IMPEDANCE_MATCHING_INVALID;
}

DEV_IO_STANDARD_ENUM PAK_VALID_PIN::get_user_io_standard(const PAK_PIN* pin)
{
    if (auto virtual_pin = dynamic_cast<const PAK_VIRTUAL_PIN*>(pin)) return virtual_pin->m_io_standard;
    if (auto veltrim_pin = dynamic_cast<const PAK_VELTRIM_PIN*>(pin))
        return veltrim_pin->PAK_VELTRIM_PIN::get_io_standard();
    return DEV_IO_STANDARD_INVALID;
}

DEV_CURRENT_STRENGTH_ENUM PAK_VALID_PIN::get_current_strength(const PAK_PIN* pin)
{
    const DEV_IO_STANDARD_DESC* iostd_desc = desc_of(pin);
    PAK_ASSERT(iostd_desc != nullptr, PAK_VALID_PIN_SOURCE);
    // A standard without a default current has no current strength to offer, and this is decided
    // before the user's OCT is looked at.
    if (!iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT))
        return DEV_CURRENT_STRENGTH_INVALID;
    // A user OCT above OFF governs the output, so the current is left at DEFAULT instead of a
    // specific strength. The test relies on the enum's order, with the actual impedances placed
    // after OFF.
    if (get_user_output_oct_impedance(pin) > DEV_OCT_IMPEDANCE_MATCHING_OFF) return DEV_CURRENT_STRENGTH_DEFAULT;
    auto current_strength =
        static_cast<DEV_CURRENT_STRENGTH_ENUM>(iostd_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT));
    // The resolver takes both halves of the drive strength by reference; OCT goes in as OFF
    // because the user chose none, and its value afterwards is dropped.
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
    PAK_UTILS::resolve_drive_strength(iostd_desc, current_strength, oct);
    return current_strength;
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_PIN::get_input_oct_impedance(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // An input pin's transceiver test asks for its OCT, which brings it back
    // here: the OCT being decided is taken as off and cannot make the pin a
    // transceiver pin.
    thread_local const PAK_PIN* s_deciding = nullptr;
    // The pin must be asserted before this test, since the idle marker is null and a null pin
    // would match it and be answered as OFF.
    if (s_deciding == pin) return DEV_OCT_IMPEDANCE_MATCHING_OFF;
    // The previous marker is kept and put back, not cleared, so that a decision about one pin may
    // run inside that of another without losing the outer one's guard.
    const PAK_PIN* outer = s_deciding;
    s_deciding = pin;
    bool hssi = false;
    try {
        hssi = pin->is_hssi_pin();
    } catch (...) {
        // The marker must also be restored when the test throws; otherwise later queries for this
        // pin on this thread would be answered OFF without being decided.
        s_deciding = outer;
        throw;
    }
    s_deciding = outer;
    // Only a transceiver pin takes the descriptor's default OCT as input; for others the
    // descriptor is not even read.
    if (!hssi) return DEV_OCT_IMPEDANCE_MATCHING_OFF;
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, PAK_VALID_PIN_SOURCE);
    return desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)
               ? static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT))
               : DEV_OCT_IMPEDANCE_MATCHING_OFF;
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VALID_PIN::get_output_oct_impedance(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // The mirror of the rule in get_current_strength: a specific user current excludes OCT. The
    // answer is INVALID and not OFF, so a caller can tell "excluded by current" from "no default
    // OCT", which gives OFF below.
    if (get_user_current_strength(pin) > DEV_CURRENT_STRENGTH_DEFAULT) return DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, PAK_VALID_PIN_SOURCE);
    return desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)
               ? static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT))
               : DEV_OCT_IMPEDANCE_MATCHING_OFF;
}

PAK_DRIVE_STRENGTH PAK_VALID_PIN::get_drive_strength(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // The raw user values go in first, and INVALID in either half marks it as unset.
    PAK_DRIVE_STRENGTH drive_strength(get_user_current_strength(pin), get_user_output_oct_impedance(pin));
    bool is_cs_set = drive_strength.m_current_strength != DEV_CURRENT_STRENGTH_INVALID;
    bool is_oct_set = drive_strength.m_oct_impedance != DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    // A pin may have a user current or a user OCT, but not both, so this combination stops here
    // instead of one of them silently winning.
    if (is_cs_set && is_oct_set) PAK_INTERNAL_ERROR("! ( is_cs_set && is_oct_set )", PAK_VALID_PIN_SOURCE);
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, PAK_VALID_PIN_SOURCE);
    // Descriptor defaults apply only if the user set neither half. The default OCT takes
    // precedence over the default current, and whichever is used puts the other half at DEFAULT or
    // OFF. With neither in the descriptor, both halves stay INVALID.
    if (!is_cs_set && !is_oct_set) {
        if (desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)) {
            drive_strength = PAK_DRIVE_STRENGTH(
                DEV_CURRENT_STRENGTH_DEFAULT,
                static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)));
        } else if (desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT)) {
            drive_strength = PAK_DRIVE_STRENGTH(static_cast<DEV_CURRENT_STRENGTH_ENUM>(desc->get_int_data(
                                                    DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT)),
                                                DEV_OCT_IMPEDANCE_MATCHING_OFF);
        }
    }
    // True differential pins keep the pair as it stands; for others the resolver has the last
    // word, also on values the user set.
    if (!pin->is_true_differential()) PAK_UTILS::resolve_drive_strength(desc, drive_strength);
    return drive_strength;
}

// The pin is not read, so the answer is the same for any argument, null included.
PAK_IO_DIRECTION_ENUM PAK_VALID_PIN::get_io_direction(const PAK_PIN*) { return PAK_IO_DIRECTION_BIDIR; }

std::string PAK_VALID_PIN::get_cell_name(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // The name depends only on the side of the die: top and bottom share one cell, left and right
    // another. Other locations give the text "INVALID" and no error.
    switch (pin->get_location()) {
    case DEV_PAD_BOOL_TOP: case DEV_PAD_BOOL_BOTTOM: return "C6750";
    case DEV_PAD_BOOL_LEFT: case DEV_PAD_BOOL_RIGHT: return "C6650";
    default: return "INVALID";
    }
}

std::string PAK_VALID_PIN::get_decoder_name(const PAK_PIN*) { return "A0"; }

PAK_INT_PAIR PAK_VALID_PIN::get_bit_settings(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // Read up front because the second lookup below fetches its descriptor by this standard
    // explicitly.
    DEV_IO_STANDARD_ENUM io_standard = pin->get_io_standard();
    PAK_ASSERT(io_standard != DEV_IO_STANDARD_INVALID, PAK_VALID_PIN_SOURCE);
    const DEV_IO_STANDARD_DESC* iostd_desc = pin->get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_VALID_PIN_SOURCE);

    PAK_DRIVE_STRENGTH drive_strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    // The first lookup replaces a calibrated OCT by its non-calibrated counterpart and resets the
    // current to DEFAULT, so the impedance alone selects the bits.
    if (HEP_ATOM_IO::is_calibrated_oct(drive_strength.m_oct_impedance)) {
        drive_strength.m_oct_impedance = HEP_ATOM_IO::translate_to_non_calibrated_oct(drive_strength.m_oct_impedance);
        drive_strength.m_current_strength = DEV_CURRENT_STRENGTH_DEFAULT;
    }
    // OFF means that the output is driven by current strength, so the overload keyed by current is
    // used; any other value looks up by impedance.
    PAK_INT_PAIR bits = drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF
                            ? pin->get_bit_settings_from_dev(iostd_desc, drive_strength.m_current_strength)
                            : pin->get_bit_settings_from_dev(iostd_desc, drive_strength.m_oct_impedance);
    // Both numbers must be positive for the first result to count: (1, 1) is returned at once,
    // while (0, 5) or (3, 0) goes on to the second lookup.
    if (bits.first >= 1 && bits.second > 0) return bits;

    iostd_desc = pin->get_io_standard_desc(io_standard);
    PAK_ASSERT(iostd_desc != nullptr, PAK_VALID_PIN_SOURCE);
    // The drive strength is read afresh because the first attempt may have altered the local copy.
    // This time a calibrated OCT is kept as it is, and the result is returned without a further
    // check.
    drive_strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    return drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF
               ? pin->get_bit_settings_from_dev(iostd_desc, drive_strength.m_current_strength)
               : pin->get_bit_settings_from_dev(iostd_desc, drive_strength.m_oct_impedance);
}

PAK_SLEW_CONTROL_ENUM PAK_VALID_PIN::get_slew_rate(const PAK_PIN* pin)
{
    const DEV_IO_STANDARD_DESC* desc = desc_of(pin);
    PAK_ASSERT(desc != nullptr, PAK_VALID_PIN_SOURCE);
    // The slew table is optional, and both the row list and its first row may be empty; each case
    // gives INVALID. Otherwise the first entry of the first row is the default, so for rows {2,
    // 1}, {0} the value 2 is handed to the pin for translation.
    if (!desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES)) return PAK_SLEW_CONTROL_INVALID;
    const DEV_INT_ROWS& rows = desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES);
    if (rows.empty() || rows.front().empty()) return PAK_SLEW_CONTROL_INVALID;
    return pin->get_slew_control_enum(rows.front().front());
}

unsigned int PAK_VALID_PIN::get_location_index(const PAK_PIN* pin) { return location_index_rule(pin, PAK_VALID_PIN_SOURCE); }

// Searches the pads in ascending id order and returns the element global id of the first one that
// suits the pin's standard, direction and drive. A pad is rejected by moving on with taken still
// null, and the loop ends as soon as taken is set.
unsigned int PAK_VALID_PIN::location_index_rule(const PAK_PIN* pin, const char* source)
{
    PAK_ASSERT(pin != nullptr, source);
    const DEV_PAD_INFO* pad_info = pin->get_oracle_object()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, source);
    DEV_IO_STANDARD_ENUM io_standard = pin->get_io_standard();
    bool output = pin->is_output();
    bool input = pin->is_input();

    const DEV_PAD* taken = nullptr;
    for (unsigned int pad_id = 0; pad_id < pad_info->get_number_of_pads() && taken == nullptr; ++pad_id) {
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        if (pad == nullptr || is_set(pad, PAD_BOOL_RESERVED) || is_set(pad, PAD_BOOL_UNUSABLE)) continue;
        // A pin that is both output and input has to pass both tests, here and in the split LVDS
        // checks below.
        if ((output && is_set(pad, PAD_BOOL_NO_OUTPUT)) || (input && is_set(pad, PAD_BOOL_NO_INPUT))) continue;
        const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(io_standard);
        // The descriptor is the pad's own for this standard; null means that the pad doesn't
        // support it.
        if (desc == nullptr || (output && is_set(desc, DESC_BOOL_INPUT_ONLY))) continue;
        if (is_set(desc, DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL)) {
            // A differential pair is placed by its positive pad, so negative pads are passed over.
            if (!is_set(pad, DEV_PAD_BOOL_LVDS_POSITIVE)) continue;
            if (is_set(desc, DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL)) {
                if (output && !is_set(pad, DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT)) continue;
                if (input && !is_set(pad, DEV_PAD_BOOL_SPLIT_LVDS_INPUT)) continue;
            }
        }
        // Drive strength matters only to outputs, so an input is settled at this point.
        if (!output) {
            taken = pad;
            continue;
        }
        // These are set again for every pad because the resolver may change them according to that
        // pad's descriptor; carrying them over would let one pad affect the next.
        DEV_CURRENT_STRENGTH_ENUM current_strength = get_user_current_strength(pin);
        DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = get_user_output_oct_impedance(pin);
        // Unset user values become DEFAULT and OFF before resolving, so INVALID never reaches the
        // comparisons below.
        if (current_strength == DEV_CURRENT_STRENGTH_INVALID) current_strength = DEV_CURRENT_STRENGTH_DEFAULT;
        if (oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID) oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
        PAK_UTILS::resolve_drive_strength(desc, current_strength, oct);
        if (oct == DEV_OCT_IMPEDANCE_MATCHING_OFF) {
            const std::vector<DEV_CURRENT_STRENGTH_ENUM>& set = desc->get_current_set();
            // The strength must be in the pad's set unless it is DEFAULT or the set has fewer than
            // three entries. With a set of two, any strength is accepted; with three, an unlisted
            // one sends the search to the next pad.
            if (set.size() < 3 || current_strength == DEV_CURRENT_STRENGTH_DEFAULT ||
                std::find(set.begin(), set.end(), current_strength) != set.end())
                taken = pad;
            continue;
        }
        // Each listed OCT code needs its matching capability on the pad: code 22 without the
        // calibrated series flag skips the pad. A code not listed here passes the tests and the
        // pad is taken.
        int code = oct;
        if ((code == 21 || code == 24) && !is_set(desc, DESC_BOOL_SERIES_OCT)) continue;
        if (code == 15 && !is_set(desc, DESC_BOOL_PARALLEL_OCT)) continue;
        if ((code == 22 || code == 28) && !is_set(desc, DESC_BOOL_SERIES_CAL_OCT)) continue;
        if (code != 17 || is_set(desc, DESC_BOOL_PARALLEL_CAL_OCT)) taken = pad;
    }
    // No suitable pad is an ordinary outcome, reported through the illegal id. A pad that was
    // found but has that id fails the assert below, so the return value keeps a single meaning.
    if (taken == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    const DEV_PAD* pad = taken;
    // Pads learn their global ids from the die's placement when the device
    // first makes its die; nothing may have asked for it yet.
    if (!pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID) && pin->get_oracle_object()->get_device() != nullptr)
        pin->get_oracle_object()->get_device()->get_die_info();
    // Checked again because the device may be null, or making the die may not have given this pad
    // an id.
    PAK_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID), source);
    auto retval = static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    PAK_ASSERT(retval != DEV_ILLEGAL_GLOBAL_ID, source);
    return retval;
}

PAK_VOD_SELECT_ENUM PAK_VALID_PIN::get_vod(const PAK_PIN* pin) { return vod_rule(pin, PAK_VALID_PIN_SOURCE); }

// The default VOD is the first entry of the first row of the descriptor's table. A missing table,
// no rows or an empty first row gives INVALID, so front() is never called on an empty vector.
PAK_VOD_SELECT_ENUM PAK_VALID_PIN::vod_rule(const PAK_PIN* pin, const char* source)
{
    PAK_ASSERT(pin != nullptr, source);
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, source);
    if (!desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_VOD)) return PAK_VOD_SELECT_INVALID;
    const DEV_INT_ROWS& rows = desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_VOD);
    if (rows.empty() || rows.front().empty()) return PAK_VOD_SELECT_INVALID;
    return pin->get_vod_select_enum(rows.front().front());
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_VALID_PIN::get_preemphasis(const PAK_PIN* pin) { return preemphasis_rule(pin, PAK_VALID_PIN_SOURCE); }

// Follows the same steps as vod_rule on the pre-emphasis table, including INVALID for a missing or
// empty one.
PAK_PREEMPHASIS_SELECT_ENUM PAK_VALID_PIN::preemphasis_rule(const PAK_PIN* pin, const char* source)
{
    PAK_ASSERT(pin != nullptr, source);
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, source);
    if (!desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS)) return PAK_PREEMPHASIS_SELECT_INVALID;
    const DEV_INT_ROWS& rows = desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS);
    if (rows.empty() || rows.front().empty()) return PAK_PREEMPHASIS_SELECT_INVALID;
    return pin->get_preemphasis_select_enum(rows.front().front());
}

// One flag for each class, so a warning shown through one does not silence the other. Both live
// here, which lets reset_for_test rearm them together.
bool PAK_VALID_PIN::s_delay_chain_banner_shown = false;
bool PAK_VALID_PIN::s_bcm_delay_chain_banner_shown = false;

void PAK_VALID_PIN::reset_for_test()
{
    s_delay_chain_banner_shown = false;
    s_bcm_delay_chain_banner_shown = false;
}

PAK_DELAY_CHAIN_ENUM PAK_VALID_PIN::get_delay_chain(const PAK_PIN* pin)
{
    return delay_chain_rule(pin, PAK_VALID_PIN_SOURCE, __LINE__, s_delay_chain_banner_shown);
}

PAK_DELAY_CHAIN_ENUM PAK_VALID_PIN::delay_chain_rule(const PAK_PIN* pin, const char* source, int line,
                                                     bool& banner_shown)
{
    // The flag comes in by reference and belongs to the caller's class. It is set before the
    // warning is issued, so later calls with the same flag skip it; this happens ahead of the pin
    // checks, so even a call that then fails uses up the banner.
    if (!banner_shown) {
        banner_shown = true;
        pak_hack_warning(source, line, "the I/O pin oracle",
                         "the time I figure out how to get the default delay chain setting");
    }
    PAK_ASSERT(pin != nullptr, source);
    // The result is the same for each known family; the test exists to stop an unfamiliar one from
    // receiving it.
    if (!is_known_family(pin->get_family())) PAK_INTERNAL_ERROR("Unknown family", source);
    return PAK_DELAY_CHAIN_0PS;
}

std::string PAK_VALID_PIN::get_board_model_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    // These variables have no default text, so they return an empty string before the translation
    // to a device enum is tried.
    if (variable >= FIRST_BOARD_TRACE_MODEL_VARIABLE && variable <= LAST_BOARD_TRACE_MODEL_VARIABLE)
        return std::string();
    return pin->get_default_board_model_parameter(PAK_UTILS::translate_to_dev_enum(variable));
}

std::string PAK_VALID_PIN::get_output_io_timing_parameter(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable, bool)
{
    PAK_ASSERT(pin != nullptr, PAK_VALID_PIN_SOURCE);
    return output_io_timing_rule(pin, variable, PAK_VALID_PIN_SOURCE);
}

// Gives the default as text, from the pin's standard and the variable asked for. The pin must not
// be null, as it is used here without an assert.
std::string PAK_VALID_PIN::output_io_timing_rule(const PAK_PIN* pin, WOB_VARIABLE_TYPE_ENUM variable,
                                                 const char* source)
{
    // The variable is checked first, so an unsupported one is an error whatever the pin's standard
    // is.
    if (variable != OUTPUT_TIMING_NEAR_END && variable != OUTPUT_TIMING_FAR_END)
        PAK_INTERNAL_ERROR(with_text("Unknown output I/O timing paramter %s", wob_variable_type_to_string(variable).c_str()),
                           source);
    // For other standards the answer is a fixed phrase that depends on the end asked for; past
    // this point near end and far end give the same result.
    if (pin->get_io_standard() != IO_STANDARD_REFERENCED)
        return variable == OUTPUT_TIMING_NEAR_END ? "half vccio" : "half signal swing";

    const DEV_IO_STANDARD_DESC* iostd_desc = pin->get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, source);
    // Without a VREF voltage in the descriptor, the symbolic name stands in for a number.
    if (!iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE)) return "vref";
    auto vref = static_cast<DEV_VOLTAGE_ENUM>(iostd_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE));
    // These three values are refused before the conversion, so they never reach the millivolt
    // lookup.
    if (vref == 45 || vref == 46 || vref == 47) {
        // The debug name may be null, and passing null to %s is undefined, hence the empty text in
        // its place.
        const char* name = kolv_get_debug_string(vref);
        PAK_INTERNAL_ERROR(with_text("Invalid voltage: '%s'", name != nullptr ? name : ""), source);
    }
    // Dividing by 1000.0 keeps the fraction: 750 becomes 0.75, where an integer division would
    // give 0.
    double volts = DEV_OPERATING_CONDITIONS::voltage_enum_to_mv(vref) / 1000.0;
    return PAK_UTILS::get_double_value_as_string(volts, "%.3f%s", "", false);
}

int PAK_VALID_PIN::get_input_transition_time(const PAK_PIN* pin, bool)
{
    return input_transition_time_rule(pin, PAK_VALID_PIN_SOURCE);
}

int PAK_VALID_PIN::input_transition_time_rule(const PAK_PIN* pin, const char* source)
{
    PAK_ASSERT(pin != nullptr, source);
    int io_voltage = pin->get_io_voltage();
    // Zero or a negative voltage is refused here, so the product below starts from a positive
    // number.
    PAK_ASSERT(io_voltage > 0, source);
    // Four fifths, truncated toward zero; exact in integers.
    return io_voltage * 4 / 5;
}
