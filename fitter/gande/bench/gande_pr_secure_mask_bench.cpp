// Clock collection of the secure masks on a reconvergent clock graph: a
// region whose spine taps reach a ladder of clock spines (every rung joins
// two branches, so the paths double per rung), with the per-region memo
// against the plain walk (the peer), from one tap per region.
#include "../test/gande_fake_route_info.h"

#include "fitter/gande/gande_pr_secure_mask_generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using GEN = GANDE_PR_SECURE_MASK_GENERATOR;

constexpr int RUNGS = 22;
// Leaves of kind 1929 end the clock routing without a debug line.
constexpr std::uint16_t TAP = 318, SPINE = 310, ROW = 311, LEAF = 1929;

struct LADDER {
    GANDE_FAKE_ROUTE_INFO graph;
    KRB_RE_STITCHED_NETWORK network;
    std::map<int, GEN::NODE_SET> taps_by_root;
    std::map<std::int32_t, GEN::NODE_SET> taps_by_region;

    LADDER()
    {
        const std::uint32_t source = graph.add(SPINE);
        const std::uint32_t tap = graph.add(TAP);
        const std::uint32_t row = graph.add(ROW);
        graph.connect(tap, row);
        std::uint32_t last = row;
        for (int rung = 0; rung < RUNGS; ++rung) {
            const auto left = graph.add(SPINE), right = graph.add(SPINE), join = graph.add(SPINE);
            graph.connect(last, left);
            graph.connect(last, right);
            graph.connect(left, join);
            graph.connect(right, join);
            graph.connect(left, graph.add(LEAF));
            last = join;
        }
        graph.connect(last, graph.add(LEAF));
        const int root = network.append_root(KRB_RE_STITCHED_NETWORK_NODE::routing_element(static_cast<int>(source)));
        const int tap_node =
            network.append_child(root, KRB_RE_STITCHED_NETWORK_NODE::routing_element(static_cast<int>(tap)));
        network.append_child(tap_node, KRB_RE_STITCHED_NETWORK_NODE::routing_element(static_cast<int>(row)));
        taps_by_root[root] = {tap_node};
        taps_by_region[1] = {tap_node};
    }
};

double seconds_of(const LADDER& ladder, bool memo, GEN::REGION_CLOCK_MASKS* masks)
{
    const auto start = std::chrono::steady_clock::now();
    *masks = GEN::compute_masks_from_taps(ladder.graph, ladder.network, ladder.taps_by_root, ladder.taps_by_region,
                                          memo);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SecureMaskClockCollection(benchmark::State& state)
{
    static const LADDER ladder;
    double with_memo = 0, without = 0;
    GEN::REGION_CLOCK_MASKS memo_masks, plain_masks;
    seconds_of(ladder, true, &memo_masks); // first use of the kind tables outside the timing
    for (auto _ : state) {
        with_memo = seconds_of(ladder, true, &memo_masks);
        without = seconds_of(ladder, false, &plain_masks);
        benchmark::DoNotOptimize(memo_masks.size());
    }
    const double ratio = with_memo > 0 ? without / with_memo : 0;
    state.counters["elements"] = static_cast<double>(ladder.graph.size());
    state.counters["memo_s"] = with_memo;
    state.counters["no_memo_s"] = without;
    state.counters["ratio"] = ratio;
    state.counters["same"] = memo_masks == plain_masks ? 1 : 0;
    std::printf("clock collection over %zu clock elements (%d reconvergent rungs): memo %.6f s, no memo (peer) %.3f s, "
                "ratio %.0f, same masks: %s\n",
                ladder.graph.size(), RUNGS, with_memo, without, ratio, memo_masks == plain_masks ? "yes" : "no");
}
BENCHMARK(BM_SecureMaskClockCollection)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
