// Queued parallel simulations: N advanced-I/O-timing simulations of distinct
// pins of the fixture family (each a cache miss: two operating points and
// two 3 ns transients), queued and run as one job on every core against the
// same job on one thread. Prints both times and the parallel efficiency
// T1 / (cores x TN) (aim: at least 75 %), with the processor time each run
// took and the machine's load, which the wall times depend on.
#include "../test/zeb_fixture_simulation_interface.h"
#include "../test/zeb_test_pin.h"
#include "zeb_bench_support.h"
#include "kfm_put/put_processor_manager.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_parallel_tcl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

struct WORLD {
    ZEB_FIXTURE_FAMILY family;
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_MANAGER_BODY* body = nullptr;
    int next_key = 0;

    ZEB_FIXTURE_SIMULATION_INTERFACE* iface() const
    {
        return static_cast<ZEB_FIXTURE_SIMULATION_INTERFACE*>(body->get_simulation_cache()->get_simulation_interface());
    }
};

WORLD& world()
{
    static WORLD* w = nullptr;
    if (w != nullptr) return *w;
    w = new WORLD(); // kept for the whole run
    w->body = zeb_bench_korvel_body(ZEB_TEMPERATURE_85C);
    w->oracle = std::make_unique<PAK_ORACLE>();
    zeb_create_simulation_job_queue();
    return *w;
}

double process_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds to queue and run COUNT simulations of pins never seen before on
// THREADS threads; *cpu (may be null) gets the processor seconds of the run.
double run_queue(WORLD& w, int count, int threads, double* cpu = nullptr)
{
    PUT_PROCESSOR_MANAGER::initialize(threads);
    for (int i = 0; i < count; ++i) {
        ZEB_TEST_PIN pin(w.oracle.get());
        const std::string name = "p" + std::to_string(w.next_key++);
        zeb_fixture_pin_settings(pin, name, 8);
        w.iface()->key_suffix[name] = " " + name; // a key no run asked for yet
        auto* instruction = new ZEB_SIMULATION_INSTRUCTION;
        instruction->manager = w.body;
        instruction->pin = w.oracle->create_pak_pin(&pin);
        instruction->setup = ZEB_FACTORY::get_aiot_setup(false);
        zeb_queue_simulation_instruction(instruction);
    }
    const double cpu_start = process_seconds();
    const auto start = std::chrono::steady_clock::now();
    zeb_run_simulation_job();
    if (cpu != nullptr) *cpu = process_seconds() - cpu_start;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_QueuedMissesAllCores(benchmark::State& state)
{
    WORLD& w = world();
    for (auto _ : state) state.SetIterationTime(run_queue(w, static_cast<int>(state.range(0)), cores()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_QueuedMissesAllCores)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    WORLD& w = world();
    const int n = 50 * cores();
    double one_cpu = 0, all_cpu = 0;
    const double one = run_queue(w, n, 1, &one_cpu);
    const double all = run_queue(w, n, cores(), &all_cpu);
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("%d queued AIOT simulations of distinct pins (all cache misses): %.3f s on 1 thread, "
                "%.3f s on %d threads, efficiency T1/(cores x TN) %.0f %% (aim at least 75 %%)\n",
                n, one, all, cores(), 100.0 * one / (cores() * all));
    std::printf("processor time: %.3f s on 1 thread, %.3f s on %d threads; load average %.1f\n", one_cpu, all_cpu,
                cores(), load[0]);
    return 0;
}
