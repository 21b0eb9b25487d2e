// Routing annotation of the routing-element trees of a generated routed
// design in two corners (10^4 trees, or as many as KVS10 has gids with an
// element description to root them at): every atom drives four sinks spread over the
// design, every hundredth one 64 (high fan-out nets), each sink through a
// wire hop of its own. The tree annotators are the scripted test
// annotators without their call log, so the figures are the routing
// annotator's own work: items, trees, sinks, hop delays and the work graph.
//
// Printed: trees/s on one core and on every core with the efficiency
// (speed-up / cores; the aim is 70 % or more), and the time with the RE
// annotation profiler on against off (the aim is within 10 %).
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int BENCH_RA_TREES = 10000;

// The scripted annotator without the call log its tests read (a lock per
// call would serialise the threads).
class BENCH_RA_ANNOTATOR : public DAX_RE_SCRIPTED_ANNOTATOR {
public:
    using DAX_RE_SCRIPTED_ANNOTATOR::DAX_RE_SCRIPTED_ANNOTATOR;
    void load_gou_model() override {}
    void setup_initial_driver_type(const DAX_RE_TREE_NODE*) override {}
    void set_no_delay(const DAX_RE_TREE_NODE*) override {}
    void set_fixed_slew_waveform(const DAX_RE_TREE_NODE*) override {}
    void simulate_vune_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, VUNE_CIRCUIT&,
                             DAX_RE_ANNOTATION_PROFILER_STATS&, DAX_RE_DELAY_SINK&, int) override
    {
        for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            const float d = static_cast<float>(c->get_gid() & 0xFFFu) * 1e-12f;
            c->get_transient_data().append_delays(DAX_RE_DELAYS(d, d, d, d));
        }
    }
};

struct BENCH_RA_DESIGN {
    BENCH_RA_DESIGN()
    {
        KRB_ATOM_NETLIST& atoms = *f.chip->get_atom_netlist();
        // Roots are routing wires and blocks of the device (a hop with
        // children needs an element of the device); sinks are hops of
        // their own.
        DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        die->load_data(4, "");
        die->load_data(2, "");
        const MOLP_ROUTE_INFO* route = die->get_molp_die_info()->get_route_info();
        std::vector<std::uint32_t> roots;
        for (MOLP_ELEMENT kind : route->get_element_kinds())
            for (std::uint32_t g : route->gids(kind))
                if (roots.size() < static_cast<std::size_t>(BENCH_RA_TREES) && die->get_element_desc(g) != nullptr)
                    roots.push_back(g);
        // Then blocks of the device, past the gids the fixture's own small
        // design routes through.
        for (std::uint32_t g = 1000; g < 0x10000u && roots.size() < static_cast<std::size_t>(BENCH_RA_TREES); ++g)
            if (die->get_element_desc(g) != nullptr) roots.push_back(g);
        trees = static_cast<int>(roots.size());
        for (int i = 0; i < trees; ++i) {
            KRB_ATOM_NODE* atom = roz_test::add_lcell(atoms, "n" + std::to_string(i));
            atom->set_location(DEV_ELEMENT_LAB, static_cast<unsigned>(i + 1));
            nodes.push_back(atom);
        }
        auto& blc = *f.chip->get_blc_re_network();
        std::uint32_t gid = 0x10000;
        std::vector<int> inputs(static_cast<std::size_t>(trees), 0);
        for (int i = 0; i < trees; ++i) {
            const int fanout = i % 100 == 0 ? 64 : 4;
            std::vector<std::pair<std::uint32_t, KRB_ATOM_ITERM*>> sinks;
            for (int k = 0; k < fanout; ++k) {
                // Sinks spread over the design, not next to the driver.
                int to = (i * 7919 + (k + 1) * 104729) % trees;
                if (to == i) to = (to + 1) % trees;
                // Each connection takes an input of its own.
                const int input = inputs[static_cast<std::size_t>(to)]++;
                sinks.emplace_back(++gid, roz_test::connect(nodes[static_cast<std::size_t>(i)],
                                                            nodes[static_cast<std::size_t>(to)], input));
            }
            roz_test::route(blc, nodes[static_cast<std::size_t>(i)]->get_preferred_oterm(),
                            roots[static_cast<std::size_t>(i)], sinks);
        }
        netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
        netlist->get_corner_manager()->insert_corner(second_model(), netlist);
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        for (KRB_ATOM_NODE* atom : nodes) {
            netlist->get_re_hop_manager()->create_re_tree(atom->get_preferred_oterm(), networks);
            oterms.push_back(atom->get_preferred_oterm());
        }
        DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(
            [](DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip, const ROZ_TIMING_MODEL& model, CMP_FACADE* cmp,
               const ROZ_NETLIST*, bool, bool) -> DAX_RE_TREE_ANNOTATOR* {
                DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args;
                args.m_family = family;
                args.m_chip_entry = chip;
                args.m_timing_model = model;
                args.m_cmp_facade = cmp;
                return new BENCH_RA_ANNOTATOR(args);
            });
    }
    ~BENCH_RA_DESIGN() { DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(nullptr); }
    ROZ_TIMING_MODEL second_model() const
    {
        return ROZ_TIMING_MODEL(DAT_SLOW_MODEL, f.model(DAT_SLOW_MODEL).get_part() + "_second");
    }
    // Seconds of the best of `runs` whole passes.
    double pass_seconds(int runs)
    {
        auto annotator = std::make_unique<DAX_RE_ROUTING_ANNOTATOR>(
            YUST_UTILITY::get_current_device()->get_family_enum(), f.chip,
            std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL), second_model()}, f.cmp,
            DAX_ROUTING_ANNOTATOR::FLAGS());
        double best = 1e30;
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
            annotator->begin_annotate_timing(items, oterms, true);
            annotator->annotate_delay_tree_netlist(items, false);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }

    DAX_FIXTURE f{"KVS10", true};
    std::vector<KRB_ATOM_NODE*> nodes;
    std::vector<KRB_ATOM_OTERM*> oterms;
    ROZ_NETLIST* netlist = nullptr;
    int trees = 0;
};

} // namespace

int main()
{
    const int cores = tbb::info::default_concurrency();
    double one = 0, all = 0, profiled = 0;
    int trees = 0;
    {
        // The profiler's reports land in a folder of their own.
        DAX_RE_TEST_FOLDER folder;
        BENCH_RA_DESIGN design;
        trees = design.trees;
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            one = design.pass_seconds(3);
        }
        all = design.pass_seconds(3);
        cfg_set_value("dax_re_annotation_profiler", "on");
        profiled = design.pass_seconds(3);
        cfg_reset_for_test();
    }
    const double runs = 2.0 * trees;
    std::printf("routing annotation: %d trees (4 sinks, every 100th 64), 2 corners\n", trees);
    std::printf("  one core:   %.3f s, %.0f tree-corners/s\n", one, runs / one);
    std::printf("  %d cores:    %.3f s, %.0f tree-corners/s\n", cores, all, runs / all);
    std::printf("  speed-up %.2f, efficiency %.0f %% (aim: 70 %% or more)\n", one / all, 100.0 * one / all / cores);
    std::printf("  RE profiler on: %.3f s, %.1f %% over off (aim: within 10 %%)\n", profiled,
                100.0 * (profiled - all) / all);
    return 0;
}
