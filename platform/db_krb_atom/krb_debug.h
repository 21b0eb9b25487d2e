#pragma once
// Internal errors of the atom netlist stand-ins (module token "KRB").
#include "kfm_msg/msg_internal_error.h"

#define KRB_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "KRB", (source), __LINE__)
#define KRB_ASSERT(condition, source) \
    do { \
        if (!(condition)) KRB_INTERNAL_ERROR(#condition, source); \
    } while (0)
