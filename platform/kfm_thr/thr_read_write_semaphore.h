#pragma once
// A read-write semaphore: any number of readers at once, or one writer alone.
// Neither side is re-entrant; a thread must not take the write lock while it
// holds the read lock.
#include <shared_mutex>

class THR_READ_WRITE_SEMAPHORE {
public:
    THR_READ_WRITE_SEMAPHORE() = default;
    THR_READ_WRITE_SEMAPHORE(const THR_READ_WRITE_SEMAPHORE&) = delete;
    THR_READ_WRITE_SEMAPHORE& operator=(const THR_READ_WRITE_SEMAPHORE&) = delete;

    void lock_read();
    void unlock_read();
    void lock_write();
    void unlock_write();

    // Holds the read lock for its lifetime.
    class READ_LOCK {
    public:
        explicit READ_LOCK(THR_READ_WRITE_SEMAPHORE& semaphore) : m_semaphore(semaphore) { m_semaphore.lock_read(); }
        ~READ_LOCK() { m_semaphore.unlock_read(); }
        READ_LOCK(const READ_LOCK&) = delete;
        READ_LOCK& operator=(const READ_LOCK&) = delete;

    private:
        THR_READ_WRITE_SEMAPHORE& m_semaphore;
    };

    // Holds the write lock for its lifetime.
    class WRITE_LOCK {
    public:
        explicit WRITE_LOCK(THR_READ_WRITE_SEMAPHORE& semaphore) : m_semaphore(semaphore) { m_semaphore.lock_write(); }
        ~WRITE_LOCK() { m_semaphore.unlock_write(); }
        WRITE_LOCK(const WRITE_LOCK&) = delete;
        WRITE_LOCK& operator=(const WRITE_LOCK&) = delete;

    private:
        THR_READ_WRITE_SEMAPHORE& m_semaphore;
    };

private:
    std::shared_mutex m_mutex;
};
