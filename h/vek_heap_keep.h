#pragma once
// The heap a pass frees stays with the process for the next pass.
//
// By default the C library gives the top of each heap back to the kernel
// once it passes 128 kB free, and drops a thread's extra heap once it is
// empty; the next pass then grows every heap again one page at a time. Each
// growth of a thread's heap is an mprotect of its reserved range, which
// holds the address-space lock for writing: every other thread that takes
// a page fault meanwhile sleeps until it is done. A timing build of 10^5
// blocks on 8 threads made about 2,000 such calls per pass, and its slow
// rounds were the ones that slept on them.
//
// The fitter runs the same passes over and over (placement, routing and
// timing rebuild their netlists), so the program keeps what it freed:
// - no trimming of a heap's top below 1 GB free (M_TRIM_THRESHOLD), and a
//   thread's extra heap is not dropped while it holds less than the pad;
// - heaps grow 64 MB at a time (M_TOP_PAD): a thread's new heap is opened
//   read-write whole, the main heap moves its break seldom;
// - blocks below 32 MB come from the heaps (M_MMAP_THRESHOLD): setting the
//   others fixes this threshold, whose default of 128 kB would map and
//   unmap every large array of a pass anew.
// An explicit malloc_trim still gives the free memory back.
#include <malloc.h>

// Once at the start of a program, before its threads allocate; the result
// of the last setting that failed is false.
inline bool vek_keep_freed_heap()
{
    constexpr int TRIM_THRESHOLD = 1 << 30;
    constexpr int TOP_PAD = 64 << 20;
    constexpr int MMAP_THRESHOLD = 32 << 20;
    bool ok = mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD) == 1;
    ok = mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD) == 1 && ok;
    ok = mallopt(M_TOP_PAD, TOP_PAD) == 1 && ok;
    return ok;
}
