// Simulating routing elements of a large part: MDS20 scaled to a 100 x 100
// grid, 10^5 routing elements picked in shuffled order (wires of every kind
// with their fan-outs, block ports), each net simulated with its first
// driver and every load on it (the first ON, the rest OFF), a point at every
// loaded node, for a rising and a falling input. Our simulator runs on one
// core and on all cores; the peer is ngspice (default settings) on a sample
// of the same decks, one process per deck as a caller would run it. Prints
// the time per element of each and the ratio (peer time / our time; the aim
// is 20).
#include "../test/dspf_spice.h"
#include "../test/dspf_test_support.h"

#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_generator.h"
#include "vrl_vune/vune_model_data.h"

#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

// Used for both sides of the grid.
constexpr int DSPF_BENCH_GRID = 100;
// An upper limit: a part with fewer nodes is simulated whole.
constexpr std::size_t DSPF_BENCH_ELEMENTS = 100000;
// Each sampled element needs one ngspice run per transition, so 40 elements make 80 runs.
constexpr std::size_t DSPF_BENCH_PEER_SAMPLE = 40;

struct DSPF_BENCH_SETUP {
    std::unique_ptr<MOLP_DIE_INFO> die;
    DSPF_TEST_PART part;
    std::vector<std::uint32_t> gids;
};

// Builds the setup on the first call and returns the same object afterwards. If the generated part
// does not load, part.wrapper stays empty, and the caller has to test for that.
DSPF_BENCH_SETUP& dspf_bench_setup()
{
    static DSPF_BENCH_SETUP setup = [] {
        DSPF_BENCH_SETUP s;
        std::ifstream in(molp_description_path("MDS20"));
        const nlohmann::json base = nlohmann::json::parse(in);
        // The process id in the name keeps two benchmarks running at once from overwriting each
        // other's file.
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("dspf_bench_" + std::to_string(::getpid()) + ".molp.json");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is loaded.
        std::ofstream(file) << molp_generate_description(base, "MDS20_BENCH", DSPF_BENCH_GRID, DSPF_BENCH_GRID, 1).dump(1);
        s.die = std::make_unique<MOLP_DIE_INFO>("MDS20_BENCH");
        const bool loaded = s.die->load(MOLP_DIE_DATA_ROUTE, file.string());
        // Removed before the result is looked at, so a failed load leaves no file behind either.
        std::filesystem::remove(file);
        if (!loaded) return s;
        s.part.part = "MDS20";
        s.part.timing_model = 7;
        s.part.engine = std::make_unique<VUNE_ENGINE>();
        s.part.engine->alloc_and_load_data("MDS20", 0, 7, 0);
        // Filled in index order, so names[i] belongs to switch model i. The wire data and the
        // wrapper both get this same list.
        std::vector<std::string> names;
        for (int i = 0; i < s.part.engine->get_num_switch_models(); ++i) {
            names.push_back(s.part.engine->get_switch_model_name(static_cast<short>(i)));
        }
        // The wire data is that of the shipped MDS20; only the routing graph comes from the scaled
        // description.
        auto data = std::make_shared<const DSPF_WIRE_DATA>(DSPF_WIRE_DATA::read(
            DEV_JSON_DOCUMENT::read_file(molp_description_path("MDS20", ".dspf.json")), names));
        s.part.route = s.die->get_route_info();
        s.part.wrapper = std::make_shared<DSPF_WRAPPER>(s.part.route, data, names, "100c");
        for (std::uint32_t node = 0; node < s.part.route->get_node_count(); ++node) s.gids.push_back(molp_router_gid(node));
        // Shuffled before the list is cut, so the elements kept are drawn from the whole part and
        // not from its first nodes. The fixed seed makes the choice repeatable.
        std::shuffle(s.gids.begin(), s.gids.end(), std::mt19937(12345));
        if (s.gids.size() > DSPF_BENCH_ELEMENTS) s.gids.resize(DSPF_BENCH_ELEMENTS);
        return s;
    }();
    return setup;
}

// One element, both transitions; the circuit and waveforms are the
// thread's own. Returns false when a run did not finish.
bool dspf_bench_simulate(const DSPF_TEST_PART& p, std::uint32_t gid, VUNE_CIRCUIT& circuit,
                         std::vector<VUNE_WAVEFORM>& records, const VUNE_WAVEFORM* inputs, std::vector<int>* nodes_out)
{
    const DSPF_NET net = p.wrapper->get_dspf_net(gid);
    dspf_test_fill_circuit(p, net, circuit);
    std::vector<int> nodes;
    for (int i = 0; i < circuit.get_num_loads(); ++i) {
        VUNE_LOAD& load = circuit.get_load(i);
        load.set_mode(i == 0 ? VUNE_DRIVER_MODE_ON : VUNE_DRIVER_MODE_OFF);
        // Loads that share a node get one measuring point between them.
        if (std::find(nodes.begin(), nodes.end(), load.get_circuit_node()) == nodes.end()) nodes.push_back(load.get_circuit_node());
    }
    // A net without loads is measured at its last node, so that there is at least one point.
    if (nodes.empty()) nodes.push_back(net.get_num_nodes() - 1);
    // The size is settled before the addresses of the entries are handed out below, as a later
    // growth could move them. It never shrinks, so the waveforms are reused from one element to
    // the next.
    records.resize(std::max(records.size(), nodes.size()));
    // The circuit is reused too, and would otherwise still hold the points of the previous
    // element.
    circuit.clear_measuring_points();
    for (std::size_t k = 0; k < nodes.size(); ++k) circuit.add_measuring_point(nodes[k], &records[k], true);
    bool ok = true;
    for (int t = 0; t < 2; ++t) {
        // Built again for each input, since the netlist depends on the direction of the
        // transition.
        p.engine->build_circuit_netlist(circuit, inputs[t].get_transition());
        // The simulation stands on the left of &&, so the second transition runs and is timed even
        // if the first did not finish.
        ok = p.engine->simulate(0.1, circuit, inputs[t], nullptr, -1.0) && ok;
    }
    if (nodes_out) *nodes_out = nodes;
    return ok;
}

// Times the same elements on one core, then on all cores, then ngspice on a sample, and reports
// averages per element with both transitions included.
void simulate_routing_elements(benchmark::State& state)
{
    DSPF_BENCH_SETUP& s = dspf_bench_setup();
    if (!s.part.wrapper) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    const DSPF_TEST_PART& p = s.part;
    const double supply = p.engine->get_vdd_from_model();
    // Index 0 rises and index 1 falls; the loops over t, here and in dspf_bench_simulate, rely on
    // there being two.
    VUNE_WAVEFORM inputs[2];
    inputs[0].set_exponential_waveform(supply, 60e-12, VUNE_TRANSITION_RISING, 0.2, 0.8);
    inputs[1].set_exponential_waveform(supply, 60e-12, VUNE_TRANSITION_FALLING, 0.2, 0.8);
    const std::size_t n = s.gids.size();
    double one_core = 0.0, all_cores = 0.0, peer_wall = 0.0, peer_analysis = 0.0;
    std::size_t failed = 0, peer_runs = 0;
    for (auto _ : state) {
        // One core.
        auto start = std::chrono::steady_clock::now();
        {
            // Made inside the timed block, so creating and releasing the circuit and waveforms
            // counts, as it does in the run on all cores.
            VUNE_CIRCUIT circuit(p.engine.get());
            std::vector<VUNE_WAVEFORM> records;
            for (std::uint32_t gid : s.gids) failed += dspf_bench_simulate(p, gid, circuit, records, inputs, nullptr) ? 0 : 1;
        }
        one_core = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // All cores.
        start = std::chrono::steady_clock::now();
        {
            // Each thread gets its own circuit, built from the engine pointer at its first
            // local(); the engine itself is shared by the threads.
            tbb::enumerable_thread_specific<VUNE_CIRCUIT> circuits(p.engine.get());
            tbb::enumerable_thread_specific<std::vector<VUNE_WAVEFORM>> records;
            tbb::parallel_for(std::size_t(0), n, [&](std::size_t i) {
                // The result is not used here: "unfinished" is counted in the one-core pass, which
                // runs the same elements and needs no shared counter.
                dspf_bench_simulate(p, s.gids[i], circuits.local(), records.local(), inputs, nullptr);
            });
        }
        all_cores = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The peer on a sample of the same decks, both transitions.
        VUNE_CIRCUIT circuit(p.engine.get());
        std::vector<VUNE_WAVEFORM> records;
        for (std::size_t k = 0; k < DSPF_BENCH_PEER_SAMPLE && k < n; ++k) {
            // Spreads the sample evenly over the list: with 100000 elements the step is 2500,
            // giving the indices 0, 2500 up to 97500.
            const std::uint32_t gid = s.gids[k * (n / DSPF_BENCH_PEER_SAMPLE)];
            std::vector<int> nodes;
            // Run to fill the circuit and the node list for the decks; its time goes into none of
            // the sums.
            dspf_bench_simulate(p, gid, circuit, records, inputs, &nodes);
            for (int t = 0; t < 2; ++t) {
                // The run above left the netlist of the falling input, so it is built again for
                // each transition before the deck is taken from it.
                p.engine->build_circuit_netlist(circuit, inputs[t].get_transition());
                DSPF_SPICE_CIRCUIT deck = dspf_spice_circuit_of(*p.engine, circuit, inputs[t], true);
                deck.reference = false;
                DSPF_SPICE_TRACE trace;
                std::string error;
                // A failed ngspice run ends the benchmark at once, before any counter is set.
                if (!dspf_run_spice(deck, 3e-9, nodes, trace, error)) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                // Wall time includes starting the process, analysis time does not; the two ratios
                // below rest on these two sums.
                peer_wall += trace.wall_seconds;
                peer_analysis += trace.analysis_seconds;
            }
            // Counted once after both transitions, so the peer's average covers the same work per
            // element as ours.
            ++peer_runs;
        }
    }
    const double ours = one_core / static_cast<double>(n);
    const double ours_all = all_cores / static_cast<double>(n);
    const double peer = peer_wall / static_cast<double>(peer_runs);
    const double peer_solver = peer_analysis / static_cast<double>(peer_runs);
    state.counters["elements"] = static_cast<double>(n);
    state.counters["unfinished"] = static_cast<double>(failed);
    state.counters["ours_us_1core"] = ours * 1e6;
    state.counters["ours_us_all"] = ours_all * 1e6;
    state.counters["peer_us"] = peer * 1e6;
    state.counters["peer_solver_us"] = peer_solver * 1e6;
    // Above 1 means that ours is faster: 2000 us for the peer against 100 us for ours gives 20.
    state.counters["ratio_1core"] = peer / ours;
    state.counters["ratio_solver_1core"] = peer_solver / ours;
    std::printf("%zu routing elements of a %d x %d part, both transitions, %u threads\n", n, DSPF_BENCH_GRID,
                DSPF_BENCH_GRID, std::thread::hardware_concurrency());
    std::printf("ours, one core: %.1f us per element; all cores: %.1f us per element\n", ours * 1e6, ours_all * 1e6);
    std::printf("ngspice, %zu elements: %.1f us per element (process included), %.1f us of its own analysis\n",
                peer_runs, peer * 1e6, peer_solver * 1e6);
    std::printf("ratio (peer / ours, one core): %.1f; against its analysis time alone: %.1f\n", peer / ours,
                peer_solver / ours);
}

// One iteration is already a pass over all elements. The time the library reports spans all three
// runs, ngspice included, so the figures to compare are the counters.
BENCHMARK(simulate_routing_elements)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
