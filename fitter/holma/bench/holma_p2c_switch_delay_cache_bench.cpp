// The periphery-to-core optimiser's switch-delay cache over a whole die:
// MDS200's routing (its own description and slow-corner delays, with the
// element classes of its device), the usable elements' records with the
// delay of every switch they drive, built on one thread and on every core.
// Printed: the routing elements (about 3 * 10^6), the usable ones cached,
// the switches, the fastest of three builds on one thread and on all cores,
// the speed-up and the parallel efficiency (speed-up / cores; aim 70 %),
// whether both builds give the same cache, and the processor time of all
// threads beside one thread's, and the pages first touched (minor page
// faults) by each: counted measures that a loaded machine does not blur.
// Each chunk of elements goes straight into
// the cache's table from the thread that built it: no serial merge.
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <unordered_set>

namespace {

constexpr const char* P2C_CACHE_BENCH_PART = "MDS200";

double p2c_cache_bench_process_cpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long p2c_cache_bench_minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct P2C_CACHE_BENCH_TIMES {
    double wall = 1e30;
    double cpu = 1e30;
    long faults = 0; // of the first build
};

// The fastest of three builds on THREADS threads; the last build's cache in
// CACHE.
P2C_CACHE_BENCH_TIMES p2c_cache_bench_build(const HOLMA_P2C_USABLE_ELEMENTS& usable, const GOU_TIMING_MODEL& model,
                                            int threads, GANDE_C2P_METADATA_CACHE& cache)
{
    tbb::task_arena arena(threads);
    P2C_CACHE_BENCH_TIMES best;
    for (int run = 0; run < 3; ++run) {
        GANDE_C2P_METADATA_CACHE built;
        const long faults = p2c_cache_bench_minor_faults();
        const double cpu = p2c_cache_bench_process_cpu();
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] { holma_p2c_build_switch_delay_cache(usable, &model, true, built); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, p2c_cache_bench_process_cpu() - cpu);
        if (run == 0) best.faults = p2c_cache_bench_minor_faults() - faults;
        cache = std::move(built);
    }
    return best;
}

bool p2c_cache_bench_same(const GANDE_C2P_METADATA_CACHE& a, const GANDE_C2P_METADATA_CACHE& b)
{
    if (a.size() != b.size()) return false;
    for (const auto& [element, record] : a) {
        const auto other = b.find(element);
        if (other == b.end() || other->second != record) return false;
    }
    return true;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    DEV_PART_MANAGER parts;
    YUST_UTILITY::create_device(parts.find_part(P2C_CACHE_BENCH_PART));
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) {
        std::fprintf(stderr, "part %s does not load\n", P2C_CACHE_BENCH_PART);
        return 1;
    }
    MOLP_DIE_INFO die(P2C_CACHE_BENCH_PART);
    if (!die.load(MOLP_DIE_DATA_ROUTE, molp_description_path(P2C_CACHE_BENCH_PART))) {
        std::fprintf(stderr, "the routing of %s does not load\n", P2C_CACHE_BENCH_PART);
        return 1;
    }
    const std::shared_ptr<const GOU_TIMING_MODEL> model = GOU_TIMING_MODEL::load(
        molp_description_path(P2C_CACHE_BENCH_PART, ".gou.json"), &die, 0, 7, nullptr, nullptr);
    if (model == nullptr) {
        std::fprintf(stderr, "the delays of %s do not load\n", P2C_CACHE_BENCH_PART);
        return 1;
    }
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    HOLMA_P2C_USABLE_ELEMENTS usable;
    usable.graph = route->get_route_graph(0);
    usable.route_info = route;
    const std::unordered_set<MOLP_GID> none;
    usable.blocked_locations = &none;
    usable.class_of_kind = holma_p2c_element_classes(device->get_basic_info());

    const int cores = tbb::info::default_concurrency();
    GANDE_C2P_METADATA_CACHE serial, parallel;
    const P2C_CACHE_BENCH_TIMES one = p2c_cache_bench_build(usable, *model, 1, serial);
    const P2C_CACHE_BENCH_TIMES all = p2c_cache_bench_build(usable, *model, cores, parallel);
    std::size_t switches = 0;
    for (const auto& [element, record] : serial) switches += record.switch_delays.size();
    const double elements = static_cast<double>(usable.graph->get_num_nodes());
    const double speedup = one.wall / all.wall;
    std::printf("%s: %u routing elements, %zu usable ones cached with %zu switch delays\n", P2C_CACHE_BENCH_PART,
                usable.graph->get_num_nodes(), static_cast<std::size_t>(serial.size()), switches);
    std::printf("one thread %.3f s (%.2f M elements/s), all cores (%d) %.3f s (%.2f M elements/s), speed-up %.2f, "
                "efficiency %.0f %% (aim 70 %%); the same cache: %s\n",
                one.wall, elements / one.wall * 1e-6, cores, all.wall, elements / all.wall * 1e-6, speedup,
                100.0 * speedup / cores, p2c_cache_bench_same(serial, parallel) ? "yes" : "NO");
    std::printf("processor time: one thread %.3f s, all cores %.3f s (efficiency %.0f %%)\n", one.cpu, all.cpu,
                100.0 * one.cpu / all.cpu);
    std::printf("pages first touched (minor faults, first build): one thread %ld, all cores %ld\n", one.faults,
                all.faults);
    return 0;
}
