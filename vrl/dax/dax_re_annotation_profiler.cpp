#include "vrl/dax/dax_re_annotation_profiler.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"

#include <tbb/enumerable_thread_specific.h>

#include <chrono>
#include <limits>

namespace {

std::int64_t dax_re_profiler_tick()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct DAX_RE_ANNOTATION_PROFILER::STORES {
    tbb::enumerable_thread_specific<std::vector<DAX_RE_ANNOTATION_PROFILER_STATS>> finished;
    tbb::enumerable_thread_specific<DAX_RE_ANNOTATION_PROFILER_STATS> current;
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
    DAX_RE_ANNOTATION_PROFILER_STATS& record = m_stores->current.local();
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
    DAX_RE_ANNOTATION_PROFILER_STATS& record = m_stores->current.local();
    record.m_time += dax_re_profiler_tick();
    if (record.m_elem != KEEPS_PARENT_ELEMENT) record.m_parent_elem = 0;
    m_stores->finished.local().push_back(record);
    record.m_elem = DEV_ELEMENT_INVALID;
}

std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> DAX_RE_ANNOTATION_PROFILER::get_finished_records() const
{
    std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> all;
    for (const auto& list : m_stores->finished) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void DAX_RE_ANNOTATION_PROFILER::clear_finished_records()
{
    for (auto& list : m_stores->finished) list.clear();
}

void DAX_RE_ANNOTATION_PROFILER::add_finished_record(const DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    DAX_RE_ANNOTATION_PROFILER_STATS copy = record;
    if (copy.m_elem != KEEPS_PARENT_ELEMENT) copy.m_parent_elem = 0;
    m_stores->finished.local().push_back(copy);
}
