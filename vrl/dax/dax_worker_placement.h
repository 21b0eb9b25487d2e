#pragma once
// Keeps the threads of the parallel loops on cores of their own.
//
// Left to itself, the kernel sometimes wakes two threads of a loop onto one
// core and leaves another of the process's cores idle until the loop ends:
// the pair shares the core and the loop runs on one core less (a timing
// build of 10^5 blocks on 8 cores kept its 8 threads on 5-7 cores for whole
// rounds of 0.1 s, and moved none of them to the idle cores). With the
// placement on, a worker that joins the installing thread's arena is held
// to the core of its slot among the cores the process may use, and is set
// free again when it leaves; the installing thread itself is held to slot
// 0's core only while it runs a loop of its own (DAX_PLACED_CALLER), never
// in the serial parts. Nothing is held while a limit gives the arena fewer
// threads than the process has cores: the kernel then places the threads of
// several such processes better than fixed slots would.
#include "vrl/dax/dax_export.h"

#include <sched.h>

#include <cstddef>

// Installs the placement for the arena of the calling thread, once per
// process (later calls do nothing); false when the process may use a
// single core only, where there is nothing to place.
DAX_EXPORT bool dax_place_worker_threads();

// Loops of fewer items leave their caller where it is: they are over
// before a misplaced thread costs more than the move.
inline constexpr std::size_t DAX_PLACED_LOOP_ITEMS = 256;

// While it lives, the installing thread runs on slot 0's core (when the
// placement is in force and `wanted`); other threads are left as they are.
class DAX_EXPORT DAX_PLACED_CALLER {
public:
    explicit DAX_PLACED_CALLER(bool wanted);
    ~DAX_PLACED_CALLER();
    DAX_PLACED_CALLER(const DAX_PLACED_CALLER&) = delete;
    DAX_PLACED_CALLER& operator=(const DAX_PLACED_CALLER&) = delete;

private:
    bool m_held = false;
    cpu_set_t m_before;
};
