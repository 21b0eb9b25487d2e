// What a result-cache hit costs against a miss, and how hits scale over
// threads. One pin of the test family (an edge source, a drive resistor, a
// package resistor and a 0.5 ns line into a load): a miss builds the netlist
// key (with both edges' measurements), simulates both edges (two operating
// points, two 3 ns transients) and stores the results; a hit builds the key,
// finds it and copies the results. Each miss uses a key never seen before.
// After the Google Benchmark runs, prints both per request and the ratio
// (aim: a hit at least 50 times cheaper), then hits per second on one thread
// and on every core, with the parallel efficiency (aim: at least 50 %).
#include "../test/zeb_fixture_simulation_interface.h"
#include "../test/zeb_test_pin.h"
#include "zeb_bench_support.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_parallel_utils.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Seconds per call of RUN over COUNT calls.
template <typename RUN>
double seconds_per_call(int count, RUN run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

// Hits per second with THREADS threads making PER_THREAD hits each.
double hits_per_second(WORLD& w, unsigned threads, int per_thread)
{
    std::vector<std::thread> pool;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) hit(w);
        });
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return threads * per_thread / seconds;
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
    const double miss_seconds = seconds_per_call(20, [&] { miss(w); });
    const double hit_seconds = seconds_per_call(500, [&] { hit(w); });
    std::printf("one pin, one corner: miss %.1f us, hit %.1f us, miss/hit %.1f (aim at least 50)\n",
                miss_seconds * 1e6, hit_seconds * 1e6, miss_seconds / hit_seconds);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double one = hits_per_second(w, 1, 1000);
    const double all = hits_per_second(w, cores, 1000);
    std::printf("hits per second: %.0f on 1 thread, %.0f on %u threads, efficiency %.0f %% (aim at least 50 %%)\n",
                one, all, cores, 100.0 * all / (one * cores));
    return 0;
}
