// Placement and routing of a generated design of 10^4 atoms (logic cells and
// registers in pairs) on the KVS10 description scaled to a 100 x 100 grid,
// and of 2000 atoms on a 40 x 40 grid.
// Reports the placement and routing times, the half-perimeter wirelength of
// the annealed placement beside that of a random legal placement (the
// ratio is ours over random), and the router's iterations.
#include "fitter_boxal/test/boxal_place_test_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {


double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlaceAndRoute(benchmark::State& state)
{
    const int ATOMS = static_cast<int>(state.range(0));
    auto die = boxal_test_generated_die(static_cast<int>(state.range(1)));
    if (die == nullptr) {
        state.SkipWithError("the generated part did not load");
        return;
    }
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_generated_design(ATOMS, 1);
    for (auto _ : state) {
        BOXAL_PLACER placer(&fitter, &fabric);
        auto start = std::chrono::steady_clock::now();
        if (!placer.run(netlist.get(), {})) {
            state.SkipWithError("placement failed");
            return;
        }
        const double place_s = seconds_since(start);
        std::vector<MOLP_GID> sites(placer.get_atoms().size());
        for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = placer.get_site(static_cast<int>(a));
        BOXAL_ROUTER router(&fabric, nullptr);
        start = std::chrono::steady_clock::now();
        const bool routed = router.route(placer.get_nets(), sites, {});
        const double route_s = seconds_since(start);
        state.counters["atoms"] = double(placer.get_atoms().size());
        state.counters["nets"] = double(placer.get_nets().size());
        state.counters["routing_elements"] = double(die->get_route_info()->get_node_count());
        state.counters["place_s"] = place_s;
        state.counters["route_s"] = route_s;
        state.counters["wirelength"] = double(placer.get_wirelength());
        state.counters["random_wirelength"] = double(placer.get_start_wirelength());
        state.counters["ratio"] = double(placer.get_wirelength()) / double(std::max(1L, placer.get_start_wirelength()));
        state.counters["port_overuse"] = double(placer.get_port_overuse());
        state.counters["moves"] = double(placer.get_num_moves());
        state.counters["route_iterations"] = router.get_iterations();
        state.counters["routed"] = routed ? 1 : 0;
        std::printf("%d atoms, %zu nets, %u routing elements: placed in %.2f s (wirelength %ld, random %ld, ratio "
                    "%.3f, port overuse %ld), routed in %.2f s, %d iterations%s\n",
                    ATOMS, placer.get_nets().size(), die->get_route_info()->get_node_count(), place_s,
                    placer.get_wirelength(), placer.get_start_wirelength(),
                    double(placer.get_wirelength()) / double(std::max(1L, placer.get_start_wirelength())), placer.get_port_overuse(), route_s,
                    router.get_iterations(), routed ? "" : " (not routed)");
        std::fflush(stdout);
    }
}
BENCHMARK(BM_PlaceAndRoute)->Args({2000, 40})->Args({10000, 100})->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
