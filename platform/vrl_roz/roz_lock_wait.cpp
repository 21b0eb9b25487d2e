#include "vrl_roz/roz_lock_wait.h"

#include "kfm_thr/thr_lock_wait.h"

void roz_wait_for_held_lock(std::mutex& mutex, int tries)
{
    const THR_LOCK_WAIT_TIMER timer;
    // Every try takes the lock's line away from the holder, who needs it
    // back to let go: each failed try waits a little longer before the next.
    int pauses = 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
#if defined(__x86_64__) || defined(__i386__)
        for (int p = 0; p < pauses; ++p) __builtin_ia32_pause();
#endif
        pauses = pauses < 64 ? 2 * pauses : pauses;
        if (mutex.try_lock()) return;
    }
    mutex.lock();
}
