// What a result-cache hit costs against a miss, and how hits scale over
// threads. One pin of the test family (an edge source, a drive resistor, a
// package resistor and a 0.5 ns line into a load): a miss builds the netlist
// key (with both edges' measurements), simulates both edges (two operating
// points, two 3 ns transients) and stores the results; a hit builds the key,
// finds it and copies the results. Each miss uses a key never seen before.
// After the Google Benchmark runs, prints both per request and the ratio
// (aim: a hit at least 50 times cheaper), then hits per second on one thread
// and on every core, with the parallel efficiency (aim: at least 50 %). Each
// printed figure is the best of five runs (miss and hit runs taking turns):
// on a shared machine the others' load only ever slows a run down. Miss and hit costs are the calling
// thread's processor time, which time slices lost to other processes do not
// count.
#include "../test/zeb_fixture_simulation_interface.h"
#include "../test/zeb_test_pin.h"
#include "zeb_bench_support.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_parallel_utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct WORLD {
    ZEB_FIXTURE_FAMILY family;
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_MANAGER_BODY* body = nullptr;
    std::unique_ptr<ZEB_TEST_PIN> pin;
    ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
    std::atomic<int> fresh_keys{0};

    ZEB_SIMULATION_CACHE* cache() const { return body->get_simulation_cache(); }
    ZEB_FIXTURE_SIMULATION_INTERFACE* iface() const
    {
        return static_cast<ZEB_FIXTURE_SIMULATION_INTERFACE*>(cache()->get_simulation_interface());
    }
};

WORLD& world()
{
    static WORLD* w = nullptr;
    if (w != nullptr) return *w;
    w = new WORLD(); // kept for the whole run
    w->body = zeb_bench_korvel_body(ZEB_TEMPERATURE_85C);
    w->oracle = std::make_unique<PAK_ORACLE>();
    w->pin = std::make_unique<ZEB_TEST_PIN>(w->oracle.get());
    zeb_fixture_pin_settings(*w->pin, "dq0", 8);
    delete w->cache()->get_simulation_results(&w->setup, w->pin.get()); // the key every hit finds
    return *w;
}

// A miss: the same pin under a key nobody asked for yet.
void miss(WORLD& w)
{
    const int n = w.fresh_keys.fetch_add(1);
    ZEB_TEST_PIN pin(w.oracle.get());
    zeb_fixture_pin_settings(pin, "miss" + std::to_string(n), 8);
    w.iface()->key_suffix[pin.get_pin_name()] = " fresh" + std::to_string(n);
    delete w.cache()->get_simulation_results(&w.setup, &pin);
}

void hit(WORLD& w) { delete w.cache()->get_simulation_results(&w.setup, w.pin.get()); }

void BM_CacheMiss(benchmark::State& state)
{
    WORLD& w = world();
    for (auto _ : state) miss(w);
}

void BM_CacheHit(benchmark::State& state)
{
    WORLD& w = world();
    for (auto _ : state) hit(w);
}

constexpr int RUNS = 5;

double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Processor seconds per call of RUN over COUNT calls.
template <typename RUN>
double seconds_per_call(int count, RUN run)
{
    const double start = thread_seconds();
    for (int i = 0; i < count; ++i) run();
    return (thread_seconds() - start) / count;
}

// Hits per second with THREADS threads making PER_THREAD hits each, the
// best of RUNS runs. The threads start together and the clock runs from
// their start to the last one's end.
double hits_per_second(WORLD& w, unsigned threads, int per_thread)
{
    double best = 0;
    for (int r = 0; r < RUNS; ++r) {
        std::atomic<unsigned> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < per_thread; ++i) hit(w);
            });
        while (ready.load() < threads) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        go.store(true);
        for (std::thread& t : pool) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, threads * per_thread / seconds);
    }
    return best;
}

} // namespace

BENCHMARK(BM_CacheMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond)->ThreadPerCpu()->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    WORLD& w = world();
    // Miss and hit runs take turns, so that a change in the machine's load
    // reaches both; each keeps its best run.
    double miss_seconds = 0, hit_seconds = 0;
    for (int r = 0; r < RUNS; ++r) {
        const double m = seconds_per_call(40, [&] { miss(w); });
        const double h = seconds_per_call(2000, [&] { hit(w); });
        miss_seconds = r == 0 ? m : std::min(miss_seconds, m);
        hit_seconds = r == 0 ? h : std::min(hit_seconds, h);
    }
    std::printf("one pin, one corner: miss %.1f us, hit %.1f us, miss/hit %.1f (aim at least 50)\n",
                miss_seconds * 1e6, hit_seconds * 1e6, miss_seconds / hit_seconds);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double one = hits_per_second(w, 1, 4000);
    const double all = hits_per_second(w, cores, 4000);
    std::printf("hits per second: %.0f on 1 thread, %.0f on %u threads, efficiency %.0f %% (aim at least 50 %%)\n",
                one, all, cores, 100.0 * all / (one * cores));
    return 0;
}
