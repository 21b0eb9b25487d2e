// Timing-driven placement and routing against wirelength alone, on the
// generated span design (connections spanning the design as in real
// netlists) of ATOMS atoms (default 10^4) on a grid that grows with it
// (100 x 100 at 10^4 atoms), with the part's element delays in the
// router's cost, on one thread. Timing: the tests' model (registers launch
// and capture, 150 ps a logic cell, a connection 40 ps and 30 ps a tile when
// placed; once routed, 40 ps and so much per unit of its route's cost that
// a unit costs a tile's delay on the wirelength-driven routes). For each
// mode it prints the critical path after placement (estimated) and after
// routing, the half-perimeter and routed wirelength, and the processor
// seconds of placement and routing; then the ratios timing-driven over
// wirelength-only (aims: critical path 0.85 or less, wirelength 1.10 or
// less).
//
//   boxal_timing_bench [ATOMS] [SEED] [TRADEOFF] [EXPONENT] [REFRESH]
// (the placer's timing_tradeoff, criticality_exponent and
// timing_refresh_temperatures; its defaults where not given)
// Run it on one core (taskset -c N): the figures are single-thread times.
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "fitter_boxal/bench/boxal_bench_support.h"
#include "fitter_boxal/test/boxal_test_timing.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_router.h"
#include "kfm_msg/msg_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace {


struct MODE_RESULT {
    long placed_critical = 0;
    long routed_critical = 0;
    long hpwl = 0;
    long wire = 0;
    double place_seconds = 0;
    double route_seconds = 0;
    bool routed = false;
};

// Per net, per sink: the cost of its route from the root (element delays
// relative to the cheapest), and the tiles it spans.
std::vector<std::vector<double>> sink_costs(const BOXAL_ROUTER& router, const std::vector<BOXAL_NET>& nets)
{
    std::vector<std::vector<double>> cost(nets.size());
    for (std::size_t k = 0; k < nets.size(); ++k) cost[k].assign(nets[k].sinks.size(), 0.0);
    boxal_bench_for_each_sink_cost(router, [&](int net, int sink, double total) {
        cost[std::size_t(net)][std::size_t(sink)] = total;
    });
    return cost;
}

} // namespace

int main(int argc, char** argv)
{
    const int atoms = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const std::uint32_t seed = argc > 2 ? std::uint32_t(std::max(1, std::atoi(argv[2]))) : 1u;
    MSG_CAPTURE quiet;
    const int side = std::max(16, int(std::lround(100.0 * std::sqrt(atoms / 1e4))));
    auto die = boxal_test_generated_die(side, 8.0);
    if (die == nullptr) {
        std::fprintf(stderr, "no generated die\n");
        return 1;
    }
    auto delays = boxal_test_generated_delays(die.get());
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(atoms, seed, BOXAL_TEST_WIRING::SPAN);
    std::printf("span design of %d atoms on a %d x %d grid, seed %u\n", atoms, side, side, seed);

    MODE_RESULT results[2];
    double ps_per_cost = 0; // from the wirelength-driven routes
    auto view = std::make_shared<BOXAL_ROUTE_VIEW>(&fabric, delays.get());
    for (int timed = 0; timed < 2; ++timed) {
        MODE_RESULT& r = results[timed];
        BOXAL_TEST_TIMING timing;
        BOXAL_PLACER placer(&fitter, &fabric);
        BOXAL_PLACER::OPTIONS options;
        if (timed != 0) options.timing = &timing;
        if (argc > 3) options.timing_tradeoff = std::atof(argv[3]);
        if (argc > 4) options.criticality_exponent = std::atof(argv[4]);
        if (argc > 5) options.timing_refresh_temperatures = std::atoi(argv[5]);
        double start = boxal_bench_thread_seconds();
        if (!placer.run(netlist.get(), options)) {
            std::printf("placement failed\n");
            return 1;
        }
        r.place_seconds = boxal_bench_thread_seconds() - start;
        std::vector<MOLP_GID> sites;
        for (std::size_t a = 0; a < placer.get_atoms().size(); ++a) sites.push_back(placer.get_site(int(a)));
        r.hpwl = placer.get_wirelength();
        r.placed_critical = timing.placed_critical_path(placer.get_atoms(), placer.get_nets(), sites, fabric);

        BOXAL_ROUTER router(view);
        BOXAL_ROUTER::OPTIONS route_options;
        std::vector<std::vector<float>> criticality;
        if (timed != 0 && timing.criticalities(placer.get_atoms(), placer.get_nets(), sites, fabric, criticality))
            route_options.criticality = &criticality;
        start = boxal_bench_thread_seconds();
        r.routed = router.route(placer.get_nets(), sites, route_options);
        r.route_seconds = boxal_bench_thread_seconds() - start;
        r.wire = boxal_bench_routed_wire(fabric, router);
        const auto costs = sink_costs(router, placer.get_nets());
        const std::vector<BOXAL_NET>& nets = placer.get_nets();
        if (timed == 0) {
            // A unit of route cost is worth a tile's delay on these routes.
            double cost = 0, tiles = 0;
            for (std::size_t k = 0; k < nets.size(); ++k)
                for (std::size_t s = 0; s < nets[k].sinks.size(); ++s) {
                    const MOLP_GID a = sites[std::size_t(nets[k].driver)], b = sites[std::size_t(nets[k].sinks[s].first)];
                    cost += costs[k][s];
                    tiles += std::abs(fabric.get_x(a) - fabric.get_x(b)) + std::abs(fabric.get_y(a) - fabric.get_y(b));
                }
            ps_per_cost = cost > 0 ? BOXAL_TEST_TIMING::TILE_PS * tiles / cost : BOXAL_TEST_TIMING::TILE_PS;
        }
        r.routed_critical = timing.analyse(placer.get_atoms(), nets, [&](std::size_t k, std::size_t s) {
            return long(BOXAL_TEST_TIMING::CONNECTION_PS + std::lround(ps_per_cost * costs[k][s]));
        });
        std::printf("%-15s critical path placed %6ld ps, routed %6ld ps; wirelength %7ld (routed %7ld tiles)%s; "
                    "place %.2f s, route %.2f s\n",
                    timed != 0 ? "timing-driven" : "wirelength-only", r.placed_critical, r.routed_critical, r.hpwl,
                    r.wire, r.routed ? "" : " NOT ROUTED", r.place_seconds, r.route_seconds);
    }
    const MODE_RESULT& wl = results[0];
    const MODE_RESULT& td = results[1];
    std::printf("ratio timing-driven / wirelength-only: critical path placed %.3f, routed %.3f (aim <= 0.85); "
                "wirelength %.3f, routed wire %.3f (aim <= 1.10); time place %.2f, route %.2f\n",
                double(td.placed_critical) / double(wl.placed_critical),
                double(td.routed_critical) / double(wl.routed_critical), double(td.hpwl) / double(wl.hpwl),
                double(td.wire) / double(wl.wire), td.place_seconds / wl.place_seconds,
                td.route_seconds / wl.route_seconds);
    return wl.routed && td.routed ? 0 : 1;
}
