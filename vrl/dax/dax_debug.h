#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_export.h"

// Debug line of this library: module token "DAX", level 2.
DAX_EXPORT bool dax_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Internal errors of this library. SOURCE is the source path the error names,
// such as "vrl/dax/dax_something".
#define DAX_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "DAX", (source), __LINE__)
#define DAX_ASSERT(condition, source) \
    do { \
        if (!(condition)) DAX_INTERNAL_ERROR(#condition, source); \
    } while (0)
