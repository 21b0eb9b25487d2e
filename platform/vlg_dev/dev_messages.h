#pragma once
// The user messages of the device library.
#include <string>

enum DEV_MESSAGE_ID : unsigned int {
    DEV_MSG_DESCRIPTION_ERROR_AT_LINE = 195001,
    DEV_MSG_DESCRIPTION_ERROR = 195002,
    DEV_MSG_UNKNOWN_PART = 195003,
};

// "Can't read device description FILE, line N: REASON"; without a line (0)
// the line part is left out.
void dev_post_description_error(const std::string& source, int line, const std::string& reason);
// "Can't find part NAME; known parts: A, B"
void dev_post_unknown_part(const std::string& name, const std::string& known_parts);
