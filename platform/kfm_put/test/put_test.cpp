/*
 * Tests the processor budget, the job that spreads queued pointers over threads, and the scoped
 * limit on oneTBB. Jobs accept only plain function pointers, so the callbacks report through one
 * global record, which the tests read after run_and_wait has returned. A test sets the manager
 * first, then creates a job, adjusts the record, queues items and runs. Counters of simultaneous
 * items, start and end calls and runs per item then show how the work was spread.
 */
#include "kfm_put/put_hand_off.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_put/put_scoped_parallel_claim.h"
#include "kfm_put/put_spmd_job_void_ptr.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What the callbacks of a job saw. The callbacks are plain functions, so the
// record is process-wide; each test starts it afresh.
struct JOB_RECORD {
    // Guards worker_threads only; the counters beside it are atomic, and the plain fields are set
    // before a run starts.
    std::mutex mutex;
    std::set<std::thread::id> worker_threads;
    std::atomic<int> starts{0}, ends{0};
    std::atomic<int> active{0}, max_active{0};
    std::atomic<bool> fault{false}; // a callback or item out of order
    int wait_for_active = 0;           // items wait until this many run at once (a pool
                                       // that never gets there hangs until CTest's timeout)
    std::chrono::milliseconds hold{0}; // then stay, so that a surplus thread would show
};
// Replaced only between runs, since the callbacks use it without a lock.
std::unique_ptr<JOB_RECORD> s_record;
// True on a thread between its start and end callbacks, which lets each callback detect a missing
// or repeated partner on its own thread.
thread_local bool t_started = false;

struct ITEM {
    std::atomic<int> runs{0};
    bool throws = false;
    bool nested = false;
};

void on_start()
{
    if (t_started) s_record->fault = true;
    t_started = true;
    ++s_record->starts;
}

void on_end()
{
    if (!t_started) s_record->fault = true;
    t_started = false;
    ++s_record->ends;
}

void work(void* pointer)
{
    ITEM& item = *static_cast<ITEM*>(pointer);
    JOB_RECORD& record = *s_record;
    {
        std::lock_guard<std::mutex> guard(record.mutex);
        record.worker_threads.insert(std::this_thread::get_id());
    }
    if (!t_started) record.fault = true;
    int now = ++record.active;
    // Raises the recorded peak without a lock. A failed exchange reloads seen: with now 3 and seen
    // 2, if another thread stores 4 first, seen becomes 4 and the loop ends with the higher peak
    // kept.
    int seen = record.max_active.load();
    while (now > seen && !record.max_active.compare_exchange_weak(seen, now)) {
    }
    // Waits on the peak, not on the current count. Once enough items have overlapped, the
    // condition stays met, so the last items of a batch do not wait for partners that will never
    // come.
    while (record.max_active.load() < record.wait_for_active) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(record.hold);
    if (item.nested) {
        // Nested parallel work must not bring another item onto this thread.
        tbb::parallel_for(0, 64, [](int) { std::this_thread::yield(); });
    }
    // Both counters are settled before the throw, so a failing item still counts as run and does
    // not stay counted as active.
    ++item.runs;
    --record.active;
    if (item.throws) throw std::runtime_error("item failed");
}

} // namespace

class PutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager's settings are static and would otherwise carry over from one test to the
        // next.
        PUT_PROCESSOR_MANAGER::reset();
        s_record = std::make_unique<JOB_RECORD>();
    }
    void TearDown() override { PUT_PROCESSOR_MANAGER::reset(); }
};

TEST_F(PutTest, MaxThreadsHonoursTheLimitAndTheSetting)
{
    struct CASE {
        int setting;
        int limit;
        int expected;
    };
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 matches the
    // manager's own fallback.
    const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The limit is applied before the floor: setting 3 with limit 0 gives min(0, 3) = 0, raised to
    // 1. The machine rows store 0 as the setting, so they also depend on the "max_threads" switch
    // not holding a positive value.
    const CASE cases[] = {
        {3, INT_MAX, 3}, {3, 2, 2}, {3, 0, 1}, {3, -5, 1}, {1, INT_MAX, 1}, {0, INT_MAX, machine}, {-2, INT_MAX, machine},
    };
    for (const CASE& c : cases) {
        PUT_PROCESSOR_MANAGER::set_max_threads(c.setting);
        EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(c.limit), c.expected) << c.setting << " " << c.limit;
    }
    // The job count is the smaller of the initialised count and the maximum: 6 with nothing
    // initialised, then min(4, 6) = 4, then min(4, 2) = 2.
    PUT_PROCESSOR_MANAGER::set_max_threads(6);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_job_threads(), 6);
    PUT_PROCESSOR_MANAGER::initialize(4);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_job_threads(), 4);
    PUT_PROCESSOR_MANAGER::set_max_threads(2);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_job_threads(), 2);
}

TEST_F(PutTest, JobRunsEveryItemOnceOnItsOwnThreads)
{
    PUT_PROCESSOR_MANAGER::set_max_threads(8);
    std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(PUT_SPMD_JOB_VOID_PTR::create_job(work, 4, false, on_start, on_end));
    ASSERT_NE(job, nullptr);
    s_record->wait_for_active = 4; // proves four threads really run at once
    std::vector<ITEM> items(500);
    // Ten of the 500 items start a nested loop. If a thread picked up another job item while
    // waiting there, active could rise above the four threads.
    for (size_t i = 0; i < items.size(); i += 50) items[i].nested = true;
    for (ITEM& item : items) job->add(&item);
    job->run_and_wait();

    for (const ITEM& item : items) ASSERT_EQ(item.runs.load(), 1);
    EXPECT_EQ(job->get_queued_count(), 0u);
    EXPECT_EQ(s_record->max_active.load(), 4);
    EXPECT_FALSE(s_record->fault);
    EXPECT_EQ(s_record->starts.load(), s_record->ends.load());
    // Each of the four enqueued loops calls the start function at most once, however many items it
    // takes.
    EXPECT_LE(s_record->starts.load(), 4);
    EXPECT_EQ(s_record->worker_threads.count(std::this_thread::get_id()), 0u);

    // The job runs again with new items; an empty run calls nothing.
    std::vector<ITEM> more(7);
    // The record is still the one from the first run, whose peak is already 4, so these seven
    // items pass the wait at once.
    for (ITEM& item : more) job->add(&item);
    job->run_and_wait();
    for (const ITEM& item : more) EXPECT_EQ(item.runs.load(), 1);
    int starts = s_record->starts.load();
    job->run_and_wait();
    EXPECT_EQ(s_record->starts.load(), starts);

    // Items taken back out of the queue are the caller's and never run.
    std::vector<ITEM> dropped(3);
    for (ITEM& item : dropped) job->add(&item);
    // The queue is swapped out whole, so the pointers come back in the order they were added.
    EXPECT_EQ(job->take_queued(), (std::vector<void*>{&dropped[0], &dropped[1], &dropped[2]}));
    job->run_and_wait();
    for (const ITEM& item : dropped) EXPECT_EQ(item.runs.load(), 0);
}

TEST_F(PutTest, JobThreadCountFollowsTheManager)
{
    struct CASE {
        int max_threads;
        int initialized; // 0: not initialised
        int job_count;   // 0: the three-argument job
        int expected;
    };
    const CASE cases[] = {
        {8, 2, 0, 2}, // initialize sets the default job size
        {3, 0, 0, 3}, // else the maximum
        {2, 0, 4, 2}, // the maximum caps a job's own count
        {8, 8, 1, 1}, // a job's own count wins below it
    };
    for (const CASE& c : cases) {
        // A fresh record per case is needed because an earlier, higher peak would satisfy the wait
        // and spoil the comparison.
        s_record = std::make_unique<JOB_RECORD>();
        PUT_PROCESSOR_MANAGER::reset();
        PUT_PROCESSOR_MANAGER::set_max_threads(c.max_threads);
        PUT_PROCESSOR_MANAGER::initialize(c.initialized);
        std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(
            c.job_count == 0 ? PUT_SPMD_JOB_VOID_PTR::create_job(work, on_start, on_end)
                             : PUT_SPMD_JOB_VOID_PTR::create_job(work, c.job_count, false, on_start, on_end));
        s_record->wait_for_active = c.expected;
        s_record->hold = std::chrono::milliseconds(2);
        std::vector<ITEM> items(24);
        for (ITEM& item : items) job->add(&item);
        job->run_and_wait();
        EXPECT_EQ(s_record->max_active.load(), c.expected) << c.max_threads << " " << c.initialized;
        EXPECT_FALSE(s_record->fault);
    }
}

TEST_F(PutTest, SerialJobRunsInOrderOnTheCaller)
{
    // Static storage lets the lambda below reach the vector without a capture; a capturing lambda
    // would not convert to the job's function pointer.
    static std::vector<int> order;
    order.clear();
    // The count of 4 has no effect here, since a serial job runs its loop directly on the caller
    // before any thread count is worked out.
    std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(PUT_SPMD_JOB_VOID_PTR::create_job(
        [](void* item) { order.push_back(*static_cast<int*>(item)); }, 4, true, on_start, on_end));
    int values[] = {5, 3, 9, 1};
    for (int& value : values) job->add(&value);
    job->run_and_wait();
    EXPECT_EQ(order, (std::vector<int>{5, 3, 9, 1}));
    EXPECT_EQ(s_record->starts.load(), 1);
    EXPECT_EQ(s_record->ends.load(), 1);
}

TEST_F(PutTest, FailingItemStopsTheRunAndReachesTheCaller)
{
    EXPECT_EQ(PUT_SPMD_JOB_VOID_PTR::create_job(nullptr), nullptr);
    std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(PUT_SPMD_JOB_VOID_PTR::create_job(work, 3, false, on_start, on_end));
    std::vector<ITEM> items(300);
    items[10].throws = true;
    for (ITEM& item : items) job->add(&item);
    EXPECT_THROW(job->run_and_wait(), std::runtime_error);
    // The whole batch left the queue before the first item started, so the items dropped after the
    // failure are not queued again.
    EXPECT_EQ(job->get_queued_count(), 0u);
    // The thread whose item threw still calls its end function, so the pairs match after a failure
    // too.
    EXPECT_EQ(s_record->starts.load(), s_record->ends.load());
    EXPECT_FALSE(s_record->fault);
    // Items already started elsewhere finish, while later ones may never start, so each count is 0
    // or 1.
    for (const ITEM& item : items) EXPECT_LE(item.runs.load(), 1);
}

TEST_F(PutTest, ClaimLimitsParallelismWhileItLives)
{
    using CONTROL = tbb::global_control;
    const size_t before = CONTROL::active_value(CONTROL::max_allowed_parallelism);
    PUT_PROCESSOR_MANAGER::set_max_threads(2);
    {
        PUT_SCOPED_PARALLEL_CLAIM claim;
        EXPECT_EQ(claim.get_claimed_threads(), 2);
        EXPECT_EQ(CONTROL::active_value(CONTROL::max_allowed_parallelism), 2u);
        // The limit is on threads at work at once: over the loop, a worker
        // may leave and another take its place.
        std::atomic<int> active{0};
        std::atomic<int> peak{0};
        const auto body = [&](int) {
            const PUT_PARALLEL_HAND_OFF::BODY hand_off;
            const int now = ++active;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            --active;
        };
        {
            const PUT_PARALLEL_HAND_OFF hand_off;
            tbb::parallel_for(0, 2000, body);
        }
        EXPECT_GE(peak.load(), 1);
        EXPECT_LE(peak.load(), 2);

        PUT_SCOPED_PARALLEL_CLAIM deferred(1);
        EXPECT_EQ(deferred.get_claimed_threads(), 0);
        // The deferred claim reads the maximum when it starts, not when it is built, so it claims
        // 1. The outer claim keeps its 2, and the smaller limit holds.
        PUT_PROCESSOR_MANAGER::set_max_threads(1);
        deferred.start();
        EXPECT_EQ(CONTROL::active_value(CONTROL::max_allowed_parallelism), 1u);

        // A job still finishes under the narrowest claim.
        std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(PUT_SPMD_JOB_VOID_PTR::create_job(work, 3, false, on_start, on_end));
        // wait_for_active is still 0 here. The job asks for 3 threads but the maximum of 1 cuts it
        // to one, so waiting for more overlap would hang.
        std::vector<ITEM> items(20);
        for (ITEM& item : items) job->add(&item);
        job->run_and_wait();
        for (const ITEM& item : items) EXPECT_EQ(item.runs.load(), 1);
        EXPECT_FALSE(s_record->fault);
    }
    // Both claims ended with the block, and the job's own limit ended with its run, so the earlier
    // value must be back.
    EXPECT_EQ(CONTROL::active_value(CONTROL::max_allowed_parallelism), before);
    PUT_PROCESSOR_MANAGER::clean_allocation_buffers();
}
