// The routing lookahead on generated parts of 50 x 50 and 200 x 200 logic
// blocks (short H and V wires of length 4 that turn along their span,
// longwires of length 8 through wire multiplexers, gap crossings; about 16
// routing elements per tile, a short wire fanning out to 8 LAB_LINEs and 4
// wires at its end). Measured per grid, on one thread and on all the cores
// TBB is given: the local map build and the two delta passes
// (longwires on, then off), with the peak resident memory of each build.
// Then, per grid, 10^7 cached get_delta_delay lookups over every delta map
// and offset in shuffled order, beside a std::unordered_map from
// the same key (element, direction, long-wire flag, dx, dy) to the same
// records, searched in the same order, on one thread and on all cores.
// Printed: our time, the peer's, the ratio (peer / ours; above 1 ours is
// faster) and the parallel efficiency (time on one thread / (time on all
// cores * cores)).
//
// Usage: dem_lookahead_bench [GRID ...]   (default 50 200)
#include "vlg_gou_data/gou_lookahead_generator.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_lookahead_generator.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_dem_lookahead.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <malloc.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

double bench_seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resets the peak resident size, so that the next reading is the peak of
// what runs in between; memory freed earlier but still held by the
// allocator's per-thread arenas goes back first, or it would count.
void bench_reset_peak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double bench_peak_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

struct BENCH_PART {
    std::string folder;
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::shared_ptr<const GOU_TIMING_MODEL> model;
};

BENCH_PART bench_make_part(int n)
{
    BENCH_PART part;
    char pattern[] = "/tmp/dem_lookahead_bench_XXXXXX";
    part.folder = ::mkdtemp(pattern);
    const std::string name = "LAB" + std::to_string(n);
    std::ofstream(part.folder + "/" + name + ".molp.json") << molp_generate_lookahead_description(name, n, n).dump();
    std::ofstream(part.folder + "/" + name + ".gou.json") << gou_generate_lookahead_delays(name).dump();
    part.die = std::make_unique<MOLP_DIE_INFO>(name);
    if (!part.die->load(MOLP_DIE_DATA_TIMING, part.folder + "/" + name + ".molp.json")) std::exit(2);
    part.model = GOU_TIMING_MODEL::load(part.folder + "/" + name + ".gou.json", part.die.get(), 0, 7, nullptr, nullptr);
    if (!part.model) std::exit(2);
    return part;
}

struct BUILD_FIGURES {
    double local_s = 0;
    double delta_s = 0;
    double local_mb = 0;
    double delta_mb = 0;
};

BUILD_FIGURES bench_build(BENCH_PART& part, int threads, std::unique_ptr<DAX_DEM_LOOKAHEAD_BODY>* keep)
{
    oneapi::tbb::global_control control(oneapi::tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(threads));
    BUILD_FIGURES f;
    auto body = std::make_unique<DAX_DEM_LOOKAHEAD_BODY>(true, part.die.get());
    bench_reset_peak();
    auto start = std::chrono::steady_clock::now();
    body->build_local_lookahead(part.model.get(), -1);
    f.local_s = bench_seconds(start);
    f.local_mb = bench_peak_mb();
    bench_reset_peak();
    start = std::chrono::steady_clock::now();
    body->build_delta_lookahead(part.model.get(), -1, true);
    body->build_delta_lookahead(part.model.get(), -1, false);
    f.delta_s = bench_seconds(start);
    f.delta_mb = bench_peak_mb();
    body->cache_delta_maps();
    if (keep != nullptr) *keep = std::move(body);
    return f;
}

struct QUERY {
    std::uint16_t element;
    std::int32_t direction;
    std::uint8_t long_wires;
    std::int16_t dx;
    std::int16_t dy;
};

std::uint64_t bench_key(const QUERY& q)
{
    return static_cast<std::uint64_t>(q.element) << 48 | static_cast<std::uint64_t>(q.direction & 0xff) << 40 |
           static_cast<std::uint64_t>(q.long_wires) << 32 | static_cast<std::uint64_t>(q.dx & 0xffff) << 16 |
           static_cast<std::uint64_t>(q.dy & 0xffff);
}

// Sums max rise over the queries, split into `threads` equal runs, each on
// a thread of its own.
template <typename LOOKUP>
double bench_lookups(const std::vector<QUERY>& queries, int threads, const LOOKUP& lookup, double* seconds)
{
    std::vector<double> sums(static_cast<std::size_t>(threads), 0.0);
    const std::size_t chunk = (queries.size() + threads - 1) / threads;
    const auto run = [&](int t) {
        double sum = 0.0;
        const std::size_t first = static_cast<std::size_t>(t) * chunk;
        const std::size_t last = std::min(queries.size(), first + chunk);
        for (std::size_t i = first; i < last; ++i) {
            const DAX_DEM_DELAY* d = lookup(queries[i]);
            if (d != nullptr) sum += d->max_rise;
        }
        sums[static_cast<std::size_t>(t)] = sum;
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(run, t);
    run(0);
    for (std::thread& w : workers) w.join();
    *seconds = bench_seconds(start);
    double total = 0.0;
    for (double s : sums) total += s;
    return total;
}

void bench_lookup_table(const DAX_DEM_LOOKAHEAD_BODY* last, int cores)
{
    // Every key and offset, repeated and shuffled to 10^7 queries.
    const int nx = last->get_nx();
    const int ny = last->get_ny();
    std::vector<QUERY> all;
    std::unordered_map<std::uint64_t, DAX_DEM_DELAY> peer;
    for (const DAX_DEM_DELTA_KEY& k : last->get_delta_keys())
        for (int dy = 1 - ny; dy < ny; ++dy)
            for (int dx = 1 - nx; dx < nx; ++dx) {
                const QUERY q{k.element, k.direction, k.long_wires, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy)};
                all.push_back(q);
                peer.emplace(bench_key(q), *last->get_delta_delay(k.element, k.direction, k.long_wires, 0, 0, dx, dy));
            }
    std::vector<QUERY> queries;
    queries.reserve(10000000);
    std::mt19937_64 random(42);
    while (queries.size() < 10000000) queries.push_back(all[random() % all.size()]);
    const auto ours = [last](const QUERY& q) {
        return last->get_delta_delay(q.element, q.direction, q.long_wires, 0, 0, q.dx, q.dy);
    };
    const auto theirs = [&peer](const QUERY& q) -> const DAX_DEM_DELAY* {
        const auto found = peer.find(bench_key(q));
        return found != peer.end() ? &found->second : nullptr;
    };
    double t[2][2] = {{0, 0}, {0, 0}}; // [ours, peer][one, all]
    for (int repeat = 0; repeat < 3; ++repeat) {
        double s = 0;
        const double a = bench_lookups(queries, 1, ours, &s);
        t[0][0] = repeat == 0 ? s : std::min(t[0][0], s);
        const double b = bench_lookups(queries, 1, theirs, &s);
        t[1][0] = repeat == 0 ? s : std::min(t[1][0], s);
        bench_lookups(queries, cores, ours, &s);
        t[0][1] = repeat == 0 ? s : std::min(t[0][1], s);
        bench_lookups(queries, cores, theirs, &s);
        t[1][1] = repeat == 0 ? s : std::min(t[1][1], s);
        if (a != b) std::printf("the two lookups disagree: %g vs %g\n", a, b);
    }
    std::printf("\n10^7 get_delta_delay lookups (%zu delta maps of %dx%d cells, shuffled)\n", last->get_delta_keys().size(), 2 * nx - 1, 2 * ny - 1);
    std::printf("%-12s %12s %20s %8s\n", "threads", "ours (ms)", "unordered_map (ms)", "ratio");
    std::printf("%-12d %12.1f %20.1f %8.2f\n", 1, t[0][0] * 1e3, t[1][0] * 1e3, t[1][0] / t[0][0]);
    std::printf("%-12d %12.1f %20.1f %8.2f\n", cores, t[0][1] * 1e3, t[1][1] * 1e3, t[1][1] / t[0][1]);
    std::printf("efficiency on %d cores: ours %.0f %%, unordered_map %.0f %%\n", cores,
                100.0 * t[0][0] / (t[0][1] * cores), 100.0 * t[1][0] / (t[1][1] * cores));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> grids;
    for (int i = 1; i < argc; ++i) grids.push_back(std::atoi(argv[i]));
    if (grids.empty()) grids = {50, 200};
    const int cores = static_cast<int>(oneapi::tbb::info::default_concurrency());
    std::printf("%-10s %8s %10s %10s %10s %10s\n", "grid", "threads", "local (s)", "local MB", "delta (s)", "delta MB");
    std::unique_ptr<DAX_DEM_LOOKAHEAD_BODY> last;
    BENCH_PART last_part;
    for (int n : grids) {
        BENCH_PART part = bench_make_part(n);
        std::printf("%dx%d: %u routing elements\n", n, n, part.die->get_route_info()->get_node_count());
        BUILD_FIGURES figures[2];
        figures[0] = bench_build(part, 1, nullptr);
        std::unique_ptr<DAX_DEM_LOOKAHEAD_BODY> body;
        figures[1] = bench_build(part, cores, &body);
        for (int k = 0; k < 2; ++k)
            std::printf("%-10s %8d %10.2f %10.0f %10.2f %10.0f\n", (std::to_string(n) + "x" + std::to_string(n)).c_str(),
                        k == 0 ? 1 : cores, figures[k].local_s, figures[k].local_mb, figures[k].delta_s,
                        figures[k].delta_mb);
        std::printf("%-10s efficiency on %d cores: local %.0f %%, delta %.0f %%\n", "", cores,
                    100.0 * figures[0].local_s / (figures[1].local_s * cores),
                    100.0 * figures[0].delta_s / (figures[1].delta_s * cores));
        bench_lookup_table(body.get(), cores);
        last = std::move(body);
        if (!last_part.folder.empty()) std::filesystem::remove_all(last_part.folder);
        last_part = std::move(part);
    }

    last.reset();
    std::filesystem::remove_all(last_part.folder);
    return 0;
}
