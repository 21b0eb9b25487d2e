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

// Input timing of a non-configuration-bit pin on the LVDS tile: the slew
// fit trunc(A + B/sqrt(s) + C/s), the wire and extra-wire adders, then the
// end-of-life factor over the integers and the adders.
TEST_F(ZebBufferTest, InputTimingFitWireAddersAndEndOfLifeScaling)
{
    const ZEB_PATH cell = zeb_path({}, {"IO_48_LVDS_TILE", "INPUT"});
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        // Single-ended pins read class TTL18, pseudo-differential ones PDIFF.
        for (const char* klass : {"TTL18", "PDIFF"}) {
            const ZEB_PATH delay = zeb_path(cell, {"DELAY", "900MV", klass, "1800MV", "1800MV"});
            add(zeb_path(delay, {"A", edge}), rise ? 100 : 200);
            add(zeb_path(delay, {"B", edge}), 10);
            add(zeb_path(delay, {"C", edge}), 4);
        }
        const ZEB_PATH wire = zeb_path(cell, {"WIRE", "900MV", "TTL18"});
        add(zeb_path(wire, {"0", "CODATOVR", edge}), rise ? 7.5f : 8.5f);
        add(zeb_path(wire, {"0", "DATOVRO", edge}), 1000);
        add(zeb_path(cell, {"WIRE", "900MV", "PDIFF", "DQSIN", edge}), rise ? 30 : 40);
        add(zeb_path(cell, {"EXTRAWIRE", "900MV", edge}), 2);
    }
    add(zeb_path(cell, {"EOL"}), 1.5f);
    ZEB_TEST_PIN* p = pin();
    p->bcm = false;
    p->slew_rise = 4.0;  // 100 + 10/2 + 4/4 = 106
    p->slew_fall = 16.0; // 200 + 10/4 + 4/16 = 202.75
    struct CASE {
        bool pseudo_differential;
        ZEB_PORT_ENUM port;
        int rise, fall;
        double adder_rise, adder_fall; // picoseconds, before the factor
    };
    const CASE cases[] = {
        {false, ZEB_PORT_CODATOVR, static_cast<int>((106 + 9) * 1.5), static_cast<int>((202 + 10) * 1.5), 9.5, 10.5},
        // A pseudo-differential pin reads the DQSIN wire whatever the port.
        {true, ZEB_PORT_DATOVRO, static_cast<int>((106 + 32) * 1.5), static_cast<int>((202 + 42) * 1.5), 32, 42},
    };
    for (const CASE& c : cases) {
        p->differential = c.pseudo_differential;
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(builder().get_input_timing_results(p, c.port));
        auto* body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(results.get());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), c.rise);
        EXPECT_EQ(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY), c.fall);
        EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE), c.adder_rise * 1e-12 * 1.5, 1e-18);
        EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), c.adder_fall * 1e-12 * 1.5, 1e-18);
    }
    // A slew of 0 would make the fit infinite: an error naming the pin.
    p->differential = false;
    p->slew_fall = 0.0;
    EXPECT_EQ(zeb_internal_error_of([&] { delete builder().get_input_timing_results(p); }),
              "Input slew rate of pin " + p->get_pin_name() + " is not positive");
}

// Output enable and disable times read at the root under the pin's side,
// standard, resolved strength and slew.
TEST_F(ZebBufferTest, OutputEnableResultsReadTheirKeys)
{
    add_output_enable_data("LVCMOS_1_8V", "12MA");
    expect_output_enable_data(builder().get_output_enable_results(pin()));
}
