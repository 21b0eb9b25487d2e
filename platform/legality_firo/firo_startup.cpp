/*
 * Keeps a worker count and a call counter in atomics, which several threads may update at once.
 */
#include "legality_firo/firo_startup.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<int> s_threads{0};
std::atomic<int> s_lab_calls{0};
} // namespace

int firo_initialize_threads()
{
    int expected = 0;
    const unsigned hw = std::thread::hardware_concurrency();
    // The exchange succeeds only while the count is 0, so concurrent first calls settle on one
    // value. hardware_concurrency may return 0 when the number is unknown, hence the 1.
    s_threads.compare_exchange_strong(expected, hw == 0 ? 1 : static_cast<int>(hw));
    return s_threads;
}

int firo_get_thread_count() { return s_threads; }
void lab_dummy() { ++s_lab_calls; }
int lab_dummy_call_count() { return s_lab_calls; }

void firo_reset_for_test()
{
    s_threads = 0;
    s_lab_calls = 0;
}
