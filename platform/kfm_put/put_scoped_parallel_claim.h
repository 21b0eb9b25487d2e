#pragma once
// Claims the processors for parallel loops for its lifetime: while a claim
// is active, TBB runs its parallel algorithms on at most
// PUT_PROCESSOR_MANAGER::get_max_threads threads, the calling thread
// included. Claims may nest and may live on several threads; the smallest
// active claim holds.
#include <memory>

class PUT_SCOPED_PARALLEL_CLAIM {
public:
    // deferred_start 0 claims at once; any other value waits for start().
    explicit PUT_SCOPED_PARALLEL_CLAIM(int deferred_start = 0);
    ~PUT_SCOPED_PARALLEL_CLAIM();
    PUT_SCOPED_PARALLEL_CLAIM(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;
    PUT_SCOPED_PARALLEL_CLAIM& operator=(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;

    // Claims now; nothing when already claimed.
    void start();
    // The threads claimed; 0 before the claim starts.
    int get_claimed_threads() const { return m_threads; }

private:
    struct CONTROL;
    std::unique_ptr<CONTROL> m_control;
    int m_threads = 0;
};
