// The database manager's parallel pre-simulation of a netlist's I/O pins.
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_tst/tst_regtest.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "zeb_design_test_support.h"
#include "zeb_fixed_cost_body.h"
#include "zeb_fixture_simulation_interface.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

const ZEB_KORVEL_PROCESS_MODEL ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);

// The example design with separate pad and buffer atoms (11 pads, 24
// atoms), three of its pins given a board of their own.
std::string io_split_with_boards()
{
    std::ifstream in(KRB_DESIGN_LOADER::get_example_design_path("io_split"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string list = "\"assignments\": [";
    const auto at = text.find(list);
    if (at == std::string::npos) return text;
    text.insert(at + list.size(), R"json(
      {"target": "se_out", "variable": "BOARD_MODEL_FAR_C", "value": "3e-12"},
      {"target": "bidir_io", "variable": "BOARD_MODEL_FAR_C", "value": "2e-12"},
      {"target": "dq", "variable": "BOARD_MODEL_NEAR_SERIES_R", "value": "10"},)json");
    return text;
}

} // namespace

class ZebDbManagerSimulationTest : public ZebDesignTest {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_run_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        gen_set_project_dir(m_folder.string());
        // Pins ask the configuration-bit chip whether they are of its I/O
        // blocks; an empty one answers for a family without them.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&m_wapl_chip));
        load(io_split_with_boards());
    }
    void TearDown() override
    {
        // The managers go without being written.
        err_set_abnormal_exit(true);
        zeb_delete_db_manager();
        err_set_abnormal_exit(false);
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        PUT_PROCESSOR_MANAGER::reset();
        tst_reset_for_test();
        gen_set_project_dir("");
        std::filesystem::current_path(m_previous_dir);
        std::filesystem::remove_all(m_folder);
        ZebDesignTest::TearDown();
    }
    // The corner loaded with the fixed-cost manager in place of the one the
    // database manager made.
    ZEB_FIXED_COST_BODY* load_corner()
    {
        m_db = static_cast<ZEB_DB_MANAGER_BODY*>(zeb_get_db_manager("rev", false));
        m_db->read_or_create_manager(&ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL);
        auto* body = new ZEB_FIXED_COST_BODY(&ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL, m_db->get_manager_device(), std::chrono::milliseconds(2));
        body->add_reference();
        m_db->set_manager(body);
        return body;
    }
    const KRB_ATOM_NETLIST* netlist() const { return m_chip->get_atom_netlist(); }

    WAPL_CHIP m_wapl_chip{nullptr, 0, true};
    ZEB_FIXTURE_FAMILY m_family;
    ZEB_DB_MANAGER_BODY* m_db = nullptr;
    std::filesystem::path m_folder;
    std::filesystem::path m_previous_dir;
};

TEST_F(ZebDbManagerSimulationTest, PinsWithABoardOfTheirOwnAreSimulatedOnceInParallel)
{
    ZEB_FIXED_COST_BODY* body = load_corner();
    body->refused = {"dq"};
    tst_set_regtest_mode(true);
    PUT_PROCESSOR_MANAGER::set_max_threads(2);
    MSG_CAPTURE capture;
    m_db->run_simulations(netlist(), &ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL);

    for (const char* line : {"ZEB: Beginning parallel Advanced I/O Timing", "ZEB: Statistics:",
                             "ZEB:   - I/O atoms: 11", "ZEB:   - Non-default I/O atoms: 2",
                             "ZEB:   - Total atoms: 24", "ZEB: Ended parallel Advanced I/O Timing"})
        EXPECT_TRUE(capture.has_debug(line)) << line;
    // The refused pin is not simulated although its board is its own.
    EXPECT_EQ(body->runs, (std::map<std::string, int>{{"bidir_io", 1}, {"se_out", 1}}));
    EXPECT_EQ(body->faults, 0);
    EXPECT_EQ(body->threads.count(std::this_thread::get_id()), 0u);
    // A pin on the default board is freed before the next atom's: only the
    // queued ones (se_out, then bidir_io) stay until the job has run them.
    EXPECT_EQ(body->live_pins_seen, (std::vector<std::uint32_t>{0, 0, 1, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(body->get_oracle()->get_live_pin_count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "zeb_regtest_mode.sem"));
    EXPECT_EQ(std::filesystem::file_size(m_folder / "zeb_regtest_mode.sem"), 0u);
}

TEST_F(ZebDbManagerSimulationTest, OneThreadOrNoNetlist)
{
    ZEB_FIXED_COST_BODY* body = load_corner();
    PUT_PROCESSOR_MANAGER::set_max_threads(1);
    MSG_CAPTURE capture;
    m_db->run_simulations(netlist(), &ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL);
    EXPECT_TRUE(capture.debug_lines.empty());
    EXPECT_TRUE(body->runs.empty());
    EXPECT_TRUE(body->live_pins_seen.empty());

    EXPECT_EQ(zeb_internal_error_of([&] { m_db->run_simulations(nullptr, &ZEB_DB_MANAGER_SIMULATION_SLOW_MODEL); }), "netlist != NULL");
    PUT_PROCESSOR_MANAGER::set_max_threads(2);
    const ZEB_KORVEL_PROCESS_MODEL fast(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_0C, ZEB_CORNER_FAST);
    EXPECT_EQ(zeb_internal_error_of([&] { m_db->run_simulations(netlist(), &fast); }), "manager != NULL");
}
