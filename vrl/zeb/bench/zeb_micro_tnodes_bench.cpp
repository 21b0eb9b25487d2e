// Name lookups of the micro-tnode translator: every debug name, user name
// and alias of the 5592 values (about 7600 names), each in a mixed-case
// spelling, looked up in an order unlike the table's. The peer is a
// std::unordered_map from lower-cased names to values, with the lowering of
// each looked-up name counted in. Prints both per pass and the ratio (ours
// over the peer's; below 1 is faster).
#include "vrl/zeb/zeb_enum_translators.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> g_names; // mixed case, shuffled
std::unordered_map<std::string, int> g_peer;

std::string lowered(const std::string& text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void prepare()
{
    const VEK_ENUM_TRANSLATOR* translator = vek_get_translator(ZEB_MICRO_TNODES_ENUM());
    std::vector<std::string> names;
    for (int v = 0; v < ZEB_MICRO_TNODES_VALUE_COUNT; ++v) {
        names.push_back(translator->get_debug_string(v));
        if (const char* user = translator->get_user_string(v)) names.push_back(user);
    }
    // The aliases: every spelling the translator knows beyond the tables,
    // found through the generated alias file's names.
    static const char* const ALIASES[] = {
#define ZEB_ENUM_ALIAS(name, value) name,
#include "vrl/h/zeb_tables/zeb_micro_tnodes_aliases.def"
#undef ZEB_ENUM_ALIAS
    };
    for (const char* alias : ALIASES) names.push_back(alias);

    std::mt19937 random(7);
    for (std::string& name : names) {
        for (char& c : name)
            if (random() % 2 != 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        g_peer.emplace(lowered(name), translator->get_enum_by_string(name.c_str()));
    }
    std::shuffle(names.begin(), names.end(), random);
    g_names = std::move(names);
}

void BM_Ours(benchmark::State& state)
{
    long sum = 0;
    for (auto _ : state)
        for (const std::string& name : g_names) sum += zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
    benchmark::DoNotOptimize(sum);
    state.counters["names"] = static_cast<double>(g_names.size());
}

void BM_StdUnorderedMap(benchmark::State& state)
{
    long sum = 0;
    for (auto _ : state)
        for (const std::string& name : g_names) {
            auto it = g_peer.find(lowered(name));
            sum += it != g_peer.end() ? it->second : -1;
        }
    benchmark::DoNotOptimize(sum);
    state.counters["names"] = static_cast<double>(g_names.size());
}

BENCHMARK(BM_Ours);
BENCHMARK(BM_StdUnorderedMap);

// Keeps each benchmark's time per pass for the comparison line.
class RECORDING_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    prepare();
    std::printf("micro-tnode names looked up per pass: %zu\n", g_names.size());
    RECORDING_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_Ours"];
    const double peer = reporter.times["BM_StdUnorderedMap"];
    if (ours > 0 && peer > 0)
        std::printf("ours %.0f ns, std::unordered_map %.0f ns per pass, ratio %.2f\n", ours, peer, ours / peer);
    benchmark::Shutdown();
    return 0;
}
