// A Korvel manager asked about the I/O atoms of the split-I/O example design
// the way the timing library asks: output and output-enable results of the
// output buffers, input delays of the input buffers, and nothing for atoms
// that are not simulated; and their power from the family's data.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "zeb_design_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;

} // namespace

class ZebManagerDesignTest : public ZebDesignTest {
protected:
    void SetUp() override
    {
        load_example("io_split");
        // The compile's configuration-bit chip, as the compiler keeps it.
        m_wapl_chip = WAPL_CHIP::create_sparse_chip(WAPL_DEVICE::get_device("KVS10"), 0);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_wapl_chip.get()));
        // Korvel buffers are simulated from the configuration-bit model.
        cfg_set_on("enable_bcm_aiot");
        if (!zeb_thread_var_exists()) zeb_create_thread_var();
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV,
                                                                       ZEB_TEMPERATURE_25C, ZEB_CORNER_SLOW);
        body.reset(ZEB_FACTORY::allocate_manager_body(model, false, DEV_DEVICE_INVALID));
        ZEB_FACTORY::destroy(model);
    }
    void TearDown() override
    {
        body.reset();
        if (zeb_thread_var_exists()) {
            zeb_get_thread_local_data();
            zeb_destroy_thread();
            zeb_destroy_thread_var();
        }
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        m_wapl_chip.reset();
        ZebDesignTest::TearDown();
    }

    // Places the pad, and the buffers given, on the device pad of that name
    // with the I/O standard.
    void place(const std::string& pad_atom, const char* pad_name, DEV_IO_STANDARD_ENUM io_standard,
               std::vector<std::string> buffers = {})
    {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        device->get_die_info(); // pads learn their global ids from the die
        const DEV_PAD* pad = device->get_pad_info()->get_pad_by_name(pad_name);
        ASSERT_NE(pad, nullptr) << pad_name;
        buffers.push_back(pad_atom);
        for (const std::string& placed : buffers)
            atom(placed)->set_location(IO_ELEMENT,
                                       static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
        ASSERT_TRUE(lof_current_interface()->set_enum_data(atom(pad_atom), LOF_ENUM_IO_STANDARD, io_standard));
    }

    static constexpr int IO_ELEMENT = 162;
    std::unique_ptr<ZEB_MANAGER_BODY> body;
    std::unique_ptr<WAPL_CHIP> m_wapl_chip;
};

namespace {

// The output buffers, the true-differential one first so that nothing
// simulated before it prepares what it reads; and the input buffers with the
// pads they read.
const char* const OUTPUT_BUFFERS[] = {"tx_true~obuf", "se_out~obuf", "bidir_io~obuf", "tx_pd~obuf", "tx_pd(n)~obuf"};
const char* const INPUT_BUFFERS[] = {"se_in~ibuf", "bidir_io~ibuf", "lvds_rx~ibuf", "dqs~ibuf", "dq~ibuf"};

TEST_F(ZebManagerDesignTest, AnUnplacedPinIsNeverSimulated)
{
    // No pad of the part takes 3.3-V LVCMOS: the pins find no place.
    for (const char* pad : {"se_out", "bidir_io"}) {
        ASSERT_TRUE(lof_current_interface()->set_enum_data(atom(pad), LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_3_3V));
        ASSERT_TRUE(
            lof_current_interface()->set_enum_data(atom(pad), LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_16MA));
    }
    for (const char* name : {"se_out~obuf", "bidir_io~obuf"}) {
        SCOPED_TRACE(name);
        KRB_ATOM_NODE* buffer = atom(name);
        EXPECT_EQ(RESULTS(body->get_output_timing_results(buffer, false)), nullptr);
        EXPECT_EQ(RESULTS(body->get_output_enable_results(buffer, false)), nullptr);
        EXPECT_EQ(RESULTS(body->get_power_results(buffer, false)), nullptr);
        EXPECT_EQ(RESULTS(body->get_weighted_power_results(buffer, 1.0f, 0.5f, false)), nullptr);
    }
    for (const char* name : {"se_out", "bidir_io"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(body->can_simulate_output_atom(atom(name)));
        EXPECT_FALSE(body->can_simulate_power_atom(atom(name)));
        EXPECT_FALSE(body->can_simulate_ibis_atom(atom(name)));
    }
    EXPECT_EQ(body->get_simulated_count() + body->get_failed_count(), 0u);
}

TEST_F(ZebManagerDesignTest, TheTimingLibrarysCallsOnThePlacedDesign)
{
    place("se_out", "IO_2A_4", DEV_IO_STANDARD_LVCMOS_1_8V, {"se_out~obuf"});
    place("bidir_io", "IO_2A_2", DEV_IO_STANDARD_LVCMOS_1_8V, {"bidir_io~obuf", "bidir_io~ibuf"});
    place("tx_true", "IO_2A_6", DEV_IO_STANDARD_LVDS, {"tx_true~obuf"});
    place("tx_true(n)", "IO_2A_7", DEV_IO_STANDARD_LVDS);
    place("tx_pd", "IO_2B_4", DEV_IO_STANDARD_DIFF_SSTL_15, {"tx_pd~obuf"});
    place("tx_pd(n)", "IO_2B_5", DEV_IO_STANDARD_DIFF_SSTL_15, {"tx_pd(n)~obuf"});
    place("se_in", "IO_2A_0", DEV_IO_STANDARD_LVCMOS_1_8V, {"se_in~ibuf"});
    place("lvds_rx", "IO_3A_0", DEV_IO_STANDARD_LVDS, {"lvds_rx~ibuf"});
    place("lvds_rx(n)", "IO_3A_1", DEV_IO_STANDARD_LVDS);
    place("dqs", "IO_2B_1", DEV_IO_STANDARD_SSTL_15, {"dqs~ibuf"});
    place("dq", "IO_2B_2", DEV_IO_STANDARD_SSTL_15, {"dq~ibuf"});

    for (const char* name : OUTPUT_BUFFERS) {
        SCOPED_TRACE(name);
        KRB_ATOM_NODE* buffer = atom(name);
        RESULTS timing(body->get_output_timing_results(buffer, false));
        ASSERT_NE(timing, nullptr);
        EXPECT_TRUE(timing->get_simulation_success());
        for (ZEB_DOUBLE_DATA_ENUM key :
             {ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN}) {
            const double seconds = timing->get_double_data(key);
            EXPECT_GT(seconds, 1e-12) << zeb_get_debug_string(key);
            EXPECT_LT(seconds, 1e-8) << zeb_get_debug_string(key);
        }
        RESULTS enable(body->get_output_enable_results(buffer, false));
        ASSERT_NE(enable, nullptr);
        EXPECT_TRUE(enable->get_simulation_success());
        for (ZEB_DOUBLE_DATA_ENUM key : {ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FPGA_PIN,
                                         ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FPGA_PIN}) {
            EXPECT_TRUE(enable->has_double_data(key)) << zeb_get_debug_string(key);
            EXPECT_LT(std::abs(enable->get_double_data(key)), 1e-8) << zeb_get_debug_string(key);
        }
    }

    for (const char* name : INPUT_BUFFERS) {
        SCOPED_TRACE(name);
        KRB_ATOM_NODE* buffer = atom(name);
        // A pin that only reads has no output timing.
        if (std::string(name) != "bidir_io~ibuf") {
            EXPECT_EQ(RESULTS(body->get_output_timing_results(buffer, false)), nullptr);
        }
        RESULTS input(body->get_input_timing_results(buffer, static_cast<ZEB_PORT_ENUM>(0), false));
        ASSERT_NE(input, nullptr);
        EXPECT_GT(input->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), 0);
        EXPECT_GT(input->get_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY), 0);
    }

    // Power from the family's characterised data: an output's and an input's.
    for (const char* name : {"se_out~obuf", "se_in~ibuf"}) {
        SCOPED_TRACE(name);
        RESULTS power(body->get_weighted_power_results(atom(name), 1.0f, 0.5f, false));
        ASSERT_NE(power, nullptr);
        EXPECT_TRUE(power->get_simulation_success());
        EXPECT_GT(power->get_double_data(ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO), 0.0);
        EXPECT_GT(power->get_double_data(ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE), 0.0);
    }
    EXPECT_EQ(body->get_failed_count(), 0u);
}

} // namespace
