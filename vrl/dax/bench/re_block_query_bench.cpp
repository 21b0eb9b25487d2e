// Routing-element queries of one block kind through the physical timing
// interface: 10^5 directional-derate and 10^5 input-capacitance queries per
// thread, on the first child of every LAB of MDS20 (taken in a shuffled
// order unlike the device's), first on one thread and then on every core
// the process may use (10^5 of each per thread). Each capacitance query
// generates and drops its block's netlist, as the routing workers do.
//
// The workers are started once per thread count and kept, as the routing
// workers are: a warm-up round loads the block, fills each thread's caches
// and its allocator, and the measured rounds start all workers together at
// a barrier. Thread start-up, first loads and cold caches thus stay out of
// the figures, which are the median of RE_BENCH_ROUNDS rounds (a round of
// a few tens of milliseconds on a shared machine is often slowed by
// others; the median does not follow one bad round, nor one lucky one).
//
// Printed: the LABs, queries per second on one thread (the peer) and per
// thread on all cores (ours), the efficiency (their ratio: time on one
// thread over time per thread on all cores, by wall clock and by each
// thread's processor time; aim 75 % or more), the rounds' spread and the
// load average, since on a shared machine the wall-time figure says as
// much about the others' load as about ours.
#include "vrl/dax/test/dax_physical_timing_re_support.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr int RE_BENCH_QUERIES = 100000;
constexpr int RE_BENCH_ROUNDS = 9;

double re_bench_thread_cpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double re_bench_median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct RE_BENCH_TIMES {
    // Per round: wall seconds from the start barrier to the last worker's
    // end, and the workers' mean processor seconds.
    std::vector<double> wall;
    std::vector<double> cpu;
    double median_wall() const { return re_bench_median(wall); }
    double median_cpu() const { return re_bench_median(cpu); }
};

// One warm-up round and RE_BENCH_ROUNDS measured rounds of `work` on
// `threads` workers started once.
RE_BENCH_TIMES re_bench_rounds(unsigned threads, const std::function<double(unsigned)>& work)
{
    RE_BENCH_TIMES times;
    std::vector<double> cpu(threads, 0.0);
    std::vector<double> sums(threads, 0.0);
    // The workers and this thread meet before and after every round.
    std::barrier<> meet(static_cast<std::ptrdiff_t>(threads) + 1);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round <= RE_BENCH_ROUNDS; ++round) {
                meet.arrive_and_wait();
                const double begin = re_bench_thread_cpu();
                sums[t] += work(t);
                cpu[t] = re_bench_thread_cpu() - begin;
                meet.arrive_and_wait();
            }
        });
    for (int round = 0; round <= RE_BENCH_ROUNDS; ++round) {
        meet.arrive_and_wait();
        const auto start = std::chrono::steady_clock::now();
        meet.arrive_and_wait();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round == 0) continue;
        double total = 0.0;
        for (const double c : cpu) total += c;
        times.wall.push_back(wall);
        times.cpu.push_back(total / threads);
    }
    for (std::thread& w : workers) w.join();
    double checksum = 0.0;
    for (const double s : sums) checksum += s;
    if (checksum == 0.0) std::fprintf(stderr, "no capacitance found\n");
    return times;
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
    const RE_BENCH_TIMES one = re_bench_rounds(1, work);
    const RE_BENCH_TIMES all = re_bench_rounds(cores, work);
    const double queries = 2.0 * RE_BENCH_QUERIES;
    const auto spread = [](const std::vector<double>& wall) {
        return std::make_pair(*std::min_element(wall.begin(), wall.end()) * 1e3,
                              *std::max_element(wall.begin(), wall.end()) * 1e3);
    };
    const auto [one_fast, one_slow] = spread(one.wall);
    const auto [all_fast, all_slow] = spread(all.wall);
    std::printf("re_block_query_bench: %zu LABs of MDS20, 10^5 derate and 10^5 input-capacitance queries per thread "
                "and round, median of %d rounds\n",
                labs.size(), RE_BENCH_ROUNDS);
    std::printf("  one thread (peer)  : %.0f queries/s (rounds %.1f to %.1f ms)\n", queries / one.median_wall(),
                one_fast, one_slow);
    std::printf("  %u threads (ours)   : %.0f queries/s per thread (rounds %.1f to %.1f ms)\n", cores,
                queries / all.median_wall(), all_fast, all_slow);
    std::printf("  efficiency (ratio) : wall %.0f %%, processor time %.0f %% (aim 75 %% or more)\n",
                100.0 * one.median_wall() / all.median_wall(), 100.0 * one.median_cpu() / all.median_cpu());
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1) std::printf("  load average (1 min) at the end: %.2f on %u cores\n", load[0], cores);
    return 0;
}
