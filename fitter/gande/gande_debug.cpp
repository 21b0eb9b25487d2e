/*
 * Sends the library's formatted debug text to the message library's local debug output under one
 * module token and level.
 */
#include "fitter/gande/gande_debug.h"

#include "kfm_err/err_stackwalker.h"
#include "kfm_msg/msg_debug.h"

#include <cstdio>

bool gande_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("GANDE", 2, format, args);
    va_end(args);
    return result;
}

bool gande_debug_printf_if(bool flag, const char* format, ...)
{
    // Variadic arguments cannot be passed on to gande_debug_printf, so the va_list call is
    // repeated below.
    if (!flag) return true;
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("GANDE", 2, format, args);
    va_end(args);
    return result;
}

void gande_debug_vprintf_with_prefix(const char* prefix, const char* format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    // The text goes in as an argument, so percent signs in it are not formatted again.
    gande_debug_printf("%s: %s", prefix, text);
}

void gande_debug_print_stack_trace()
{
    char trace[8191];
    ERR_STACKWALKER(10, 1).sprint_stack_trace(trace, sizeof(trace));
    gande_debug_printf("Stack trace: %s", trace);
}
