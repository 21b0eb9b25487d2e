/*
 * Builds the exception in two forms: one whose message starts with file and line, and one that
 * keeps a JSON pointer beside the bare reason.
 */
#include "vlg_dev/dev_description_error.h"

DEV_DESCRIPTION_ERROR::DEV_DESCRIPTION_ERROR(std::string file, int line, std::string reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason),
      m_file(std::move(file)),
      m_line(line),
      m_reason(std::move(reason))
{
}

DEV_DESCRIPTION_ERROR::DEV_DESCRIPTION_ERROR(const std::string& what, std::string pointer, std::string reason)
    : std::runtime_error(what), m_reason(std::move(reason)), m_pointer(std::move(pointer))
{
}

DEV_DESCRIPTION_ERROR DEV_DESCRIPTION_ERROR::at_value(std::string pointer, std::string reason)
{
    // The message needs its own copy, because reason is moved from in the same call.
    const std::string what = reason;
    return DEV_DESCRIPTION_ERROR(what, std::move(pointer), std::move(reason));
}

DEV_DESCRIPTION_ERROR::~DEV_DESCRIPTION_ERROR() = default;
