// The reduced routing graph and the routing-delay estimator over a
// generated part of about 10^6 routing elements: KVS10's description scaled
// to a 211 x 211 grid (molp_generate_description, the part's own wire
// density), its parasitic nets made from KVS10's parasitic data by the
// parasitic-net library over the generated routing graph, on KVS10's switch
// models. The nets are those of the real part: one driver or two (a wire
// entered from blocks and from wires), the long wires split by an internal
// buffer, block ports and input lines; the LAB-output buffers are liberty
// elements. (KVS10 has no wire-model elements, kind 280: MDS20's wire
// multiplexers have nets of their own and never become classes.)
//
// Printed: the graph's build time, its get_memory_usage against the heap
// it really took (mallinfo2); the estimator's build on one thread and on
// every core (results must be identical; efficiency = one-thread time /
// (cores x all-core time); both start without driver tables); and scaled
// Elmore models against per-class ones (ratio = per-class time / scaled
// time).
#include "vlg_dev/dev_json_document.h"
#include "vlg_dspf/dspf_wire_data.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl_vune/vune_engine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace {

constexpr int BENCH_GRID = 211;
constexpr MOLP_ELEMENT BENCH_LEIMBUF = 267;

// The generated part: its place and routing graph and its parasitic nets.
struct BENCH_PART {
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::shared_ptr<DSPF_WRAPPER> wrapper;
    const MOLP_ROUTE_INFO* route = nullptr;
};

BENCH_PART bench_generate_part(const VUNE_ENGINE& engine)
{
    BENCH_PART part;
    std::ifstream in(molp_description_path("KVS10"));
    const nlohmann::json base = nlohmann::json::parse(in);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("re_estimator_bench_" + std::to_string(::getpid()) + ".molp.json");
    std::ofstream(file) << molp_generate_description(base, "KVS10_BENCH", BENCH_GRID, BENCH_GRID,
                                                     static_cast<int>(molp_wires_per_tile(base) + 0.5))
                               .dump(1);
    part.die = std::make_unique<MOLP_DIE_INFO>("KVS10_BENCH");
    const bool loaded = part.die->load(MOLP_DIE_DATA_ROUTE, file.string());
    std::filesystem::remove(file);
    if (!loaded) return part;
    part.route = part.die->get_route_info();
    std::vector<std::string> names;
    for (int i = 0; i < engine.get_num_switch_models(); ++i) names.push_back(engine.get_switch_model_name(static_cast<short>(i)));
    auto data = std::make_shared<const DSPF_WIRE_DATA>(
        DSPF_WIRE_DATA::read(DEV_JSON_DOCUMENT::read_file(molp_description_path("KVS10", ".dspf.json")), names));
    part.wrapper = std::make_shared<DSPF_WRAPPER>(part.route, data, names, "100c");
    return part;
}

// The classification the KZ family gives the part's elements: a net is
// simulated; a LAB-output buffer with a driver and a load is a liberty
// element, binned (as the family bins it) by its LAB's implementation and
// its index in the tile, which names its output port.
class BENCH_SOURCE final : public DAX_RE_CLASSIFICATION_SOURCE {
public:
    BENCH_SOURCE(const MOLP_ROUTE_INFO* route, std::shared_ptr<DSPF_WRAPPER> wrapper)
        : m_route(route), m_wrapper(std::move(wrapper))
    {
    }
    int get_family_code() const override { return 45; }
    CLASSIFICATION classify_re(unsigned gid) override
    {
        CLASSIFICATION c;
        c.simulated = m_wrapper->get_dspf_net(gid).has_data();
        c.evaluates_liberty = is_liberty_re(gid);
        return c;
    }
    bool is_liberty_re(unsigned gid) const override
    {
        const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(gid);
        return e != nullptr && e->get_element_enum() == BENCH_LEIMBUF &&
               m_route->begin_fanin_gids(gid) != m_route->end_fanin_gids(gid) && e->get_fanout_size() > 0;
    }
    BINNING get_liberty_re_binning_info(unsigned gid) const override
    {
        const MOLP_GID block = m_route->get_blc_place_block_gid(*m_route->begin_fanin_gids(gid));
        const MOLP_PLACE_BLOCK* place = m_route->get_place_info()->get_place_block(block);
        const int implementation = place != nullptr ? place->get_physical_implementation()->get_type() : -1;
        return BINNING(implementation, 0, m_route->get_route_element(gid)->get_index());
    }
    void get_liberty_driver_delay(DAX_RE_DELAYS& delays, float& rise, float& fall, float, float, unsigned,
                                  unsigned) const override
    {
        delays = DAX_RE_DELAYS(0.05f, 0.06f, 0.05f, 0.06f);
        rise = 0.03f;
        fall = 0.04f;
    }

private:
    const MOLP_ROUTE_INFO* m_route;
    std::shared_ptr<DSPF_WRAPPER> m_wrapper;
};

double bench_seconds(const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReducedGraphAndEstimator(benchmark::State& state)
{
    VUNE_ENGINE engine;
    if (!engine.alloc_and_load_data("KVS10", 0, 1, 0)) {
        state.SkipWithError("KVS10 switch models");
        return;
    }
    const BENCH_PART part = bench_generate_part(engine);
    if (part.route == nullptr) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    BENCH_SOURCE source(part.route, part.wrapper);
    // The threading library's own start-up and the parasitic library's
    // shared ladders (made on a net's first use) are no part of the graph's
    // heap.
    tbb::parallel_for(0, 64, [](int) {});
    for (std::uint32_t node = 0; node < part.route->get_node_count(); ++node) {
        const std::uint32_t gid = molp_router_gid(node);
        part.wrapper->get_dspf_net(gid);
        part.wrapper->get_dspf_net(DSPF_WRAPPER::get_internal_buffer_gid(gid));
    }
    // A first graph, freed again, leaves what the libraries keep once made
    // (names, per-thread scratch): measured here, it is no part of a graph.
    const std::size_t warm_before = mallinfo2().uordblks;
    double warm_time = 0.0;
    {
        auto warm = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(part.route, &engine, part.wrapper);
        warm_time = bench_seconds([&] { warm->build_reduced_graph(source, nullptr); });
    }
    const double kept_once = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(warm_before);
    for (auto _ : state) {
        const std::size_t heap_before = mallinfo2().uordblks;
        auto graph = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(part.route, &engine, part.wrapper);
        const double graph_time = bench_seconds([&] { graph->build_reduced_graph(source, nullptr); });
        const std::size_t heap_after = mallinfo2().uordblks;
        const double heap = static_cast<double>(heap_after - heap_before);
        const double reported = static_cast<double>(graph->get_memory_usage());

        // Every build starts without driver tables, as a compile's first
        // estimator does: building them is part of the work on one thread
        // and on all cores alike.
        auto build = [&](bool scaled, int threads, std::unique_ptr<DAX_RE_DELAY_ESTIMATOR_MODEL>& out) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
            engine.clear_cached_driver_models();
            out = std::make_unique<DAX_RE_DELAY_ESTIMATOR_MODEL>(&engine, *graph, 25.0, 0);
            out->settings().use_scaled_elmores = scaled;
            return bench_seconds([&] { out->build_estimates(source, false); });
        };
        const int cores = tbb::info::default_concurrency();
        std::unique_ptr<DAX_RE_DELAY_ESTIMATOR_MODEL> one, all, per_class;
        const double t_one = build(true, 1, one);
        const double t_all = build(true, cores, all);
        const double t_per_class = build(false, cores, per_class);
        bool identical = one->get_num_wire_classes() == all->get_num_wire_classes();
        for (int wc = 0; identical && wc < one->get_num_wire_classes(); ++wc) {
            identical = one->get_class(wc).wire_delays == all->get_class(wc).wire_delays &&
                        one->get_class(wc).driver_delays == all->get_class(wc).driver_delays &&
                        one->get_class(wc).slews == all->get_class(wc).slews &&
                        one->get_class(wc).driver_delay == all->get_class(wc).driver_delay &&
                        one->get_class(wc).fanout_scales == all->get_class(wc).fanout_scales &&
                        one->get_class(wc).input_slew == all->get_class(wc).input_slew;
        }
        std::size_t liberty = 0, two_drivers = 0, buffers = 0, widest = 0;
        for (const auto& circuit : graph->get_circuits()) {
            widest = std::max(widest, circuit.fanouts.size());
            const DSPF_NET net = graph->get_dspf_net(circuit.gid);
            if (!net.has_data()) liberty += static_cast<std::size_t>(circuit.num_gids);
            if (net.get_num_drivers() >= 2) ++two_drivers;
            if (part.wrapper->is_internal_buffer_gid(circuit.gid)) ++buffers;
        }
        std::printf("%u routing elements (%d x %d grid): %zu circuits (%zu with two drivers, %zu internal-buffer "
                    "stages, liberty elements %zu), %zu wire classes, up to %zu fan-outs a class\n",
                    part.route->get_node_count(), BENCH_GRID, BENCH_GRID, graph->get_circuits().size(), two_drivers,
                    buffers, liberty, graph->get_nodes().size(), widest);
        std::printf("graph build %.3f s (first %.3f s); memory: reported %.0f bytes, heap growth %.0f bytes, ratio %.2f "
                    "(aim 0.75-1.25); kept by the libraries after the first graph: %.0f bytes\n",
                    graph_time, warm_time, reported, heap, heap > 0 ? reported / heap : 0.0, kept_once);
        std::printf("estimator: one thread %.3f s, %d cores %.3f s, efficiency %.2f (aim 0.75), results %s\n", t_one,
                    cores, t_all, t_one / (cores * t_all), identical ? "identical" : "DIFFERENT");
        double load[3] = {0.0, 0.0, 0.0};
        if (getloadavg(load, 3) == 3)
            std::printf("machine load now %.2f %.2f %.2f on %u hardware threads (figures are only meaningful on a quiet "
                        "machine)\n", load[0], load[1], load[2], std::thread::hardware_concurrency());
        // The Elmore step alone, on one thread: one scalable analysis per
        // (RC data, driver node) group scaled to its members, against one
        // direct analysis per class.
        const auto& nodes = graph->get_nodes();
        std::map<std::pair<int, int>, std::vector<int>> groups;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const DSPF_NET& net = one->get_dspf_net(static_cast<int>(i));
            if (!net.has_data()) continue;
            groups[{net.get_rc_data_index(), net.get_driver_circuit_node_and_switch_model(nodes[i].idriver).first}]
                .push_back(static_cast<int>(i));
        }
        std::vector<DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS> rise(nodes.size()), fall(nodes.size());
        const auto scaled_step = [&] {
            for (const auto& [key, members] : groups) {
                std::vector<DSPF_NET> nets;
                for (int m : members) nets.push_back(one->get_dspf_net(m));
                DAX_RE_DELAY_ESTIMATOR_MODEL::SCALABLE_ELMORE_DELAYS s;
                one->compute_scalable_elmore_delays(s, nets, nodes[static_cast<std::size_t>(members.front())].idriver);
                for (int m : members)
                    one->scale_elmore_delays(rise[static_cast<std::size_t>(m)], fall[static_cast<std::size_t>(m)], s,
                                             one->get_dspf_net(m));
            }
        };
        const auto direct_step = [&] {
            for (const auto& [key, members] : groups) {
                for (int m : members)
                    one->compute_elmore_delays(rise[static_cast<std::size_t>(m)], fall[static_cast<std::size_t>(m)],
                                               one->get_dspf_net(m), nodes[static_cast<std::size_t>(m)].idriver);
            }
        };
        // Each step is taken seven times, the two alternating so that a
        // change of load weighs on both; the fastest of each counts. One
        // pass is a few milliseconds, too short for a single timing on a
        // shared machine.
        double t_scaled_elmore = 1e30, t_direct_elmore = 1e30;
        for (int round = 0; round < 7; ++round) {
            t_scaled_elmore = std::min(t_scaled_elmore, bench_seconds(scaled_step));
            t_direct_elmore = std::min(t_direct_elmore, bench_seconds(direct_step));
        }
        std::printf("Elmore step (%zu groups): scaled %.4f s (ours), per class %.4f s (peer), ratio %.2f (aim 5)\n",
                    groups.size(), t_scaled_elmore, t_direct_elmore, t_direct_elmore / t_scaled_elmore);
        std::printf("whole estimator with per-class Elmore models: %.3f s, ratio %.2f\n", t_per_class,
                    t_per_class / t_all);
        state.counters["graph_s"] = graph_time;
        state.counters["estimator_1_s"] = t_one;
        state.counters["estimator_all_s"] = t_all;
        state.counters["per_class_s"] = t_per_class;
    }
}
BENCHMARK(BM_ReducedGraphAndEstimator)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
