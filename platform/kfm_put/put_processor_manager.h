#pragma once
// The process's budget of processors for parallel work.

class PUT_PROCESSOR_MANAGER {
public:
    // The most threads parallel work may use, capped at limit; at least 1.
    static int get_max_threads(int limit);
    // Overrides the maximum for the rest of the run. Below 1 restores the
    // default: the switch "max_threads", else the machine's processor count.
    static void set_max_threads(int max_threads);

    // Prepares parallel jobs: a job made without a thread count of its own
    // uses up to this many threads (within the maximum). Below 1 clears it.
    static void initialize(int processors);
    // The thread count of such a job: the initialised count, else the
    // maximum; never above the maximum.
    static int get_job_threads();

    // Hands memory that the allocators keep cached back to the system.
    static void clean_allocation_buffers();

    // Back to the state at start; for tests.
    static void reset();
};
