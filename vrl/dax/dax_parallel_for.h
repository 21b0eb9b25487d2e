#pragma once
// One parallel loop over an index range on oneTBB (automatic partitioner,
// grain 1, a task group context of its own), joined before it returns. The
// hand-off to oneTBB's threads and back is told to ThreadSanitizer, so the
// caller may read what the bodies wrote once the call returns.
#include "kfm_put/put_hand_off.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

template <typename INDEX, typename BODY>
void dax_parallel_for(INDEX first, INDEX last, const BODY& body)
{
    if (!(first < last)) return;
    const auto range_body = [&body](const oneapi::tbb::blocked_range<INDEX>& r) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        for (INDEX i = r.begin(); i != r.end(); ++i) body(i);
    };
    oneapi::tbb::task_group_context context;
    const PUT_PARALLEL_HAND_OFF hand_off;
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<INDEX>(first, last, 1), range_body,
                              oneapi::tbb::auto_partitioner(), context);
}
