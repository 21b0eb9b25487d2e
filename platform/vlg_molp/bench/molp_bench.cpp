// Loading a part with about 10^6 routing elements: the small KVS10
// description scaled to a 100 x 100 grid with enough tile wires to reach the
// target, written once, and the large parts KVS160 and MDS200 as shipped.
// Reports the load time, the memory the loaded die
// takes per routing element (resident memory after the load less before it,
// with freed heap memory handed back first) and the process's peak memory,
// and beside it the peer: the same graph as a bidirectional CSR with 32-bit
// ids (fan-out and fan-in offsets per element, one id per edge and
// direction), with the ratio of the two (at most 100 bytes per element is
// the target).
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_route_info.h"
#include "../test/molp_test_support.h"

#include <oneapi/tbb/global_control.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int GRID = 100;
constexpr double TARGET_ELEMENTS = 1.0e6;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return 0;
}

nlohmann::json base_description()
{
    std::ifstream in(molp_description_path("KVS10"));
    return nlohmann::json::parse(in);
}

std::string write_description(const nlohmann::json& description)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("molp_bench_" + std::to_string(::getpid()) + ".molp.json");
    std::ofstream(file) << description.dump(1);
    return file.string();
}

// Tile wires per tile that bring the grid to the target: the port elements
// of the blocks are fixed by the grid, the wires make up the rest.
int wires_per_tile_for_target(const nlohmann::json& base)
{
    const std::string file = write_description(molp_generate_description(base, "KVS10_BENCH", GRID, GRID, 1));
    MOLP_DIE_INFO die("KVS10_BENCH");
    if (!die.load(MOLP_DIE_DATA_PLACE, file)) return 1;
    const MOLP_PLACE_INFO* place = die.get_place_info();
    double ports = 0.0;
    for (std::size_t b = 0; b < place->get_num_blocks(); ++b) {
        ports += place->get_place_block(static_cast<MOLP_GID>(b))->get_physical_implementation()->get_num_port_route_elements();
    }
    std::filesystem::remove(file);
    return static_cast<int>(std::ceil((TARGET_ELEMENTS - ports) / (GRID * GRID)));
}

// Bytes per element of the peer: the graph as a bidirectional CSR.
double csr_bytes_per_element(const MOLP_ROUTE_INFO& route)
{
    const std::uint32_t nodes = route.get_node_count();
    std::vector<std::uint32_t> out_offsets(nodes + 1, 0), in_offsets(nodes + 1, 0), out_ids, in_ids;
    for (std::uint32_t n = 0; n < nodes; ++n) {
        const MOLP_GID gid = route.get_global_id(static_cast<int>(n));
        out_offsets[n + 1] = out_offsets[n] + static_cast<std::uint32_t>(route.end_fanout_gids(gid) - route.begin_fanout_gids(gid));
        in_offsets[n + 1] = in_offsets[n] + static_cast<std::uint32_t>(route.end_fanin_gids(gid) - route.begin_fanin_gids(gid));
    }
    out_ids.reserve(out_offsets.back());
    in_ids.reserve(in_offsets.back());
    for (std::uint32_t n = 0; n < nodes; ++n) {
        const MOLP_GID gid = route.get_global_id(static_cast<int>(n));
        for (auto it = route.begin_fanout_gids(gid); it != route.end_fanout_gids(gid); ++it) out_ids.push_back(molp_gid_index(*it));
        for (auto it = route.begin_fanin_gids(gid); it != route.end_fanin_gids(gid); ++it) in_ids.push_back(molp_gid_index(*it));
    }
    const double bytes = 4.0 * static_cast<double>(out_offsets.size() + in_offsets.size() + out_ids.size() + in_ids.size());
    return nodes > 0 ? bytes / nodes : 0.0;
}

// Loads the die of PART from FILE once per iteration and reports the load
// time, the memory per routing element and the peer's figure.
void measure_load(benchmark::State& state, const std::string& part, const std::string& file, const std::string& what)
{
    std::uint32_t elements = 0;
    std::size_t edges = 0;
    long die_kb = 0;
    double peer = 0.0;
    std::uint64_t digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before_kb = status_kb("VmRSS");
        state.ResumeTiming();
        auto die = std::make_unique<MOLP_DIE_INFO>(part);
        if (!die->load(MOLP_DIE_DATA_TIMING, file)) {
            state.SkipWithError("the description did not load");
            break;
        }
        state.PauseTiming();
        malloc_trim(0);
        die_kb = std::max(die_kb, status_kb("VmRSS") - before_kb);
        elements = die->get_route_info()->get_node_count();
        edges = die->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING)->get_num_edges();
        if (peer == 0.0) {
            peer = csr_bytes_per_element(*die->get_route_info());
            digest = molp_test_graph_digest(*die->get_route_info());
        }
        die.reset();
        state.ResumeTiming();
    }
    // The same load on one thread must give the same graph.
    std::uint64_t one_thread_digest = 0;
    {
        const oneapi::tbb::global_control one(oneapi::tbb::global_control::max_allowed_parallelism, 1);
        MOLP_DIE_INFO die(part);
        if (die.load(MOLP_DIE_DATA_TIMING, file)) one_thread_digest = molp_test_graph_digest(*die.get_route_info());
    }
    if (one_thread_digest != digest) state.SkipWithError("one thread and all cores build different graphs");
    const double bytes_per_element = elements > 0 ? die_kb * 1024.0 / elements : 0.0;
    state.counters["route_elements"] = elements;
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["bytes_per_route_element"] = bytes_per_element;
    state.counters["peer_bytes_per_route_element"] = peer;
    state.counters["peak_rss_MB"] = status_kb("VmHWM") / 1024.0;
    std::printf("%s: %u routing elements, %zu edges (%.2f per element)\n"
                "loaded die: %.1f MB = %.1f bytes per routing element (target: at most 100)\n"
                "peer, bidirectional CSR with 32-bit ids: %.1f bytes per routing element\n"
                "ratio ours / peer: %.2f; peak memory %.1f MB\n"
                "graph digest %016llx, one thread and all cores: %s\n",
                what.c_str(), elements, edges, elements > 0 ? double(edges) / elements : 0.0, die_kb / 1024.0,
                bytes_per_element, peer, peer > 0 ? bytes_per_element / peer : 0.0, status_kb("VmHWM") / 1024.0,
                static_cast<unsigned long long>(digest), one_thread_digest == digest ? "identical" : "DIFFERENT");
}

void BM_LoadRouteGraph(benchmark::State& state)
{
    const nlohmann::json base = base_description();
    const int wires_per_tile = wires_per_tile_for_target(base);
    const std::string file = write_description(molp_generate_description(base, "KVS10_BENCH", GRID, GRID, wires_per_tile));
    measure_load(state, "KVS10_BENCH", file,
                 "grid " + std::to_string(GRID) + "x" + std::to_string(GRID) + ", " + std::to_string(wires_per_tile) +
                     " tile wires per tile");
    std::filesystem::remove(file);
}

// The large parts as shipped (their files are written by the build): the
// load must take at most 2 s (the benchmark's time per iteration).
void BM_LoadLargePart(benchmark::State& state, const char* part)
{
    const std::string file = molp_description_path(part);
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("the part's files are written by the build (platform/data/CMakeLists.txt)");
        return;
    }
    measure_load(state, part, file, part);
}

BENCHMARK(BM_LoadRouteGraph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadLargePart, KVS160, "KVS160")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadLargePart, MDS200, "MDS200")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
