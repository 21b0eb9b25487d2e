#pragma once
// Fit message reports of the compiler. The fitter asks for the messages of
// a stage to be split into a report of their own; the report is the
// compiler's to write. This stand-in only records the requests, in order.
#include <string>
#include <vector>

// False (nothing recorded) for a null or empty stage name.
bool bawn_create_split_fit_message_report(const char* stage);
const std::vector<std::string>& bawn_get_split_fit_message_reports();
void bawn_reset_for_test();
