// Growing rectangles to whole MAC blocks (2 x 4, 25000 of them) on a
// generated 1000 x 1000 grid: the cost of an expansion for a 10 x 10 and a
// grid-wide rectangle, beside a plain scan over every block's rectangle
// (the peer) with the ratio; and the lookup's build time with its
// compressed and overhead sizes beside the uncompressed grid's.
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/test/gande_block_part.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "fitter/gande/gande_device.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int GANDE_EXPAND_BENCH_GRID = 1000;

struct GANDE_EXPAND_BENCH_HUB {
    GANDE_EXPAND_BENCH_HUB() : fixture(setup()) {}
    static HUB_SETUP setup()
    {
        HUB_SETUP s;
        s.edit_devices = [](const std::filesystem::path& dir) {
            GANDE_BLOCK_PART part;
            part.nx = part.ny = GANDE_EXPAND_BENCH_GRID;
            part.logic = false;
            gande_write_block_part(dir, "KVS10", part);
        };
        return s;
    }
    GANDE_BLOCK_PART_DIES dies;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
};

GANDE_EXPAND_BENCH_HUB& gande_expand_bench_hub()
{
    static GANDE_EXPAND_BENCH_HUB hub;
    return hub;
}

// The peer: every block's rectangle, scanned for those the border cuts.
std::vector<std::array<int, 4>> gande_expand_bench_rectangles(const MOLP_PLACE_INFO* place)
{
    std::vector<std::array<int, 4>> rects;
    for (int i = 0, n = place->get_num_element(DEV_ELEMENT_MAC); i < n; ++i) {
        const MOLP_PLACE_BLOCK* b = place->get_place_block(place->get_global_id(DEV_ELEMENT_MAC, i));
        const MOLP_PHYS_IMPL* impl = b->get_physical_implementation();
        rects.push_back({b->get_x(), b->get_y(), b->get_x() + impl->get_width() - 1, b->get_y() + impl->get_height() - 1});
    }
    return rects;
}

BOXAL_LOCKED_CONSTRAINT gande_expand_bench_scan(const std::vector<std::array<int, 4>>& rects,
                                                const BOXAL_LOCKED_CONSTRAINT& in)
{
    int xmin = in.get_xmin(), ymin = in.get_ymin(), xmax = in.get_xmax(), ymax = in.get_ymax();
    for (const std::array<int, 4>& r : rects) {
        const bool overlaps = r[0] <= in.get_xmax() && r[2] >= in.get_xmin() && r[1] <= in.get_ymax() && r[3] >= in.get_ymin();
        const bool inside = r[0] >= in.get_xmin() && r[2] <= in.get_xmax() && r[1] >= in.get_ymin() && r[3] <= in.get_ymax();
        if (!overlaps || inside) continue;
        xmin = std::min(xmin, r[0]);
        ymin = std::min(ymin, r[1]);
        xmax = std::max(xmax, r[2]);
        ymax = std::max(ymax, r[3]);
    }
    return BOXAL_LOCKED_CONSTRAINT::make_region(0, xmin, ymin, xmax, ymax);
}

// Rectangles of SIZE x SIZE cells at places spread over the grid (the
// border of each cuts MAC blocks); SIZE 0 stands for the whole grid but a
// row at the top, so that every expansion has blocks to grow over.
std::vector<BOXAL_LOCKED_CONSTRAINT> gande_expand_bench_inputs(int size)
{
    std::vector<BOXAL_LOCKED_CONSTRAINT> inputs;
    for (int i = 0; i < 64; ++i) {
        const int x = 3 + (i * 137) % (GANDE_EXPAND_BENCH_GRID - 20), y = 1 + (i * 311) % (GANDE_EXPAND_BENCH_GRID - 20);
        if (size == 0) inputs.push_back(BOXAL_LOCKED_CONSTRAINT::make_region(0, 3, 1 + i % 3, GANDE_EXPAND_BENCH_GRID - 8, 998));
        else inputs.push_back(BOXAL_LOCKED_CONSTRAINT::make_region(0, x, y, x + size - 1, y + size - 1));
    }
    return inputs;
}

void BM_GandeExpandToBlock(benchmark::State& state)
{
    GANDE_EXPAND_BENCH_HUB& hub = gande_expand_bench_hub();
    const GANDE_EXPAND_TO_BLOCK_UTIL* mac = hub.env->get_device()->get_mac_expander_util();
    const std::vector<BOXAL_LOCKED_CONSTRAINT> inputs = gande_expand_bench_inputs(static_cast<int>(state.range(0)));
    const std::vector<std::array<int, 4>> rects = gande_expand_bench_rectangles(hub.env->get_device()->get_place_info());
    // The peer, timed apart in the same run.
    const auto peer_start = std::chrono::steady_clock::now();
    int peer_rounds = 0;
    for (; peer_rounds < 20; ++peer_rounds)
        for (const BOXAL_LOCKED_CONSTRAINT& in : inputs) benchmark::DoNotOptimize(gande_expand_bench_scan(rects, in));
    const double peer_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - peer_start).count() /
                           (peer_rounds * static_cast<double>(inputs.size()));
    std::size_t i = 0;
    BOXAL_LOCKED_CONSTRAINT out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mac->expand(inputs[i], out));
        i = (i + 1) % inputs.size();
    }
    const auto ours_start = std::chrono::steady_clock::now();
    for (const BOXAL_LOCKED_CONSTRAINT& in : inputs) benchmark::DoNotOptimize(mac->expand(in, out));
    const double ours_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - ours_start).count() / inputs.size();
    state.counters["mac_blocks"] = static_cast<double>(rects.size());
    state.counters["grid_cells"] = double(GANDE_EXPAND_BENCH_GRID) * GANDE_EXPAND_BENCH_GRID;
    state.counters["peer_scan_ns"] = peer_ns;
    state.counters["peer_over_ours"] = peer_ns / std::max(ours_ns, 1.0);
}
BENCHMARK(BM_GandeExpandToBlock)->Arg(10)->Arg(0)->ArgName("side_0_is_grid");

void BM_GandeExpandToBlockBuild(benchmark::State& state)
{
    GANDE_EXPAND_BENCH_HUB& hub = gande_expand_bench_hub();
    GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS stats;
    for (auto _ : state) {
        const GANDE_EXPAND_TO_BLOCK_UTIL mac(hub.env.get(), DEV_ELEMENT_MAC);
        stats = mac.get_statistics();
    }
    state.counters["mac_blocks"] = stats.num_blocks;
    state.counters["uncompressed_bytes"] = static_cast<double>(stats.uncompressed_bytes);
    state.counters["compressed_bytes"] = static_cast<double>(stats.compressed_bytes);
    state.counters["overhead_bytes"] = static_cast<double>(stats.overhead_bytes);
    state.counters["row_arrays"] = stats.num_row_arrays;
    state.counters["col_arrays"] = stats.num_col_arrays;
}
BENCHMARK(BM_GandeExpandToBlockBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
