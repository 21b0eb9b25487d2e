#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "fitter/gande/gande_export.h"

#include <cstdarg>

// Debug line of this library: module token "GANDE", level 2.
GANDE_EXPORT bool gande_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same line only when FLAG is set; true when nothing is printed.
GANDE_EXPORT bool gande_debug_printf_if(bool flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One debug line "PREFIX: text", the text formatted from FORMAT and ARGS
// into at most 4095 characters (a longer text is cut there). Names and other
// user text go in as arguments, never as the format.
GANDE_EXPORT void gande_debug_vprintf_with_prefix(const char* prefix, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
// The caller's stack (this function left out), at most 10 frames, as the
// debug line "Stack trace: ...".
GANDE_EXPORT void gande_debug_print_stack_trace();

// Internal errors of this library. SOURCE is the source path the error names,
// such as "fitter/gande/gande_something".
#define GANDE_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "GANDE", (source), __LINE__)
#define GANDE_ASSERT(condition, source) \
    do { \
        if (!(condition)) GANDE_INTERNAL_ERROR(#condition, source); \
    } while (0)
