// Speed of the periphery library's groundwork.
//
// Standard tables: PEX_IO_STANDARD_UTIL built for a generated part of 3000
// pads and 20 I/O standard descriptors (every pad offers 4 to 12 of them;
// pad-table cost, slew-control and duty-cycle tables present); the aim is
// under 50 ms.
//
// Core-connectivity walk: the depth-20 fan-out walk from an I/O block over
// a layered routing graph of 4096 nodes a layer and 24 layers, every node
// feeding 4 nodes of the next layer spread over the layer (dense, with many
// paths to each node) and no core node within reach, so the walk explores
// all it may. The peer is a plain breadth-first search with a visited set
// and the same depth limit over the same adjacency lists; the aim is within
// 2x of it.
//
// Both print the median of repeated runs (ours, the peer's or the aim, and
// the ratio ours / peer) after Google Benchmark's own table.
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_queries.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

constexpr int PEX_BENCH_PADS = 3000;
constexpr int PEX_BENCH_DESCS = 20;
constexpr unsigned PEX_BENCH_WIDTH = 4096;
constexpr unsigned PEX_BENCH_LAYERS = 24;
constexpr unsigned PEX_BENCH_FANOUT = 4;

void pex_bench_make_part()
{
    std::mt19937 random(7);
    auto basic = std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_FAMILY_ENUM>(17), DEV_DEVICE_INVALID, DEV_PART_INVALID);
    basic->add_element(DEV_ELEMENT_IO);
    basic->set_bool_data(98, true);
    basic->set_bool_data(99, true);
    auto pads = std::make_unique<DEV_PAD_INFO>();
    std::vector<const DEV_IO_STANDARD_DESC*> descs;
    for (int d = 0; d < PEX_BENCH_DESCS; ++d) {
        const int standard = 2 + d % 14; // some standards get several descriptors
        DEV_IO_STANDARD_DESC* desc =
            pads->add_io_standard_desc("desc" + std::to_string(d), static_cast<DEV_IO_STANDARD_ENUM>(standard));
        desc->set_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, 10 + d % 6);
        desc->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, d < 14);
        desc->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, d % 3 == 0);
        desc->set_bool_data(20, true);
        desc->set_bool_data(22, d % 2 == 0);
        desc->set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{d % 4, 3}});
        desc->set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_DUTY_CYCLE_DELAYS, {{0, 1, 2}});
        desc->set_current_set({static_cast<DEV_CURRENT_STRENGTH_ENUM>(2), static_cast<DEV_CURRENT_STRENGTH_ENUM>(4),
                               static_cast<DEV_CURRENT_STRENGTH_ENUM>(6)});
        descs.push_back(desc);
    }
    DEV_INT_ROWS costs, delays;
    for (int s = 2; s < 16; ++s)
        for (int cs = 2; cs < 8; ++cs) costs.push_back({s, cs, 100 + cs});
    for (int s = 2; s < 16; ++s) delays.push_back({s, s % 4, 1});
    pads->set_2d_int_data(DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, costs);
    pads->set_2d_int_data(DEV_PAD_INFO_2D_INT_DUTY_CYCLE_DELAY, delays);
    pads->set_2d_int_data(DEV_PAD_INFO_2D_INT_SLEW_RATE_CONTROL_CURRENT_STRENGTHS, {{2}, {4}});
    for (int p = 0; p < PEX_BENCH_PADS; ++p) {
        DEV_PAD* pad = pads->add_pad();
        std::vector<const DEV_IO_STANDARD_DESC*> offered = descs;
        std::shuffle(offered.begin(), offered.end(), random);
        offered.resize(4 + p % 9);
        for (const DEV_IO_STANDARD_DESC* d : offered) pad->add_io_standard_desc(d);
    }
    pads->finish();
    YUST_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("PEX_BENCH", std::move(basic), std::move(pads),
                                                                  std::make_unique<DEV_PKG_INFO>("PEX_BENCH_PKG")));
}

// The layered graph; node 0 is the block's output port 114.
class PEX_BENCH_GRAPH : public PEX_CORE_ROUTING {
public:
    PEX_BENCH_GRAPH()
    {
        std::mt19937 random(11);
        const unsigned count = 1 + PEX_BENCH_WIDTH * PEX_BENCH_LAYERS;
        m_out.resize(count);
        m_in.resize(count);
        std::uniform_int_distribution<unsigned> pick(0, PEX_BENCH_WIDTH - 1);
        for (unsigned i = 0; i < PEX_BENCH_FANOUT; ++i) link(0, 1 + pick(random));
        for (unsigned layer = 0; layer + 1 < PEX_BENCH_LAYERS; ++layer)
            for (unsigned i = 0; i < PEX_BENCH_WIDTH; ++i)
                for (unsigned f = 0; f < PEX_BENCH_FANOUT; ++f)
                    link(1 + layer * PEX_BENCH_WIDTH + i, 1 + (layer + 1) * PEX_BENCH_WIDTH + pick(random));
    }

    long long get_block_port_gid(unsigned, bool output, int port_type, int index) const override
    {
        return output && port_type == 114 && index == 0 ? 0 : -1;
    }
    bool decode_block_port(unsigned, bool, unsigned&, int&, int&) const override { return false; }
    int get_element_kind(unsigned) const override { return 1; }
    bool is_core_routing(unsigned) const override { return false; }
    void neighbours(unsigned gid, bool fanout, std::vector<unsigned>& out) const override
    {
        out = fanout ? m_out[gid] : m_in[gid];
    }

    // The peer: breadth first with a visited set, 20 hops.
    bool plain_bfs() const
    {
        std::deque<std::pair<unsigned, int>> queue{{0u, 0}};
        std::unordered_set<unsigned> visited{0u};
        while (!queue.empty()) {
            const auto [node, depth] = queue.front();
            queue.pop_front();
            if (depth >= 20) continue;
            for (unsigned next : m_out[node])
                if (visited.insert(next).second) queue.emplace_back(next, depth + 1);
        }
        return false;
    }

private:
    void link(unsigned from, unsigned to)
    {
        m_out[from].push_back(to);
        m_in[to].push_back(from);
    }
    std::vector<std::vector<unsigned>> m_out, m_in;
};

const PEX_BENCH_GRAPH& pex_bench_graph()
{
    static const PEX_BENCH_GRAPH graph;
    return graph;
}

void BM_io_standard_tables(benchmark::State& state)
{
    pex_bench_make_part();
    for (auto _ : state) {
        PEX_IO_STANDARD_UTIL util;
        benchmark::DoNotOptimize(util.get_all_features().size());
    }
}
BENCHMARK(BM_io_standard_tables)->Unit(benchmark::kMillisecond);

void BM_walk_to_core(benchmark::State& state)
{
    const PEX_BENCH_GRAPH& graph = pex_bench_graph();
    for (auto _ : state) benchmark::DoNotOptimize(PEX::fanout_reaches_core(graph, 0));
}
BENCHMARK(BM_walk_to_core)->Unit(benchmark::kMillisecond);

void BM_peer_plain_bfs(benchmark::State& state)
{
    const PEX_BENCH_GRAPH& graph = pex_bench_graph();
    for (auto _ : state) benchmark::DoNotOptimize(graph.plain_bfs());
}
BENCHMARK(BM_peer_plain_bfs)->Unit(benchmark::kMillisecond);

double pex_bench_median_ms(const std::function<void()>& run, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    pex_bench_make_part();
    const double tables = pex_bench_median_ms([] { PEX_IO_STANDARD_UTIL util; }, 15);
    const PEX_BENCH_GRAPH& graph = pex_bench_graph();
    const double walk = pex_bench_median_ms([&] { benchmark::DoNotOptimize(PEX::fanout_reaches_core(graph, 0)); }, 15);
    const double peer = pex_bench_median_ms([&] { benchmark::DoNotOptimize(graph.plain_bfs()); }, 15);
    std::printf("\nI/O standard tables, %d pads, %d descriptors: ours %.2f ms, aim 50 ms, ours / aim %.2f\n",
                PEX_BENCH_PADS, PEX_BENCH_DESCS, tables, tables / 50.0);
    std::printf("walk to the core, %u nodes, fan-out %u, depth 20: ours %.2f ms, plain BFS %.2f ms, ours / peer %.2f "
                "(aim: at most 2)\n",
                1 + PEX_BENCH_WIDTH * PEX_BENCH_LAYERS, PEX_BENCH_FANOUT, walk, peer, walk / peer);
    YUST_UTILITY::reset_for_test();
    return 0;
}
