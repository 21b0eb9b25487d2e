// The empty flow's keep measures on a generated netlist of 10^6 atoms over a
// 500 x 500 grid: the keep test (is each atom in the kept set) and the
// marking of the cells that hidden atoms take (most atoms hold one cell, one
// in 64 a 4 x 4 region, so many overlap). Beside each figure the same work
// on std containers (std::unordered_set of atoms, std::set of cells) from
// the same run, and the ratio.
#include "fitter/gande/gande_empty_thresholds.h"

#include "h/vek_hash_set_lite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int GRID = 500;
constexpr int ATOMS = 1000000;

struct AREA {
    int x0, y0, x1, y1;
};

struct NETLIST {
    std::vector<std::uintptr_t> atoms; // stand-ins for atom pointers
    std::vector<std::uintptr_t> kept;  // half of them, in another order
    std::vector<AREA> hidden;          // the areas of the other half
};

const NETLIST& netlist()
{
    static const NETLIST n = [] {
        NETLIST out;
        std::mt19937 random(12345);
        out.atoms.reserve(ATOMS);
        for (int i = 0; i < ATOMS; ++i) out.atoms.push_back(0x10000u + static_cast<std::uintptr_t>(i) * 64u);
        std::vector<std::uintptr_t> shuffled = out.atoms;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        out.kept.assign(shuffled.begin(), shuffled.begin() + ATOMS / 2);
        std::uniform_int_distribution<int> coordinate(0, GRID - 1);
        for (int i = 0; i < ATOMS / 2; ++i) {
            const int x = coordinate(random), y = coordinate(random);
            out.hidden.push_back(i % 64 == 0 ? AREA{x, y, x + 3, y + 3} : AREA{x, y, x, y});
        }
        return out;
    }();
    return n;
}

std::int64_t keep_test_ours(const NETLIST& n)
{
    VEK_HASH_SET_LITE<std::uintptr_t> kept;
    for (std::uintptr_t a : n.kept) kept.insert(a);
    std::int64_t accepted = 0;
    for (std::uintptr_t a : n.atoms) accepted += kept.find(a) != kept.end() ? 1 : 0;
    return accepted * 100 / static_cast<std::int64_t>(n.atoms.size());
}

std::int64_t keep_test_std(const NETLIST& n)
{
    std::unordered_set<std::uintptr_t> kept(n.kept.begin(), n.kept.end());
    std::int64_t accepted = 0;
    for (std::uintptr_t a : n.atoms) accepted += kept.count(a);
    return accepted * 100 / static_cast<std::int64_t>(n.atoms.size());
}

std::int64_t marking_ours(const NETLIST& n)
{
    GANDE_EMPTY_CELL_MAP cells(GRID, GRID);
    for (const AREA& a : n.hidden) cells.mark(a.x0, a.y0, a.x1, a.y1);
    return cells.get_num_marked();
}

std::int64_t marking_std(const NETLIST& n)
{
    std::set<std::pair<int, int>> cells;
    for (const AREA& a : n.hidden)
        for (int x = a.x0; x <= std::min(a.x1, GRID - 1); ++x)
            for (int y = a.y0; y <= std::min(a.y1, GRID - 1); ++y) cells.emplace(x, y);
    return static_cast<std::int64_t>(cells.size());
}

template <class F>
double seconds_of(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EmptyKeepTestAndMarking(benchmark::State& state)
{
    const NETLIST& n = netlist();
    double ours = 0, peer = 0;
    std::int64_t keep = 0, marked = 0;
    for (auto _ : state) {
        ours += seconds_of([&] { return keep = keep_test_ours(n); });
        ours += seconds_of([&] { return marked = marking_ours(n); });
        state.PauseTiming();
        peer += seconds_of([&] { return keep_test_std(n); });
        peer += seconds_of([&] { return marking_std(n); });
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["atoms"] = ATOMS;
    state.counters["grid_cells"] = GRID * GRID;
    state.counters["keep_percent"] = static_cast<double>(keep);
    state.counters["cells_marked"] = static_cast<double>(marked);
    state.counters["ours_s"] = ours / runs;
    state.counters["std_peer_s"] = peer / runs;
    state.counters["std_over_ours"] = ours > 0 ? peer / ours : 0;
}
BENCHMARK(BM_EmptyKeepTestAndMarking)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
