/*
 * Folds the timing arcs of another configuration into an existing arc set, so that the set's
 * delays cover both. A hash index maps source, sink and timing type to an arc's position in the
 * set. Each new arc either widens the arc found there or is appended and indexed itself, so a
 * repeat later in the same batch merges into it. Widening works in place, which is why the first
 * corner is saved beforehand to tell a changed arc from an unchanged one.
 */
#include "vrl/dax/dax_xcvr_arc_merge.h"

#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <unordered_map>

namespace {

struct DAX_XCVR_ARC_KEY {
    std::uint32_t src;
    std::uint32_t dst;
    std::uint32_t type;
    bool operator==(const DAX_XCVR_ARC_KEY&) const = default;
};

struct DAX_XCVR_ARC_KEY_HASH {
    static void combine(std::size_t& seed, std::uint32_t value)
    {
        // The shifts of the running seed make the result depend on the order of the fields, so
        // swapping source and sink normally gives another hash.
        seed ^= std::hash<std::uint32_t>()(value) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
    std::size_t operator()(const DAX_XCVR_ARC_KEY& key) const
    {
        std::size_t seed = 0;
        combine(seed, key.src);
        combine(seed, key.dst);
        combine(seed, key.type);
        return seed;
    }
};

DAX_XCVR_ARC_KEY dax_xcvr_arc_key(const VIRSK_TIMING_ARC& arc)
{
    return {static_cast<std::uint32_t>(arc.m_src), static_cast<std::uint32_t>(arc.m_dst),
            static_cast<std::uint32_t>(arc.m_timing_type)};
}

void dax_xcvr_widen(VIRSK_ARC_CORNER& into, const VIRSK_ARC_CORNER& from)
{
    // The merge works on DAX_TRANSITION_DELAYS, so both corners are copied into that type and only
    // the widened copy of `into` goes back; `from` stays as it was.
    DAX_TRANSITION_DELAYS a;
    DAX_TRANSITION_DELAYS b;
    std::copy(std::begin(into.m_delays), std::end(into.m_delays), a.m_delays);
    std::copy(std::begin(from.m_delays), std::end(from.m_delays), b.m_delays);
    dax_min_max_delays_merge(a, b);
    std::copy(std::begin(a.m_delays), std::end(a.m_delays), into.m_delays);
}

} // namespace

DAX_HSSI_ARC_MERGE_STATS dax_mz_hssi_merge_physical_arcs(std::vector<VIRSK_TIMING_ARC>& arcs,
                                                         const std::vector<VIRSK_TIMING_ARC>& new_arcs)
{
    std::unordered_map<DAX_XCVR_ARC_KEY, std::size_t, DAX_XCVR_ARC_KEY_HASH> index(8);
    index.max_load_factor(1.0f);
    // Positions are stored, not pointers, because push_back below may move the arcs. emplace keeps
    // the entry already there for a repeated key.
    for (std::size_t i = 0; i < arcs.size(); ++i) index.emplace(dax_xcvr_arc_key(arcs[i]), i);

    DAX_HSSI_ARC_MERGE_STATS stats;
    for (const VIRSK_TIMING_ARC& arc : new_arcs) {
        const DAX_XCVR_ARC_KEY key = dax_xcvr_arc_key(arc);
        const auto found = index.find(key);
        if (found == index.end()) {
            // Indexed before the append, while size() is still the position the arc is about to
            // take.
            index.emplace(key, arcs.size());
            arcs.push_back(arc);
            ++stats.m_arcs_added;
            continue;
        }
        VIRSK_TIMING_ARC& existing = arcs[found->second];
        const bool had_first = !existing.m_corners.empty();
        std::array<float, 8> first{};
        if (had_first) std::copy(std::begin(existing.m_corners[0].m_delays), std::end(existing.m_corners[0].m_delays), first.begin());
        if (existing.m_corners.empty()) {
            existing.m_corners = arc.m_corners;
        } else {
            // With 2 existing corners and 3 new ones, corners 0 and 1 are widened and the third
            // new one is dropped.
            const std::size_t both = std::min(existing.m_corners.size(), arc.m_corners.size());
            for (std::size_t c = 0; c < both; ++c) dax_xcvr_widen(existing.m_corners[c], arc.m_corners[c]);
        }
        const bool has_first = !existing.m_corners.empty();
        // Two arcs without corners count as unchanged; an arc that has just received its first
        // corners counts as merged.
        const bool same = had_first == has_first &&
                          (!has_first || std::equal(first.begin(), first.end(), std::begin(existing.m_corners[0].m_delays)));
        if (same) ++stats.m_arcs_unchanged;
        else ++stats.m_arcs_merged;
    }
    if (stats.m_arcs_added + stats.m_arcs_merged + stats.m_arcs_unchanged != new_arcs.size())
        DAX_INTERNAL_ERROR("stats.m_arcs_added + stats.m_arcs_merged + stats.m_arcs_unchanged == new_physical_arcs.size()",
                           "vrl/dax/dax_physical_timing_mz_hssi");
    return stats;
}
