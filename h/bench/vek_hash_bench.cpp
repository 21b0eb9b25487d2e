// VEK_HASH_LITE against std::unordered_map: insertion and lookup of 10^6
// unsigned keys (spread by a multiplicative step so that they are not dense).
#include "h/vek_hash_lite.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint32_t NUM_KEYS = 1000000;

const std::vector<std::uint32_t>& keys()
{
    static const std::vector<std::uint32_t> k = [] {
        std::vector<std::uint32_t> v(NUM_KEYS);
        for (std::uint32_t i = 0; i < NUM_KEYS; ++i) v[i] = i * 2654435761u;
        return v;
    }();
    return k;
}

void insert_vek(benchmark::State& state)
{
    for (auto _ : state) {
        VEK_HASH_LITE<std::uint32_t, int> map;
        for (std::uint32_t k : keys()) map[k] = 1;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * NUM_KEYS);
}

void insert_std(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<std::uint32_t, int> map;
        for (std::uint32_t k : keys()) map[k] = 1;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * NUM_KEYS);
}

void find_vek(benchmark::State& state)
{
    VEK_HASH_LITE<std::uint32_t, int> map;
    for (std::uint32_t k : keys()) map[k] = 1;
    for (auto _ : state) {
        long hits = 0;
        for (std::uint32_t k : keys()) hits += map.find(k) != map.end();
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * NUM_KEYS);
}

void find_std(benchmark::State& state)
{
    std::unordered_map<std::uint32_t, int> map;
    for (std::uint32_t k : keys()) map[k] = 1;
    for (auto _ : state) {
        long hits = 0;
        for (std::uint32_t k : keys()) hits += map.find(k) != map.end();
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * NUM_KEYS);
}

} // namespace

BENCHMARK(insert_vek)->Unit(benchmark::kMillisecond);
BENCHMARK(insert_std)->Unit(benchmark::kMillisecond);
BENCHMARK(find_vek)->Unit(benchmark::kMillisecond);
BENCHMARK(find_std)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
