/*
 * Adds an owner and a depth to a recursive mutex, so that an unlock by the wrong thread is
 * reported before it reaches the standard mutex, where it would be undefined. The handle functions
 * check for null and pass the call on.
 */
#include "kfm_thr/thr_mutex.h"

#include "kfm_msg/msg_internal_error.h"

namespace {
const char* const SOURCE = "platform/kfm_thr/thr_mutex";
}

void THR_MUTEX::lock()
{
    m_mutex.lock();
    // Stored after the lock is won, so only the holder writes the owner and the depth.
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_depth;
}

bool THR_MUTEX::try_lock()
{
    if (!m_mutex.try_lock()) return false;
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++m_depth;
    return true;
}

void THR_MUTEX::unlock()
{
    if (!is_held_by_calling_thread()) {
        MSG_INTERNAL_ERROR::report("mutex is held by the calling thread", "THR", SOURCE, __LINE__);
    }
    // The owner is cleared before the release; done afterwards, it could wipe out the id of the
    // next holder.
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

bool THR_MUTEX::is_held_by_calling_thread() const
{
    // Relaxed order is enough: only a thread itself stores its own id, so it finds a match only
    // while it holds the mutex.
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

THR_MUTEX_HANDLE thr_mutex_create()
{
    return new THR_MUTEX;
}

void thr_mutex_destroy(THR_MUTEX_HANDLE mutex)
{
    delete mutex;
}

void thr_mutex_lock(THR_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) MSG_INTERNAL_ERROR::report("mutex != NULL", "THR", SOURCE, __LINE__);
    mutex->lock();
}

void thr_mutex_unlock(THR_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) MSG_INTERNAL_ERROR::report("mutex != NULL", "THR", SOURCE, __LINE__);
    mutex->unlock();
}

bool thr_mutex_try_lock(THR_MUTEX_HANDLE mutex)
{
    if (mutex == nullptr) MSG_INTERNAL_ERROR::report("mutex != NULL", "THR", SOURCE, __LINE__);
    return mutex->try_lock();
}

THR_SCOPED_MUTEX::THR_SCOPED_MUTEX(THR_MUTEX_HANDLE mutex) : m_mutex(mutex)
{
    thr_mutex_lock(m_mutex);
}

THR_SCOPED_MUTEX::~THR_SCOPED_MUTEX()
{
    m_mutex->unlock();
}
