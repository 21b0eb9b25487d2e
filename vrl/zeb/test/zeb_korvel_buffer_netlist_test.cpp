// The Korvel builder's netlists: which gates are driven, how, and where the
// other ports go, read from the netlist's canonical text.
#include "zeb_buffer_test_support.h"
#include "zeb_netlist_test_support.h"

#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"

namespace {

// Common start of the data keys. The tests append voltages, gate, quantity, slew and edge below
// it, and a key has to match what the builder looks up part by part.
const ZEB_PATH ZEB_KORVEL_BUFFER_NETLIST_LVDS_TILE = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
const ZEB_PATH ZEB_KORVEL_BUFFER_NETLIST_THREE_VOLT = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT"});
// The index is the port position within one side, not the bit number: positions 5 and 6 are legs
// 5a and 5b. The same names form the data keys and the expected node names, so the order here must
// stay that of the sub-circuit's ports.
const char* const ZEB_KORVEL_BUFFER_NETLIST_LEG_NAMES[19] = {"0",  "1",  "2",  "3",  "4",  "5a", "5b", "6a", "6b", "6c",
                                   "6d", "7a", "7b", "7c", "7d", "7e", "7f", "7g", "7h"};

} // namespace

// Supplies data for the LVDS-tile buffer and a short way to build a single-ended netlist and get
// back its instance. A test fills in its data before it builds, since the builder takes delays and
// rise times from there. The 3-V and LVDS output tests enter their own, smaller sets.
class ZebKorvelNetlistTest : public ZebBufferTest {
protected:
    // LVDS-tile data: every gate of both sides, delays of 10 ps and rise
    // times signed by edge.
    void lvds_tile_data()
    {
        for (const char* edge : {"RISE", "FALL"}) {
            const bool rise = std::string(edge) == "RISE";
            // The model number 3 comes back as the first parameter of the instance.
            add(zeb_path(ZEB_KORVEL_BUFFER_NETLIST_LVDS_TILE, {"IOBUF0", "MODEL", edge}), 3);
            // The 40 ps of the core stage add to the 10 ps of a gate, which is the 5e-11 in the
            // expected switching sources.
            for (const char* side : {"1P", "1N"}) add(zeb_path(ZEB_KORVEL_BUFFER_NETLIST_LVDS_TILE, {"900MV", side, "DIN", edge}), 40);
            for (const char* side : {"P", "N"})
                for (const char* leg : ZEB_KORVEL_BUFFER_NETLIST_LEG_NAMES)
                    for (const char* end : {"P", "N", "SP", "SN"}) {
                        // Names such as P0P or N5aSN: two sides, 19 legs and four ends make 152
                        // gates. As all of them have data, a wrongly selected leg shows up in the
                        // port list and not as a missing value.
                        const std::string g = std::string(side) + leg + end;
                        for (const char* slew : {"F", "MF", "M", "S"}) {
                            add(zeb_path(ZEB_KORVEL_BUFFER_NETLIST_LVDS_TILE, {"IOBUF0", "1800MV", g, "DELAY", slew, edge}), 10);
                            // A rise time of 5 appears as 5e+08 in the source text. The sign
                            // differs by edge so that data taken from the wrong edge would change
                            // the expected text.
                            add(zeb_path(ZEB_KORVEL_BUFFER_NETLIST_LVDS_TILE, {"IOBUF0", "1800MV", g, "RISETIME", slew, edge}), rise ? 5 : -5);
                        }
                    }
        }
    }
    INSTANCE build(const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p, WERBO_WAVSIM_NETLIST& netlist)
    {
        return zeb_build_single_ended(builder(), setup, p, netlist);
    }
};

// Port order and undriven defaults of the LVDS-tile buffer: 19 pull-up
// positions (reference when idle), 19 pull-down positions (VCCPD when
// idle), then VCCIO, VCCPD, reference and pad.
TEST_F(ZebKorvelNetlistTest, LvdsTilePortsBySetUp)
{
    lvds_tile_data();
    // The vectors up and down hold port positions, which index the table of leg names.
    struct CASE {
        const char* what;
        ZEB_SIMULATION_TYPE_ENUM type;
        bool switching;
        std::vector<int> up, down;  // driven positions
        const char* up_source;      // on mbuf_p.p0p ("" when not driven)
        const char* down_source;    // on mbuf_p.n1n
    };
    // The low four bits of a word select legs 0 to 3 one by one; the rest is a count of further
    // legs from leg 4 on. 0x35 has bits 0 and 2 and a count of 3, giving positions 0, 2, 4, 5, 6.
    // 0x12 has bit 1 and a count of 1, giving 1 and 4. The sweep drives no gate although the same
    // bits are set.
    const CASE cases[] = {
        {"AIOT rising", ZEB_SIMULATION_TYPE_AIOT, true, {0, 2, 4, 5, 6}, {1, 4}, "tanh 0.9 5e+08 5e-11 0.9",
         "tanh 0.9 5e+08 5e-11 0.9"},
        {"input IBIS sweep", ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP, false, {}, {}, "", ""},
        {"parallel OCT", ZEB_SIMULATION_TYPE_PARALLEL_OCT, false, {0, 2, 4, 5, 6}, {1, 4}, "dc 1.8", "dc 0"},
        {"parallel OCT calibration", ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, false, {0, 2, 4, 5, 6}, {1, 4},
         "dc 0", "dc 0"},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({0x35, 0x12});
        ZEB_SIMULATION_SETUP setup(c.type);
        setup.is_switching(c.switching);
        // A new netlist for each case, so that gate nodes and sources of the case before cannot
        // satisfy the checks.
        WERBO_WAVSIM_NETLIST netlist(true);
        const INSTANCE x = build(setup, p, netlist);
        ASSERT_EQ(x.sub_circuit, "single_ended") << c.what;
        std::vector<std::string> expected;
        for (int i = 0; i < 19; ++i) {
            const bool on = std::find(c.up.begin(), c.up.end(), i) != c.up.end();
            // Position 5 becomes "mbuf_p.p5ap" when driven: side, leg, then the end letter of the
            // gate.
            expected.push_back(on ? std::string("mbuf_p.p") + ZEB_KORVEL_BUFFER_NETLIST_LEG_NAMES[i] + "p" : "gnd");
        }
        for (int i = 0; i < 19; ++i) {
            const bool on = std::find(c.down.begin(), c.down.end(), i) != c.down.end();
            expected.push_back(on ? std::string("mbuf_p.n") + ZEB_KORVEL_BUFFER_NETLIST_LEG_NAMES[i] + "n" : "vccpd");
        }
        expected.insert(expected.end(), {"vccn", "vccpd", "gnd", "pad"});
        EXPECT_EQ(x.ports, expected) << c.what;
        // The port list shows which nodes are connected but not what drives them, so one gate of
        // each side is checked for its source as well. The parallel OCT set-up holds p0p at 1.8 V,
        // its calibration at 0.
        EXPECT_EQ(source_on(netlist, "mbuf_p.p0p"), c.up_source) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.n1n"), c.down_source) << c.what;
    }
}

// The eight parameters; the pre-emphasis level of strength 2 is 1.0, and
// 3.0 for the standards that take the stronger setting.
TEST_F(ZebKorvelNetlistTest, LvdsTileParametersAndPreemphasis)
{
    lvds_tile_data();
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        PAK_PREEMPHASIS_STRENGTH_ENUM strength;
        double level;
    };
    // Standard 108 turns the same strength PRE_1 from 1.0 into 3.0, the level PRE_3 has on the
    // ordinary standard. Off gives 0 and not a missing parameter.
    const CASE cases[] = {{DEV_IO_STANDARD_LVCMOS_1_8V, PAK_PREEMPHASIS_STRENGTH_PRE_1, 1.0},
                          {static_cast<DEV_IO_STANDARD_ENUM>(108), PAK_PREEMPHASIS_STRENGTH_PRE_1, 3.0},
                          {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_PREEMPHASIS_STRENGTH_PRE_3, 3.0},
                          {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_PREEMPHASIS_STRENGTH_PRE_OFF, 0.0}};
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(c.standard);
        p->set_bit_settings({0x01, 0x01});
        p->set_preemphasis_strength(c.strength);
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        // Makes parameter 3 zero, so the check sees the chosen edge and not a default for rising.
        setup.is_rise(false);
        WERBO_WAVSIM_NETLIST netlist(true);
        const INSTANCE x = build(setup, p, netlist);
        // Asserted, since the checks below index up to parameter 7.
        ASSERT_EQ(x.parameters.size(), 8u);
        EXPECT_EQ(x.parameters[0], 3.0);   // model
        EXPECT_EQ(x.parameters[3], 0.0);   // falling
        EXPECT_EQ(x.parameters[4], c.level) << c.standard << " " << c.strength;
        EXPECT_EQ(x.parameters[7], 1.0);   // SS process
    }
}

// The 3-V buffer at 3.0 V: HV0 and HV1 of every pull-up leg stay on the
// reference node even where the leg's bit is set; bit 4 also drives leg 5.
TEST_F(ZebKorvelNetlistTest, ThreeVoltBufferPortsAtThreeVolts)
{
    const ZEB_PATH x = zeb_path(ZEB_KORVEL_BUFFER_NETLIST_THREE_VOLT, {"900MV", "3000MV"});
    for (const char* edge : {"RISE", "FALL"}) {
        add(zeb_path(ZEB_KORVEL_BUFFER_NETLIST_THREE_VOLT, {"0", "MODEL", edge}), 2);
        // The two edges get different values on purpose: the expected bias source is their mean,
        // (1 + 2) / 2 = 1.5 V, which neither edge alone would give.
        add(zeb_path(x, {"VBIAS", edge}), std::string(edge) == "RISE" ? 1.0f : 2.0f);
        add(zeb_path(x, {"1P", "DIN", edge}), 40);
        add(zeb_path(x, {"1N", "DIN", edge}), 40);
        // Lists just the gates that the bit word should drive at this voltage. The HV0 and HV1
        // gates have no data here.
        for (const char* g : {"P0_G", "P0_GB", "P4A_G", "P4A_GB", "P4B_G", "P4B_GB", "N0", "N4", "N5"}) {
            add(zeb_path(x, {g, "DELAY", "MF", edge}), 10);
            add(zeb_path(x, {g, "RISETIME", "MF", edge}), 5);
        }
    }
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVCMOS_3_0V);
    p->family_cell = "IO_3VIO_BUFFER";
    p->bcm = false;
    // 0x11 sets bits 0 and 4 on both sides. Bit 0 drives leg 0; bit 4 drives P4A together with
    // P4B, and N4 together with N5.
    p->set_bit_settings({0x11, 0x11});
    builder().overwrite_bit_settings(true);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist(true);
    const INSTANCE inst = build(setup, p, netlist);
    ASSERT_EQ(inst.sub_circuit, "single_ended_3vio");
    std::vector<std::string> expected;
    // Four ports for each of six pull-up legs, in the order G, GB, HV0, HV1. An idle G gate sits
    // on the reference but an idle GB gate on VCCPD, so the two must not be swapped.
    for (const char* leg : {"p0", "p1", "p2", "p3", "p4a", "p4b"}) {
        const bool on = std::string(leg) == "p0" || std::string(leg) == "p4a" || std::string(leg) == "p4b";
        expected.push_back(on ? std::string("mbuf_p.") + leg + "_g" : "gnd");
        expected.push_back(on ? std::string("mbuf_p.") + leg + "_gb" : "vccpd");
        expected.push_back("gnd"); // HV0 above 1.8 V
        expected.push_back("gnd"); // HV1
    }
    // The three VCCPD entries are the idle legs 1 to 3. After these six ports come the bias node,
    // the supplies, the reference and the pad.
    for (const char* n : {"n0n", "vccpd", "vccpd", "vccpd", "n4n", "n5n"})
        expected.push_back(std::string(n) == "vccpd" ? "vccpd" : std::string("mbuf_p.") + n);
    expected.insert(expected.end(), {"mbuf_p.vbias", "vccn", "vccpd", "gnd", "pad"});
    EXPECT_EQ(inst.ports, expected);
    // This sub-circuit takes the model number alone, unlike the eight parameters of the LVDS-tile
    // buffer.
    EXPECT_EQ(inst.parameters, std::vector<double>{2.0});
    EXPECT_EQ(source_on(netlist, "mbuf_p.vbias"), "dc 1.5");
}

// The LVDS output with the lowest VOD and pre-emphasis off drives the four
// _1 gates and the four kickers only; it is always the instance "mbuf".
TEST_F(ZebKorvelNetlistTest, LvdsOutputLowVodWithoutPreemphasis)
{
    const ZEB_PATH x = zeb_path({}, {"IO_48_LVDS_TILE", "LVDSOUT", "A_IOB_LVDSOUT_PRE_EMP", "A_IOB_LVDSOUT_PRE_EMP_OFF",
                                     "A_IOB_LVDSOUT_VOD", "A_IOB_LVDSOUT_VOD_LOW"});
    // Data exists for these eight gates and no others, matching the gates the expected port list
    // shows as driven.
    const std::vector<std::string> driven = {"PINA_GATE_P_1", "PINA_GATE_N_1", "PINB_GATE_P_1", "PINB_GATE_N_1",
                                             "KUPA_GATE",     "KUPB_GATE",     "KDNA_GATE",     "KDNB_GATE"};
    for (const char* edge : {"RISE", "FALL"})
        for (const std::string& g : driven) {
            add(zeb_path(x, {"DELAY", g, edge}), 20);
            add(zeb_path(x, {"RISETIME", g, edge}), 4);
        }
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVDS);
    // Both flags are needed for a true differential pin; differential alone marks a
    // pseudo-differential one, as the measurement test below uses it.
    p->differential = p->true_differential = true;
    p->set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
    p->set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist(true);
    // The instance name passed in, "ignored", must have no effect: the lookup that follows finds
    // the instance as "mbuf".
    builder().build_true_differential_buffer_netlist(
        &setup, p, &netlist, netlist.get_node_by_name("pad", true), netlist.get_node_by_name("padb", true),
        netlist.get_node_by_name("gnd", true), netlist.get_node_by_name("vccn", true),
        netlist.get_node_by_name("vccpd", true), "ignored", 0.0);
    const INSTANCE inst = instance_of(netlist, "mbuf");
    ASSERT_EQ(inst.sub_circuit, "lvds_out");
    // The gates of a pin come in threes, the driven _1 gate first. The idle P gates rest on VCCN
    // and the idle N gates on the reference, the opposite of the single-ended buffer, whose idle
    // pull-ups rest on the reference.
    const std::vector<std::string> expected = {
        "pad", "padb", "mbuf.pina_gate_p_1", "vccn", "vccn", "mbuf.pinb_gate_p_1", "vccn", "vccn", "gnd",
        "mbuf.pina_gate_n_1", "gnd", "gnd", "mbuf.pinb_gate_n_1", "gnd", "gnd", "vccn", "vccn", "vccn", "vccn",
        "mbuf.kupa_gate", "mbuf.kupb_gate", "mbuf.kdna_gate", "mbuf.kdnb_gate", "gnd", "vccn", "gnd"};
    EXPECT_EQ(inst.ports, expected);
    // Here the 20 ps of the gate stand alone as 2e-11, with no core stage added, and the rise time
    // of 4 gives 4e+08.
    EXPECT_EQ(source_on(netlist, "mbuf.kupa_gate"), "tanh 0.9 4e+08 2e-11 0.9");
}

// Internal-node measurements: a node present only under its gate name is
// measured under the debug name; pseudo-differential pins get none.
TEST_F(ZebKorvelNetlistTest, AiotMeasurementsFindGateNamesAndSkipPseudoDifferentialPins)
{
    ZEB_TEST_PIN* p = pin();
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist;
    // The nodes are made by hand instead of building a buffer, so the test decides which exist.
    // This one carries a gate name and is measured as delay_rt_pgate0; p0p is measured under its
    // own name.
    netlist.get_node_by_name("mbuf.x0_rtp:g", true);
    netlist.get_node_by_name("mbuf.p0p", true);
    WERBO_MEASUREMENT_SET measurements;
    builder().generate_measurements(&setup, p, &netlist, &measurements);
    EXPECT_NE(measurements.get_measurement("delay_rt_pgate0"), nullptr);
    EXPECT_NE(measurements.get_measurement("delay_p0p"), nullptr);
    // Exactly two: an internal node that is not in the netlist gets no measurement.
    EXPECT_EQ(measurements.get_number_of_measurements(), 2);

    // The netlist still holds both nodes, so the count of zero in the new set is due to the kind
    // of pin and not to missing nodes.
    p->differential = true;
    WERBO_MEASUREMENT_SET none;
    builder().generate_measurements(&setup, p, &netlist, &none);
    EXPECT_EQ(none.get_number_of_measurements(), 0);
}
