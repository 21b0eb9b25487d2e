#pragma once
// The slow path of the netlist's locks: a lock whose first try found it
// held. The wait counts in the calling thread's lock waits
// (kfm_thr/thr_lock_wait.h).
#include <mutex>

// Takes `mutex`: up to `tries` more tries, each after a pause twice the
// last one's (up to 64 pauses), then a sleeping lock.
void roz_wait_for_held_lock(std::mutex& mutex, int tries);
