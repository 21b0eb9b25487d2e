#pragma once
#include <cstdarg>

// Formats one debug line and hands it to the sink when the debug filter
// accepts the module and level. Returns true (the line was handled).
bool msg_local_vdebug(const char* module, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
bool msg_local_debug(const char* module, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints one debug line of the module unconditionally (the caller has decided
// that it is wanted).
void msg_vdebug_print(const char* module, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
