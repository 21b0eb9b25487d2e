#pragma once
// Where routing-element annotation time goes: one record per routing element
// of a delay tree, kept per thread (a thread's open record and its list of
// finished ones), so workers never share a record. Switched on by
// "dax_re_annotation_profiler"; while off, begin_re only hands back the
// thread's record.
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_vune/vune_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DAX_RE_ANNOTATION_PROFILER_STATS {
    VUNE_PROFILER_STATS m_vune_stats;
    std::uint16_t m_elem = 0;
    std::uint16_t m_parent_elem = 0;
    float m_max_delay = 0.0f;
    float m_input_slope = 0.0f;
    int m_fanout = 0;
    int m_num_para_loads = 0;
    int m_gid = 0;
    std::int64_t m_time = 0;
};

class DAX_EXPORT DAX_RE_ANNOTATION_PROFILER {
public:
    // Kind whose parent kind is kept in finished records.
    static constexpr std::uint16_t KEEPS_PARENT_ELEMENT = 282;

    DAX_RE_ANNOTATION_PROFILER();
    ~DAX_RE_ANNOTATION_PROFILER();
    DAX_RE_ANNOTATION_PROFILER(const DAX_RE_ANNOTATION_PROFILER&) = delete;
    DAX_RE_ANNOTATION_PROFILER& operator=(const DAX_RE_ANNOTATION_PROFILER&) = delete;

    bool is_enabled() const { return m_enabled; }
    bool has_histograms() const { return m_histograms; }
    bool is_csv() const { return m_csv; }

    // The calling thread's record; while enabled it is opened for the
    // element (a record already open on the thread is an internal error).
    DAX_RE_ANNOTATION_PROFILER_STATS& begin_re(DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM parent, unsigned gid);
    // Closes the thread's record and files a copy of it.
    void end_re();
    // Drops the thread's open record without filing it: the element's
    // evaluation was left by an error, and the next element must find the
    // record free.
    void abandon_re() noexcept;
    // Every finished record, thread store by thread store.
    std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> get_finished_records() const;
    void clear_finished_records();
    // Files a finished record on the calling thread as end_re would.
    void add_finished_record(const DAX_RE_ANNOTATION_PROFILER_STATS& record);
    // Writes "re_annotation_<name>.csv" (CSV switch on) or ".txt": one row
    // per element kind (kind 282 per parent kind), optional histograms.
    // The profiler must be enabled.
    void write_report(const std::string& name) const;

private:
    struct STORES;
    bool m_enabled;
    bool m_histograms;
    bool m_csv;
    std::unique_ptr<STORES> m_stores;
};
