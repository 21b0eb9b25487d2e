// A 10 ns transient of an output buffer (six pull-up and six pull-down legs
// switched by tanh gate edges), a five-section package and a board with two
// line segments, a series resistor and a terminated, capacitive receiver:
// about 30 nodes. The engine is timed with Google Benchmark; the same deck
// is then timed in ngspice (its own analysis time, and the wall time of the
// process) and the ratio printed.
//
// Then three ladders that stand for long on-chip and board nets: R-C
// ladders of 200 and 5,000 sections and an R-L-C ladder of 2,000 sections,
// each driven by a 50 ps ramp. Each circuit, the buffer too, is compared at
// equal accuracy: a reference run of ngspice (tight tolerances, a small
// largest step) gives the true waveform at the probed nodes (the ladder's
// middle and end; the buffer's pin and far end); our error is the
// largest distance of our waveform (read linearly between our points) from
// it; ngspice, at its default tolerances, is given a largest step that is
// halved until its error measured the same way is no larger than ours. The
// times of both at that point, each deck's error beside its time, and the
// ratio are printed.
#include "../test/werbo_spice_reference.h"

#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// ---- ladders at equal accuracy -------------------------------------------

struct LADDER {
    const char* name;
    int sections;
    bool inductive;
};

constexpr LADDER k_ladders[] = {{"rc_ladder_200", 200, false},
                                {"rlc_ladder_2000", 2000, true},
                                {"rc_ladder_5000", 5000, false}};
constexpr double k_ladder_end = 10e-9;

// 500 ohm and 5 pF in all (and 50 nH in an R-L-C ladder), split evenly.
std::unique_ptr<WERBO_WAVSIM_NETLIST> build_ladder(const LADDER& ladder)
{
    auto netlist = std::make_unique<WERBO_WAVSIM_NETLIST>(false);
    WERBO_WAVSIM_NETLIST& n = *netlist;
    WERBO_NODE* gnd = n.get_ground_node();
    n.create_ramp_source(n.get_node_by_name("in", true), gnd, 0.0, 1.0, 0.1e-9, 50e-12, "V1", 0);
    const double r = 500.0 / ladder.sections, c = 5e-12 / ladder.sections, l = 50e-9 / ladder.sections;
    WERBO_NODE* at = n.get_node_by_name("in", true);
    for (int k = 0; k < ladder.sections; ++k) {
        const bool last = k == ladder.sections - 1;
        WERBO_NODE* next = last ? n.get_node_by_name("far", true)
                                : (k == ladder.sections / 2 - 1 ? n.get_node_by_name("mid", true)
                                                                 : n.create_anonymous_node());
        if (ladder.inductive) {
            WERBO_NODE* between = n.create_anonymous_node();
            n.create_resistor(at, between, r, "", 0);
            n.create_inductor(between, next, l, "", 0);
        } else {
            n.create_resistor(at, next, r, "", 0);
        }
        n.create_capacitor(next, gnd, c, "", 0);
        at = next;
    }
    n.flush();
    return netlist;
}

struct WAVE {
    std::vector<double> time;
    std::map<std::string, std::vector<double>> v;

    double at(const std::string& node, double t) const
    {
        const std::vector<double>& values = v.at(node);
        if (t <= time.front()) return values.front();
        if (t >= time.back()) return values.back();
        const size_t hi = static_cast<size_t>(std::upper_bound(time.begin(), time.end(), t) - time.begin());
        const double f = (t - time[hi - 1]) / (time[hi] - time[hi - 1]);
        return values[hi - 1] + f * (values[hi] - values[hi - 1]);
    }
};

void BM_werbo_ladder(benchmark::State& state, const LADDER& ladder)
{
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist = build_ladder(ladder);
    WERBO_WAVSIM_SIMULATOR simulator;
    for (auto _ : state) {
        const t_werbo_error_code code =
            simulator.simulate(netlist.get(), nullptr, nullptr, k_ladder_end, true, 1e-3, 1.8, 0, false);
        if (code != WERBO_OK) state.SkipWithError(simulator.get_werbo_error_message());
    }
    state.counters["nodes"] = netlist->get_number_of_nodes();
    state.counters["steps"] = simulator.get_accepted_steps();
    state.counters["rejected"] = simulator.get_rejected_steps();
}

using PROBES = std::vector<std::string>;

// Largest distance of WAVE from the reference at the reference's points, in V.
double error_against(const WAVE& wave, const WERBO_SPICE_RUN& reference, const PROBES& probes)
{
    double worst = 0.0;
    for (const std::string& node : probes) {
        const std::vector<double>& truth = reference.voltages.at(node);
        for (size_t i = 0; i < reference.time.size(); ++i)
            worst = std::max(worst, std::fabs(wave.at(node, reference.time[i]) - truth[i]));
    }
    return worst;
}

WAVE wave_of(const WERBO_SPICE_RUN& run, const PROBES& probes)
{
    WAVE w;
    w.time = run.time;
    for (const std::string& node : probes) w.v[node] = run.voltages.at(node);
    return w;
}

// Our run with the probes traced: its waveform, and the median of 5 times.
WAVE run_ours(WERBO_WAVSIM_NETLIST& netlist, double end, const PROBES& probes, double& seconds, int& steps)
{
    WAVE w;
    std::vector<double> times;
    for (int k = 0; k < 5; ++k) {
        WERBO_WAVSIM_WAVEFORM_SET waveforms;
        for (const std::string& node : probes) waveforms.add_node_to_trace(netlist.get_node_by_name(node, true), node);
        WERBO_WAVSIM_SIMULATOR simulator;
        const auto start = std::chrono::steady_clock::now();
        const t_werbo_error_code code = simulator.simulate(&netlist, &waveforms, nullptr, end, true, 1e-3, 1.8, 0, false);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (code != WERBO_OK) {
            std::printf("  werbo: %s\n", simulator.get_werbo_error_message());
            std::exit(1);
        }
        steps = simulator.get_accepted_steps();
        if (k == 0) {
            for (size_t i = 0; i < probes.size(); ++i) {
                const auto& trace = waveforms.trace(static_cast<int>(i));
                if (w.time.empty() && trace.times) w.time = *trace.times;
                w.v[probes[i]] = trace.values;
            }
        }
    }
    seconds = median(times);
    return w;
}

// One row of the equal-accuracy table.
void compare_at_equal_accuracy(const char* name, WERBO_WAVSIM_NETLIST& netlist, double end, const PROBES& probes,
                               const std::string& folder)
{
    double ours_s = 0.0;
    int steps = 0;
    const WAVE ours = run_ours(netlist, end, probes, ours_s, steps);
    std::printf("%-16s %6d %10.3f", name, netlist.get_number_of_nodes(), 1e3 * ours_s);
    if (werbo_find_ngspice().empty()) {
        std::printf("   (ngspice not installed, no comparison)\n");
        return;
    }
    WERBO_SPICE_RUN reference;
    std::string error;
    if (!werbo_run_spice(netlist, end / 4000.0, end, probes, folder, reference, error, WERBO_SPICE_OPTIONS::REFERENCE)) {
        std::printf("   ngspice reference: %s\n", error.c_str());
        return;
    }
    const double our_error = error_against(ours, reference, probes);
    std::printf(" %9.4f %7d |", 1e3 * our_error, steps);
    // Halve ngspice's largest step from its default (a fiftieth of the run)
    // until it is as accurate as we are.
    double step = end / 50.0, peer_error = 0.0;
    WERBO_SPICE_RUN peer;
    bool matched = false;
    for (int halvings = 0; halvings < 14; ++halvings, step /= 2.0) {
        if (!werbo_run_spice(netlist, end / 1000.0, end, probes, folder, peer, error, WERBO_SPICE_OPTIONS::DEFAULTS,
                             step)) {
            std::printf(" ngspice: %s\n", error.c_str());
            return;
        }
        peer_error = error_against(wave_of(peer, probes), reference, probes);
        if (peer_error <= our_error) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        std::printf(" ngspice never reached our error (%.4f mV at a largest step of %g s)\n", 1e3 * peer_error, step);
        return;
    }
    // Five runs, or fewer when they take long (the finest decks run for a
    // minute).
    std::vector<double> analysis{peer.analysis_seconds};
    for (double spent = peer.analysis_seconds; analysis.size() < 5 && spent < 20.0; spent += peer.analysis_seconds) {
        if (!werbo_run_spice(netlist, end / 1000.0, end, probes, folder, peer, error, WERBO_SPICE_OPTIONS::DEFAULTS,
                             step))
            break;
        analysis.push_back(peer.analysis_seconds);
    }
    const double peer_s = median(analysis);
    std::printf(" %10.3f %9.4f %12.3g %7zu | %6.2f\n", 1e3 * peer_s, 1e3 * peer_error, step, analysis.size(),
                peer_s / ours_s);
}

void compare_at_equal_accuracy()
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("werbo_bench_accuracy_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::printf("\nat equal accuracy (error: largest distance from the ngspice reference at the probed nodes, mV)\n");
    std::printf("%-16s %6s %10s %9s %7s | %10s %9s %12s %7s | %6s\n", "circuit", "nodes", "werbo ms", "error", "steps",
                "ngspice ms", "error", "largest step", "runs", "ratio");
    {
        CIRCUIT c = build();
        compare_at_equal_accuracy("buffer_board", *c.netlist, k_end_time, {"pin", "far_end"}, folder);
    }
    for (const LADDER& ladder : k_ladders) {
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist = build_ladder(ladder);
        compare_at_equal_accuracy(ladder.name, *netlist, k_ladder_end, {"mid", "far"}, folder);
    }
    std::filesystem::remove_all(folder);
    std::printf("ratio = ngspice analysis time / werbo time, medians of the same run (above 1: werbo is faster)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    for (const LADDER& ladder : k_ladders)
        benchmark::RegisterBenchmark((std::string("BM_werbo_") + ladder.name).c_str(), BM_werbo_ladder, ladder)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compare_with_ngspice();
    compare_at_equal_accuracy();
    return 0;
}
