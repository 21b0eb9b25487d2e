#pragma once
// One parallel loop over an index range on oneTBB (automatic partitioner,
// grain 1, a task group context of its own), joined before it returns. The
// hand-off to oneTBB's threads and back is told to ThreadSanitizer, so the
// caller may read what the bodies wrote once the call returns.
#include "kfm_put/put_hand_off.h"
#include "vrl/dax/dax_worker_placement.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

template <typename INDEX, typename BODY>
void dax_parallel_for(INDEX first, INDEX last, const BODY& body)
{
    if (!(first < last)) return;
    // oneTBB keeps a reference to this closure, never a copy made on one of
    // its threads, so the body reads nothing the hand-off does not cover.
    const auto each = [&body](INDEX i) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        body(i);
    };
    oneapi::tbb::task_group_context context;
    // The caller takes part: on a core of its own, as the workers are.
    const DAX_PLACED_CALLER placed(static_cast<std::size_t>(last - first) >= DAX_PLACED_LOOP_ITEMS);
    const PUT_PARALLEL_HAND_OFF hand_off;
    oneapi::tbb::parallel_for(first, last, INDEX(1), each, oneapi::tbb::auto_partitioner(), context);
}
