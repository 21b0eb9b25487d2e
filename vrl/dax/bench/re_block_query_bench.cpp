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
// a barrier, so thread start-up, first loads and cold caches stay out of
// the figures. Rounds on one thread and on all cores take turns, so that a
// change in the machine's load weighs on both alike; each pair gives one
// efficiency, and the median of RE_BENCH_ROUNDS pairs is printed (a round
// of a few tens of milliseconds on a shared machine is often slowed by
// others; the median follows neither one bad round nor one lucky one).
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
#include <utility>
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

// Workers started once and kept, as the routing workers are; each round
// releases them together at a barrier and ends when the last one is done.
class RE_BENCH_POOL {
public:
    RE_BENCH_POOL(unsigned threads, std::function<double(unsigned)> work)
        : m_work(std::move(work)), m_cpu(threads, 0.0), m_sums(threads, 0.0),
          m_meet(static_cast<std::ptrdiff_t>(threads) + 1)
    {
        for (unsigned t = 0; t < threads; ++t)
            m_workers.emplace_back([this, t] {
                for (;;) {
                    m_meet.arrive_and_wait();
                    if (m_stop) return;
                    const double begin = re_bench_thread_cpu();
                    m_sums[t] += m_work(t);
                    m_cpu[t] = re_bench_thread_cpu() - begin;
                    m_meet.arrive_and_wait();
                }
            });
    }
    ~RE_BENCH_POOL()
    {
        m_stop = true;
        m_meet.arrive_and_wait();
        for (std::thread& w : m_workers) w.join();
    }
    RE_BENCH_POOL(const RE_BENCH_POOL&) = delete;
    RE_BENCH_POOL& operator=(const RE_BENCH_POOL&) = delete;

    // One round: wall seconds, and the workers' mean processor seconds.
    std::pair<double, double> round()
    {
        m_meet.arrive_and_wait();
        const auto start = std::chrono::steady_clock::now();
        m_meet.arrive_and_wait();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpu = 0.0;
        for (const double c : m_cpu) cpu += c;
        return {wall, cpu / static_cast<double>(m_cpu.size())};
    }
    double checksum() const
    {
        double sum = 0.0;
        for (const double s : m_sums) sum += s;
        return sum;
    }

private:
    const std::function<double(unsigned)> m_work;
    std::vector<double> m_cpu;
    std::vector<double> m_sums;
    std::barrier<> m_meet;
    // Written before the barrier that releases the workers.
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

struct RE_BENCH_TIMES {
    std::vector<double> wall;
    std::vector<double> cpu;
    // The warm-up round: new threads, empty caches.
    double cold_wall = 0.0;
    double median_wall() const { return re_bench_median(wall); }
    double median_cpu() const { return re_bench_median(cpu); }
};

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
    // A round on one thread, then one on all cores, by turns: a change in
    // the machine's load between rounds weighs on both alike, and each pair
    // gives one efficiency, whose median is printed.
    RE_BENCH_POOL one_pool(1, work);
    RE_BENCH_POOL all_pool(cores, work);
    RE_BENCH_TIMES one;
    RE_BENCH_TIMES all;
    one.cold_wall = one_pool.round().first;
    all.cold_wall = all_pool.round().first;
    std::vector<double> wall_ratio;
    std::vector<double> cpu_ratio;
    for (int round = 0; round < RE_BENCH_ROUNDS; ++round) {
        const auto [one_wall, one_cpu] = one_pool.round();
        const auto [all_wall, all_cpu] = all_pool.round();
        one.wall.push_back(one_wall);
        one.cpu.push_back(one_cpu);
        all.wall.push_back(all_wall);
        all.cpu.push_back(all_cpu);
        wall_ratio.push_back(one_wall / all_wall);
        cpu_ratio.push_back(one_cpu / all_cpu);
    }
    if (one_pool.checksum() == 0.0 || all_pool.checksum() == 0.0) std::fprintf(stderr, "no capacitance found\n");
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
    std::printf("  one thread (peer)  : %.0f queries/s (rounds %.1f to %.1f ms; warm-up %.1f ms)\n",
                queries / one.median_wall(), one_fast, one_slow, one.cold_wall * 1e3);
    std::printf("  %u threads (ours)   : %.0f queries/s per thread (rounds %.1f to %.1f ms; warm-up %.1f ms)\n", cores,
                queries / all.median_wall(), all_fast, all_slow, all.cold_wall * 1e3);
    std::printf("  efficiency (ratio) : wall %.0f %% (rounds %.0f %% to %.0f %%), processor time %.0f %% (aim 75 %% or "
                "more)\n",
                100.0 * re_bench_median(wall_ratio), 100.0 * *std::min_element(wall_ratio.begin(), wall_ratio.end()),
                100.0 * *std::max_element(wall_ratio.begin(), wall_ratio.end()), 100.0 * re_bench_median(cpu_ratio));
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1) std::printf("  load average (1 min) at the end: %.2f on %u cores\n", load[0], cores);
    return 0;
}
