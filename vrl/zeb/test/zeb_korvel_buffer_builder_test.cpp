// The Korvel builder's answers from the micro-tnode DAG alone.
#include "zeb_buffer_test_support.h"

#include "vrl/zeb/zeb_simulation_results.h"

#include <cmath>

namespace {

const ZEB_PATH LVDS_OUTPUT = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT", "IOBUF0", "1800MV"});
const ZEB_PATH LVDS_CORE = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT", "900MV"});

} // namespace

// Pull-up and pull-down gate delays at 1.8 V: the legs a word selects are
// cheap, every other leg dear, so a wrong selection shows in the maximum.
TEST_F(ZebBufferTest, LvdsTilePredriverDelaySelectsLegsByBitsAndCount)
{
    const std::map<std::string, float> selected = {{"P0P", 10}, {"P2P", 20}, {"P4P", 30}, {"P5AP", 40}, {"P5BP", 50},
                                                   {"N1N", 11}, {"N4N", 61}};
    for (const char* side : {"P", "N"}) {
        for (const char* leg : {"0", "1", "2", "3", "4", "5A", "5B", "6A", "6B", "6C", "6D", "7A", "7B", "7C", "7D",
                                "7E", "7F", "7G", "7H"}) {
            const std::string name = std::string(side) + leg + side;
            const auto found = selected.find(name);
            for (const char* edge : {"RISE", "FALL"})
                add(zeb_path(LVDS_OUTPUT, {name, "DELAY", "MF", edge}), found != selected.end() ? found->second : 900.0f);
        }
    }
    for (const char* edge : {"RISE", "FALL"}) {
        add(zeb_path(LVDS_CORE, {"1P", "DIN", edge}), 100);
        add(zeb_path(LVDS_CORE, {"1N", "DIN", edge}), 70);
    }
    ZEB_TEST_PIN* p = pin();
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    // 0x35: P0P, P2P and three extended legs; 0x12: N1N and one extended leg.
    p->set_bit_settings({0x35, 0x12});
    EXPECT_NEAR(builder().get_single_ended_predriver_delay(&setup, p), std::max(50 + 100, 61 + 70) * 1e-12, 1e-18);
    // A count above the 15 extended legs stops at 15 instead of reading
    // legs that do not exist.
    p->set_bit_settings({0x1F0, 0x10});
    EXPECT_NEAR(builder().get_single_ended_predriver_delay(&setup, p), (900 + 100) * 1e-12, 1e-18);
    // A word of 0 or less selects nothing: the delay cannot be answered.
    p->set_bit_settings({0, 0x10});
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_single_ended_predriver_delay(&setup, p); }),
              "Missing bit settings!");
    p->bcm = false;
    p->set_bit_settings({0x35, 0x12});
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_single_ended_predriver_delay(&setup, p); }),
              "Error: pins with IC IO cell name io48tile do not support AIOT. Please update to skip this pin or add "
              "support.");
}

// The 3-V buffer: bit 4 also switches leg 5 (P4B, N5); above 1.8 V only the
// G and GB gates exist, at 1.8 V and below HV1 counts too and HV0 never.
TEST_F(ZebBufferTest, ThreeVoltPredriverDelayByVccioLevel)
{
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        const char* vccn;
        double expected_ps; // max(1P + p, 1N + n)
    };
    const CASE cases[] = {{DEV_IO_STANDARD_LVCMOS_3_0V, "3000MV", 100 + 70},
                          {DEV_IO_STANDARD_LVCMOS_1_8V, "1800MV", 100 + 80}};
    for (const CASE& c : cases) {
        const ZEB_PATH node = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT", "900MV", c.vccn});
        for (const char* edge : {"RISE", "FALL"}) {
            // Bit 4 sets P4A; leg 5 (P4B) switches with it.
            add(zeb_path(node, {"P4A_G", "DELAY", "MF", edge}), 60);
            add(zeb_path(node, {"P4A_GB", "DELAY", "MF", edge}), 10);
            add(zeb_path(node, {"P4B_G", "DELAY", "MF", edge}), 70);
            add(zeb_path(node, {"P4B_GB", "DELAY", "MF", edge}), 20);
            if (std::string(c.vccn) == "1800MV") {
                add(zeb_path(node, {"P4B_HV1", "DELAY", "MF", edge}), 80);
                add(zeb_path(node, {"P4B_HV0", "DELAY", "MF", edge}), 999);
                add(zeb_path(node, {"P4A_HV1", "DELAY", "MF", edge}), 15);
            }
            add(zeb_path(node, {"N4", "DELAY", "MF", edge}), 4);
            add(zeb_path(node, {"N5", "DELAY", "MF", edge}), 5);
            add(zeb_path(node, {"1P", "DIN", edge}), 100);
            add(zeb_path(node, {"1N", "DIN", edge}), 30);
        }
    }
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_PARALLEL_OCT); // takes the stored bits
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(c.standard);
        p->family_cell = "IO_3VIO_BUFFER";
        p->set_bit_settings({0x10, 0x10});
        EXPECT_NEAR(builder().get_single_ended_predriver_delay(&setup, p), c.expected_ps * 1e-12, 1e-18) << c.vccn;
    }
    // 3.3 V has a voltage node but no 3-V buffer data.
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVCMOS_3_3V);
    p->family_cell = "IO_3VIO_BUFFER";
    p->set_bit_settings({0x10, 0x10});
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_single_ended_predriver_delay(&setup, p); }),
              "Unknown VCCIO voltage.");
}

// Supply levels: only the nominal corner reads level 2; the other corners
// read level 1 for SS, TT and II and level 3 for FF.
TEST_F(ZebBufferTest, SupplyVoltageLevelsAndVoltageNodes)
{
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVCMOS_1_8V);
    EXPECT_DOUBLE_EQ(builder().get_supply_voltage(p, static_cast<DEV_POWER_SUPPLY_ENUM>(1)), 1.8); // nominal
    EXPECT_DOUBLE_EQ(builder().get_supply_voltage(p, 1, static_cast<DEV_POWER_SUPPLY_ENUM>(1)), 1.71); // FAST, SS
    m_builder->get_process_model()->set_process(ZEB_PROCESS_FF);
    EXPECT_DOUBLE_EQ(builder().get_supply_voltage(p, 0, static_cast<DEV_POWER_SUPPLY_ENUM>(1)), 1.89);
    EXPECT_DOUBLE_EQ(builder().get_supply_voltage(p, 2, static_cast<DEV_POWER_SUPPLY_ENUM>(2)), 1.8);
}
