#pragma once
// For tests: the condition text of the internal error that a call raises,
// or "" when it raises none.
#include "kfm_msg/msg_internal_error.h"

#include <functional>
#include <string>

inline std::string internal_error_of(const std::function<void()>& run)
{
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}
