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
