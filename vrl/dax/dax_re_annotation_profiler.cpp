#include "vrl/dax/dax_re_annotation_profiler.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"

#include <tbb/enumerable_thread_specific.h>

#include <atomic>
#include <chrono>
#include <limits>

namespace {

std::int64_t dax_re_profiler_tick()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Profilers are told apart by a number never reused, so a thread's cached
// slot of a profiler that is gone is never taken for a new one's.
std::atomic<std::uint64_t> g_dax_re_profiler_serial{0};

} // namespace

// One thread's open record and its finished ones, together, so one look-up
// serves a record's opening and closing.
struct DAX_RE_ANNOTATION_PROFILER_THREAD_SLOT {
    DAX_RE_ANNOTATION_PROFILER_STATS current;
    std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> finished;
};

struct DAX_RE_ANNOTATION_PROFILER::STORES {
    tbb::enumerable_thread_specific<DAX_RE_ANNOTATION_PROFILER_THREAD_SLOT> slots;
    std::uint64_t serial = ++g_dax_re_profiler_serial;

    // The calling thread's slot: the last profiler the thread used is
    // remembered, so the thread-specific table is searched once per thread
    // and profiler instead of twice per record.
    DAX_RE_ANNOTATION_PROFILER_THREAD_SLOT& local()
    {
        struct LAST {
            std::uint64_t serial = 0;
            DAX_RE_ANNOTATION_PROFILER_THREAD_SLOT* slot = nullptr;
        };
        thread_local LAST last;
        if (last.serial != serial) {
            last.slot = &slots.local();
            last.serial = serial;
        }
        return *last.slot;
    }
};

DAX_RE_ANNOTATION_PROFILER::DAX_RE_ANNOTATION_PROFILER()
    : m_enabled(cfg_is_on("dax_re_annotation_profiler", false)),
      m_histograms(cfg_is_on("dax_re_annotation_profiler_histograms", false)),
      m_csv(cfg_is_on("dax_re_annotation_profiler_csv", false)), m_stores(std::make_unique<STORES>())
{
}

DAX_RE_ANNOTATION_PROFILER::~DAX_RE_ANNOTATION_PROFILER() = default;

DAX_RE_ANNOTATION_PROFILER_STATS& DAX_RE_ANNOTATION_PROFILER::begin_re(DEV_ELEMENT_ENUM element,
                                                                       DEV_ELEMENT_ENUM parent, unsigned gid)
{
    DAX_RE_ANNOTATION_PROFILER_STATS& record = m_stores->local().current;
    if (!m_enabled) return record;
    if (record.m_elem != DEV_ELEMENT_INVALID)
        DAX_INTERNAL_ERROR("curr_re_data.m_elem == DEV_ELEMENT_INVALID", "vrl/dax/dax_re_annotation_profiler");
    record.m_elem = element;
    record.m_parent_elem = parent;
    record.m_gid = static_cast<int>(gid);
    record.m_max_delay = std::numeric_limits<float>::min();
    record.m_input_slope = std::numeric_limits<float>::min();
    record.m_fanout = 0;
    record.m_num_para_loads = 0;
    record.m_vune_stats = VUNE_PROFILER_STATS();
    record.m_time = -dax_re_profiler_tick();
    return record;
}

void DAX_RE_ANNOTATION_PROFILER::end_re()
{
    if (!m_enabled) return;
    DAX_RE_ANNOTATION_PROFILER_THREAD_SLOT& slot = m_stores->local();
    DAX_RE_ANNOTATION_PROFILER_STATS& record = slot.current;
    record.m_time += dax_re_profiler_tick();
    if (record.m_elem != KEEPS_PARENT_ELEMENT) record.m_parent_elem = 0;
    slot.finished.push_back(record);
    record.m_elem = DEV_ELEMENT_INVALID;
}

void DAX_RE_ANNOTATION_PROFILER::abandon_re() noexcept
{
    if (!m_enabled) return;
    try {
        m_stores->local().current.m_elem = DEV_ELEMENT_INVALID;
    } catch (...) {
        // The thread opened its record, so its slot exists; nothing to drop
        // when even that look-up fails.
    }
}

std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> DAX_RE_ANNOTATION_PROFILER::get_finished_records() const
{
    std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> all;
    for (const auto& slot : m_stores->slots) all.insert(all.end(), slot.finished.begin(), slot.finished.end());
    return all;
}

void DAX_RE_ANNOTATION_PROFILER::clear_finished_records()
{
    for (auto& slot : m_stores->slots) slot.finished.clear();
}

void DAX_RE_ANNOTATION_PROFILER::add_finished_record(const DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    DAX_RE_ANNOTATION_PROFILER_STATS copy = record;
    if (copy.m_elem != KEEPS_PARENT_ELEMENT) copy.m_parent_elem = 0;
    m_stores->local().finished.push_back(copy);
}
