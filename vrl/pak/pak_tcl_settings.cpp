// The pin setting commands of "::veltrim::pak": I/O standard, strengths,
// terminations, direction, location, bits and the pin's flags.
#include "kfm_gen/gen_string.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_kolv/kolv.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_pin_checks.h"
#include "vrl/pak/pak_tcl_command.h"
#include "vrl/pak/pak_tcl_impl.h"
#include "vrl/pak/pak_utils.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Handlers that change and read the settings of one pin object. A setter finds the pin, checks its
// direction where the setting belongs to one side, turns the text into an enum or number, and
// calls the pin's own setter last, so a refused value returns before the setting is written.
// Getters read the pin back and translate enums to text, in debug or user form where the command
// offers both. Most getters set the interpreter result, while get_pin_name and get_delay_chain
// write through btcl_tcl_output. pin_before_state serves three getters that look up the pin ahead
// of the state check.
const char* const PAK_TCL_SETTINGS_SOURCE = "vrl/pak/pak_tcl_impl";

const char* const INVALID_CURRENT_STRENGTH = "ERROR: Invalid current strength. Specify a valid current strength.";
const char* const INVALID_OCT = "ERROR: Invalid OCT impedance. Specify a valid OCT impedance.";
const char* const INVALID_DIRECTION =
    "ERROR: Invalid pin direction. Specify a valid pin direction either input, output or bidir.";
const char* const INVALID_VALUE = "ERROR: Invalid value.";

// Overloaded on the enum type, so a getter passes its value and gets the matching table. The
// validity check precedes the name lookup, and the INVALID enumerator gives the same word as an
// out-of-range value, so an unset strength reads as INVALID instead of failing the command.
const char* name_of(DEV_CURRENT_STRENGTH_ENUM value, bool debug)
{
    if (!kolv_is_valid_dev_current_strength_enum(value) || value == DEV_CURRENT_STRENGTH_INVALID) return "INVALID";
    return debug ? kolv_get_debug_string(value) : kolv_get_user_string(value);
}

const char* name_of(DEV_OCT_IMPEDANCE_MATCHING_ENUM value, bool debug)
{
    if (!kolv_is_valid_dev_oct_impedance_matching_enum(value) || value == DEV_OCT_IMPEDANCE_MATCHING_INVALID)
        return "INVALID";
    return debug ? kolv_get_debug_string(value) : kolv_get_user_string(value);
}

// The positional OCT name; false (reported) when it names none.
bool read_oct(const PAK_TCL_CALL& call, DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct)
{
    // `oct` is written only on success. Callers pass it in uninitialized and must not read it
    // after false.
    const char* text = call.positional_text();
    if (!kolv_exists_dev_oct_impedance_matching_enum_by_string(text)) {
        pak_tcl_fail(INVALID_OCT);
        return false;
    }
    oct = kolv_get_dev_oct_impedance_matching_enum_by_string(text);
    return true;
}

// The positional unsigned value as an int; false (reported) beyond INT_MAX.
bool read_int(const PAK_TCL_CALL& call, int& value)
{
    unsigned number = call.positional_uint();
    // 2147483647 passes and 2147483648 is refused. Without the test the cast would turn large
    // values into negative ints.
    if (number > static_cast<unsigned>(INT_MAX)) {
        pak_tcl_fail(INVALID_VALUE);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// A bit word as strtol reads it in base 2 (or as atoi with -integer),
// saturated to the range of int.
int read_bits(const char* text, bool integer)
{
    // The same word means different numbers in the two forms: 10 is ten with -integer and two
    // without it.
    if (integer) return gen_atoi(text);
    // Parsing stops at the first character that is not 0 or 1, and no end pointer is kept to tell:
    // 1011 gives 11, 12 gives 1 and abc gives 0.
    long value = std::strtol(text, nullptr, 2);
    // Where long is wider than int, a word of 32 ones reads as 4294967295 and is cut to 2147483647
    // here. Where the two are equally wide, strtol has already saturated and these tests never
    // fire.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool is_bidirectional(const PAK_PIN* pin) { return pin->is_bidir(); }

// get_ram_bus_hold, get_weak_pullup and get_pci_enabled look the pin up
// before they check the state.
PAK_PIN* pin_before_state(PAK_TCL_CALL& call, int argc, const char** argv)
{
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return nullptr;
    // Set ahead of the lookups so that each null return below leaves an error code behind; the
    // handlers return call.code whenever they get null.
    call.code = TCL_ERROR;
    bool given = false;
    unsigned id = call.args.get_uint_arg_option(PAK_AUTO_ARGUMENT_PIN, &given);
    // A missing -pin is treated like an unknown id: the table is not searched, and both cases
    // share the message below.
    PAK_PIN* pin = given ? pak_tcl_get_pin_by_id(id) : nullptr;
    if (pin == nullptr) {
        btcl_error_msg("ERROR: Invalid pin ID (%u). Specify a valid pin ID.", id);
        return nullptr;
    }
    // Reached only with a valid pin, so a bad id is reported as such even when the state check
    // would fail too.
    return pak_tcl_check_state() ? pin : nullptr;
}

} // namespace

// ---- setters ------------------------------------------------------------------------

int pak_tcl_set_io_standard(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_IO_STANDARD);
    const char* text = call.positional_text();
    if (!kolv_exists_dev_io_standard_enum_by_string(text))
        return pak_tcl_fail("ERROR: Invalid IO standard. Specify a valid IO standard.");
    // The pin may swap the named standard for a converted one before it is stored, so
    // get_io_standard need not give back the word the script passed.
    pin->set_io_standard(pin->auto_convert_io_standard(kolv_get_dev_io_standard_enum_by_string(text)));
    return TCL_OK;
}

int pak_tcl_set_current_strength(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_CURRENT_STRENGTH);
    // The direction is tested before the text, so on a pin that fails it even a misspelt strength
    // gets the direction error.
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    const char* text = call.positional_text();
    if (!kolv_exists_dev_current_strength_enum_by_string(text)) return pak_tcl_fail(INVALID_CURRENT_STRENGTH);
    const DEV_CURRENT_STRENGTH_ENUM value = kolv_get_dev_current_strength_enum_by_string(text);
    // A strength the standard does not offer here has no buffer model.
    if (!pak_tcl_check_pin(pin, pak_check_current_strength(pin, value))) return TCL_ERROR;
    pin->set_current_strength(value);
    return TCL_OK;
}

int pak_tcl_set_drive_strength(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_DRIVE_STRENGTH);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    const char* text = call.positional_text();
    // An empty value is refused before the pin is touched.
    if (text[0] == '\0') return pak_tcl_fail(INVALID_CURRENT_STRENGTH);
    // The word is tried as a current strength first, then as an OCT name, then as one of two
    // shorthands, so a word known to both tables counts as a current strength. The shorthands keep
    // the default current and set only the impedance: 25_ohms gives enum value 24 and 50_ohms
    // gives 28. Those are positions in DEV_OCT_IMPEDANCE_MATCHING_ENUM, not ohms, and must move
    // with the enum.
    PAK_DRIVE_STRENGTH drive;
    if (kolv_exists_dev_current_strength_enum_by_string(text))
        drive = PAK_DRIVE_STRENGTH(kolv_get_dev_current_strength_enum_by_string(text));
    else if (kolv_exists_dev_oct_impedance_matching_enum_by_string(text))
        drive = PAK_DRIVE_STRENGTH(kolv_get_dev_oct_impedance_matching_enum_by_string(text));
    else if (gen_stricmp(text, "25_ohms") == 0)
        drive = PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_DEFAULT, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(24));
    else if (gen_stricmp(text, "50_ohms") == 0)
        drive = PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_DEFAULT, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(28));
    else
        return pak_tcl_fail(INVALID_CURRENT_STRENGTH);
    // Runs for every branch above, so the shorthands are checked with DEV_CURRENT_STRENGTH_DEFAULT
    // as their strength.
    if (!pak_tcl_check_pin(pin, pak_check_current_strength(pin, drive.m_current_strength)))
        return TCL_ERROR;
    pin->set_drive_strength(drive);
    return TCL_OK;
}

int pak_tcl_set_oct_impedance(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_OCT_IMPEDANCE);
    // A bidirectional pin has an input and an output impedance, and a single value would not say
    // which one is meant.
    if (is_bidirectional(pin))
        return pak_tcl_fail("Cannot set OCT impedance on a bidirectional pin. Please use set_input_oct_impedance or "
                            "set_output_oct_impedance instead.");
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    if (!read_oct(call, oct)) return TCL_ERROR;
    pin->set_oct_impedance(oct);
    return TCL_OK;
}

int pak_tcl_set_input_oct_impedance(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_INPUT_OCT_IMPEDANCE);
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    // The order of the two tests matters: the direction error wins over a bad name, and `oct`
    // holds a value only once both have passed.
    if (!pak_tcl_check_input(pin) || !read_oct(call, oct)) return TCL_ERROR;
    pin->set_input_oct_impedance(oct);
    return TCL_OK;
}

int pak_tcl_set_output_oct_impedance(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_OUTPUT_OCT_IMPEDANCE);
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    // Same order as for the input side: direction first, then the name that fills `oct`.
    if (!pak_tcl_check_output(pin) || !read_oct(call, oct)) return TCL_ERROR;
    pin->set_output_oct_impedance(oct);
    return TCL_OK;
}

int pak_tcl_set_pin_direction(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PIN_DIRECTION);
    const char* text = call.positional_text();
    // Exactly these three words are accepted, and they are the ones get_pin_direction gives back.
    // The INVALID start value never reaches the pin, since the last branch returns.
    PAK_IO_DIRECTION_ENUM direction = PAK_IO_DIRECTION_INVALID;
    if (gen_stricmp(text, "input") == 0)
        direction = PAK_IO_DIRECTION_INPUT;
    else if (gen_stricmp(text, "output") == 0)
        direction = PAK_IO_DIRECTION_OUTPUT;
    else if (gen_stricmp(text, "bidir") == 0)
        direction = PAK_IO_DIRECTION_BIDIR;
    else
        return pak_tcl_fail(INVALID_DIRECTION);
    pin->set_io_direction(direction);
    return TCL_OK;
}

int pak_tcl_set_pin_location(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PIN_LOCATION);
    // The device comes from the oracle the pin belongs to, not from pak_tcl_oracle().
    DEV_DEVICE* device = pin->get_oracle_object()->get_device();
    // Missing package or pad tables are an internal error here. Without this assert the lookup
    // below would fold them into its illegal id, and the script would be told that its value is
    // invalid.
    PAK_ASSERT(device->get_pkg_info() != nullptr && device->get_pad_info() != nullptr, PAK_TCL_SETTINGS_SOURCE);
    // A pad without a location index cannot place the pin: say so rather
    // than succeed with the pin left where it was.
    const unsigned int index = pak_tcl_location_index_of(device, call.positional_text());
    if (index == DEV_ILLEGAL_PAD_ID) return pak_tcl_fail(INVALID_VALUE);
    pin->set_location_index(index);
    return TCL_OK;
}

// Goes from the pin name to the pin id, to the first of its pads, to that pad's global id, which
// serves as the location index. Each dead end, a null device included, gives DEV_ILLEGAL_PAD_ID
// without a message, so reporting is left to the caller.
unsigned int pak_tcl_location_index_of(const DEV_DEVICE* device, const std::string& name)
{
    const DEV_PKG_INFO* pkg_info = device != nullptr ? device->get_pkg_info() : nullptr;
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    if (pkg_info == nullptr || pad_info == nullptr) return DEV_ILLEGAL_PAD_ID;
    const unsigned pin_id = pkg_info->get_pin_id_by_string(name);
    if (pin_id == DEV_ILLEGAL_PIN_ID) return DEV_ILLEGAL_PAD_ID;
    const std::vector<unsigned>& pads = pkg_info->get_list_of_pad_ids(pin_id);
    // The empty test must come first, because front() needs an element.
    if (pads.empty() || pads.front() == DEV_ILLEGAL_PAD_ID) return DEV_ILLEGAL_PAD_ID;
    const DEV_PAD* pad = pad_info->get_pad(pads.front());
    // The pad is asked whether it has a global id before the id is read. The index returned is
    // that global id, not the pad id used for the lookup.
    if (pad == nullptr || !pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) return DEV_ILLEGAL_PAD_ID;
    return static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
}

int pak_tcl_set_bit_settings(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_BIT_SETTINGS);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    // -1 marks a side without a setting. The current bits are read only from a legal
    // configuration, so that a script can give one side and keep the other: on a legal pin at (5,
    // 3), -pullup 1010 gives (10, 3), while on a pin that is not legal it gives (10, -1).
    PAK_INT_PAIR bits(-1, -1);
    if (PAK_UTILS::is_configuration_legal(pin)) bits = pin->get_bit_settings();
    bool integer = call.flag(PAK_AUTO_ARGUMENT_INTEGER);
    const char* pullup = call.text(PAK_AUTO_ARGUMENT_PULLUP);
    const char* pulldown = call.text(PAK_AUTO_ARGUMENT_PULLDOWN);
    // An empty text counts as not given. With neither option the starting pair is written back
    // unchanged.
    if (pullup[0] != '\0') bits.first = read_bits(pullup, integer);
    if (pulldown[0] != '\0') bits.second = read_bits(pulldown, integer);
    pin->set_bit_settings(bits);
    return TCL_OK;
}

int pak_tcl_set_delay_chain(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_DELAY_CHAIN);
    const char* text = call.positional_text();
    // Checked before the conversion, so an unknown word is quoted back to the script and the pin
    // keeps its chain.
    if (!pak_exists_pak_delay_chain_enum_by_string(text)) {
        btcl_error_msg("Invalid delay chain setting '%s'", text);
        return TCL_ERROR;
    }
    pin->set_delay_chain(pak_get_pak_delay_chain_enum_by_string(text));
    return TCL_OK;
}

int pak_tcl_set_pin_name(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PIN_NAME);
    pin->set_pin_name(call.positional_text());
    return TCL_OK;
}

int pak_tcl_set_ram_bus_hold(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_RAM_BUS_HOLD);
    // Any non-zero number switches the setting on, so 2 does the same as 1; the getter answers
    // with 0 or 1. The weak pull-up, PCI and open drain setters read their value the same way.
    pin->set_ram_bus_hold(call.positional_uint() != 0);
    return TCL_OK;
}

int pak_tcl_set_weak_pullup(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_WEAK_PULLUP);
    pin->set_weak_pull_up(call.positional_uint() != 0);
    return TCL_OK;
}

int pak_tcl_set_pci_enabled(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PCI_ENABLED);
    pin->set_pci_io_enabled(call.positional_uint() != 0);
    return TCL_OK;
}

int pak_tcl_set_open_drain(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_OPEN_DRAIN);
    // Open drain concerns the output driver, so both this setter and its getter refuse a pin that
    // fails the output check.
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    pin->set_open_drain(call.positional_uint() != 0);
    return TCL_OK;
}

int pak_tcl_set_termination(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_TERMINATION);
    int value = 0;
    if (!read_int(call, value)) return TCL_ERROR;
    pin->set_termination(value);
    return TCL_OK;
}

int pak_tcl_set_input_transition_time(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_INPUT_TRANSITION_TIME);
    int value = 0;
    if (!read_int(call, value)) return TCL_ERROR;
    bool rise = call.flag(PAK_AUTO_ARGUMENT_RISE);
    bool fall = call.flag(PAK_AUTO_ARGUMENT_FALL);
    // Each flag alone picks one edge; neither flag, or both, sets the two edges. With only -rise
    // the first test holds and the second fails, so the fall time stays as it was. The last
    // argument is true for rise and false for fall.
    if (rise || !fall) pin->set_input_transition_time(value, true);
    if (fall || !rise) pin->set_input_transition_time(value, false);
    return TCL_OK;
}

int pak_tcl_set_hssi_pin(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_HSSI_PIN);
    // The command takes no value and passes true each time; it has no form that switches the flag
    // off.
    pin->set_hssi_pin(true);
    return TCL_OK;
}

// ---- getters ------------------------------------------------------------------------

int pak_tcl_get_io_standard(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_IO_STANDARD);
    DEV_IO_STANDARD_ENUM standard = pin->get_io_standard();
    const char* name = call.debug() ? kolv_get_debug_string(standard) : kolv_get_user_string(standard);
    return pak_tcl_text_result(interp, name != nullptr ? name : "INVALID");
}

int pak_tcl_get_current_strength(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_CURRENT_STRENGTH);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    // Refused before the drive strength is read, so a true-differential pin gives an error and not
    // the word INVALID.
    if (pin->is_true_differential())
        return pak_tcl_fail("Error: Cannot get current strength for a true-differential I/O standard");
    // The strength is given as the pin holds it, whereas get_oct_impedance first resolves the
    // drive strength against the I/O standard.
    return pak_tcl_text_result(interp, name_of(pin->get_drive_strength().m_current_strength, call.debug()));
}

int pak_tcl_get_oct_impedance(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_OCT_IMPEDANCE);
    bool input = pin->is_input();
    bool output = pin->is_output();
    bool want_input = false;
    // Bidirectional is tested before the single directions because the script must choose a side.
    // in == out catches both mistakes at once: no flag given and both flags given. For other pins
    // the -input and -output flags are not looked at.
    if (pin->is_bidir()) {
        bool in = call.flag(PAK_AUTO_ARGUMENT_INPUT);
        bool out = call.flag(PAK_AUTO_ARGUMENT_OUTPUT);
        if (in == out) return pak_tcl_fail("Cannot get OCT impedance for bidirectional pin");
        want_input = in;
    } else if (output) {
        want_input = false;
    } else if (input) {
        want_input = true;
    } else {
        // A pin that is neither input, output nor bidirectional has no side to read.
        return pak_tcl_fail("Cannot get OCT impedance");
    }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    if (want_input) {
        oct = pin->get_input_oct_impedance();
    } else {
        // The output impedance is part of the drive strength, so it has to be resolved against the
        // standard's description before it is read. The work is done on a local copy, which leaves
        // the pin's own setting alone.
        PAK_DRIVE_STRENGTH drive = pin->get_drive_strength();
        const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
        PAK_ASSERT(desc != nullptr, PAK_TCL_SETTINGS_SOURCE);
        PAK_UTILS::resolve_drive_strength(desc, drive);
        oct = drive.m_oct_impedance;
    }
    return pak_tcl_text_result(interp, name_of(oct, call.debug()));
}

int pak_tcl_get_pin_direction(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PIN_DIRECTION);
    // A direction that was never set lands in the default branch, which writes a debug line and
    // fails the command.
    switch (pin->get_io_direction()) {
    case PAK_IO_DIRECTION_INPUT: return pak_tcl_text_result(interp, "input");
    case PAK_IO_DIRECTION_OUTPUT: return pak_tcl_text_result(interp, "output");
    case PAK_IO_DIRECTION_BIDIR: return pak_tcl_text_result(interp, "bidir");
    default:
        pak_debug_printf("Invalid pin direction");
        return pak_tcl_fail(INVALID_DIRECTION);
    }
}

int pak_tcl_get_pin_location(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PIN_LOCATION);
    // Gives a pin name as text, not the location index that set_pin_location stores.
    return pak_tcl_text_result(interp, pin->get_user_pin_name().c_str());
}

int pak_tcl_get_bit_settings(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_BIT_SETTINGS);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    if (pin->is_true_differential())
        return pak_tcl_fail("Error: Cannot get bit settings for a true-differential I/O standard");
    PAK_INT_PAIR bits = pin->get_bit_settings();
    // A two-element list, pull-up first, matching the pair set_bit_settings writes. The numbers
    // are decimal, while the setter reads binary by default: a result of 10 3 has to go back with
    // -integer, or it would be read as 2 and 0.
    pak_tcl_text_result(interp, std::to_string(bits.first).c_str());
    Tcl_AppendElement(interp, std::to_string(bits.second).c_str());
    return TCL_OK;
}

int pak_tcl_get_termination(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_TERMINATION);
    return pak_tcl_int_result(interp, pin->get_termination());
}

int pak_tcl_get_open_drain(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_OPEN_DRAIN);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    return pak_tcl_int_result(interp, pin->get_open_drain() ? 1 : 0);
}

int pak_tcl_get_ram_bus_hold(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_GET_RAM_BUS_HOLD);
    PAK_PIN* pin = pin_before_state(call, argc, argv);
    // Null covers a failed start, a bad pin id and a failed state check alike; pin_before_state
    // has left the matching code in the call.
    if (pin == nullptr) return call.code;
    return pak_tcl_int_result(interp, pin->get_ram_bus_hold() ? 1 : 0);
}

int pak_tcl_get_weak_pullup(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_GET_WEAK_PULLUP);
    PAK_PIN* pin = pin_before_state(call, argc, argv);
    if (pin == nullptr) return call.code;
    return pak_tcl_int_result(interp, pin->get_weak_pull_up() ? 1 : 0);
}

int pak_tcl_get_pci_enabled(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_GET_PCI_ENABLED);
    PAK_PIN* pin = pin_before_state(call, argc, argv);
    if (pin == nullptr) return call.code;
    return pak_tcl_int_result(interp, pin->get_pci_io_enabled() ? 1 : 0);
}

int pak_tcl_get_pin_name(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PIN_NAME);
    // The name goes out through btcl_tcl_output, and the handler itself puts nothing in the
    // interpreter's result.
    btcl_tcl_output(pin->get_pin_name().c_str(), false);
    return TCL_OK;
}

int pak_tcl_get_delay_chain(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_DELAY_CHAIN);
    PAK_DELAY_CHAIN_ENUM value = pin->get_delay_chain();
    // An unset delay chain has no name to print.
    const char* name = value == PAK_DELAY_CHAIN_INVALID ? "INVALID" : pak_get_user_string(value);
    btcl_tcl_output(name, false);
    return TCL_OK;
}
