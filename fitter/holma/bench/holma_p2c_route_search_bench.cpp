// The periphery-to-core route search on a 100 x 100 grid (KVS10's routing
// description scaled with molp_generate_description at the part's own wire
// density): 10^3 searches, each from a random LAB output element (kind 282)
// to a random periphery element (a port element with fan-ins of an I/O
// block or of a block inside an I/O bank), with a random tenth of the LAB
// blocks blocked as pipelining locations. Printed: the time and memory of
// the part's distance tables (landmarks and goal landmarks, built once),
// time per search, apart for the searches that find a path (aim: under
// 1 ms each) and those that find none, found paths and their length,
// nodes visited per search (the dive and the levels round the destination
// included), and the same times for the plain one-sided breadth-first
// search over the same pairs (the reference, whose paths the search must
// give: any difference is counted as a mismatch) with the ratio of the two
// times.
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

constexpr int GRID = 100;
constexpr int SEARCHES = 1000;

struct BENCH_DIE {
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::vector<int> lab_outputs;
    std::vector<int> periphery;
    std::unordered_set<MOLP_GID> blocked;
    std::size_t lab_blocks = 0;
};

const BENCH_DIE& bench_die()
{
    static BENCH_DIE d = [] {
        BENCH_DIE b;
        std::ifstream in(molp_description_path("KVS10"));
        const nlohmann::json base = nlohmann::json::parse(in);
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("p2c_route_bench_" + std::to_string(::getpid()) + ".molp.json");
        std::ofstream(file) << molp_generate_description(base, "KVS10_P2C_BENCH", GRID, GRID,
                                                         static_cast<int>(molp_wires_per_tile(base) + 0.5))
                                   .dump(1);
        b.die = std::make_unique<MOLP_DIE_INFO>("KVS10_P2C_BENCH");
        const bool loaded = b.die->load(MOLP_DIE_DATA_ROUTE, file.string());
        std::filesystem::remove(file);
        if (!loaded) return b;
        const MOLP_ROUTE_INFO* route = b.die->get_route_info();
        const MOLP_PLACE_INFO* place = b.die->get_place_info();
        std::mt19937 random(7);
        std::unordered_set<MOLP_GID> labs, drawn;
        for (const MOLP_ROUTE_ELEMENT* e : route->route_element_ptrs(282)) {
            // The LABs' own outputs, not their late ports (no graph edges).
            if (e->get_node_id() >= route->get_first_late_port_node()) continue;
            b.lab_outputs.push_back(int(e->get_node_id()));
            // One draw per LAB block: a tenth of them are blocked.
            const MOLP_GID lab = route->get_blc_place_block_gid(e->get_global_id());
            if (lab != MOLP_ILLEGAL_GID && drawn.insert(lab).second && random() % 10 == 0) b.blocked.insert(lab);
            if (lab != MOLP_ILLEGAL_GID) labs.insert(lab);
        }
        b.lab_blocks = labs.size();
        // Periphery elements: the port elements of periphery blocks with
        // fan-ins (what a route can end in).
        for (MOLP_ELEMENT kind : route->get_element_kinds())
            for (const MOLP_ROUTE_ELEMENT* e : route->route_element_ptrs(kind)) {
                const MOLP_GID block = route->get_blc_place_block_gid(e->get_global_id());
                if (block == MOLP_ILLEGAL_GID || e->get_fanin_size() == 0) continue;
                const MOLP_GID top = place->get_hierarchy_info()->get_top_level_block(block);
                if (place->is_bank_block(top) || place->get_place_block(top)->get_element_enum() == 162)
                    b.periphery.push_back(int(e->get_node_id()));
            }
        return b;
    }();
    return d;
}

void BM_P2cRouteSearch(benchmark::State& state)
{
    const BENCH_DIE& d = bench_die();
    if (d.die == nullptr || d.lab_outputs.empty() || d.periphery.empty()) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    const MOLP_ROUTE_INFO* route = d.die->get_route_info();
    const auto b0 = std::chrono::steady_clock::now();
    auto landmarks = std::make_shared<const HOLMA_P2C_ROUTE_LANDMARKS>(route, route->get_route_graph(0));
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
    HOLMA_P2C_ROUTE_SEARCH search(route, route->get_route_graph(0), landmarks);
    HOLMA_P2C_ROUTE_SEARCH one_sided(route, route->get_route_graph(0));
    std::mt19937 random(11);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < SEARCHES; ++i)
        pairs.emplace_back(d.lab_outputs[random() % d.lab_outputs.size()], d.periphery[random() % d.periphery.size()]);
    std::vector<int> path, reference;
    std::uint64_t path_elements = 0, found = 0, visits = 0, one_sided_visits = 0, mismatches = 0, found_visits = 0, missed_visits = 0;
    // Seconds of the searches that found a path and of those that found
    // none, for each of the two searches.
    double ours_found = 0, ours_missed = 0, peer_found = 0, peer_missed = 0;
    const auto seconds_since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    for (auto _ : state) {
        std::vector<std::vector<int>> paths;
        paths.reserve(pairs.size());
        for (const auto& [source, destination] : pairs) {
            const auto t = std::chrono::steady_clock::now();
            const bool hit = search.find(source, destination, d.blocked, path);
            (hit ? ours_found : ours_missed) += seconds_since(t);
            found += hit;
            visits += search.last_visits();
            (hit ? found_visits : missed_visits) += search.last_visits();
            paths.push_back(path);
            path_elements += path.size();
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto t = std::chrono::steady_clock::now();
            const bool hit = one_sided.find_one_sided(pairs[i].first, pairs[i].second, d.blocked, reference);
            (hit ? peer_found : peer_missed) += seconds_since(t);
            one_sided_visits += one_sided.last_visits();
            mismatches += reference != paths[i];
        }
    }
    const double ours = ours_found + ours_missed;
    const double peer = peer_found + peer_missed;
    const double failed = double(pairs.size()) - double(found);
    const double searches = double(pairs.size());
    state.counters["route_elements"] = double(route->get_node_count());
    state.counters["landmarks"] = double(landmarks->count());
    state.counters["goal_landmarks"] = double(landmarks->goal_count());
    state.counters["landmark_build_s"] = build;
    state.counters["landmark_mbytes"] = double(landmarks->bytes()) / 1e6;
    state.counters["lab_blocks"] = double(d.lab_blocks);
    state.counters["blocked_lab_blocks"] = double(d.blocked.size());
    state.counters["ms_per_search"] = ours * 1e3 / searches;
    state.counters["ms_per_found_search"] = found ? ours_found * 1e3 / double(found) : 0.0;
    state.counters["ms_per_failed_search"] = failed > 0 ? ours_missed * 1e3 / failed : 0.0;
    state.counters["one_sided_ms_per_search"] = peer * 1e3 / searches;
    state.counters["one_sided_ms_per_found_search"] = found ? peer_found * 1e3 / double(found) : 0.0;
    state.counters["one_sided_ms_per_failed_search"] = failed > 0 ? peer_missed * 1e3 / failed : 0.0;
    state.counters["speedup"] = ours > 0 ? peer / ours : 0.0;
    state.counters["speedup_found"] = ours_found > 0 ? peer_found / ours_found : 0.0;
    state.counters["found_fraction"] = double(found) / searches;
    state.counters["visits_per_search"] = double(visits) / searches;
    state.counters["visits_per_found_search"] = found ? double(found_visits) / double(found) : 0.0;
    state.counters["visits_per_failed_search"] =
        searches > double(found) ? double(missed_visits) / (searches - double(found)) : 0.0;
    state.counters["one_sided_visits_per_search"] = double(one_sided_visits) / searches;
    state.counters["path_mismatches"] = double(mismatches);
    state.counters["elements_per_found_path"] = found ? double(path_elements) / double(found) : 0.0;
}

} // namespace

BENCHMARK(BM_P2cRouteSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
