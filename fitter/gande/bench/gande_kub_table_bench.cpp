// The netlist-modification report table at scale: 10^5 records over 10^4
// node names added and flushed once, against 10^4 records over 10^3 names
// from the same run. Prints the time per record of both and their ratio
// (the larger table should stay within 1.5 times the smaller's cost per
// record). Names are added in an order unlike their sorted order.
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_zal/zal_instance_name.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Seconds to add NUM_RECORDS records over NAMES (a rotating action mix that
// exercises the rewrite rules) and flush them.
double add_and_flush(GANDE_ENV* env, const std::vector<ZAL_INSTANCE_NAME*>& names, int num_records)
{
    static constexpr int ACTIONS[] = {GANDE_KUB_CREATED_ACTION, GANDE_KUB_INVERTED_ACTION, GANDE_KUB_MODIFIED_ACTION,
                                      GANDE_KUB_PACKED_REGISTER_ACTION, GANDE_KUB_DUPLICATED_ACTION,
                                      GANDE_KUB_DELETED_ACTION};
    const auto start = std::chrono::steady_clock::now();
    {
        GANDE_KUB_TABLE table(env);
        table.set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
        table.push_reason(GANDE_KUB_TIMING_OPTIMIZATION_REASON);
        const std::size_t n = names.size();
        for (int i = 0; i < num_records; ++i) {
            // A stride coprime with the name count visits the names out of
            // order.
            const ZAL_INSTANCE_NAME* name = names[(static_cast<std::size_t>(i) * 7919u) % n];
            table.add_netlist_modification(GANDE_KUB_NETLIST_MOD(name, 0, ACTIONS[(i / n) % 6], 0, 0, nullptr,
                                                                 nullptr, nullptr, nullptr));
        }
        table.flush();
        table.pop_reason();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_KubTableAddAndFlush(benchmark::State& state)
{
    HUB_FIXTURE fixture;
    if (fixture.cmp == nullptr) {
        state.SkipWithError("no compile");
        return;
    }
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
    std::vector<ZAL_INSTANCE_NAME*> small_names, large_names;
    for (int i = 0; i < 10000; ++i) {
        ZAL_INSTANCE_NAME* name =
            ns->create_instance_name_from_path("bench|u" + std::to_string(i % 97) + "|n" + std::to_string(i), nullptr,
                                               true);
        large_names.push_back(name);
        if (i < 1000) small_names.push_back(name);
    }
    double small_seconds = 0, large_seconds = 0;
    for (auto _ : state) {
        small_seconds = add_and_flush(&env, small_names, 10000);
        large_seconds = add_and_flush(&env, large_names, 100000);
        // Each run merges into the written table; start every run afresh.
        state.PauseTiming();
        fixture.cmp->get_report()->get_current_folder()->remove_object_from_list(GANDE_KUB_TABLE::get_kub_table());
        state.ResumeTiming();
    }
    const double small_ns = small_seconds * 1e9 / 10000;
    const double large_ns = large_seconds * 1e9 / 100000;
    state.counters["ns_per_record_1e5"] = large_ns;
    state.counters["ns_per_record_1e4"] = small_ns;
    state.counters["ratio"] = large_ns / small_ns;
    std::printf("netlist-modification table: 10^5 records over 10^4 names %.0f ns/record; "
                "10^4 records over 10^3 names %.0f ns/record; ratio %.2f (target <= 1.5)\n",
                large_ns, small_ns, large_ns / small_ns);
}

BENCHMARK(BM_KubTableAddAndFlush)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
