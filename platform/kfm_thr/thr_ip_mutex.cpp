/*
 * Combines two layers: an owner and depth guarded by a mutex and a condition order the threads of
 * this process, and flock on the lock file keeps out other processes. The outermost lock claims
 * ownership first and then opens and locks the file; the outermost unlock goes the other way.
 * Nested locks by the owner only change the depth. The descriptor exists only while the mutex is
 * held.
 */
#include "kfm_thr/thr_ip_mutex.h"

#include "kfm_msg/msg_internal_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const THR_IP_MUTEX_SOURCE = "platform/kfm_thr/thr_ip_mutex";

// Opens (creating when needed) and locks the file; -1 with errno set on failure.
int open_and_lock(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int rc;
    do {
        // The lock belongs to this opening of the file, so two mutex objects over one file exclude
        // each other even within a process.
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may change errno, and the caller needs the reason flock failed.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

THR_IP_MUTEX::THR_IP_MUTEX(std::string lock_file) : m_lock_file(std::move(lock_file)) {}

THR_IP_MUTEX::~THR_IP_MUTEX()
{
    // Closing the descriptor releases a lock still held.
    if (m_fd >= 0) ::close(m_fd);
}

int THR_IP_MUTEX::lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner == self) {
        ++m_depth;
        return 0;
    }
    m_released.wait(guard, [this] { return m_owner == std::thread::id(); });
    // Ownership is claimed before the guard is dropped, so no second thread of this process goes
    // for the file.
    m_owner = self;
    guard.unlock();

    // The file lock may wait for another process; other threads of this
    // process wait on the condition meanwhile.
    int fd = open_and_lock(m_lock_file);
    int error = fd < 0 ? errno : 0;

    guard.lock();
    // The claim is taken back and one waiter woken, or every later locker would wait for an owner
    // that holds nothing.
    if (fd < 0) {
        m_owner = std::thread::id();
        m_released.notify_one();
        return error;
    }
    m_fd = fd;
    m_depth = 1;
    return 0;
}

int THR_IP_MUTEX::unlock()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_owner != std::this_thread::get_id()) return EPERM;
    if (--m_depth > 0) return 0;
    int error = 0;
    // Unlocking explicitly frees the lock even while a forked child still has a copy of the
    // descriptor open.
    if (::flock(m_fd, LOCK_UN) != 0) error = errno;
    ::close(m_fd); // releases the lock in any case
    m_fd = -1;
    m_owner = std::thread::id();
    m_released.notify_one();
    return error;
}

int thr_ip_mutex_lock(THR_IP_MUTEX* mutex)
{
    return mutex == nullptr ? 0 : mutex->lock();
}

int thr_ip_mutex_unlock(THR_IP_MUTEX* mutex)
{
    return mutex == nullptr ? 0 : mutex->unlock();
}

THR_IP_SCOPED_MUTEX::THR_IP_SCOPED_MUTEX(THR_IP_MUTEX* mutex) : m_mutex(mutex)
{
    int error = thr_ip_mutex_lock(m_mutex);
    // A null mutex answers 0, so m_mutex can be followed here. When the report throws, the
    // destructor does not run and nothing is unlocked.
    if (error != 0) {
        std::string text = "could not lock " + m_mutex->get_lock_file() + ": " + std::strerror(error);
        MSG_INTERNAL_ERROR::report(text, "THR", THR_IP_MUTEX_SOURCE, __LINE__);
    }
}

THR_IP_SCOPED_MUTEX::~THR_IP_SCOPED_MUTEX()
{
    thr_ip_mutex_unlock(m_mutex);
}
