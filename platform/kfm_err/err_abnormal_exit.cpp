/*
 * Holds one process-wide flag; the release store and acquire load make writes done before setting
 * it visible to threads that see it set.
 */
#include "kfm_err/err_abnormal_exit.h"

#include <atomic>

namespace {

std::atomic<bool> s_abnormal_exit{false};

} // namespace

bool err_is_in_abnormal_exit()
{
    return s_abnormal_exit.load(std::memory_order_acquire);
}

void err_set_abnormal_exit(bool abnormal)
{
    s_abnormal_exit.store(abnormal, std::memory_order_release);
}
