// Reading a text cache file against writing it: a cache of 10,000 entries
// (a netlist key of about 30 tokens and a dozen measured values each) of
// the test family is dumped, then read into an empty manager. Prints the MB/s
// of both, best of three (aim: reading no slower than twice the dump).
#include "../test/zeb_fixture_simulation_interface.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_project.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_cache_dumper.h"
#include "vrl/zeb/zeb_cache_parser.h"
#include "vrl/zeb/zeb_db_manager_body.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {
// Times a round trip of a simulation cache through text held in memory, so disk speed plays no
// part. Each round fills the cache with generated entries, dumps it to a string, drops the
// managers, parses the string and checks the entry count. Managers are reached through one shared
// database manager, which is why they are dropped after each half.
constexpr int ENTRIES = 10000;

// The corner chosen here must match the names passed to the dumper in main(): TT, 900MV, 85C,
// SLOW.
ZEB_MANAGER_BODY* slow_manager()
{
    ZEB_PROCESS_MODEL* model =
        ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    ZEB_MANAGER* body = zeb_get_db_manager("zeb_cache_builder", false)->read_or_create_manager(model);
    ZEB_FACTORY::destroy(model);
    return static_cast<ZEB_MANAGER_BODY*>(body);
}

// The abnormal-exit flag is raised only for the deletion and lowered again, so the next round
// starts in the normal state.
void drop_managers()
{
    err_set_abnormal_exit(true);
    zeb_delete_db_manager();
    err_set_abnormal_exit(false);
}

// Entries depend only on their index, so every round produces the same set.
void fill(ZEB_SIMULATION_CACHE* cache)
{
    for (int i = 0; i < ENTRIES; ++i) {
        std::string key;
        // Entry 1, token 2 gives (31 + 14) % 997 = 45, so " n45_2". These tokens repeat every 997
        // entries: entries 0 and 997 get the same thirty.
        for (int t = 0; t < 30; ++t) key += " n" + std::to_string((i * 31 + t * 7) % 997) + "_" + std::to_string(t);
        // The index suffix is what makes each key unique, and the count check after reading relies
        // on that.
        key += " #" + std::to_string(i);
        auto* results = new ZEB_SIMULATION_RESULTS_BODY();
        for (int k = 0; k < 12; ++k)
            results->set_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(k * 5), 1e-9 * (i + 1) / (k + 3));
        results->set_integer_data(static_cast<ZEB_INTEGER_DATA_ENUM>(0), i % 2);
        cache->add_aiot_results(WERBO_SERIALIZED_WAVSIM_NETLIST(key), results);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zeb_cache_text_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    gen_set_project_dir(folder.string());
    ZEB_FIXTURE_FAMILY family;
    YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10"));

    double best_dump = 1e30, best_read = 1e30;
    std::size_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
        fill(slow_manager()->get_simulation_cache());
        std::ostringstream out;
        auto start = std::chrono::steady_clock::now();
        ZEB_CACHE_DUMPER dumper;
        if (!dumper.dump("KVS10", "TT", "900MV", "85C", "SLOW", "aiot", &out)) {
            std::fprintf(stderr, "dump failed: %s\n", dumper.get_error().c_str());
            return 1;
        }
        best_dump = std::min(best_dump, seconds_since(start));
        // The filled cache has to be gone before the read; entries left over from it could satisfy
        // the count check without being parsed.
        drop_managers();

        const std::string text = out.str();
        bytes = text.size();
        std::istringstream in(text);
        std::ostringstream scanner_output;
        start = std::chrono::steady_clock::now();
        ZEB_CACHE_PARSER parser;
        parser.set_output_stream(&scanner_output);
        // The count is asked for only after a successful parse, and it catches a read that
        // succeeds but loses entries.
        if (!parser.parse(&in, "bench.cache") ||
            parser.get_manager()->get_simulation_cache()->get_number_of_cached_results() != ENTRIES) {
            std::fprintf(stderr, "read failed: %s\n", parser.get_error_text().c_str());
            return 1;
        }
        best_read = std::min(best_read, seconds_since(start));
        drop_managers();
    }
    // The size comes from the last round but serves the best times of any round, since all rounds
    // write the same entries.
    const double mb = static_cast<double>(bytes) / 1e6;
    // Both rates use the same size, so the ratio is simply time over time: 0.08 s to read against
    // 0.05 s to dump gives 1.60.
    std::printf("%d entries, %.1f MB: dump %.1f MB/s, read %.1f MB/s, read/dump time %.2f (aim at most 2)\n", ENTRIES,
                mb, mb / best_dump, mb / best_read, best_read / best_dump);
    // The project directory is cleared first, so it never names a deleted folder.
    gen_set_project_dir("");
    std::filesystem::remove_all(folder);
    return 0;
}
