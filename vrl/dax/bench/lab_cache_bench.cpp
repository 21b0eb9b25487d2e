// The LAB timing cache over 10^5 one-LUT blocks of a generated design: each
// LUT has four used inputs driven by LUTs of random blocks (connections
// spanning the design) and an output that feeds the next LUT. Every block
// goes through the cache (arcs from the fast delay data, the plan of the
// block visit and the block's nodes and cell edges, written beside the other
// blocks', in parallel; then the atom's own steps under the builder's
// mutex), on one thread and on all cores, each run into a fresh timing
// netlist, two corners; each run from a heap that gave its free memory back
// and no kept netlist storage (HEAP "trimmed", the default), or from the
// heap and the netlist storage blocks the last run left, as a later pass of
// the program finds them (HEAP "kept": the program keeps what it frees,
// vek_keep_freed_heap and roz_keep_table_block). The workers are placed on
// cores of their own, as in the program (dax_place_worker_threads).
// Printed: whether the warm-up runs on one thread and on all cores made the
// same nodes, edges and delays of both corners (the exit status is 1
// otherwise); both times, the speed-up, the parallel efficiency (speed-up /
// threads; the aim is 60 % or more), the lock-wait share: the time the
// calls on all cores waited for a lock another thread held (the builder's
// mutex, the netlist's shards and its storage locks, timed at each lock
// when its first try finds it held, thr_lock_wait_ns, and summed over the
// threads) as a share of the calls' time, aim under 10 %; and the extra
// call time: the time the calls took on all cores beyond what they took on
// one thread, summed over the threads, which holds the lock waits, memory
// lines shared between the cores, the heap's and the kernel's own locks and
// on a busy machine waiting for a core. Then counts: blocks committed
// under the builder's lock, and the sleeps of the threaded run (a thread
// that finds a lock held sleeps once its spinning gives up; preemptions are
// other work taking the core), the processor time of both (and its part in
// the kernel) and page faults.
//
// A warm-up run on each thread count comes first; then ROUNDS rounds of
// one run on one thread and one on all cores. The figures are medians.
//
// Usage: lab_cache_bench [BLOCKS [ROUNDS [HEAP]]]   (default 100000, 7 and trimmed)
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "h/vek_heap_keep.h"
#include "kfm_blix/blix.h"
#include "kfm_thr/thr_lock_wait.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_worker_placement.h"
#include "vrl_roz/roz_netlist.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class LAB_BENCH_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}
    bool has_family_timing(const KRB_ATOM_NODE*) const override { return false; }
};

double lab_bench_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The machine's one-minute load average; negative when unknown.
double lab_bench_load()
{
    double load = -1.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1.0;
        std::fclose(file);
    }
    return load;
}

struct LAB_BENCH_RUN {
    double wall = 0.0;
    double call_seconds = 0.0; // summed over threads
    double lock_wait = 0.0;    // of it waiting for a held lock, summed over threads
    double cpu = 0.0;          // processor time of the process
    double system = 0.0;       // of which in the kernel (page faults, heap growth)
    long faults = 0;           // minor page faults
    long waits = 0;            // voluntary context switches: a thread slept
    long preempted = 0;        // involuntary ones: other work took the core
    std::uint32_t ok = 0;
    std::uint64_t locked = 0;  // blocks committed under the builder's lock
};

double lab_bench_seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// One line per node and per edge with its delays of both corners, sorted by
// name: independent of the order in which the threads took their ids.
std::string lab_bench_netlist_text(const ROZ_NETLIST& netlist)
{
    std::vector<std::string> lines;
    for (std::size_t id = 0; id < netlist.get_num_nodes(); ++id)
        if (const ROZ_NODE* node = netlist.get_node(id)) lines.push_back("node " + node->get_string_name());
    for (std::size_t id = 0; id < netlist.get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist.get_edge(id);
        if (edge == nullptr) continue;
        std::string line = "edge " + edge->get_src_node()->get_string_name() + " -> " +
                           edge->get_dst_node()->get_string_name();
        for (int corner = 0; corner < 2; ++corner) {
            int four[4];
            int all[8];
            edge->get_4_delays_for_corner(corner, four);
            edge->get_all_delays(corner, all);
            for (int d : four) line += " " + std::to_string(d);
            for (int d : all) line += " " + std::to_string(d);
        }
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

// `text`, when given, receives lab_bench_netlist_text of the run's netlist.
LAB_BENCH_RUN lab_bench_run(CMP_FACADE* facade, KRB_ATOM_NETLIST* atoms, const std::vector<KRB_ATOM_NODE*>& luts,
                            int threads, bool trimmed, std::string* text = nullptr)
{
    ROZ_NETLIST netlist(25);
    DAX_ROZ_BUILDER::ARGS args;
    args.m_netlist = &netlist;
    args.m_facade = facade;
    args.m_atom_netlist = atoms;
    args.m_timing_models = {ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_SLOW_MODEL),
                            ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_FAST_MODEL)};
    args.m_routing_in_scope = true;
    LAB_BENCH_BUILDER builder(args);
    THR_MUTEX mutex;
    DAX_ROZ_BUILDER_CONTEXT sink{&builder, &mutex};
    KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst())->get_chip_db_entry();
    DAX_LAB_TIMING_CACHE cache(args.m_timing_models, chip);
    const BLIX lab = BLIX::use(BLIX::use_namespace("lab_bench"), "la_lab");
    tbb::enumerable_thread_specific<double> seconds(0.0);
    tbb::enumerable_thread_specific<std::int64_t> waited(0);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    // Trimmed: every run starts from a heap that gave its free memory
    // back, and with no netlist storage kept, as the first pass of a
    // process does. Kept: every run finds the memory the last run of its
    // threads freed and the storage blocks of the last run's netlist
    // (after the warm-up runs, on one thread and on all cores alike).
    if (trimmed) {
        malloc_trim(0);
        roz_release_kept_table_blocks();
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double cpu_start = lab_bench_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    dax_parallel_for(std::size_t{0}, luts.size(), [&](std::size_t i) {
        const std::int64_t waits_before = thr_lock_wait_ns();
        const auto begin = std::chrono::steady_clock::now();
        cache.get_cell_timing_for_bcm(sink, {luts[i]}, lab, false);
        seconds.local() += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        waited.local() += thr_lock_wait_ns() - waits_before;
    });
    LAB_BENCH_RUN run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = lab_bench_cpu_seconds() - cpu_start;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    run.system = lab_bench_seconds(after.ru_stime) - lab_bench_seconds(before.ru_stime);
    run.faults = after.ru_minflt - before.ru_minflt;
    run.waits = after.ru_nvcsw - before.ru_nvcsw;
    run.preempted = after.ru_nivcsw - before.ru_nivcsw;
    for (double s : seconds) run.call_seconds += s;
    for (std::int64_t ns : waited) run.lock_wait += 1e-9 * static_cast<double>(ns);
    run.ok = cache.get_count(DAX_LAB_TIMING_CACHE::STATUS_OK);
    run.locked = builder.get_locked_commits();
    if (text != nullptr) *text = lab_bench_netlist_text(netlist);
    return run;
}

// The median of one figure over the runs.
template <typename F>
double lab_bench_median(const std::vector<LAB_BENCH_RUN>& runs, F figure)
{
    std::vector<double> values;
    for (const LAB_BENCH_RUN& run : runs) values.push_back(static_cast<double>(figure(run)));
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void lab_bench_print_runs(const char* what, const std::vector<LAB_BENCH_RUN>& runs)
{
    std::printf("  %-11s:", what);
    for (const LAB_BENCH_RUN& run : runs) std::printf(" %.3f", run.wall);
    std::printf(" s\n");
    // Each run's counts, to tell a slow round's cause: processor time (of
    // it in the kernel), page faults and sleeps.
    std::printf("  %-11s ", "");
    for (const LAB_BENCH_RUN& run : runs)
        std::printf(" %.2f(%.2f)/%ld/%ld", run.cpu, run.system, run.faults, run.waits);
    std::printf("  (processor s (kernel s)/page faults/sleeps)\n");
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does: freed memory stays with the heaps, and the
    // workers of the parallel loops keep to cores of their own.
    vek_keep_freed_heap();
    dax_place_worker_threads();
    const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    if (wanted < 2 || wanted > 10000000) {
        std::fprintf(stderr, "BLOCKS must be between 2 and 10000000\n");
        return 2;
    }
    const long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 7;
    if (rounds < 1 || rounds > 99) {
        std::fprintf(stderr, "ROUNDS must be between 1 and 99\n");
        return 2;
    }
    const std::string heap = argc > 3 ? argv[3] : "trimmed";
    if (heap != "trimmed" && heap != "kept") {
        std::fprintf(stderr, "HEAP must be trimmed or kept\n");
        return 2;
    }
    const bool trimmed = heap == "trimmed";
    const auto count = static_cast<std::size_t>(wanted);
    auto* atoms = new KRB_ATOM_NETLIST();
    CMP_FACADE* facade = zof_create_fake_fitter_environment("KVS10", atoms);
    if (facade == nullptr) {
        std::fprintf(stderr, "no fake fitter environment\n");
        return 1;
    }
    lof_init_for(25);
    std::mt19937 random(11);
    std::vector<KRB_ATOM_NODE*> luts;
    luts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        KRB_ATOM_NODE* lut = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, false);
        lut->set_instance_name("b" + std::to_string(i) + "|lut");
        atoms->add_node(lut);
        lut->create_oterm_by_type(DB_COMB_OUT);
        // A xor B xor C xor D: every input counts, both ways.
        std::uint64_t mask = 0;
        for (unsigned v = 0; v < 64; ++v)
            if (__builtin_popcount(v & 15u) % 2 == 1) mask |= std::uint64_t(1) << v;
        lut->set_sum_lutmask(KRB_LUTMASK(6, mask), false);
        luts.push_back(lut);
    }
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        for (const DB_INPUT_PORT_TYPE port : {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D}) {
            KRB_ATOM_ITERM* in = luts[i]->create_iterm_by_type(port);
            luts[pick(random)]->get_preferred_oterm()->insert_fanout(in);
            in->set_used(true);
        }
    }
    // Every output drives something.
    for (std::size_t i = 0; i < count; ++i) {
        KRB_ATOM_OTERM* out = luts[i]->get_preferred_oterm();
        if (!out->has_fanout()) {
            KRB_ATOM_ITERM* in = luts[(i + 1) % count]->create_iterm_by_type(DB_DATA_E);
            out->insert_fanout(in);
        }
    }

    // The cores this process may run on.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(1, CPU_COUNT(&allowed))
                                                                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const double load = lab_bench_load();
    // A warm-up run on each thread count (the thread pool, the delay data
    // and the heap settle), then rounds of one thread and all cores in turn,
    // so that a change in the machine's load meets both alike.
    // The warm-up runs also tell whether one thread and all cores give the
    // same netlist.
    std::string one_text;
    std::string all_text;
    lab_bench_run(facade, atoms, luts, 1, trimmed, &one_text);
    lab_bench_run(facade, atoms, luts, cores, trimmed, &all_text);
    const bool same = one_text == all_text;
    std::vector<LAB_BENCH_RUN> ones;
    std::vector<LAB_BENCH_RUN> alls;
    std::uint32_t fewest = static_cast<std::uint32_t>(count);
    for (long r = 0; r < rounds; ++r) {
        ones.push_back(lab_bench_run(facade, atoms, luts, 1, trimmed));
        alls.push_back(lab_bench_run(facade, atoms, luts, cores, trimmed));
        fewest = std::min({fewest, ones.back().ok, alls.back().ok});
    }
    const auto wall = [](const LAB_BENCH_RUN& run) { return run.wall; };
    const auto cpu = [](const LAB_BENCH_RUN& run) { return run.cpu; };
    const auto system = [](const LAB_BENCH_RUN& run) { return run.system; };
    const auto faults = [](const LAB_BENCH_RUN& run) { return run.faults; };
    const auto calls = [](const LAB_BENCH_RUN& run) { return run.call_seconds; };
    const double one = lab_bench_median(ones, wall);
    const double all = lab_bench_median(alls, wall);
    const double speedup = all > 0.0 ? one / all : 0.0;
    // Each round's own efficiency, for the spread.
    std::vector<double> efficiencies;
    for (long r = 0; r < rounds; ++r)
        efficiencies.push_back(alls[r].wall > 0.0 ? 100.0 * ones[r].wall / alls[r].wall / cores : 0.0);
    std::sort(efficiencies.begin(), efficiencies.end());
    const double one_calls = lab_bench_median(ones, calls);
    const double all_calls = lab_bench_median(alls, calls);
    const double extra_call_time = all_calls - one_calls;
    const double one_cpu = lab_bench_median(ones, cpu);
    const double all_cpu = lab_bench_median(alls, cpu);
    std::printf("lab_cache_bench: %zu one-LUT blocks, 2 corners, a warm-up and %ld rounds, heap %s (load average %.2f "
                "at the start, %.2f at the end)\n",
                count, rounds, heap.c_str(), load, lab_bench_load());
    std::printf("  nodes, edges and delays: %s on one thread and %d threads\n", same ? "identical" : "DIFFERENT",
                cores);
    lab_bench_print_runs("one thread", ones);
    lab_bench_print_runs(cores == 1 ? "1 thread" : "all cores", alls);
    std::printf("  median: one thread %.3f s, %d threads %.3f s (%u blocks timed in every run)\n", one, cores, all,
                fewest);
    std::printf("  speed-up %.2f, efficiency %.1f %% (rounds %.1f-%.1f %%; aim: 60 %% or more)\n", speedup,
                100.0 * speedup / cores, efficiencies.front(), efficiencies.back());
    const double all_waits = lab_bench_median(alls, [](const LAB_BENCH_RUN& run) { return run.lock_wait; });
    std::printf("  lock-wait share (time the calls waited for a lock another thread held, summed over the threads): "
                "%.4f s, %.2f %% of the calls' time on %d threads (aim: under 10 %%)\n",
                all_waits, all_calls > 0.0 ? 100.0 * all_waits / all_calls : 0.0, cores);
    std::printf("  extra call time (the calls' time on all threads beyond one thread's: lock waits, shared lines, the "
                "kernel's address-space lock and, on a busy machine, waiting for a core): %.3f s, %.1f %% of the "
                "calls' time\n",
                extra_call_time, all_calls > 0.0 ? 100.0 * extra_call_time / all_calls : 0.0);
    // On a busy machine the threads also wait for cores: the processor time
    // shows the work the parallel run added (1.00: none).
    std::printf("  blocks committed under the builder's lock: %.0f of %zu on %d threads\n",
                lab_bench_median(alls, [](const LAB_BENCH_RUN& run) { return run.locked; }), count, cores);
    std::printf("  processor time: %.3f s on one thread, %.3f s on %d (%.2f of one thread's); in the kernel %.3f s "
                "and %.3f s\n",
                one_cpu, all_cpu, cores, one_cpu > 0.0 ? all_cpu / one_cpu : 0.0, lab_bench_median(ones, system),
                lab_bench_median(alls, system));
    std::printf("  page faults: %.0f on one thread, %.0f on %d\n", lab_bench_median(ones, faults),
                lab_bench_median(alls, faults), cores);
    std::printf("  waits on %d threads: %.0f sleeps (a thread that waited on a held lock past its spinning, or "
                "idle), %.0f preemptions (other work on the core), %.2f cores busy on average\n",
                cores, lab_bench_median(alls, [](const LAB_BENCH_RUN& run) { return run.waits; }),
                lab_bench_median(alls, [](const LAB_BENCH_RUN& run) { return run.preempted; }),
                all > 0.0 ? all_cpu / all : 0.0);
    lof_reset_current();
    zof_destroy_fake_fitter_environment();
    return fewest == count && same ? 0 : 1;
}
