#pragma once
// The condition text of the internal error a call raises, or `none` when it
// returns.
#include "kfm_msg/msg_internal_error.h"

#include <functional>
#include <string>

inline std::string dax_test_internal_error(const std::function<void()>& call, const std::string& none = "(returned)")
{
    try {
        call();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return none;
}
