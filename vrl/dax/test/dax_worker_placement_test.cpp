// The threads of a parallel loop on cores of their own: each worker held to
// its slot's core, the caller to slot 0's core while its loop runs, and
// nobody held when a limit leaves the loop fewer threads than cores.
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_worker_placement.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <pthread.h>
#include <sched.h>

#include <mutex>
#include <vector>

namespace {

std::vector<int> dax_wpt_cores(const cpu_set_t& set)
{
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

cpu_set_t dax_wpt_mask()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    pthread_getaffinity_np(pthread_self(), sizeof mask, &mask);
    return mask;
}

struct DAX_WPT_SEEN {
    int slot;
    bool caller;
    cpu_set_t mask;
};

// Every item's thread: its slot, whether it is the caller, its cores.
std::vector<DAX_WPT_SEEN> dax_wpt_loop(std::size_t items)
{
    const pthread_t caller = pthread_self();
    std::mutex mutex;
    std::vector<DAX_WPT_SEEN> seen;
    dax_parallel_for(std::size_t{0}, items, [&](std::size_t) {
        // Work enough for the workers to join (counted, not timed: the
        // checks below hold for whichever thread runs the item).
        volatile int sink = 0;
        for (int spin = 0; spin < 20000; ++spin) sink = sink + 1;
        const DAX_WPT_SEEN one{oneapi::tbb::this_task_arena::current_thread_index(),
                               pthread_equal(caller, pthread_self()) != 0, dax_wpt_mask()};
        const std::lock_guard<std::mutex> hold(mutex);
        seen.push_back(one);
    });
    return seen;
}

} // namespace

TEST(DaxWorkerPlacement, LoopThreadsOnTheirSlotsCoresAndTheCallerSetFreeAfter)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::vector<int> cores = dax_wpt_cores(allowed);
    if (cores.size() < 2) {
        EXPECT_FALSE(dax_place_worker_threads());
        GTEST_SKIP() << "a single core: nothing to place";
    }
    ASSERT_TRUE(dax_place_worker_threads());
    EXPECT_TRUE(dax_place_worker_threads());
    const cpu_set_t before = dax_wpt_mask();
    using CONTROL = oneapi::tbb::global_control;
    {
        const CONTROL limit(CONTROL::max_allowed_parallelism, cores.size());
        const std::vector<DAX_WPT_SEEN> seen = dax_wpt_loop(4 * DAX_PLACED_LOOP_ITEMS);
        ASSERT_EQ(seen.size(), 4 * DAX_PLACED_LOOP_ITEMS);
        for (const DAX_WPT_SEEN& one : seen) {
            ASSERT_GE(one.slot, 0);
            EXPECT_EQ(one.caller, one.slot == 0);
            const std::vector<int> held = dax_wpt_cores(one.mask);
            ASSERT_EQ(held.size(), 1u) << "slot " << one.slot;
            EXPECT_EQ(held.front(), cores[static_cast<std::size_t>(one.slot) % cores.size()]);
        }
    }
    const cpu_set_t after = dax_wpt_mask();
    EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "the caller is held after its loop";
    // A short loop, or fewer threads than cores: the caller stays as it is.
    for (const std::size_t threads : {cores.size(), cores.size() - 1}) {
        const CONTROL limit(CONTROL::max_allowed_parallelism, threads);
        const std::size_t items = threads == cores.size() ? DAX_PLACED_LOOP_ITEMS - 1 : 4 * DAX_PLACED_LOOP_ITEMS;
        for (const DAX_WPT_SEEN& one : dax_wpt_loop(items)) {
            if (one.caller) {
                EXPECT_TRUE(CPU_EQUAL(&before, &one.mask)) << threads << " threads, " << items << " items";
            }
        }
    }
}
