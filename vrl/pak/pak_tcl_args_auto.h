/*
 * Fixes the numbers that tie the pak commands together: option ids, command ids and the table that
 * generates the latter. An option word becomes an id through pak_auto_argument_id(), and an id
 * becomes a name again through pak_auto_argument_name(). One PAK_TCL_COMMANDS row feeds both the
 * command enum and the definition table, so a new command needs one row and an option list that
 * exists in the source file. A new option needs an id below PAK_AUTO_ARGUMENT_EMPTY_NAME and its
 * name at the same position in the name array.
 */
#pragma once
// The argument tables of the "::veltrim::pak" Tcl commands: the option
// vocabulary shared by every command, each command's option list and
// definition, the lookups from an option word to an option (exact name of an
// own option first, then a unique abbreviation of one), and the command
// objects the binding parses with, made on a command's first call.
#include "kfm_btcl/btcl.h"
#include "vrl/pak/pak_export.h"

// Every option name of the package. A command accepts a subset, always with
// h, help and long_help. parameter and variable only name positional
// arguments and are never accepted as typed options.
enum PAK_AUTO_ARGUMENT_ENUM : int {
    // Also the id that ends an option list, so no real option may have the value 0.
    PAK_AUTO_ARGUMENT_NONE = 0, // no option of the command
    // Each option id serves as an array index and as a bit number in a 32-bit mask, so ids must
    // stay without gaps and below 32.
    PAK_AUTO_ARGUMENT_H = 1,
    PAK_AUTO_ARGUMENT_HELP = 2,
    // Can be shortened to "l" where the command has no option l; in set_package, "l" is the
    // inductance and the shortest form of this one is "lo".
    PAK_AUTO_ARGUMENT_LONG_HELP = 3,
    // Taken only by create_pin_object. It shares "at" with attribute, but no option list holds
    // both, so "a" is enough in either place.
    PAK_AUTO_ARGUMENT_ATOM = 4,
    PAK_AUTO_ARGUMENT_ATTRIBUTE = 5,
    // Like l and r, used only by set_package, whose list declares all three as text values rather
    // than numbers.
    PAK_AUTO_ARGUMENT_C = 6,
    // Part of every list built with PAK_PIN_ARGS and of the DEBUG list. No other option name
    // starts with "d", so that letter suffices wherever the option is accepted.
    PAK_AUTO_ARGUMENT_DEBUG = 7,
    // Used together with rise by the timing and transition lists. Both are optional there, so the
    // tables accept either edge, both or neither.
    PAK_AUTO_ARGUMENT_FALL = 8,
    // A flag without a value: it sets the direction in create_pin_object and picks a termination
    // in get_oct_impedance.
    PAK_AUTO_ARGUMENT_INPUT = 9,
    // Belongs to set_bit_settings alone. No list pairs it with input, so "i" is unambiguous for
    // each of them.
    PAK_AUTO_ARGUMENT_INTEGER = 10,
    PAK_AUTO_ARGUMENT_L = 11,
    // The required key of set_data and get_data, a different option from pin_name.
    PAK_AUTO_ARGUMENT_NAME = 12,
    PAK_AUTO_ARGUMENT_OUTPUT = 13,
    // Because it is positional it does not compete for abbreviations: in
    // set_board_model_parameter, "p" still means pin.
    PAK_AUTO_ARGUMENT_PARAMETER = 14,
    // Optional for initialize_pak but required for set_device, which is why there are two lists
    // for this single option.
    PAK_AUTO_ARGUMENT_PART = 15,
    // The pin object's id, an unsigned number that is required in each list that has this option.
    // Where pin_id and pin_name are accepted too, the exact word "pin" still selects this one,
    // because whole names are tried first.
    PAK_AUTO_ARGUMENT_PIN = 16,
    // The shortest accepted form is "pin_i", since "pin_" also begins pin_name in the lists that
    // have both.
    PAK_AUTO_ARGUMENT_PIN_ID = 17,
    // Optional beside pin_id, but required as the only listed option of bcm_aiot_supported. There
    // even "pin" resolves to it, since that command has no option pin and the word is a unique
    // prefix.
    PAK_AUTO_ARGUMENT_PIN_NAME = 18,
    PAK_AUTO_ARGUMENT_PULLDOWN = 19,
    PAK_AUTO_ARGUMENT_PULLUP = 20,
    // In lists that have rise but not this option, the word "r" is taken as an abbreviation of
    // rise.
    PAK_AUTO_ARGUMENT_R = 21,
    PAK_AUTO_ARGUMENT_RISE = 22,
    // The option called string, a flag that asks for a name instead of a number. It is not the
    // STRING argument kind, which marks an option that carries text.
    PAK_AUTO_ARGUMENT_STRING = 23,
    PAK_AUTO_ARGUMENT_TYPE = 24,
    // Marked optional in the tables of both commands that use it, so the parser does not insist on
    // a new value.
    PAK_AUTO_ARGUMENT_VALUE = 25,
    // The operand of most setters. Its kind depends on the list: unsigned for on/off settings, the
    // termination setting and transition times, text for the others.
    PAK_AUTO_ARGUMENT_VARIABLE = 26,
    // Doubles as the size of the name array, ids 0 to 26, and as the loop limit over the options.
    // It has to stay one above the last real option.
    PAK_AUTO_ARGUMENT_EMPTY_NAME = 27, // a null or empty word
};

// The commands in the order of the package's command table: X(ENUM, name,
// option list, one-line help).
#define PAK_TCL_COMMANDS(X)                                                                                             \
    X(INITIALIZE_PAK, initialize_pak, PART_OPTIONAL, "Creates the pin oracle on the current device or on a part")      \
    X(UNINITIALIZE_PAK, uninitialize_pak, NONE, "Destroys every pin object and the pin oracle")                         \
    X(CREATE_PIN_OBJECT, create_pin_object, CREATE, "Creates a free-standing pin or a pin of an atom; returns its id")  \
    X(DESTROY_PIN_OBJECT, destroy_pin_object, PIN, "Destroys a pin object and frees its id")                          \
    X(SET_DEVICE, set_device, PART_REQUIRED, "Gives the pin oracle the device of another part")                       \
    X(GET_PIN_COUNT, get_pin_count, NONE, "Number of package pins of the oracle's part")                              \
    X(GET_IO_STANDARD, get_io_standard, PIN, "I/O standard of a pin")                                                  \
    X(SET_IO_STANDARD, set_io_standard, PIN_TEXT, "Sets the I/O standard of a pin")                                    \
    X(GET_CURRENT_STRENGTH, get_current_strength, PIN, "Current strength of an output pin")                            \
    X(SET_CURRENT_STRENGTH, set_current_strength, PIN_TEXT, "Sets the current strength of an output pin")              \
    X(SET_DRIVE_STRENGTH, set_drive_strength, PIN_TEXT, "Sets the current strength or the OCT of an output pin")       \
    X(GET_OCT_IMPEDANCE, get_oct_impedance, PIN_IN_OUT, "On-chip termination of a pin")                                \
    X(SET_OCT_IMPEDANCE, set_oct_impedance, PIN_TEXT, "Sets the on-chip termination of an input or output pin")        \
    X(SET_INPUT_OCT_IMPEDANCE, set_input_oct_impedance, PIN_TEXT, "Sets the input on-chip termination of a pin")       \
    X(SET_OUTPUT_OCT_IMPEDANCE, set_output_oct_impedance, PIN_TEXT, "Sets the output on-chip termination of a pin")    \
    X(GET_PIN_LOCATION, get_pin_location, PIN, "Package pin of a pin, or Unplaced")                                    \
    X(SET_PIN_LOCATION, set_pin_location, PIN_TEXT, "Places a pin on a package pin")                                   \
    X(GET_BIT_SETTINGS, get_bit_settings, PIN, "Pull-up and pull-down bits of an output pin")                          \
    X(SET_BIT_SETTINGS, set_bit_settings, BIT_SETTINGS, "Sets the pull-up and pull-down bits of an output pin")        \
    X(GET_PIN_DIRECTION, get_pin_direction, PIN, "Direction of a pin: input, output or bidir")                         \
    X(SET_PIN_DIRECTION, set_pin_direction, PIN_TEXT, "Sets the direction of a pin: input, output or bidir")           \
    X(GET_RAM_BUS_HOLD, get_ram_bus_hold, PIN, "Whether a pin has bus hold")                                          \
    X(SET_RAM_BUS_HOLD, set_ram_bus_hold, PIN_UINT, "Sets bus hold of a pin (0 off, else on)")                         \
    X(GET_WEAK_PULLUP, get_weak_pullup, PIN, "Whether a pin has a weak pull-up")                                       \
    X(SET_WEAK_PULLUP, set_weak_pullup, PIN_UINT, "Sets the weak pull-up of a pin (0 off, else on)")                   \
    X(GET_PCI_ENABLED, get_pci_enabled, PIN, "Whether a pin has PCI clamping")                                         \
    X(SET_PCI_ENABLED, set_pci_enabled, PIN_UINT, "Sets PCI clamping of a pin (0 off, else on)")                       \
    X(GET_OPEN_DRAIN, get_open_drain, PIN, "Whether an output pin is open drain")                                      \
    X(SET_OPEN_DRAIN, set_open_drain, PIN_UINT, "Sets open drain of an output pin (0 off, else on)")                   \
    X(GET_BOARD_MODEL_PARAMETER, get_board_model_parameter, BOARD_GET, "Board-model parameter of a pin")               \
    X(SET_BOARD_MODEL_PARAMETER, set_board_model_parameter, BOARD_SET, "Sets a board-model parameter of a pin")        \
    X(SET_OUTPUT_IO_TIMING_PARAMETER, set_output_io_timing_parameter, TIMING_SET,                                       \
      "Sets an output I/O timing parameter of a pin")                                                                   \
    X(GET_VOD, get_vod, PIN_STRING, "Differential output voltage of an output pin")                                    \
    X(SET_VOD, set_vod, PIN_TEXT, "Sets the differential output voltage of an output pin")                             \
    X(GET_PREEMPHASIS, get_preemphasis, PIN_STRING, "Pre-emphasis of an output pin")                                   \
    X(SET_PREEMPHASIS, set_preemphasis, PIN_TEXT, "Sets the pre-emphasis of an output pin")                            \
    X(GET_PREEMPHASIS_STRENGTH, get_preemphasis_strength, PIN_STRING, "Pre-emphasis strength of an output pin")        \
    X(SET_PREEMPHASIS_STRENGTH, set_preemphasis_strength, PIN_TEXT, "Sets the pre-emphasis strength of an output pin") \
    X(GET_PREEMPHASIS_DURATION, get_preemphasis_duration, PIN_STRING, "Pre-emphasis duration of an output pin")        \
    X(SET_PREEMPHASIS_DURATION, set_preemphasis_duration, PIN_TEXT, "Sets the pre-emphasis duration of an output pin") \
    X(GET_TERMINATION, get_termination, PIN, "Termination setting of a pin")                                           \
    X(SET_TERMINATION, set_termination, PIN_UINT, "Sets the termination setting of a pin")                             \
    X(HAS_SLEW_RATE, has_slew_rate, PIN_STRING, "Whether an output pin has a slew-rate setting")                       \
    X(GET_SLEW_RATE, get_slew_rate, PIN_STRING, "Slew rate of an output pin")                                          \
    X(SET_SLEW_RATE, set_slew_rate, PIN_TEXT, "Sets the slew rate of an output pin")                                   \
    X(GET_PIN_NAME, get_pin_name, PIN, "Prints the name of a pin")                                                     \
    X(SET_PIN_NAME, set_pin_name, PIN_TEXT, "Sets the name of a pin")                                                  \
    X(GET_DELAY_CHAIN, get_delay_chain, PIN, "Prints the delay-chain setting of a pin")                                \
    X(SET_DELAY_CHAIN, set_delay_chain, PIN_TEXT, "Sets the delay-chain setting of a pin")                             \
    X(GET_IO_STANDARD_LIST, get_io_standard_list, DEBUG, "Names of the I/O standards")                                 \
    X(GET_CURRENT_STRENGTH_LIST, get_current_strength_list, DEBUG, "Names of the current strengths")                   \
    X(GET_OCT_IMPEDANCE_LIST, get_oct_impedance_list, DEBUG, "Names of the on-chip terminations")                      \
    X(GET_PIN_LOCATION_LIST, get_pin_location_list, NONE, "Names of the pad locations")                               \
    X(GET_BOARD_MODEL_PARAMETER_LIST, get_board_model_parameter_list, NONE, "Names of the board-trace parameters")     \
    X(SET_INPUT_TRANSITION_TIME, set_input_transition_time, TRANSITION, "Sets the input transition times of a pin")    \
    X(SET_HSSI_PIN, set_hssi_pin, PIN, "Marks a pin as a transceiver pin")                                              \
    X(GET_RESERVED_TYPE, get_reserved_type, PIN, "Reserved-pin kind of a pin")                                         \
    X(IS_DQ_SIGNAL, is_dq_signal, PIN, "Whether a pin is a DQ signal")                                                 \
    X(IS_DQS_SIGNAL, is_dqs_signal, PIN, "Whether a pin is a DQS signal")                                              \
    X(GET_DQ_WIDTH, get_dq_width, PIN, "Width of the DQS group of a pin")                                              \
    X(SET_PACKAGE, set_package, PACKAGE, "Sets the package model of a pin")                                            \
    X(IS_CONFIGURATION_LEGAL, is_configuration_legal, PACKAGE_PIN, "Whether a pin's configuration is legal there")     \
    X(UPDATE_TEST_WAPL_CHIP, update_test_wapl_chip, PACKAGE_PIN, "Builds a pin's test netlist into the test chip")    \
    X(RESET_TEST_WAPL_CHIP, reset_test_wapl_chip, PACKAGE_PIN, "Resets the test chip at a pin's pad")                 \
    X(INIT_WAPL_TEST_UTIL, init_wapl_test_util, NONE, "Creates the configuration-bit test manager")                   \
    X(SET_DATA, set_data, DATA_SET, "Stores a text under a key on a pin")                                              \
    X(GET_DATA, get_data, DATA_GET, "The text stored under a key on a pin")                                            \
    X(GET_IO_BCM_ATTRIBUTE, get_io_bcm_attribute, ATTRIBUTE, "Configuration-bit attribute of a pin")                  \
    X(RESET_ATOM_NETLIST, reset_atom_netlist, NONE, "Forgets the atoms read from the current compilation")             \
    X(BCM_AIOT_SUPPORTED, bcm_aiot_supported, PIN_NAME, "Whether a package pin supports the configuration-bit flow")

// Values start at 0 and follow the row order, so moving a row renumbers the commands. The
// definition table moves with them because it expands the same rows; code should use the names and
// not the numbers.
enum PAK_TCL_COMMAND : int {
// Keeps only the first column: the get_vod row becomes PAK_TCL_GET_VOD followed by a comma. The
// other columns are used when the source file expands the rows into definitions.
#define PAK_TCL_COMMAND_ENUM(ID, name, options, help) PAK_TCL_##ID,
    // Each expanded row brings its own comma, so PAK_TCL_COMMAND_COUNT can follow directly. It
    // equals the number of rows and is the size of every per-command array.
    PAK_TCL_COMMANDS(PAK_TCL_COMMAND_ENUM)
#undef PAK_TCL_COMMAND_ENUM
        PAK_TCL_COMMAND_COUNT
};

// The name of an option id 1 .. 26; any other id is an internal error.
PAK_EXPORT const char* pak_auto_argument_name(int id);

// The option an option word (without its dash) names for the command: its
// own option of that name, else the option the word uniquely abbreviates;
// PAK_AUTO_ARGUMENT_NONE when neither, PAK_AUTO_ARGUMENT_EMPTY_NAME for a
// null or empty word.
PAK_EXPORT int pak_auto_argument_id(PAK_TCL_COMMAND command, const char* name);

// Gives a reference into a constant table that lasts for the whole run, so it may be kept. The
// command must be a real one: a negative value or PAK_TCL_COMMAND_COUNT fails the assertion.
PAK_EXPORT const BTCL_CMD_DEFINITION& pak_tcl_command_definition(PAK_TCL_COMMAND command);

// Parses a command's words into args (made on the command's first call, kept
// for the run); gives what the binding gives: TCL_OK, with *help set when a
// help option was answered, or TCL_ERROR with the binding's report set.
int pak_tcl_process_arguments(PAK_TCL_COMMAND command, BTCL_ARGS* args, bool* help, int argc, const char** argv);
