// Placer queries of the delay estimation model on KVS10 with a generated
// design of 25 000 LUTs with four inputs each (10^5 connections): each input
// is driven by a LUT anywhere in the design, one in four by one of 32 hubs of
// about 800 fan-outs each. Measured: 10^6 placer queries at random legal
// places (shuffled connections, breakdown off; local, then delta lookahead), on one
// thread and on all cores, with the allocations made while they run; and
// 10^6 bare lookahead lookups of the same places. The summary prints the
// times per query, the all-core speed-up and efficiency (the peer is the one
// thread of the same run), allocations per query and the cost of a query in
// lookahead lookups.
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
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

struct QUERY {
    int iconn;
    int sx, sy, dx, dy;
};

struct BENCH_STATE {
    DAX_DEM_BODY* body = nullptr;
    std::vector<KRB_ATOM_ITERM*> iterm_map;
    std::vector<QUERY> queries;
};

BENCH_STATE& state()
{
    static BENCH_STATE s;
    return s;
}

// 0 one thread, 1 all cores, 2 lookups
double g_best[3] = {0, 0, 0};
long long g_query_allocations = -1;

void keep_fastest(int slot, std::chrono::steady_clock::time_point start) { dem_bench_keep_fastest(g_best[slot], start); }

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
}

float run_query(const QUERY& q)
{
    DAX_DEM_DELAY d;
    state().body->get_ic_delay_for_placer(&d, nullptr, q.iconn, q.sx, q.sy, q.sx, q.sy, 0, q.dx, q.dy, q.dx, q.dy, 1,
                                          0, false);
    return d.max_rise;
}

void BM_queries_one_thread(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    for (auto _ : bench) {
        const long long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        float sum = 0;
        for (const QUERY& q : s.queries) sum += run_query(q);
        benchmark::DoNotOptimize(sum);
        keep_fastest(0, start);
        g_query_allocations = g_allocations.load() - before;
    }
}

void BM_queries_all_cores(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, s.queries.size(), 4096),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              float sum = 0;
                              for (std::size_t i = r.begin(); i != r.end(); ++i) sum += run_query(s.queries[i]);
                              benchmark::DoNotOptimize(sum);
                          });
        keep_fastest(1, start);
    }
}

void BM_lookahead_lookups(benchmark::State& bench)
{
    BENCH_STATE& s = state();
    const DAX_DEM_LOOKAHEAD* lookahead = s.body->get_lookahead();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        float sum = 0;
        for (const QUERY& q : s.queries) {
            const DAX_DEM_DELAY* d = lookahead->get_placer_delta_delay(q.sx, q.sy, q.dx, q.dy, 1);
            sum += d != nullptr ? d->max_rise : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
        keep_fastest(2, start);
    }
}

BENCHMARK(BM_queries_one_thread)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_queries_all_cores)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookahead_lookups)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    build_design();
    benchmark::RunSpecifiedBenchmarks();
    const int cores = tbb::info::default_concurrency();
    const double one = g_best[0];
    const double all = g_best[1];
    const double lookup = g_best[2];
    std::printf("\n10^6 placer queries, %zu connections, %d cores\n", state().iterm_map.size(), cores);
    std::printf("%-34s %12.1f ns\n", "per query, one thread", one / NUM_QUERIES * 1e9);
    std::printf("%-34s %12.1f ns\n", "per query, all cores (peer: 1 thr)", all / NUM_QUERIES * 1e9);
    std::printf("%-34s %12.2f (efficiency %.0f %%, target 75 %%)\n", "speed-up over one thread", one / all,
                100.0 * one / all / cores);
    std::printf("%-34s %12.3f (target 0)\n", "allocations per query",
                static_cast<double>(g_query_allocations) / NUM_QUERIES);
    std::printf("%-34s %12.1f ns\n", "per lookahead lookup", lookup / NUM_QUERIES * 1e9);
    std::printf("%-34s %12.2f (target 10 or less)\n", "query / lookup", one / lookup);
    benchmark::Shutdown();
    DAX_DEM::shutdown();
    zof_destroy_fake_fitter_environment();
    return 0;
}
