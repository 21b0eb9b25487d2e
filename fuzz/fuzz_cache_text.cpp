// Text cache files over any bytes. The reader resolves includes against the
// file's folder, so each input is written to a file in a temporary folder of this process
// first (removed when the process ends). A
// read either succeeds or names a line of the file and a fault; whatever it
// stored is consistent: every entry under the hash of its own key.
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_project.h"
#include "vrl/zeb/zeb_cache_parser.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_simulation_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const VELTRIM_TEMP_FOLDER folder("fuzz_cache_text");
    static const bool ready = (gen_set_project_dir(folder.path().string()),
                               // The caches read here get no interface.
                               ZEB_FACTORY::set_simulation_interface_maker(
                                   [](ZEB_SIMULATION_CACHE*, DEV_DEVICE_ENUM) { return nullptr; }),
                               true);
    static_cast<void>(ready);
    const std::string path = (folder.path() / "cache.txt").string();
    const std::string text = fuzz_text(data, size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    ZEB_CACHE_PARSER parser;
    std::ostringstream out;
    parser.set_output_stream(&out);
    std::ifstream in(path, std::ios::binary);
    const bool read = parser.parse(&in, path);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!read && (parser.get_error_text().empty() || parser.get_error_line() < 1 ||
                  (parser.get_error_file() == path && parser.get_error_line() > lines))) {
        std::fprintf(stderr, "a failed read names no fault or a line outside the file: %d '%s'\n",
                     parser.get_error_line(), parser.get_error_text().c_str());
        std::abort();
    }
    if (ZEB_MANAGER_BODY* body = parser.get_manager(); body != nullptr && body->get_simulation_cache() != nullptr) {
        const ZEB_RESULTS_HASH& table = body->get_simulation_cache()->get_results_hash();
        table.for_each([&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
            if (hash != entry.first.get_hash() || table.find(hash, entry.first) != &entry || entry.second == nullptr) {
                std::fprintf(stderr, "an entry read is out of place\n");
                std::abort();
            }
        });
    }
    err_set_abnormal_exit(true);
    zeb_delete_db_manager();
    err_set_abnormal_exit(false);
    return 0;
}
