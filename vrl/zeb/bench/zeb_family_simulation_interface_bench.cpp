// What the Korvel simulation interface adds to the engine for one AIOT
// simulation of an LVDS-tile pin: the whole simulation through the
// interface (netlists, end times, operating points, transients with their
// measurements, harvest) against the engine alone running the same two
// operating points and transients on netlists built beforehand. Prints
// both per run and the overhead (aim: below 10 %). Then one calibration of
// a calibrated pin's termination codes (a netlist and an operating point
// per searched bit) against the engine's two transients of that pin (aim:
// no longer).
#include "../test/zeb_fixture_simulation_interface.h"
#include "../test/zeb_test_pin.h"
#include "zeb_bench_support.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_simulation_interface.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct WORLD {
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_MANAGER_BODY* body = nullptr;
    std::unique_ptr<ZEB_TEST_PIN> pin;
    // SSTL-15 with calibrated 50-ohm series termination on the first pad.
    std::unique_ptr<ZEB_TEST_PIN> calibrated;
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
    YUST_UTILITY::get_current_device()->get_die_info(); // pads learn their global ids from the die
    w->calibrated = std::make_unique<ZEB_TEST_PIN>(w->oracle.get());
    zeb_fixture_pin_settings(*w->calibrated, "dq1", DEV_CURRENT_STRENGTH_8MA);
    w->calibrated->set_io_standard(DEV_IO_STANDARD_SSTL_15);
    w->calibrated->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(22));
    w->calibrated->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
    w->calibrated->set_bit_settings({0x1F, 0x1F});
    w->calibrated->set_location_index(
        static_cast<unsigned>(w->oracle->get_pad_by_pad_id(0)->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
    {
        ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW window(w->iface());
        PAK_INT_PAIR codes{0, 0};
        w->iface()->auto_calibrate_oct(codes, &w->setup, w->calibrated.get());
        std::printf("calibrated codes of the SSTL-15 pin: (%d, %d)\n", codes.first, codes.second);
    }
    return *w;
}

double g_interface_seconds = 0.0;
double g_engine_seconds = 0.0;
double g_calibration_seconds = 0.0;
double g_transient_seconds = 0.0;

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

// The rise and fall netlists of a pin, built beforehand, with their end
// times and the operating-point voltage.
struct ENGINE_RUNS {
    ENGINE_RUNS(ZEB_SIMULATION_INTERFACE* iface, const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* pin)
        : simulator(iface->get_thread_simulator())
    {
        for (bool rise : {true, false}) {
            ZEB_SIMULATION_SETUP edge = setup;
            edge.is_rise(rise);
            netlists.emplace_back(iface->build_netlist(&edge, pin));
            ends.push_back(iface->get_simulation_end_time(&edge, pin, netlists.back().get()));
        }
        op = iface->get_op_point_voltage(pin);
    }
    int op_point(int i) { return simulator->run_op_point_analysis(netlists[i].get(), op, true); }
    int transient(int i) { return simulator->simulate(netlists[i].get(), nullptr, nullptr, ends[i], false, 1e-3, 3.3, 0, false); }

    WERBO_WAVSIM_SIMULATOR* simulator;
    std::vector<std::unique_ptr<WERBO_WAVSIM_NETLIST>> netlists;
    std::vector<double> ends;
    double op = 0.0;
};

void BM_EngineOperatingPointsAndTransients(benchmark::State& state)
{
    WORLD& w = world();
    ENGINE_RUNS runs(w.iface(), w.setup, w.pin.get());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i : {0, 1}) benchmark::DoNotOptimize(runs.op_point(i));
        for (int i : {0, 1}) benchmark::DoNotOptimize(runs.transient(i));
    }
    g_engine_seconds = per_iteration(state, start);
}

void BM_Calibration(benchmark::State& state)
{
    WORLD& w = world();
    ZEB_SIMULATION_INTERFACE* iface = w.iface();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW window(iface);
        PAK_INT_PAIR codes{0, 0};
        iface->auto_calibrate_oct(codes, &w.setup, w.calibrated.get());
        benchmark::DoNotOptimize(codes);
    }
    g_calibration_seconds = per_iteration(state, start);
}

// The engine's two transients of the calibrated pin, each after its
// operating point (which is not timed).
void BM_TwoTransientsOfTheCalibratedPin(benchmark::State& state)
{
    WORLD& w = world();
    ENGINE_RUNS runs(w.iface(), w.setup, w.calibrated.get());
    double seconds = 0.0;
    for (auto _ : state) {
        for (int i : {0, 1}) {
            benchmark::DoNotOptimize(runs.op_point(i));
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runs.transient(i));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    g_transient_seconds = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}

} // namespace

BENCHMARK(BM_AiotSimulationThroughTheInterface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOperatingPointsAndTransients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoTransientsOfTheCalibratedPin)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine_seconds > 0)
        std::printf("interface %.2f ms, engine %.2f ms, overhead %.1f %% (aim below 10 %%)\n",
                    g_interface_seconds * 1e3, g_engine_seconds * 1e3,
                    100.0 * (g_interface_seconds - g_engine_seconds) / g_engine_seconds);
    if (g_transient_seconds > 0)
        std::printf("calibration %.2f ms, the pin's two transients %.2f ms, ratio %.2f (aim at most 1)\n",
                    g_calibration_seconds * 1e3, g_transient_seconds * 1e3, g_calibration_seconds / g_transient_seconds);
    return 0;
}
