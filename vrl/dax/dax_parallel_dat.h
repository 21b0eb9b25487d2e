#pragma once
// The parallel delay-annotation work graph. Annotation is split into work
// objects (one per routing-element tree, one per block of cells); each
// object names, by key (the identity of an atom terminal), what it produces
// and what it needs. The runner derives prerequisites from the keys, then
// runs every object once after all its prerequisites, serially or on TBB
// worker threads, with progress texts and a runtime breakdown, and deletes
// it.
#include "vrl/dax/dax_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;

class DAX_EXPORT DAX_PARALLEL_WORK_OBJECT {
public:
    using KEY = std::uint64_t;
    using KEYS = std::vector<KEY>;

    DAX_PARALLEL_WORK_OBJECT() = default;
    virtual ~DAX_PARALLEL_WORK_OBJECT() = default;
    DAX_PARALLEL_WORK_OBJECT(const DAX_PARALLEL_WORK_OBJECT&) = delete;
    DAX_PARALLEL_WORK_OBJECT& operator=(const DAX_PARALLEL_WORK_OBJECT&) = delete;

    virtual void run() = 0;
    // 0 cell, 1 routing.
    virtual int get_bucket() const = 0;
    virtual std::string get_name() const = 0;
    // Key lists; each first empties the list it is given. Routing objects
    // need the slews of their output terminal (slot 4) and produce their
    // fan-out input terminals (slot 7); cell objects need their input
    // terminals (slot 5) and produce the slews of their output terminals
    // (slot 6).
    virtual void get_slew_inputs(KEYS& keys) const { keys.clear(); }
    virtual void get_inputs(KEYS& keys) const { keys.clear(); }
    virtual void get_slew_outputs(KEYS& keys) const { keys.clear(); }
    virtual void get_outputs(KEYS& keys) const { keys.clear(); }

    static KEY key_of(const void* terminal) { return static_cast<KEY>(reinterpret_cast<std::uintptr_t>(terminal)); }

private:
    friend struct DAX_PARALLEL_DAT_RUN;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> m_dependents;
    std::atomic<std::int32_t> m_num_prerequisites{0};
    std::size_t m_slot = 0; // position in the runner's list
};

// Statistics of one run, on the caller's stack.
struct DAX_EXPORT DAX_PARALLEL_DAT_PROGRESS {
    CMP_FACADE* m_progress_owner = nullptr; // null: no progress texts
    std::atomic<std::int32_t> m_num_done{0};
    std::atomic<std::uint64_t> m_ticks[2] = {0, 0}; // 0 cell, 1 routing
    std::int32_t m_num_tasks = 0;
    bool m_serial = false;
    // Nodes and edges the cycle check of the slew edges looked at, for
    // tests that check how its cost grows.
    std::uint64_t m_cycle_check_steps = 0;

    // Counts one finished object, prints progress, adds its ticks.
    void record_task(int bucket, std::uint64_t ticks);
};

// Runs and deletes every object of the list and leaves it empty. Objects
// that never become ready (a prerequisite cycle) are deleted unrun and the
// run ends with an internal error; an exception from a work object leaves
// after the unrun objects were deleted. Either way the interned-symbol
// table is back in serial mode.
DAX_EXPORT void dax_run_parallel_dat(DAX_PARALLEL_DAT_PROGRESS& progress,
                                     std::vector<DAX_PARALLEL_WORK_OBJECT*>& work);

// Reads this file's switches again. For tests only.
DAX_EXPORT void dax_parallel_dat_reload_switches_for_test();
