#pragma once
#include "kfm_msg/msg_internal_error.h"
#include "fitter/holma/holma_export.h"

#include <functional>
#include <iosfwd>
#include <string>

// Debug line of this library: module token "HOLMA", level 2.
HOLMA_EXPORT bool holma_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A debug dump file, written through the atomic writer: a name that holds
// a folder, a FIFO or a device is left alone (the dump is skipped and a
// debug line says why), a symbolic link's regular target is replaced whole.
// False when the dump was not written.
HOLMA_EXPORT bool holma_write_dump(const std::string& path, const std::function<void(std::ostream&)>& write);

// Internal errors of this library. SOURCE is the source path the error names,
// such as "fitter/holma/holma_something".
#define HOLMA_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), "HOLMA", (source), __LINE__)
#define HOLMA_ASSERT(condition, source) \
    do { \
        if (!(condition)) HOLMA_INTERNAL_ERROR(#condition, source); \
    } while (0)
