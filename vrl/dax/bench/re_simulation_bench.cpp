// Routing-element delays of 10^4 wires of KVS10 (every wire with a
// parasitic net, the elements cycled until there are 10^4, each a tree
// node whose children are all its fan-outs, so that long high-fan-out
// wires weigh as in a dense design) by circuit simulation and by the
// interconnect engine with its driver-table cache, on one core and on
// every core (one circuit per thread).
//
// Printed: elements/s of each (the best of three alternating runs), and
// the ratio interconnect / simulation (the aim is 5 or more). The one-core figures are processor time of the
// thread (the machine is shared, so its wall time says little); the
// all-core figures are wall time.
#include "vlg_dev/dev_device.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_vune/vune_circuit.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_vune/vune_engine.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

constexpr std::size_t BENCH_SIM_ELEMENTS = 10000;

struct BENCH_SIM_WIRE {
    unsigned gid;
    DEV_ELEMENT_ENUM element;
    std::vector<std::pair<unsigned, DEV_ELEMENT_ENUM>> children;
    short driver;
};

std::vector<BENCH_SIM_WIRE> bench_sim_wires(const DAX_RE_TREE_ANNOTATOR& a)
{
    std::vector<BENCH_SIM_WIRE> wires;
    const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID gid : info->gids(kind)) {
            const DSPF_NET net = a.get_dspf_wrapper()->get_dspf_net(gid);
            if (net.empty() || net.get_num_internal_loads() > 0) continue;
            BENCH_SIM_WIRE w{gid, static_cast<DEV_ELEMENT_ENUM>(kind), {}, net.get_driver_circuit_node_and_switch_model(0).second};
            const MOLP_ROUTE_ELEMENT* e = info->get_route_element(gid);
            for (int i = 0; i < net.get_num_matched_loads(); ++i) {
                if (net.get_load_circuit_node_and_switch_model(i).second == -1) continue;
                const MOLP_GID child = e->get_fanout_incl_purely_redundant_edges(i);
                w.children.emplace_back(child, static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(child)));
            }
            if (!w.children.empty()) wires.push_back(std::move(w));
        }
    return wires;
}

struct BENCH_SIM_SINK : DAX_RE_DELAY_SINK {
    void store_hop_delays(int, const ROZ_RE_HOP&, KRB_UNATENESS_ENUM, const KEVO_DETAILED_TIMING_GRAPH&) override {}
    void reached_iterm(const ROZ_RE_HOP&, KRB_ATOM_ITERM*) override {}
};

// Seconds to annotate every element once; `checksum` sums the children's
// max rise delays.
double bench_sim_run(DAX_RE_TREE_ANNOTATOR& a, const std::vector<BENCH_SIM_WIRE>& wires, bool parallel,
                     double& checksum)
{
    std::vector<std::unique_ptr<DAX_RE_TREE_NODE>> nodes(BENCH_SIM_ELEMENTS);
    for (std::size_t i = 0; i < BENCH_SIM_ELEMENTS; ++i) {
        const BENCH_SIM_WIRE& w = wires[i % wires.size()];
        nodes[i] = std::make_unique<DAX_RE_TREE_NODE>(w.gid, w.element);
        for (const auto& [gid, element] : w.children) nodes[i]->push_child(new DAX_RE_TREE_NODE(gid, element));
        DAX_RE_PROPAGATED_DATA& data = nodes[i]->get_transient_data();
        data.set_driver_switch_model_id(w.driver);
        data.get_rise_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
        data.get_fall_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
    }
    tbb::enumerable_thread_specific<VUNE_CIRCUIT> circuits([&] { return VUNE_CIRCUIT(a.get_vune_engine()); });
    const auto body = [&](std::size_t i) {
        BENCH_SIM_SINK sink;
        DAX_RE_ANNOTATION_PROFILER_STATS record;
        a.simulate_vune_delay(nodes[i].get(), nullptr, circuits.local(), record, sink, 0);
    };
    const auto start = std::chrono::steady_clock::now();
    timespec cpu_start{}, cpu_end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
    if (parallel)
        tbb::parallel_for(std::size_t(0), BENCH_SIM_ELEMENTS, body);
    else
        for (std::size_t i = 0; i < BENCH_SIM_ELEMENTS; ++i) body(i);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
    const double seconds =
        parallel ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                 : static_cast<double>(cpu_end.tv_sec - cpu_start.tv_sec) +
                       static_cast<double>(cpu_end.tv_nsec - cpu_start.tv_nsec) * 1e-9;
    checksum = 0.0;
    for (const auto& n : nodes)
        for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling())
            checksum += c->get_transient_data().get_max_rise_delay();
    return seconds;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    DAX_FIXTURE f("KVS10");
    DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args;
    args.m_family = YUST_UTILITY::get_current_device()->get_family_enum();
    args.m_chip_entry = f.chip;
    args.m_timing_model = f.model(DAT_SLOW_MODEL);
    args.m_cmp_facade = f.cmp;
    DAX_RE_TREE_ANNOTATOR_KZ a(args);
    if (a.get_dspf_wrapper() == nullptr) {
        std::fprintf(stderr, "KVS10 has no parasitic nets\n");
        return 1;
    }
    const std::vector<BENCH_SIM_WIRE> wires = bench_sim_wires(a);
    std::size_t children = 0;
    for (const auto& w : wires) children += w.children.size();
    std::printf("%zu elements over %zu distinct wires (%.1f fan-outs each)\n", BENCH_SIM_ELEMENTS, wires.size(),
                static_cast<double>(children) / static_cast<double>(wires.size()));
    const int cores = tbb::info::default_concurrency();
    for (bool parallel : {false, true}) {
        double sum_sim = 0.0, sum_blont = 0.0;
        // A first run fills the driver-table cache. Then the two take turns,
        // and the best of three runs of each counts (the machine is shared).
        cfg_set_value("dax_use_blont_for_routing", "on");
        bench_sim_run(a, wires, parallel, sum_blont);
        double sim = 1e300, blont = 1e300;
        for (int round = 0; round < 3; ++round) {
            cfg_set_value("dax_use_blont_for_routing", "off");
            sim = std::min(sim, bench_sim_run(a, wires, parallel, sum_sim));
            cfg_set_value("dax_use_blont_for_routing", "on");
            blont = std::min(blont, bench_sim_run(a, wires, parallel, sum_blont));
        }
        const double n = static_cast<double>(BENCH_SIM_ELEMENTS);

        std::printf("%s: simulation %.0f elements/s, interconnect %.0f elements/s, ratio %.2f (aim 5); mean child "
                    "delay %.1f ps vs %.1f ps\n",
                    parallel ? ("all cores (" + std::to_string(cores) + ")").c_str() : "one core", n / sim, n / blont,
                    sim / blont, sum_sim / static_cast<double>(children) * 1e12 * static_cast<double>(wires.size()) / n,
                    sum_blont / static_cast<double>(children) * 1e12 * static_cast<double>(wires.size()) / n);
    }
    return 0;
}
