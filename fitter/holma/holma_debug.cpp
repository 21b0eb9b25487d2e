/*
 * Sends formatted debug lines to the message library and writes dumps through the atomic file
 * writer, turning a failed write into a debug line and a false result.
 */
#include "fitter/holma/holma_debug.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"

bool holma_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("HOLMA", 2, format, args);
    va_end(args);
    return result;
}

bool holma_write_dump(const std::string& path, const std::function<void(std::ostream&)>& write)
{
    std::string error;
    if (fio_write_stream_atomically(path, write, &error)) return true;
    holma_debug_printf("Dump skipped: %s", error.c_str());
    return false;
}
