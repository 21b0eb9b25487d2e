// Buffers of both families with their package and board, simulated by the engine and
// by ngspice on the deck the engine's test machinery writes: the waveforms
// agree within 1 % of the swing at ngspice's time points.
#include "zeb_miradonte_test_support.h"

#include "../../../platform/vrl_werbo/test/werbo_spice_reference.h"
#include "../../../platform/vrl_werbo/test/werbo_test_fixture.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/zeb/zeb_package_model.h"
#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <cmath>

namespace {

const ZEB_PATH LVDS_TILE = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
const char* const LEG_NAMES[19] = {"0",  "1",  "2",  "3",  "4",  "5A", "5B", "6A", "6B", "6C",
                                   "6D", "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"};

// Supplies, the buffer of PIN, a five-section package and the pin's board,
// as the simulation interface assembles them.
void assemble(ZEB_BUFFER_NETLIST_BUILDER& builder, WERBO_WAVSIM_NETLIST& n, const ZEB_SIMULATION_SETUP& setup,
              const PAK_PIN* p)
{
    auto node = [&n](const char* name) { return n.get_node_by_name(name, true); };
    const double vccio = builder.get_supply_voltage(p, static_cast<DEV_POWER_SUPPLY_ENUM>(1));
    const double vccpd = builder.get_supply_voltage(p, static_cast<DEV_POWER_SUPPLY_ENUM>(2));
    n.create_dc_source(node("vccn"), node("gnd"), vccio, "", 0);
    n.create_dc_source(node("vccpd"), node("gnd"), vccpd, "", 0);
    builder.build_buffer_netlist(&setup, p, &n, node("pad"), node("gnd"), node("vccn"), node("vccpd"), "mbuf_p", 0.0);
    ZEB_RLC_PACKAGE_MODEL(p, 5).instantiate(&n, node("pad"), node("pin"), node("gnd"));
    std::unique_ptr<ZEB_BOARD_MODEL, void (*)(const ZEB_BOARD_MODEL*)> board(
        ZEB_FACTORY::allocate_board_model(p, &setup), [](const ZEB_BOARD_MODEL* b) { ZEB_FACTORY::destroy(b); });
    ASSERT_NE(board, nullptr);
    WERBO_NODE* ports[3] = {node("pin"), node("far_end"), node("gnd")};
    board->instantiate(&n, 3, ports, vccio);
}

// Our waveforms at ngspice's time points within 1 % of the swing.
void cross_check(ZEB_BUFFER_NETLIST_BUILDER& builder, const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p)
{
    const char* what = setup.is_rise() ? " rising" : " falling";
    WERBO_WAVSIM_NETLIST n;
    assemble(builder, n, setup, p);
    const std::vector<std::string> nodes = {"pad", "pin", "far_end"};
    const double end_time = 4e-9;
    const WERBO_RUN ours = werbo_transient(n, end_time, nodes, 0, 1e-4);
    ASSERT_EQ(ours.code, WERBO_OK) << ours.message;
    WERBO_TEMP_DIR dir;
    WERBO_SPICE_RUN reference;
    std::string error;
    ASSERT_TRUE(werbo_run_spice(n, end_time / 1000.0, end_time, nodes, dir.path(), reference, error)) << error;
    for (const std::string& node : nodes) {
        const std::vector<double>& v = reference.voltages.at(node);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const double swing = *hi - *lo;
        ASSERT_GT(swing, 0.5) << node << what;
        double worst = 0.0;
        for (size_t i = 0; i < reference.time.size(); ++i)
            worst = std::max(worst, std::fabs(ours.at(node, reference.time[i]) - v[i]));
        EXPECT_LE(worst, 0.01 * swing) << node << what;
    }
}

} // namespace

using ZebBufferNgspiceTest = ZebBufferTest;

TEST_F(ZebBufferNgspiceTest, LvdsTileBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        add(zeb_path(LVDS_TILE, {"IOBUF0", "MODEL", edge}), 1);
        for (const char* side : {"1P", "1N"}) add(zeb_path(LVDS_TILE, {"900MV", side, "DIN", edge}), 300);
        for (const char* side : {"P", "N"})
            for (const char* leg : LEG_NAMES) {
                const std::string g = std::string(side) + leg + side;
                add(zeb_path(LVDS_TILE, {"IOBUF0", "1800MV", g, "DELAY", "MF", edge}), 100);
                add(zeb_path(LVDS_TILE, {"IOBUF0", "1800MV", g, "RISETIME", "MF", edge}), rise ? 60 : -60);
            }
    }
    for (bool rise : {true, false}) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({0x3F, 0x3F});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_rise(rise);
        cross_check(builder(), setup, p);
    }
}

TEST_F(ZebBufferNgspiceTest, ThreeVoltBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    const ZEB_PATH cell = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT"});
    const ZEB_PATH x = zeb_path(cell, {"900MV", "1800MV"});
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        add(zeb_path(cell, {"0", "MODEL", edge}), 1);
        add(zeb_path(x, {"VBIAS", edge}), 0.6f);
        add(zeb_path(x, {"1P", "DIN", edge}), 250);
        add(zeb_path(x, {"1N", "DIN", edge}), 250);
        for (const char* leg : {"P0", "P1", "P2", "P3", "P4A", "P4B"})
            for (const char* g : {"_G", "_HV1", "_GB", "_HV0"}) {
                add(zeb_path(x, {std::string(leg) + g, "DELAY", "MF", edge}), 120);
                add(zeb_path(x, {std::string(leg) + g, "RISETIME", "MF", edge}), rise ? 50 : -50);
            }
        for (const char* n : {"N0", "N1", "N2", "N3", "N4", "N5"}) {
            add(zeb_path(x, {n, "DELAY", "MF", edge}), 120);
            add(zeb_path(x, {n, "RISETIME", "MF", edge}), rise ? 50 : -50);
        }
    }
    builder().overwrite_bit_settings(true);
    for (bool rise : {true, false}) {
        ZEB_TEST_PIN* p = pin();
        p->family_cell = "IO_3VIO_BUFFER";
        p->bcm = false;
        p->set_bit_settings({0x1F, 0x1F});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_rise(rise);
        cross_check(builder(), setup, p);
    }
}

// The Miradonte LVDS I/O buffer, rows 0 to 5 of both sides.
TEST_F(ZebMiradonteTest, MiradonteLvdsIoBufferRiseAndFallMatchNgspice)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    const ZEB_PATH cell = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        add(zeb_path(cell, {"DDRIO_0", "MODEL", edge}), 1);
        for (const char* side : {"1P", "1N"}) add(zeb_path(cell, {"900MV", side, "DIN", edge}), 300);
        for (const char* g : {"P0P", "P1P", "P2P", "P3P", "P4P", "P5P", "N0N", "N1N", "N2N", "N3N", "N4N", "N5N"}) {
            add(zeb_path(cell, {"1800MV", g, "DELAY", "MF", edge}), 100);
            add(zeb_path(cell, {"1800MV", g, "RISETIME", "MF", edge}), rise ? 60 : -60);
        }
    }
    for (bool rise : {true, false}) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({0x3F, 0x3F});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_rise(rise);
        cross_check(miradonte(), setup, p);
    }
}

// The revision-A LVDS-tile buffer: leg pairs grouped by powers of two.
TEST_F(ZebBufferNgspiceTest, RevisionALvdsTileBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    const char* const cell = "NEW_MOD_IO_48_LVDS_TILE";
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        add(zeb_path({}, {cell, "OUTPUT", "IOBUF0", "MODEL", edge}), 1);
        for (const char* side : {"1P", "1N"}) add(zeb_path({}, {cell, "OUTPUT", "900MV", side, "DIN", edge}), 300);
        for (const char* side : {"P", "N"})
            for (const char* leg : LEG_NAMES)
                for (const char* end : {"P", "N", "SP", "SN"}) {
                    const std::string g = std::string(side) + leg + end;
                    add(zeb_path({}, {cell, "OUTPUT", "1800MV", g, "DELAY", "MF", edge}), 100);
                    add(zeb_path({}, {cell, "OUTPUT", "1800MV", g, "RISETIME", "MF", edge}), rise ? 60 : -60);
                }
    }
    for (bool rise : {true, false}) {
        ZEB_TEST_PIN* p = pin();
        p->cell = cell;
        p->set_bit_settings({0x3F, 0x3F});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_rise(rise);
        cross_check(reva_builder(), setup, p);
    }
}
