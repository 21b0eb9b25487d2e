// The delay estimation model's netlist cache on a generated netlist of
// 250 000 LUTs with four inputs each (10^6 input terminals): each input is
// driven by a LUT anywhere in the design, one in four by one of 64 hubs of
// about 4 000 fan-outs each. Measured: enabling the cache (every terminal's
// record filled), and 10^7 record lookups in shuffled order, by terminal and
// by placer connection number; the peer is a std::unordered_map of the same
// records keyed by terminal, filled and searched the same way. Each case
// keeps its fastest run; the summary prints ours, the peer's and the ratio
// (peer time / our time; above 1: ours is faster).
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl/dax/dax_dem_body.h"
#include "dem_bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int NUM_LUTS = 250000;
constexpr int INPUTS_PER_LUT = 4;
constexpr int NUM_HUBS = 64;
constexpr int NUM_LOOKUPS = 10000000;

struct BENCH_STATE {
    DAX_DEM_BODY* body = nullptr;
    std::vector<KRB_ATOM_ITERM*> iterm_map;
    std::vector<KRB_ATOM_ITERM*> terminal_order; // shuffled
    std::vector<int> iconn_order;                // shuffled
    std::unordered_map<const KRB_ATOM_ITERM*, DAX_DEM_ITERM_DATA> peer;
    std::vector<DAX_DEM_ITERM_DATA*> peer_iconns;
};

BENCH_STATE& state()
{
    static BENCH_STATE s;
    return s;
}

double g_best[6] = {0, 0, 0, 0, 0, 0};

void keep_fastest(int slot, std::chrono::steady_clock::time_point start) { dem_bench_keep_fastest(g_best[slot], start); }

void build_design()
{
    std::mt19937 random(12345);
    BENCH_STATE& s = state();
    KRB_ATOM_NETLIST* netlist = dem_bench_lut_netlist(NUM_LUTS, INPUTS_PER_LUT, NUM_HUBS, random, s.iterm_map);
    zof_create_fake_fitter_environment("MDS20", netlist);
    s.body = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(zof_get_fake_fitter_environment(), 0));
    s.terminal_order = s.iterm_map;
    std::shuffle(s.terminal_order.begin(), s.terminal_order.end(), random);
    s.iconn_order.resize(s.iterm_map.size());
    for (std::size_t i = 0; i < s.iconn_order.size(); ++i) s.iconn_order[i] = static_cast<int>(i);
    std::shuffle(s.iconn_order.begin(), s.iconn_order.end(), random);
}

void BM_enable_dem(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        s.body->enable_netlist_cache(s.iterm_map, true, nullptr);
        keep_fastest(0, start);
        bench.PauseTiming();
        s.body->disable_netlist_cache();
        bench.ResumeTiming();
    }
    s.body->enable_netlist_cache(s.iterm_map, true, nullptr);
}

void BM_enable_unordered_map(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        s.peer.clear();
        s.peer.reserve(s.iterm_map.size());
        for (KRB_ATOM_ITERM* iterm : s.iterm_map) s.body->fill_iterm_data(&s.peer[iterm], iterm);
        s.peer_iconns.resize(s.iterm_map.size());
        for (std::size_t i = 0; i < s.iterm_map.size(); ++i) {
            DAX_DEM_ITERM_DATA* data = &s.peer[s.iterm_map[i]];
            data->iconn = static_cast<int>(i);
            s.peer_iconns[i] = data;
        }
        keep_fastest(1, start);
    }
}

// 10^7 lookups, `lookup(i)` for i walking the shuffled list of `count`
// keys over and again; each lookup reads the record's delay.
template <typename LOOKUP>
void run_lookups(benchmark::State& bench, int slot, std::size_t count, LOOKUP lookup)
{
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        float sum = 0;
        for (std::size_t n = 0, i = 0; n < NUM_LOOKUPS; ++n, i = i + 1 == count ? 0 : i + 1) sum += lookup(i);
        benchmark::DoNotOptimize(sum);
        keep_fastest(slot, start);
    }
}

void BM_lookup_terminal_dem(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_lookups(bench, 2, s.terminal_order.size(), [&](std::size_t i) {
        DAX_DEM_DELAY d;
        s.body->get_cached_ic_delay(&d, s.terminal_order[i]);
        return d.max_rise;
    });
}

void BM_lookup_terminal_unordered_map(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_lookups(bench, 3, s.terminal_order.size(),
                [&](std::size_t i) { return s.peer.find(s.terminal_order[i])->second.delay.max_rise; });
}

void BM_lookup_iconn_dem(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_lookups(bench, 4, s.iconn_order.size(),
                [&](std::size_t i) { return s.body->get_iterm_data(s.iconn_order[i])->delay.max_rise; });
}

// The peer finds a connection's record through its terminal.
void BM_lookup_iconn_unordered_map(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_lookups(bench, 5, s.iconn_order.size(), [&](std::size_t i) {
        return s.peer.find(s.iterm_map[static_cast<std::size_t>(s.iconn_order[i])])->second.delay.max_rise;
    });
}

BENCHMARK(BM_enable_dem)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_enable_unordered_map)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_terminal_dem)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_terminal_unordered_map)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_iconn_dem)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_iconn_unordered_map)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    build_design();
    benchmark::RunSpecifiedBenchmarks();
    const char* names[3] = {"enable, 10^6 terminals", "10^7 lookups by terminal", "10^7 lookups by iconn"};
    std::printf("\n%-26s %12s %18s %8s\n", "case", "ours (ms)", "unordered_map (ms)", "ratio");
    for (int c = 0; c < 3; ++c) {
        const double ours = g_best[2 * c];
        const double peer = g_best[2 * c + 1];
        if (ours > 0 && peer > 0)
            std::printf("%-26s %12.1f %18.1f %8.2f\n", names[c], ours * 1e3, peer * 1e3, peer / ours);
    }
    benchmark::Shutdown();
    DAX_DEM::shutdown();
    zof_destroy_fake_fitter_environment();
    return 0;
}
