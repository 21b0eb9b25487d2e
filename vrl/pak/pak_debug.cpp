/*
 * Passes printf-style debug text on to the message library under one module token and level.
 */
#include "vrl/pak/pak_debug.h"

#include "kfm_msg/msg_debug.h"

bool pak_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("PAK", 2, format, args);
    va_end(args);
    return result;
}

// Calls the debug printer once per banner line and keeps no state, so a repeated call repeats the
// banner.
void pak_hack_warning(const char* source, int line, const char* owner, const char* fix)
{
    pak_debug_printf("****** HACK WARNING ******");
    pak_debug_printf("\t%s(%d) contains a hack by %s.", source, line, owner);
    pak_debug_printf("\tIt should be fixed by %s.", fix);
    pak_debug_printf("**** END HACK WARNING ****");
}
