// The family simulation interfaces: netlist assembly by pin kind, the end
// time and operating-point estimates, the measurement harvest of transient
// runs, the wire-delay adders, the calibration of termination codes, and a
// real pin's simulation through a cache.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_korvel_reva_simulation_interface.h"
#include "vrl/zeb/zeb_korvel_simulation_interface.h"
#include "vrl/zeb/zeb_miradonte_simulation_interface.h"
#include "vrl_werbo/werbo_element.h"
#include "zeb_board_test_support.h"
#include "zeb_buffer_test_support.h"
#include "zeb_simulation_flow_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace {

const auto SUPPLY_VCCIO = static_cast<DEV_POWER_SUPPLY_ENUM>(1);

// The fixture buffer that records what the interface hands it, with a
// settable VCCIO, VCCPD, IBIS drop and DAG.
class RECORDING_BUILDER : public ZEB_FIXTURE_BUFFER_BUILDER {
public:
    using ZEB_FIXTURE_BUFFER_BUILDER::ZEB_FIXTURE_BUFFER_BUILDER;
    void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              WERBO_NODE* pad, WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE* vccpd,
                              std::string instance_name, double t0) override
    {
        instances.push_back(instance_name + (setup->is_negative_terminal() ? "-" : "+") + (setup->is_rise() ? "r" : "f"));
        vccpd_nodes.push_back(vccpd);
        ZEB_FIXTURE_BUFFER_BUILDER::build_buffer_netlist(setup, pin, netlist, pad, reference, vccio, vccpd,
                                                         instance_name, t0);
    }
    void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP*, const PAK_PIN*,
                                                WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* padb,
                                                WERBO_NODE*, WERBO_NODE*, WERBO_NODE* vccpd,
                                                std::string instance_name, double) override
    {
        instances.push_back(instance_name + "~");
        vccpd_nodes.push_back(vccpd);
        netlist->create_resistor(pad, padb, 100.0, instance_name + ".r", 0);
    }
    double get_supply_voltage(const PAK_PIN*, int, DEV_POWER_SUPPLY_ENUM s) override { return supply(s); }
    double get_supply_voltage(const PAK_PIN*, DEV_POWER_SUPPLY_ENUM s) override { return supply(s); }
    double get_ibis_voltage_drop(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, DEV_POWER_SUPPLY_ENUM) override
    {
        return ibis_drop;
    }
    ZEB_MICRO_TNODES_ENUM get_io_decoder_type(const PAK_PIN*) override { return ZEB_MICRO_TNODES_IOBUF0; }

    double supply(DEV_POWER_SUPPLY_ENUM s) const { return s == SUPPLY_VCCIO ? vccio : vccpd; }

    double vccio = 1.8, vccpd = 2.5, ibis_drop = 0.0;
    std::vector<std::string> instances;
    std::vector<WERBO_NODE*> vccpd_nodes;
};

// Every element named NAME, in the order they were added.
std::vector<WERBO_ELEMENT> elements_named(const WERBO_WAVSIM_NETLIST& netlist, const std::string& name)
{
    std::vector<WERBO_ELEMENT> found;
    for (int i = 0; i < netlist.get_number_of_elements(); ++i)
        if (netlist.get_element(i).name == name) found.push_back(netlist.get_element(i));
    return found;
}

template <class FAMILY>
struct FAMILY_UNDER_TEST {
    FAMILY_UNDER_TEST(ZEB_SIMULATION_CACHE* cache, const ZEB_PROCESS_MODEL* model,
                      std::unique_ptr<ZEB_BUFFER_DAG_TABLE> dag = nullptr)
        : iface(cache)
    {
        builder = new RECORDING_BUILDER(model);
        if (dag != nullptr) builder->set_buffer_dag_for_test(std::move(dag), nullptr, nullptr, nullptr);
        iface.set_netlist_builder_for_test(builder);
    }
    FAMILY iface;
    RECORDING_BUILDER* builder;
};

} // namespace

class ZebFamilyInterfaceTest : public ZebFlowTest {
protected:
    template <class FAMILY = ZEB_KORVEL_SIMULATION_INTERFACE>
    std::unique_ptr<FAMILY_UNDER_TEST<FAMILY>> family_of(std::unique_ptr<ZEB_BUFFER_DAG_TABLE> dag = nullptr)
    {
        return std::make_unique<FAMILY_UNDER_TEST<FAMILY>>(cache(), body->get_process_model(), std::move(dag));
    }
    ZEB_TEST_PIN* kind_pin(const std::string& name, int kind)
    {
        ZEB_TEST_PIN* p = pin(name);
        p->differential = kind != 0;
        p->true_differential = kind == 2;
        return p;
    }
};

// Nodes, buffers and IBIS sources of the three netlist kinds.
TEST_F(ZebFamilyInterfaceTest, AssemblyByPinKind)
{
    struct CASE {
        const char* what;
        int kind; // 0 single-ended, 1 pseudo-, 2 true-differential
        ZEB_SIMULATION_TYPE_ENUM type;
        ZEB_BOARD_MODEL_TYPE_ENUM board;
        std::vector<std::string> instances;
        int vpin_sources;     // sources named "Vpin"
        bool vpinb;           // "Vpinb" at half VCCIO
    };
    const auto none = static_cast<ZEB_BOARD_MODEL_TYPE_ENUM>(-1);
    const CASE cases[] = {
        {"single-ended AIOT", 0, ZEB_SIMULATION_TYPE_AIOT, none, {"mbuf+r"}, 0, false},
        {"single-ended IBIS", 0, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, none, {"mbuf+r"}, 1, false},
        {"single-ended IBIS on a ramp board", 0, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP,
         ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT, {"mbuf+r"}, 2, false},
        {"pseudo-differential AIOT", 1, ZEB_SIMULATION_TYPE_AIOT, none, {"mbuf_p+r", "mbuf_n-f"}, 0, false},
        {"pseudo-differential IBIS", 1, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, none, {"mbuf_p+r", "mbuf_n-f"}, 1, true},
        {"true-differential AIOT", 2, ZEB_SIMULATION_TYPE_AIOT, none, {"mbuf~"}, 0, false},
        {"true-differential IBIS", 2, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, none, {"mbuf~"}, 1, true},
    };
    const bool vccpd = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = family_of();
        ZEB_SIMULATION_SETUP setup(c.type);
        if (c.board != none) setup.set_board_type(c.board);
        setup.is_rise(true);
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(f->iface.build_netlist(&setup, kind_pin("p", c.kind)));
        EXPECT_TRUE(netlist->get_build_errors().empty());
        EXPECT_EQ(f->builder->instances, c.instances);
        for (WERBO_NODE* node : f->builder->vccpd_nodes) EXPECT_EQ(node != nullptr, vccpd);
        EXPECT_EQ(netlist->node_exists("vccpd"), vccpd);
        for (const char* node : {"pad", "gnd", "vccn", "pin", "far_end"}) EXPECT_TRUE(netlist->node_exists(node)) << node;
        for (const char* node : {"padb", "pinb", "far_endb"}) EXPECT_EQ(netlist->node_exists(node), c.kind != 0) << node;
        const std::vector<WERBO_ELEMENT> vpin = elements_named(*netlist, "Vpin");
        ASSERT_EQ(static_cast<int>(vpin.size()), c.vpin_sources);
        if (!vpin.empty()) {
            EXPECT_EQ(vpin[0].wave.shape, WERBO_WAVE_DC);
            EXPECT_DOUBLE_EQ(vpin[0].wave.p[0], -1.8);
            EXPECT_TRUE(vpin[0].require_current);
        }
        if (vpin.size() == 2) {
            EXPECT_EQ(vpin[1].wave.shape, WERBO_WAVE_RAMP);
            EXPECT_DOUBLE_EQ(vpin[1].wave.p[0], 0.0);
            EXPECT_DOUBLE_EQ(vpin[1].wave.p[1], 1.8);
            EXPECT_DOUBLE_EQ(vpin[1].wave.p[3], 4e-9);
        }
        const std::vector<WERBO_ELEMENT> vpinb = elements_named(*netlist, "Vpinb");
        ASSERT_EQ(vpinb.size(), c.vpinb ? 1u : 0u);
        if (c.vpinb) {
            EXPECT_DOUBLE_EQ(vpinb[0].wave.p[0], 0.9);
            EXPECT_FALSE(vpinb[0].require_current);
        }
    }
}

// The supply of the netlists: the Miradonte single-ended and
// pseudo-differential ones run at VCCIO less the IBIS drop, the Korvel ones
// and every true-differential one at VCCIO; the custom-board switch with an
// empty trace name keeps the board model.
TEST_F(ZebFamilyInterfaceTest, SupplyLessIbisDropAndCustomBoardSwitch)
{
    cfg_set_on("zeb_use_custom_board_trace_model");
    struct CASE {
        bool miradonte;
        int kind;
        double vccn;
    };
    const CASE cases[] = {{false, 0, 1.8}, {false, 1, 1.8}, {true, 0, 1.5}, {true, 1, 1.5}, {true, 2, 1.8}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.miradonte) + "/" + std::to_string(c.kind));
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP);
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist;
        if (c.miradonte) {
            auto f = family_of<ZEB_MIRADONTE_SIMULATION_INTERFACE>();
            f->builder->ibis_drop = 0.3;
            netlist.reset(f->iface.build_netlist(&setup, kind_pin("p", c.kind)));
        } else {
            auto f = family_of();
            f->builder->ibis_drop = 0.3;
            netlist.reset(f->iface.build_netlist(&setup, kind_pin("p", c.kind)));
        }
        const std::vector<WERBO_ELEMENT> supplies = elements_named(*netlist, "");
        ASSERT_FALSE(supplies.empty());
        EXPECT_DOUBLE_EQ(supplies[0].wave.p[0], c.vccn);
        EXPECT_DOUBLE_EQ(elements_named(*netlist, "Vpin").at(0).wave.p[0], -c.vccn);
        EXPECT_TRUE(elements_named(*netlist, "custom_board").empty());
    }
    cfg_set_off("zeb_use_custom_board_trace_model");
}

// A board-description board whose file cannot be read fails the pin's
// simulation (the caller then takes the default board) instead of stopping
// the flow.
TEST_F(ZebFamilyInterfaceTest, UnreadableBoardDescriptionFailsThePin)
{
    auto f = family_of();
    ZEB_TEST_PIN* p = pin("ebd");
    p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), "no_such_board.ebd");
    p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ0");
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    setup.use_default_board(false);
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(f->iface.build_netlist(&setup, p));
    EXPECT_FALSE(netlist->get_build_errors().empty());
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(f->iface.simulate(&setup, p));
    EXPECT_FALSE(results->get_simulation_success());
}

// The operating-point voltage and the end-time adders: 2 ns for a 3-V cell
// and 6 ns for slow slew on a 50-ohm termination, the switch's extra
// nanoseconds always.
TEST_F(ZebFamilyInterfaceTest, OperatingPointAndEndTime)
{
    auto f = family_of();
    const double x = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd() ? 2.5 : 3.0;
    struct OP_CASE {
        const char* cell;
        double vccio, expected;
    };
    const OP_CASE op_cases[] = {{"IO_3VIO_BUFFER", 3.0, 3.3},
                                {"IO_3VIO_DED_X17", 3.0, 3.3},
                                {"IO_48_LVDS_TILE", 3.0, 0.8 * x + 0.6},
                                {"IO_3VIO_BUFFER", 1.8, 0.8 * (x == 3.0 ? 1.8 : x) + 0.36}};
    for (const OP_CASE& c : op_cases) {
        ZEB_TEST_PIN* p = pin("op");
        p->cell = c.cell;
        f->builder->vccio = c.vccio;
        EXPECT_NEAR(f->iface.get_op_point_voltage(p), c.expected, 1e-12) << c.cell << " " << c.vccio;
    }
    f->builder->vccio = 1.8;

    // A board-description board settles in a fixed 10 ns, so that the
    // estimate is 2 ns + 10 ns before the adders (the fixture buffer has no
    // pre-driver delay).
    auto end_time = [&](const char* cell, PAK_SLEW_CONTROL_ENUM slew, ZEB_BOARD_MODEL_TYPE_ENUM board) {
        ZEB_TEST_PIN* p = pin("t");
        p->cell = cell;
        p->set_slew_rate(slew);
        p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ0");
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.set_board_type(board);
        WERBO_WAVSIM_NETLIST netlist;
        return f->iface.get_simulation_end_time(&setup, p, &netlist);
    };
    const auto slow = static_cast<PAK_SLEW_CONTROL_ENUM>(3);
    const auto mf = PAK_SLEW_CONTROL_MEDIUM_FAST;
    const auto gnd50 = ZEB_BOARD_MODEL_TYPE_50OHM_GND, vccio50 = ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO;
    const auto own = ZEB_BOARD_MODEL_TYPE_USER;
    struct END_CASE {
        const char* cell;
        PAK_SLEW_CONTROL_ENUM slew;
        ZEB_BOARD_MODEL_TYPE_ENUM board;
        int extra_ns;
        double expected;
    };
    const END_CASE end_cases[] = {
        {"IO_48_LVDS_TILE", mf, gnd50, 0, 12e-9},
        {"IO_3VIO_BUFFER", mf, gnd50, 0, 14e-9},
        {"IO_3VIO_DED_X17", slow, vccio50, 0, 20e-9},
        {"IO_48_LVDS_TILE", slow, gnd50, 0, 18e-9},
        {"IO_3VIO_BUFFER", slow, own, 0, 12e-9},
        {"IO_3VIO_BUFFER", slow, gnd50, 7, 27e-9},
    };
    for (const END_CASE& c : end_cases) {
        cfg_set_value("zeb_add_extra_simulation_time", std::to_string(c.extra_ns));
        EXPECT_NEAR(end_time(c.cell, c.slew, c.board), c.expected, 1e-18) << c.cell << " " << c.board;
    }
    // The default board and none are the trace model's, board description
    // or not.
    cfg_set_value("zeb_add_extra_simulation_time", "0");
    for (const auto board : {ZEB_BOARD_MODEL_TYPE_DEFAULT, ZEB_BOARD_MODEL_TYPE_NONE})
        EXPECT_LT(end_time("IO_3VIO_BUFFER", slow, board), 12e-9) << board;
    // A board that takes microseconds to settle: 1 us, then the extra
    // nanoseconds.
    ZEB_TEST_PIN* slow_board = pin("slow_board");
    ZEB_BOARD_SETTINGS settings = zeb_no_board_settings();
    settings[ZEB_BOARD_MODEL_PARAMETER_FAR_C] = "1e-7";
    for (const auto& [parameter, value] : settings)
        slow_board->set_board_model_parameter(PAK_UTILS::translate_to_wob_enum(parameter), value);
    ZEB_SIMULATION_SETUP user(ZEB_SIMULATION_TYPE_AIOT);
    user.use_default_board(false);
    ZEB_BOARD_MODEL* board = ZEB_FACTORY::allocate_board_model(slow_board, &user);
    EXPECT_GT(board->get_expected_simulation_end_time(50, 3e-12, 3.0), 5e-6);
    ZEB_FACTORY::destroy(board);
    cfg_set_value("zeb_add_extra_simulation_time", "3");
    WERBO_WAVSIM_NETLIST netlist;
    EXPECT_NEAR(f->iface.get_simulation_end_time(&user, slow_board, &netlist), 1e-6 + 3e-9, 1e-18);
    cfg_set_value("zeb_add_extra_simulation_time", "0");
}

// What a transient run stores: delays, transition times, monotonic flags
// as 0/1, a maximum never below the DC high level; a run too short to see
// the edge is incomplete.
TEST_F(ZebFamilyInterfaceTest, HarvestOfSingleEndedRuns)
{
    auto f = family_of();
    ZEB_TEST_PIN* p = pin("h");
    for (bool rise : {true, false}) {
        SCOPED_TRACE(rise ? "rise" : "fall");
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.is_rise(rise);
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(f->iface.build_netlist(&setup, p));
        ASSERT_EQ(f->iface.get_thread_simulator()->run_op_point_analysis(netlist.get(), 1.8, true), WERBO_OK);
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(ZEB_FACTORY::allocate_simulation_results(false));
        results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, 10e-9);
        results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, 10e-9);
        // The pin's true DC levels; far-end ones beyond anything the run
        // reaches.
        results->set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN, 1.8);
        results->set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN, 0.0);
        results->set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FAR_END, 5.0);
        results->set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FAR_END, -5.0);
        EXPECT_TRUE(f->iface.run_single_ended_transient(&setup, p, netlist.get(), results.get()));
        EXPECT_EQ(results->get_error_code(), ZEB_ERROR_CODE_OK);
        EXPECT_GT(results->get_double_data(rise ? ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN
                                                : ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN),
                  0.0);
        EXPECT_EQ(results->get_integer_data(rise ? ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FPGA_PIN
                                                 : ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN),
                  1);
        if (rise) {
            EXPECT_GE(results->get_double_data(ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FPGA_PIN), 1.8);
            EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FAR_END), 5.0);
        } else {
            EXPECT_LE(results->get_double_data(ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FPGA_PIN), 0.0);
            EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FAR_END), -5.0);
        }
        // Ending before the edge: no delay, the run is incomplete, and no
        // zero delay is stored.
        std::unique_ptr<ZEB_SIMULATION_RESULTS> early(ZEB_FACTORY::allocate_simulation_results(false));
        early->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, 1e-11);
        early->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, 1e-11);
        for (bool track : {true, false}) {
            setup.track_measurements(track);
            EXPECT_FALSE(f->iface.run_single_ended_transient(&setup, p, netlist.get(), early.get()));
            EXPECT_EQ(early->get_error_code(), ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE);
            EXPECT_FALSE(early->has_double_data(rise ? ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN
                                                     : ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN));
        }
    }
}

// The wire-delay adders of handed-out copies, per family: Korvel scales
// the LVDS tile's delays and adders by its end-of-life factor, the
// revision-A non-configuration-bit and Miradonte differential wires add
// 25 ps; applying twice adds twice; AIOP results stay as they are.
TEST_F(ZebFamilyInterfaceTest, FinalizeResultsAddsWireDelays)
{
    auto dag_of = [] {
        auto dag = std::make_unique<ZEB_BUFFER_DAG_TABLE>();
        const ZEB_PATH out = zeb_path({}, {"IO_48_LVDS_TILE", "OUTPUT"});
        for (const char* edge : {"RISE", "FALL"}) {
            const float k = std::string(edge) == "RISE" ? 1.0f : 2.0f;
            EXPECT_TRUE(dag->add(zeb_path(out, {"900MV", "WIRE", "IOBUF0", "DIN", edge}), 10 * k));
            EXPECT_TRUE(dag->add(zeb_path(out, {"EXTRAWIRE", "900MV", edge}), 1 * k));
            EXPECT_TRUE(dag->add(zeb_path({}, {"IO_48_LVDS_TILE", "LVDS", "900MV", "WIRE", edge}), 30 * k));
        }
        EXPECT_TRUE(dag->add(zeb_path(out, {"EOL"}), 2.0f));
        return dag;
    };
    auto results_with = [](double delay) {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> r(ZEB_FACTORY::allocate_simulation_results(false));
        r->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, delay);
        r->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END, delay);
        return r;
    };
    ZEB_SIMULATION_SETUP aiot(ZEB_SIMULATION_TYPE_AIOT);
    const double ps = 1e-12, d = 100 * ps;

    // Korvel, single-ended LVDS-tile pin: (d + 11 ps) x 2, twice over.
    auto korvel = family_of(dag_of());
    ZEB_TEST_PIN* se = pin("se");
    auto r = results_with(d);
    korvel->iface.finalize_results(&aiot, se, r.get());
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), (d + 11 * ps) * 2, 1e-18);
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END), (d + 22 * ps) * 2, 1e-18);
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FAR_END), 22 * ps, 1e-18);
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE), 22 * ps, 1e-18);
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), 44 * ps, 1e-18);
    korvel->iface.finalize_results(&aiot, se, r.get());
    EXPECT_NEAR(r->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), ((d + 11 * ps) * 2 + 11 * ps) * 2,
                1e-18);
    for (ZEB_SIMULATION_TYPE_ENUM type : {ZEB_SIMULATION_TYPE_AIOP, ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP}) {
        ZEB_SIMULATION_SETUP other(type);
        auto untouched = results_with(d);
        korvel->iface.finalize_results(&other, se, untouched.get());
        EXPECT_EQ(untouched->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), d);
        EXPECT_FALSE(untouched->has_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE));
    }

    // Differential wires of a non-configuration-bit pin: 30 + 1 + 25 ps
    // rising, 60 + 2 + 25 falling, without end-of-life factor.
    ZEB_TEST_PIN* lvds = kind_pin("lvds", 2);
    lvds->bcm = false;
    auto reva = family_of<ZEB_KORVEL_REVA_SIMULATION_INTERFACE>(dag_of());
    auto miradonte = family_of<ZEB_MIRADONTE_SIMULATION_INTERFACE>(dag_of());
    for (ZEB_SIMULATION_INTERFACE* iface :
         std::initializer_list<ZEB_SIMULATION_INTERFACE*>{&reva->iface, &miradonte->iface}) {
        auto rd = results_with(d);
        iface->finalize_results(&aiot, lvds, rd.get());
        EXPECT_NEAR(rd->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), d + 56 * ps, 1e-18);
        EXPECT_NEAR(rd->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL), 87 * ps, 1e-18);
    }
    // Korvel's true-differential AIOT needs a configuration-bit pin.
    EXPECT_NE(zeb_internal_error_of([&] { korvel->iface.finalize_results(&aiot, lvds, r.get()); })
                  .find("do not support AIOT"),
              std::string::npos);
}

// The factory's interfaces run real pins of the catalog parts through their
// caches: 3-V, LVDS-tile and LVDS-output pins of the Korvel part and an
// LVDS-tile pin of the Miradonte part give successful AIOT results, with
// the wire adders of the device's data.
class ZebFamilyEndToEndTest : public ZebTest {
protected:
    struct CASE {
        const char* part;
        const char* cell;
        int kind; // 0 single-ended, 2 LVDS output
    };
    template <class FAMILY>
    void expect_successful_aiot(const CASE& c)
    {
        SCOPED_TRACE(std::string(c.part) + " " + c.cell + " " + std::to_string(c.kind));
        zeb_make_current(c.part);
        if (!zeb_thread_var_exists()) zeb_create_thread_var();
        PAK_ORACLE oracle;
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV,
                                                                       ZEB_TEMPERATURE_25C, ZEB_CORNER_SLOW);
        ZEB_MANAGER_BODY* body = ZEB_FACTORY::allocate_manager_body(model, false, DEV_DEVICE_INVALID);
        ZEB_FACTORY::destroy(model);
        ZEB_SIMULATION_CACHE* cache = body->get_simulation_cache();
        EXPECT_NE(dynamic_cast<FAMILY*>(cache->get_simulation_interface()), nullptr);
        ZEB_TEST_PIN p(&oracle);
        zeb_fixture_pin_settings(p, std::string("e2e_") + c.cell, DEV_CURRENT_STRENGTH_8MA);
        p.cell = c.cell;
        p.set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
        p.set_bit_settings({0x1F, 0x1F});
        if (c.kind == 2) {
            p.differential = p.true_differential = true;
            p.set_io_standard(DEV_IO_STANDARD_LVDS);
            p.set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
            p.set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
        }
        const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(cache->get_simulation_results(&setup, &p));
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->get_simulation_success()) << results->get_error_code();
        EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), 0.0);
        EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END), 0.0);
        EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE), 0.0);
        EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN),
                  results->get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN));
        ZEB_FACTORY::destroy(body);
        zeb_end_test_thread();
        zeb_destroy_thread_var();
    }
};

TEST_F(ZebFamilyEndToEndTest, PinsThroughTheCacheGiveAiotResults)
{
    expect_successful_aiot<ZEB_KORVEL_SIMULATION_INTERFACE>({"KVS10", "IO_3VIO_BUFFER", 0});
    expect_successful_aiot<ZEB_KORVEL_SIMULATION_INTERFACE>({"KVS10", "IO_48_LVDS_TILE", 0});
    expect_successful_aiot<ZEB_KORVEL_SIMULATION_INTERFACE>({"KVS10", "IO_48_LVDS_TILE", 2});
    expect_successful_aiot<ZEB_MIRADONTE_SIMULATION_INTERFACE>({"MDS20", "IO_48_LVDS_TILE", 0});
}

// ---- on-chip termination calibration ----------------------------------------------------

namespace {

// The fixture buffer behind a drive resistor that the calibration codes set
// while the pin's stored bits are in force: UNIT / code ohms, the first code
// on a falling run (which starts high), the second on a rising one (the
// vbias pair instead when one is set). Its edge comes late enough that the
// operating point sees the rails exactly. It records the pairs it built.
class CALIBRATING_BUILDER : public RECORDING_BUILDER {
public:
    using RECORDING_BUILDER::RECORDING_BUILDER;
    void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              WERBO_NODE* pad, WERBO_NODE* reference, WERBO_NODE*, WERBO_NODE*,
                              std::string instance_name, double t0) override
    {
        double ohms = 25.0 + static_cast<int>(pin->get_current_strength());
        if (uses_stored_bit_settings(pin)) {
            const PAK_INT_PAIR vbias = pin->get_vbias_bit_settings();
            const PAK_INT_PAIR bits = vbias.first > 0 || vbias.second > 0 ? vbias : pin->get_bit_settings();
            {
                std::lock_guard<std::mutex> lock(mutex);
                tried.push_back(bits);
            }
            ohms = unit / std::max(setup->is_rise() ? bits.second : bits.first, 1);
        }
        WERBO_NODE* drive = netlist->get_node_by_name(instance_name + ".drive", true);
        netlist->create_tanh_source(drive, reference, vccio / 2, setup->is_rise() ? 2e10 : -2e10, t0 + 2e-9, vccio / 2,
                                    instance_name + ".edge", 0);
        netlist->create_resistor(drive, pad, ohms, instance_name + ".r", 0);
    }

    double unit = 1000.0;
    std::mutex mutex;
    std::vector<PAK_INT_PAIR> tried;
};

// The adjustments of the calibration codes: series factor 4 (shift 2),
// parallel factor 1.5 (shift 0), the ratios of the 1.8-V standard.
std::unique_ptr<ZEB_BUFFER_DAG_TABLE> calibration_dag(float series_factor = 4.0f)
{
    auto dag = std::make_unique<ZEB_BUFFER_DAG_TABLE>();
    EXPECT_TRUE(dag->add(zeb_path({}, {"RSADJUST", "RSADJUST_FACTOR_0", "RATIO"}), series_factor));
    EXPECT_TRUE(dag->add(zeb_path({}, {"RSADJUST", "LVCMOS_1_8V", "SERIES_50_OHMS_WITH_CALIBRATION", "RATIO"}), 3.0f));
    EXPECT_TRUE(dag->add(zeb_path({}, {"RSADJUST", "LVCMOS_1_8V", "SERIES_240_OHMS_WITH_CALIBRATION", "RATIO"}), 12.0f));
    EXPECT_TRUE(dag->add(zeb_path({}, {"RTADJUST", "RTADJUST_FACTOR_0", "RATIO"}), 1.5f));
    EXPECT_TRUE(dag->add(zeb_path({}, {"RTADJUST", "LVCMOS_1_8V", "PARALLEL_50_OHMS_WITH_CALIBRATION", "RATIO"}), 2.0f));
    EXPECT_TRUE(dag->add(zeb_path({}, {"RMULT", "LVCMOS_1_8V", "PARALLEL_50_OHMS_WITH_CALIBRATION", "RATIO"}), 2.0f));
    return dag;
}

template <class FAMILY>
struct CALIBRATING_FAMILY {
    CALIBRATING_FAMILY(ZEB_SIMULATION_CACHE* cache, const ZEB_PROCESS_MODEL* model,
                       std::unique_ptr<ZEB_BUFFER_DAG_TABLE> dag)
        : iface(cache)
    {
        builder = new CALIBRATING_BUILDER(model);
        builder->set_buffer_dag_for_test(std::move(dag), nullptr, nullptr, nullptr);
        iface.set_netlist_builder_for_test(builder);
    }
    FAMILY iface;
    CALIBRATING_BUILDER* builder;
};

enum CALIBRATING_KIND { KORVEL, REVA, MIRADONTE };

// A family interface that tells whether the calling thread holds its mutex.
template <class FAMILY>
struct OPEN_FAMILY : FAMILY {
    using FAMILY::FAMILY;
    bool mutex_held() const { return this->get_mutex()->is_held_by_calling_thread(); }
};

// Whether another thread gets the interface's mutex (through its counter);
// a mutex never released hangs until CTest's timeout.
bool mutex_free_for_others(ZEB_SIMULATION_INTERFACE& iface)
{
    auto counted = std::async(std::launch::async, [&] { return iface.get_simulation_count(); });
    counted.wait();
    return counted.valid();
}

} // namespace

class ZebCalibrationTest : public ZebFamilyInterfaceTest {
protected:
    void SetUp() override
    {
        ZebFamilyInterfaceTest::SetUp();
        calibration_world();
    }
    void calibration_world()
    {
        YUST_UTILITY::get_current_device()->get_die_info(); // pads learn their global ids from the die
        // A package of (almost) no resistance: the pin sees the buffer's
        // resistor alone.
        cfg_set_on("zeb_ignore_package_model");
    }
    // A calibrated output on a pad (the first one's code widths are 8 and 8;
    // the 3-V bank's pads, from 24, have none).
    ZEB_TEST_PIN* placed_pin(const std::string& name, int oct, unsigned pad = 0)
    {
        ZEB_TEST_PIN* p = pin(name);
        p->set_location_index(
            static_cast<unsigned>(oracle->get_pad_by_pad_id(pad)->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
        p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct));
        p->set_bit_settings({3, 3});
        return p;
    }
    // The codes the family's calibration gives PIN; the builder's tries in
    // TRIED.
    PAK_INT_PAIR calibrate(CALIBRATING_KIND kind, const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p, double unit,
                           std::vector<PAK_INT_PAIR>* tried = nullptr,
                           std::unique_ptr<ZEB_BUFFER_DAG_TABLE> dag = calibration_dag())
    {
        PAK_INT_PAIR codes{-7, -7};
        auto run = [&](auto family) {
            family->builder->unit = unit;
            ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW window(&family->iface);
            family->iface.auto_calibrate_oct(codes, &setup, p);
            if (tried != nullptr) *tried = family->builder->tried;
        };
        const ZEB_PROCESS_MODEL* model = body->get_process_model();
        if (kind == KORVEL)
            run(std::make_unique<CALIBRATING_FAMILY<ZEB_KORVEL_SIMULATION_INTERFACE>>(cache(), model, std::move(dag)));
        else if (kind == REVA)
            run(std::make_unique<CALIBRATING_FAMILY<ZEB_KORVEL_REVA_SIMULATION_INTERFACE>>(cache(), model,
                                                                                          std::move(dag)));
        else
            run(std::make_unique<CALIBRATING_FAMILY<ZEB_MIRADONTE_SIMULATION_INTERFACE>>(cache(), model,
                                                                                        std::move(dag)));
        return codes;
    }
};

// The search, bit by bit. The fixture buffer drives VCCIO = 1.8 V (first
// code) or ground (second) through 1010/code ohms into the 50-ohm load:
// V(pin) = 1.8 x 50 / (50 + 1010/c) passes the middle 0.9 V above c =
// 20.2, so bits 128 to 32 drop, 16 stays, 24 drops, 20 stays, 22 drops;
// bit 0 (21) stays because 0.917 V is below 0.52 x 1.8 = 0.936 V. The
// second code mirrors it against 0.48 x 1.8 = 0.864 V (0.883 V at 21). The search
// holds the other code at 1; the series adjustment turns 21 into
// 21 x 3 >> 2 = 15.
TEST_F(ZebCalibrationTest, SearchesTheCodesBitByBit)
{
    ZEB_TEST_PIN* p = placed_pin("cal", 22);
    std::vector<PAK_INT_PAIR> tried;
    const ZEB_SIMULATION_SETUP aiot(ZEB_SIMULATION_TYPE_AIOT);
    EXPECT_EQ(calibrate(KORVEL, aiot, p, 1010, &tried), PAK_INT_PAIR(15, 15));
    const std::vector<PAK_INT_PAIR> expected = {
        {128, 1}, {64, 1}, {32, 1}, {16, 1}, {24, 1}, {20, 1}, {22, 1}, {21, 1},
        {1, 128}, {1, 64}, {1, 32}, {1, 16}, {1, 24}, {1, 20}, {1, 22}, {1, 21}};
    EXPECT_EQ(tried, expected);
    // The caller's pin is only read.
    EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(3, 3));
    EXPECT_EQ(p->get_output_oct_impedance(), 22);
}

// Loads, levels, skipped codes, clamps and scaling per family. Each case's
// raw codes follow from V(pin) as above:
// - pseudo-open-drain in Korvel: m = 0.8, k = 4.000000000000001, loads 200
//   and 12.5 ohms move the 0.8 VCCIO crossing to the same c = 20.2, so the
//   codes stay 21 (bit 0 against 0.82 and 0.78 VCCIO);
// - Korvel parallel pseudo-open-drain: no second code; 21 x 2 (ratio,
//   shift 0); parallel otherwise, 5050-ohm unit: 101 each, the first
//   clamped to 43 at 1.8 V; 240 ohms with a 24100-ohm unit: 101 x 12 >> 2
//   = 303 is cut to 255 in Korvel only, and the Miradonte factor alone
//   (outside the IBIS flow) gives 101 x 4 >> 2;
// - the Miradonte 3-V buffer searches 5 bits (31); its pseudo-open-drain
//   codes (81, 5) shift to (20, 20); its parallel load is 100 ohms over the
//   IBIS multiplier 2;
// - revision A: the parallel load is twice the target (10 each, bit 0
//   dropped at 0.9385 V and 0.8615 V) through the vbias bits; no scaling.
TEST_F(ZebCalibrationTest, CodesPerFamily)
{
    struct CASE {
        const char* what;
        CALIBRATING_KIND kind;
        ZEB_SIMULATION_TYPE_ENUM type;
        int oct;
        bool pseudo_open_drain, three_volt, ibis;
        double unit;
        PAK_INT_PAIR codes;
    };
    const auto series = ZEB_SIMULATION_TYPE_AIOT, parallel = ZEB_SIMULATION_TYPE_PARALLEL_OCT;
    const CASE cases[] = {
        {"Korvel pseudo-open-drain", KORVEL, series, 22, true, false, false, 1010, {15, 15}},
        {"Korvel parallel pseudo-open-drain", KORVEL, parallel, 23, true, false, false, 1010, {42, 0}},
        {"Korvel parallel clamp", KORVEL, parallel, 23, false, false, false, 5050, {86, 202}},
        {"Korvel limit 255", KORVEL, series, 20, false, false, false, 24100, {255, 255}},
        {"Miradonte factor as ratio", MIRADONTE, series, 20, false, false, false, 24100, {101, 101}},
        {"Miradonte IBIS ratio, no limit", MIRADONTE, series, 20, false, false, true, 24100, {303, 303}},
        {"Miradonte 3-V buffer", MIRADONTE, series, 22, false, true, false, 5000, {31, 31}},
        {"Miradonte pseudo-open-drain", MIRADONTE, series, 22, true, false, false, 1010, {20, 20}},
        {"Miradonte IBIS parallel", MIRADONTE, parallel, 23, false, false, true, 1010, {42, 42}},
        {"revision A parallel", REVA, parallel, 23, false, false, false, 1010, {10, 10}},
        {"revision A pseudo-open-drain", REVA, series, 22, true, false, false, 1010, {20, 20}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ibis != cache()->get_simulation_interface()->is_ibis_flow()) {
            ZEB_FACTORY::destroy(body);
            make_world(c.ibis);
            calibration_world();
        }
        ZEB_TEST_PIN* p = placed_pin("cal", c.oct);
        p->pseudo_open_drain = c.pseudo_open_drain;
        if (c.three_volt) p->family_cell = "IO_3VIO_BUFFER";
        EXPECT_EQ(calibrate(c.kind, ZEB_SIMULATION_SETUP(c.type), p, c.unit), c.codes);
    }
}

TEST_F(ZebCalibrationTest, Errors)
{
    const ZEB_SIMULATION_SETUP aiot(ZEB_SIMULATION_TYPE_AIOT);
    ZEB_TEST_PIN* p = placed_pin("cal", 22);
    p->bcm = false;
    for (CALIBRATING_KIND kind : {KORVEL, REVA})
        EXPECT_NE(zeb_internal_error_of([&] { calibrate(kind, aiot, p, 1000); }).find("do not support AIOT"),
                  std::string::npos);
    p->bcm = true;
    p->family_cell = "IO_3VIO_DED_X17";
    EXPECT_EQ(zeb_internal_error_of([&] { calibrate(KORVEL, aiot, p, 1000); }),
              "3VIO should not use this calibration flow.");
    p->family_cell.clear();
    EXPECT_EQ(zeb_internal_error_of([&] { calibrate(KORVEL, aiot, p, 1000, nullptr, calibration_dag(0.0f)); }),
              "Calibration factor RSADJUST|RSADJUST_FACTOR_0|RATIO is 0; it must be positive");
    p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(14)); // no ratio in the DAG
    EXPECT_EQ(zeb_internal_error_of([&] { calibrate(KORVEL, aiot, p, 1000); }).rfind("Invalid branch: ", 0), 0u);
    // The parallel clamp knows the listed VCCIO levels only (no code is
    // searched on a pad without widths).
    ZEB_TEST_PIN* high = placed_pin("high", 23, 24);
    high->set_io_standard(DEV_IO_STANDARD_LVCMOS_3_0V);
    EXPECT_EQ(zeb_internal_error_of([&] {
                  calibrate(KORVEL, ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_PARALLEL_OCT), high, 5000);
              }),
              "Error: Unrecognized VCCIO of 3_0V mV!");
}

// The calibration lock is released by the thread that took it, after the
// calibrated copy ran and when an error unwinds, for each family; the
// Miradonte simulate zeroes a parallel pseudo-open-drain second code
// (first code: 41 against 0.8 VCCIO and 100 ohms, >> 2, x 1.5 = 15).
TEST_F(ZebCalibrationTest, SimulateReleasesTheCalibrationLock)
{
    const ZEB_PROCESS_MODEL* model = body->get_process_model();
    const ZEB_SIMULATION_SETUP parallel(ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION);
    ZEB_TEST_PIN* p = placed_pin("cal", 23);
    p->pseudo_open_drain = true;
    {
        CALIBRATING_FAMILY<OPEN_FAMILY<ZEB_MIRADONTE_SIMULATION_INTERFACE>> f(cache(), model, calibration_dag());
        f.builder->unit = 1010;
        MSG_CAPTURE capture;
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(f.iface.simulate(&parallel, p));
        EXPECT_TRUE(capture.has_debug("Calibrated OCT bit settings for 'cal' are (15,0)"));
        EXPECT_FALSE(f.iface.mutex_held());
        EXPECT_TRUE(mutex_free_for_others(f.iface));
    }
    for (bool error : {false, true}) {
        SCOPED_TRACE(error ? "error" : "success");
        CALIBRATING_FAMILY<OPEN_FAMILY<ZEB_KORVEL_SIMULATION_INTERFACE>> f(cache(), model, calibration_dag());
        // On the 3-V bank the 3-V standard has no clamp limit: an error
        // after the lock was taken.
        ZEB_TEST_PIN* q = error ? placed_pin("high", 23, 24) : placed_pin("ok", 22);
        if (error) q->set_io_standard(DEV_IO_STANDARD_LVCMOS_3_0V);
        const ZEB_SIMULATION_SETUP setup(error ? ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION : ZEB_SIMULATION_TYPE_AIOT);
        const std::string message = zeb_internal_error_of([&] { delete f.iface.simulate(&setup, q); });
        EXPECT_EQ(message.empty(), !error) << message;
        EXPECT_FALSE(f.iface.mutex_held());
        EXPECT_TRUE(mutex_free_for_others(f.iface));
    }
}

// An uncalibrated pin simulated while another thread calibrates keeps its
// own drive: the calibration's codes hold for its pin copy only.
TEST_F(ZebCalibrationTest, OtherPinsKeepTheirBitsWhileOneCalibrates)
{
    CALIBRATING_FAMILY<OPEN_FAMILY<ZEB_KORVEL_SIMULATION_INTERFACE>> f(cache(), body->get_process_model(),
                                                                      calibration_dag());
    ZEB_TEST_PIN* calibrated = placed_pin("cal", 22);
    // Its stored bits (3, 3) would make its driver 333 ohms instead of 33.
    ZEB_TEST_PIN* plain = placed_pin("plain", 1);
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
    auto levels = [](const ZEB_SIMULATION_RESULTS& r) {
        return std::make_pair(r.get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN),
                              r.get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN));
    };
    std::unique_ptr<ZEB_SIMULATION_RESULTS> alone(f.iface.simulate(&setup, plain));
    const auto expected = levels(*alone);
    std::atomic<bool> stop{false};
    std::atomic<int> calibrations{0};
    std::thread calibrating([&] {
        while (!stop.load()) {
            delete f.iface.simulate(&setup, calibrated);
            ++calibrations;
            // A calibration holds the interface's lock throughout; without a
            // pause between them the other thread may wait for minutes.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        zeb_end_test_thread();
    });
    while (calibrations.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(f.iface.simulate(&setup, plain));
        EXPECT_EQ(levels(*results), expected) << i;
    }
    stop = true;
    calibrating.join();
    EXPECT_FALSE(f.iface.mutex_held());
}

// The levels at the pin are the buffer's divider into the 50-ohm boards:
// 1.8 V x 50 / (50 + 33) high against ground, 1.8 V x 33 / 83 low against
// VCCIO (a 33-ohm driver: 25 ohms plus the 8-mA strength).
TEST_F(ZebCalibrationTest, LevelsAtThePinAreTheDriverDivider)
{
    auto f = std::make_unique<CALIBRATING_FAMILY<ZEB_KORVEL_SIMULATION_INTERFACE>>(cache(), body->get_process_model(),
                                                                                   calibration_dag());
    ZEB_TEST_PIN* p = placed_pin("divider", 1);
    struct CASE {
        ZEB_BOARD_MODEL_TYPE_ENUM board;
        double vol, voh;
    };
    const CASE cases[] = {{ZEB_BOARD_MODEL_TYPE_50OHM_GND, 0.0, 1.8 * 50 / 83},
                          {ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO, 1.8 * 33 / 83, 1.8}};
    for (const CASE& c : cases) {
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.set_board_type(c.board);
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(f->iface.simulate(&setup, p));
        EXPECT_NEAR(results->get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN), c.vol, 1e-3) << c.board;
        EXPECT_NEAR(results->get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN), c.voh, 1e-3) << c.board;
    }
}
