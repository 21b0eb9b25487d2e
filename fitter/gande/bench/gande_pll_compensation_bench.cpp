// The PLL compensation's path searches on a reconvergent timing graph: the
// feedback path (fan-in to the reference pin) and the clock path (fan-out to
// the clocked register) of a PLL output, each behind a dead-end ladder of
// `--rungs` (default 20) fully connected rungs that the depth-first search
// meets first. Measured with the search remembering its dead ends and
// without; prints both times, their ratio and whether the two found the
// same paths and the same compensation amount.
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Must hold its final value before graph() first runs: the ladders are built from it once, while
// compensate() reads it again on each call for the ROZ_UTILITY argument.
int g_rungs = 20;

struct GRAPH {
    ROZ_NETLIST netlist;
    int corner = 0;
    ROZ_NODE* out = nullptr;
};

// The flags matter to the traces in compensate(): 0x1 and 0x8000 are the terminal masks searched
// for, and ladder nodes get 0 so that neither search can end on them.
ROZ_NODE* make_node(ROZ_NETLIST& netlist, const std::string& name, std::uint32_t flags)
{
    ROZ_NODE* n = netlist.create_node(name);
    n->set_flags(flags);
    return n;
}

void make_edge(GRAPH& g, ROZ_NODE* src, ROZ_NODE* dst, int delay)
{
    ROZ_EDGE* e = g.netlist.create_edge(src, dst, nullptr);
    const int four[4] = {delay, delay, delay, delay};
    e->set_4_delays_for_corner(g.corner, four);
}

// A ladder of dead-end rungs hanging off `root` (fan-in when `fanin`).
void ladder(GRAPH& g, ROZ_NODE* root, bool fanin, const std::string& tag)
{
    // Both nodes of a rung connect to both nodes of the next, so the paths double per rung while
    // the nodes grow by two. With 20 rungs that is 40 nodes but 2^20 = 1,048,576 distinct paths to
    // the last rung.
    std::vector<ROZ_NODE*> rung{root};
    for (int i = 0; i < g_rungs; ++i) {
        std::vector<ROZ_NODE*> next{make_node(g.netlist, tag + "a" + std::to_string(i), 0),
                                    make_node(g.netlist, tag + "b" + std::to_string(i), 0)};
        for (ROZ_NODE* here : rung)
            for (ROZ_NODE* there : next) {
                if (fanin) make_edge(g, there, here, 10);
                else make_edge(g, here, there, 10);
            }
        rung = next;
    }
}

void build(GRAPH& made)
{
    // The corner has to exist before the first make_edge(), which stores its delays under
    // made.corner.
    made.corner = made.netlist.get_corner_manager()->insert_corner(ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "bench"),
                                                                   &made.netlist);
    made.out = make_node(made.netlist, "pll~outclk", 0);
    // The ladders are attached before the real paths so that their edges come first at `out`. In
    // the other order a depth-first search could reach the terminal without entering a ladder.
    ladder(made, made.out, true, "fi");
    ladder(made, made.out, false, "fo");
    ROZ_NODE* ref = make_node(made.netlist, "refclk", 0x1);
    ROZ_NODE* vco = make_node(made.netlist, "pll~vcoph[0]", 0);
    // The feedback path sums to 120 + 35 = 155 and the clock path to 1400. As all four delays of
    // an edge are equal, compensate() gets -(155 + 155 + 1400 + 1400) / 2 = -1555 in these units.
    make_edge(made, ref, vco, 120);
    make_edge(made, vco, made.out, 35);
    make_edge(made, made.out, make_node(made.netlist, "reg", 0x8000), 1400);
}

GRAPH& graph()
{
    static GRAPH g;
    // The comma expression runs build() once, on the first call, and fills `g` in place, so `out`
    // and the edge pointers in the results stay valid for the whole run.
    static const bool built = (build(g), true);
    (void)built;
    return g;
}

struct RESULT {
    std::vector<ROZ_EDGE*> feedback;
    std::vector<ROZ_EDGE*> clock;
    float amount = 0;
    std::size_t expansions = 0;
};

RESULT compensate(bool memo)
{
    GRAPH& g = graph();
    // A new utility object for each call, so that dead ends held by one object cannot shorten the
    // next timed iteration.
    ROZ_UTILITY utility(g_rungs + 2);
    utility.set_remember_failures(memo);
    RESULT r;
    r.feedback = utility.trace(g.out, ROZ_UTILITY::TRACE_FANIN, ROZ_KIND_TERMINAL(0x1), false, true);
    r.clock = utility.trace(g.out, ROZ_UTILITY::TRACE_FANOUT, ROZ_KIND_TERMINAL(0x8000), true, false);
    const KEVO_TIMING_EDGE_DELAYS fb = ROZ_UTILITY::sum_delays_on_path(r.feedback, g.corner, nullptr);
    const KEVO_TIMING_EDGE_DELAYS ck = ROZ_UTILITY::sum_delays_on_path(r.clock, g.corner, nullptr);
    r.amount = -(kevo_get_latest(fb) + kevo_get_earliest(fb) + kevo_get_latest(ck) + kevo_get_earliest(ck)) * 0.5f;
    r.expansions = utility.get_num_trace_expansions();
    return r;
}

std::map<bool, double> g_best;
std::map<bool, RESULT> g_results;

void BM_compensation_search(benchmark::State& state)
{
    const bool memo = state.range(0) != 0;
    // Builds the graph ahead of the timed loop, which would otherwise charge the construction to
    // the first iteration.
    graph();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RESULT r = compensate(memo);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Keeps the fastest iteration. The count() test is needed because operator[] would insert
        // 0 for a missing key, and no time is below that.
        if (g_best.count(memo) == 0 || seconds < g_best[memo]) g_best[memo] = seconds;
        g_results[memo] = std::move(r);
    }
    state.counters["rungs"] = g_rungs;
    state.counters["nodes"] = static_cast<double>(graph().netlist.get_num_nodes());
    state.counters["expansions"] = static_cast<double>(g_results[memo].expansions);
}
BENCHMARK(BM_compensation_search)->ArgName("memo")->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // The prefix is 8 characters long, and the argument is withheld from the benchmark
        // library. Text that is not a number becomes 0 in atoi and is turned down by the range
        // check below.
        if (std::strncmp(argv[i], "--rungs=", 8) == 0) g_rungs = std::atoi(argv[i] + 8);
        else rest.push_back(argv[i]);
    }
    // The upper limit bounds the run without the memo, whose work doubles per rung: 26 rungs
    // already give 2^26 = 67,108,864 paths to the end of a ladder.
    if (g_rungs < 1 || g_rungs > 26) {
        std::fprintf(stderr, "need 1 <= --rungs <= 26\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave out one of the two arms, and then there is nothing to compare.
    if (g_best.count(true) == 0 || g_best.count(false) == 0) return 0;
    const RESULT& with = g_results[true];
    const RESULT& without = g_results[false];
    // Edges are compared by address, which works because both arms walk the same static netlist.
    const bool same = with.feedback == without.feedback && with.clock == without.clock && with.amount == without.amount;
    std::printf("reconvergent graph of %d rungs (%zu nodes): without the memo %.3f ms (%zu expansions), with it "
                "%.3f ms (%zu expansions), ratio %.0f; amount %.0f ps; paths and amounts %s\n",
                g_rungs, graph().netlist.get_num_nodes(), g_best[false] * 1e3, without.expansions, g_best[true] * 1e3,
                with.expansions, g_best[false] / g_best[true], with.amount * 1e12f, same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}
