/*
 * Keeps a running total of lock waits per thread, needing no synchronisation.
 */
#include "kfm_thr/thr_lock_wait.h"

namespace {
thread_local std::int64_t t_thr_lock_wait_ns = 0;
}

std::int64_t thr_lock_wait_ns() { return t_thr_lock_wait_ns; }

void thr_add_lock_wait_ns(std::int64_t ns) { t_thr_lock_wait_ns += ns; }
