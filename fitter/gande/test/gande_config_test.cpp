/*
 * Checks how GANDE_CONFIG turns ini settings into switches and guard bands, and that the report
 * name tables have text at every index. The configuration cases share a fixture whose load()
 * writes an ini file, resets the cfg settings, reads the file and then makes GANDE_CONFIG take its
 * values again. That order matters, because the getters answer from values taken at the last
 * reload and not from the current cfg settings. The name tables depend on no ini file, so their
 * case does without the fixture.
 */
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_kub_table_names.h"
#include "db_kub/kub_util.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Each case reads the switches from its own ini file in a private folder.
class GandeConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        m_dir = std::filesystem::temp_directory_path() / ("gande_config_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The cfg settings are reset before the reload; the other way round GANDE_CONFIG would
        // take the case's values once more and hand them to later tests.
        cfg_reset_for_test();
        GANDE_CONFIG::reload_for_test();
        std::filesystem::remove_all(m_dir);
    }

    // Reads the switches as the library does when it loads, from an ini file
    // holding TEXT.
    void load(const std::string& text)
    {
        std::filesystem::path path = m_dir / "veltrim.ini";
        // The stream is a temporary, closed and flushed at the end of this statement, so the text
        // is on disk before cfg_load_ini reads it.
        std::ofstream(path) << text;
        // Without this reset a second load() in one case would keep settings that its own text
        // does not mention.
        cfg_reset_for_test();
        // A failed ASSERT leaves only load(); the calling case goes on with the values taken
        // before.
        ASSERT_TRUE(cfg_load_ini(path.string()));
        GANDE_CONFIG::reload_for_test();
    }

    std::filesystem::path m_dir;
};

namespace {

TEST_F(GandeConfig, SwitchDefaultsAndOverridesFromTheIniFile)
{
    // An empty file sets nothing, so the getters show their built-in defaults.
    load("");
    EXPECT_TRUE(GANDE_CONFIG::unload_r9w_models());
    EXPECT_TRUE(GANDE_CONFIG::unload_device_data());
    EXPECT_FALSE(GANDE_CONFIG::unload_device_data_debug());
    EXPECT_TRUE(GANDE_CONFIG::unload_device_data_for_finalize());
    EXPECT_TRUE(GANDE_CONFIG::unload_device_data_for_router());
    EXPECT_TRUE(GANDE_CONFIG::unload_j4h4_mapping_model());
    EXPECT_FALSE(GANDE_CONFIG::gou_cell_delay_debug_msg());
    EXPECT_TRUE(GANDE_CONFIG::iopll_use_gou_cell_delays());

    // Each line turns its switch away from the default checked above, so a getter that ignored its
    // key would fail.
    load("gande_unload_r9w_models=off\n"
         "gande_unload_device_data=off\n"
         "gande_unload_device_data_debug=on\n"
         "gande_unload_device_data_for_finalize=off\n"
         "gande_unload_device_data_for_router=off\n"
         "gande_unload_j4h4_mapping_model=off\n"
         "gande_gou_cell_delay_debug_msg=on\n"
         "gande_iopll_use_gou_cell_delays=off\n");
    EXPECT_FALSE(GANDE_CONFIG::unload_r9w_models());
    EXPECT_FALSE(GANDE_CONFIG::unload_device_data());
    EXPECT_TRUE(GANDE_CONFIG::unload_device_data_debug());
    EXPECT_FALSE(GANDE_CONFIG::unload_device_data_for_finalize());
    EXPECT_FALSE(GANDE_CONFIG::unload_device_data_for_router());
    EXPECT_FALSE(GANDE_CONFIG::unload_j4h4_mapping_model());
    EXPECT_TRUE(GANDE_CONFIG::gou_cell_delay_debug_msg());
    EXPECT_FALSE(GANDE_CONFIG::iopll_use_gou_cell_delays());
}

TEST_F(GandeConfig, GuardBandsArePercentagesAsFractionsWithoutRangeCheck)
{
    struct {
        const char* ini;
        float max;
        float min;
    } const cases[] = {
        {"", 0.05f, 0.05f},
        {"p2c_solver_wire_delay_guardband_max_percentage=0\n", 0.0f, 0.05f},
        {"p2c_solver_wire_delay_guardband_max_percentage=150\n"
         "p2c_solver_wire_delay_guardband_min_percentage=12\n",
         1.5f, 0.12f},
        {"p2c_solver_wire_delay_guardband_min_percentage=-20\n", 0.05f, -0.2f},
    };
    for (const auto& c : cases) {
        // Names the ini text in failures reported from inside load() too.
        SCOPED_TRACE(c.ini);
        load(c.ini);
        // The comparison is exact, so the division by 100 must give the very float of the literal:
        // 150 gives 1.5f and -20 gives -0.2f, with no clamping.
        EXPECT_EQ(GANDE_CONFIG::p2c_wire_delay_guardband_max(), c.max);
        EXPECT_EQ(GANDE_CONFIG::p2c_wire_delay_guardband_min(), c.min);
    }
    load("p2c_solver_wire_delay_guardband_max_percentage=0\n");
    // At 0 percent the factor built from the guard band is exactly 1, so it leaves a delay
    // unchanged.
    EXPECT_EQ(1.0f + GANDE_CONFIG::p2c_wire_delay_guardband_max(), 1.0f);
}

TEST_F(GandeConfig, SwitchesAreReadOnceAndIgnoreLaterChanges)
{
    load("gande_unload_device_data=on\np2c_solver_wire_delay_guardband_max_percentage=7\n");
    cfg_set_off("gande_unload_device_data");
    cfg_set_value("p2c_solver_wire_delay_guardband_max_percentage", "90");
    // Writes and loads the file by hand, because load() would also reload GANDE_CONFIG. The
    // getters must keep on and 7 percent although both the direct settings and the new file say
    // otherwise.
    std::ofstream(m_dir / "veltrim.ini") << "gande_unload_device_data=off\n";
    ASSERT_TRUE(cfg_load_ini((m_dir / "veltrim.ini").string()));
    EXPECT_TRUE(GANDE_CONFIG::unload_device_data());
    EXPECT_EQ(GANDE_CONFIG::p2c_wire_delay_guardband_max(), 0.07f);
}

TEST_F(GandeConfig, IllegalPartitionProgrammingFileIds)
{
    // The whole vector is compared, so the order and the number of ids count as well as their
    // values.
    EXPECT_EQ(GANDE_CONFIG::illegal_pr_pof_ids(), (std::vector<std::uint32_t>{1785358954u, 0u, 4294967295u}));
}

TEST(GandeReportNames, ActionTableAndReasonNamesAreFilledAtLoad)
{
    struct {
        const char* const* names;
        int index;
        // Being a std::string, it makes the comparison below go by content; two char pointers
        // would be compared by address.
        std::string text;
    } const cases[] = {
        {s_gande_kub_table_action_map, 0, KUB_MODIFIED_ACTION},
        {s_gande_kub_table_action_map, 1, KUB_CREATED_ACTION},
        {s_gande_kub_table_action_map, 3, KUB_MODIFIED_ACTION},
        {s_gande_kub_table_action_map, 8, KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION},
        {s_gande_kub_table_action_map, 12, KUB_MERGED_ACTION},
        {s_gande_kub_table_action_map, GANDE_KUB_MAX_ACTION, ""},
        {s_gande_kub_table_type_map, GANDE_NO_TABLE, "No Table"},
        {s_gande_kub_table_type_map, 1, KUB_OE_DUPLICATION},
        {s_gande_kub_table_type_map, 5, KUB_PLACEMENT},
        {s_gande_kub_table_type_map, 8, "Netsounder"},
        {s_gande_kub_table_type_map, 9, "Power Optimization"},
        {s_gande_kub_table_type_map, 10, KUB_PLL_MERGING},
        {s_gande_kub_table_type_map, GANDE_MAX_TABLE, "Invalid Table"},
        {s_gande_kub_table_reason_map, GANDE_KUB_NO_REASON, "No reason"},
        {s_gande_kub_table_reason_map, 1, KUB_LOCATION_ASSIGNMENT_REASON},
        {s_gande_kub_table_reason_map, 10, "Netsounder register pipelining"},
        {s_gande_kub_table_reason_map, 11, "Invalid reason"},
        {s_gande_kub_table_reason_map, 12, KUB_MIGRATION_REASON},
        {s_gande_kub_table_reason_map, 17, KUB_FITTER_PERIPHERY_PLACEMENT_REASON},
        {s_gande_kub_table_reason_map, 18, "Fitter optimization for Ultra-Retiming"},
        {s_gande_kub_table_reason_map, GANDE_KUB_MAX_REASON, "Invalid reason"},
    };
    for (const auto& c : cases) {
        // Stops at a null entry, since comparing a null pointer with a std::string is undefined.
        ASSERT_NE(c.names[c.index], nullptr) << c.text;
        EXPECT_EQ(c.names[c.index], c.text) << c.index;
    }
    // The loops include the MAX index itself, which has an entry of its own, so each table needs
    // MAX + 1 entries.
    for (int i = 0; i <= GANDE_KUB_MAX_ACTION; ++i) EXPECT_NE(s_gande_kub_table_action_map[i], nullptr) << i;
    for (int i = 0; i <= GANDE_MAX_TABLE; ++i) EXPECT_NE(s_gande_kub_table_type_map[i], nullptr) << i;
    for (int i = 0; i <= GANDE_KUB_MAX_REASON; ++i) EXPECT_NE(s_gande_kub_table_reason_map[i], nullptr) << i;
}

} // namespace
