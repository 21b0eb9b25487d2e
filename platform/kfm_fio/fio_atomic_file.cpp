#include "kfm_fio/fio_atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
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

// A hidden name in PATH's folder that no other writer uses: the file's name
// (cut short, so that the temporary name is never too long where the
// file's own name is not), the process, a counter and the clock.
std::string fio_atomic_temporary_name(const std::string& path, unsigned attempt)
{
    static std::atomic<unsigned long> counter{0};
    const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld.%lu.%lx.%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed), now & 0xffffffu, attempt);
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name.substr(0, 160) + suffix;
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
    if (m_path.empty()) return fail("no file name");
    struct stat target {};
    if (::stat(m_path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return fail("it is a folder");
    // Created new (never through a file or link already there), with the
    // usual mode less the umask.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = fio_atomic_temporary_name(m_path, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_new_file_mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return fail("no free temporary name");
}

bool FIO_ATOMIC_FILE::write(std::string_view bytes)
{
    if (!m_error.empty()) return false;
    if (m_fd < 0) return fail("the file is not open");
    int error = 0;
    if (!fio_atomic_write_all(m_fd, bytes.data(), bytes.size(), error)) return fail(std::strerror(error));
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
    // An existing target's permissions stay; a new file keeps the mode it
    // was created with.
    struct stat target {};
    bool ok = ::stat(m_path.c_str(), &target) != 0 || ::fchmod(m_fd, target.st_mode & 07777) == 0 ||
              fail(std::strerror(errno));
    ok = ok && (::fsync(m_fd) == 0 || fail(std::strerror(errno)));
    const int fd = m_fd;
    m_fd = -1;
    ok = (::close(fd) == 0 || fail(std::strerror(errno))) && ok;
    ok = ok && (::rename(m_temporary.c_str(), m_path.c_str()) == 0 || fail(std::strerror(errno)));
    if (!ok) {
        discard();
        return false;
    }
    m_temporary.clear();
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(fio_atomic_folder_of(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

std::string fio_not_a_regular_file(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return {};
}
