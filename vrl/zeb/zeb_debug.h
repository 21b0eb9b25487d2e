#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdio>
#include <string>
#include <sys/types.h>

// Debug line of this library: module token "ZEB", level 2.
ZEB_EXPORT bool zeb_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A stdio stream for a dump file: its bytes are kept in memory and fclose
// writes the whole file through the atomic writer, answering EOF when it
// cannot. Appending starts from the file's current bytes. Null when the
// name holds something other than a regular file (a folder, a FIFO; a
// symbolic link is followed) or the file to append to cannot be read.
ZEB_EXPORT std::FILE* zeb_fopen_atomically(const std::string& path, bool append, mode_t new_file_mode = 0666);

// Internal errors of this library. SOURCE is the source path the error names,
// such as "vrl/zeb/zeb_something".
#define ZEB_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "ZEB", (source), __LINE__)
#define ZEB_ASSERT(condition, source) \
    do { \
        if (!(condition)) ZEB_INTERNAL_ERROR(#condition, source); \
    } while (0)
