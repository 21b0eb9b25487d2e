// The revision-A Korvel builder: legs grouped by powers of two, its cells
// and configuration pins, its sub-circuits; and both Korvel builders
// reading the device database's DAG archives.
#include "zeb_buffer_test_support.h"
#include "zeb_netlist_test_support.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_measurement.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const NEW_TILE = "NEW_MOD_IO_48_LVDS_TILE";
const char* const LEGS[19] = {"0",  "1",  "2",  "3",  "4",  "5A", "5B", "6A", "6B", "6C",
                              "6D", "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

class ZebRevaBuilderTest : public ZebBufferTest {
protected:
    // Gate data of CELL at 1.8 V: every gate of every leg DEAR, except the
    // CHEAP ones; rise times signed by edge; reference delays 100 (P) and
    // 70 (N); model 3.
    void gate_data(const std::string& cell, const std::map<std::string, float>& cheap, float dear = 900)
    {
        for (const char* edge : {"RISE", "FALL"}) {
            const bool rise = std::string(edge) == "RISE";
            add(zeb_path({}, {cell, "OUTPUT", "900MV", "1P", "DIN", edge}), 100);
            add(zeb_path({}, {cell, "OUTPUT", "900MV", "1N", "DIN", edge}), 70);
            add(zeb_path({}, {cell, "OUTPUT", "IOBUF0", "MODEL", edge}), 3);
            for (const char* side : {"P", "N"})
                for (const char* leg : LEGS)
                    for (const char* end : {"P", "N", "SP", "SN"}) {
                        const std::string g = std::string(side) + leg + end;
                        const auto found = cheap.find(g);
                        for (const char* slew : {"F", "MF"}) {
                            add(zeb_path({}, {cell, "OUTPUT", "1800MV", g, "DELAY", slew, edge}),
                                found != cheap.end() ? found->second : dear);
                            add(zeb_path({}, {cell, "OUTPUT", "1800MV", g, "RISETIME", slew, edge}), rise ? 5 : -5);
                        }
                    }
        }
    }
    ZEB_TEST_PIN* tile_pin(DEV_IO_STANDARD_ENUM standard = DEV_IO_STANDARD_LVCMOS_1_8V)
    {
        ZEB_TEST_PIN* p = pin(standard);
        p->cell = NEW_TILE;
        return p;
    }
    INSTANCE build(const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p, WERBO_WAVSIM_NETLIST& netlist)
    {
        reva_builder().build_buffer_netlist(&setup, p, &netlist, netlist.get_node_by_name("pad", true),
                                            netlist.get_node_by_name("gnd", true),
                                            netlist.get_node_by_name("vccn", true),
                                            netlist.get_node_by_name("vccpd", true), "mbuf_p", 0.0);
        return instance_of(netlist, "mbuf_p");
    }
};

// Bits select legs by powers of two: 0x40 is the four legs 6A-6D. From leg 4
// on a pin with a slew setting reads the S pair, one without the plain
// pair; both gates of a pair count.
TEST_F(ZebRevaBuilderTest, PredriverDelayGroupsLegsByPowersOfTwo)
{
    gate_data(NEW_TILE, {{"P6ASP", 10}, {"P6ASN", 11}, {"P6BSP", 20}, {"P6BSN", 21}, {"P6CSP", 30}, {"P6CSN", 31},
                         {"P6DSP", 44}, {"P6DSN", 45}, {"P6AP", 60},  {"P6AN", 61},  {"P6BP", 62},  {"P6BN", 63},
                         {"P6CP", 64},  {"P6CN", 64},  {"P6DP", 65},  {"P6DN", 60},  {"N0P", 5},    {"N0N", 6},
                         {"N1P", 50},   {"N1N", 90}});
    struct CASE {
        int up, down;
        PAK_SLEW_CONTROL_ENUM slew;
        double expected_ps; // max(P + 100, N + 70)
    };
    const CASE cases[] = {
        {0x40, 0x01, PAK_SLEW_CONTROL_MEDIUM_FAST, 45 + 100}, // S pairs of 6A-6D; N0P/N0N
        {0x40, 0x01, PAK_SLEW_CONTROL_FAST, 65 + 100},        // plain pairs at slew 0
        {0x40, 0x03, PAK_SLEW_CONTROL_MEDIUM_FAST, 90 + 70},  // N1N sets the pull-down side
    };
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = tile_pin();
        p->set_bit_settings({c.up, c.down});
        p->set_slew_rate(c.slew);
        EXPECT_NEAR(reva_builder().get_single_ended_predriver_delay(&setup, p), c.expected_ps * 1e-12, 1e-18)
            << c.up << "/" << c.down << " slew " << c.slew;
    }
    // A pin outside the configuration-bit model is refused, unless it sits
    // on the configuration cell: that one takes its cell's fixed strength.
    ZEB_TEST_PIN* plain = tile_pin();
    plain->bcm = false;
    plain->set_bit_settings({0x40, 0x01});
    EXPECT_EQ(zeb_internal_error_of([&] { reva_builder().get_single_ended_predriver_delay(&setup, plain); }),
              "Error: pins with IC IO cell name io48tile do not support AIOT. Please update to skip this pin or add "
              "support.");
}

TEST_F(ZebRevaBuilderTest, ConfigurationPinTakesItsCellsStrength)
{
    gate_data("IO_CONFIG", {{"P1P", 12}, {"P1N", 15}, {"N0P", 3}, {"N0N", 4}});
    add(zeb_path({}, {"IO_CONFIG", "1_8", "10MA", "PU"}), 0x02);
    add(zeb_path({}, {"IO_CONFIG", "1_8", "10MA", "PD"}), 0x01);
    ZEB_TEST_PIN* p = pin();
    p->cell = "IO_CONFIG";
    p->ic_cell = "IO_CONFIG";
    p->bcm = false;
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    // The strength's legs only: P1P/P1N and N0P/N0N.
    EXPECT_NEAR(reva_builder().get_single_ended_predriver_delay(&setup, p), (15 + 100) * 1e-12, 1e-18);
    EXPECT_EQ(reva_builder().get_io_decoder_type(p), ZEB_MICRO_TNODES_IOBUF0);
}

// Input timing by cell: the old LVDS-tile cell is unknown here; the new one
// reads the class path, the configuration cells their fixed input selects
// with the decoder read as IOBUF0. No end-of-life scaling.
TEST_F(ZebRevaBuilderTest, InputTimingByCell)
{
    const std::vector<std::string> selects = {"A_IOB_DQSIN", "A_IOB_DQSIN_OFF", "A_IOB_LVDSIN", "A_IOB_LVDSIN_OFF",
                                              "A_IOB_INBUF_SELECT", "A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH"};
    struct CASE {
        const char* cell;
        ZEB_PATH delay, wire;
    };
    std::vector<CASE> cases = {
        {NEW_TILE, zeb_path({}, {NEW_TILE, "INPUT", "DELAY", "900MV", "TTL18", "1800MV", "1800MV"}),
         zeb_path({}, {NEW_TILE, "INPUT", "WIRE", "900MV", "TTL18", "0"})}};
    for (const char* cell : {"IO_CONFIG", "SOC_PSS"}) {
        ZEB_PATH delay = zeb_path(zeb_path({}, {cell, "INPUT", "DELAY"}), selects);
        delay.push_back(zeb_tnode("1800MV"));
        cases.push_back({cell, delay, zeb_path(zeb_path(zeb_path({}, {cell, "INPUT", "WIRE"}), selects), {"IOBUF0"})});
    }
    for (const CASE& c : cases) {
        for (const char* edge : {"RISE", "FALL"}) {
            add(zeb_path(c.delay, {"A", edge}), 100);
            add(zeb_path(c.delay, {"B", edge}), 10);
            add(zeb_path(c.delay, {"C", edge}), 4);
            add(zeb_path(c.wire, {"CODATOVR", edge}), 7.5f);
            add(zeb_path(c.wire, {"DATOVRO", edge}), 1000);
            add(zeb_path({}, {c.cell, "INPUT", "EXTRAWIRE", "900MV", edge}), 2);
        }
        add(zeb_path({}, {c.cell, "INPUT", "EOL"}), 1.5f);
    }
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->family_cell = c.cell;
        p->bcm = false;
        p->slew_rise = p->slew_fall = 4.0; // 100 + 10/2 + 4/4 = 106
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(reva_builder().get_input_timing_results(p));
        auto* body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(results.get());
        ASSERT_NE(body, nullptr) << c.cell;
        EXPECT_EQ(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), 106 + 9) << c.cell;
        EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), 9.5e-12, 1e-18) << c.cell;
    }
    ZEB_TEST_PIN* old = pin();
    old->family_cell = "IO_48_LVDS_TILE";
    EXPECT_EQ(zeb_internal_error_of([&] { delete reva_builder().get_input_timing_results(old); }), "Unknown cell name.");
}

// The 80 ports: both gates of each selected pair, idle pull-up pairs on the
// reference, idle pull-down pairs on VCCPD; the static levels of the pairs
// by set-up; seven parameters outside parallel OCT, 43 inside.
TEST_F(ZebRevaBuilderTest, SingleEndedNetlistPairsLevelsAndParameters)
{
    gate_data(NEW_TILE, {});
    struct CASE {
        const char* what;
        ZEB_SIMULATION_TYPE_ENUM type;
        bool switching, rise;
        const char* circuit;
        size_t parameters;
        std::string p6a[2]; // sources on the selected pull-up pair
        std::string n0[2];  // and pull-down pair
    };
    const CASE cases[] = {
        {"AIOT rising", ZEB_SIMULATION_TYPE_AIOT, true, true, "reva_single_ended", 7,
         {"tanh 0.9 5e+08 1e-09 0.9", "tanh 0.9 5e+08 1e-09 0.9"}, {"tanh 0.9 5e+08 9.7e-10 0.9", "tanh 0.9 5e+08 9.7e-10 0.9"}},
        {"parallel OCT", ZEB_SIMULATION_TYPE_PARALLEL_OCT, false, true, "reva_single_ended_rt", 43,
         {"dc 1.8", "dc 0"}, {"dc 1.8", "dc 0"}},
        {"calibration rising", ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, false, true, "reva_single_ended_rt", 43,
         {"dc 0", "dc 0"}, {"dc 1.8", "dc 0"}},
        {"calibration falling", ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, false, false, "reva_single_ended_rt", 43,
         {"dc 1.8", "dc 0"}, {"dc 1.8", "dc 1.8"}},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = tile_pin();
        p->set_bit_settings({0x40, 0x01});
        p->rt_bits = {0x40, 0x01}; // a parallel termination takes these
        p->linearization_bits = {0x5, 0xA};
        p->lvrten = 1;
        ZEB_SIMULATION_SETUP setup(c.type);
        setup.is_switching(c.switching);
        setup.is_rise(c.rise);
        WERBO_WAVSIM_NETLIST netlist(true);
        const INSTANCE x = build(setup, p, netlist);
        ASSERT_EQ(x.sub_circuit, c.circuit) << c.what;
        ASSERT_EQ(x.ports.size(), 80u) << c.what;
        std::vector<std::string> expected;
        for (const char* side : {"p", "n"})
            for (int leg = 0; leg < 19; ++leg) {
                const bool on = (side[0] == 'p' && leg >= 7 && leg <= 10) || (side[0] == 'n' && leg == 0);
                for (const char* end : {"p", "n"})
                    expected.push_back(on ? "mbuf_p." + std::string(side) + lower(LEGS[leg]) + end
                                          : (side[0] == 'p' ? "gnd" : "vccpd"));
            }
        expected.insert(expected.end(), {"vccn", "vccpd", "gnd", "pad"});
        EXPECT_EQ(x.ports, expected) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.p6ap"), c.p6a[0]) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.p6an"), c.p6a[1]) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.n0p"), c.n0[0]) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.n0n"), c.n0[1]) << c.what;
        ASSERT_EQ(x.parameters.size(), c.parameters) << c.what;
        if (c.parameters == 43) {
            // Linearization 0x5 then 0xA (the falling one cleared in a rising
            // calibration and the other way round), not-POD, LVRTEN, the
            // pull-up word (bit 6) and the pull-down word (bit 0).
            const bool cal = c.type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION;
            const std::vector<double> head(x.parameters.begin(), x.parameters.begin() + 27);
            std::vector<double> want = {0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
            if (cal && c.rise) want[1] = want[3] = want[17] = 0;
            if (cal && !c.rise) want[6] = want[8] = want[19] = 0;
            EXPECT_EQ(head, want) << c.what;
        }
    }
}

// Outside parallel OCT: the pre-emphasis level without the standard's
// change (standard 108 stays 1.0), and none for a configuration pin.
TEST_F(ZebRevaBuilderTest, SingleEndedParametersOfTheTimingFlow)
{
    gate_data(NEW_TILE, {});
    gate_data("IO_CONFIG", {});
    add(zeb_path({}, {"IO_CONFIG", "1_8", "10MA", "PU"}), 0x01);
    add(zeb_path({}, {"IO_CONFIG", "1_8", "10MA", "PD"}), 0x01);
    ZEB_TEST_PIN* tile = tile_pin(static_cast<DEV_IO_STANDARD_ENUM>(108));
    ZEB_TEST_PIN* config = pin();
    config->cell = config->ic_cell = "IO_CONFIG";
    config->bcm = false;
    for (ZEB_TEST_PIN* p : {tile, config}) {
        p->set_bit_settings({0x01, 0x01});
        p->set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_PRE_1);
    }
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    setup.is_rise(false);
    WERBO_WAVSIM_NETLIST netlist(true);
    EXPECT_EQ(build(setup, tile, netlist).parameters, (std::vector<double>{3, 1, 0, 1, -1, 0, 1}));
    WERBO_WAVSIM_NETLIST config_netlist(true);
    EXPECT_EQ(build(setup, config, config_netlist).parameters, (std::vector<double>{3, 1, 0, 0, 0, 0, 1}));
}

// The LVDS output of revision A: its own sub-circuit, no parameter, the
// DAG node under LVDS; the pre-driver delay reads the same node.
TEST_F(ZebRevaBuilderTest, LvdsOutputUsesItsOwnSubCircuit)
{
    const ZEB_PATH x = zeb_path({}, {NEW_TILE, "LVDS", "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_OFF",
                                     "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_LOW"});
    for (const char* edge : {"RISE", "FALL"})
        for (const char* g : {"PINA_GATE_P_1", "PINA_GATE_N_1", "PINB_GATE_P_1", "PINB_GATE_N_1", "KUPA_GATE",
                              "KUPB_GATE", "KDNA_GATE", "KDNB_GATE"}) {
            add(zeb_path(x, {"DELAY", g, edge}), std::string(g) == "PINB_GATE_N_1" ? 33.0f : 20.0f);
            add(zeb_path(x, {"RISETIME", g, edge}), 4);
        }
    ZEB_TEST_PIN* p = tile_pin(DEV_IO_STANDARD_LVDS);
    p->differential = p->true_differential = true;
    p->set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
    p->set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    EXPECT_NEAR(reva_builder().get_delay_through_predriver(&setup, p), 33e-12, 1e-18);
    WERBO_WAVSIM_NETLIST netlist(true);
    reva_builder().build_true_differential_buffer_netlist(
        &setup, p, &netlist, netlist.get_node_by_name("pad", true), netlist.get_node_by_name("padb", true),
        netlist.get_node_by_name("gnd", true), netlist.get_node_by_name("vccn", true),
        netlist.get_node_by_name("vccpd", true), "ignored", 0.0);
    const INSTANCE inst = instance_of(netlist, "mbuf");
    EXPECT_EQ(inst.sub_circuit, "reva_lvds_out");
    EXPECT_EQ(inst.ports.size(), 26u);
    EXPECT_TRUE(inst.parameters.empty());
}

// Single-ended measurements: both gates of every leg pair, and RS gates
// only (the RT names of the Korvel builder are not asked for).
TEST_F(ZebRevaBuilderTest, MeasurementsOfPairsAndRsGates)
{
    ZEB_TEST_PIN* p = tile_pin();
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist;
    for (const char* node : {"mbuf.p7hn", "mbuf.n0p", "mbuf.x0_rtp:g", "mbuf.rs_pgate7h"}) netlist.get_node_by_name(node, true);
    WERBO_MEASUREMENT_SET measurements;
    reva_builder().generate_measurements(&setup, p, &netlist, &measurements);
    EXPECT_NE(measurements.get_measurement("delay_p7hn"), nullptr);
    EXPECT_NE(measurements.get_measurement("delay_n0p"), nullptr);
    EXPECT_NE(measurements.get_measurement("delay_rs_pgate7h"), nullptr);
    EXPECT_EQ(measurements.get_number_of_measurements(), 3);
}

// The factory makes the revision-A builder for a device with trait 34; it
// names its own libraries and DAG.
TEST_F(ZebRevaBuilderTest, FactoryAndFileNames)
{
    zeb_make_current(zeb_register_variant("KVR10F39I1.json"));
    ZEB_BUFFER_NETLIST_BUILDER* made = ZEB_FACTORY::allocate_buffer_netlist_builder_interface(m_model.get(), DEV_DEVICE_INVALID);
    auto* reva = dynamic_cast<ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER*>(made);
    ASSERT_NE(reva, nullptr);
    EXPECT_EQ(reva->get_file_base_name("circuits"), "vlg_korvel_reva_wavsim_circuits");
    EXPECT_EQ(reva->get_file_base_name("netlist_key"), "vlg_korvel_reva_wavsim_netlist_key_circuits");
    EXPECT_EQ(reva->get_file_base_name("models"), "vlg_korvel_reva_wavsim_ss_100c");
    EXPECT_EQ(reva->get_file_base_name("dag"), "vlg_korvel_reva_aiot_ss_100c_nom");
    ZEB_FACTORY::destroy(made);
}

// Both builders load the device database's DAG archive of their corner
// (built from its text) through the micro-tnode DAG, and answer from it
// what the DAG itself holds.
TEST_F(ZebRevaBuilderTest, BuildersReadTheDeviceDatabaseDag)
{
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    // Both on the catalog part's pins (the revision-A variant part has no
    // pads); each builder names its own archive.
    struct CASE {
        const char* part;
        const char* cell;
        std::vector<std::string> output; // below the cell, to the gate data
    };
    const CASE cases[] = {{"KVS10", "IO_48_LVDS_TILE", {"OUTPUT", "IOBUF0", "1800MV"}},
                          {"KVR10F39I1", NEW_TILE, {"OUTPUT", "1800MV"}}};
    for (const CASE& c : cases) {
        std::unique_ptr<ZEB_BUFFER_NETLIST_BUILDER> made;
        if (std::string(c.part) == "KVS10")
            made = std::make_unique<ZEB_KORVEL_BUFFER_NETLIST_BUILDER>(m_model.get());
        else
            made = std::make_unique<ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER>(m_model.get());
        made->load_simulation_models();
        ZEB_MICRO_TNODES_DAG* dag = made->get_micro_tnodes_dag();
        ASSERT_NE(dag, nullptr) << c.part;
        ZEB_DAG_NODE* root = dag->get_root();
        ASSERT_NE(root, nullptr);
        ZEB_TEST_PIN* p = pin();
        p->cell = c.cell;
        p->set_bit_settings({0x01, 0x01});
        // Leg 0 of each side: the Korvel builder reads P0P and N0N, the
        // revision-A one both gates of each pair.
        const ZEB_PATH at = zeb_path({zeb_tnode(c.cell)}, c.output);
        ZEB_DAG_NODE* gates = root->move_to_node(static_cast<int>(at.size()), at[0], at[1], at[2],
                                                 at.size() > 3 ? at[3] : ZEB_MICRO_TNODES_INVALID);
        auto delay = [&](const char* gate) {
            return gates->get_data(4, zeb_tnode(gate), ZEB_MICRO_TNODES_DELAY, ZEB_MICRO_TNODES_MF,
                                   ZEB_MICRO_TNODES_RISE);
        };
        const bool reva = std::string(c.part) != "KVS10";
        const double p_gate = reva ? std::max(delay("P0P"), delay("P0N")) : delay("P0P");
        const double n_gate = reva ? std::max(delay("N0P"), delay("N0N")) : delay("N0N");
        auto din = [&](const char* side) {
            return root->get_data(6, zeb_tnode(c.cell), ZEB_MICRO_TNODES_OUTPUT, zeb_tnode("900MV"), zeb_tnode(side),
                                  ZEB_MICRO_TNODES_DIN, ZEB_MICRO_TNODES_RISE);
        };
        const double expected = std::max(p_gate + din("1P"), n_gate + din("1N")) * 1e-12;
        EXPECT_GT(expected, 0.0);
        EXPECT_NEAR(made->get_single_ended_predriver_delay(&setup, p), expected, 1e-18) << c.part;
    }
}

// Each revision-A buffer kind built from the device database's DAG and
// libraries: its sub-circuit and port count.
TEST_F(ZebRevaBuilderTest, NetlistOfEachBufferKindFromTheDeviceDatabase)
{
    ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER reva(m_model.get());
    reva.overwrite_bit_settings(true);
    ZEB_TEST_PIN* three_volt = pin();
    three_volt->family_cell = "IO_3VIO_BUFFER";
    three_volt->bcm = false;
    ZEB_TEST_PIN* tile = tile_pin();
    ZEB_TEST_PIN* lvds = tile_pin(DEV_IO_STANDARD_LVDS);
    lvds->differential = lvds->true_differential = true;
    lvds->set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH);
    lvds->set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON);
    struct CASE {
        ZEB_TEST_PIN* pin;
        const char* instance;
        const char* circuit;
        size_t ports, parameters;
    };
    const CASE cases[] = {{three_volt, "mbuf_p", "single_ended_3vio", 35, 1},
                          {tile, "mbuf_p", "reva_single_ended", 80, 7},
                          {lvds, "mbuf", "reva_lvds_out", 26, 0}};
    for (const CASE& c : cases) {
        c.pin->set_bit_settings({0x1F, 0x1F});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        WERBO_WAVSIM_NETLIST netlist(true);
        auto node = [&netlist](const char* name) { return netlist.get_node_by_name(name, true); };
        if (c.pin == lvds)
            reva.build_true_differential_buffer_netlist(&setup, c.pin, &netlist, node("pad"), node("padb"), node("gnd"),
                                                        node("vccn"), node("vccpd"), "mbuf", 0.0);
        else
            reva.build_buffer_netlist(&setup, c.pin, &netlist, node("pad"), node("gnd"), node("vccn"), node("vccpd"),
                                      "mbuf_p", 0.0);
        const INSTANCE x = instance_of(netlist, c.instance);
        EXPECT_EQ(x.sub_circuit, c.circuit);
        EXPECT_EQ(x.ports.size(), c.ports) << c.circuit;
        EXPECT_EQ(x.parameters.size(), c.parameters) << c.circuit;
    }
}

// Every pad of the catalog parts names an I/O block cell that is a
// micro-tnode, so the builders find its data (the 3-V pads go by their
// I/O category).
TEST_F(ZebRevaBuilderTest, CatalogPadsNameKnownCells)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        zeb_make_current(part);
        const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
        ASSERT_NE(pads, nullptr);
        for (unsigned int id = 0; id < pads->get_number_of_pads(); ++id) {
            const DEV_PAD* pad = pads->get_pad(id);
            if (pad->is_valid_string_enum(DEV_PAD_STRING_IO_CATEGORY)) continue;
            std::string cell = pad->get_string_data(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME);
            if (cell == "io48tilelvds") cell = "io_48_lvds_tile"; // the Korvel pin's own reading
            EXPECT_NE(zeb_tnode(cell), ZEB_MICRO_TNODES_INVALID) << part << " " << cell;
        }
    }
}
