#pragma once
// A job that runs one work function over queued pointers on threads of its
// own. Each run uses up to the job's thread count of oneTBB worker threads
// (in a task arena of the run's own); the calling thread only waits. Every thread calls the thread-start function before its
// first item and the thread-end function after its last; a thread that gets
// no item calls neither.
#include <cstddef>
#include <memory>
#include <vector>

class PUT_SPMD_JOB_VOID_PTR {
public:
    using WORK_FN = void (*)(void* item);
    using THREAD_FN = void (*)();

    // The job's threads: PUT_PROCESSOR_MANAGER::get_job_threads. Null when
    // work is null.
    static PUT_SPMD_JOB_VOID_PTR* create_job(WORK_FN work, THREAD_FN thread_start = nullptr,
                                             THREAD_FN thread_end = nullptr);
    // thread_count below 1 means as above; a count above the manager's
    // maximum is cut to it. serial runs every item on the calling thread in
    // queue order, between one thread-start and one thread-end call.
    static PUT_SPMD_JOB_VOID_PTR* create_job(WORK_FN work, int thread_count, bool serial, THREAD_FN thread_start,
                                             THREAD_FN thread_end);

    // Queues one item; safe from any thread.
    virtual void add(void* item);
    // Runs every queued item once and returns when all have run, the queue
    // empty; items queued meanwhile run too. When a call of the work or a
    // thread function throws, no further item starts, the threads end, the
    // items not started are dropped and the first exception is rethrown here.
    virtual void run_and_wait();
    virtual ~PUT_SPMD_JOB_VOID_PTR();

    // Takes every queued item out of the queue without running it; the
    // caller owns them now.
    std::vector<void*> take_queued();
    size_t get_queued_count() const;

    PUT_SPMD_JOB_VOID_PTR(const PUT_SPMD_JOB_VOID_PTR&) = delete;
    PUT_SPMD_JOB_VOID_PTR& operator=(const PUT_SPMD_JOB_VOID_PTR&) = delete;

private:
    struct STATE;
    PUT_SPMD_JOB_VOID_PTR(WORK_FN work, int thread_count, bool serial, THREAD_FN thread_start,
                          THREAD_FN thread_end);
    std::unique_ptr<STATE> m_state;
};
