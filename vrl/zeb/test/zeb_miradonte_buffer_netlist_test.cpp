// The Miradonte builder's netlists: which gates are driven, how, where the
// idle ports go, the instance parameters, and the internal-node
// measurements, read from the netlist's canonical text.
#include "zeb_miradonte_test_support.h"

#include "vrl_werbo/werbo_measurement.h"

#include <algorithm>

namespace {

const ZEB_PATH ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
const ZEB_PATH THREE_VOLT = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT"});
const char* const ZEB_MIRADONTE_BUFFER_NETLIST_EDGES[2] = {"RISE", "FALL"};

// Ports of the LVDS I/O buffer with pull-up rows 0, 7 and 8 and pull-down
// row 1 driven at slew MF: idle main gates at gnd (pull-up) and VCCPD
// (pull-down), slew pull-up gates at VCCPD, slew pull-down gates at gnd.
const std::vector<std::string> LVDSIO_PORTS_0X81_0X02 = {
    "mbuf_p.p0p", "gnd", "gnd",                                                  // P0P P1P P2P
    "gnd", "vccpd", "gnd", "gnd", "vccpd", "gnd", "gnd", "vccpd", "gnd",         // P3 P4 P5
    "gnd", "vccpd", "gnd", "mbuf_p.p7p", "vccpd", "gnd", "mbuf_p.p7ap", "vccpd", "gnd", // P6 P7 P7A
    "vccpd", "mbuf_p.n1n", "vccpd",                                              // N0N N1N N2N
    "vccpd", "vccpd", "gnd", "vccpd", "vccpd", "gnd", "vccpd", "vccpd", "gnd",   // N3 N4 N5
    "vccpd", "vccpd", "gnd", "vccpd", "vccpd", "gnd", "vccpd", "vccpd", "gnd",   // N6 N7A N7B
    "vccn", "vccpd", "gnd", "pad"};

} // namespace

class ZebMiradonteNetlistTest : public ZebMiradonteTest {
protected:
    // LVDS I/O data: every gate at both slews with 10 ps delays and rise
    // times signed by edge.
    void lvdsio_data()
    {
        for (const char* edge : ZEB_MIRADONTE_BUFFER_NETLIST_EDGES) {
            const bool rise = std::string(edge) == "RISE";
            add(zeb_path(ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO, {"DDRIO_0", "MODEL", edge}), 4);
            add(zeb_path(ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO, {"900MV", "1P", "DIN", edge}), 40);
            add(zeb_path(ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO, {"900MV", "1N", "DIN", edge}), 30);
            std::vector<std::string> gates = {"P0P", "P1P", "P2P", "N0N", "N1N", "N2N"};
            for (const char* row : {"P3", "P4", "P5", "P6", "P7", "P7A"})
                for (const char* end : {"P", "SP", "SN"}) gates.push_back(std::string(row) + end);
            for (const char* row : {"N3", "N4", "N5", "N6", "N7A", "N7B"})
                for (const char* end : {"N", "SP", "SN"}) gates.push_back(std::string(row) + end);
            for (const std::string& g : gates)
                for (const char* slew : {"F", "MF", "M"}) {
                    add(zeb_path(ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO, {"1800MV", g, "DELAY", slew, edge}), 10);
                    add(zeb_path(ZEB_MIRADONTE_BUFFER_NETLIST_LVDSIO, {"1800MV", g, "RISETIME", slew, edge}), rise ? 5 : -5);
                }
        }
    }
    INSTANCE build(const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p, WERBO_WAVSIM_NETLIST& netlist)
    {
        return zeb_build_single_ended(miradonte(), setup, p, netlist);
    }
};

// The LVDS I/O buffer's 46 ports by set-up: bit 7 drives rows 7 and 8, an
// input IBIS sweep drives nothing, parallel OCT and static set-ups hold DC
// levels, and at slew 0 the slew gates switch and the idle ones swap ties.
TEST_F(ZebMiradonteNetlistTest, LvdsIoPortsAndSourcesBySetUp)
{
    lvdsio_data();
    struct CASE {
        const char* what;
        ZEB_SIMULATION_TYPE_ENUM type;
        bool switching, rise;
        const char* up_source;   // on mbuf_p.p7ap
        const char* down_source; // on mbuf_p.n1n
    };
    const CASE cases[] = {
        {"AIOT rising", ZEB_SIMULATION_TYPE_AIOT, true, true, "tanh 0.9 5e+08 5e-11 0.9", "tanh 0.9 5e+08 4e-11 0.9"},
        {"parallel OCT", ZEB_SIMULATION_TYPE_PARALLEL_OCT, false, true, "dc 1.8", "dc 0"},
        {"static falling", ZEB_SIMULATION_TYPE_AIOP, false, false, "dc 1.8", "dc 1.8"},
        {"static rising", ZEB_SIMULATION_TYPE_AIOP, false, true, "dc 0", "dc 0"},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({0x81, 0x02});
        ZEB_SIMULATION_SETUP setup(c.type);
        setup.is_switching(c.switching);
        setup.is_rise(c.rise);
        WERBO_WAVSIM_NETLIST netlist(true);
        const INSTANCE x = build(setup, p, netlist);
        ASSERT_EQ(x.sub_circuit, "single_ended") << c.what;
        EXPECT_EQ(x.ports, LVDSIO_PORTS_0X81_0X02) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.p7ap"), c.up_source) << c.what;
        EXPECT_EQ(source_on(netlist, "mbuf_p.n1n"), c.down_source) << c.what;
    }

    ZEB_TEST_PIN* p = pin();
    p->set_bit_settings({0x81, 0x02});
    ZEB_SIMULATION_SETUP sweep(ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP);
    WERBO_WAVSIM_NETLIST idle(true);
    const INSTANCE none = build(sweep, p, idle);
    EXPECT_EQ(std::count_if(none.ports.begin(), none.ports.end(),
                            [](const std::string& n) { return n.rfind("mbuf_p.", 0) == 0; }),
              0);

    // The slow and medium slews of a resistance calculation drop bits 4 and
    // up: rows 7 and 8 idle.
    p->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM);
    ZEB_SIMULATION_SETUP resistance(ZEB_SIMULATION_TYPE_AIOT);
    resistance.is_for_slow_med_res_calc(true);
    WERBO_WAVSIM_NETLIST medium(true);
    const INSTANCE dropped = build(resistance, p, medium);
    ASSERT_EQ(dropped.ports.size(), 46u);
    EXPECT_EQ(dropped.ports[0], "mbuf_p.p0p");
    EXPECT_EQ(dropped.ports[15], "gnd");
    EXPECT_EQ(dropped.ports[18], "gnd");

    p->set_slew_rate(PAK_SLEW_CONTROL_FAST);
    ZEB_SIMULATION_SETUP aiot(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST fast(true);
    const INSTANCE x = build(aiot, p, fast);
    ASSERT_EQ(x.ports.size(), 46u);
    EXPECT_EQ(std::vector<std::string>(x.ports.begin() + 3, x.ports.begin() + 6),
              (std::vector<std::string>{"gnd", "gnd", "gnd"})); // idle P3: slew pull-up to gnd at slew 0
    EXPECT_EQ(std::vector<std::string>(x.ports.begin() + 15, x.ports.begin() + 18),
              (std::vector<std::string>{"mbuf_p.p7p", "mbuf_p.p7sp", "mbuf_p.p7sn"}));
    EXPECT_EQ(std::vector<std::string>(x.ports.begin() + 24, x.ports.begin() + 27),
              (std::vector<std::string>{"vccpd", "vccpd", "vccpd"})); // idle N3: slew pull-down to VCCPD
}

// The five parameters: model selector (0 in the IBIS flow), IBIS flag,
// rising flag, pre-emphasis code and the kicker delay 2.0.
TEST_F(ZebMiradonteNetlistTest, LvdsIoParameters)
{
    lvdsio_data();
    struct CASE {
        PAK_PREEMPHASIS_SELECT_ENUM preemphasis;
        ZEB_SIMULATION_TYPE_ENUM type;
        bool ibis_flow;
        std::vector<double> parameters;
    };
    const CASE cases[] = {
        {PAK_PREEMPHASIS_SELECT_ON, ZEB_SIMULATION_TYPE_AIOT, false, {4, 0, 1, 1, 2}},
        {PAK_PREEMPHASIS_SELECT_OFF, ZEB_SIMULATION_TYPE_AIOT, false, {4, 0, 1, 0, 2}},
        {PAK_PREEMPHASIS_SELECT_MEDIUM, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, false, {4, 1, 1, 2, 2}},
        {PAK_PREEMPHASIS_SELECT_HIGH, ZEB_SIMULATION_TYPE_AIOT, true, {0, 0, 1, 3, 2}},
        {PAK_PREEMPHASIS_SELECT_INVALID, ZEB_SIMULATION_TYPE_AIOT, false, {4, 0, 1, 0, 2}},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({0x01, 0x01});
        p->set_preemphasis(c.preemphasis);
        miradonte().set_ibis_flow(c.ibis_flow);
        ZEB_SIMULATION_SETUP setup(c.type);
        WERBO_WAVSIM_NETLIST netlist(true);
        EXPECT_EQ(build(setup, p, netlist).parameters, c.parameters) << c.preemphasis;
    }
    miradonte().set_ibis_flow(false);
    ZEB_TEST_PIN* p = pin();
    p->set_bit_settings({0x01, 0x01});
    p->set_preemphasis(PAK_PREEMPHASIS_SELECT_LOW);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist(true);
    EXPECT_EQ(zeb_internal_error_of([&] { build(setup, p, netlist); }), "Unknown preemphasis select");
}

// A pin without drive bits is an error unless its standard is pseudo open
// drain; then the side without bits drives no leg (a negative mask
// included, not every bit).
TEST_F(ZebMiradonteNetlistTest, LvdsIoMissingBitsOnlyForPseudoOpenDrain)
{
    lvdsio_data();
    ZEB_TEST_PIN* p = pin();
    p->set_bit_settings({0, 0x02});
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST refused(true);
    EXPECT_EQ(zeb_internal_error_of([&] { build(setup, p, refused); }),
              "bit_settings.first > 0 && bit_settings.second > 0");
    p->pseudo_open_drain = true;
    p->set_bit_settings({-1, 0x02});
    WERBO_WAVSIM_NETLIST netlist(true);
    const INSTANCE x = build(setup, p, netlist);
    ASSERT_EQ(x.ports.size(), 46u);
    EXPECT_EQ(std::count(x.ports.begin(), x.ports.begin() + 21, std::string("mbuf_p.p0p")), 0);
    EXPECT_EQ(x.ports[22], "mbuf_p.n1n");
}

// The 3-V buffer: rows G, GB, HV0, HV1 then N0..N5, the bias node and the
// supplies. Bit 4 also drives row 5; at 3.0 V the HV gates are never driven
// and HV0 idles at gnd instead of VCCPD.
TEST_F(ZebMiradonteNetlistTest, ThreeVoltPortsByVccio)
{
    for (const char* edge : ZEB_MIRADONTE_BUFFER_NETLIST_EDGES) add(zeb_path(THREE_VOLT, {"0", "MODEL", edge}), 2);
    for (const char* vccn : {"3000MV", "1800MV"}) {
        const ZEB_PATH x = zeb_path(THREE_VOLT, {"900MV", vccn});
        for (const char* edge : ZEB_MIRADONTE_BUFFER_NETLIST_EDGES) {
            add(zeb_path(x, {"VBIAS", edge}), std::string(edge) == "RISE" ? 1.0f : 2.0f);
            add(zeb_path(x, {"1P", "DIN", edge}), 40);
            add(zeb_path(x, {"1N", "DIN", edge}), 40);
            for (const char* g : {"P0_G", "P0_GB", "P0_HV0", "P0_HV1", "P4A_G", "P4A_GB", "P4A_HV0", "P4A_HV1",
                                  "P4B_G", "P4B_GB", "P4B_HV0", "P4B_HV1", "N0", "N4", "N5"}) {
                add(zeb_path(x, {g, "DELAY", "MF", edge}), 10);
                add(zeb_path(x, {g, "RISETIME", "MF", edge}), 5);
            }
        }
    }
    miradonte().overwrite_bit_settings(true);
    for (DEV_IO_STANDARD_ENUM standard : {DEV_IO_STANDARD_LVCMOS_3_0V, DEV_IO_STANDARD_LVCMOS_1_8V}) {
        const bool high = standard == DEV_IO_STANDARD_LVCMOS_3_0V;
        ZEB_TEST_PIN* p = pin(standard);
        p->family_cell = "IO_3VIO_BUFFER";
        p->set_bit_settings({0x11, 0x11});
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        WERBO_WAVSIM_NETLIST netlist(true);
        const INSTANCE inst = build(setup, p, netlist);
        ASSERT_EQ(inst.sub_circuit, "single_ended_3vio");
        std::vector<std::string> expected;
        for (const char* row : {"p0", "p1", "p2", "p3", "p4a", "p4b"}) {
            const std::string r = row;
            const bool on = r == "p0" || r == "p4a" || r == "p4b";
            expected.push_back(on ? "mbuf_p." + r + "_g" : "gnd");
            expected.push_back(on ? "mbuf_p." + r + "_gb" : "vccpd");
            expected.push_back(on && !high ? "mbuf_p." + r + "_hv0" : high ? "gnd" : "vccpd");
            expected.push_back(on && !high ? "mbuf_p." + r + "_hv1" : "gnd");
        }
        for (const char* n : {"n0", "vccpd", "vccpd", "vccpd", "n4", "n5"})
            expected.push_back(std::string(n) == "vccpd" ? "vccpd" : std::string("mbuf_p.") + n);
        expected.insert(expected.end(), {"mbuf_p.vbias", "vccn", "vccpd", "gnd", "pad"});
        EXPECT_EQ(inst.ports, expected) << standard;
        EXPECT_EQ(inst.parameters, std::vector<double>{2.0});
        EXPECT_EQ(source_on(netlist, "mbuf_p.vbias"), "dc 1.5");
        // Half VCCPD, which follows the standard's supply rows.
        EXPECT_EQ(source_on(netlist, "mbuf_p.p0_g"), high ? "tanh 1.5 5e+08 5e-11 1.5" : "tanh 0.9 5e+08 5e-11 0.9");
    }
}

// The true-differential output at the lowest VOD without pre-emphasis: the
// pin gates and kickers switch, the VOD legs and NTBN gates idle; the
// instance is "mbuf" whatever name it is given, and a netlist-key set-up
// takes the key library.
TEST_F(ZebMiradonteNetlistTest, DifferentialOutputPorts)
{
    const ZEB_PATH x = zeb_path({}, {"IO_48_LVDS_TILE", "LVDS", "OFF", "LOW"});
    for (const char* edge : ZEB_MIRADONTE_BUFFER_NETLIST_EDGES)
        for (const char* g : {"PINA_GATE_P", "PINA_GATE_N", "PINB_GATE_P", "PINB_GATE_N", "KUPA_GATE", "KUPB_GATE",
                              "KDNA_GATE", "KDNB_GATE"}) {
            add(zeb_path(x, {"DELAY", g, edge}), 20);
            add(zeb_path(x, {"RISETIME", g, edge}), 4);
        }
    for (bool key : {false, true}) {
        ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVDS);
        p->differential = p->true_differential = true;
        p->set_vod(PAK_VOD_SELECT_LOW);
        p->set_preemphasis(PAK_PREEMPHASIS_SELECT_OFF);
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_PARALLEL_OCT);
        setup.is_for_netlist_key(key);
        WERBO_WAVSIM_NETLIST netlist(true);
        miradonte().build_true_differential_buffer_netlist(
            &setup, p, &netlist, netlist.get_node_by_name("pad", true), netlist.get_node_by_name("padb", true),
            netlist.get_node_by_name("gnd", true), netlist.get_node_by_name("vccn", true),
            netlist.get_node_by_name("vccpd", true), "ignored", 0.0);
        const INSTANCE inst = instance_of(netlist, "mbuf");
        ASSERT_EQ(inst.sub_circuit, "lvds_out");
        const std::vector<std::string> expected = {
            "pad", "padb", "mbuf.pina_gate_p", "mbuf.pina_gate_n", "mbuf.pinb_gate_p", "mbuf.pinb_gate_n",
            "vccn", "gnd", "vccn", "gnd", "vccn", "gnd", "vccn", "gnd", "vccn", "vccn", "vccn", "vccn",
            "mbuf.kdna_gate", "mbuf.kdnb_gate", "mbuf.kupa_gate", "mbuf.kupb_gate", "vccn", "vccn", "vccpd", "gnd"};
        EXPECT_EQ(inst.ports, expected);
        EXPECT_EQ(inst.parameters, (std::vector<double>{1, 0, 0, 0})); // parallel OCT is an IBIS type
        // A tanh source whatever the set-up type.
        EXPECT_EQ(source_on(netlist, "mbuf.kupa_gate"), "tanh 0.9 4e+08 2e-11 0.9");
    }
}

// Internal-node measurements: single-ended pins under the debug names only,
// true-differential pins on both sides, pseudo-differential pins none.
TEST_F(ZebMiradonteNetlistTest, NodeMeasurementsByPinKind)
{
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    WERBO_WAVSIM_NETLIST netlist;
    for (const char* n : {"mbuf.p7ap", "mbuf.n8sn", "mbuf.pgate6a", "mbuf.ngate0", "mbuf.x0_p:g", "mbuf.pina_gate_p",
                          "mbuf.ntbn8_b"})
        netlist.get_node_by_name(n, true);
    struct CASE {
        bool differential, true_differential;
        std::vector<std::string> measured;
    };
    const CASE cases[] = {
        {false, false, {"delay_p7ap", "delay_n8sn", "delay_pgate6a", "delay_ngate0"}},
        {true, true, {"delay_pina_gate_p", "delay_ntbn8_b"}},
        {true, false, {}},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->differential = c.differential;
        p->true_differential = c.true_differential;
        WERBO_MEASUREMENT_SET measurements;
        miradonte().generate_measurements(&setup, p, &netlist, &measurements);
        EXPECT_EQ(measurements.get_number_of_measurements(), static_cast<int>(c.measured.size()));
        for (const std::string& name : c.measured) EXPECT_NE(measurements.get_measurement(name), nullptr) << name;
    }
    ZEB_SIMULATION_SETUP other(ZEB_SIMULATION_TYPE_AIOP);
    WERBO_MEASUREMENT_SET none;
    miradonte().generate_measurements(&other, pin(), &netlist, &none);
    EXPECT_EQ(none.get_number_of_measurements(), 0);
    EXPECT_EQ(zeb_internal_error_of([&] { miradonte().generate_measurements(&setup, pin(), &netlist, nullptr); }),
              "measurement_set != NULL");
}
