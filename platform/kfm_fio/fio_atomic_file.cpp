#include "kfm_fio/fio_atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <fcntl.h>
#include <signal.h>
#include <streambuf>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string fio_atomic_folder_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fio_atomic_write_all(int fd, const char* data, std::size_t size, int& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::atomic<FIO_ATOMIC_STEP_HOOK> s_fio_atomic_step_hook{nullptr};

void fio_atomic_step(const char* step)
{
    if (const FIO_ATOMIC_STEP_HOOK hook = s_fio_atomic_step_hook.load(std::memory_order_relaxed)) hook(step);
}

// The start of every temporary name of PATH: a hidden name in its folder
// from the file's name, cut short so that the temporary name is never too
// long where the file's own name is not.
std::string fio_atomic_temporary_prefix(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name.substr(0, 160) + ".tmp";
}

// A name no other writer uses: the prefix, the process, a counter and the
// clock.
std::string fio_atomic_temporary_name(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned long> counter{0};
    const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%ld.%lu.%lx.%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed), now & 0xffffffu, attempt);
    return fio_atomic_temporary_prefix(path) + suffix;
}

// The process id in a temporary's name after its prefix, 0 when the rest is
// not "PID." (at most nine digits: a process id is smaller).
long fio_atomic_temporary_pid(const char* rest)
{
    long pid = 0;
    const char* p = rest;
    for (; *p >= '0' && *p <= '9' && p - rest < 9; ++p) pid = pid * 10 + (*p - '0');
    return p != rest && *p == '.' ? pid : 0;
}

// Removes the temporaries of TARGET that a killed process left: ours (same
// owner), regular files, their process gone and their lock free. A live
// writer holds its temporary's lock from just after creating it, and its
// process is there from the start, so neither test alone is trusted.
void fio_atomic_remove_stale_temporaries(const std::string& target)
{
    const std::string prefix = fio_atomic_temporary_prefix(target);
    const std::string name_prefix = prefix.substr(prefix.find_last_of('/') + 1);
    DIR* folder = ::opendir(fio_atomic_folder_of(target).c_str());
    if (folder == nullptr) return;
    const int folder_fd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, name_prefix.c_str(), name_prefix.size()) != 0) continue;
        const long pid = fio_atomic_temporary_pid(name + name_prefix.size());
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        int fd = ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::openat(folder_fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Removed only while the name still is the file looked at.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder_fd, name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Why a name of MODE (not a regular file) is not replaced.
std::string fio_atomic_refusal(mode_t mode) { return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file"; }

// What FIO_ATOMIC_FILE replaces for PATH: PATH itself (a regular file or
// nothing there yet) or the regular file its symbolic links lead to, with
// that file's permission bits; else why the name is refused.
struct FIO_ATOMIC_TARGET {
    std::string path;
    bool exists = false;
    mode_t mode = 0;
    std::string refused;
};

FIO_ATOMIC_TARGET fio_atomic_target_of(const std::string& path)
{
    FIO_ATOMIC_TARGET target;
    target.path = path;
    struct stat st {};
    if (path.empty()) {
        target.refused = "no file name";
        return target;
    }
    if (::lstat(path.c_str(), &st) != 0) {
        // Not there: a new file (a missing folder is for the create to say).
        if (errno != ENOENT) target.refused = std::strerror(errno);
        return target;
    }
    if (S_ISLNK(st.st_mode)) {
        // The whole chain at once; a loop ends in ELOOP.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            target.refused = errno == ENOENT ? "it is a symbolic link to a missing file" : std::strerror(errno);
            return target;
        }
        target.path = resolved;
        std::free(resolved);
        if (::stat(target.path.c_str(), &st) != 0) {
            target.refused = std::strerror(errno);
            return target;
        }
    }
    if (!S_ISREG(st.st_mode))
        target.refused = fio_atomic_refusal(st.st_mode);
    else {
        target.exists = true;
        target.mode = st.st_mode & 07777;
    }
    return target;
}

} // namespace

// A plain output buffer over the temporary file's descriptor.
class FIO_ATOMIC_FILE::BUFFER : public std::streambuf {
public:
    explicit BUFFER(FIO_ATOMIC_FILE& file) : m_file(file) { setp(m_bytes, m_bytes + sizeof m_bytes); }
    bool drain()
    {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        setp(m_bytes, m_bytes + sizeof m_bytes);
        return size == 0 || m_file.write(std::string_view(m_bytes, size));
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    FIO_ATOMIC_FILE& m_file;
    char m_bytes[1 << 16];
};

FIO_ATOMIC_FILE::FIO_ATOMIC_FILE(std::string path, mode_t new_file_mode)
    : m_path(std::move(path)), m_new_file_mode(new_file_mode)
{
}

FIO_ATOMIC_FILE::~FIO_ATOMIC_FILE() { discard(); }

bool FIO_ATOMIC_FILE::fail(const std::string& reason)
{
    if (m_error.empty()) {
        m_reason = reason;
        m_error = "Can't write " + m_path + ": " + reason;
    }
    return false;
}

bool FIO_ATOMIC_FILE::open()
{
    if (m_fd >= 0) return true;
    if (!m_error.empty()) return false;
    const FIO_ATOMIC_TARGET target = fio_atomic_target_of(m_path);
    if (!target.refused.empty()) return fail(target.refused);
    m_target = target.path;
    fio_atomic_remove_stale_temporaries(m_target);
    // Created new (never through a file or link already there) with the
    // target's mode, or the usual one less the umask.
    const mode_t mode = target.exists ? target.mode : m_new_file_mode;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = fio_atomic_temporary_name(m_target, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(std::strerror(errno));
        m_fd = fd;
        m_temporary = std::move(name);
        // The lock tells a later writer that this temporary is alive; the
        // umask may have narrowed a target's mode, which the file gets back
        // (never more than the target has).
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || (target.exists && ::fchmod(m_fd, mode) != 0)) {
            const int error = errno;
            discard();
            return fail(std::strerror(error));
        }
        fio_atomic_step("created");
        return true;
    }
    return fail("no free temporary name");
}

bool FIO_ATOMIC_FILE::write(std::string_view bytes)
{
    if (!m_error.empty()) return false;
    if (m_fd < 0) return fail("the file is not open");
    int error = 0;
    if (!fio_atomic_write_all(m_fd, bytes.data(), bytes.size(), error)) return fail(std::strerror(error));
    fio_atomic_step("wrote");
    return true;
}

std::ostream& FIO_ATOMIC_FILE::stream()
{
    if (m_stream == nullptr) {
        m_buffer = std::make_unique<BUFFER>(*this);
        m_stream = std::make_unique<std::ostream>(m_buffer.get());
        if (m_fd < 0) m_stream->setstate(std::ios::badbit);
    }
    return *m_stream;
}

bool FIO_ATOMIC_FILE::commit()
{
    if (m_fd < 0 && m_error.empty()) fail("the file is not open");
    if (m_buffer != nullptr && !m_buffer->drain()) fail("write failed");
    if (m_stream != nullptr && m_stream->bad()) fail("write failed");
    if (!m_error.empty()) {
        discard();
        return false;
    }
    // The target's permissions as they are now stay with it; a name that
    // has become something else since open() (even a link) is not replaced.
    struct stat target {};
    const bool exists = ::lstat(m_target.c_str(), &target) == 0;
    bool ok = !exists || S_ISREG(target.st_mode) || fail(fio_atomic_refusal(target.st_mode));
    ok = ok && (!exists || ::fchmod(m_fd, target.st_mode & 07777) == 0 || fail(std::strerror(errno)));
    ok = ok && (::fsync(m_fd) == 0 || fail(std::strerror(errno)));
    if (ok) fio_atomic_step("synced");
    const int fd = m_fd;
    m_fd = -1;
    ok = (::close(fd) == 0 || fail(std::strerror(errno))) && ok;
    if (ok) fio_atomic_step("closed");
    ok = ok && (::rename(m_temporary.c_str(), m_target.c_str()) == 0 || fail(std::strerror(errno)));
    if (!ok) {
        discard();
        return false;
    }
    m_temporary.clear();
    fio_atomic_step("renamed");
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(fio_atomic_folder_of(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void FIO_ATOMIC_FILE::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    if (m_stream != nullptr) m_stream->setstate(std::ios::badbit);
}

bool fio_write_file_atomically(const std::string& path, std::string_view bytes, std::string* error,
                               mode_t new_file_mode)
{
    FIO_ATOMIC_FILE file(path, new_file_mode);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error != nullptr) *error = file.error();
    return ok;
}

bool fio_write_stream_atomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                                 std::string* error, mode_t new_file_mode)
{
    FIO_ATOMIC_FILE file(path, new_file_mode);
    bool ok = file.open();
    if (ok) {
        write(file.stream());
        ok = file.commit();
    }
    if (!ok && error != nullptr) *error = file.error();
    return ok;
}

std::string fio_not_a_regular_file(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return {};
}

bool fio_read_saved_file(const std::string& path, const std::function<bool(std::istream&, std::string*)>& read,
                         std::string& error)
{
    error.clear();
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error)) return false;
    error = fio_not_a_regular_file(path);
    if (!error.empty()) {
        error = "it " + error;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "it can't be opened";
        return true;
    }
    std::string reason;
    if (!read(in, &reason)) error = "it is damaged: " + reason;
    return true;
}

std::string fio_not_a_file_to_write(const std::string& path) { return fio_atomic_target_of(path).refused; }

void fio_atomic_file_set_step_hook(FIO_ATOMIC_STEP_HOOK hook)
{
    s_fio_atomic_step_hook.store(hook, std::memory_order_relaxed);
}

namespace {

// An open dump file: where it goes and its bytes so far.
struct FIO_ATOMIC_STREAM {
    std::string path;
    mode_t new_file_mode;
    std::string bytes;
};

ssize_t fio_atomic_stream_write(void* cookie, const char* data, std::size_t size)
{
    try {
        static_cast<FIO_ATOMIC_STREAM*>(cookie)->bytes.append(data, size);
        return static_cast<ssize_t>(size);
    } catch (...) {
        return 0;
    }
}

int fio_atomic_stream_close(void* cookie)
{
    const std::unique_ptr<FIO_ATOMIC_STREAM> stream(static_cast<FIO_ATOMIC_STREAM*>(cookie));
    try {
        return fio_write_file_atomically(stream->path, stream->bytes, nullptr, stream->new_file_mode) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace

std::FILE* fio_fopen_atomically(const std::string& path, bool append, mode_t new_file_mode)
{
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return nullptr;
    auto stream = std::make_unique<FIO_ATOMIC_STREAM>(FIO_ATOMIC_STREAM{path, new_file_mode, std::string()});
    if (append && exists) {
        std::ifstream in(path, std::ios::binary);
        stream->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) return nullptr;
    }
    const cookie_io_functions_t functions{nullptr, fio_atomic_stream_write, nullptr, fio_atomic_stream_close};
    std::FILE* file = ::fopencookie(stream.get(), "w", functions);
    if (file != nullptr) stream.release();
    return file;
}
