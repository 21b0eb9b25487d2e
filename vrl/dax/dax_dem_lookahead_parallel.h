#pragma once
// The one parallel loop of the lookahead builds: an index range on TBB with
// the automatic partitioner, grain 1 and a task group context of its own,
// joined before it returns.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

template <typename BODY>
void dax_dem_lookahead_parallel(int first, int last, const BODY& body)
{
    if (first >= last) return;
    oneapi::tbb::task_group_context context;
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<int>(first, last, 1),
        [&body](const oneapi::tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i != r.end(); ++i) body(i);
        },
        oneapi::tbb::auto_partitioner(), context);
}
