// The board/package/die power model with the shipped device library: the
// die voltages of a recorded current, its failures, and its waveform file.
#include "vrl/zeb/zeb_board_package_die_model.h"
#include "zeb_test_support.h"

#include "kfm_msg/msg_sink.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

// Runs in a fresh temporary working folder.
class ZebBoardPackageDieModel : public ZebTest {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        m_folder = std::filesystem::temp_directory_path() /
                   ("zeb_pdn_test_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
        ZebTest::TearDown();
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ZebBoardPackageDieModel, ConstantCurrentSettlesTheDieAtTheSupplyDivider)
{
    // 0.1 ohm, 1 nH, 10 nF, 1.2 V; a recorded 3 A. The load draws
    // (I / vcc) x V(die): the die settles at vcc / (1 + R I / vcc).
    ZEB_BOARD_PACKAGE_DIE_MODEL model(0.1, 1e-9, 1e-8, 1.2, 1e-10, 50e-9, false);
    EXPECT_EQ(model.get_max_on_die_voltage(), 1e-30);
    EXPECT_EQ(model.get_min_on_die_voltage(), 1e-30);

    std::vector<double> times = {0.0, 1e-6};
    std::vector<double> current = {3.0, 3.0};
    model.build_sub_circuits(&times, &current);
    EXPECT_EQ(current, (std::vector<double>{2.5, 2.5})); // divided by vcc in place
    EXPECT_EQ(times, (std::vector<double>{0.0, 1e-6}));

    model.perform_transient_simulation(false);
    const double settled = 1.2 / (1 + 0.1 * 3.0 / 1.2);
    EXPECT_NEAR(model.get_min_on_die_voltage(), settled, 1e-4);
    EXPECT_NEAR(model.get_max_on_die_voltage(), settled, 1e-4);
    EXPECT_FALSE(std::filesystem::exists("my_pdn.tr0"));
}

TEST_F(ZebBoardPackageDieModel, CurrentStepRingsTheDieAndWritesTheWaveformsWhenAsked)
{
    ZEB_BOARD_PACKAGE_DIE_MODEL model(0.01, 1e-9, 1e-8, 1.0, 1e-10, 100e-9, false);
    std::vector<double> times = {0.0, 10e-9, 10.1e-9, 1e-6};
    std::vector<double> current = {0.0, 0.0, 1.0, 1.0};
    model.build_sub_circuits(&times, &current);
    model.perform_transient_simulation(true);
    // Idle at the supply; the step rings the lightly damped die (0.32 ohm
    // of L and C against 0.01 ohm) around its final 1 / 1.01 V, both ways.
    EXPECT_GT(model.get_max_on_die_voltage(), 1.05);
    EXPECT_LT(model.get_min_on_die_voltage(), 1.0 / 1.01 - 0.05);
    EXPECT_GT(model.get_min_on_die_voltage(), 0.0);

    const std::string csdf = read_file("my_pdn.tr0");
    EXPECT_NE(csdf.find("die"), std::string::npos);
    EXPECT_NE(csdf.find("raw_die_current"), std::string::npos);
}

TEST_F(ZebBoardPackageDieModel, BrokenInputLeavesTheModelUnsimulated)
{
    MSG_CAPTURE capture;
    // No run before the die model is built.
    ZEB_BOARD_PACKAGE_DIE_MODEL early(0.1, 1e-9, 1e-8, 1.0, 1e-10, 10e-9, false);
    early.perform_transient_simulation(true);
    EXPECT_TRUE(capture.has_debug("Simulation not performed due to errors building the netlist"));
    EXPECT_EQ(early.get_min_on_die_voltage(), 1e-30);

    // A supply of 0 or less, or lengths that differ: nothing divided, not ready.
    struct CASE {
        double vcc;
        std::vector<double> times, current;
    } cases[] = {{0.0, {0.0, 1e-6}, {1.0, 1.0}}, {-1.0, {0.0, 1e-6}, {1.0, 1.0}}, {1.0, {0.0, 1e-6}, {1.0}}};
    for (CASE& c : cases) {
        capture.debug_lines.clear();
        ZEB_BOARD_PACKAGE_DIE_MODEL model(0.1, 1e-9, 1e-8, c.vcc, 1e-10, 10e-9, false);
        const std::vector<double> before = c.current;
        model.build_sub_circuits(&c.times, &c.current);
        EXPECT_EQ(c.current, before) << c.vcc;
        model.perform_transient_simulation(true);
        EXPECT_TRUE(capture.has_debug("Simulation not performed due to errors building the netlist")) << c.vcc;
        EXPECT_EQ(model.get_max_on_die_voltage(), 1e-30);
    }
    EXPECT_FALSE(std::filesystem::exists("my_pdn.tr0"));
}

TEST_F(ZebBoardPackageDieModel, UnwritableWaveformFileStillKeepsTheVoltages)
{
    std::filesystem::create_directory("my_pdn.tr0");
    MSG_CAPTURE capture;
    ZEB_BOARD_PACKAGE_DIE_MODEL model(0.1, 1e-9, 1e-8, 1.0, 1e-10, 10e-9, true);
    std::vector<double> times = {0.0, 1e-6};
    std::vector<double> current = {1.0, 1.0};
    model.build_sub_circuits(&times, &current);
    model.perform_transient_simulation(true);
    EXPECT_TRUE(capture.has_debug("Cannot open my_pdn.tr0"));
    EXPECT_NEAR(model.get_min_on_die_voltage(), 1.0 / 1.1, 1e-4);
    // The dump flag names the netlist's debugging dump.
    EXPECT_TRUE(std::filesystem::exists("board_package_die_netlist.sp"));
}

} // namespace
