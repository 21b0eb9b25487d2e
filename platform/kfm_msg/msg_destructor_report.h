#pragma once
// The internal-error report of a destructor, which must not throw: posts
// what MSG_INTERNAL_ERROR::report would raise, as the edges would show it.
// When even posting fails (no memory, a failing sink) the object goes
// without a word.
#include "kfm_msg/msg_internal_error.h"

inline void msg_post_internal_error_from_destructor(const char* condition, const char* module, const char* source,
                                                    int line) noexcept
{
    try {
        MSG_INTERNAL_ERROR::post(MSG_INTERNAL_ERROR_EXCEPTION(condition, module, source, line));
    } catch (...) {
    }
}
