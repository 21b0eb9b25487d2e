/*
 * Checks the regression-test hooks from outside: which source decides the mode, how exactly values
 * are stored, and what survives a trip through a file. The hooks and the ini settings keep
 * process-wide state, so the fixture resets both before and after each test and gives the files a
 * directory of their own.
 */
#include "kfm_tst/tst_regtest.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

class TstRegtest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tst_reset_for_test();
        cfg_reset_for_test();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = fs::temp_directory_path() / ("kfm_tst_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        tst_reset_for_test();
        cfg_reset_for_test();
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

namespace {

TEST_F(TstRegtest, ModeComesFromIniUnlessSet)
{
    EXPECT_FALSE(tst_is_regtest_mode());
    cfg_set_on("REGTEST_MODE");
    EXPECT_TRUE(tst_is_regtest_mode());
    // An explicit false must beat an ini switch that is on; "decided as off" differs from "not
    // decided".
    tst_set_regtest_mode(false);
    EXPECT_FALSE(tst_is_regtest_mode());
}

TEST_F(TstRegtest, ValuesAreKeptExactlyPerSection)
{
    // A failed lookup must leave the caller's string alone, so callers can preload a default.
    std::string value = "untouched";
    EXPECT_FALSE(tst_get_value("General Section", "WFIT_PREP_STATUS", value));
    EXPECT_EQ(value, "untouched");

    tst_set_value("General Section", "WFIT_PREP_STATUS", "ON ");
    tst_set_value("Other", "WFIT_PREP_STATUS", "on");
    ASSERT_TRUE(tst_get_value("General Section", "WFIT_PREP_STATUS", value));
    EXPECT_EQ(value, "ON ");
    ASSERT_TRUE(tst_get_value("Other", "WFIT_PREP_STATUS", value));
    EXPECT_EQ(value, "on");
    EXPECT_FALSE(tst_get_value("general section", "WFIT_PREP_STATUS", value));
    EXPECT_FALSE(tst_get_value("General Section", "wfit_prep_status", value));
}

TEST_F(TstRegtest, FileRoundTripAndBadLines)
{
    std::string in = (m_dir / "in.tst").string();
    std::ofstream(in) << "orphan=1\n"
                         "[General Section]\n"
                         "WFIT_PREP_STATUS=ON\n"
                         "WFIT_VPR_STATUS=ON \n"
                         "GANDE_KUB_TABLE_TEST_NAME=top|a\\\\b\n"
                         "no equals\n"
                         "[broken\n";
    MSG_CAPTURE capture;
    ASSERT_TRUE(tst_load_values(in));
    ASSERT_EQ(capture.messages.size(), 3u);
    EXPECT_NE(capture.messages[0].text.find("in.tst:1:"), std::string::npos);
    EXPECT_NE(capture.messages[1].text.find("in.tst:6:"), std::string::npos);
    EXPECT_NE(capture.messages[2].text.find("in.tst:7:"), std::string::npos);

    std::string value;
    ASSERT_TRUE(tst_get_value("General Section", "WFIT_VPR_STATUS", value));
    EXPECT_EQ(value, "ON ");
    ASSERT_TRUE(tst_get_value("General Section", "GANDE_KUB_TABLE_TEST_NAME", value));
    EXPECT_EQ(value, "top|a\\b");

    tst_set_value("General Section", "WFIT_PREP_STATUS", "SUCCESS");
    // Written raw, the newline would split the entry in two and the final carriage return would be
    // stripped as a line ending.
    tst_set_value("General Section", "NOTE", "two\nlines\r");
    std::string out = (m_dir / "out.tst").string();
    ASSERT_TRUE(tst_save_values(out));
    // Empties the memory so that the values checked below can only come from the saved file.
    tst_reset_for_test();
    ASSERT_TRUE(tst_load_values(out));
    for (const auto& [key, expected] : {std::pair<const char*, const char*>{"WFIT_PREP_STATUS", "SUCCESS"},
                                        {"WFIT_VPR_STATUS", "ON "},
                                        {"GANDE_KUB_TABLE_TEST_NAME", "top|a\\b"},
                                        {"NOTE", "two\nlines\r"}})
    {
        ASSERT_TRUE(tst_get_value("General Section", key, value)) << key;
        EXPECT_EQ(value, expected) << key;
    }
    EXPECT_FALSE(tst_load_values((m_dir / "missing.tst").string()));
    EXPECT_FALSE(tst_save_values((m_dir / "no_such_dir" / "x.tst").string()));
}

} // namespace
