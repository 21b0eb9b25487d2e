// Micro-tnode names and DAGs.
// - Name lookups of the micro-tnode translator: every debug name, user name
//   and alias of the 5592 values (about 7600 names), each in a mixed-case
//   spelling, looked up in an order unlike the table's. The peer is a
//   std::unordered_map from lower-cased names to values, with the lowering
//   of each looked-up name counted in.
// - A DAG of 10^5 leaves on 4-key paths below the root (10 x 10 x 25 x 40
//   names): its text file parsed, written as an archive with and without
//   LZMA and read back, and 10^6 get_data calls in an order unlike the
//   insertion order. The peer of get_data is four nested
//   std::unordered_map finds.
// Prints both figures of each pair per pass and the ratio (ours over the
// peer's; below 1 is faster).
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// ---- the DAG -----------------------------------------------------------------------

constexpr int LEVELS[4] = {10, 10, 25, 40};
constexpr int FIRST_KEY[4] = {100, 200, 300, 400}; // disjoint name ranges per level
constexpr int GET_DATA_CALLS = 1000000;

std::filesystem::path g_folder;
std::string g_text_file;
std::unique_ptr<ZEB_MICRO_TNODES_DAG> g_dag;
std::vector<std::array<ZEB_MICRO_TNODES_ENUM, 4>> g_paths; // GET_DATA_CALLS, shuffled
using MAP4 = std::unordered_map<int, std::unordered_map<int, std::unordered_map<int, std::unordered_map<int, float>>>>;
MAP4 g_nested;

void prepare_dag()
{
    g_folder = std::filesystem::temp_directory_path() / "zeb_dag_bench";
    std::filesystem::create_directories(g_folder);
    g_text_file = (g_folder / "table.txt").string();
    std::ofstream text(g_text_file);
    std::vector<std::array<ZEB_MICRO_TNODES_ENUM, 4>> leaves;
    const auto key = [](int level, int i) { return static_cast<ZEB_MICRO_TNODES_ENUM>(FIRST_KEY[level] + i); };
    for (int a = 0; a < LEVELS[0]; ++a)
        for (int b = 0; b < LEVELS[1]; ++b)
            for (int c = 0; c < LEVELS[2]; ++c)
                for (int d = 0; d < LEVELS[3]; ++d) {
                    const std::array<ZEB_MICRO_TNODES_ENUM, 4> path{key(0, a), key(1, b), key(2, c), key(3, d)};
                    const float value = static_cast<float>(leaves.size()) * 0.5f;
                    text << "AIOT";
                    for (ZEB_MICRO_TNODES_ENUM k : path) text << "|" << zeb_get_debug_string(k);
                    text << " " << value << "\n";
                    g_nested[path[0]][path[1]][path[2]][path[3]] = value;
                    leaves.push_back(path);
                }
    text.close();
    g_dag = std::make_unique<ZEB_MICRO_TNODES_DAG>();
    ZEB_MICRO_TNODES_PARSER::process_text_file(g_dag.get(), g_text_file);
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, leaves.size() - 1);
    for (int i = 0; i < GET_DATA_CALLS; ++i) g_paths.push_back(leaves[pick(random)]);
}

void BM_ParseText(benchmark::State& state)
{
    for (auto _ : state) {
        ZEB_MICRO_TNODES_DAG dag;
        ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, g_text_file);
        benchmark::DoNotOptimize(dag.get_root());
    }
    state.counters["lines"] = LEVELS[0] * LEVELS[1] * LEVELS[2] * LEVELS[3];
}

// Writes the archive (LZMA when the argument is 1) and reads it back.
void BM_Archive(benchmark::State& state)
{
    cfg_set_value("disable_lzma_compression", state.range(0) != 0 ? "off" : "on");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(g_folder);
    for (auto _ : state) {
        write_dag_to_yem(g_dag.get(), "bench");
        std::unique_ptr<ZEB_MICRO_TNODES_DAG> back(zeb_read_dag_archive("vlg_bench"));
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size("vlg_bench." + YEM_ZEB_SEG_BASE::extension()));
    std::filesystem::current_path(previous);
}

void BM_GetData(benchmark::State& state)
{
    ZEB_DAG_NODE* root = g_dag->get_root();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : g_paths) sum += root->get_data(4, p[0], p[1], p[2], p[3]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["calls"] = GET_DATA_CALLS;
}

void BM_GetDataStdUnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : g_paths) sum += g_nested.find(p[0])->second.find(p[1])->second.find(p[2])->second.find(p[3])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["calls"] = GET_DATA_CALLS;
}

BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archive)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDataStdUnorderedMap)->Unit(benchmark::kMillisecond);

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
    prepare_dag();
    std::printf("micro-tnode names looked up per pass: %zu\n", g_names.size());
    RECORDING_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_Ours"];
    const double peer = reporter.times["BM_StdUnorderedMap"];
    if (ours > 0 && peer > 0)
        std::printf("ours %.0f ns, std::unordered_map %.0f ns per pass, ratio %.2f\n", ours, peer, ours / peer);
    const double dag = reporter.times["BM_GetData"];
    const double nested = reporter.times["BM_GetDataStdUnorderedMap"];
    if (dag > 0 && nested > 0)
        std::printf("get_data %.1f ms, four std::unordered_map finds %.1f ms per 10^6 calls, ratio %.2f\n", dag, nested,
                    dag / nested);
    std::filesystem::remove_all(g_folder);
    benchmark::Shutdown();
    return 0;
}
