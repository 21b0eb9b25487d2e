// The core/periphery routing solver on a 100 × 100 grid routing graph
// (10,000 routing nodes, edges both ways between neighbours) with 100 to
// 2,000 sources spread over the left half and every node of the ten right
// columns a target. The search, the dead-node removal and the maximum flow
// are timed apart (manual timing per phase); the extraction is left out.
#include "fitter/gande/test/gande_c2p_grid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int SIDE = 100;

// Answers from flat vectors: every node usable, weight 1, cell delay 1.
class FLAT_IFACE : public GANDE_C2P_TEST_IFACE {
public:
    FLAT_IFACE() : m_target(SIDE * SIDE, false), m_used(SIDE * SIDE, false)
    {
        for (int y = 0; y < SIDE; ++y)
            for (int x = SIDE - 10; x < SIDE; ++x) m_target[std::size_t(y * SIDE + x)] = true;
        max_delay = 1e9;
    }
    bool is_usable(int) override { return true; }
    bool is_used(int n) override { return m_used[std::size_t(n)]; }
    void set_used(int n) override { m_used[std::size_t(n)] = true; }
    int get_weight(int) override { return 1; }
    bool is_suitable_target(int n) override { return m_target[std::size_t(n)]; }
    GANDE_C2P_DELAY get_delay_into(int, int) override { return {1.0f, 1.0f}; }

private:
    std::vector<bool> m_target;
    std::vector<bool> m_used;
};

std::vector<int> sources_of(int count)
{
    // Spread over the left half in a fixed scattered order.
    std::vector<int> sources;
    const int half = SIDE * SIDE / 2;
    for (int i = 0; i < count; ++i) {
        const int k = int((long long)(i) * 7919 % half);
        sources.push_back((k / (SIDE / 2)) * SIDE + k % (SIDE / 2));
    }
    return sources;
}

enum PHASE { SEARCH, DEAD_NODES, FLOW };

void BM_C2pSolverPhase(benchmark::State& state, PHASE phase)
{
    const std::vector<int> sources = sources_of(int(state.range(0)));
    const GANDE_C2P_TEST_GRID grid(SIDE, SIDE, true);
    int paths = 0;
    for (auto _ : state) {
        FLAT_IFACE iface;
        std::vector<int> unsolved;
        GANDE_C2P_ROUTING_SOLVER run(&grid, &iface, sources, unsolved);
        const auto t0 = std::chrono::steady_clock::now();
        run.build_flow_graph();
        const auto t1 = std::chrono::steady_clock::now();
        run.remove_dead_nodes();
        const auto t2 = std::chrono::steady_clock::now();
        paths = run.solve_max_flow();
        const auto t3 = std::chrono::steady_clock::now();
        const auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
        state.SetIterationTime(phase == SEARCH ? seconds(t0, t1) : phase == DEAD_NODES ? seconds(t1, t2) : seconds(t2, t3));
    }
    state.counters["routing_nodes"] = SIDE * SIDE;
    state.counters["sources"] = double(sources.size());
    state.counters["paths"] = paths;
}

} // namespace

BENCHMARK_CAPTURE(BM_C2pSolverPhase, search, SEARCH)->Arg(100)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_C2pSolverPhase, dead_nodes, DEAD_NODES)->Arg(100)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_C2pSolverPhase, max_flow, FLOW)->Arg(100)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
