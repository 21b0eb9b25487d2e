// The block work of a cell-annotation pass over a generated design: ATOMS
// logic cells spread over BLOCKS logic blocks (default 10^5 in 10^4), each
// block holding atoms picked at random from the whole design, so the groups
// fill in no order. The blocks are KVS10's logic blocks on as many chips as
// needed (a group is one block of one chip). Measured on one thread and on
// all cores: the grouping (building the pass's work objects) and the whole
// pass (grouping, then every group run by the work graph: netlist
// generated, atom map built, the block annotator called, the atoms' arcs
// checked, each atom's own timing written under the sink's mutex). The block annotator stands in for the
// family's: it reads every atom's terminals and evaluates the block's
// internal arcs in every corner (BWB_BLOCK_ARCS arcs, each an iterative
// slew and delay solve), so that a group costs what a block evaluation
// costs rather than a few look-ups.
// After a warm-up run on each thread count (not counted, as a compile's
// earlier stages warm the pool), BWB_ROUNDS rounds each run once on one
// thread then once on all cores; a speed-up is the median of the rounds'
// (one thread's time over all cores' in the same round), a time the median
// of its runs, so that neither one slow run on a shared machine nor one
// lucky one sets it, and a change in load weighs on both sides of a round
// alike. Before each run's clock starts, every thread of the pool is woken and
// has joined (alike for both thread counts), so that the grouping, a few
// milliseconds, does not pay for threads that went to sleep while the run
// was set up.
// Printed: times, speed-ups and efficiencies (speed-up / cores) against the
// aims (grouping 50 % or more, pass 75 % or more); the one-thread run is
// the reference (the peer). Beside them the runs' spread, the processor
// time of both and the load average, since on a shared machine the
// wall-time efficiency says as much about the others' load as about ours.
// Each round also times the pass's arc arithmetic alone as a plain parallel
// loop (nothing shared, nothing allocated): its efficiency is the most this
// machine gives any work on all cores, so the pass's reads against it (the
// rounds' ratio of the two speed-ups is printed too).
//
// Usage: block_work_bench [ATOMS [BLOCKS]]
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/test/dax_cell_only_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_block_work_support.h"
#include "vrl_roz/roz_netlist.h"

#include <tbb/global_control.h>

#include <sched.h>
#include <sys/resource.h>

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

class BWB_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}
};

std::atomic<std::uint64_t> bwb_work{0};

// What a block's evaluation costs: its delay-calculation netlist holds
// BWB_BLOCK_ARCS internal arcs (routing muxes, LUT and register paths of a
// logic block), each solved per corner for its output slew and delay in
// BWB_SOLVE_STEPS steps, as the delay-calculation library evaluates a
// block netlist.
constexpr int BWB_BLOCK_ARCS = 256;
constexpr int BWB_SOLVE_STEPS = 24;

double bwb_solve_arc(double slew, double load)
{
    double delay = 1e-11;
    for (int step = 0; step < BWB_SOLVE_STEPS; ++step) {
        const double out = 0.7 * slew + 2.2 * load * 1e3 + 0.1 * delay;
        delay = delay + 0.5 * (0.69 * load * 1e3 + 0.2 * out - delay);
        slew = 0.5 * (slew + out);
    }
    return delay + slew;
}

// Every internal arc of one block in every corner.
double bwb_solve_block(std::size_t corners, double load)
{
    double total = 0.0;
    for (std::size_t corner = 0; corner < corners; ++corner)
        for (int arc = 0; arc < BWB_BLOCK_ARCS; ++arc)
            total += bwb_solve_arc(2e-11 + 1e-13 * arc, load * (1.0 + 0.1 * static_cast<double>(corner)));
    return total;
}

class BWB_ANNOTATOR : public DAX_CELL_ONLY_ANNOTATOR {
public:
    BWB_ANNOTATOR(const DAX_PHYSICAL_TIMING_API* api, const std::string& type, bool debug)
        : DAX_CELL_ONLY_ANNOTATOR(api, type, debug)
    {
    }
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT&, const std::vector<KRB_ATOM_NODE*>& atoms, const WAPL_CHIP&,
                              const WAPL_INSTANCE& instance, const J4H4_PORT_MAP_DB*, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& by_id, bool) const override
    {
        std::uint64_t sum = static_cast<std::uint64_t>(instance.get_id()) + netlist->get_name().size();
        double load = 1e-15;
        for (const KRB_ATOM_NODE* atom : atoms) {
            sum += static_cast<std::uint64_t>(atom->get_num_iterms() + atom->get_num_oterms()) +
                   static_cast<std::uint64_t>(by_id.count(atom->get_id()));
            load += 1e-16 * static_cast<double>(atom->get_num_iterms());
        }
        sum += bwb_solve_block(get_timing_api()->get_num_corners(), load) > 0.0 ? 1 : 0;
        bwb_work.fetch_add(sum, std::memory_order_relaxed);
        return true;
    }
};

struct BWB_RESULT {
    double grouping = 0.0;
    double pass = 0.0;
    // Processor time (user and system, all threads) of the grouping and of
    // the whole pass.
    double grouping_cpu = 0.0;
    double pass_cpu = 0.0;
    std::size_t groups = 0;
};

// Wakes the `threads` threads of the pool and returns once all have joined
// (or after a few milliseconds, on a machine too busy to give them all).
void bwb_wake_pool(int threads)
{
    if (threads < 2) return;
    std::atomic<int> joined{0};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    dax_parallel_for(0, threads, [&](int) {
        joined.fetch_add(1, std::memory_order_relaxed);
        while (joined.load(std::memory_order_relaxed) < threads && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
    });
}

double bwb_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// One pass; the caller limits the threads to `threads`.
BWB_RESULT bwb_run(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, const std::vector<KRB_ATOM_NODE*>& atoms, int threads)
{
    const std::vector<ROZ_TIMING_MODEL> models = {
        ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_SLOW_MODEL),
        ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_FAST_MODEL)};
    ROZ_NETLIST netlist(45);
    DAX_ROZ_BUILDER::ARGS args;
    args.m_netlist = &netlist;
    args.m_facade = facade;
    args.m_atom_netlist = chip->get_atom_netlist();
    args.m_timing_models = models;
    BWB_BUILDER builder(args);
    THR_MUTEX mutex;
    DAX_ROZ_BUILDER_CONTEXT sink{&builder, &mutex};
    DAX_PHYSICAL_TIMING_API api(models, facade, chip, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED);

    BWB_RESULT result;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
    bwb_wake_pool(threads);
    const double cpu_start = bwb_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    api.begin_annotate_timing(builder, sink, atoms, work, false);
    const auto grouped = std::chrono::steady_clock::now();
    const double cpu_grouped = bwb_cpu_seconds();
    result.groups = work.size();
    DAX_PARALLEL_DAT_PROGRESS progress;
    dax_run_parallel_dat(progress, work);
    api.end_annotate_timing();
    const auto done = std::chrono::steady_clock::now();
    const double cpu_done = bwb_cpu_seconds();
    result.grouping_cpu = cpu_grouped - cpu_start;
    result.pass_cpu = cpu_done - cpu_start;
    result.grouping = std::chrono::duration<double>(grouped - start).count();
    result.pass = std::chrono::duration<double>(done - start).count();
    return result;
}

// BWB_ROUNDS rounds, each a run on one thread then a run on all `cores`,
// after a warm-up run of each; the one-thread runs and the all-core runs
// each have their own pool limit, set again for every run. Alternating the
// two, a change in the machine's load weighs on both sides of a round alike.
constexpr int BWB_ROUNDS = 9;

struct BWB_SIDE {
    // Each phase's median (with the processor time of its median run).
    BWB_RESULT median;
    double fastest_grouping = 0.0;
    double slowest_grouping = 0.0;
};

struct BWB_FIGURES {
    BWB_SIDE one;
    BWB_SIDE all;
    // Each round's speed-up (one thread's time over all cores'), sorted.
    std::vector<double> grouping_speedups;
    std::vector<double> pass_speedups;
    std::vector<double> plain_speedups;
    // Each round's pass speed-up over its plain loop's: what the pass keeps
    // of what the machine gave in that round, however loaded it was.
    std::vector<double> pass_over_plain;
};

// The pass's arc arithmetic alone, one block per index, as a plain parallel
// loop: no grouping, no netlists, nothing shared. Its speed-up is what this
// machine gives work that scales perfectly, the ceiling for the pass's.
double bwb_plain_loop(std::size_t blocks, int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    bwb_wake_pool(threads);
    const auto start = std::chrono::steady_clock::now();
    dax_parallel_for(std::size_t(0), blocks, [](std::size_t block) {
        const double total = bwb_solve_block(2, 1e-15 + 1e-16 * static_cast<double>(block % 8));
        bwb_work.fetch_add(total > 0.0 ? 1 : 0, std::memory_order_relaxed);
    });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

BWB_RESULT bwb_run_on(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, const std::vector<KRB_ATOM_NODE*>& atoms,
                      int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    return bwb_run(facade, chip, atoms, threads);
}

BWB_SIDE bwb_side(std::vector<BWB_RESULT> runs)
{
    BWB_SIDE side;
    side.median.groups = runs.front().groups;
    for (const BWB_RESULT& run : runs)
        if (run.groups != side.median.groups) side.median.groups = 0;
    std::sort(runs.begin(), runs.end(),
              [](const BWB_RESULT& a, const BWB_RESULT& b) { return a.grouping < b.grouping; });
    side.fastest_grouping = runs.front().grouping;
    side.slowest_grouping = runs.back().grouping;
    side.median.grouping = runs[runs.size() / 2].grouping;
    side.median.grouping_cpu = runs[runs.size() / 2].grouping_cpu;
    std::sort(runs.begin(), runs.end(), [](const BWB_RESULT& a, const BWB_RESULT& b) { return a.pass < b.pass; });
    side.median.pass = runs[runs.size() / 2].pass;
    side.median.pass_cpu = runs[runs.size() / 2].pass_cpu;
    return side;
}

BWB_FIGURES bwb_rounds(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, const std::vector<KRB_ATOM_NODE*>& atoms,
                       std::size_t blocks, int cores)
{
    bwb_run_on(facade, chip, atoms, 1);
    bwb_run_on(facade, chip, atoms, cores);
    std::vector<BWB_RESULT> one;
    std::vector<BWB_RESULT> all;
    BWB_FIGURES figures;
    for (int round = 0; round < BWB_ROUNDS; ++round) {
        one.push_back(bwb_run_on(facade, chip, atoms, 1));
        all.push_back(bwb_run_on(facade, chip, atoms, cores));
        const BWB_RESULT& a = all.back();
        figures.grouping_speedups.push_back(a.grouping > 0.0 ? one.back().grouping / a.grouping : 0.0);
        figures.pass_speedups.push_back(a.pass > 0.0 ? one.back().pass / a.pass : 0.0);
        const double plain_one = bwb_plain_loop(blocks, 1);
        const double plain_all = bwb_plain_loop(blocks, cores);
        figures.plain_speedups.push_back(plain_all > 0.0 ? plain_one / plain_all : 0.0);
        figures.pass_over_plain.push_back(figures.plain_speedups.back() > 0.0
                                              ? figures.pass_speedups.back() / figures.plain_speedups.back()
                                              : 0.0);
    }
    std::sort(figures.plain_speedups.begin(), figures.plain_speedups.end());
    std::sort(figures.grouping_speedups.begin(), figures.grouping_speedups.end());
    std::sort(figures.pass_speedups.begin(), figures.pass_speedups.end());
    std::sort(figures.pass_over_plain.begin(), figures.pass_over_plain.end());
    figures.one = bwb_side(one);
    figures.all = bwb_side(all);
    return figures;
}

long bwb_argument(int argc, char** argv, int index, long fallback)
{
    if (argc <= index) return fallback;
    char* end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    return end != argv[index] && *end == '\0' ? value : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const long wanted_atoms = bwb_argument(argc, argv, 1, 100000);
    const long wanted_blocks = bwb_argument(argc, argv, 2, 10000);
    if (wanted_atoms < 2 || wanted_atoms > 10000000 || wanted_blocks < 1 || wanted_blocks > wanted_atoms) {
        std::fprintf(stderr, "ATOMS must be between 2 and 10000000, BLOCKS between 1 and ATOMS\n");
        return 2;
    }
    auto* netlist = new KRB_ATOM_NETLIST();
    CMP_FACADE* facade = zof_create_fake_fitter_environment("KVS10", netlist);
    if (facade == nullptr) {
        std::fprintf(stderr, "no fake fitter environment\n");
        return 1;
    }
    KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst())->get_chip_db_entry();
    lof_init_for(45);
    cfg_set_value("dax_bcm_annotation_profiler", "off");

    // Logic blocks on as many chips as needed.
    const std::unique_ptr<WAPL_DEVICE> device = dax_block_work_device();
    std::vector<int> labs;
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("block work bench");
    WAPL_CHIP* first = manager->create_chip(device.get());
    for (const int id : device->get_top_level_instance_ids())
        if (std::string(first->get_instance(id).get_type().cname()) == "la_lab") labs.push_back(id);
    const auto blocks = static_cast<std::size_t>(wanted_blocks);
    const std::size_t chips = (blocks + labs.size() - 1) / labs.size();
    for (std::size_t c = 1; c < chips; ++c) manager->create_chip(device.get());
    J4H4_PORT_MAP_DB ports;
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(first, chip->get_atom_netlist(), &ports));
    DAX_PHYSICAL_TIMING_API::set_block_annotator_factory_for_test(
        [](const DAX_PHYSICAL_TIMING_API* api, const std::string& type, bool debug) {
            return new BWB_ANNOTATOR(api, type, debug);
        });

    const auto count = static_cast<std::size_t>(wanted_atoms);
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::create();
    std::vector<KRB_ATOM_NODE*> atoms;
    atoms.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, false);
        atom->set_instance_name("a" + std::to_string(i) + "|lut");
        netlist->add_node(atom, true);
        atom->create_oterm_by_type(DB_COMB_OUT);
        for (const DB_INPUT_PORT_TYPE port : {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D})
            atom->create_iterm_by_type(port);
        atoms.push_back(atom);
    }
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(KRB_ATOM_NODE::get_next_id()));
    // Every block gets atoms; the rest go to random blocks.
    std::mt19937 random(7);
    std::vector<std::size_t> block_of(count);
    for (std::size_t i = 0; i < count; ++i) block_of[i] = i < blocks ? i : random() % blocks;
    std::shuffle(block_of.begin(), block_of.end(), random);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t b = block_of[i];
        WAPL_COORDINATE at = device->get_coordinate(labs[b % labs.size()]);
        at.layer = static_cast<std::int16_t>(b / labs.size());
        cfg->set_location(static_cast<std::uint32_t>(atoms[i]->get_id()), at);
    }

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? std::max(1, CPU_COUNT(&allowed))
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const BWB_FIGURES figures = bwb_rounds(facade, chip, atoms, blocks, cores);
    const BWB_RESULT& one = figures.one.median;
    const BWB_RESULT& all = figures.all.median;
    const auto median = [](const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; };
    const double group_speedup = median(figures.grouping_speedups);
    const double pass_speedup = median(figures.pass_speedups);
    std::printf("block_work_bench: %zu atoms in %zu blocks (%zu chips of %zu logic blocks), 2 corners, "
                "%d rounds of one run on 1 thread then one on %d, medians\n",
                count, blocks, chips, labs.size(), BWB_ROUNDS, cores);
    std::printf("  groups made        : %zu (one thread), %zu (%d threads)\n", one.groups, all.groups, cores);
    std::printf("  grouping, 1 thread : %.4f s (peer; runs %.4f to %.4f s)\n", one.grouping,
                figures.one.fastest_grouping, figures.one.slowest_grouping);
    std::printf("  grouping, %d threads: %.4f s (ours; runs %.4f to %.4f s)\n", cores, all.grouping,
                figures.all.fastest_grouping, figures.all.slowest_grouping);
    std::printf("  grouping           : speed-up %.2f (rounds %.2f to %.2f), efficiency %.1f %% (aim 50 %% or more)\n",
                group_speedup, figures.grouping_speedups.front(), figures.grouping_speedups.back(),
                100.0 * group_speedup / cores);
    std::printf("  pass, 1 thread     : %.3f s (peer)\n", one.pass);
    std::printf("  pass, %d threads    : %.3f s (ours)\n", cores, all.pass);
    std::printf("  pass               : speed-up %.2f (rounds %.2f to %.2f), efficiency %.1f %% (aim 75 %% or more)\n",
                pass_speedup, figures.pass_speedups.front(), figures.pass_speedups.back(),
                100.0 * pass_speedup / cores);
    const double plain_speedup = median(figures.plain_speedups);
    std::printf("  plain loop         : the pass's arc arithmetic alone, speed-up %.2f (rounds %.2f to %.2f), "
                "efficiency %.1f %% (what this machine gives work that shares nothing)\n",
                plain_speedup, figures.plain_speedups.front(), figures.plain_speedups.back(),
                100.0 * plain_speedup / cores);
    std::printf("  pass / plain loop  : %.2f (rounds %.2f to %.2f), the pass's speed-up over the plain loop's in "
                "the same round\n",
                median(figures.pass_over_plain), figures.pass_over_plain.front(), figures.pass_over_plain.back());
    // Processor-time efficiency: the one-thread run's processor time over
    // the all-cores run's; what threads spend waiting on each other or on
    // the system, independent of how many cores the machine could give.
    std::printf("  processor time     : grouping %.3f s vs %.3f s (%.1f %%), pass %.3f s vs %.3f s (%.1f %%)\n",
                one.grouping_cpu, all.grouping_cpu,
                all.grouping_cpu > 0.0 ? 100.0 * one.grouping_cpu / all.grouping_cpu : 0.0, one.pass_cpu, all.pass_cpu,
                all.pass_cpu > 0.0 ? 100.0 * one.pass_cpu / all.pass_cpu : 0.0);
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1) std::printf("  load average (1 min) at the end: %.2f\n", load[0]);
    DAX_PHYSICAL_TIMING_API::set_block_annotator_factory_for_test({});
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    WAPL_DB_MANAGER::destroy_instance();
    J4H4_CFG_DB_MANAGER::destroy();
    lof_reset_current();
    zof_destroy_fake_fitter_environment();
    return one.groups == blocks && all.groups == blocks ? 0 : 1;
}
