#include "vrl/dax/dax_worker_placement.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The cores the process may use, in order; what the placement holds to.
struct DAX_WP_CORES {
    cpu_set_t allowed;
    std::vector<int> cores;
    pthread_t installer;
};

std::atomic<const DAX_WP_CORES*> dax_wp_placed{nullptr};

// Whether the arena may run a thread on every core.
bool dax_wp_fills_cores(const DAX_WP_CORES& placed)
{
    using CONTROL = oneapi::tbb::global_control;
    return CONTROL::active_value(CONTROL::max_allowed_parallelism) >= placed.cores.size();
}

bool dax_wp_hold(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // A refusal (the core taken away meanwhile) leaves the thread where it is.
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

thread_local bool dax_wp_worker_held = false;

// Stateless: it reads the cores through dax_wp_placed, whose release store
// the workers' loads pair with (oneTBB's own hand-over of the observer is
// not seen by ThreadSanitizer).
class DAX_WP_OBSERVER final : public oneapi::tbb::task_scheduler_observer {
public:
    DAX_WP_OBSERVER() { observe(true); }

    void on_scheduler_entry(bool is_worker) override
    {
        const DAX_WP_CORES* placed = dax_wp_placed.load(std::memory_order_acquire);
        if (!is_worker || placed == nullptr || !dax_wp_fills_cores(*placed)) return;
        const int slot = oneapi::tbb::this_task_arena::current_thread_index();
        if (slot <= 0) return;
        dax_wp_worker_held = dax_wp_hold(placed->cores[static_cast<std::size_t>(slot) % placed->cores.size()]);
    }

    void on_scheduler_exit(bool is_worker) override
    {
        if (!is_worker || !dax_wp_worker_held) return;
        dax_wp_worker_held = false;
        const DAX_WP_CORES* placed = dax_wp_placed.load(std::memory_order_acquire);
        pthread_setaffinity_np(pthread_self(), sizeof placed->allowed, &placed->allowed);
    }
};

std::atomic<DAX_WP_OBSERVER*> dax_wp_observer{nullptr};

// Run by exit() before the static objects of the libraries loaded ahead of
// the installation (oneTBB's among them) are destroyed: a worker that
// entered the arena later would otherwise read the parallelism limit from
// an object that is gone (seen as "pure virtual method called" at the exit
// of a short command). observe(false) waits for the callbacks under way;
// the observer itself stays allocated, as workers may still hold it.
void dax_wp_stop_observing()
{
    if (DAX_WP_OBSERVER* observer = dax_wp_observer.load(std::memory_order_acquire)) observer->observe(false);
}

} // namespace

bool dax_place_worker_threads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto placed = std::make_unique<DAX_WP_CORES>();
        CPU_ZERO(&placed->allowed);
        if (sched_getaffinity(0, sizeof placed->allowed, &placed->allowed) != 0) return;
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &placed->allowed)) placed->cores.push_back(core);
        if (placed->cores.size() < 2) return;
        placed->installer = pthread_self();
        // Both are kept to the end of the process: oneTBB's workers may
        // leave the arena while the process exits.
        dax_wp_placed.store(placed.release(), std::memory_order_release);
        // Held where the compiler cannot drop the store (a pointer only
        // written can be, and the leak checker then sees the observer as
        // lost).
        dax_wp_observer.store(new DAX_WP_OBSERVER(), std::memory_order_release);
        std::atexit(dax_wp_stop_observing);
    });
    return dax_wp_placed.load(std::memory_order_acquire) != nullptr;
}

DAX_PLACED_CALLER::DAX_PLACED_CALLER(bool wanted)
{
    if (!wanted) return;
    const DAX_WP_CORES* placed = dax_wp_placed.load(std::memory_order_acquire);
    if (placed == nullptr || !pthread_equal(placed->installer, pthread_self()) || !dax_wp_fills_cores(*placed)) return;
    if (pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) != 0) return;
    m_held = dax_wp_hold(placed->cores.front());
}

DAX_PLACED_CALLER::~DAX_PLACED_CALLER()
{
    if (m_held) pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before);
}
