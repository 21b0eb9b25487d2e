// The reduced routing graph and the routing-delay estimator over a
// generated device of 10^6 routing elements on KVS10's switch models: wires
// of 24 kinds and lengths 1 to 16 (one RC shape each), a third of them with
// two drivers, the longest with an internal buffer behind mid-length,
// wire-model elements (kind 280) reached through their fan-outs, and one
// element in fifty a liberty element. Every element fans out to six
// elements anywhere in the device, hubs to sixty.
//
// Printed: the graph's build time, its get_memory_usage against the heap
// it really took (mallinfo2); the estimator's build on one thread and on
// every core (results must be identical; efficiency = one-thread time /
// (cores x all-core time)); and scaled Elmore models against per-class
// ones (ratio = per-class time / scaled time).
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl_vune/vune_engine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace {

constexpr unsigned BENCH_ELEMENTS = 1000000;
constexpr unsigned BENCH_RE = 0x80000000u;

class BENCH_DEVICE final : public DAX_RE_GRAPH_DEVICE {
public:
    explicit BENCH_DEVICE(const VUNE_ENGINE& engine)
    {
        const short drv = engine.get_switch_model_id("sw_h_tile");
        const short drv2 = engine.get_switch_model_id("sw_v_tile");
        const short load = engine.get_switch_model_id("sw_h_tile_wire");
        const short buf = engine.get_switch_model_id("sw_h32_buffer");
        m_elem.resize(BENCH_ELEMENTS);
        m_fanouts.resize(BENCH_ELEMENTS);
        m_nets.resize(BENCH_ELEMENTS);
        std::mt19937 random(42);
        for (int kind = 0; kind < 24; ++kind) {
            for (int length = 1; length <= 16; ++length) {
                auto shape = std::make_shared<VUNE_RC_NETWORK>();
                shape->num_nodes = length + 3;
                shape->rc_data_index = kind * 16 + length - 1;
                for (int i = 1; i <= length + 1; ++i) {
                    shape->resistors.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1),
                                                40.0f + 10.0f * static_cast<float>(kind % 5)});
                    shape->capacitors.push_back({static_cast<std::uint16_t>(i + 1), 0, 2e-15f + 1e-16f * static_cast<float>(kind)});
                }
                m_shapes.push_back(shape);
            }
        }
        for (unsigned i = 0; i < BENCH_ELEMENTS; ++i) {
            const unsigned gid = BENCH_RE | i;
            const bool hub = i % 997 == 0;
            const int fanouts = hub ? 60 : 6;
            for (int f = 0; f < fanouts; ++f) m_fanouts[i].push_back(BENCH_RE | (random() % BENCH_ELEMENTS));
            if (i % 50 == 7) {
                m_elem[i] = 9; // liberty
                continue;
            }
            if (i % 40 == 3) {
                m_elem[i] = DAX_RE_WIRE_MODEL_ELEMENT;
            } else {
                m_elem[i] = 1 + static_cast<int>(i % 24);
            }
            const int length = 1 + static_cast<int>((i / 24) % 16);
            const auto& shape = m_shapes[static_cast<std::size_t>((m_elem[i] % 24) * 16 + length - 1)];
            DSPF_NET net(shape, gid);
            net.add_driver(1, drv);
            if (i % 3 == 0) net.add_driver(2, drv2);
            for (int f = 0; f < fanouts; ++f) net.add_matched_load(m_fanouts[i][static_cast<std::size_t>(f)], 2 + f % (length + 1), load);
            if (length == 16 && m_elem[i] != DAX_RE_WIRE_MODEL_ELEMENT) {
                const unsigned buffer = 1000000000u + i;
                net.add_unmatched_load(buffer, 10, buf);
                DSPF_NET far(m_shapes[static_cast<std::size_t>((m_elem[i] % 24) * 16 + 7)], buffer);
                far.add_driver(1, buf);
                m_buffers.emplace(buffer, far);
            }
            m_nets[i] = net;
        }
    }
    std::uint32_t get_num_elements() const override { return BENCH_ELEMENTS; }
    unsigned get_global_id(std::uint32_t index) const override { return BENCH_RE | index; }
    int get_element_enum(unsigned gid) const override { return valid(gid) ? m_elem[gid & ~BENCH_RE] : -1; }
    int get_fanout_size(unsigned gid) const override { return valid(gid) ? static_cast<int>(m_fanouts[gid & ~BENCH_RE].size()) : 0; }
    unsigned get_fanout(unsigned gid, int i) const override { return m_fanouts[gid & ~BENCH_RE][static_cast<std::size_t>(i)]; }
    int get_fanout_size_incl_purely_redundant_edges(unsigned gid) const override { return get_fanout_size(gid); }
    unsigned get_fanout_incl_purely_redundant_edges(unsigned gid, int i) const override { return get_fanout(gid, i); }
    int find_fanout_edge_incl_purely_redundant_edges(unsigned gid, unsigned target) const override
    {
        if (!valid(gid)) return -1;
        const auto& f = m_fanouts[gid & ~BENCH_RE];
        for (std::size_t i = 0; i < f.size(); ++i)
            if (f[i] == target) return static_cast<int>(i);
        return -1;
    }
    std::string get_name(unsigned gid) const override { return "RE" + std::to_string(gid & ~BENCH_RE); }
    DSPF_NET get_compressed_dspf_net(unsigned gid) const override
    {
        if (valid(gid)) return m_nets[gid & ~BENCH_RE];
        auto b = m_buffers.find(gid);
        return b == m_buffers.end() ? DSPF_NET() : b->second;
    }
    bool is_internal_buffer_gid(unsigned gid) const override { return m_buffers.count(gid) != 0; }
    std::string get_internal_buffer_string_representation(unsigned gid) const override { return "BUF" + std::to_string(gid); }

private:
    static bool valid(unsigned gid) { return (gid & BENCH_RE) != 0 && (gid & ~BENCH_RE) < BENCH_ELEMENTS; }
    std::vector<std::shared_ptr<VUNE_RC_NETWORK>> m_shapes;
    std::vector<int> m_elem;
    std::vector<std::vector<unsigned>> m_fanouts;
    std::vector<DSPF_NET> m_nets;
    std::map<unsigned, DSPF_NET> m_buffers;
};

class BENCH_SOURCE final : public DAX_RE_CLASSIFICATION_SOURCE {
public:
    int get_family_code() const override { return 25; }
    CLASSIFICATION classify_re(unsigned gid) override
    {
        CLASSIFICATION c;
        c.simulated = true;
        c.evaluates_liberty = is_liberty_re(gid);
        return c;
    }
    bool is_liberty_re(unsigned gid) const override { return (gid & ~BENCH_RE) % 50 == 7; }
    BINNING get_liberty_re_binning_info(unsigned gid) const override
    {
        return BINNING(9, static_cast<int>((gid & ~BENCH_RE) % 4), 0);
    }
    void get_liberty_driver_delay(DAX_RE_DELAYS& delays, float& rise, float& fall, float, float, unsigned,
                                  unsigned) const override
    {
        delays = DAX_RE_DELAYS(0.05f, 0.06f, 0.05f, 0.06f);
        rise = 0.03f;
        fall = 0.04f;
    }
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
    auto device = std::make_shared<BENCH_DEVICE>(engine);
    BENCH_SOURCE source;
    // The threading library's own start-up is no part of the graph's heap.
    tbb::parallel_for(0, 64, [](int) {});
    for (auto _ : state) {
        const std::size_t heap_before = mallinfo2().uordblks;
        auto graph = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(device, &engine);
        const double graph_time = bench_seconds([&] { graph->build_reduced_graph(source, nullptr); });
        const std::size_t heap_after = mallinfo2().uordblks;
        const double heap = static_cast<double>(heap_after - heap_before);
        const double reported = static_cast<double>(graph->get_memory_usage());

        auto build = [&](bool scaled, int threads, std::unique_ptr<DAX_RE_DELAY_ESTIMATOR_MODEL>& out) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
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
                        one->get_class(wc).input_slew == all->get_class(wc).input_slew;
        }
        std::printf("%u routing elements: %zu circuits, %zu wire classes\n", BENCH_ELEMENTS,
                    graph->get_circuits().size(), graph->get_nodes().size());
        std::printf("graph build %.3f s; memory: reported %.0f bytes, heap growth %.0f bytes, ratio %.2f (aim 0.75-1.25)\n",
                    graph_time, reported, heap, heap > 0 ? reported / heap : 0.0);
        std::printf("estimator: one thread %.3f s, %d cores %.3f s, efficiency %.2f (aim 0.70), results %s\n", t_one,
                    cores, t_all, t_one / (cores * t_all), identical ? "identical" : "DIFFERENT");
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
