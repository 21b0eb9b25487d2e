#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "periph/pex/pex_export.h"

// Debug line of this library: module token "PEX", level 2.
PEX_EXPORT bool pex_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same line when `flag` is set; the printer's result, or 1 when the
// flag is off.
PEX_EXPORT int pex_debug_printf_if(bool flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Internal errors of this library. SOURCE is the source path the error names,
// such as "periph/pex/pex_something".
#define PEX_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "PEX", (source), __LINE__)
#define PEX_ASSERT(condition, source) \
    do { \
        if (!(condition)) PEX_INTERNAL_ERROR(#condition, source); \
    } while (0)
