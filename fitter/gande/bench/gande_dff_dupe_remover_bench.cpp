// The duplicate-register merge's two parallel phases (fingerprints and
// classes) over 10^6 new registers in 10^5 driver groups (--registers=N and
// --groups=M for other sizes): each group holds registers on one data
// source, split by clock and power-up into four classes. Prints the time
// at one thread and at four (best of three each) and the ratio, and checks
// that both runs give the same classes (which fix the merges, done serially
// afterwards).
#include "fitter/gande/gande_dff_dupe_remover.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"

#include <oneapi/tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds one synthetic netlist of registers, runs the duplicate remover's fingerprint and class
// phases on it at each thread count, and compares the results. main sets the two sizes before
// anything calls netlist(), which builds on first use and hands the same netlist to every run.
// Each run leaves its best time and its classes in maps keyed by thread count. main reads these
// after the benchmarks, and its exit status tells whether the classes agree.
long g_registers = 1000000;
long g_groups = 100000;

struct NETLIST {
    KRB_ATOM_NETLIST netlist;
    std::vector<KRB_ATOM_NODE*> new_atoms;
};

void connect(KRB_ATOM_NODE* source, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE iport)
{
    source->get_output_term_by_type(oport)->insert_fanout(sink->create_iterm_by_type(iport));
}

void build(NETLIST& n)
{
    auto lut = [&n]() {
        KRB_ATOM_NODE* cell = new KRB_ATOM_KORVEL_LCELL_COMB(false);
        cell->create_oterm_by_type(DB_COMB_OUT);
        n.netlist.add_node(cell, true);
        return cell;
    };
    KRB_ATOM_NODE* clocks[2] = {lut(), lut()};
    // The division drops any remainder: 25 registers over 10 groups give 2 each, so 20 are built.
    // The figures reported later use the built count.
    const long per_group = g_registers / g_groups;
    // Registers are listed in an order unlike their groups' order.
    std::vector<KRB_ATOM_NODE*> sources;
    for (long g = 0; g < g_groups; ++g) sources.push_back(lut());
    for (long r = 0; r < per_group; ++r)
        for (long k = 0; k < g_groups; ++k) {
            // 7919 is prime, so unless the group count is a multiple of it, each round visits
            // every group once, in scattered order: with 100000 groups, k = 0, 1, 2, 13 give
            // groups 0, 7919, 15838, 2947.
            const long g = (k * 7919) % g_groups;
            KRB_ATOM_NODE* ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false);
            ff->create_oterm_by_type(DB_REG_OUT);
            ff->set_mode(392);
            n.netlist.add_node(ff, true);
            connect(sources[g], DB_COMB_OUT, ff, DB_DATA_IN);
            // Clock and power-up follow r alone, so all groups split alike. With ten registers, r
            // = 0, 3, 6 take clock 1 and power up low, 9 takes clock 1 and high, 4 clock 0 and
            // high, and 1, 2, 5, 7, 8 clock 0 and low. Below ten registers per group the class of
            // r = 9 is absent.
            connect(clocks[r % 3 == 0 ? 1 : 0], DB_COMB_OUT, ff, DB_CLK);
            ff->set_powers_up(r % 5 == 4);
            n.new_atoms.push_back(ff);
        }
}

// The two phases at THREADS threads; the seconds they took, and the classes
// as register ids.
double run_phases(NETLIST& n, int threads, std::vector<std::vector<int>>& classes)
{
    // The limit holds only while this object lives, so it must stay in scope until both phases are
    // done.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    GANDE_DFF_DUPE_REMOVER remover(nullptr, nullptr, nullptr, n.new_atoms, 0);
    // Preparation the phases build on, kept ahead of the clock so that only the two phases are
    // timed.
    remover.drop_removed_and_clear();
    remover.group_registers();
    const auto start = std::chrono::steady_clock::now();
    remover.compute_fingerprints();
    remover.compute_classes();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    classes.clear();
    // Flattens the groups into one list of classes but keeps the order of classes and members, so
    // the later comparison also fails on a mere change of order.
    for (const auto& group : remover.get_classes())
        for (const auto& fingerprints : group) {
            classes.emplace_back();
            for (const auto& f : fingerprints) classes.back().push_back(f.ff->get_id());
        }
    return seconds;
}

std::unique_ptr<NETLIST> g_netlist;
std::map<int, double> g_best;
// Each run overwrites its thread count's entry, so the last repeat's classes are the ones
// compared.
std::map<int, std::vector<std::vector<int>>> g_classes;

NETLIST& netlist()
{
    if (!g_netlist) {
        g_netlist = std::make_unique<NETLIST>();
        build(*g_netlist);
    }
    return *g_netlist;
}

void BM_parallel_phases(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double seconds = run_phases(netlist(), threads, g_classes[threads]);
        state.SetIterationTime(seconds);
        // The first run at a thread count inserts its time; later ones find the entry and keep the
        // smaller value.
        auto [at, added] = g_best.try_emplace(threads, seconds);
        if (!added) at->second = std::min(at->second, seconds);
    }
    state.counters["registers"] = static_cast<double>(netlist().new_atoms.size());
    state.counters["groups"] = static_cast<double>(g_groups);
}
BENCHMARK(BM_parallel_phases)->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // 12 and 9 are the prefix lengths. atol gives 0 for text that is no number, which the size
        // check below turns away. Other arguments, the program name included, go on to the
        // benchmark library.
        if (std::strncmp(argv[i], "--registers=", 12) == 0) g_registers = std::atol(argv[i] + 12);
        else if (std::strncmp(argv[i], "--groups=", 9) == 0) g_groups = std::atol(argv[i] + 9);
        else rest.push_back(argv[i]);
    }
    // Keeps build() from dividing by zero and gives each group at least one register.
    if (g_groups <= 0 || g_registers < g_groups) {
        std::fprintf(stderr, "need --groups > 0 and --registers >= --groups\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave out either thread count; with nothing to compare, the program
    // ends as a success.
    if (g_best.count(1) == 0 || g_best.count(4) == 0) return 0;
    const bool same = g_classes[1] == g_classes[4];
    std::printf("%ld new registers in %ld driver groups; fingerprints + classes: 1 thread %.3f s, 4 threads %.3f s, "
                "ratio %.2f; %zu classes, %s\n",
                static_cast<long>(netlist().new_atoms.size()), g_groups, g_best[1], g_best[4], g_best[1] / g_best[4],
                g_classes[1].size(), same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}
