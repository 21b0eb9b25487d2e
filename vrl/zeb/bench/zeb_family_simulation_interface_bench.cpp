// What the Korvel simulation interface adds to the engine for one AIOT
// simulation of an LVDS-tile pin: the whole simulation through the
// interface (netlists, end times, operating points, transients with their
// measurements, harvest) against the engine alone running the same two
// operating points and transients on netlists built beforehand. Prints
// both per run and the overhead (aim: below 10 %).
#include "../test/zeb_fixture_simulation_interface.h"
#include "../test/zeb_test_pin.h"
#include "zeb_bench_support.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_simulation_interface.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

struct WORLD {
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_MANAGER_BODY* body = nullptr;
    std::unique_ptr<ZEB_TEST_PIN> pin;
    ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);

    ZEB_SIMULATION_INTERFACE* iface() const { return body->get_simulation_cache()->get_simulation_interface(); }
};

WORLD& world()
{
    static WORLD* w = nullptr;
    if (w != nullptr) return *w;
    w = new WORLD(); // kept for the whole run
    w->body = zeb_bench_korvel_body(ZEB_TEMPERATURE_25C);
    w->oracle = std::make_unique<PAK_ORACLE>();
    w->pin = std::make_unique<ZEB_TEST_PIN>(w->oracle.get());
    zeb_fixture_pin_settings(*w->pin, "dq0", DEV_CURRENT_STRENGTH_8MA);
    w->pin->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
    w->pin->set_bit_settings({0x1F, 0x1F});
    delete w->iface()->simulate(&w->setup, w->pin.get()); // models loaded
    return *w;
}

double g_interface_seconds = 0.0;
double g_engine_seconds = 0.0;

double per_iteration(const benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
}

void BM_AiotSimulationThroughTheInterface(benchmark::State& state)
{
    WORLD& w = world();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(w.iface()->simulate(&w.setup, w.pin.get()));
        benchmark::DoNotOptimize(results->get_simulation_success());
    }
    g_interface_seconds = per_iteration(state, start);
}

void BM_EngineOperatingPointsAndTransients(benchmark::State& state)
{
    WORLD& w = world();
    ZEB_SIMULATION_INTERFACE* iface = w.iface();
    ZEB_SIMULATION_SETUP rise = w.setup, fall = w.setup;
    rise.is_rise(true);
    fall.is_rise(false);
    std::unique_ptr<WERBO_WAVSIM_NETLIST> net_r(iface->build_netlist(&rise, w.pin.get()));
    std::unique_ptr<WERBO_WAVSIM_NETLIST> net_f(iface->build_netlist(&fall, w.pin.get()));
    const double end_r = iface->get_simulation_end_time(&rise, w.pin.get(), net_r.get());
    const double end_f = iface->get_simulation_end_time(&fall, w.pin.get(), net_f.get());
    const double op = iface->get_op_point_voltage(w.pin.get());
    WERBO_WAVSIM_SIMULATOR* simulator = iface->get_thread_simulator();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(simulator->run_op_point_analysis(net_r.get(), op, true));
        benchmark::DoNotOptimize(simulator->run_op_point_analysis(net_f.get(), op, true));
        benchmark::DoNotOptimize(simulator->simulate(net_r.get(), nullptr, nullptr, end_r, false, 1e-3, 3.3, 0, false));
        benchmark::DoNotOptimize(simulator->simulate(net_f.get(), nullptr, nullptr, end_f, false, 1e-3, 3.3, 0, false));
    }
    g_engine_seconds = per_iteration(state, start);
}

} // namespace

BENCHMARK(BM_AiotSimulationThroughTheInterface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOperatingPointsAndTransients)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine_seconds > 0)
        std::printf("interface %.2f ms, engine %.2f ms, overhead %.1f %% (aim below 10 %%)\n",
                    g_interface_seconds * 1e3, g_engine_seconds * 1e3,
                    100.0 * (g_interface_seconds - g_engine_seconds) / g_engine_seconds);
    return 0;
}
