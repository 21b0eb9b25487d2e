// The hold fix-up's search of one corner: a generated routed design of
// 10,000 register-to-register connections, every one a hold violation, is
// searched with one slot and with one slot per core. Each proposal request
// annotates a private copy of a 64-element route (an Elmore sum over the
// copy, as the local routing annotator does for the route it duplicates),
// so a request costs what a real one costs in arithmetic without needing
// the device's routing graph. Prints the time of both, the proposals found
// per second and the parallel efficiency (aim: 60 % or more).
#include "fitter/holma/holma_hold_fixup.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "vrl_roz/roz_netlist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int VIOLATIONS = 10000;
constexpr int ROUTE_ELEMENTS = 64;

struct DESIGN {
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST timing;

    DESIGN()
    {
        std::vector<ROZ_NODE*> nodes;
        KRB_ATOM_NODE* previous = nullptr;
        for (int i = 0; i <= VIOLATIONS; ++i) {
            KRB_ATOM_NODE* ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, true);
            atoms.add_node(ff, true);
            ROZ_NODE* node = timing.create_node("n" + std::to_string(i));
            if (previous != nullptr) {
                KRB_ATOM_ITERM* d = ff->create_iterm_by_type(DB_DATA_IN);
                previous->create_oterm_by_type(DB_REG_OUT)->insert_fanout(d);
                timing.create_edge(nodes.back(), node, d)->set_wc_slack(-(10 + i % 150));
            }
            nodes.push_back(node);
            previous = ff;
        }
    }
};

// One request: annotates a private copy of the route and proposes the two
// wires with the largest delay increase.
void propose(int, KRB_ATOM_ITERM* iterm, HOLMA_HOLD_FIX_PROPOSALS& out)
{
    std::vector<double> r(ROUTE_ELEMENTS), c(ROUTE_ELEMENTS), delay(ROUTE_ELEMENTS);
    const int seed = iterm->get_node()->get_id();
    for (int e = 0; e < ROUTE_ELEMENTS; ++e) {
        r[e] = 50.0 + (seed * 31 + e * 17) % 97;
        c[e] = 1e-15 * (1 + (seed + e * 7) % 13);
    }
    for (int candidate = 0; candidate < ROUTE_ELEMENTS; ++candidate) {
        double downstream = 0.0;
        for (int e = ROUTE_ELEMENTS - 1; e >= 0; --e) {
            downstream += c[e] + (e == candidate ? 2e-15 : 0.0);
            delay[e] = r[e] * downstream;
        }
        double total = 0.0;
        for (double d : delay) total += d;
        if (out.size() < 2 || total > out.back().increase.m_delays[2]) {
            DAX_DANGLING_RE_DELAY p;
            p.hop = candidate;
            p.gid = static_cast<std::uint32_t>(candidate);
            p.increase.m_delays[2] = p.increase.m_delays[3] = static_cast<float>(total);
            if (out.size() < 2) out.push_back(p);
            else out.back() = p;
        }
    }
}

double run_search(const DESIGN& design, int slots, std::size_t& proposals)
{
    HOLMA_HOLD_FIX_SEARCH search;
    search.netlist = &design.timing;
    search.num_slots = slots;
    search.max_failures = VIOLATIONS + 1;
    search.propose = propose;
    const auto start = std::chrono::steady_clock::now();
    holma_hold_fix_search(search);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    proposals = 0;
    for (const auto& [edge, list] : search.failures) proposals += list.size();
    return seconds;
}

void BM_hold_fix_search(benchmark::State& state)
{
    static const DESIGN design;
    const int slots = static_cast<int>(state.range(0));
    std::size_t proposals = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_search(design, slots, proposals));
    }
    state.counters["violations"] = VIOLATIONS;
    state.counters["proposals/s"] =
        benchmark::Counter(static_cast<double>(proposals) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_hold_fix_search)->Arg(1)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The comparison of one run each, printed beside the table. Debug
    // output is off (the default), as in a fit.
    const DESIGN design;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::size_t proposals = 0;
    const double one = run_search(design, 1, proposals);
    const double all = run_search(design, cores, proposals);
    std::printf("hold fix-up search, %d violations: 1 slot %.3f s, %d slots %.3f s, %.0f proposals/s, "
                "speed-up %.2f, efficiency %.0f %%\n",
                VIOLATIONS, one, cores, all, static_cast<double>(proposals) / all, one / all, 100.0 * one / all / cores);
    benchmark::Shutdown();
    return 0;
}
