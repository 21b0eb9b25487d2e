/*
 * Turns printf-style arguments into a va_list and returns what the message library's printer
 * returned.
 */
#include "vrl/zeb/zeb_debug.h"

#include "kfm_msg/msg_debug.h"

bool zeb_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("ZEB", 2, format, args);
    va_end(args);
    return result;
}
