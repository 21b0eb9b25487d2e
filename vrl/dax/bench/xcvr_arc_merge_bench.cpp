// The transceiver annotator's arc merge: two sets of 10^4 block arcs with two
// corners each (ports spread over 5,000 netlist ports, three timing types,
// about half of the second set's arcs sharing an identity with the first,
// looked up in an order unlike the first set's), merged into the first.
// Beside it the peer: the same merge keyed by a std::unordered_map on the
// packed identity, reserved up front. Both best of 20 runs on one thread.
// Printed: both times, the ratio (ours / peer; the aim is 2 or less) and the
// merge counters, which must agree.
//
// Usage: xcvr_arc_merge_bench [ARCS]   (default 10000)
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_xcvr_arc_merge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

std::vector<VIRSK_TIMING_ARC> xcvr_bench_arcs(std::size_t count, std::mt19937& random, std::uint32_t type_offset)
{
    std::uniform_int_distribution<int> port(0, 4999);
    std::uniform_real_distribution<float> delay(10e-12f, 400e-12f);
    const int types[3] = {VIRSK_TIMING_COMBINATIONAL, VIRSK_TIMING_CLOCK_TO_OUTPUT, VIRSK_TIMING_SETUP_HOLD};
    std::vector<VIRSK_TIMING_ARC> arcs(count);
    for (std::size_t i = 0; i < count; ++i) {
        VIRSK_TIMING_ARC& arc = arcs[i];
        arc.m_src = port(random);
        arc.m_dst = port(random);
        arc.m_timing_type = types[(i + type_offset) % 3];
        arc.m_corners.resize(2);
        for (VIRSK_ARC_CORNER& corner : arc.m_corners) {
            const float lo = delay(random);
            for (int k = 0; k < 4; ++k) corner.m_delays[k] = lo;
            for (int k = 4; k < 8; ++k) corner.m_delays[k] = lo * 1.3f;
        }
    }
    return arcs;
}

// The peer: a plain std::unordered_map keyed merge.
DAX_HSSI_ARC_MERGE_STATS xcvr_bench_peer_merge(std::vector<VIRSK_TIMING_ARC>& arcs,
                                               const std::vector<VIRSK_TIMING_ARC>& fresh)
{
    auto key = [](const VIRSK_TIMING_ARC& a) {
        return (std::uint64_t(std::uint32_t(a.m_src)) << 40) ^ (std::uint64_t(std::uint32_t(a.m_dst)) << 16) ^
               std::uint64_t(std::uint32_t(a.m_timing_type));
    };
    std::unordered_map<std::uint64_t, std::size_t> index;
    index.reserve(arcs.size() + fresh.size());
    for (std::size_t i = 0; i < arcs.size(); ++i) index.emplace(key(arcs[i]), i);
    DAX_HSSI_ARC_MERGE_STATS stats;
    for (const VIRSK_TIMING_ARC& arc : fresh) {
        const auto [it, added] = index.emplace(key(arc), arcs.size());
        if (added) {
            arcs.push_back(arc);
            ++stats.m_arcs_added;
            continue;
        }
        VIRSK_TIMING_ARC& existing = arcs[it->second];
        bool changed = false;
        const std::size_t both = std::min(existing.m_corners.size(), arc.m_corners.size());
        for (std::size_t c = 0; c < both; ++c)
            for (int k = 0; k < 8; ++k) {
                float& v = existing.m_corners[c].m_delays[k];
                const float w = arc.m_corners[c].m_delays[k];
                const float merged = k < 4 ? std::min(v, w) : std::max(v, w);
                if (c == 0 && merged != v) changed = true;
                v = merged;
            }
        ++(changed ? stats.m_arcs_merged : stats.m_arcs_unchanged);
    }
    return stats;
}

template <class MERGE>
double xcvr_bench_best(const std::vector<VIRSK_TIMING_ARC>& base, const std::vector<VIRSK_TIMING_ARC>& fresh,
                       MERGE merge, DAX_HSSI_ARC_MERGE_STATS& stats)
{
    double best = 1e30;
    for (int run = 0; run < 20; ++run) {
        std::vector<VIRSK_TIMING_ARC> arcs = base;
        const auto start = std::chrono::steady_clock::now();
        stats = merge(arcs, fresh);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    std::mt19937 random(65);
    const std::vector<VIRSK_TIMING_ARC> base = xcvr_bench_arcs(count, random, 0);
    std::vector<VIRSK_TIMING_ARC> fresh = xcvr_bench_arcs(count, random, 1);
    // About half the new arcs repeat a base arc's identity, with other delays.
    for (std::size_t i = 0; i < count; i += 2) {
        const VIRSK_TIMING_ARC& same = base[(i * 7919) % count];
        fresh[i].m_src = same.m_src;
        fresh[i].m_dst = same.m_dst;
        fresh[i].m_timing_type = same.m_timing_type;
    }
    std::shuffle(fresh.begin(), fresh.end(), random);

    DAX_HSSI_ARC_MERGE_STATS ours_stats;
    DAX_HSSI_ARC_MERGE_STATS peer_stats;
    const double ours = xcvr_bench_best(base, fresh, dax_mz_hssi_merge_physical_arcs, ours_stats);
    const double peer = xcvr_bench_best(base, fresh, xcvr_bench_peer_merge, peer_stats);
    std::printf("arc merge of two sets of %zu arcs (2 corners), best of 20 on one thread\n", count);
    std::printf("  ours (merge of the annotator)        %8.3f ms\n", ours);
    std::printf("  peer (std::unordered_map, reserved)  %8.3f ms\n", peer);
    std::printf("  ratio ours/peer                      %8.2f (aim <= 2)\n", ours / peer);
    std::printf("  added %llu, merged %llu, unchanged %llu (peer %llu, %llu, %llu)\n",
                static_cast<unsigned long long>(ours_stats.m_arcs_added),
                static_cast<unsigned long long>(ours_stats.m_arcs_merged),
                static_cast<unsigned long long>(ours_stats.m_arcs_unchanged),
                static_cast<unsigned long long>(peer_stats.m_arcs_added),
                static_cast<unsigned long long>(peer_stats.m_arcs_merged),
                static_cast<unsigned long long>(peer_stats.m_arcs_unchanged));
    const bool agree = ours_stats.m_arcs_added == peer_stats.m_arcs_added &&
                       ours_stats.m_arcs_merged == peer_stats.m_arcs_merged &&
                       ours_stats.m_arcs_unchanged == peer_stats.m_arcs_unchanged;
    return agree ? 0 : 1;
}
