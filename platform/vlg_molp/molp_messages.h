#pragma once
// User messages of the device-graph library: faults in a device description
// file. Errors are never suppressed; each factory posts its message at once.
#include "vlg_dev/dev_description_error.h"

#include <string>

inline constexpr unsigned int MOLP_MSG_DESCRIPTION_UNREADABLE = 251001;
inline constexpr unsigned int MOLP_MSG_BAD_DESCRIPTION = 251002;

// "Device description file %1!s! cannot be used: %2!s!"
void molp_msg_description_unreadable(const std::string& file, const std::string& reason);

// "Device description file %1!s!, line %2!d!: %3!s!"
void molp_msg_bad_description(const std::string& file, int line, const std::string& reason);

// Posts the user error for a fault in a description file: the unreadable
// form when the fault has no line, else the form with the line.
void molp_post_description_error(const DEV_DESCRIPTION_ERROR& error);
