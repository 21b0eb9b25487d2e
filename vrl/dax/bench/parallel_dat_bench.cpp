// The delay-annotation work graph on 100 000 synthetic objects: 50 000
// routing objects and 50 000 cell objects, each cell reading the fan-outs
// of two routing objects (routing-to-cell edges), each object a fixed CPU
// load of about 5 us. Runs serially and on all cores and prints both times
// with the parallel efficiency serial / (cores x parallel); the target is
// 75 % or more on an otherwise idle machine. Also times the DAG-based
// dependency build with slew edges (cells driving later routing objects),
// on objects without load, against the plain routing-to-cell build.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_parallel_dat.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int NUM_ROUTING = 50000;
constexpr int NUM_CELLS = 50000;
constexpr int LOAD_ITERATIONS = 4000;
constexpr DAX_PARALLEL_WORK_OBJECT::KEY SLEW_KEYS = 1u << 20;

class SYNTHETIC : public DAX_PARALLEL_WORK_OBJECT {
public:
    SYNTHETIC(int index, bool routing, int load) : m_index(index), m_routing(routing), m_load(load) {}
    void run() override
    {
        std::uint64_t x = 88172645463325252ull + std::uint64_t(m_index);
        for (int i = 0; i < m_load; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        benchmark::DoNotOptimize(x);
    }
    int get_bucket() const override { return m_routing ? 1 : 0; }
    std::string get_name() const override { return (m_routing ? "re" : "bcm") + std::to_string(m_index); }
    // Routing object r produces key r; cell c reads keys c and c + 1.
    void get_outputs(KEYS& keys) const override
    {
        keys.clear();
        if (m_routing) keys.push_back(KEY(m_index));
    }
    void get_inputs(KEYS& keys) const override
    {
        keys.clear();
        if (!m_routing) keys = {KEY(m_index), KEY((m_index + 1) % NUM_ROUTING)};
    }
    // Cell c drives routing object c + 2 (a slew edge that closes no cycle)
    // and c + 1 (one that would, and is dropped).
    void get_slew_outputs(KEYS& keys) const override
    {
        keys.clear();
        if (!m_routing) keys.push_back(SLEW_KEYS + KEY(m_index));
    }
    void get_slew_inputs(KEYS& keys) const override
    {
        keys.clear();
        if (m_routing && m_index >= 2) keys.push_back(SLEW_KEYS + KEY(m_index - 2));
        if (m_routing && m_index >= 1) keys.push_back(SLEW_KEYS + KEY(m_index - 1));
    }

private:
    int m_index;
    bool m_routing;
    int m_load;
};

std::vector<DAX_PARALLEL_WORK_OBJECT*> make_work(int load)
{
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
    work.reserve(NUM_ROUTING + NUM_CELLS);
    // Cells and routing objects interleaved, keys read in another order than written.
    for (int i = 0; i < NUM_CELLS; ++i) {
        work.push_back(new SYNTHETIC(i, false, load));
        work.push_back(new SYNTHETIC(NUM_ROUTING - 1 - i, true, load));
    }
    return work;
}

void configure(bool dag)
{
    cfg_reset_for_test();
    if (dag) cfg_set_on("dax_enable_dag_slew_propagation");
    dax_parallel_dat_reload_switches_for_test();
}

double run_seconds(bool serial, bool dag, int load)
{
    configure(dag);
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work = make_work(load);
    DAX_PARALLEL_DAT_PROGRESS progress;
    progress.m_serial = serial;
    const auto start = std::chrono::steady_clock::now();
    dax_run_parallel_dat(progress, work);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Serial(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(run_seconds(true, false, LOAD_ITERATIONS));
}

void BM_AllCores(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(run_seconds(false, false, LOAD_ITERATIONS));
}

void BM_DependenciesRoutingToCell(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(run_seconds(true, false, 0));
}

void BM_DependenciesDagWithSlewEdges(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(run_seconds(true, true, 0));
}

} // namespace

BENCHMARK(BM_Serial)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllCores)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DependenciesRoutingToCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DependenciesDagWithSlewEdges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int cores = oneapi::tbb::info::default_concurrency();
    const double serial = run_seconds(true, false, LOAD_ITERATIONS);
    const double parallel = run_seconds(false, false, LOAD_ITERATIONS);
    const double plain = run_seconds(true, false, 0);
    const double dag = run_seconds(true, true, 0);
    std::cout << NUM_ROUTING + NUM_CELLS << " objects (" << NUM_ROUTING << " routing, " << NUM_CELLS
              << " cell): serial " << serial << " s, " << cores << " cores " << parallel << " s, efficiency "
              << 100.0 * serial / (cores * parallel) << " % (target 75 %)\n"
              << "dependency build and empty run: routing-to-cell " << plain * 1e3 << " ms, DAG with slew edges "
              << dag * 1e3 << " ms\n";
    cfg_reset_for_test();
    dax_parallel_dat_reload_switches_for_test();
    return 0;
}
