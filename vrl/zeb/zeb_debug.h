#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "vrl/zeb/zeb_export.h"

// Debug line of this library: module token "ZEB", level 2.
ZEB_EXPORT bool zeb_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Internal errors of this library. SOURCE is the source path the error names,
// such as "vrl/zeb/zeb_something".
#define ZEB_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "ZEB", (source), __LINE__)
#define ZEB_ASSERT(condition, source) \
    do { \
        if (!(condition)) ZEB_INTERNAL_ERROR(#condition, source); \
    } while (0)
