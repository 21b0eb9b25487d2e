#pragma once
// Process-local mutexes. Every mutex is recursive: the thread that holds it
// may lock it again and must unlock it as often as it locked it.
#include <atomic>
#include <mutex>
#include <thread>

class THR_MUTEX {
public:
    THR_MUTEX() = default;
    THR_MUTEX(const THR_MUTEX&) = delete;
    THR_MUTEX& operator=(const THR_MUTEX&) = delete;

    void lock();
    // Locks only when no other thread holds the mutex; false otherwise.
    bool try_lock();
    // Unlocking a mutex that the calling thread does not hold is an
    // internal error.
    void unlock();
    bool is_held_by_calling_thread() const;

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // written only by the owner
};

using THR_MUTEX_HANDLE = THR_MUTEX*;

THR_MUTEX_HANDLE thr_mutex_create();
// A null handle is ignored.
void thr_mutex_destroy(THR_MUTEX_HANDLE mutex);
// A null handle is an internal error.
void thr_mutex_lock(THR_MUTEX_HANDLE mutex);
void thr_mutex_unlock(THR_MUTEX_HANDLE mutex);
// False, without waiting, when another thread holds the mutex.
bool thr_mutex_try_lock(THR_MUTEX_HANDLE mutex);

// Holds a mutex from construction to destruction.
class THR_SCOPED_MUTEX {
public:
    explicit THR_SCOPED_MUTEX(THR_MUTEX_HANDLE mutex);
    ~THR_SCOPED_MUTEX();
    THR_SCOPED_MUTEX(const THR_SCOPED_MUTEX&) = delete;
    THR_SCOPED_MUTEX& operator=(const THR_SCOPED_MUTEX&) = delete;

private:
    THR_MUTEX_HANDLE m_mutex;
};
