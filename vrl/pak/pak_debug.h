#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "vrl/pak/pak_export.h"

// Debug line of this library: module token "PAK", level 2.
PAK_EXPORT bool pak_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Internal errors of this library. SOURCE is the source path the error names,
// such as "vrl/pak/pak_something".
#define PAK_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "PAK", (source), __LINE__)
#define PAK_ASSERT(condition, source) \
    do { \
        if (!(condition)) PAK_INTERNAL_ERROR(#condition, source); \
    } while (0)

// The once-per-site banner of temporary code, on the library's debug output:
// "****** HACK WARNING ******", "\t<source>(<line>) contains a hack by
// <owner>.", "\tIt should be fixed by <fix>." and "**** END HACK WARNING ****".
// The caller keeps the once-per-site flag.
PAK_EXPORT void pak_hack_warning(const char* source, int line, const char* owner, const char* fix);
