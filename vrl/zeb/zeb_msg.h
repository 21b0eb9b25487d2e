#pragma once
// Factories of the user messages of this library (ids 329001 to 329017, 329019 and 329020), one
// per id. Each returns a new message that the caller posts and deletes. A
// warning or information whose id the default message index suppresses
// comes back as the do-nothing variant; an error always comes back whole.
// Arguments fill the placeholders of the text in number order.
#include "kfm_msg/msg_kinds.h"
#include "vrl/zeb/zeb_export.h"

#include <string>

ZEB_EXPORT MSG_POST* zeb_msg_unable_to_simulate_pins(int pin_count, const std::string& corner); // 329001
ZEB_EXPORT MSG_POST* zeb_msg_reverting_to_default_board_trace_model(const std::string& pin); // 329002
ZEB_EXPORT MSG_POST* zeb_msg_reverting_to_default_board_trace_model_with_explanation(const std::string& pin); // 329003
ZEB_EXPORT MSG_POST* zeb_msg_effective_cap_load_out_of_range(const std::string& pin, int limit_pf); // 329004
ZEB_EXPORT MSG_POST* zeb_msg_invalid_board_trace_model_parameter(const std::string& pin, const std::string& value,
                                                                 const std::string& parameter); // 329005
ZEB_EXPORT MSG_E* zeb_msg_pins_with_invalid_board_trace_model(); // 329006
ZEB_EXPORT MSG_E* zeb_msg_capacitor_too_large(const std::string& assignment, const std::string& pin,
                                              const std::string& limit); // 329007
ZEB_EXPORT MSG_E* zeb_msg_series_resistor_too_large(const std::string& assignment, const std::string& pin,
                                                    const std::string& limit); // 329008
ZEB_EXPORT MSG_E* zeb_msg_parallel_resistor_too_large(const std::string& assignment, const std::string& pin,
                                                      const std::string& limit); // 329009
ZEB_EXPORT MSG_E* zeb_msg_missing_tline_capacitance(const std::string& near_or_far, const std::string& pin); // 329010
ZEB_EXPORT MSG_E* zeb_msg_missing_tline_inductance(const std::string& near_or_far, const std::string& pin); // 329011
ZEB_EXPORT MSG_E* zeb_msg_missing_tline_capacitance_and_inductance(const std::string& near_or_far,
                                                                   const std::string& pin); // 329012
ZEB_EXPORT MSG_E* zeb_msg_negative_board_trace_model_parameter(const std::string& assignment,
                                                               const std::string& pin); // 329013
ZEB_EXPORT MSG_E* zeb_msg_tline_delay_too_long(const std::string& pin, const std::string& near_or_far); // 329014
ZEB_EXPORT MSG_POST* zeb_msg_ignoring_assignment_on_negative_terminal(const std::string& assignment,
                                                                      const std::string& pin); // 329015
ZEB_EXPORT MSG_POST* zeb_msg_reading_ebd_file(const std::string& file); // 329016
// A board-description file that does not read: the file, the line of the
// fault (0 when the file does not open) and what is wrong.
ZEB_EXPORT MSG_E* zeb_msg_cannot_read_ebd_file(const std::string& file, int line, const std::string& what); // 329019
// A simulation archive of the project that exists but does not read.
ZEB_EXPORT MSG_POST* zeb_msg_cannot_read_simulation_archive(const std::string& file); // 329020
ZEB_EXPORT MSG_E* zeb_msg_vmeas_out_of_range(const std::string& io_standard, const std::string& pin); // 329017
