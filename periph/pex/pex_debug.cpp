/*
 * Sends printf-style debug lines to the message library under one module token and level; a
 * cleared flag returns before the argument list is started.
 */
#include "periph/pex/pex_debug.h"

#include "kfm_msg/msg_debug.h"

bool pex_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("PEX", 2, format, args);
    va_end(args);
    return result;
}

int pex_debug_printf_if(bool flag, const char* format, ...)
{
    if (!flag) return 1;
    va_list args;
    va_start(args, format);
    const bool result = msg_local_vdebug("PEX", 2, format, args);
    va_end(args);
    return result ? 1 : 0;
}
