#pragma once
// The delay envelope of a block's arcs over several configurations: arcs of
// a new configuration are merged into a set, widening every delay (smallest
// minimum, largest maximum) of the arc with the same source port, sink port
// and timing type, or joining the set.
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <vector>

struct VIRSK_TIMING_ARC;

struct DAX_HSSI_ARC_MERGE_STATS {
    std::uint64_t m_arcs_added = 0;
    std::uint64_t m_arcs_merged = 0;
    // Arcs whose first corner kept all eight delays (a change in a later
    // corner still widens the arc).
    std::uint64_t m_arcs_unchanged = 0;
};

// Merges corner by corner over the corners both arcs have; an existing arc
// without corners takes the new arc's. When two existing arcs share an
// identity the first one takes the merge.
DAX_EXPORT DAX_HSSI_ARC_MERGE_STATS dax_mz_hssi_merge_physical_arcs(std::vector<VIRSK_TIMING_ARC>& arcs,
                                                                    const std::vector<VIRSK_TIMING_ARC>& new_arcs);
