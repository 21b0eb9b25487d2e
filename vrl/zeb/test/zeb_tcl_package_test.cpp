// The simulation package driven in an interpreter of this process, on the
// fixture family: result lists of failed simulations, the queue's counts,
// and the package unbound after every manager was unloaded.
#include "kfm_btcl/btcl.h"
#include "kfm_gen/gen_project.h"
#include "vrl/pak/pak_tcl_impl.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_parallel_tcl.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_tcl.h"
#include "zeb_fixture_simulation_interface.h"
#include "zeb_test_support.h"

#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class ZebTclPackageTest : public ZebTest {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_tcl_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        gen_set_project_dir(m_folder.string());
        zeb_make_current("KVS10");
        m_interp = Tcl_CreateInterp();
        btcl_set_interpreter(m_interp);
        ASSERT_EQ(Oracle_Init(m_interp), TCL_OK);
        ASSERT_EQ(Zeb_Init(m_interp), TCL_OK);
        ASSERT_EQ(eval("initialize_pak"), "0 ");
    }
    void TearDown() override
    {
        eval("uninitialize_zeb");
        eval("uninitialize_pak");
        Tcl_DeleteInterp(m_interp);
        gen_set_project_dir("");
        std::filesystem::remove_all(m_folder);
        ZebTest::TearDown();
    }

    // "<code> <result>" of a script whose commands are the packages' own.
    std::string eval(const std::string& script)
    {
        const std::string qualified = "namespace eval :: {namespace import -force ::veltrim::pak::* ::veltrim::zeb::*}\n" + script;
        const int code = Tcl_Eval(m_interp, qualified.c_str());
        return std::to_string(code) + " " + Tcl_GetStringResult(m_interp);
    }
    // A fixture-family output pin of that name and current strength (pins
    // of one strength share their simulation), on a pad of a 1.8-V bank,
    // where 1.8-V LVCMOS drives 2 to 12 mA; its id.
    std::string fixture_pin(const std::string& name, int strength)
    {
        std::string id = eval("create_pin_object -output").substr(2);
        EXPECT_EQ(eval("set_pin_name -pin " + id + " " + name), "0 ");
        EXPECT_EQ(eval("set_pin_location -pin " + id + " C1"), "0 ");
        PAK_PIN* pin = pak_tcl_get_pin_by_id(static_cast<unsigned>(std::stoul(id)));
        zeb_fixture_pin_settings(*pin, name, strength);
        return id;
    }
    ZEB_FIXTURE_SIMULATION_INTERFACE* iface() const
    {
        return static_cast<ZEB_FIXTURE_SIMULATION_INTERFACE*>(
            zeb_tcl_current_manager()->get_simulation_cache()->get_simulation_interface());
    }

    ZEB_FIXTURE_FAMILY m_family;
    std::filesystem::path m_folder;
    Tcl_Interp* m_interp = nullptr;
};

namespace {

const char* const BIND = "initialize_zeb -model slow -process tt -temperature 85c -voltage 900mv";

} // namespace

TEST_F(ZebTclPackageTest, ResultListsOfSuccessfulAndFailedResults)
{
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(ZEB_FACTORY::allocate_simulation_results(false));
    results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, 1.23456789e-10);
    results->set_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY, -42);
    Tcl_Obj* list = zeb_tcl_results_to_list(results.get());
    Tcl_IncrRefCount(list);
    int words = 0;
    Tcl_ListObjLength(nullptr, list, &words);
    EXPECT_EQ(words, 150);
    const std::string text = Tcl_GetString(list);
    EXPECT_EQ(text.rfind("Cached 0 {Absolute Rise Delay to FPGA Pin} 1.23457e-10 {Absolute Fall Delay to FPGA Pin} --", 0),
              0u);
    EXPECT_NE(text.find("{Input Fall Delay} -42"), std::string::npos);
    Tcl_DecrRefCount(list);

    results->set_success(false);
    list = zeb_tcl_results_to_list(results.get());
    Tcl_IncrRefCount(list);
    Tcl_ListObjLength(nullptr, list, &words);
    EXPECT_EQ(words, 152);
    EXPECT_EQ(std::string(Tcl_GetString(list)).rfind("Success False Cached 0 ", 0), 0u);
    Tcl_DecrRefCount(list);
}

TEST_F(ZebTclPackageTest, FailedSimulationIsAnError)
{
    // In regression mode the manager hands back what failed on every board.
    ASSERT_EQ(eval("zeb_set_ini -name zeb_regtest_mode on"), "0 ");
    ASSERT_EQ(eval(BIND), "0 ");
    const std::string good = fixture_pin("good", DEV_CURRENT_STRENGTH_12MA);
    const std::string bad = fixture_pin("bad", DEV_CURRENT_STRENGTH_10MA);
    iface()->failing_pins["bad"] = 4;
    iface()->failing_everywhere.insert("bad");
    EXPECT_EQ(eval("get_simulation_results -pin " + bad + " -aiot"), "1 Simulation failed");
    EXPECT_EQ(eval("llength [get_simulation_results -pin " + good + " -aiot]"), "0 150");
    EXPECT_EQ(eval("lindex [get_simulation_results -pin " + good + " -aiot] 1"), "0 1");
}

TEST_F(ZebTclPackageTest, QueueRunsEveryCopyOnceAndUninitializeDropsIt)
{
    ASSERT_EQ(eval(BIND + std::string(" -parallel")), "0 ");
    std::string ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = fixture_pin("q" + std::to_string(i), DEV_CURRENT_STRENGTH_6MA + i);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(eval("queue_simulation -aiot -pin " + ids[i]), "0 ");
    ASSERT_EQ(eval("queue_simulation -aiot -pin " + ids[0]), "0 ");
    EXPECT_EQ(zeb_queued_pin_copies(), 5);
    ASSERT_EQ(eval("run_simulations"), "0 ");
    EXPECT_EQ(zeb_queued_pin_copies(), 0);
    // Five instructions ran, the pin queued twice twice; four pins fill the
    // cache.
    EXPECT_EQ(zeb_tcl_current_manager()->get_simulated_count(), 5u);
    EXPECT_EQ(zeb_tcl_current_manager()->get_simulation_cache()->get_number_of_cached_results(), 4u);
    EXPECT_EQ(eval("run_simulations"), "0 ");
    EXPECT_EQ(zeb_tcl_current_manager()->get_simulated_count(), 5u);

    // Queued copies outlive the script's pins and pin oracle, and
    // uninitialize_zeb gives them back unrun.
    ASSERT_EQ(eval("queue_simulation -aiot -pin " + ids[1]), "0 ");
    ASSERT_EQ(eval("uninitialize_pak"), "0 ");
    EXPECT_EQ(zeb_queued_pin_copies(), 1);
    ASSERT_EQ(eval("uninitialize_zeb"), "0 ");
    EXPECT_EQ(zeb_queued_pin_copies(), 0);
    EXPECT_EQ(eval(BIND + std::string(" -parallel")), "0 ");
    EXPECT_EQ(eval("run_simulations"), "0 ");
    EXPECT_EQ(zeb_tcl_current_manager()->get_simulated_count(), 0u);
    EXPECT_EQ(eval("initialize_pak"), "0 ");
}

// A pin the models can't simulate fails alone: the run goes on with the
// others, says which pin failed and why, and gives every copy back.
TEST_F(ZebTclPackageTest, AnUnsimulatablePinFailsAloneInAQueuedRun)
{
    ASSERT_EQ(eval(BIND + std::string(" -parallel")), "0 ");
    std::string ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = fixture_pin("s" + std::to_string(i), DEV_CURRENT_STRENGTH_6MA + i);
    iface()->unsimulatable.insert("s1");
    for (const std::string& id : ids) ASSERT_EQ(eval("queue_simulation -aiot -pin " + id), "0 ");
    EXPECT_EQ(eval("run_simulations"), "1 Simulation of pin s1 failed: no buffer model for this pin");
    EXPECT_EQ(zeb_queued_pin_copies(), 0);
    EXPECT_EQ(zeb_tcl_current_manager()->get_simulation_cache()->get_number_of_cached_results(), 3u);
    // The next run starts clean.
    EXPECT_EQ(eval("run_simulations"), "0 ");
    iface()->unsimulatable.clear();
}

TEST_F(ZebTclPackageTest, UnbindAfterUnloadLeavesThePackageUninitialized)
{
    zeb_tcl_unbind_after_unload(); // never bound: nothing happens
    EXPECT_EQ(eval("get_process_string"), "1 ZEB is not initialized");
    ASSERT_EQ(eval(BIND + std::string(" -parallel")), "0 ");
    const std::string id = fixture_pin("u", DEV_CURRENT_STRENGTH_12MA);
    ASSERT_EQ(eval("queue_simulation -aiot -pin " + id), "0 ");
    EXPECT_EQ(eval("get_process_string"), "0 900mv_tt_85c_slow");
    // What a report does after writing its tables.
    zeb_unload_all_managers_and_delete_db_manager();
    zeb_tcl_unbind_after_unload();
    for (const char* command : {"get_process_string", "run_simulations", "get_simulation_results -aiot -pin 0",
                                "queue_simulation -aiot -pin 0"})
        EXPECT_EQ(eval(command), "1 ZEB is not initialized") << command;
    EXPECT_EQ(zeb_queued_pin_copies(), 0);
}
