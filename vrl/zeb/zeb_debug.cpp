#include "vrl/zeb/zeb_debug.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

bool zeb_debug_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug("ZEB", 2, format, args);
    va_end(args);
    return result;
}

namespace {

// An open dump file: where it goes and its bytes so far.
struct ZEB_ATOMIC_STREAM {
    std::string path;
    mode_t new_file_mode;
    std::string bytes;
};

ssize_t zeb_atomic_stream_write(void* cookie, const char* data, std::size_t size)
{
    try {
        static_cast<ZEB_ATOMIC_STREAM*>(cookie)->bytes.append(data, size);
        return static_cast<ssize_t>(size);
    } catch (...) {
        return 0;
    }
}

int zeb_atomic_stream_close(void* cookie)
{
    const std::unique_ptr<ZEB_ATOMIC_STREAM> stream(static_cast<ZEB_ATOMIC_STREAM*>(cookie));
    try {
        return fio_write_file_atomically(stream->path, stream->bytes, nullptr, stream->new_file_mode) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace

std::FILE* zeb_fopen_atomically(const std::string& path, bool append, mode_t new_file_mode)
{
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return nullptr;
    auto stream = std::make_unique<ZEB_ATOMIC_STREAM>(ZEB_ATOMIC_STREAM{path, new_file_mode, std::string()});
    if (append && exists) {
        std::ifstream in(path, std::ios::binary);
        stream->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) return nullptr;
    }
    const cookie_io_functions_t functions{nullptr, zeb_atomic_stream_write, nullptr, zeb_atomic_stream_close};
    std::FILE* file = ::fopencookie(stream.get(), "w", functions);
    if (file != nullptr) stream.release();
    return file;
}
