// The Korvel route mask on a generated part of about a million routing
// gids (KVS10's tile pattern on a 128 x 110 grid, every tile owned by one
// region): built with the stream cache (each gid walked once per
// direction) beside the build without it (the peer), with the ratio and
// whether both masks agree.
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_korvel_route_mask.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_zij/zij_scribe.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int BENCH_NX = 128;
constexpr int BENCH_NY = 110;

class BENCH_PR_BITS : public GANDE_PR_BITS_UTILITY {
public:
    BENCH_PR_BITS() : GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_MGR::create_zij_scribe())
    {
        // Bands of ten columns cycle through regions 1, 2 and 3: x = 0 to 9 gives 1, 10 to 19
        // gives 2, 20 to 29 gives 3, and 30 starts again at 1. No tile gets region 0.
        for (int x = 0; x < m_nx; ++x)
            for (int y = 0; y < m_ny; ++y) m_pr_bits->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, x, y, 1 + (x / 10) % 3);
    }
    void work() override {}
    void commit_masks() override {}
};

// The members initialize in the order they are declared, and that order is the setup sequence:
// reset the die information, install the fixture with the enlarged grid, create the environment,
// load the routing data, then create the bits. Moving a member changes the sequence.
struct MASK_BENCH_HUB {
    MASK_BENCH_HUB() : reset((MOLP_DIE_INFO::reset_for_test(), 0)), fixture(setup()) {}
    static HUB_SETUP setup()
    {
        HUB_SETUP s;
        // Only the grid entry of the part description is replaced; the rest is written back as
        // parsed, so the tile pattern is kept while the part grows to 128 x 110 = 14,080 tiles.
        s.edit_devices = [](const std::filesystem::path& dir) {
            nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir / "KVS10.molp.json"));
            molp["grid"] = {{"nx", BENCH_NX}, {"ny", BENCH_NY}};
            std::ofstream(dir / "KVS10.molp.json") << molp.dump(1);
        };
        return s;
    }
    int reset;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    // The routing graph from the generated description.
    bool loaded = MOLP_DIE_INFO::get_instance("KVS10")->load(
        MOLP_DIE_DATA_ROUTE, DEV_PART_MANAGER::get_description_dir() + "/KVS10.molp.json");
    std::unique_ptr<BENCH_PR_BITS> bits = std::make_unique<BENCH_PR_BITS>();
};

MASK_BENCH_HUB& mask_hub()
{
    static MASK_BENCH_HUB hub;
    return hub;
}

std::map<std::uint32_t, std::int32_t> build_mask(bool cache, double* seconds)
{
    MASK_BENCH_HUB& hub = mask_hub();
    // The setting is global and stays as the last call left it, so each call sets it explicitly
    // one way or the other before the mask is constructed.
    if (cache) cfg_set_on("gande_tuskarn_id_stream_cache");
    else cfg_set_off("gande_tuskarn_id_stream_cache");
    const auto start = std::chrono::steady_clock::now();
    const GANDE_PR_KORVEL_ROUTE_MASK mask(hub.bits->get_route_info(), hub.bits->get_node_queries(), hub.bits.get());
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The copy into an ordered map is made after the clock was read, so it is not part of the
    // time, and it outlives the local mask.
    return {mask.get_masked_regions().begin(), mask.get_masked_regions().end()};
}

void BM_RouteMaskStreamCache(benchmark::State& state)
{
    // Fetching the hub here keeps its one-time construction out of the measured loop.
    MASK_BENCH_HUB& hub = mask_hub();
    double with_cache = 0, without = 0;
    std::map<std::uint32_t, std::int32_t> cached, uncached;
    // Each pass overwrites both times and both masks. With more than one iteration the counters
    // would describe the last pass and not an average.
    for (auto _ : state) {
        cached = build_mask(true, &with_cache);
        uncached = build_mask(false, &without);
        benchmark::DoNotOptimize(cached.size());
    }
    state.counters["gids"] = static_cast<double>(hub.bits->get_route_info()->get_node_count());
    state.counters["masked"] = static_cast<double>(cached.size());
    state.counters["cache_s"] = with_cache;
    state.counters["no_cache_s"] = without;
    state.counters["ratio"] = with_cache > 0 ? without / with_cache : 0;
    state.counters["same"] = cached == uncached ? 1 : 0;
    std::printf("route mask over %u gids: cache %.3f s, no cache (peer) %.3f s, ratio %.1f, same masks: %s\n",
                hub.bits->get_route_info()->get_node_count(), with_cache, without,
                with_cache > 0 ? without / with_cache : 0.0, cached == uncached ? "yes" : "no");
}
BENCHMARK(BM_RouteMaskStreamCache)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
