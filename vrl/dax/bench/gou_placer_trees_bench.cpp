// Routing delays of the placer delay trees of routed nets: the example
// designs counter and io_split placed and routed on KVS10, their routed
// nets repeated until there are 2·10^5 (so that one run takes long enough
// to share among the cores), each net's tree annotated by the
// family annotator with the part's fixed routing delays (slow model), on
// one core and on every core (one annotator per thread).
//
// Printed: the nets and tree nodes measured, nets/s on one core and on
// every core, and the parallel efficiency (speed-up / cores; aim 75 %);
// then the processor time of all threads beside one thread's.
#include "db_krb_mgr/krb_design_loader.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/test/dax_gou_routed_support.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::size_t BENCH_GOU_NETS = 200000;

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
    std::vector<std::unique_ptr<DAX_E2E_ROUTED>> designs;
    for (const char* name : {"counter", "io_split"}) {
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(name));
        auto routed = std::make_unique<DAX_E2E_ROUTED>();
        if (design == nullptr || !dax_e2e_place_and_route(*routed, "KVS10", *design->get_top_netlist())) {
            std::fprintf(stderr, "%s does not place and route on KVS10\n", name);
            return 1;
        }
        designs.push_back(std::move(routed));
    }
    // The nets of both designs, taken in turn until there are 10^4.
    int total = 0;
    for (const auto& d : designs) total += static_cast<int>(d->routes.size());
    std::printf("%d routed nets of counter and io_split on KVS10, repeated to %zu nets\n", total, BENCH_GOU_NETS);
    const int cores = tbb::info::default_concurrency();
    for (const auto& d : designs) {
        DAX_E2E_ROUTED& r = *d;
        const std::size_t n = r.routes.size();
        for (std::size_t i = n; r.routes.size() < BENCH_GOU_NETS * n / std::size_t(total); ++i)
            r.routes.push_back(r.routes[i % n]);
    }
    double one = 0.0, many = 0.0, one_cpu = 0.0, many_cpu = 0.0;
    std::size_t nets = 0, sinks = 0;
    for (const auto& d : designs) {
        std::size_t s = 0;
        const BENCH_GOU_TIMES single = bench_gou_seconds(*d, family, f.chip, 1, s);
        const BENCH_GOU_TIMES all = bench_gou_seconds(*d, family, f.chip, cores, s);
        one += single.wall;
        many += all.wall;
        one_cpu += single.cpu;
        many_cpu += all.cpu;
        nets += d->routes.size();
        sinks += s;
    }
    const double speedup = one / many;
    std::printf("%zu nets, %zu sinks: one core %.0f nets/s, all cores (%d) %.0f nets/s, speed-up %.2f, efficiency "
                "%.0f %% (aim 75 %%)\n",
                nets, sinks, static_cast<double>(nets) / one, cores, static_cast<double>(nets) / many, speedup,
                100.0 * speedup / cores);
    // The processor time all threads spend on the same nets, beside one
    // thread's: what contention costs, whatever else runs on the cores.
    std::printf("processor time: one core %.3f s, all cores %.3f s (efficiency %.0f %%)\n", one_cpu, many_cpu,
                100.0 * one_cpu / many_cpu);
    return 0;
}
