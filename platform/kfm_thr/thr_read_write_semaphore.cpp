/*
 * Maps reading to the shared mode of std::shared_mutex and writing to its exclusive mode.
 */
#include "kfm_thr/thr_read_write_semaphore.h"

void THR_READ_WRITE_SEMAPHORE::lock_read()
{
    m_mutex.lock_shared();
}

void THR_READ_WRITE_SEMAPHORE::unlock_read()
{
    m_mutex.unlock_shared();
}

void THR_READ_WRITE_SEMAPHORE::lock_write()
{
    m_mutex.lock();
}

void THR_READ_WRITE_SEMAPHORE::unlock_write()
{
    m_mutex.unlock();
}
