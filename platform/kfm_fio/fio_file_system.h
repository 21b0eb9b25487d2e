#pragma once
// File-system queries and changes. Every operation reports failure through
// its answer and never throws; paths are taken as given (relative ones from
// the current working directory).
#include "kfm_fio/fio_path.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

struct FIO_STATUS {
    bool is_directory = false;
    bool is_regular_file = false;
    std::uintmax_t size = 0;              // bytes; 0 for a directory
    std::time_t modification_time = 0;    // seconds since the epoch
};

class FIO_FILE_SYSTEM {
public:
    // True when anything (file, directory, ...) exists at the path.
    static bool exists(const FIO_PATH& path);

    // std::fopen with a stdio mode ("r", "w", "a", optional "+", "b", "t").
    // The text flag "t" is accepted and dropped. Null when the file cannot
    // be opened or the mode is not a stdio mode; the caller closes the file.
    static FILE* fopen(const FIO_PATH& path, const char* mode);

    // Creates one directory; its parent must exist. True when the directory
    // exists afterwards (also when it was there before).
    static bool mkdir(const FIO_PATH& path);
    // Creates the directory with every missing parent. True when the
    // directory exists afterwards.
    static bool create(const FIO_PATH& path);

    // Removes a file or an empty directory when one is there. True when
    // nothing is left at the path.
    static bool remove_if_exists(const FIO_PATH& path);
    // Removes the path and, for a directory, everything below it. True when
    // nothing is left at the path.
    static bool remove_recursively(const FIO_PATH& path);

    // Fills `out` and answers true when the path exists.
    static bool status(const FIO_PATH& path, FIO_STATUS& out);

    // Creates an empty file when none exists, else sets its modification
    // time to now; the content is kept. True on success.
    static bool touch(const FIO_PATH& path);
};
