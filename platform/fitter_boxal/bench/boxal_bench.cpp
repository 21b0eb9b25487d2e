// Placement and routing of generated designs on the KVS10 description
// scaled to generated grids, with the part's element delays in the router's
// cost. Designs (logic cells and registers in pairs):
//   local    - each logic cell fed from the 12 newest atoms (the easy case);
//   span     - each input's source at a log-uniform distance back in
//              creation order, as the connections of real netlists span
//              the design; the grid grows with the design (100 x 100 at
//              10^4 atoms);
//   clocked  - span, and a net from one logic cell to every register clock;
//   dense    - span on a grid just large enough that the design takes 80 %
//              of its logic-cell sites.
// For each it prints the fill (logic cells against the part's sites), the
// moves a temperature and the placement and routing seconds of processor time
// (the routing's lookahead build counted in and also shown alone), the
// router's iterations, search steps, nets routed again per iteration,
// routed wire (tiles) and mean sink path cost (the delay of the path from
// the net's root to each sink, relative to the cheapest element), and the
// half-perimeter wirelength of the anneal beside two peers: the atoms laid
// out in netlist order along a serpentine (2 cells per tile) and, up to
// --long_max atoms, an anneal with ten times the moves (ratio: ours /
// peer); for a design that does not route, the shared elements by kind and
// how many atoms the port blocks held. At the end it prints, per design, the growth exponent
// of place and route time from the smallest to the largest size, those
// of placement and routing alone, and that of the moves a temperature.
//
//   boxal_bench [--long_max=N] [--wires=W] [--work=S] [--work_first=F] [--astar=F] [--present=F] [--growth=F] [--history=F]
//               [--route_repeat=K] [--place_only] [--benchmark_filter=...]
// --wires: the generated parts' tile wires in multiples of 8.75 wires a tile
// (8; for the unroutable designs below 4 unless given);
// --work: the router's search steps per connection (0: no bound);
// --work_first: its search steps in multiples of its first iteration's (0:
// no bound);
// --astar: the router's A* factor (1 or more; its default when not given);
// --present, --growth, --history: the router's sharing cost in the first
// pass, its growth per pass (1 or more) and the history cost's weight;
// --route_repeat: routes the placement K times and reports the fastest
// (the lookahead tables are built once and counted in each);
// --place_only: placement alone (its growth exponent is then placement's).
// Run it on one core (taskset -c N): the figures are single-thread times.
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "fitter_boxal/bench/boxal_bench_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_route_view.h"
#include "fitter_boxal/boxal_router.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

namespace {

enum DESIGN { LOCAL, SPAN, CLOCKED, DENSE };
const char* const DESIGN_NAMES[] = {"local", "span", "clocked", "dense"};
long s_long_max = 10000;
// The generated parts' tile wires, in multiples of BOXAL_TEST_WIRE_UNIT (8.75 wires
// starting in a tile): 8 gives 70, a channel of about 120 tracks each way,
// as parts of this size have. At 4 the span designs of 3,000 atoms and more
// need more wire than the device has where their connections cross.
double s_wires = 8.0;
// The router's search steps per connection; negative for its default.
long s_work = -1;
// The router's bound on its search steps in multiples of its first
// iteration's (--work_first; 0: none); negative for its default.
double s_work_first = -1.0;
// The router's A* factor (--astar); 0 for its default.
double s_astar = 0.0;
// The router's sharing cost in its first pass and its growth per pass, and
// its history cost (--present, --growth, --history); negative for its
// defaults.
double s_present = -1.0;
double s_growth = -1.0;
double s_history = -1.0;
// Routing runs per placement (--route_repeat); the fastest is reported.
int s_route_repeat = 1;
// The placer's weight of port use beyond a block's target share
// (--pressure); 0 for its default.
long s_pressure = 0;
// Placement only (--place_only): the anneal's figures without routing.
bool s_place_only = false;

struct RESULT {
    int atoms;
    double place_seconds;
    double route_seconds;
    double moves_per_temperature;
};
std::map<int, std::vector<RESULT>> s_results; // by design

double seconds_since(double start) { return boxal_bench_thread_seconds() - start; }

// The grid side for a design: 100 at 10^4 atoms, growing with its square
// root; for the dense design, the smallest grid whose logic-cell sites the
// design fills to 80 % or less.
int grid_side(DESIGN design, int atoms)
{
    if (design == LOCAL) return atoms <= 2000 ? 40 : 100;
    if (design != DENSE) return std::max(16, int(std::lround(100.0 * std::sqrt(atoms / 1e4))));
    // A KVS10 tile column holds ten logic cells a tile in three columns of five.
    return std::max(8, int(std::ceil(std::sqrt((atoms / 2) / 0.8 / 6.0))) + 2);
}

// The mean over the routed sinks of the zero-congestion cost (element
// delays relative to the cheapest) of the path from the net's root to the
// element the sink enters by: the routes' delay quality.
double mean_sink_cost(const BOXAL_ROUTER& router)
{
    double total = 0.0;
    long sinks = 0;
    boxal_bench_for_each_sink_cost(router, [&](int, int, double cost) {
        total += cost;
        ++sinks;
    });
    return sinks > 0 ? total / double(sinks) : 0.0;
}

void BM_PlaceAndRoute(benchmark::State& state)
{
    const DESIGN design = static_cast<DESIGN>(state.range(0));
    int atoms = static_cast<int>(state.range(1));
    int side = grid_side(design, atoms);
    auto die = boxal_test_generated_die(side, s_wires);
    if (die == nullptr) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const int cells = boxal_test_count_sites(place, fabric.get_sites(), 557);
    if (design == DENSE) atoms = 2 * int(0.8 * cells);
    BOXAL_TEST_FITTER fitter(place);
    auto netlist = design == LOCAL ? boxal_test_generated_design(atoms, 1)
                                   : boxal_test_span_design(atoms, 1, design == CLOCKED ? BOXAL_TEST_WIRING::SPAN_CLOCKED
                                                                                        : BOXAL_TEST_WIRING::SPAN);
    // The KVS10 delays, renamed to the generated part.
    const std::shared_ptr<const GOU_TIMING_MODEL> delays = boxal_test_generated_delays(die.get());
    if (delays == nullptr) {
        state.SkipWithError("the delays did not load");
        return;
    }
    for (auto _ : state) {
        MSG_CAPTURE capture;
        auto placer = std::make_unique<BOXAL_PLACER>(&fitter, &fabric);
        auto start = boxal_bench_thread_seconds();
        BOXAL_PLACER::OPTIONS place_options;
        if (s_pressure > 0) place_options.pressure_weight = s_pressure;
        const bool placed = placer->run(netlist.get(), place_options);
        double place_s = seconds_since(start);
        std::printf("%s, %d atoms on %d x %d (%d logic-cell sites, %u routing elements): placed in %.2f s, %ld moves, "
                    "%d temperatures",
                    DESIGN_NAMES[design], atoms, side, side, cells, die->get_route_info()->get_node_count(), place_s,
                    placer->get_num_moves(), placer->get_num_temperatures());
        const double moves_per_temperature =
            double(placer->get_num_moves()) / double(std::max(1, placer->get_num_temperatures()));
        std::printf(", %.3f us a move, %.0f moves a temperature; logic cells fill %.0f %% of the sites",
                    place_s * 1e6 / double(std::max(1L, placer->get_num_moves())), moves_per_temperature,
                    100.0 * double(atoms / 2) / double(std::max(1, cells)));
        if (!placed) {
            std::printf("; not placed: %s\n", capture.messages.empty() ? "" : capture.messages.back().text.c_str());
            std::fflush(stdout);
            state.counters["place_s"] = place_s;
            state.counters["placed"] = 0;
            continue;
        }
        std::vector<MOLP_GID> sites(placer->get_atoms().size());
        for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = placer->get_site(static_cast<int>(a));
        long hpwl = placer->get_wirelength();
        // Two atoms of a kind a tile, or as many as the tile holds for a
        // design that needs them.
        std::vector<MOLP_GID> fill = boxal_test_serpentine_fill(place, fabric.get_sites(), side, side, placer->get_atoms(), 2);
        if (std::find(fill.begin(), fill.end(), MOLP_ILLEGAL_GID) != fill.end())
            fill = boxal_test_serpentine_fill(place, fabric.get_sites(), side, side, placer->get_atoms(), 1 << 20);
        const bool filled = std::find(fill.begin(), fill.end(), MOLP_ILLEGAL_GID) == fill.end();
        const long fill_hpwl = filled ? BOXAL_PLACER::wirelength(fabric, placer->get_nets(), fill) : 0;
        std::printf("\n  HPWL %ld; serpentine fill %ld (ratio %.3f); random %ld", hpwl, fill_hpwl,
                    filled ? double(hpwl) / double(fill_hpwl) : 0.0, placer->get_start_wirelength());
        std::fflush(stdout);
        // Up to --long_max atoms, the same design annealed with ten times the moves.
        auto compare_with_longer = [&] {
            if (atoms <= s_long_max) {
                BOXAL_PLACER longer(&fitter, &fabric);
                BOXAL_PLACER::OPTIONS options;
                options.inner_num *= 10.0;
                const double long_start = boxal_bench_thread_seconds();
                if (longer.run(netlist.get(), options)) {
                    const double long_s = seconds_since(long_start);
                    std::printf("  ten times the moves: HPWL %ld in %.2f s (ratio ours / longer %.3f)\n",
                                longer.get_wirelength(), long_s, double(hpwl) / double(longer.get_wirelength()));
                    state.counters["long_ratio"] = double(hpwl) / double(longer.get_wirelength());
                }
                std::fflush(stdout);
            }
        };
        if (s_place_only) {
            std::printf("\n");
            s_results[design].push_back({atoms, place_s, 0.0, moves_per_temperature});
            state.counters["place_s"] = place_s;
            compare_with_longer();
            continue;
        }

        start = boxal_bench_thread_seconds();
        auto view = std::make_shared<BOXAL_ROUTE_VIEW>(&fabric, delays.get());
        const double tables_start = boxal_bench_thread_seconds();
        // The lookahead tables of the block inputs the design's sinks enter by.
        for (const BOXAL_NET& net : placer->get_nets())
            for (auto& [sink, iterm] : net.sinks) {
                const MOLP_GID site = sites[std::size_t(sink)];
                if (!fabric.get_input_nodes(site).empty()) view->lookahead_for(fabric.get_port_block(site));
            }
        const double view_s = seconds_since(start);
        const double tables_s = seconds_since(tables_start);
        BOXAL_ROUTER router(view);
        BOXAL_ROUTER::OPTIONS route_options;
        if (s_work >= 0) route_options.work_per_connection = s_work;
        if (s_astar > 0.0) route_options.astar_factor = s_astar;
        if (s_present >= 0.0) route_options.first_present_factor = s_present;
        if (s_growth >= 1.0) route_options.present_factor_growth = s_growth;
        if (s_history >= 0.0) route_options.history_factor = s_history;
        if (s_work_first >= 0.0) route_options.work_per_first_iteration = s_work_first;
        bool routed = router.route(placer->get_nets(), sites, route_options);
        double route_s = seconds_since(start);
        // As the fit does: where wires stay overused, the last placement
        // refined against the wires the routing overused, a few times.
        int spreads = 0;
        std::vector<float> excess_across, excess_along;
        for (; !routed && router.get_stop() != BOXAL_ROUTER::STOP::UNREACHABLE &&
               router.get_stop() != BOXAL_ROUTER::STOP::BLOCK_INPUTS && spreads < 2;) {
            std::printf("\n  not routed (%d iterations, %ld search steps, %zu shared elements): placed again", 
                        router.get_iterations(), router.get_work(), router.get_overused_nodes().size());
            const std::vector<int>& overused = router.get_overused_nodes();
            std::vector<int> excess(overused.size());
            for (std::size_t i = 0; i < overused.size(); ++i) excess[i] = std::max(0, router.get_occupancy(overused[i]) - 1);
            BOXAL_PLACER::note_overused_wires(fabric, overused, excess, excess_across, excess_along);
            ++spreads;
            place_options.routed_excess_across = excess_across;
            place_options.routed_excess_along = excess_along;
            place_options.refine = true;
            placer->write_locations();
            const double again_start = boxal_bench_thread_seconds();
            placer = std::make_unique<BOXAL_PLACER>(&fitter, &fabric);
            if (!placer->run(netlist.get(), place_options)) break;
            place_s += seconds_since(again_start);
            for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = placer->get_site(static_cast<int>(a));
            hpwl = placer->get_wirelength();
            std::printf(" (HPWL %ld, ratio to the serpentine fill %.3f)", hpwl,
                        filled ? double(hpwl) / double(fill_hpwl) : 0.0);
            const double route_start = boxal_bench_thread_seconds();
            routed = router.route(placer->get_nets(), sites, route_options);
            route_s += seconds_since(route_start);
        }
        if (spreads > 0) std::printf("\n  placed again for congested wires: %d times", spreads);
        // Again on the same placement and tables (--route_repeat): the
        // fastest run counts, for figures taken on a busy machine.
        for (int again = 1; again < s_route_repeat; ++again) {
            const double again_start = boxal_bench_thread_seconds();
            routed = router.route(placer->get_nets(), sites, route_options);
            const double again_s = view_s + seconds_since(again_start);
            std::printf("\n  routed again in %.2f s", again_s);
            route_s = std::min(route_s, again_s);
        }
        std::printf("\n  routed in %.2f s (routing view and lookahead %.2f s, of which lookahead tables %.2f s), %d iterations, %ld search steps, "
                    "routed wire %ld tiles, mean sink path cost %.2f%s\n",
                    route_s, view_s, tables_s, router.get_iterations(), router.get_work(), boxal_bench_routed_wire(fabric, router),
                    mean_sink_cost(router), routed ? "" : " (NOT ROUTED)");
        std::fflush(stdout);
        std::printf("  overuse by iteration (search steps so far):");
        for (auto [overuse, work] : router.get_iteration_overuse()) std::printf(" %ld (%ld)", overuse, work);
        std::printf("\n  nets routed by iteration (their sink blocks, searches):");
        for (const BOXAL_ROUTER::REROUTES& r : router.get_iteration_reroutes())
            std::printf(" %ld (%ld, %ld)", r.nets, r.sink_blocks, r.searches);
        std::printf("\n");
        if (!routed) {
            // Where it failed: the shared elements by kind, and how full
            // the port blocks were.
            const MOLP_ROUTE_GRAPH* graph = die->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING);
            std::map<std::string, std::pair<long, long>> kinds; // kind -> (elements, nets over)
            for (int node : router.get_overused_nodes()) {
                const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(static_cast<std::uint32_t>(node));
                auto& entry = kinds[place->get_element_name(e->get_element_enum())];
                ++entry.first;
                entry.second += router.get_occupancy(node) - 1;
            }
            std::printf("  shared elements by kind:");
            for (auto& [kind, counts] : kinds) std::printf(" %s %ld (%ld over);", kind.c_str(), counts.first, counts.second);
            std::map<MOLP_GID, int> per_block;
            for (MOLP_GID site : sites) ++per_block[fabric.get_port_block(site)];
            std::map<int, int> blocks_holding;
            for (auto& [block, count] : per_block) ++blocks_holding[count];
            std::printf("\n  port blocks by atoms held:");
            for (auto& [count, blocks] : blocks_holding) std::printf(" %d: %d;", count, blocks);
            std::printf("\n");
            std::fflush(stdout);
        }
        s_results[design].push_back({atoms, place_s, route_s, moves_per_temperature});

        state.counters["place_s"] = place_s;
        state.counters["route_s"] = route_s;
        state.counters["hpwl"] = double(hpwl);
        state.counters["fill_ratio"] = filled ? double(hpwl) / double(fill_hpwl) : 0.0;
        state.counters["route_iterations"] = router.get_iterations();
        state.counters["routed"] = routed ? 1 : 0;

        compare_with_longer();
    }
}

// Designs that cannot route, and how soon the router says so:
//   random  - ATOMS logic cells and registers in pairs, each logic-cell
//             input fed from an atom drawn uniformly from all earlier
//             ones, annealed on the span designs' grid with 4 times
//             8.75 tile wires (or --wires when given): its connections
//             need more wire than any part of the device has;
//   overfull - logic cells and registers in pairs, ten pairs a LAB (a
//             full LAB) in netlist order, the LABs in every third tile of
//             every third row, on 16 times 8.75 tile wires (or --wires):
//             wire enough; each logic cell fed from six distinct logic
//             cells one to ten LABs back and feeding its register, which
//             drives nothing: a LAB's twenty outputs suffice, but its
//             forty-odd input nets cannot all enter by its thirty-six
//             input lines.
// Prints the routing seconds (lookahead tables included), iterations,
// search steps, why the router stopped and the first shared elements.
enum UNROUTABLE { RANDOM, OVERFULL };
const char* const UNROUTABLE_NAMES[] = {"random", "overfull"};
const char* const STOP_NAMES[] = {"none", "unreachable", "iterations", "stalled", "work", "block inputs"};
bool s_wires_given = false;

// ATOMS logic cells and registers in pairs, each logic cell feeding its
// register and fed from the atoms SOURCES(logic cells made before, atoms
// made before) picks.
template <class PICK> std::unique_ptr<KRB_ATOM_NETLIST> pairs_design(int atoms, PICK sources)
{
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    std::vector<KRB_ATOM_NODE*> combs, made;
    for (int i = 0; i + 1 < atoms; i += 2) {
        KRB_ATOM_NODE* comb = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "c" + std::to_string(i));
        KRB_ATOM_NODE* reg = boxal_test_add_atom(*netlist, KRB_ATOM_FF_ENUM, "r" + std::to_string(i));
        auto in = comb->iterms().begin();
        for (KRB_ATOM_NODE* source : sources(combs, made)) (*source->oterms().begin())->insert_fanout(*in++);
        (*comb->oterms().begin())->insert_fanout(*reg->iterms().begin());
        combs.push_back(comb);
        made.push_back(comb);
        made.push_back(reg);
    }
    return netlist;
}

std::unique_ptr<KRB_ATOM_NETLIST> unroutable_design(UNROUTABLE design, int atoms)
{
    std::mt19937 random(1);
    using ATOMS = std::vector<KRB_ATOM_NODE*>;
    if (design == RANDOM)
        return pairs_design(atoms, [&](const ATOMS&, const ATOMS& made) {
            ATOMS from;
            for (int k = 0; k < 3 && !made.empty(); ++k) from.push_back(made[std::size_t(random() % made.size())]);
            return from;
        });
    return pairs_design(atoms, [&](const ATOMS& combs, const ATOMS&) {
        ATOMS from;
        while (combs.size() >= 100 && from.size() < 6) {
            KRB_ATOM_NODE* source = combs[combs.size() - 10 - std::size_t(random() % 90)];
            if (std::find(from.begin(), from.end(), source) == from.end()) from.push_back(source);
        }
        return from;
    });
}

void BM_Unroutable(benchmark::State& state)
{
    const UNROUTABLE design = static_cast<UNROUTABLE>(state.range(0));
    const int atoms = static_cast<int>(state.range(1));
    const int side = grid_side(SPAN, atoms);
    auto die = boxal_test_generated_die(side, s_wires_given ? s_wires : design == OVERFULL ? 16.0 : 4.0);
    const std::shared_ptr<const GOU_TIMING_MODEL> delays =
        die != nullptr ? boxal_test_generated_delays(die.get()) : nullptr;
    if (delays == nullptr) {
        state.SkipWithError("the generated part or its delays did not load");
        return;
    }
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    const MOLP_PLACE_INFO* place = die->get_place_info();
    BOXAL_TEST_FITTER fitter(place);
    auto netlist = unroutable_design(design, atoms);
    for (auto _ : state) {
        MSG_CAPTURE capture;
        BOXAL_PLACER placer(&fitter, &fabric);
        BOXAL_PLACER::OPTIONS place_options;
        place_options.random_only = design == OVERFULL;
        const double place_start = boxal_bench_thread_seconds();
        if (!placer.run(netlist.get(), place_options)) {
            std::printf("%s, %d atoms: not placed: %s\n", UNROUTABLE_NAMES[design], atoms,
                        capture.messages.empty() ? "" : capture.messages.back().text.c_str());
            continue;
        }
        const double place_s = seconds_since(place_start);
        std::vector<MOLP_GID> sites(placer.get_atoms().size());
        for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = placer.get_site(static_cast<int>(a));
        if (design == OVERFULL) {
            std::vector<MOLP_GID> spaced;
            for (MOLP_GID site : fabric.get_sites())
                if (fabric.get_x(site) % 3 == 0 && fabric.get_y(site) % 3 == 0) spaced.push_back(site);
            sites = boxal_test_serpentine_fill(place, spaced, side, side, placer.get_atoms(), 10);
        }
        const double start = boxal_bench_thread_seconds();
        BOXAL_ROUTER router(std::make_shared<BOXAL_ROUTE_VIEW>(&fabric, delays.get()));
        const bool routed = router.route(placer.get_nets(), sites, {});
        const double route_s = seconds_since(start);
        std::printf("%s, %d atoms on %d x %d (placed in %.2f s): %s in %.2f s of routing, %d iterations, %ld search "
                    "steps, stop: %s\n  overuse by iteration (search steps so far):",
                    UNROUTABLE_NAMES[design], atoms, side, side, place_s, routed ? "ROUTED" : "not routed", route_s,
                    router.get_iterations(), router.get_work(), STOP_NAMES[int(router.get_stop())]);
        for (auto [overuse, work] : router.get_iteration_overuse()) std::printf(" %ld (%ld)", overuse, work);
        const std::vector<int>& shared = router.get_overused_nodes();
        std::printf("\n  %zu shared elements:", shared.size());
        for (std::size_t i = 0; i < shared.size() && i < 6; ++i)
            std::printf(" %s", die->get_route_info()->get_name(molp_router_gid(std::uint32_t(shared[i]))).c_str());
        std::printf("\n");
        std::fflush(stdout);
        state.counters["route_s"] = route_s;
        state.counters["route_iterations"] = router.get_iterations();
        state.counters["routed"] = routed ? 1 : 0;
    }
}
BENCHMARK(BM_Unroutable)->Args({RANDOM, 10000})->Args({OVERFULL, 10000})->Iterations(1)->Unit(benchmark::kSecond);

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({LOCAL, 2000})->Args({LOCAL, 10000});
    for (int design : {SPAN, CLOCKED, DENSE})
        for (int atoms : {1000, 3000, 10000, 30000}) b->Args({design, atoms});
}
BENCHMARK(BM_PlaceAndRoute)->Apply(sizes)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--long_max=", 11) == 0) s_long_max = std::atol(argv[i] + 11);
        else if (std::strncmp(argv[i], "--wires=", 8) == 0) {
            s_wires = std::max(0.5, std::atof(argv[i] + 8));
            s_wires_given = true;
        }
        else if (std::strncmp(argv[i], "--work=", 7) == 0) s_work = std::max(0L, std::atol(argv[i] + 7));
        else if (std::strncmp(argv[i], "--work_first=", 13) == 0) s_work_first = std::max(0.0, std::atof(argv[i] + 13));
        else if (std::strncmp(argv[i], "--astar=", 8) == 0) s_astar = std::max(1.0, std::atof(argv[i] + 8));
        else if (std::strncmp(argv[i], "--present=", 10) == 0) s_present = std::max(0.0, std::atof(argv[i] + 10));
        else if (std::strncmp(argv[i], "--growth=", 9) == 0) s_growth = std::max(1.0, std::atof(argv[i] + 9));
        else if (std::strncmp(argv[i], "--history=", 10) == 0) s_history = std::max(0.0, std::atof(argv[i] + 10));
        else if (std::strncmp(argv[i], "--route_repeat=", 15) == 0) s_route_repeat = std::max(1, std::atoi(argv[i] + 15));
        else if (std::strcmp(argv[i], "--place_only") == 0) s_place_only = true;
        else if (std::strncmp(argv[i], "--pressure=", 11) == 0) s_pressure = std::max(1L, std::atol(argv[i] + 11));
        else rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& [design, results] : s_results) {
        if (results.size() < 2) continue;
        const RESULT& a = results.front();
        const RESULT& b = results.back();
        auto exponent = [&](double from, double to) {
            return from > 0.0 && to > 0.0 ? std::log(to / from) / std::log(double(b.atoms) / double(a.atoms)) : 0.0;
        };
        const double from = a.place_seconds + a.route_seconds, to = b.place_seconds + b.route_seconds;
        std::printf("%s: place and route %.2f s at %d atoms, %.2f s at %d: growth exponent %.2f", DESIGN_NAMES[design],
                    from, a.atoms, to, b.atoms, exponent(from, to));
        if (a.route_seconds > 0.0)
            std::printf(" (placement alone %.2f, routing alone %.2f)", exponent(a.place_seconds, b.place_seconds),
                        exponent(a.route_seconds, b.route_seconds));
        std::printf("; moves a temperature: growth exponent %.2f\n",
                    exponent(a.moves_per_temperature, b.moves_per_temperature));
    }
    return 0;
}
