// Generating and loading a part with about 10^6 routing elements: the small
// KVS10 description scaled to a 100 x 100 grid with enough tile wires to
// reach the target. Reports the load time, the memory the loaded die takes
// per routing element and the process's peak memory.
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

void BM_GenerateAndLoadRouteGraph(benchmark::State& state)
{
    const nlohmann::json base = base_description();
    const int wires_per_tile = wires_per_tile_for_target(base);
    std::uint32_t elements = 0;
    std::size_t edges = 0;
    long die_kb = 0;
    for (auto _ : state) {
        const long before_kb = status_kb("VmRSS");
        const std::string file =
            write_description(molp_generate_description(base, "KVS10_BENCH", GRID, GRID, wires_per_tile));
        MOLP_DIE_INFO die("KVS10_BENCH");
        if (!die.load(MOLP_DIE_DATA_TIMING, file)) {
            state.SkipWithError("the generated description did not load");
            break;
        }
        elements = die.get_route_info()->get_node_count();
        edges = die.get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING)->get_num_edges();
        die_kb = status_kb("VmRSS") - before_kb;
        benchmark::DoNotOptimize(die.get_route_info());
        std::filesystem::remove(file);
    }
    const double bytes_per_element = elements > 0 ? die_kb * 1024.0 / elements : 0.0;
    state.counters["route_elements"] = elements;
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["bytes_per_route_element"] = bytes_per_element;
    state.counters["peak_rss_MB"] = status_kb("VmHWM") / 1024.0;
    std::printf("grid %dx%d, %d tile wires per tile: %u routing elements, %zu edges; "
                "loaded die %.1f MB = %.1f bytes per routing element; peak memory %.1f MB\n",
                GRID, GRID, wires_per_tile, elements, edges, die_kb / 1024.0, bytes_per_element,
                status_kb("VmHWM") / 1024.0);
}

BENCHMARK(BM_GenerateAndLoadRouteGraph)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
