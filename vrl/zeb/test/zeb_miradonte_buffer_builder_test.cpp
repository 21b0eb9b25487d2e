// The Miradonte builder's loading and its answers from the micro-tnode DAG
// alone: pre-driver delays, input timing, output enable, IBIS supply drop.
#include "zeb_miradonte_test_support.h"

#include "vrl/zeb/zeb_simulation_results.h"

#include <cmath>

namespace {

const auto VCCIO = static_cast<DEV_POWER_SUPPLY_ENUM>(1);
const auto VCCPD = static_cast<DEV_POWER_SUPPLY_ENUM>(2);
const ZEB_PATH LVDSIO = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
const char* const EDGES[2] = {"RISE", "FALL"};

} // namespace

// The libraries and the DAG come from the family's folder under the names
// of the process model; without a DAG the builder cannot work.
TEST_F(ZebMiradonteTest, LoadsItsModelsByNameOnce)
{
    std::vector<std::string> asked;
    zeb_set_buffer_dag_reader([&asked](const std::string& name, DEV_FAMILY_ENUM) {
        asked.push_back(name);
        return std::unique_ptr<ZEB_BUFFER_DAG>(new ZEB_BUFFER_DAG_TABLE());
    });
    ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER loaded(m_model.get());
    loaded.load_simulation_models();
    loaded.load_simulation_models();
    EXPECT_EQ(asked, std::vector<std::string>{"vlg_miradonte_aiot_ss_100c_nom"});
    EXPECT_EQ(loaded.get_file_base_name("models"), "vlg_miradonte_wavsim_ss_100c");
    for (bool key : {false, true}) {
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_for_netlist_key(key);
        for (const char* circuit : {"single_ended_3vio", "single_ended", "lvds_out"})
            EXPECT_NE(loaded.get_buffer_circuit(&setup, circuit), nullptr) << circuit;
    }
    for (const char* entry : {"single_ended_3vio_data", "single_ended_data", "lvds_out_data"})
        EXPECT_NE(loaded.get_buffer_models(entry), nullptr) << entry;

    zeb_set_buffer_dag_reader([](const std::string&, DEV_FAMILY_ENUM) { return std::unique_ptr<ZEB_BUFFER_DAG>(); });
    ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER missing(m_model.get());
    EXPECT_EQ(zeb_internal_error_of([&] { missing.load_simulation_models(); }), "m_micro_tnodes_dag != NULL");
    zeb_set_buffer_dag_reader(nullptr);
}

// Supply rows: the nominal corner reads row 2, the others the process's row
// (1 for SS, 3 for FF).
TEST_F(ZebMiradonteTest, SupplyVoltagesByCornerAndProcess)
{
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVCMOS_1_5V);
    EXPECT_DOUBLE_EQ(miradonte().get_supply_voltage(p, VCCIO), 1.5);
    EXPECT_DOUBLE_EQ(miradonte().get_supply_voltage(p, VCCPD), 1.8);
    EXPECT_DOUBLE_EQ(miradonte().get_supply_voltage(p, ZEB_CORNER_SLOW, VCCIO), 1.425);
    miradonte().get_process_model()->set_process(ZEB_PROCESS_FF);
    EXPECT_DOUBLE_EQ(miradonte().get_supply_voltage(p, ZEB_CORNER_FAST, VCCIO), 1.575);
    EXPECT_EQ(miradonte().get_io_decoder_type(p), zeb_tnode("0"));
    p->decoder = 3;
    EXPECT_EQ(miradonte().get_io_decoder_type(p), zeb_tnode("1"));
}

// LVDS I/O pre-driver delay: each set bit drives its rows (bit 7 rows 7
// and 8, but row 8 does not count), the slew gates only at slew F, and a
// pin without bits is taken as bit 6 on both sides.
TEST_F(ZebMiradonteTest, LvdsIoPredriverDelayByRows)
{
    const ZEB_PATH node = zeb_path(LVDSIO, {"1800MV"});
    const std::map<std::string, float> delays = {
        {"P0P", 10}, {"P3P", 30}, {"P3SP", 35}, {"P3SN", 95}, {"P6P", 60}, {"P7P", 70}, {"P7SP", 71}, {"P7SN", 72},
        {"P7AP", 900}, {"N0N", 5}, {"N1N", 15}, {"N6N", 66}, {"N7AN", 77}, {"N7BN", 800}};
    for (const char* edge : EDGES) {
        for (const auto& [gate, delay] : delays)
            for (const char* slew : {"F", "MF"}) add(zeb_path(node, {gate, "DELAY", slew, edge}), delay);
        add(zeb_path(LVDSIO, {"900MV", "1P", "DIN", edge}), 100);
        add(zeb_path(LVDSIO, {"900MV", "1N", "DIN", edge}), 50);
    }
    struct CASE {
        int up, down;
        PAK_SLEW_CONTROL_ENUM slew;
        double expected_ps;
    };
    const CASE cases[] = {
        {0x80, 0x80, PAK_SLEW_CONTROL_MEDIUM_FAST, 100 + 70}, // row 7 only: P7P, not P7AP or N7BN
        {0x08, 0x01, PAK_SLEW_CONTROL_FAST, 100 + 95},        // slew gates count: P3SN
        {0x08, 0x01, PAK_SLEW_CONTROL_MEDIUM_FAST, 100 + 30}, // main gate only: P3P
        {0x80, 0x02, PAK_SLEW_CONTROL_FAST, 100 + 72},        // P7SN; row 8 still out
        {0, 0x02, PAK_SLEW_CONTROL_MEDIUM_FAST, 100 + 60},    // no bits: bit 6 both sides (P6P)
    };
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->set_bit_settings({c.up, c.down});
        p->set_slew_rate(c.slew);
        EXPECT_NEAR(miradonte().get_single_ended_predriver_delay(&setup, p), c.expected_ps * 1e-12, 1e-18)
            << c.up << " " << c.down << " " << c.slew;
    }
}

// The 3-V pre-driver delay: at 3.0 V the rows have only G and GB, at 1.8 V
// all four gates count; bit 4 also drives row 5; the masks come from the
// DAG unless the set-up is a parallel-OCT one; 3.3 V has a voltage node but
// no 3-V buffer data.
TEST_F(ZebMiradonteTest, ThreeVoltPredriverDelay)
{
    for (const char* vccn : {"3000MV", "1800MV", "3300MV"}) {
        const ZEB_PATH node = zeb_path({}, {"IO_3VIO_BUFFER", "OUTPUT", "900MV", vccn});
        for (const char* edge : EDGES) {
            for (const auto& [gate, delay] : std::map<std::string, float>{
                     {"P0_G", 10}, {"P0_HV1", 5}, {"P0_GB", 11}, {"P0_HV0", 6}, {"P4A_G", 20}, {"P4A_HV1", 50},
                     {"P4A_GB", 21}, {"P4A_HV0", 22}, {"P4B_G", 40}, {"P4B_HV1", 45}, {"P4B_GB", 41},
                     {"P4B_HV0", 90}, {"N0", 3}, {"N4", 4}, {"N5", 6}})
                add(zeb_path(node, {gate, "DELAY", "MF", edge}), delay);
            add(zeb_path(node, {"1P", "DIN", edge}), 100);
            add(zeb_path(node, {"1N", "DIN", edge}), 60);
        }
    }
    // The drive-strength masks of 12 mA LVCMOS 1.8 V: row 0 up, row 0 down.
    add(zeb_path({}, {"IO_3VIO_BUFFER", "LVCMOS_1_8V", "12MA", "PU"}), 1);
    add(zeb_path({}, {"IO_3VIO_BUFFER", "LVCMOS_1_8V", "12MA", "PD"}), 1);
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        ZEB_SIMULATION_TYPE_ENUM type;
        double expected_ps;
    };
    const CASE cases[] = {
        {DEV_IO_STANDARD_LVCMOS_3_0V, ZEB_SIMULATION_TYPE_PARALLEL_OCT, 100 + 41}, // P4B_GB; no HV gates
        {DEV_IO_STANDARD_LVCMOS_1_8V, ZEB_SIMULATION_TYPE_PARALLEL_OCT, 100 + 90}, // P4B_HV0
        {DEV_IO_STANDARD_LVCMOS_1_8V, ZEB_SIMULATION_TYPE_AIOT, 100 + 11},         // DAG masks: row 0
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(c.standard);
        p->family_cell = "IO_3VIO_BUFFER";
        p->set_current_strength(DEV_CURRENT_STRENGTH_12MA);
        p->set_bit_settings({0x10, 0x10});
        ZEB_SIMULATION_SETUP setup(c.type);
        EXPECT_NEAR(miradonte().get_single_ended_predriver_delay(&setup, p), c.expected_ps * 1e-12, 1e-18)
            << c.standard << " " << c.type;
    }
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVCMOS_3_3V);
    p->family_cell = "IO_3VIO_BUFFER";
    p->set_bit_settings({0x10, 0x10});
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_PARALLEL_OCT);
    EXPECT_EQ(zeb_internal_error_of([&] { miradonte().get_single_ended_predriver_delay(&setup, p); }),
              "Unknown VCCIO voltage.");
}

// The true-differential pre-driver delay: the largest gate delay of the pin
// gates, the VOD legs the select turns on and, with pre-emphasis, the
// kickers and NTBN gates; selects the buffer lacks are refused.
TEST_F(ZebMiradonteTest, DifferentialPredriverDelayAndSelects)
{
    const std::map<std::string, float> delays = {
        {"PINA_GATE_P", 10}, {"PINA_GATE_N", 11}, {"PINB_GATE_P", 12}, {"PINB_GATE_N", 13}, {"PINA_GATE_P_1", 21},
        {"PINA_GATE_N_1", 21}, {"PINB_GATE_P_1", 21}, {"PINB_GATE_N_1", 21}, {"PINA_GATE_P_2", 32},
        {"PINA_GATE_N_2", 32}, {"PINB_GATE_P_2", 32}, {"PINB_GATE_N_2", 32}, {"KUPA_GATE", 50}, {"KUPB_GATE", 50},
        {"KDNA_GATE", 50}, {"KDNB_GATE", 50}, {"NTBN1_A", 60}, {"NTBN1_B", 60}, {"NTBN8_A", 60}, {"NTBN8_B", 60}};
    for (const char* pre : {"ON", "OFF"})
        for (const char* vod : {"HIGH", "MEDHIGH", "MEDLOW", "LOW", "MEDIUM"})
            for (const auto& [gate, delay] : delays)
                add(zeb_path({}, {"IO_48_LVDS_TILE", "LVDS", pre, vod, "DELAY", gate, "RISE"}), delay);
    struct CASE {
        PAK_PREEMPHASIS_SELECT_ENUM pre;
        PAK_VOD_SELECT_ENUM vod;
        double expected_ps;
        const char* error;
    };
    const CASE cases[] = {
        {PAK_PREEMPHASIS_SELECT_ON, PAK_VOD_SELECT_LOW, 60, ""},
        {PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_LOW, 13, ""},
        {PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_MEDLOW, 21, ""},
        {PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_MEDHIGH, 32, ""},
        {PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_MEDIUM, 0, "Unknown VOD select"},
        {PAK_PREEMPHASIS_SELECT_LOW, PAK_VOD_SELECT_LOW, 0, "Unknown preemphasis select"},
    };
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVDS);
        p->differential = p->true_differential = true;
        p->set_preemphasis(c.pre);
        p->set_vod(c.vod);
        if (*c.error != '\0')
            EXPECT_EQ(zeb_internal_error_of([&] { miradonte().get_delay_through_predriver(&setup, p); }), c.error);
        else
            EXPECT_NEAR(miradonte().get_delay_through_predriver(&setup, p), c.expected_ps * 1e-12, 1e-18)
                << c.pre << " " << c.vod;
    }
}

// Input timing: trunc(A + B/sqrt(s) + C/s) plus the wire and extra-wire
// adders, by input class and wire path: single-ended pins by decoder and
// port, pseudo-differential ones through DQSIN whatever the port, true
// differential ones through LVDSIN.
TEST_F(ZebMiradonteTest, InputTimingByClassAndWirePath)
{
    const ZEB_PATH cell = zeb_path({}, {"IO_48_LVDS_TILE", "INPUT"});
    struct CLASS {
        const char* klass;
        const char* vccn;
    };
    for (const char* edge : EDGES) {
        const bool rise = std::string(edge) == "RISE";
        for (const CLASS& k : {CLASS{"TTL18", "1800MV"}, CLASS{"PDIFF", "1500MV"}, CLASS{"DIFF", "1800MV"},
                               CLASS{"XSTL18", "1500MV"}}) {
            const ZEB_PATH delay = zeb_path(cell, {"DELAY", "900MV", k.klass, "1800MV", k.vccn});
            add(zeb_path(delay, {"A", edge}), rise ? 100 : 200);
            add(zeb_path(delay, {"B", edge}), 10);
            add(zeb_path(delay, {"C", edge}), 4);
        }
        add(zeb_path(cell, {"WIRE", "900MV", "TTL18", "1", "DATOVRO", edge}), rise ? 7.5f : 8.5f);
        add(zeb_path(cell, {"WIRE", "900MV", "TTL18", "1", "CODATOVR", edge}), 1000);
        add(zeb_path(cell, {"WIRE", "900MV", "XSTL18", "0", "CODATOVR", edge}), 3);
        add(zeb_path(cell, {"WIRE", "900MV", "PDIFF", "DQSIN", edge}), rise ? 30 : 40);
        add(zeb_path(cell, {"WIRE", "900MV", "DIFF", "LVDSIN", "PCLKDPA", edge}), 50);
        add(zeb_path(cell, {"EXTRAWIRE", "900MV", edge}), 2);
    }
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        int decoder;
        ZEB_PORT_ENUM port;
        int rise, fall;                // fit 106 / 202 plus the truncated adders
        double adder_rise, adder_fall; // picoseconds
    };
    const CASE cases[] = {
        {DEV_IO_STANDARD_LVCMOS_1_8V, 1, ZEB_PORT_DATOVRO, 106 + 9, 202 + 10, 9.5, 10.5},
        {DEV_IO_STANDARD_SSTL_15, 0, ZEB_PORT_CODATOVR, 106 + 5, 202 + 5, 5, 5},
        {DEV_IO_STANDARD_DIFF_SSTL_15, 0, ZEB_PORT_PCLKDPA, 106 + 32, 202 + 42, 32, 42},
        {DEV_IO_STANDARD_LVDS, 0, ZEB_PORT_PCLKDPA, 106 + 52, 202 + 52, 52, 52},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(c.standard);
        p->decoder = c.decoder;
        p->slew_rise = 4.0;  // 100 + 10/2 + 4/4 = 106
        p->slew_fall = 16.0; // 200 + 10/4 + 4/16 = 202.75
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(miradonte().get_input_timing_results(p, c.port));
        auto* body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(results.get());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), c.rise) << c.standard;
        EXPECT_EQ(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY), c.fall) << c.standard;
        EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE), c.adder_rise * 1e-12, 1e-18);
        EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), c.adder_fall * 1e-12, 1e-18);
    }
    ZEB_TEST_PIN* p = pin();
    p->decoder = 1;
    p->slew_rise = 0.0;
    EXPECT_EQ(zeb_internal_error_of([&] { delete miradonte().get_input_timing_results(p); }),
              "Input slew rate of pin " + p->get_pin_name() + " is not positive");
    p->slew_rise = 4.0;
    p->decoder = 0; // no wire data under decoder "0" for TTL18
    EXPECT_EQ(zeb_internal_error_of([&] { delete miradonte().get_input_timing_results(p); }), "wire_root != NULL");
    p->cell = "IO_4IOMODULE";
    EXPECT_EQ(zeb_internal_error_of([&] { delete miradonte().get_input_timing_results(p); }), "Unknown cell name.");
}

// Output enable and disable times at the root under location, standard,
// resolved strength and slew.
TEST_F(ZebMiradonteTest, OutputEnableResultsReadTheirKeys)
{
    add_output_enable_data("LVCMOS_1_8V", "12MA");
    ZEB_TEST_PIN* p = pin();
    p->set_current_strength(DEV_CURRENT_STRENGTH_12MA);
    expect_output_enable_data(miradonte().get_output_enable_results(p));
}

// The IBIS supply drop: only parallel-OCT set-ups on the I/O supply read
// it, under the calibrated termination; pseudo-open-drain pins and other
// set-ups or supplies have none; other terminations are refused.
TEST_F(ZebMiradonteTest, IbisVoltageDropOnlyForParallelTerminationOnVccio)
{
    add(zeb_path({}, {"VDROP", "1800MV", "PARALLEL_50_OHMS_WITH_CALIBRATION"}), 0.125f);
    struct CASE {
        ZEB_SIMULATION_TYPE_ENUM type;
        DEV_POWER_SUPPLY_ENUM supply;
        int oct;
        bool pseudo_open_drain;
        double expected;
        const char* error;
    };
    const CASE cases[] = {
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, VCCIO, 23, false, 0.125, ""},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, VCCIO, 23, false, 0.125, ""},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, VCCPD, 23, false, 0.0, ""},
        {ZEB_SIMULATION_TYPE_AIOT, VCCIO, 23, false, 0.0, ""},
        {ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, VCCIO, 23, false, 0.0, ""},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, VCCIO, 23, true, 0.0, ""},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, VCCIO, 0, false, 0.0, "Auto-calibration not supported for "},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin();
        p->pseudo_open_drain = c.pseudo_open_drain;
        p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(c.oct));
        ZEB_SIMULATION_SETUP setup(c.type);
        if (*c.error != '\0')
            EXPECT_EQ(zeb_internal_error_of([&] { miradonte().get_ibis_voltage_drop(&setup, p, c.supply); })
                          .rfind(c.error, 0),
                      0u);
        else
            EXPECT_NEAR(miradonte().get_ibis_voltage_drop(&setup, p, c.supply), c.expected, 1e-7)
                << c.type << " " << c.supply;
    }
    EXPECT_EQ(zeb_internal_error_of([&] { miradonte().get_input_cap(pin()); }), "Unimplemented");
}

// With no test reader the builder reads the device database's DAG archive,
// which the build makes from the family folder's micro-tnode text: each
// answer below is the text's numbers at SS 100C (delays times 1.15).
TEST_F(ZebMiradonteTest, AnswersFromTheDeviceDatabaseDag)
{
    ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER real(m_model.get());
    real.load_simulation_models();
    ASSERT_NE(real.get_micro_tnodes_dag(), nullptr);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);

    // Pre-driver delays: the LVDS I/O rows of bits 0-5 at slew MF (P5P
    // 43.5 after DIN 1P 120), and the LVDS output's pin gates alone, or
    // with VOD legs, kickers and termination gates.
    struct CASE {
        const char* what;
        bool lvds;
        PAK_PREEMPHASIS_SELECT_ENUM pre;
        PAK_VOD_SELECT_ENUM vod;
        double expected_ps;
    };
    const CASE cases[] = {
        {"LVDS I/O", false, PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_LOW, (120 + 43.5) * 1.15},
        {"LVDS output, plain", true, PAK_PREEMPHASIS_SELECT_OFF, PAK_VOD_SELECT_LOW, 61},
        {"LVDS output, all gates", true, PAK_PREEMPHASIS_SELECT_ON, PAK_VOD_SELECT_HIGH, 65},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = pin(c.lvds ? DEV_IO_STANDARD_LVDS : DEV_IO_STANDARD_LVCMOS_1_8V);
        p->differential = p->true_differential = c.lvds;
        p->set_bit_settings({0x3F, 0x3F});
        p->set_preemphasis(c.pre);
        p->set_vod(c.vod);
        EXPECT_NEAR(real.get_delay_through_predriver(&setup, p), c.expected_ps * 1e-12, 0.01e-12) << c.what;
    }

    ZEB_TEST_PIN* p = pin();
    p->set_current_strength(DEV_CURRENT_STRENGTH_12MA);
    std::unique_ptr<ZEB_SIMULATION_RESULTS> enable(real.get_output_enable_results(p));
    auto* body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(enable.get());
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN), 380 * 1.15, 0.01);
    EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN), 350 * 1.15 + 4, 0.01);

    // Input wires: decoder 0's CODATOVR wire and the extra wire.
    std::unique_ptr<ZEB_SIMULATION_RESULTS> input(real.get_input_timing_results(p));
    body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(input.get());
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE), 16e-12, 1e-18);
    EXPECT_NEAR(body->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), 17.5e-12, 1e-18);
    EXPECT_GT(body->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), 0);

    // The single-ended netlist drives its gates from the archive's data.
    p->set_bit_settings({0x3F, 0x3F});
    WERBO_WAVSIM_NETLIST netlist(true);
    const INSTANCE made = zeb_build_single_ended(real, setup, p, netlist);
    EXPECT_EQ(made.sub_circuit, "single_ended");
    EXPECT_EQ(source_on(netlist, "mbuf_p.p5p").rfind("tanh", 0), 0u);
    EXPECT_EQ(made.ports.size(), 46u);
}
