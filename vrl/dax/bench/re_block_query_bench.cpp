// Routing-element queries of one block kind through the physical timing
// interface: 10^5 directional-derate and 10^5 input-capacitance queries per
// thread, on the first child of every LAB of MDS20 (taken in a shuffled
// order unlike the device's), first on one thread and then on every core
// the process may use (10^5 of each per thread). Each capacitance query
// generates and drops its block's netlist, as the routing workers do.
//
// Printed: the LABs, queries per second on one thread and per thread on
// all cores, and the efficiency (time on one thread over time per thread
// on all cores, by wall clock and by each thread's processor time; aim
// 75 % or more).
#include "vrl/dax/test/dax_physical_timing_re_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <sched.h>
#include <thread>

namespace {

constexpr int RE_BENCH_QUERIES = 100000;

double re_bench_thread_cpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct RE_BENCH_TIMES {
    double wall = 1e30;
    double cpu = 1e30;
};

// The fastest of three runs of `work` on `threads` threads: wall seconds and
// the threads' mean processor seconds.
RE_BENCH_TIMES re_bench_best_of(unsigned threads, const std::function<double(unsigned)>& work)
{
    RE_BENCH_TIMES best;
    for (int run = 0; run < 3; ++run) {
        std::vector<double> cpu(threads, 0.0);
        std::atomic<double> checksum{0.0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                const double begin = re_bench_thread_cpu();
                const double sum = work(t);
                cpu[t] = re_bench_thread_cpu() - begin;
                double expected = checksum.load();
                while (!checksum.compare_exchange_weak(expected, expected + sum)) {
                }
            });
        for (std::thread& w : workers) w.join();
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double sum = 0;
        for (double c : cpu) sum += c;
        best.cpu = std::min(best.cpu, sum / threads);
        if (checksum.load() == 0.0) std::fprintf(stderr, "no capacitance found\n");
    }
    return best;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PTRE_COMPILE c;
    const auto api = c.make();
    std::vector<WAPL_INSTANCE> labs = c.labs();
    if (labs.empty()) {
        std::fprintf(stderr, "MDS20 has no LAB\n");
        return 1;
    }
    std::shuffle(labs.begin(), labs.end(), std::mt19937(7));
    std::vector<std::pair<WAPL_INSTANCE, WAPL_INSTANCE>> pairs;
    for (const WAPL_INSTANCE& lab : labs) pairs.emplace_back(lab.get_children().at(0), lab);

    const auto work = [&](unsigned thread) {
        double sum = 0.0;
        for (int q = 0; q < RE_BENCH_QUERIES; ++q) {
            const auto& [alm, lab] = pairs[(static_cast<std::size_t>(q) + thread) % pairs.size()];
            ROZ_CAP cap;
            api->get_input_cap_for_re(alm, lab, "in", cap);
            sum += cap.m_values[0] * 1e15 + api->get_dir_derate(alm, lab);
        }
        return sum;
    };
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned cores =
        sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1u;
    const RE_BENCH_TIMES one = re_bench_best_of(1, work);
    const RE_BENCH_TIMES all = re_bench_best_of(cores, work);
    const double per_query = 2.0 * RE_BENCH_QUERIES;
    std::printf("%zu LABs of MDS20, 10^5 derate and 10^5 input-capacitance queries per thread\n", labs.size());
    std::printf("one thread: %.0f queries/s; all cores (%u threads): %.0f queries/s per thread\n", per_query / one.wall,
                cores, per_query / all.wall);
    std::printf("efficiency: wall %.0f %%, processor time %.0f %% (aim 75 %%)\n", 100.0 * one.wall / all.wall,
                100.0 * one.cpu / all.cpu);
    return 0;
}
