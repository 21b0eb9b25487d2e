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
const char* const REVA_TILE = "NEW_MOD_IO_48_LVDS_TILE";

WERBO_NODE* node(WERBO_WAVSIM_NETLIST& n, const char* name) { return n.get_node_by_name(name, true); }

// VCCIO and VCCPD of PIN as DC sources on vccn and vccpd; returns VCCIO.
double add_supplies(ZEB_BUFFER_NETLIST_BUILDER& builder, WERBO_WAVSIM_NETLIST& n, const PAK_PIN* p)
{
    const double vccio = builder.get_supply_voltage(p, static_cast<DEV_POWER_SUPPLY_ENUM>(1));
    const double vccpd = builder.get_supply_voltage(p, static_cast<DEV_POWER_SUPPLY_ENUM>(2));
    n.create_dc_source(node(n, "vccn"), node(n, "gnd"), vccio, "", 0);
    n.create_dc_source(node(n, "vccpd"), node(n, "gnd"), vccpd, "", 0);
    return vccio;
}

// The pin's board between PORTS: pin side(s), far end(s), ground.
void add_board(WERBO_WAVSIM_NETLIST& n, const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p,
               std::vector<WERBO_NODE*> ports, double vccio)
{
    std::unique_ptr<ZEB_BOARD_MODEL, void (*)(const ZEB_BOARD_MODEL*)> board(
        ZEB_FACTORY::allocate_board_model(p, &setup), [](const ZEB_BOARD_MODEL* b) { ZEB_FACTORY::destroy(b); });
    ASSERT_NE(board, nullptr);
    board->instantiate(&n, static_cast<unsigned>(ports.size()), ports.data(), vccio);
}

// Supplies, the buffer "mbuf" of PIN, a five-section package, the ramp on
// the pin that a ramp board type asks for, and the pin's board, as the
// simulation interface assembles a single-ended pin.
void assemble_single_ended(ZEB_BUFFER_NETLIST_BUILDER& builder, WERBO_WAVSIM_NETLIST& n,
                           const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p)
{
    const double vccio = add_supplies(builder, n, p);
    builder.build_buffer_netlist(&setup, p, &n, node(n, "pad"), node(n, "gnd"), node(n, "vccn"), node(n, "vccpd"),
                                 "mbuf", 0.0);
    ZEB_RLC_PACKAGE_MODEL(p, 5).instantiate(&n, node(n, "pad"), node(n, "pin"), node(n, "gnd"));
    if (setup.is_rise_ramp_voltage_sweep_initialize())
        n.create_ramp_source_require_current(node(n, "pin"), node(n, "gnd"), 0.0, vccio, 0.0, 4e-9, "Vpin", 0);
    else if (setup.is_fall_ramp_voltage_sweep_initialize())
        n.create_ramp_source_require_current(node(n, "pin"), node(n, "gnd"), vccio, 0.0, 0.0, 4e-9, "Vpin", 0);
    add_board(n, setup, p, {node(n, "pin"), node(n, "far_end"), node(n, "gnd")}, vccio);
}

// The true-differential form: one buffer "mbuf" on pad and padb, the
// package on each, the differential board.
void assemble_differential(ZEB_BUFFER_NETLIST_BUILDER& builder, WERBO_WAVSIM_NETLIST& n,
                           const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p)
{
    const double vccio = add_supplies(builder, n, p);
    builder.build_true_differential_buffer_netlist(&setup, p, &n, node(n, "pad"), node(n, "padb"), node(n, "gnd"),
                                                   node(n, "vccn"), node(n, "vccpd"), "mbuf", 0.0);
    const ZEB_RLC_PACKAGE_MODEL package(p, 5);
    package.instantiate(&n, node(n, "pad"), node(n, "pin"), node(n, "gnd"));
    package.instantiate(&n, node(n, "padb"), node(n, "pinb"), node(n, "gnd"));
    add_board(n, setup, p, {node(n, "pin"), node(n, "pinb"), node(n, "far_end"), node(n, "far_endb"), node(n, "gnd")},
              vccio);
}

// A compared waveform: a node, the difference of two, or the current of a
// source ("i(name)"); it must swing at least MIN_SWING.
struct PROBE {
    std::string node;
    std::string complement;
    double min_swing;
    std::string name() const { return complement.empty() ? node : node + "-" + complement; }
};

// Our waveforms at ngspice's time points within 1 % of the swing.
void cross_check(WERBO_WAVSIM_NETLIST& n, const std::vector<PROBE>& probes, double end_time, const std::string& what)
{
    std::vector<std::string> nodes;
    for (const PROBE& p : probes)
        for (const std::string& name : {p.node, p.complement})
            if (!name.empty() && std::find(nodes.begin(), nodes.end(), name) == nodes.end()) nodes.push_back(name);
    const WERBO_RUN ours = werbo_transient(n, end_time, nodes, 0, 1e-4);
    ASSERT_EQ(ours.code, WERBO_OK) << ours.message << " " << what;
    WERBO_TEMP_DIR dir;
    WERBO_SPICE_RUN reference;
    std::string error;
    ASSERT_TRUE(werbo_run_spice(n, end_time / 1000.0, end_time, nodes, dir.path(), reference, error)) << error;
    for (const PROBE& p : probes) {
        std::vector<double> v = reference.voltages.at(p.node);
        if (!p.complement.empty())
            for (size_t i = 0; i < v.size(); ++i) v[i] -= reference.voltages.at(p.complement)[i];
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const double swing = *hi - *lo;
        ASSERT_GT(swing, p.min_swing) << p.name() << " " << what;
        double worst = 0.0;
        for (size_t i = 0; i < reference.time.size(); ++i) {
            const double t = reference.time[i];
            const double mine = ours.at(p.node, t) - (p.complement.empty() ? 0.0 : ours.at(p.complement, t));
            worst = std::max(worst, std::fabs(mine - v[i]));
        }
        EXPECT_LE(worst, 0.01 * swing) << p.name() << " " << what;
    }
}

const char* edge_name(bool rise) { return rise ? "rising" : "falling"; }

// One rising and one falling run of the single-ended PIN.
void cross_check_single_ended(ZEB_BUFFER_NETLIST_BUILDER& builder, ZEB_SIMULATION_SETUP setup, const PAK_PIN* p,
                              const std::string& what)
{
    for (bool rise : {true, false}) {
        setup.is_rise(rise);
        WERBO_WAVSIM_NETLIST n;
        assemble_single_ended(builder, n, setup, p);
        cross_check(n, {{"pad", "", 0.5}, {"pin", "", 0.5}, {"far_end", "", 0.5}}, 4e-9, what + " " + edge_name(rise));
    }
}

// Gates of the LVDS output that switch off (fall) when the pad rises: the
// A pin's gates and the kickers and terminations that work against it;
// the others switch on.
bool falls_with_rising_pad(const std::string& gate)
{
    return gate.rfind("PINA", 0) == 0 || gate == "KUPB_GATE" || gate == "KDNA_GATE" ||
           (gate.rfind("NTBN", 0) == 0 && gate.back() == 'A');
}

} // namespace

template <class FIXTURE>
class ZEB_NGSPICE_TEST : public FIXTURE {
protected:
    // The 3-V buffer's gates at 1.8 V and 3.0 V with the MODEL of decoder 0.
    void three_volt_data()
    {
        const ZEB_PATH cell = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT"});
        for (const char* edge : {"RISE", "FALL"}) {
            const bool rise = std::string(edge) == "RISE";
            this->add(zeb_path(cell, {"0", "MODEL", edge}), 1);
            for (const char* vccn : {"1800MV", "3000MV"}) {
                const ZEB_PATH x = zeb_path(cell, {"900MV", vccn});
                this->add(zeb_path(x, {"VBIAS", edge}), 0.6f);
                this->add(zeb_path(x, {"1P", "DIN", edge}), 250);
                this->add(zeb_path(x, {"1N", "DIN", edge}), 250);
                std::vector<std::string> gates = {"N0", "N1", "N2", "N3", "N4", "N5"};
                for (const char* leg : {"P0", "P1", "P2", "P3", "P4A", "P4B"})
                    for (const char* g : {"_G", "_HV1", "_GB", "_HV0"}) gates.push_back(std::string(leg) + g);
                for (const std::string& g : gates) {
                    this->add(zeb_path(x, {g, "DELAY", "MF", edge}), 120);
                    this->add(zeb_path(x, {g, "RISETIME", "MF", edge}), rise ? 50 : -50);
                }
            }
        }
    }
    // Rise and fall of the 3-V buffer at 1.8 V and at 3.0 V, where only
    // the G and GB gates switch.
    void cross_check_three_volt(ZEB_BUFFER_NETLIST_BUILDER& builder)
    {
        builder.overwrite_bit_settings(true);
        for (DEV_IO_STANDARD_ENUM standard : {DEV_IO_STANDARD_LVCMOS_1_8V, DEV_IO_STANDARD_LVCMOS_3_0V}) {
            ZEB_TEST_PIN* p = this->pin(standard);
            p->family_cell = "IO_3VIO_BUFFER";
            p->bcm = false;
            p->set_bit_settings({0x1F, 0x1F});
            cross_check_single_ended(builder, ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_AIOT), p,
                                     "standard " + std::to_string(standard));
        }
    }

    // Delays and rise times of the LVDS output's GATES under X; a gate's
    // rise time is signed by the way it switches on each edge.
    void lvds_out_data(const ZEB_PATH& x, const std::vector<std::string>& gates)
    {
        for (const char* edge : {"RISE", "FALL"}) {
            const bool rise = std::string(edge) == "RISE";
            for (const std::string& g : gates) {
                this->add(zeb_path(x, {"DELAY", g, edge}), 100);
                this->add(zeb_path(x, {"RISETIME", g, edge}), rise != falls_with_rising_pad(g) ? 60 : -60);
            }
        }
    }
    // Every gate of the Korvel LVDS output: three legs of each pin, the
    // kickers and the terminations.
    static std::vector<std::string> korvel_lvds_out_gates()
    {
        std::vector<std::string> gates = {"KUPA_GATE", "KUPB_GATE", "KDNA_GATE", "KDNB_GATE",
                                          "NTBN1_A",   "NTBN1_B",   "NTBN8_A",   "NTBN8_B"};
        for (const char* g : {"PINA_GATE_P_", "PINA_GATE_N_", "PINB_GATE_P_", "PINB_GATE_N_"})
            for (const char* leg : {"1", "2", "3"}) gates.push_back(g + std::string(leg));
        return gates;
    }
    // Rise and fall of the true-differential PIN: both pads, the
    // differential at the pads and at the far end.
    void cross_check_differential(ZEB_BUFFER_NETLIST_BUILDER& builder, const PAK_PIN* p)
    {
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        for (bool rise : {true, false}) {
            setup.is_rise(rise);
            WERBO_WAVSIM_NETLIST n;
            assemble_differential(builder, n, setup, p);
            cross_check(n, {{"pad", "", 0.2}, {"padb", "", 0.2}, {"pad", "padb", 0.5}, {"far_end", "far_endb", 0.5}},
                        4e-9, edge_name(rise));
        }
    }
    ZEB_TEST_PIN* lvds_pin(const char* cell, PAK_VOD_SELECT_ENUM vod, PAK_PREEMPHASIS_SELECT_ENUM preemphasis)
    {
        ZEB_TEST_PIN* p = this->pin(DEV_IO_STANDARD_LVDS);
        p->cell = cell;
        p->differential = p->true_differential = true;
        p->set_vod(vod);
        p->set_preemphasis(preemphasis);
        return p;
    }

    // The revision-A LVDS-tile buffer's gates: both pairs of every leg.
    void reva_tile_data()
    {
        for (const char* edge : {"RISE", "FALL"}) {
            const bool rise = std::string(edge) == "RISE";
            this->add(zeb_path({}, {REVA_TILE, "OUTPUT", "IOBUF0", "MODEL", edge}), 1);
            for (const char* side : {"1P", "1N"})
                this->add(zeb_path({}, {REVA_TILE, "OUTPUT", "900MV", side, "DIN", edge}), 300);
            for (const char* side : {"P", "N"})
                for (const char* leg : LEG_NAMES)
                    for (const char* end : {"P", "N", "SP", "SN"}) {
                        const std::string g = std::string(side) + leg + end;
                        this->add(zeb_path({}, {REVA_TILE, "OUTPUT", "1800MV", g, "DELAY", "MF", edge}), 100);
                        this->add(zeb_path({}, {REVA_TILE, "OUTPUT", "1800MV", g, "RISETIME", "MF", edge}),
                                  rise ? 60 : -60);
                    }
        }
    }
};

using ZebBufferNgspiceTest = ZEB_NGSPICE_TEST<ZebBufferTest>;
using ZebMiradonteNgspiceTest = ZEB_NGSPICE_TEST<ZebMiradonteTest>;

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
    ZEB_TEST_PIN* p = pin();
    p->set_bit_settings({0x3F, 0x3F});
    cross_check_single_ended(builder(), ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_AIOT), p, "LVDS tile");
}

TEST_F(ZebBufferNgspiceTest, ThreeVoltBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    three_volt_data();
    cross_check_three_volt(builder());
}

TEST_F(ZebBufferNgspiceTest, RevisionAThreeVoltBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    three_volt_data();
    cross_check_three_volt(reva_builder());
}

TEST_F(ZebMiradonteNgspiceTest, ThreeVoltBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    three_volt_data();
    cross_check_three_volt(miradonte());
}

// The Miradonte LVDS I/O buffer, rows 0 to 5 of both sides.
TEST_F(ZebMiradonteNgspiceTest, LvdsIoBufferRiseAndFall)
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
    ZEB_TEST_PIN* p = pin();
    p->set_bit_settings({0x3F, 0x3F});
    cross_check_single_ended(miradonte(), ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_AIOT), p, "LVDS I/O");
}

// The revision-A LVDS-tile buffer: leg pairs grouped by powers of two.
TEST_F(ZebBufferNgspiceTest, RevisionALvdsTileBufferRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    reva_tile_data();
    ZEB_TEST_PIN* p = pin();
    p->cell = REVA_TILE;
    p->set_bit_settings({0x3F, 0x3F});
    cross_check_single_ended(reva_builder(), ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_AIOT), p, "LVDS tile");
}

// The revision-A buffer as the termination under calibration: its legs
// hold still (the pull-down legs on the rising run, the pull-up legs on the
// falling one) while the ramp of the ramp board types drives the pin; the
// ramp's current is what the termination draws.
TEST_F(ZebBufferNgspiceTest, RevisionATerminationUnderPinRamps)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    reva_tile_data();
    ZEB_TEST_PIN* p = pin();
    p->cell = REVA_TILE;
    p->rt_bits = {0x3F, 0x3F};
    for (bool rise : {true, false}) {
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION);
        setup.is_switching(false);
        setup.is_rise(rise);
        setup.set_board_type(rise ? ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT
                                  : ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT);
        WERBO_WAVSIM_NETLIST n(true);
        assemble_single_ended(reva_builder(), n, setup, p);
        ASSERT_EQ(instance_of(n, "mbuf").sub_circuit, "reva_single_ended_rt");
        cross_check(n, {{"pad", "", 0.5}, {"i(Vpin)", "", 0.02}}, 5e-9, edge_name(rise));
    }
}

// The LVDS outputs at the highest VOD with pre-emphasis: every leg, kicker
// and termination gate switches.
TEST_F(ZebBufferNgspiceTest, LvdsOutputRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    lvds_out_data(zeb_path({}, {"IO_48_LVDS_TILE", "LVDSOUT", "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_ON",
                                "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_HIGH"}),
                  korvel_lvds_out_gates());
    cross_check_differential(builder(), lvds_pin("IO_48_LVDS_TILE", PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH,
                                                 PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON));
}

TEST_F(ZebBufferNgspiceTest, RevisionALvdsOutputRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    lvds_out_data(zeb_path({}, {REVA_TILE, "LVDS", "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_ON",
                                "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_HIGH"}),
                  korvel_lvds_out_gates());
    cross_check_differential(reva_builder(), lvds_pin(REVA_TILE, PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH,
                                                      PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON));
}

TEST_F(ZebMiradonteNgspiceTest, LvdsOutputRiseAndFall)
{
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    std::vector<std::string> gates = {"KUPA_GATE", "KUPB_GATE", "KDNA_GATE", "KDNB_GATE",
                                      "NTBN1_A",   "NTBN1_B",   "NTBN8_A",   "NTBN8_B"};
    for (const char* g : {"PINA_GATE_P", "PINA_GATE_N", "PINB_GATE_P", "PINB_GATE_N"})
        for (const char* leg : {"", "_1", "_2"}) gates.push_back(g + std::string(leg));
    lvds_out_data(zeb_path({}, {"IO_48_LVDS_TILE", "LVDS", "ON", "HIGH"}), gates);
    cross_check_differential(miradonte(),
                             lvds_pin("IO_48_LVDS_TILE", PAK_VOD_SELECT_HIGH, PAK_PREEMPHASIS_SELECT_ON));
}
