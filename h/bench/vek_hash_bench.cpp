// VEK_HASH_LITE against std::unordered_map (and absl::flat_hash_map where the
// build found it):
// - insertion and lookup of 10^6 unsigned keys, spread by a multiplicative
//   step so that they are not dense;
// - find of 10^6 atom names, hits and misses, each looked up once in shuffled
//   order.
// The string cases are repeated and all repetitions run in random order, so
// that the load of a shared machine falls on every table alike. After the
// usual output a table gives, per string case, the median CPU time of each
// table and the speed ratio of ours to each peer (above 1: ours is faster).
#include "h/vek_hash_lite.h"

#include <benchmark/benchmark.h>

#ifdef VELTRIM_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint32_t NUM_KEYS = 1000000;
constexpr int REPETITIONS = 5;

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

// ---- atom names ---------------------------------------------------------

// Hierarchical atom names as a synthesised netlist has them, such as
// "top|dsp_12|fifo_3|rd_ptr[7]~q": 2 * 10^6 distinct names from a fixed seed.
// The first half is stored, the second half only looked up (misses); both
// are looked up in shuffled order. The names looked up are laid out in the
// order they are looked up, as names read from a file would be, so that the
// time goes to the tables and not to fetching the probes.
struct ATOM_NAMES {
    std::vector<std::string> stored;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
};

const ATOM_NAMES& atom_names()
{
    static const ATOM_NAMES names = [] {
        static const char* const blocks[] = {"cpu",  "dsp",     "mem_ctrl", "uart",  "pcie_if",
                                             "eth_mac", "fifo", "alu",      "decoder", "regfile"};
        static const char* const signals[] = {"data_reg", "cnt", "sum", "addr_q", "state", "valid", "rd_ptr", "wr_ptr"};
        static const char* const suffixes[] = {"", "~comb", "~q", "~feeder", "~DUPLICATE"};
        std::mt19937_64 random(20261214);
        auto pick = [&random](std::uint64_t n) { return std::size_t(random() % n); };
        std::unordered_set<std::string> seen;
        std::vector<std::string> all;
        all.reserve(2 * NUM_KEYS);
        while (all.size() < 2 * NUM_KEYS) {
            std::string name = "top";
            for (std::size_t level = 0, depth = 1 + pick(3); level < depth; ++level) {
                name += '|';
                name += blocks[pick(std::size(blocks))];
                name += '_';
                name += std::to_string(pick(64));
            }
            name += '|';
            name += signals[pick(std::size(signals))];
            name += '[';
            name += std::to_string(pick(32));
            name += ']';
            name += suffixes[pick(std::size(suffixes))];
            if (seen.insert(name).second) all.push_back(std::move(name));
        }
        ATOM_NAMES n;
        n.stored.assign(all.begin(), all.begin() + NUM_KEYS);
        std::vector<std::string> hits = n.stored;
        std::vector<std::string> misses(all.begin() + NUM_KEYS, all.end());
        std::shuffle(hits.begin(), hits.end(), random);
        std::shuffle(misses.begin(), misses.end(), random);
        // Copies made in lookup order keep each name's characters there too.
        n.hits.assign(hits.begin(), hits.end());
        n.misses.assign(misses.begin(), misses.end());
        return n;
    }();
    return names;
}

// The table of the stored names, filled once per table type.
template <typename MAP>
const MAP& name_table()
{
    static const MAP map = [] {
        MAP m;
        std::uint64_t i = 0;
        for (const std::string& name : atom_names().stored) m[name] = ++i;
        return m;
    }();
    return map;
}

// One iteration: every name of the case looked up once. HITS chooses the
// stored names or the absent ones; the found count is checked.
template <typename MAP>
void find_names(benchmark::State& state, bool hits)
{
    const MAP& map = name_table<MAP>();
    const std::vector<std::string>& probe = hits ? atom_names().hits : atom_names().misses;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : probe) found += map.find(name) != map.end();
        benchmark::DoNotOptimize(found);
        if (found != (hits ? probe.size() : 0)) {
            state.SkipWithError("wrong number of names found");
            return;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(probe.size()));
}

using VEK_NAMES = VEK_HASH_LITE<std::string, std::uint64_t>;
using STD_NAMES = std::unordered_map<std::string, std::uint64_t>;
#ifdef VELTRIM_HAVE_ABSL
using ABSL_NAMES = absl::flat_hash_map<std::string, std::uint64_t>;
#endif

// ---- the ratio table ----------------------------------------------------

// Passes every report on to the console and keeps the median CPU time per
// iteration of each repeated benchmark, by name. CPU time rather than wall
// time: on a shared machine the wall clock also counts the other jobs.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_median[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(reports);
    }

    // Median CPU time of NAME in ms, or a negative value when it did not run.
    double median(const std::string& name) const
    {
        auto it = m_median.find(name);
        return it == m_median.end() ? -1 : it->second;
    }

    void print_ratios() const
    {
        std::printf("\nString find, 10^6 atom names in shuffled order (median CPU ms; ratio = peer time / our time, "
                    "above 1: ours is faster)\n");
        std::printf("VEK_HASH_LITE<std::string, uint64> node: %u bytes\n",
                    unsigned(VEK_NAMES::node_size()));
        if (median("find_names_vek/hits") > 0 || median("find_names_vek/misses") > 0) {
            const VEK_NAMES& table = name_table<VEK_NAMES>();
            std::printf("lookup index: %zu bytes, %.1f bytes per entry\n", table.index_bytes(),
                        double(table.index_bytes()) / double(table.size()));
        }
        std::printf("%-8s %12s %16s %8s %16s %8s\n", "case", "VEK_HASH_LITE", "unordered_map", "ratio", "flat_hash_map",
                    "ratio");
        for (const char* c : {"hits", "misses"}) {
            std::string suffix = std::string("/") + c;
            double ours = median("find_names_vek" + suffix);
            double peer = median("find_names_std" + suffix);
            double flat = median("find_names_absl" + suffix);
            if (ours <= 0) continue;
            std::printf("%-8s %12.1f", c, ours);
            if (peer > 0) std::printf(" %16.1f %8.2f", peer, peer / ours);
            else std::printf(" %16s %8s", "-", "-");
            if (flat > 0) std::printf(" %16.1f %8.2f", flat, flat / ours);
            else std::printf(" %16s %8s", "(not built)", "-");
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> m_median;
};

void register_string_cases()
{
    struct CASE {
        const char* name;
        void (*run)(benchmark::State&, bool);
    };
    const CASE cases[] = {
        {"find_names_vek", find_names<VEK_NAMES>},
        {"find_names_std", find_names<STD_NAMES>},
#ifdef VELTRIM_HAVE_ABSL
        {"find_names_absl", find_names<ABSL_NAMES>},
#endif
    };
    for (const CASE& c : cases) {
        for (bool hits : {true, false}) {
            std::string name = std::string(c.name) + (hits ? "/hits" : "/misses");
            benchmark::RegisterBenchmark(name.c_str(), c.run, hits)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(REPETITIONS)
                ->DisplayAggregatesOnly(true);
        }
    }
}

} // namespace

BENCHMARK(insert_vek)->Unit(benchmark::kMillisecond);
BENCHMARK(insert_std)->Unit(benchmark::kMillisecond);
BENCHMARK(find_vek)->Unit(benchmark::kMillisecond);
BENCHMARK(find_std)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Interleaved unless the command line says otherwise (later flags win).
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_string_cases();
    RATIO_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
