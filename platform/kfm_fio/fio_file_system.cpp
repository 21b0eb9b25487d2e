/*
 * Wraps std::filesystem and POSIX calls so that failures come back as false or null. Creating and
 * removing directories or files is judged by what stands at the path afterwards, not by the call's
 * error code, so a directory already there or a path already gone counts as success. An empty path
 * is settled before any system call: removal succeeds, the rest fails.
 */
#include "kfm_fio/fio_file_system.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The mode without "t"; empty when it is no stdio mode.
std::string stdio_mode(const char* mode)
{
    // strchr also finds the terminating zero, so an empty mode has to be ruled out first.
    if (mode == nullptr || mode[0] == '\0' || std::strchr("rwa", mode[0]) == nullptr) return {};
    std::string result(1, mode[0]);
    for (const char* c = mode + 1; *c != '\0'; ++c) {
        // Dropping the flag wherever it stands turns "rt+" into "r+", while "rw" is refused
        // because 'w' is no modifier.
        if (*c == 't') continue;
        if (std::strchr("+bxe", *c) == nullptr) return {};
        result += *c;
    }
    return result;
}

bool is_directory(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

bool FIO_FILE_SYSTEM::exists(const FIO_PATH& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    // The link itself is looked at, so a dangling symbolic link exists here although status()
    // answers false for it.
    return fs::exists(fs::symlink_status(path.str(), ec));
}

FILE* FIO_FILE_SYSTEM::fopen(const FIO_PATH& path, const char* mode)
{
    std::string m = stdio_mode(mode);
    if (m.empty() || path.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(path.c_str(), m.c_str());
}

bool FIO_FILE_SYSTEM::mkdir(const FIO_PATH& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directory(path.str(), ec);
    return is_directory(path.str());
}

bool FIO_FILE_SYSTEM::create(const FIO_PATH& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path.str(), ec);
    return is_directory(path.str());
}

bool FIO_FILE_SYSTEM::remove_if_exists(const FIO_PATH& path)
{
    if (path.empty()) return true;
    std::error_code ec;
    fs::remove(path.str(), ec);
    return !exists(path);
}

bool FIO_FILE_SYSTEM::remove_recursively(const FIO_PATH& path)
{
    if (path.empty()) return true;
    std::error_code ec;
    fs::remove_all(path.str(), ec);
    return !exists(path);
}

bool FIO_FILE_SYSTEM::status(const FIO_PATH& path, FIO_STATUS& out)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    out.is_directory = S_ISDIR(st.st_mode);
    out.is_regular_file = S_ISREG(st.st_mode);
    out.size = out.is_regular_file ? static_cast<std::uintmax_t>(st.st_size) : 0;
    out.modification_time = st.st_mtime;
    return true;
}

bool FIO_FILE_SYSTEM::touch(const FIO_PATH& path)
{
    if (path.empty()) return false;
    // Null times mean now, for access and modification alike; trying this first leaves creation to
    // the ENOENT case.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) return true;
    if (errno != ENOENT) return false;
    // Without O_TRUNC, a file that another process creates in between keeps its content.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The result is kept so that the descriptor is closed even when setting the times fails.
    bool ok = ::futimens(fd, nullptr) == 0;
    return ::close(fd) == 0 && ok;
}
