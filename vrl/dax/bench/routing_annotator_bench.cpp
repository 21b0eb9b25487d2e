// Routing annotation of 10^4 routing-element trees of a generated routed
// design, in two corners, by the family's own tree annotators (the element
// steps of KVS10: simulated wires, table arcs, block lines) through the
// routing annotator's pass: items, trees, sinks, hop delays, the work graph.
//
// The design: logic cells and registers in pairs, each logic cell fed by up
// to three of the dozen atoms made before it, as large as places and routes
// on KVS10 (a part of 12 x 8 tiles: designs whose connections span the
// whole part leave its router stalled), placed and routed by the placer and
// router stand-ins. Its routed nets are taken as often as it takes to reach
// 10^4 trees: each further copy has atoms of its own, placed and routed as
// the first (the same elements), so every tree is a real route of the part.
// The first pass of an annotator builds the driver-model tables; the best
// of its passes is counted.
//
// Printed: trees/s on one core (processor time) and on every core (wall
// time) with the efficiency (speed-up / cores; the aim is 70 % or more) and
// the processor-time efficiency (one-core processor time / every-core
// processor time), and the one-core processor time with the RE annotation
// profiler on against off (the aim is within 10 %).
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl/dax/test/dax_gou_routed_support.h"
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr std::size_t BENCH_RA_TREES = 10000;
// Atoms of the generated design, tried largest first: as much of KVS10's
// logic as places and routes.
constexpr int BENCH_RA_ATOMS[] = {400, 340, 280, 240, 200, 160};
constexpr std::uint32_t BENCH_RA_SEED = 7;

std::unique_ptr<KRB_ATOM_NETLIST> bench_ra_design(int atoms)
{
    return boxal_test_generated_design(atoms, BENCH_RA_SEED);
}

double bench_ra_process_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct BENCH_RA_DESIGN {
    BENCH_RA_DESIGN()
    {
        // The design placed and routed is the chip's netlist: the largest
        // of a few sizes that places and routes.
        KRB_ATOM_NETLIST* placed = nullptr;
        for (const int size : BENCH_RA_ATOMS) {
            placed = bench_ra_design(size).release();
            f.cmp = zof_create_fake_fitter_environment("KVS10", placed);
            routed = DAX_E2E_ROUTED();
            BOXAL_ROUTER::OPTIONS options;
            options.max_iterations = 200;
            if (f.cmp != nullptr && dax_e2e_place_and_route(routed, "KVS10", *placed, options)) {
                atoms = size;
                break;
            }
            placed = nullptr;
        }
        if (placed == nullptr) {
            for (const auto& m : f.capture.messages) std::fprintf(stderr, "%s\n", m.text.c_str());
            std::fprintf(stderr, "the generated design does not place and route on KVS10\n");
            std::exit(1);
        }
        netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
        netlist->get_corner_manager()->insert_corner(f.model(DAT_FAST_MODEL), netlist);

        const MOLP_ROUTE_INFO* route_info = routed.die->get_route_info();
        std::vector<KRB_ATOM_NODE*> first_atoms(placed->nodes().begin(), placed->nodes().end());
        // The atoms stand where the placer put them.
        const MOLP_PLACE_INFO* place_info = routed.die->get_place_info();
        for (std::size_t a = 0; a < routed.placer->get_atoms().size(); ++a) {
            const MOLP_GID site = routed.sites[a];
            const_cast<KRB_ATOM_NODE*>(routed.placer->get_atoms()[a])
                ->set_location(place_info->get_place_block(site)->get_element_enum(), site);
        }
        std::map<const KRB_ATOM_NODE*, std::size_t> position;
        for (std::size_t i = 0; i < first_atoms.size(); ++i) position[first_atoms[i]] = i;
        // Copies of the design, atom for atom, in netlists of their own.
        while (oterms.size() < BENCH_RA_TREES) {
            std::vector<KRB_ATOM_NODE*> copy = first_atoms;
            if (!oterms.empty()) {
                copies.push_back(bench_ra_design(atoms));
                copy.assign(copies.back()->nodes().begin(), copies.back()->nodes().end());
                // Placed where the first copy's atoms are.
                for (std::size_t i = 0; i < copy.size(); ++i)
                    copy[i]->set_location(first_atoms[i]->get_location_element(), first_atoms[i]->get_location_index());
            }
            // Each copy's routing is written and its trees made before the
            // next copy binds the same elements to its own terminals.
            KRB_CHIP_DB_ENTRY::RE_NETWORK forest;
            ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
            map.clear();
            std::vector<KRB_ATOM_OTERM*> made;
            for (const BOXAL_ROUTER::ROUTE& route : routed.routes) {
                if (oterms.size() + made.size() >= BENCH_RA_TREES) break;
                const BOXAL_NET& net = routed.placer->get_nets()[static_cast<std::size_t>(route.net)];
                KRB_ATOM_OTERM* oterm = copy_of(net.oterm, copy, position);
                if (oterm == nullptr) continue;
                std::map<int, int> at; // routing node -> forest node
                at[route.root] = forest.append_root(static_cast<int>(route_info->get_global_id(route.root)));
                map.bind_source(route_info->get_global_id(route.root), oterm);
                for (const auto& [from, to] : route.edges)
                    at[to] = forest.append_child(at.at(from), static_cast<int>(route_info->get_global_id(to)));
                for (const auto& [sink, node] : route.sink_nodes)
                    map.add_sink(route_info->get_global_id(node),
                                 copy_of(net.sinks[static_cast<std::size_t>(sink)].second, copy, position));
                made.push_back(oterm);
            }
            KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks = DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks();
            networks.m_crf_network = &forest;
            const ROZ_RE_NETWORK_ATOM_MANAGER manager(f.chip->get_atom_netlist(), networks, false, false);
            for (KRB_ATOM_OTERM* oterm : made)
                if (netlist->get_re_hop_manager()->create_re_tree(oterm, manager) >= 0) oterms.push_back(oterm);
            if (made.empty()) break;
        }
        ROZ_RE_TERMINAL_MAP::get().clear();
        for (int h = 0; h < static_cast<int>(netlist->get_re_hop_manager()->get_num_hops()); ++h)
            if (!netlist->get_re_hop_manager()->get_hop(h).m_deleted) ++hops;
    }

    // The terminal of a copy that stands where TERM stands in the first.
    template <class TERM>
    static TERM* copy_of(TERM* term, const std::vector<KRB_ATOM_NODE*>& atoms,
                         const std::map<const KRB_ATOM_NODE*, std::size_t>& position)
    {
        if (term == nullptr) return nullptr;
        const auto at = position.find(term->get_node());
        if (at == position.end()) return nullptr;
        KRB_ATOM_NODE* copy = atoms[at->second];
        if constexpr (std::is_same_v<TERM, KRB_ATOM_OTERM>) {
            auto own = term->get_node()->oterms().begin();
            auto other = copy->oterms().begin();
            while (*own != term) ++own, ++other;
            return *other;
        } else {
            auto own = term->get_node()->iterms().begin();
            auto other = copy->iterms().begin();
            while (*own != term) ++own, ++other;
            return *other;
        }
    }

    // The best wall and processor seconds (of the whole process) of `runs`
    // whole passes of one annotator, after one that builds its tables.
    struct TIMES {
        double wall = 1e30;
        double cpu = 1e30;
    };
    TIMES pass_seconds(int runs)
    {
        auto annotator = std::make_unique<DAX_RE_ROUTING_ANNOTATOR>(
            YUST_UTILITY::get_current_device()->get_family_enum(), f.chip,
            std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, f.cmp,
            DAX_ROUTING_ANNOTATOR::FLAGS());
        TIMES best;
        for (int r = 0; r <= runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = bench_ra_process_seconds();
            std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
            annotator->begin_annotate_timing(items, oterms, true);
            annotator->annotate_delay_tree_netlist(items, false);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double used = bench_ra_process_seconds() - cpu_start;
            f.capture.debug_lines.clear();
            if (r == 0) continue;
            best.wall = std::min(best.wall, took);
            best.cpu = std::min(best.cpu, used);
        }
        return best;
    }

    // The fixture's environment, given the generated design as its netlist.
    DAX_FIXTURE f{"KVS10"};
    DAX_E2E_ROUTED routed;
    std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> copies;
    std::vector<KRB_ATOM_OTERM*> oterms;
    ROZ_NETLIST* netlist = nullptr;
    int atoms = 0;
    int hops = 0;
};

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int cores = tbb::info::default_concurrency();
    BENCH_RA_DESIGN::TIMES one, all, profiled, unprofiled;
    std::size_t trees = 0;
    int hops = 0;
    // The compile's configuration-bit chip: the liberty routing elements
    // (KVS10's LAB-output buffers) are timed through its block models.
    WAPL_CHIP* chip = WAPL_DB_MANAGER::create_instance("compile")->create_chip(WAPL_DEVICE::get_device("KVS10"));
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip, nullptr, nullptr));
    {
        // The profiler's reports land in a folder of their own.
        DAX_RE_TEST_FOLDER folder;
        BENCH_RA_DESIGN design;
        trees = design.oterms.size();
        hops = design.hops;
        std::printf("routing annotation: %zu trees, %d hops (a generated design of %d atoms routed on KVS10, %zu "
                    "routed nets, copied), 2 corners\n",
                    trees, hops, design.atoms, design.routed.routes.size());
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
            one = design.pass_seconds(2);
            // Profiler on and off on one core, alternating so that a change
            // of load weighs on both; processor time is compared (the
            // machine is shared, so wall time says little).
            for (int round = 0; round < 4; ++round) {
                cfg_set_value("dax_re_annotation_profiler", "on");
                const BENCH_RA_DESIGN::TIMES on = design.pass_seconds(1);
                cfg_set_value("dax_re_annotation_profiler", "off");
                const BENCH_RA_DESIGN::TIMES off = design.pass_seconds(1);
                profiled.cpu = std::min(profiled.cpu, on.cpu);
                unprofiled.cpu = std::min(unprofiled.cpu, off.cpu);
            }
            cfg_reset_for_test();
        }
        all = design.pass_seconds(3);
    }
    const double runs = 2.0 * static_cast<double>(trees);
    std::printf("  one core:   %.3f s (processor %.3f s), %.0f tree-corners/s\n", one.wall, one.cpu, runs / one.cpu);
    std::printf("  %d cores:    %.3f s (processor %.3f s), %.0f tree-corners/s\n", cores, all.wall, all.cpu,
                runs / all.wall);
    std::printf("  speed-up %.2f, efficiency %.0f %% (aim: 70 %% or more); processor-time efficiency %.0f %%\n",
                one.cpu / all.wall, 100.0 * one.cpu / all.wall / cores, 100.0 * one.cpu / all.cpu);
    std::printf("  RE profiler on one core: on %.3f s, off %.3f s of processor time, %.1f %% over off (aim: within "
                "10 %%)\n",
                profiled.cpu, unprofiled.cpu, 100.0 * (profiled.cpu - unprofiled.cpu) / unprofiled.cpu);
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    WAPL_DB_MANAGER::destroy_instance();
    return 0;
}
