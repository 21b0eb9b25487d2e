#pragma once
// The time a thread spent waiting for locks that another thread held. The
// locks on the hot paths of parallel builders take them through
// thr_lock_timed: a lock found free costs one try, as before; only a lock
// found held reads the clock, before and after the wait, and adds the wait
// to the calling thread's tally. A benchmark reads the tally around the
// work it times.
#include <chrono>
#include <cstdint>

// The calling thread's waits so far, in nanoseconds.
std::int64_t thr_lock_wait_ns();
void thr_add_lock_wait_ns(std::int64_t ns);

// Times the wait from its making to its end.
class THR_LOCK_WAIT_TIMER {
public:
    THR_LOCK_WAIT_TIMER() : m_start(std::chrono::steady_clock::now()) {}
    ~THR_LOCK_WAIT_TIMER()
    {
        thr_add_lock_wait_ns(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start).count());
    }
    THR_LOCK_WAIT_TIMER(const THR_LOCK_WAIT_TIMER&) = delete;
    THR_LOCK_WAIT_TIMER& operator=(const THR_LOCK_WAIT_TIMER&) = delete;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Locks `lock` (anything with try_lock and lock), timing the wait when it
// is held.
template <typename LOCK>
void thr_lock_timed(LOCK& lock)
{
    if (lock.try_lock()) return;
    const THR_LOCK_WAIT_TIMER timer;
    lock.lock();
}
