#pragma once
// A mutex between processes: an exclusive lock on a lock file. The file is
// created when it is missing and left in place afterwards. Within one
// process the mutex also excludes other threads, and the holding thread may
// lock it again (it must unlock it as often).
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class THR_IP_MUTEX {
public:
    explicit THR_IP_MUTEX(std::string lock_file);
    ~THR_IP_MUTEX();
    THR_IP_MUTEX(const THR_IP_MUTEX&) = delete;
    THR_IP_MUTEX& operator=(const THR_IP_MUTEX&) = delete;

    const std::string& get_lock_file() const { return m_lock_file; }

    // 0 on success, else an errno value (the lock file could not be opened
    // or locked; EPERM when unlocking a mutex the thread does not hold).
    int lock();
    int unlock();

private:
    std::string m_lock_file;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    int m_depth = 0;
    int m_fd = -1;
};

// The plain-function spelling. A null mutex takes no lock and answers 0.
int thr_ip_mutex_lock(THR_IP_MUTEX* mutex);
int thr_ip_mutex_unlock(THR_IP_MUTEX* mutex);

// Holds the mutex for its lifetime; a null mutex takes no lock. A lock that
// cannot be taken is an internal error naming the lock file.
class THR_IP_SCOPED_MUTEX {
public:
    explicit THR_IP_SCOPED_MUTEX(THR_IP_MUTEX* mutex);
    ~THR_IP_SCOPED_MUTEX();
    THR_IP_SCOPED_MUTEX(const THR_IP_SCOPED_MUTEX&) = delete;
    THR_IP_SCOPED_MUTEX& operator=(const THR_IP_SCOPED_MUTEX&) = delete;

private:
    THR_IP_MUTEX* m_mutex;
};
