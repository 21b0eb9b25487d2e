// A 10 ns transient of an output buffer (six pull-up and six pull-down legs
// switched by tanh gate edges), a five-section package and a board with two
// line segments, a series resistor and a terminated, capacitive receiver:
// about 30 nodes. The engine is timed with Google Benchmark; the same deck
// is then timed in ngspice (its own analysis time, and the wall time of the
// process) and the ratio printed.
#include "../test/werbo_spice_reference.h"

#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "h/veltrim_source_dir.h"

namespace {

constexpr double k_end_time = 10e-9;

struct CIRCUIT {
    std::unique_ptr<WERBO_WAVSIM_LIBRARY, void (*)(WERBO_WAVSIM_LIBRARY*)> library{nullptr,
                                                                                  werbo_wavsim_delete_library};
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist;
};

CIRCUIT build()
{
    CIRCUIT c;
    c.library.reset(werbo_wavsim_load_library_from_ascii(
        veltrim_source_dir() + "/platform/data/werbo/werbo_buffers.wlb", nullptr, false, false));
    if (!c.library) {
        std::fprintf(stderr, "cannot load the buffer library\n");
        std::exit(1);
    }
    c.netlist = std::make_unique<WERBO_WAVSIM_NETLIST>(false);
    WERBO_WAVSIM_NETLIST& n = *c.netlist;
    auto node = [&](const std::string& name) { return n.get_node_by_name(name, true); };
    WERBO_NODE* gnd = n.get_ground_node();
    n.create_dc_source(node("vccn"), gnd, 1.8, "", 0);
    n.create_dc_source(node("vccpd"), gnd, 1.8, "", 0);
    n.create_dc_source(node("mbuf.vbias"), gnd, 0.9, "", 0);
    const char* legs[6] = {"p0", "p1", "p2", "p3", "p4a", "p4b"};
    std::vector<WERBO_NODE*> ports;
    for (int k = 0; k < 6; ++k) {
        WERBO_NODE* g = node(std::string("mbuf.") + legs[k] + "_g");
        n.create_tanh_source(g, gnd, 0.9, 1.2e10, 1e-9 + 15e-12 * k, 0.9, "", 0);
        ports.insert(ports.end(), {g, node("vccpd"), node("vccpd"), gnd});
    }
    for (int k = 0; k < 6; ++k) {
        WERBO_NODE* g = node("mbuf.n" + std::to_string(k) + "n");
        n.create_tanh_source(g, gnd, 0.9, 1.2e10, 0.95e-9 + 15e-12 * k, 0.9, "", 0);
        ports.push_back(g);
    }
    ports.insert(ports.end(), {node("mbuf.vbias"), node("vccn"), node("vccpd"), gnd, node("pad")});
    const std::vector<double> model = {1.0};
    n.create_subcircuit_instance(c.library->get_sub_circuit("single_ended_3vio"),
                                 c.library->get_entry("single_ended_3vio_data"), ports, "mbuf", false, false, &model,
                                 0);
    // Five R-L-C package sections from pad to pin.
    WERBO_NODE* at = node("pad");
    for (int k = 0; k < 5; ++k) {
        WERBO_NODE* mid = n.create_anonymous_node();
        WERBO_NODE* next = k == 4 ? node("pin") : n.create_anonymous_node();
        n.create_resistor(at, mid, 0.063, "", 0);
        n.create_inductor(mid, next, 0.27e-9, "", 0);
        n.create_capacitor(next, gnd, 0.126e-12, "", 0);
        if (k < 4) n.create_resistor(next, gnd, 1e12, "", 0);
        at = next;
    }
    n.create_resistor(node("pad"), gnd, 1e12, "", 0);
    // Board: near line, series resistor, far line, termination and receiver.
    n.create_nonlumped_tline(node("pin"), node("board_1"), gnd, 1.2e-10, 3e-7, 0.05, "", 1);
    n.create_resistor(node("board_1"), node("board_2"), 22.0, "", 1);
    n.create_nonlumped_tline(node("board_2"), node("far_end"), gnd, 1.2e-10, 3e-7, 0.1, "", 1);
    n.create_dc_source(node("vtt"), gnd, 0.9, "", 1);
    n.create_resistor(node("vtt"), node("far_end"), 100.0, "", 1);
    n.create_capacitor(node("far_end"), gnd, 3e-12, "", 1);
    n.flush();
    return c;
}

void BM_werbo_buffer_package_board_10ns(benchmark::State& state)
{
    CIRCUIT c = build();
    WERBO_WAVSIM_SIMULATOR simulator;
    for (auto _ : state) {
        const t_werbo_error_code code =
            simulator.simulate(c.netlist.get(), nullptr, nullptr, k_end_time, true, 1e-3, 1.8, 0, false);
        if (code != WERBO_OK) state.SkipWithError(simulator.get_werbo_error_message());
    }
    state.counters["nodes"] = c.netlist->get_number_of_nodes();
    state.counters["elements"] = c.netlist->get_number_of_elements();
    state.counters["steps"] = simulator.get_accepted_steps();
    state.counters["rejected"] = simulator.get_rejected_steps();
}
BENCHMARK(BM_werbo_buffer_package_board_10ns)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void compare_with_ngspice()
{
    CIRCUIT c = build();
    WERBO_WAVSIM_SIMULATOR simulator;
    std::vector<double> ours;
    for (int k = 0; k < 21; ++k) {
        const auto start = std::chrono::steady_clock::now();
        simulator.simulate(c.netlist.get(), nullptr, nullptr, k_end_time, true, 1e-3, 1.8, 0, false);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("\nbuffer + package + board, %d nodes, %d elements, 10 ns transient\n",
                c.netlist->get_number_of_nodes(), c.netlist->get_number_of_elements());
    std::printf("  werbo:   %8.3f ms (%d steps, %d rejected)\n", 1e3 * median(ours), simulator.get_accepted_steps(),
                simulator.get_rejected_steps());
    if (werbo_find_ngspice().empty()) {
        std::printf("  ngspice: not installed, no comparison\n");
        return;
    }
    const std::string folder = (std::filesystem::temp_directory_path() / "werbo_bench_ngspice").string();
    std::filesystem::create_directories(folder);
    std::vector<double> analysis, wall;
    for (int k = 0; k < 5; ++k) {
        WERBO_SPICE_RUN run;
        std::string error;
        if (!werbo_run_spice(*c.netlist, 10e-12, k_end_time, {"far_end"}, folder, run, error,
                             WERBO_SPICE_OPTIONS::DEFAULTS)) {
            std::printf("  ngspice: %s\n", error.c_str());
            return;
        }
        analysis.push_back(run.analysis_seconds);
        wall.push_back(run.seconds);
    }
    std::filesystem::remove_all(folder);
    std::printf("  ngspice: %8.3f ms analysis, %8.3f ms wall with start-up\n", 1e3 * median(analysis),
                1e3 * median(wall));
    if (median(analysis) > 0.0)
        std::printf("  ratio werbo / ngspice analysis: %.2f\n", median(ours) / median(analysis));
    std::printf("  ratio werbo / ngspice wall:     %.2f\n", median(ours) / median(wall));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compare_with_ngspice();
    return 0;
}
