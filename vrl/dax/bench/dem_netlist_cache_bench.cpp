// The delay estimation model's netlist cache on a generated netlist of
// 250 000 LUTs with four inputs each (10^6 input terminals): each input is
// driven by a LUT anywhere in the design, one in four by one of 64 hubs of
// about 4 000 fan-outs each. Measured: enabling the cache (every terminal's
// record filled), and 10^7 record lookups in shuffled order, by terminal and
// by placer connection number; the peer is a std::unordered_map of the same
// records keyed by terminal, filled and searched the same way, with the same
// shuffled keys. Each case runs ours and the peer's alternately (after one
// untimed warm-up run of each), so that both see the same machine; the
// summary prints each side's median with the fastest and slowest run, and
// the ratio of the medians (peer time / our time; above 1: ours is faster).
// Any case can be run alone (--benchmark_filter): each makes what it needs.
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
constexpr int NUM_RUNS = 7;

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

enum DEM_CACHE_BENCH_CASE { DEM_CACHE_ENABLE, DEM_CACHE_BY_TERMINAL, DEM_CACHE_BY_ICONN, DEM_CACHE_NUM_CASES };

// Seconds of every timed run: [case][0 ours, 1 peer].
std::vector<double> g_runs[DEM_CACHE_NUM_CASES][2];

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

void enable_ours()
{
    BENCH_STATE& s = state();
    if (s.body->is_netlist_cache_enabled()) s.body->disable_netlist_cache();
    s.body->enable_netlist_cache(s.iterm_map, true, nullptr);
}

void fill_peer()
{
    BENCH_STATE& s = state();
    s.peer.clear();
    s.peer.reserve(s.iterm_map.size());
    for (KRB_ATOM_ITERM* iterm : s.iterm_map) s.body->fill_iterm_data(&s.peer[iterm], iterm);
    s.peer_iconns.resize(s.iterm_map.size());
    for (std::size_t i = 0; i < s.iterm_map.size(); ++i) {
        DAX_DEM_ITERM_DATA* data = &s.peer[s.iterm_map[i]];
        data->iconn = static_cast<int>(i);
        s.peer_iconns[i] = data;
    }
}

// The lookup cases need both sides filled, whichever cases ran before.
void ensure_filled()
{
    BENCH_STATE& s = state();
    if (!s.body->is_netlist_cache_enabled()) enable_ours();
    if (s.peer.size() != s.iterm_map.size()) fill_peer();
}

double median_of(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

// Runs OURS and PEER alternately: one untimed warm-up of each, then one
// timed run of each per iteration. The benchmark's own time is ours.
template <typename OURS, typename PEER>
void run_case(benchmark::State& bench, DEM_CACHE_BENCH_CASE c, OURS ours, PEER peer)
{
    ours();
    peer();
    for (auto _ : bench) {
        auto start = std::chrono::steady_clock::now();
        ours();
        const double our_time = seconds_since(start);
        start = std::chrono::steady_clock::now();
        peer();
        const double peer_time = seconds_since(start);
        g_runs[c][0].push_back(our_time);
        g_runs[c][1].push_back(peer_time);
        bench.SetIterationTime(our_time);
    }
    bench.counters["peer_ms"] = median_of(g_runs[c][1]) * 1e3;
    bench.counters["peer/ours"] = median_of(g_runs[c][1]) / median_of(g_runs[c][0]);
}

void BM_enable(benchmark::State& bench)
{
    run_case(bench, DEM_CACHE_ENABLE, enable_ours, fill_peer);
}

// 10^7 lookups, `lookup(i)` for i walking the shuffled list of `count`
// keys over and again; each lookup reads the record's delay.
template <typename LOOKUP>
void run_lookups(std::size_t count, LOOKUP lookup)
{
    float sum = 0;
    for (std::size_t n = 0, i = 0; n < NUM_LOOKUPS; ++n, i = i + 1 == count ? 0 : i + 1) sum += lookup(i);
    benchmark::DoNotOptimize(sum);
}

void BM_lookup_terminal(benchmark::State& bench)
{
    ensure_filled();
    BENCH_STATE& s = state();
    const std::size_t count = s.terminal_order.size();
    run_case(
        bench, DEM_CACHE_BY_TERMINAL,
        [&] {
            run_lookups(count, [&](std::size_t i) {
                DAX_DEM_DELAY d;
                s.body->get_cached_ic_delay(&d, s.terminal_order[i]);
                return d.max_rise;
            });
        },
        [&] {
            run_lookups(count, [&](std::size_t i) { return s.peer.find(s.terminal_order[i])->second.delay.max_rise; });
        });
}

// The peer finds a connection's record through its terminal.
void BM_lookup_iconn(benchmark::State& bench)
{
    ensure_filled();
    BENCH_STATE& s = state();
    const std::size_t count = s.iconn_order.size();
    run_case(
        bench, DEM_CACHE_BY_ICONN,
        [&] {
            run_lookups(count, [&](std::size_t i) { return s.body->get_iterm_data(s.iconn_order[i])->delay.max_rise; });
        },
        [&] {
            run_lookups(count, [&](std::size_t i) {
                return s.peer.find(s.iterm_map[static_cast<std::size_t>(s.iconn_order[i])])->second.delay.max_rise;
            });
        });
}

BENCHMARK(BM_enable)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_terminal)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_iconn)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    build_design();
    benchmark::RunSpecifiedBenchmarks();
    const char* names[DEM_CACHE_NUM_CASES] = {"enable, 10^6 terminals", "10^7 lookups by terminal",
                                              "10^7 lookups by iconn"};
    const char* aims[DEM_CACHE_NUM_CASES] = {"0.67 or more", "0.67 or more", "5 or more"};
    std::printf("\n%-26s %22s %22s %7s  %s\n", "case (ms: median [min-max])", "ours", "unordered_map", "ratio",
                "aim");
    for (int c = 0; c < DEM_CACHE_NUM_CASES; ++c) {
        const std::vector<double>& ours = g_runs[c][0];
        const std::vector<double>& peer = g_runs[c][1];
        if (ours.empty() || peer.empty()) continue;
        char ours_text[64];
        char peer_text[64];
        std::snprintf(ours_text, sizeof ours_text, "%.1f [%.1f-%.1f]", median_of(ours) * 1e3,
                      *std::min_element(ours.begin(), ours.end()) * 1e3,
                      *std::max_element(ours.begin(), ours.end()) * 1e3);
        std::snprintf(peer_text, sizeof peer_text, "%.1f [%.1f-%.1f]", median_of(peer) * 1e3,
                      *std::min_element(peer.begin(), peer.end()) * 1e3,
                      *std::max_element(peer.begin(), peer.end()) * 1e3);
        std::printf("%-26s %22s %22s %7.2f  %s\n", names[c], ours_text, peer_text, median_of(peer) / median_of(ours),
                    aims[c]);
    }
    benchmark::Shutdown();
    DAX_DEM::shutdown();
    zof_destroy_fake_fitter_environment();
    return 0;
}
