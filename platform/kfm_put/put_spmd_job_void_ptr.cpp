#include "kfm_put/put_spmd_job_void_ptr.h"

#include "kfm_put/put_hand_off.h"
#include "kfm_put/put_processor_manager.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

// One run over a batch of items, shared by the threads of the run. Not in
// an anonymous namespace: the workers' closures, members of an exported
// class's code, capture it.
class BATCH_RUN {
public:
    BATCH_RUN(const std::vector<void*>& items, PUT_SPMD_JOB_VOID_PTR::WORK_FN work,
              PUT_SPMD_JOB_VOID_PTR::THREAD_FN thread_start, PUT_SPMD_JOB_VOID_PTR::THREAD_FN thread_end)
        : m_items(items), m_work(work), m_thread_start(thread_start), m_thread_end(thread_end)
    {
    }

    // The loop every thread of the run executes.
    void run_thread()
    {
        bool started = false;
        try {
            for (;;) {
                if (m_stop.load()) break;
                size_t index = m_next.fetch_add(1);
                if (index >= m_items.size()) break;
                if (!started) {
                    if (m_thread_start != nullptr) m_thread_start();
                    started = true;
                }
                // Nested parallel work inside an item waits only for its own
                // tasks: another item never starts on this thread meanwhile.
                void* item = m_items[index];
                tbb::this_task_arena::isolate([this, item] { m_work(item); });
            }
        } catch (...) {
            record(std::current_exception());
        }
        if (started && m_thread_end != nullptr) {
            try {
                m_thread_end();
            } catch (...) {
                record(std::current_exception());
            }
        }
    }

    void rethrow_first_error()
    {
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    void record(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> guard(m_error_mutex);
        if (!m_error) m_error = error;
        m_stop = true;
    }

    const std::vector<void*>& m_items;
    PUT_SPMD_JOB_VOID_PTR::WORK_FN m_work;
    PUT_SPMD_JOB_VOID_PTR::THREAD_FN m_thread_start;
    PUT_SPMD_JOB_VOID_PTR::THREAD_FN m_thread_end;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_error_mutex;
    std::exception_ptr m_error;
};

struct PUT_SPMD_JOB_VOID_PTR::STATE {
    WORK_FN work;
    int thread_count;
    bool serial;
    THREAD_FN thread_start;
    THREAD_FN thread_end;
    mutable std::mutex queue_mutex;
    std::vector<void*> queue;
    std::mutex run_mutex; // one run at a time

    int threads_for(size_t items) const
    {
        int threads = thread_count > 0 ? PUT_PROCESSOR_MANAGER::get_max_threads(thread_count)
                                       : PUT_PROCESSOR_MANAGER::get_job_threads();
        return static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), items));
    }

    void run_batch(std::vector<void*>& items)
    {
        BATCH_RUN run(items, work, thread_start, thread_end);
        if (serial) {
            run.run_thread();
            run.rethrow_first_error();
            return;
        }
        const int count = threads_for(items.size());
        // The run's threads are workers of an arena of its own; the caller
        // only waits, so its own thread state is never touched by the
        // thread callbacks. The worker pool is widened to the run's size
        // while it lasts (a narrower limit set elsewhere still wins).
        using CONTROL = tbb::global_control;
        const size_t wanted = std::max(static_cast<size_t>(count) + 1,
                                       CONTROL::active_value(CONTROL::max_allowed_parallelism));
        const CONTROL pool(CONTROL::max_allowed_parallelism, wanted);
        tbb::task_arena arena(count, 0);
        std::mutex done_mutex;
        std::condition_variable done;
        int running = count;
        // The run is built on this thread and read by the workers; the
        // hand-off happens inside oneTBB.
        const PUT_PARALLEL_HAND_OFF hand_off;
        for (int i = 0; i < count; ++i)
            arena.enqueue([&] {
                const PUT_PARALLEL_HAND_OFF::BODY body_hand_off;
                run.run_thread();
                std::lock_guard<std::mutex> guard(done_mutex);
                if (--running == 0) done.notify_all();
            });
        std::unique_lock<std::mutex> lock(done_mutex);
        done.wait(lock, [&] { return running == 0; });
        lock.unlock();
        run.rethrow_first_error();
    }
};

PUT_SPMD_JOB_VOID_PTR* PUT_SPMD_JOB_VOID_PTR::create_job(WORK_FN work, THREAD_FN thread_start, THREAD_FN thread_end)
{
    return create_job(work, 0, false, thread_start, thread_end);
}

PUT_SPMD_JOB_VOID_PTR* PUT_SPMD_JOB_VOID_PTR::create_job(WORK_FN work, int thread_count, bool serial,
                                                         THREAD_FN thread_start, THREAD_FN thread_end)
{
    if (work == nullptr) return nullptr;
    return new PUT_SPMD_JOB_VOID_PTR(work, thread_count, serial, thread_start, thread_end);
}

PUT_SPMD_JOB_VOID_PTR::PUT_SPMD_JOB_VOID_PTR(WORK_FN work, int thread_count, bool serial, THREAD_FN thread_start,
                                             THREAD_FN thread_end)
    : m_state(new STATE{work, thread_count, serial, thread_start, thread_end, {}, {}, {}})
{
}

PUT_SPMD_JOB_VOID_PTR::~PUT_SPMD_JOB_VOID_PTR() = default;

void PUT_SPMD_JOB_VOID_PTR::add(void* item)
{
    std::lock_guard<std::mutex> guard(m_state->queue_mutex);
    m_state->queue.push_back(item);
}

void PUT_SPMD_JOB_VOID_PTR::run_and_wait()
{
    std::lock_guard<std::mutex> run_guard(m_state->run_mutex);
    for (;;) {
        std::vector<void*> batch;
        {
            std::lock_guard<std::mutex> guard(m_state->queue_mutex);
            batch.swap(m_state->queue);
        }
        if (batch.empty()) return;
        m_state->run_batch(batch);
    }
}

std::vector<void*> PUT_SPMD_JOB_VOID_PTR::take_queued()
{
    std::vector<void*> taken;
    std::lock_guard<std::mutex> guard(m_state->queue_mutex);
    taken.swap(m_state->queue);
    return taken;
}

size_t PUT_SPMD_JOB_VOID_PTR::get_queued_count() const
{
    std::lock_guard<std::mutex> guard(m_state->queue_mutex);
    return m_state->queue.size();
}
