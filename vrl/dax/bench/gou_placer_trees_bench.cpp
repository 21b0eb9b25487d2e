// Routing delays of the placer delay trees of routed nets: the placer and
// router's generated design (10^4 atoms whose connections span the design,
// on KVS10's tiles stretched to 100 x 100), placed and routed, each routed
// net's tree annotated by the family annotator with the part's fixed
// routing delays (slow model), on one core and on every core (one
// annotator per thread), each timed run passing over every net 20 times.
//
// Printed: the design, the nets and sinks measured, nets/s on one core and
// on every core, and the parallel efficiency (speed-up / cores; aim 75 %);
// then the processor time of all threads beside one thread's.
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/test/dax_gou_routed_support.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <tbb/info.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int BENCH_GOU_ATOMS = 10000;
constexpr int BENCH_GOU_GRID = 100;
// Passes over every net in one timed run: one pass takes a tenth of a
// second on one core, too little to share among the cores.
constexpr int BENCH_GOU_PASSES = 20;

double bench_gou_process_cpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct BENCH_GOU_TIMES {
    double wall = 1e30;
    double cpu = 1e30; // processor time of all threads
};

// The fastest of three runs over every net on THREADS threads.
BENCH_GOU_TIMES bench_gou_seconds(const DAX_E2E_ROUTED& routed, DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip,
                                  int threads, std::size_t& sinks)
{
    tbb::task_arena arena(threads);
    const auto annotators = dax_e2e_annotators(family, chip, DAT_SLOW_MODEL, arena.max_concurrency());
    BENCH_GOU_TIMES best;
    for (int run = 0; run < 3; ++run) {
        const double cpu = bench_gou_process_cpu();
        const auto start = std::chrono::steady_clock::now();
        const auto nets = dax_e2e_run(routed, annotators, arena);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, bench_gou_process_cpu() - cpu);
        sinks = 0;
        for (const DAX_E2E_NET& n : nets) sinks += n.sinks.size();
    }
    return best;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    DAX_FIXTURE f("KVS10");
    f.set("dax_use_fixed_routing_delays", "on");
    const DEV_FAMILY_ENUM family = YUST_UTILITY::get_current_device()->get_family_enum();
    // The part's delay tables are read over its own die, before the grid
    // below takes its place.
    dax_e2e_annotators(family, f.chip, DAT_SLOW_MODEL, 1);
    // The placer and router's generated design: 10^4 atoms whose
    // connections span the design, on KVS10's tiles stretched to 100 x 100
    // with eight times its wires, loaded as the part's own die so that the
    // annotators read the same routing graph.
    {
        std::ifstream in(molp_description_path("KVS10"));
        const nlohmann::json base = nlohmann::json::parse(in);
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("gou_placer_trees_bench_" + std::to_string(::getpid()) + ".molp.json");
        std::ofstream(file) << molp_generate_description(base, "KVS10", BENCH_GOU_GRID, BENCH_GOU_GRID,
                                                         static_cast<int>(8.0 * molp_wires_per_tile(base)))
                                   .dump();
        const bool loaded = MOLP_DIE_INFO::get_instance("KVS10")->load(MOLP_DIE_DATA_TIMING, file.string());
        std::filesystem::remove(file);
        if (!loaded) {
            std::fprintf(stderr, "the generated grid does not load\n");
            return 1;
        }
    }
    auto design = boxal_test_span_design(BENCH_GOU_ATOMS, 1, BOXAL_TEST_WIRING::SPAN);
    DAX_E2E_ROUTED routed;
    const auto start = std::chrono::steady_clock::now();
    if (!dax_e2e_place_and_route(routed, "KVS10", *design)) {
        std::fprintf(stderr, "the generated design does not place and route\n");
        return 1;
    }
    const std::chrono::duration<double> fitted = std::chrono::steady_clock::now() - start;
    std::size_t fanout = 0;
    for (const auto& route : routed.routes) fanout = std::max(fanout, route.sink_nodes.size());
    std::printf("%d atoms spanning a %d x %d grid: %zu routed nets (largest fan-out %zu), placed and routed in %.1f s\n",
                BENCH_GOU_ATOMS, BENCH_GOU_GRID, BENCH_GOU_GRID, routed.routes.size(), fanout, fitted.count());
    // Every net BENCH_GOU_PASSES times over, in one parallel loop.
    const std::size_t design_nets = routed.routes.size();
    for (int pass = 1; pass < BENCH_GOU_PASSES; ++pass)
        for (std::size_t i = 0; i < design_nets; ++i) routed.routes.push_back(routed.routes[i]);
    const int cores = tbb::info::default_concurrency();
    std::size_t sinks = 0;
    const BENCH_GOU_TIMES one = bench_gou_seconds(routed, family, f.chip, 1, sinks);
    const BENCH_GOU_TIMES all = bench_gou_seconds(routed, family, f.chip, cores, sinks);
    const double nets = static_cast<double>(routed.routes.size());
    const double speedup = one.wall / all.wall;
    std::printf("%zu nets, %zu sinks, %d passes: one core %.0f nets/s, all cores (%d) %.0f nets/s, speed-up %.2f, "
                "efficiency %.0f %% (aim 75 %%)\n",
                design_nets, sinks / BENCH_GOU_PASSES, BENCH_GOU_PASSES, nets / one.wall, cores, nets / all.wall, speedup,
                100.0 * speedup / cores);
    // The processor time all threads spend on the same nets, beside one
    // thread's: what contention costs, whatever else runs on the cores.
    std::printf("processor time: one core %.3f s, all cores %.3f s (efficiency %.0f %%)\n", one.cpu, all.cpu,
                100.0 * one.cpu / all.cpu);
    return 0;
}
