#pragma once
// Fixtures of the text cache tests: a current Korvel device, the fixture
// family, a project folder of the test's own, the cache builder's database
// manager and its slow-corner manager, and cache files written into the
// folder.
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_project.h"
#include "vlg_kolv/kolv.h"
#include "vrl/zeb/zeb_cache_dumper.h"
#include "vrl/zeb/zeb_cache_parser.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_fixture_simulation_interface.h"
#include "zeb_test_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

class ZebCacheTextTest : public ZebTest {
protected:
    static constexpr const char* PART = "KVS10";

    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("zeb_cache_text_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        gen_set_project_dir(m_folder.string());
        zeb_make_current(PART);
    }
    void TearDown() override
    {
        drop_managers();
        gen_set_project_dir("");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        ZebTest::TearDown();
    }

    // Forgets the database manager and its managers, whatever they hold.
    static void drop_managers()
    {
        err_set_abnormal_exit(true);
        zeb_delete_db_manager();
        err_set_abnormal_exit(false);
    }

    static ZEB_MANAGER_BODY* manager(bool ibis_flow)
    {
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV,
                                                                       ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
        ZEB_MANAGER* body = zeb_get_db_manager("zeb_cache_builder", ibis_flow)->read_or_create_manager(model);
        ZEB_FACTORY::destroy(model);
        return static_cast<ZEB_MANAGER_BODY*>(body);
    }

    // The slow corner's cache written as a text of CACHE_TYPE ("" on failure).
    static std::string dump(const std::string& cache_type)
    {
        ZEB_CACHE_DUMPER dumper;
        std::ostringstream out;
        const bool written = dumper.dump(PART, zeb_get_debug_string(ZEB_PROCESS_TT),
                                         zeb_get_debug_string(ZEB_VOLTAGE_900MV),
                                         zeb_get_debug_string(ZEB_TEMPERATURE_85C),
                                         zeb_get_debug_string(ZEB_CORNER_SLOW), cache_type, &out);
        return written ? out.str() : "";
    }

    // The setup block of the slow corner (8 lines).
    static std::string setup_block(const char* cache_type = nullptr)
    {
        std::string text = std::string("setup\n{\n\tfamily ") + kolv_get_debug_string(ZEB_VALUE_UTILS::get_family()) + "\n\tprocess " + zeb_get_debug_string(ZEB_PROCESS_TT) +
                           "\n\tvoltage " + zeb_get_debug_string(ZEB_VOLTAGE_900MV) + "\n\ttemperature " +
                           zeb_get_debug_string(ZEB_TEMPERATURE_85C) + "\n\tcorner " +
                           zeb_get_debug_string(ZEB_CORNER_SLOW) + "\n";
        if (cache_type != nullptr) text += std::string("\tcache_type ") + cache_type + "\n";
        return text + "};\n";
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads the file at PATH with a fresh parser; its error as "LINE: TEXT"
    // ("" on success).
    static std::string read(const std::string& path, ZEB_CACHE_PARSER& parser)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        parser.set_output_stream(&out);
        if (parser.parse(&in, path)) return "";
        return std::to_string(parser.get_error_line()) + ": " + parser.get_error_text();
    }

    std::string folder() const { return m_folder.string(); }

private:
    ZEB_FIXTURE_FAMILY m_family;
    std::filesystem::path m_folder;
};

// The cache's entries by hash: the netlist text and the results' dump.
inline std::map<std::uint32_t, std::string> zeb_cache_entries(const ZEB_SIMULATION_CACHE& cache)
{
    std::map<std::uint32_t, std::string> out;
    cache.get_results_hash().for_each([&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
        out[hash] += entry.first.get_netlist_string() + "\n" + zeb_dump_of(*entry.second);
    });
    return out;
}
