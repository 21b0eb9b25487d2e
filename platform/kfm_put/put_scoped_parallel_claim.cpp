/*
 * Holds a oneTBB parallelism limit, sized once from the processor manager when the claim starts,
 * until the claim object is destroyed.
 */
#include "kfm_put/put_scoped_parallel_claim.h"

#include "kfm_put/put_processor_manager.h"

#include <oneapi/tbb/global_control.h>

#include <climits>

struct PUT_SCOPED_PARALLEL_CLAIM::CONTROL {
    explicit CONTROL(int threads) : limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads)) {}
    tbb::global_control limit;
};

PUT_SCOPED_PARALLEL_CLAIM::PUT_SCOPED_PARALLEL_CLAIM(int deferred_start)
{
    if (deferred_start == 0) start();
}

// Defined here because unique_ptr needs the complete CONTROL type to delete it.
PUT_SCOPED_PARALLEL_CLAIM::~PUT_SCOPED_PARALLEL_CLAIM() = default;

void PUT_SCOPED_PARALLEL_CLAIM::start()
{
    if (m_control) return;
    int threads = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    m_control = std::make_unique<CONTROL>(threads);
    m_threads = threads;
}
