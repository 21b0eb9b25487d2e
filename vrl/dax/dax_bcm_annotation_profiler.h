#pragma once
// Where cell-timing annotation time goes: one record per BCM group (one
// block netlist), kept per thread, and a CSV report per netlist type,
// "dax_bcm_annotation_profile.csv" in the working folder.
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DAX_BCM_ANNOTATION_PROFILER_STATS {
    std::string m_netlist_type;
    std::string m_unique_id;
    int m_num_atoms = 0;
    std::uint64_t m_time = 0; // minus the start tick while open, microseconds when closed
};

class DAX_EXPORT DAX_BCM_ANNOTATION_PROFILER {
public:
    explicit DAX_BCM_ANNOTATION_PROFILER(bool enabled);
    ~DAX_BCM_ANNOTATION_PROFILER();
    DAX_BCM_ANNOTATION_PROFILER(const DAX_BCM_ANNOTATION_PROFILER&) = delete;
    DAX_BCM_ANNOTATION_PROFILER& operator=(const DAX_BCM_ANNOTATION_PROFILER&) = delete;

    bool is_enabled() const { return m_enabled; }
    void begin_netlist(const std::string& netlist_type, int num_atoms);
    void end_netlist(const std::string& unique_id);
    // Writes the report; the profiler must be enabled.
    void write_report(int num_corners) const;
    std::vector<DAX_BCM_ANNOTATION_PROFILER_STATS> get_finished_records() const;
    void clear_finished_records();

private:
    struct STORES;
    bool m_enabled;
    std::unique_ptr<STORES> m_stores;
};
