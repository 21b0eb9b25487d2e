// The timing-routing-delay tables of a large part: KVS10 scaled to a 100 x
// 100 grid (about 10^6 routing elements), its tables from KVS10's file and
// an own record for one edge in a hundred of those the tables cover (spread
// over the whole grid). Reports the time to lay the tables over the graph
// and the memory they take per routing element, then looks up 10^6 edges
// in shuffled order (delay, corner-scaled, with the pair records asked for)
// and the same edges in a std::unordered_map from the edge to its record,
// prints both times per lookup and the ratio (ours / peer; the aim is at
// most 2).
#include "vlg_dev/dev_json_document.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_map>

namespace {

constexpr int TRD_BENCH_GRID = 100;
constexpr int TRD_BENCH_WIRES_PER_TILE = 80;
constexpr std::size_t TRD_BENCH_LOOKUPS = 1000000;

long trd_bench_rss_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

struct TRD_BENCH_EDGE {
    std::uint32_t from;
    std::uint32_t to;
    int mode;
};

void trd_bench(benchmark::State& state)
{
    const std::string dir = std::filesystem::temp_directory_path() / ("trd_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ifstream in(molp_description_path("KVS10"));
    const nlohmann::json base = nlohmann::json::parse(in);
    std::ofstream(dir + "/part.molp.json")
        << molp_generate_description(base, "KVS10_BENCH", TRD_BENCH_GRID, TRD_BENCH_GRID, TRD_BENCH_WIRES_PER_TILE).dump(1);
    MOLP_DIE_INFO die("KVS10_BENCH");
    if (!die.load(MOLP_DIE_DATA_ROUTE, dir + "/part.molp.json")) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    const MOLP_ROUTE_INFO* route = die.get_route_info();

    // The tables of KVS10 without its pairs (they name KVS10's elements),
    // and one edge in a hundred of those they cover with a record of its own.
    nlohmann::json trd = nlohmann::json::parse(std::ifstream(DSPF_TRD_DATA::path_of("KVS10")));
    trd["part"] = "KVS10_BENCH";
    trd["pairs"] = nlohmann::json::array();
    std::vector<TRD_BENCH_EDGE> edges;
    for (const auto& table : trd["tables"]) {
        const auto from_kind = table["from"].get<MOLP_ELEMENT>();
        const auto to_kind = table["to"].get<MOLP_ELEMENT>();
        for (std::uint32_t gid : route->gids(from_kind)) {
            const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
            for (int i = 0; i < e->get_fanout_size(); ++i) {
                const std::uint32_t to = e->get_fanout(i);
                if (route->get_dev_element_from_gid(to) != to_kind) continue;
                edges.push_back({gid, to, table["mode"].get<int>()});
                if (edges.size() % 100 == 0) {
                    nlohmann::json pair = table;
                    pair.erase("from");
                    pair.erase("to");
                    pair["from"] = route->get_name(gid);
                    pair["to"] = route->get_name(to);
                    pair["autofilled"] = true;
                    trd["pairs"].push_back(pair);
                }
            }
        }
    }
    std::ofstream(dir + "/part.trd.json") << trd.dump(1);

    malloc_trim(0);
    const long before_kb = trd_bench_rss_kb();
    const auto load_start = std::chrono::steady_clock::now();
    auto tables = DSPF_DELAY_CORNER_MANAGER::load_tables(dir + "/part.trd.json", route);
    const double load_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - load_start).count();
    malloc_trim(0);
    const long tables_kb = trd_bench_rss_kb() - before_kb;
    std::filesystem::remove_all(dir);
    if (!tables) {
        state.SkipWithError("the generated tables did not load");
        return;
    }
    const DSPF_DELAY_CORNER corner(tables, tables->get_data().corners.front());

    // The peer: every covered edge and mode to its record, the pair's own
    // record where it has one.
    std::unordered_map<std::uint64_t, const DSPF_TRD_RECORD*> peer;
    auto key = [](const TRD_BENCH_EDGE& e) {
        return (static_cast<std::uint64_t>(e.from) << 32 | e.to) * 16 + static_cast<std::uint64_t>(e.mode);
    };
    for (const TRD_BENCH_EDGE& e : edges) peer.emplace(key(e), tables->find(e.from, e.to, true, e.mode));
    std::vector<TRD_BENCH_EDGE> order;
    order.reserve(TRD_BENCH_LOOKUPS);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
    for (std::size_t i = 0; i < TRD_BENCH_LOOKUPS; ++i) order.push_back(edges[pick(random)]);
    const std::array<float, 4> scale = tables->get_data().corners.front().scale;

    double ours_s = 0.0, peer_s = 0.0;
    float sink = 0.0f;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const TRD_BENCH_EDGE& e : order) sink += corner.get_routing_delay_by_gid(e.from, e.to, true, e.mode).get_max_rise();
        auto t1 = std::chrono::steady_clock::now();
        for (const TRD_BENCH_EDGE& e : order) {
            const auto found = peer.find(key(e));
            DSPF_DELAY d = found != peer.end() && found->second ? found->second->to_delay() : DSPF_DELAY::no_arc();
            if (d.has_data()) {
                std::array<float, 4> v = d.get_delays();
                for (std::size_t i = 0; i < 4; ++i) v[i] *= scale[i];
                d.set_delays(v);
            }
            sink += d.get_max_rise();
        }
        auto t2 = std::chrono::steady_clock::now();
        ours_s = std::chrono::duration<double>(t1 - t0).count();
        peer_s = std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    const double elements = route->get_node_count();
    state.counters["route_elements"] = elements;
    state.counters["covered_edges"] = static_cast<double>(edges.size());
    state.counters["pairs"] = static_cast<double>(trd["pairs"].size());
    state.counters["load_ms"] = load_s * 1e3;
    state.counters["bytes_per_route_element"] = tables_kb * 1024.0 / elements;
    state.counters["ours_ns"] = ours_s * 1e9 / TRD_BENCH_LOOKUPS;
    state.counters["peer_ns"] = peer_s * 1e9 / TRD_BENCH_LOOKUPS;
    state.counters["ratio_ours_per_peer"] = ours_s / peer_s;
    std::printf("%.0f routing elements, %zu covered edges, %zu pair records: tables laid in %.1f ms, "
                "%.2f bytes per routing element (index %.2f)\n"
                "10^6 lookups in shuffled order: ours %.1f ns, std::unordered_map %.1f ns, ratio ours / peer %.2f "
                "(aim: at most 2)\n",
                elements, edges.size(), trd["pairs"].size(), load_s * 1e3, tables_kb * 1024.0 / elements,
                static_cast<double>(tables->get_index_bytes()) / elements, ours_s * 1e9 / TRD_BENCH_LOOKUPS,
                peer_s * 1e9 / TRD_BENCH_LOOKUPS, ours_s / peer_s);
}

BENCHMARK(trd_bench)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
