// The routed-netlist check at scale: a routing-element netlist of one hop
// per routing element of the part that has a fan-out (the element drives
// the first element of its fan-out in the device graph, no element driven
// twice), with the graph's edges and the fan-out limits asked (MDS20, edge
// checks on). Measured on all hops and on a tenth of them in the same run:
// time per hop of both and their ratio (the check should stay linear; the
// tenth carries the fixed cost of reading the device's limits).
#include "fitter/gande/gande_validate_re_netlist_op.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace {

// Hops (element, its first fan-out) over the whole routing graph.
std::vector<std::pair<MOLP_GID, MOLP_GID>> graph_hops()
{
    MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    std::vector<std::pair<MOLP_GID, MOLP_GID>> hops;
    for (MOLP_ELEMENT kind : route->get_element_kinds())
        for (const MOLP_ROUTE_ELEMENT* element : route->route_element_ptrs(kind))
            if (element->get_fanout_size() > 0) hops.emplace_back(element->get_global_id(), element->get_fanout(0));
    return hops;
}

// Seconds to validate a netlist of the first COUNT hops, added in an order
// unlike the gid order the netlist keeps.
double validate(GANDE_ENV* env, const std::vector<std::pair<MOLP_GID, MOLP_GID>>& hops, std::size_t count)
{
    KRB_RE_NETLIST netlist;
    netlist.set_associated_atom_netlist(env->get_atom_netlist());
    for (std::size_t i = count; i-- > 0;) netlist.add_node(hops[i].first)->add_fanout(netlist.add_node(hops[i].second));
    KRB_CHIP_DB_ENTRY* entry = env->get_chip_db_entry();
    KRB_RE_NETLIST* saved = entry->get_re_netlist();
    entry->set_re_netlist(&netlist);
    const auto start = std::chrono::steady_clock::now();
    gande_validate_re_netlist(env);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    entry->set_re_netlist(saved);
    return seconds;
}

void BM_ValidateReNetlist(benchmark::State& state)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.part = "MDS20";
    setup.with_traits({135, 157});
    HUB_FIXTURE fixture(setup);
    if (fixture.cmp == nullptr) {
        state.SkipWithError("no compile");
        return;
    }
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    // No element may be driven twice: keep the hops whose end no earlier
    // hop reached.
    std::vector<std::pair<MOLP_GID, MOLP_GID>> hops;
    std::unordered_set<MOLP_GID> driven;
    for (const auto& hop : graph_hops())
        if (driven.insert(hop.second).second) hops.push_back(hop);
    const std::size_t large = hops.size();
    const std::size_t small = large / 10;
    double small_seconds = 0, large_seconds = 0;
    for (auto _ : state) {
        small_seconds = validate(&env, hops, small);
        large_seconds = validate(&env, hops, large);
    }
    const double small_ns = small_seconds * 1e9 / static_cast<double>(small);
    const double large_ns = large_seconds * 1e9 / static_cast<double>(large);
    state.counters["hops"] = static_cast<double>(large);
    state.counters["ns_per_hop_all"] = large_ns;
    state.counters["ns_per_hop_tenth"] = small_ns;
    state.counters["ratio"] = large_ns / small_ns;
    std::printf("routed-netlist check: %zu hops %.0f ns/hop; %zu hops %.0f ns/hop; ratio %.2f\n", large, large_ns,
                small, small_ns, large_ns / small_ns);
}

BENCHMARK(BM_ValidateReNetlist)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
