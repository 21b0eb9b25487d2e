/*
 * Builds the library's user messages from a table of texts indexed by message id. Each public
 * factory fixes an id, a kind and an argument order, and hands over to a shared template that
 * allocates the message, fills the text and sets the id. Warnings and informations first ask the
 * default message index whether the id is suppressed; errors skip that question. An id, its place
 * in the table and the order of its arguments have to be changed together.
 */
#include "vrl/zeb/zeb_msg.h"

#include "kfm_msg/msg_index.h"

namespace {

// Texts by id, 329001 onwards: the text, a slash and the mnemonic.
const char* const TEXTS[] = {
    "Unable to simulate I/O buffer for %1!d! pin(s) at the corner %2!s! of the board trace model/WZEB_UNABLE_TO_SIMULATE_PINS",
    "Unable to simulate I/O buffer for pin \"%1!s!\" due to a problematic board trace model. The Veltrim Corvo software will use the default board trace model for the I/O buffer/WZEB_REVERTING_TO_DEFAULT_BOARD_TRACE_MODEL",
    "Unable to simulate the I/O buffer for pin \"%1!s!\". The signal swing at the near-end or far-end of the board trace did not cross the VMEAS point for the I/O standard.  The Veltrim Corvo software will use the default board trace model for the I/O buffer./WZEB_REVERTING_TO_DEFAULT_BOARD_TRACE_MODEL_WITH_EXPLANATION",
    "The effective capacitive load computed from the board trace model specified for pin \"%1!s!\" is greater than the maximum allowable %2!d! pF./WZEB_EFFECTIVE_CAP_LOAD_OUT_OF_RANGE",
    "Pin \"%1!s!\" has an invalid assignment \"%2!s!\" made on the board trace model parameter \"%3!s!\", using the default board trace parameters for this pin./WZEB_INVALID_BOARD_TRACE_MODEL_PARAMETER",
    "Some pins have illegal board trace models./EZEB_PINS_WITH_INVALID_BOARD_TRACE_MODEL",
    "Board trace assignment \"%1!s!\" on pin \"%2!s!\" must have a capacitance value of less than %3!s!/EZEB_CAPACITOR_TOO_LARGE",
    "Board trace assignment \"%1!s!\" on pin \"%2!s!\" must have a series resistance value of less than %3!s!/EZEB_SERIES_RESISTOR_TOO_LARGE",
    "Board trace assignment \"%1!s!\" on pin \"%2!s!\" must have a parallel resistance value of less than %3!s!/EZEB_PARALLEL_RESISTOR_TOO_LARGE",
    "Capacitance parameter for the %1!s! transmission line is missing or illegal in the board trace assignment for pin \"%2!s!\"/EZEB_MISSING_TLINE_CAPACITANCE",
    "Inductance parameter for the %1!s! transmission line is missing or illegal in the board trace assignment for pin \"%2!s!\"/EZEB_MISSING_TLINE_INDUCTANCE",
    "Capacitance and inductance parameters for the %1!s! transmission line are missing or illegal in the board trace assignment for pin \"%2!s!\"/EZEB_MISSING_TLINE_CAPACITANCE_AND_INDUCTANCE",
    "Board trace assignment \"%1!s!\" on pin \"%2!s!\" must contain a positive value/EZEB_NEGATIVE_BOARD_TRACE_MODEL_PARAMETER",
    "Delay for pin \"%1!s!\" is longer than 10ns. Advanced I/O Timing does not support %2!s! transmission lines with delays longer than 10ns./EZEB_TLINE_DELAY_TOO_LONG",
    "Ignoring board trace model assignment %1!s! made on the negative terminal \"%2!s!\"/WZEB_IGNORING_ASSIGNMENT_ON_NEGATIVE_TERMINAL",
    "Reading Electronic Board Description File \"%1!s!\"/IZEB_READING_EBD_FILE",
    "I/O Output Timing Vmeas value for %1!s! is out of range for pin \"%2!s!\"/EZEB_VMEAS_OUT_OF_RANGE",
    "",
    "Cannot read Electronic Board Description File \"%1!s!\" at line %2!d!: %3!s!. Pins that use it get the default board trace model/EZEB_CANNOT_READ_EBD_FILE",
    "Cannot read the I/O simulation archive \"%1!s!\": it is damaged. The pins it held are simulated again/WZEB_CANNOT_READ_SIMULATION_ARCHIVE",
};

// The id is used as a plain offset without a range check, so it must lie between 329001 and
// 329020: 329001 reads entry 0 and 329020 entry 19. The eighteenth entry keeps the place of
// 329018; removing it would shift the texts of the two ids after it.
const char* text_of(unsigned int id) { return TEXTS[id - 329001]; }

// The compiler does not compare the arguments with the placeholders, so their number, order and
// types must follow the text: an int for !d!, a string for !s!.
template <typename... ARGS>
MSG_E* error(unsigned int id, const ARGS&... args)
{
    auto* msg = new MSG_E();
    msg->fill_args(text_of(id), args...);
    msg->set_id(id);
    return msg;
}

// Warnings and informations; SEVERITY_LEVEL 1 marks a critical warning.
template <typename KIND, typename DO_NOTHING, int SEVERITY_LEVEL = 0, typename... ARGS>
MSG_POST* suppressible(unsigned int id, const ARGS&... args)
{
    // Asked before the message is built, so a suppressed id costs no formatting. The caller still
    // gets an object and needs no null check.
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new DO_NOTHING();
    auto* msg = new KIND();
    msg->fill_args(text_of(id), args...);
    // Level 0 leaves the severity as the kind's own constructor set it.
    if (SEVERITY_LEVEL != 0) msg->set_severity_level(SEVERITY_LEVEL);
    msg->set_id(id);
    return msg;
}

// Fixes the kind and its do-nothing partner together, at severity level 0; the argument types are
// deduced.
template <typename... ARGS>
MSG_POST* warning(unsigned int id, const ARGS&... args)
{
    return suppressible<MSG_W, MSG_W_NULL>(id, args...);
}

} // namespace

// The count comes first because the text has a number at %1 and the corner name at %2.
MSG_POST* zeb_msg_unable_to_simulate_pins(int pin_count, const std::string& corner)
{
    return warning(329001, pin_count, corner);
}
MSG_POST* zeb_msg_reverting_to_default_board_trace_model(const std::string& pin) { return warning(329002, pin); }
MSG_POST* zeb_msg_reverting_to_default_board_trace_model_with_explanation(const std::string& pin)
{
    return warning(329003, pin);
}
// The one factory here that raises the severity level to 1, making it a critical warning. With a
// limit of 50 the text ends in "maximum allowable 50 pF."
MSG_POST* zeb_msg_effective_cap_load_out_of_range(const std::string& pin, int limit_pf)
{
    return suppressible<MSG_W, MSG_W_NULL, 1>(329004, pin, limit_pf);
}
// All three arguments are strings, so exchanging the value and the parameter would compile and
// give a wrong sentence.
MSG_POST* zeb_msg_invalid_board_trace_model_parameter(const std::string& pin, const std::string& value,
                                                      const std::string& parameter)
{
    return warning(329005, pin, value, parameter);
}
// Takes no arguments because its text has no placeholders; it does not name the pins.
MSG_E* zeb_msg_pins_with_invalid_board_trace_model() { return error(329006); }
// The limit arrives as finished text. The message adds no unit after it, so the caller's string
// must carry one if it is to be shown; the two resistor messages work the same way.
MSG_E* zeb_msg_capacitor_too_large(const std::string& assignment, const std::string& pin, const std::string& limit)
{
    return error(329007, assignment, pin, limit);
}
MSG_E* zeb_msg_series_resistor_too_large(const std::string& assignment, const std::string& pin,
                                         const std::string& limit)
{
    return error(329008, assignment, pin, limit);
}
MSG_E* zeb_msg_parallel_resistor_too_large(const std::string& assignment, const std::string& pin,
                                           const std::string& limit)
{
    return error(329009, assignment, pin, limit);
}
// The first argument is placed directly before "transmission line", so "near" reads as "the near
// transmission line".
MSG_E* zeb_msg_missing_tline_capacitance(const std::string& near_or_far, const std::string& pin)
{
    return error(329010, near_or_far, pin);
}
MSG_E* zeb_msg_missing_tline_inductance(const std::string& near_or_far, const std::string& pin)
{
    return error(329011, near_or_far, pin);
}
// Reports both parameters in one message, in place of the two separate ones above.
MSG_E* zeb_msg_missing_tline_capacitance_and_inductance(const std::string& near_or_far, const std::string& pin)
{
    return error(329012, near_or_far, pin);
}
MSG_E* zeb_msg_negative_board_trace_model_parameter(const std::string& assignment, const std::string& pin)
{
    return error(329013, assignment, pin);
}
// The pin comes first here, while the missing-parameter messages take it last; both are strings,
// so a swap goes unnoticed by the compiler.
MSG_E* zeb_msg_tline_delay_too_long(const std::string& pin, const std::string& near_or_far)
{
    return error(329014, pin, near_or_far);
}
MSG_POST* zeb_msg_ignoring_assignment_on_negative_terminal(const std::string& assignment, const std::string& pin)
{
    return warning(329015, assignment, pin);
}
// An information, but suppressible by id just like the warnings.
MSG_POST* zeb_msg_reading_ebd_file(const std::string& file)
{
    return suppressible<MSG_I, MSG_I_NULL>(329016, file);
}
// The I/O standard fills %1 and the pin %2.
MSG_E* zeb_msg_vmeas_out_of_range(const std::string& io_standard, const std::string& pin)
{
    return error(329017, io_standard, pin);
}
// An error, so it cannot be suppressed, although its text says the affected pins fall back to the
// default board trace model.
MSG_E* zeb_msg_cannot_read_ebd_file(const std::string& file, int line, const std::string& what)
{
    return error(329019, file, line, what);
}
// Only a warning, since its text says the pins are simulated again.
MSG_POST* zeb_msg_cannot_read_simulation_archive(const std::string& file) { return warning(329020, file); }
