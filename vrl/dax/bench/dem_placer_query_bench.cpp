// Placer queries of the delay estimation model on KVS10 with a generated
// design of 25 000 LUTs with four inputs each (10^5 connections): each input
// is driven by a LUT anywhere in the design, one in four by one of 32 hubs of
// about 800 fan-outs each. Measured: 10^6 placer queries at random legal
// places (shuffled connections, breakdown off; local, then delta lookahead), on one
// thread and on all cores, with the allocations made while they run; and
// 10^6 bare lookahead lookups of the same places. The part's lookahead table
// is a few kilobytes and stays in the first-level cache, while the queries'
// connections are spread over 10^5; so the same queries are also measured
// on the first 1 000 connections only, which keeps what they read as hot as
// the lookups' table. Each case has one untimed warm-up run and then seven
// timed runs; the summary prints medians (with the fastest and slowest run):
// the times per query, the all-core speed-up and efficiency (the peer is the
// one thread of the same run), allocations per query and the cost of a query
// in lookahead lookups. Any case can be run alone (--benchmark_filter).
//
// The global allocator is replaced below to count allocations; the compiler
// cannot see that the replacement pairs new with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_dem_body.h"
#include "dem_bench_support.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int NUM_LUTS = 25000;
constexpr int INPUTS_PER_LUT = 4;
constexpr int NUM_HUBS = 32;
constexpr int NUM_QUERIES = 1000000;
constexpr int NUM_HOT_CONNECTIONS = 1000;
constexpr int NUM_RUNS = 7;

struct QUERY {
    int iconn;
    int sx, sy, dx, dy;
};

struct BENCH_STATE {
    DAX_DEM_BODY* body = nullptr;
    std::vector<KRB_ATOM_ITERM*> iterm_map;
    std::vector<QUERY> queries;
    std::vector<QUERY> hot_queries; // the same places, the first connections only
};

BENCH_STATE& state()
{
    static BENCH_STATE s;
    return s;
}

enum DEM_QUERY_BENCH_CASE { DEM_QUERY_ONE_THREAD, DEM_QUERY_ALL_CORES, DEM_QUERY_LOOKUPS, DEM_QUERY_HOT, DEM_QUERY_CASES };

// Seconds of every timed run of each case.
std::vector<double> g_runs[DEM_QUERY_CASES];
long long g_query_allocations = -1;

double median_of(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

void build_design()
{
    std::mt19937 random(4242);
    BENCH_STATE& s = state();
    KRB_ATOM_NETLIST* netlist = dem_bench_lut_netlist(NUM_LUTS, INPUTS_PER_LUT, NUM_HUBS, random, s.iterm_map);
    zof_create_fake_fitter_environment("KVS10", netlist);
    s.body = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(zof_get_fake_fitter_environment(), 0));
    s.body->enable_netlist_cache(s.iterm_map, true, nullptr);
    // Legal places for a LUT: LAB and MLAB tiles.
    std::vector<std::pair<int, int>> tiles;
    for (int x = 0; x < s.body->get_nx(); ++x)
        for (int y = 0; y < s.body->get_ny(); ++y)
            if (s.body->is_physically_legal(306, x, y, false, false)) tiles.emplace_back(x, y);
    std::uniform_int_distribution<std::size_t> tile(0, tiles.size() - 1);
    std::uniform_int_distribution<int> conn(0, static_cast<int>(s.iterm_map.size()) - 1);
    s.queries.resize(NUM_QUERIES);
    // The part's delta lookahead reaches every offset.
    for (QUERY& q : s.queries) {
        const auto [sx, sy] = tiles[tile(random)];
        const auto [dx, dy] = tiles[tile(random)];
        q = {conn(random), sx, sy, dx, dy};
    }
    s.hot_queries = s.queries;
    for (QUERY& q : s.hot_queries) q.iconn %= NUM_HOT_CONNECTIONS;
}

// The body is fetched once per loop, as the lookups' lookahead is.
float run_query(DAX_DEM* dem, const QUERY& q)
{
    DAX_DEM_DELAY d;
    dem->get_ic_delay_for_placer(&d, nullptr, q.iconn, q.sx, q.sy, q.sx, q.sy, 0, q.dx, q.dy, q.dx, q.dy, 1, 0, false);
    return d.max_rise;
}

// One untimed warm-up run of WORK, then one timed run per iteration.
template <typename WORK>
void run_case(benchmark::State& bench, DEM_QUERY_BENCH_CASE c, WORK work)
{
    work();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_runs[c].push_back(seconds);
        bench.SetIterationTime(seconds);
    }
}

float run_queries(const std::vector<QUERY>& queries)
{
    DAX_DEM* dem = state().body;
    float sum = 0;
    for (const QUERY& q : queries) sum += run_query(dem, q);
    return sum;
}

void BM_queries_one_thread(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_case(bench, DEM_QUERY_ONE_THREAD, [&] {
        const long long before = g_allocations.load();
        benchmark::DoNotOptimize(run_queries(s.queries));
        g_query_allocations = g_allocations.load() - before;
    });
}

void BM_queries_all_cores(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_case(bench, DEM_QUERY_ALL_CORES, [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, s.queries.size(), 4096),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              DAX_DEM* dem = s.body;
                              float sum = 0;
                              for (std::size_t i = r.begin(); i != r.end(); ++i) sum += run_query(dem, s.queries[i]);
                              benchmark::DoNotOptimize(sum);
                          });
    });
}

void BM_lookahead_lookups(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    const DAX_DEM_LOOKAHEAD* lookahead = s.body->get_lookahead();
    run_case(bench, DEM_QUERY_LOOKUPS, [&] {
        float sum = 0;
        for (const QUERY& q : s.queries) {
            const DAX_DEM_DELAY* d = lookahead->get_placer_delta_delay(q.sx, q.sy, q.dx, q.dy, 1);
            sum += d != nullptr ? d->max_rise : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_queries_hot_connections(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    run_case(bench, DEM_QUERY_HOT, [&] { benchmark::DoNotOptimize(run_queries(s.hot_queries)); });
}

BENCHMARK(BM_queries_one_thread)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_queries_all_cores)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookahead_lookups)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_queries_hot_connections)->Iterations(NUM_RUNS)->UseManualTime()->Unit(benchmark::kMillisecond);

// "median [fastest-slowest]" of a case's runs, in ns per query.
std::string per_query(DEM_QUERY_BENCH_CASE c)
{
    const std::vector<double>& runs = g_runs[c];
    char text[80];
    std::snprintf(text, sizeof text, "%.1f ns [%.1f-%.1f]", median_of(runs) / NUM_QUERIES * 1e9,
                  *std::min_element(runs.begin(), runs.end()) / NUM_QUERIES * 1e9,
                  *std::max_element(runs.begin(), runs.end()) / NUM_QUERIES * 1e9);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    build_design();
    benchmark::RunSpecifiedBenchmarks();
    const int cores = tbb::info::default_concurrency();
    const auto measured = [](DEM_QUERY_BENCH_CASE c) { return !g_runs[c].empty(); };
    std::printf("\n10^6 placer queries, %zu connections, %d cores (median [fastest-slowest])\n",
                state().iterm_map.size(), cores);
    if (measured(DEM_QUERY_ONE_THREAD)) {
        std::printf("%-36s %s\n", "per query, one thread", per_query(DEM_QUERY_ONE_THREAD).c_str());
        std::printf("%-36s %12.3f (target 0)\n", "allocations per query",
                    static_cast<double>(g_query_allocations) / NUM_QUERIES);
    }
    if (measured(DEM_QUERY_ALL_CORES))
        std::printf("%-36s %s\n", "per query, all cores (peer: 1 thr)", per_query(DEM_QUERY_ALL_CORES).c_str());
    if (measured(DEM_QUERY_ONE_THREAD) && measured(DEM_QUERY_ALL_CORES)) {
        const double speed_up = median_of(g_runs[DEM_QUERY_ONE_THREAD]) / median_of(g_runs[DEM_QUERY_ALL_CORES]);
        std::printf("%-36s %12.2f (efficiency %.0f %%, target 75 %%)\n", "speed-up over one thread", speed_up,
                    100.0 * speed_up / cores);
    }
    if (measured(DEM_QUERY_LOOKUPS)) {
        std::printf("%-36s %s\n", "per lookahead lookup", per_query(DEM_QUERY_LOOKUPS).c_str());
        const double lookup = median_of(g_runs[DEM_QUERY_LOOKUPS]);
        if (measured(DEM_QUERY_ONE_THREAD))
            std::printf("%-36s %12.2f (target 10 or less)\n", "query / lookup",
                        median_of(g_runs[DEM_QUERY_ONE_THREAD]) / lookup);
        if (measured(DEM_QUERY_HOT)) {
            std::printf("%-36s %s\n", "per query, 1 000 connections", per_query(DEM_QUERY_HOT).c_str());
            std::printf("%-36s %12.2f (both on hot caches)\n", "query / lookup, 1 000 connections",
                        median_of(g_runs[DEM_QUERY_HOT]) / lookup);
        }
    }
    benchmark::Shutdown();
    DAX_DEM::shutdown();
    zof_destroy_fake_fitter_environment();
    return 0;
}
