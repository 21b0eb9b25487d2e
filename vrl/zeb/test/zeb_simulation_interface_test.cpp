/*
 * Runs the simulation interface end to end through the ZebFlowTest fixture, from the netlist key
 * of a pin to the results of its simulation. A test puts settings on a pin, pairs it with a
 * ZEB_SIMULATION_SETUP and checks the file name, resistance, key text, measured values or debug
 * lines that come back. Keys, results and interfaces built from the same fixture share its cache.
 * Configuration switches and the verbose level are global state, so tests that change a switch
 * build a new interface afterwards. The last test stands apart from the fixture and checks the
 * atomic file stream behind the dump files.
 */
#include "kfm_gen/gen_string.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_sink.h"
#include "h/veltrim_temp_folder.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_simulation_flow_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {
using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;
using NETLIST = std::unique_ptr<WERBO_WAVSIM_NETLIST>;

ZEB_SIMULATION_SETUP setup_of(ZEB_SIMULATION_TYPE_ENUM type, bool rise = true)
{
    // The type alone leaves the edge open, so it is set here. For the IBIS sweep types the same
    // flag picks the curve instead of an edge.
    ZEB_SIMULATION_SETUP setup(type);
    setup.is_rise(rise);
    return setup;
}

// The value of the named element of NETLIST (-1 when there is none).
double element_value(const WERBO_WAVSIM_NETLIST& netlist, const std::string& name)
{
    // A missing element is an expected answer: tests compare with -1 to show that a resistor was
    // left out. No resistance expected here is negative, so the two can't be confused.
    const int index = netlist.find_element(name);
    return index < 0 ? -1.0 : netlist.get_element(index).value[0];
}
} // namespace

TEST_F(ZebFlowTest, DumpFileNames)
{
    // The model string ends the file name in lower case, which is why the wanted names below stop
    // at a dot.
    const std::string process = body->get_process_model()->get_yem_string();
    struct CASE {
        ZEB_SIMULATION_TYPE_ENUM type;
        bool rise, eye_waveform, far_end;
        const char* pin;
        std::string want;
    };
    // Pin names are lowered, and both kinds of slash become underscores while dots and brackets
    // stay: "a/../B\c" gives "a_.._b_c", so a pin name can't lead into another folder. The output
    // sweep is named pulldown for a rising set-up and pullup for a falling one.
    const CASE cases[] = {
        {ZEB_SIMULATION_TYPE_AIOT, true, false, false, "DQ[3]", "dq[3]_default_rise.aiot."},
        {ZEB_SIMULATION_TYPE_AIOT, false, false, false, "a/../B\\c", "a_.._b_c_default_fall.aiot."},
        {ZEB_SIMULATION_TYPE_EYE_DIAGRAM, true, true, true, "p", "p_default_far_end.eye_diagram."},
        {ZEB_SIMULATION_TYPE_EYE_DIAGRAM, true, true, false, "p", "p_default_near_end.eye_diagram."},
        {ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, true, false, false, "p", "p_default_pulldown.ibis_dc_sweep."},
        {ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, false, false, false, "p", "p_default_pullup.ibis_dc_sweep."},
        {ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP, true, false, false, "p", "p_default_pwr_gnd_clamp.input_ibis_dc_sweep."},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, true, false, false, "p",
         "p_default_parallel_oct.parallel_oct_calibration."},
    };
    for (const CASE& c : cases) {
        ZEB_SIMULATION_SETUP setup = setup_of(c.type, c.rise);
        setup.is_for_eye_diagram_waveform(c.eye_waveform);
        setup.eye_diagram_far_end(c.far_end);
        EXPECT_EQ(iface()->get_dump_file_base_name(&setup, pin(c.pin)), c.want + gen_tolower(process));
    }
}

TEST_F(ZebFlowTest, EngineErrorCodes)
{
    // Codes 0 to 4 pass through unchanged. The results start at -7 so that a call that wrote
    // nothing would show, for code 0 as well.
    for (int code = 0; code <= 4; ++code) {
        ZEB_SIMULATION_RESULTS_BODY results;
        results.set_error_code(-7);
        iface()->set_error_code_from_engine(&results, code);
        EXPECT_EQ(results.get_error_code(), code);
    }
    // An unknown code, here 9, is no internal error: the results end with code 0 and a debug line
    // carries the number. The capture has to exist before the call to see that line.
    MSG_CAPTURE capture;
    ZEB_SIMULATION_RESULTS_BODY results;
    iface()->set_error_code_from_engine(&results, 9);
    EXPECT_EQ(results.get_error_code(), 0);
    EXPECT_TRUE(capture.has_debug("Could not convert t_werbo_error_code (9) to ZEB type"));
    // The expected text is the failed condition itself, so rewording the check in the interface
    // changes this test too.
    EXPECT_EQ(zeb_internal_error_of([&] { iface()->set_error_code_from_engine(nullptr, 0); }), "sim_results != NULL");
}

TEST_F(ZebFlowTest, CalibratedTerminationResistances)
{
    struct CASE {
        ZEB_SIMULATION_TYPE_ENUM type;
        int oct;
        double ohms; // negative: an error
    };
    // The same setting means different things by simulation type: 19 is 120 ohms for AIOT and an
    // error for parallel OCT, while 23 is an error for AIOT and 50 ohms for parallel OCT. Keep
    // both sides when adding a setting.
    const CASE cases[] = {
        {ZEB_SIMULATION_TYPE_AIOT, 14, 34},         {ZEB_SIMULATION_TYPE_AIOT, 19, 120},
        {ZEB_SIMULATION_TYPE_AIOT, 22, 50},         {ZEB_SIMULATION_TYPE_AIOT, 23, -1},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, 23, 50}, {ZEB_SIMULATION_TYPE_PARALLEL_OCT, 38, 20},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, 45, 240}, {ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, 37, 120},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, 30, -1}, {ZEB_SIMULATION_TYPE_PARALLEL_OCT, 19, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.oct);
        ZEB_TEST_PIN* p = pin("p");
        // The setting goes on the pin's output side for the parallel types as well. The key of a
        // parallel termination is tested with the input side instead.
        p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(c.oct));
        const ZEB_SIMULATION_SETUP setup = setup_of(c.type);
        if (c.ohms > 0) {
            EXPECT_EQ(iface()->get_calibrated_oct_resistance(&setup, p), c.ohms);
        } else {
            // Searching backwards from position 0 matches at the start or not at all, so this is a
            // prefix test. The setting's name after the prefix is left unchecked.
            EXPECT_EQ(zeb_internal_error_of([&] { iface()->get_calibrated_oct_resistance(&setup, p); })
                          .rfind("Auto-calibration not supported for ", 0),
                      0u);
        }
    }
}

// Parallel termination adds its two resistors to the key; a setting without
// a resistance is an error.
TEST_F(ZebFlowTest, ParallelTerminationInTheKey)
{
    ZEB_TEST_PIN* p = pin("p");
    const ZEB_SIMULATION_SETUP setup = setup_of(ZEB_SIMULATION_TYPE_PARALLEL_OCT);
    p->set_input_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(38));
    NETLIST key(iface()->build_netlist_key(&setup, p));
    // Setting 38 stands for 20 ohms, and both resistors get that full value rather than a share of
    // it. The series "calibration" resistor must stay out of a parallel termination's key.
    EXPECT_EQ(element_value(*key, "pullup"), 20.0);
    EXPECT_EQ(element_value(*key, "pulldown"), 20.0);
    EXPECT_EQ(element_value(*key, "calibration"), -1.0);
    p->set_input_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(30));
    // The delete matters if no error is raised: the caller owns the key, so the lambda would
    // otherwise leak it while the expectation fails.
    EXPECT_EQ(zeb_internal_error_of([&] { delete iface()->build_netlist_key(&setup, p); })
                  .rfind("Unknown calibrated OCT setting: '", 0),
              0u);
}

// A calibrated series termination: its resistor in the key, and the
// simulation runs on a calibrated copy.
TEST_F(ZebFlowTest, CalibratedSeriesTermination)
{
    ZEB_TEST_PIN* p = pin("cal");
    // Setting 19 is 120 ohms for an AIOT set-up, which is the value expected of the key's
    // "calibration" resistor.
    p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(19));
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
    NETLIST key(iface()->build_netlist_key(&setup, p));
    EXPECT_EQ(element_value(*key, "calibration"), 120.0);
    MSG_CAPTURE capture;
    RESULTS results(iface()->simulate(&setup, p));
    EXPECT_TRUE(results->get_simulation_success());
    EXPECT_TRUE(capture.has_debug("Calibrated OCT bit settings for 'cal' are ("));
    // A second interface is built after the switch goes off, so the result doesn't depend on when
    // an interface reads its configuration. Pin and set-up stay the same, which leaves the switch
    // as the one difference.
    cfg_set_off("zeb_use_oct_auto_calibration");
    ZEB_FIXTURE_SIMULATION_INTERFACE uncalibrated(cache());
    NETLIST plain(uncalibrated.build_netlist_key(&setup, p));
    EXPECT_EQ(element_value(*plain, "calibration"), -1.0);
}

TEST_F(ZebFlowTest, OutputImpedanceEstimate)
{
    struct CASE {
        int strength;
        bool package;
        double v_pad, v_pin;
        bool pulldown;
        double want;
    };
    // Without a package the estimate comes from the drive strength alone, and a strength such as
    // 30 gives 200. With one it is the voltage across the driver divided by the package current.
    // Results under 15 ohms are raised to 15, whereas one above 200 gives 130, not the 150 of
    // strength 5.
    const CASE cases[] = {
        {5, false, 0, 0, true, 150},  {6, false, 0, 0, true, 130},    {9, false, 0, 0, true, 100},
        {12, false, 0, 0, true, 75},  {13, false, 0, 0, true, 50},    {30, false, 0, 0, true, 200},
        {5, true, 0.9, 0.9, true, 150},             // no package current: the strength's value
        {5, true, 0.9, 0.899, true, 130},           // 900 ohms measured: above 200
        {5, true, 0.02, 0.0, true, 15},             // 1 ohm measured: at least 15
        {5, true, 0.03, 0.01, true, 15},            // pull-down 0.03 V / 20 mA
        {5, true, 0.2, 0.198, true, 100},           // pull-down 0.2 V / 2 mA
        {5, true, 1.6, 1.602, false, 100},          // pull-up (1.8 - 1.6) V / 2 mA
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.strength);
        ZEB_TEST_PIN* p = pin("p", c.strength);
        // One ohm makes the pad to pin difference in volts equal the current in amperes: 0.2 V
        // against 0.198 V is 2 mA, and 0.2 V / 2 mA gives the 100 ohms of the table.
        p->set_package_r(1.0);
        p->set_package_l(1e-9);
        p->set_package_c(1e-12);
        ZEB_SIMULATION_SETUP setup = setup_of(ZEB_SIMULATION_TYPE_AIOT);
        setup.set_package_type(c.package ? ZEB_PACKAGE_MODEL_TYPE_5SEG : ZEB_PACKAGE_MODEL_TYPE_NONE);
        WERBO_WAVSIM_NETLIST netlist;
        WERBO_NODE* gnd = netlist.get_node_by_name("gnd", true);
        // Ideal sources hold the supply, pad and pin at the chosen voltages, so the operating
        // point is known without any buffer model.
        netlist.create_dc_source(netlist.get_node_by_name("vccn", true), gnd, 1.8, "v1", 0);
        netlist.create_dc_source(netlist.get_node_by_name("pad", true), gnd, c.v_pad, "v2", 0);
        netlist.create_dc_source(netlist.get_node_by_name("pin", true), gnd, c.v_pin, "v3", 0);
        // The estimate reads solved node voltages, so the analysis must succeed first; otherwise
        // the comparison would mean nothing.
        ASSERT_EQ(WERBO_WAVSIM_SIMULATOR().run_op_point_analysis(&netlist, 3.3, true), WERBO_OK);
        EXPECT_NEAR(iface()->estimate_output_impedance(&netlist, &setup, p, c.pulldown), c.want, 1e-6);
    }
}

// Both edges simulate; the levels come from the operating points.
TEST_F(ZebFlowTest, SingleEndedSimulationOfTheFixturePin)
{
    MSG_CAPTURE capture;
    ZEB_TEST_PIN* p = pin("dq0");
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
    RESULTS results(iface()->simulate(&setup, p));
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->get_simulation_success());
    // One call for a rising set-up runs two simulations, one per edge. That is why rise and fall
    // delays can both be read from the same results.
    EXPECT_EQ(iface()->get_simulation_count(), 2u);
    EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE), 3e-9);
    EXPECT_NEAR(results->get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN), 0.0, 1e-3);
    // The high level is the 1.8 V supply divided between 1000 and 33.5 ohms, about 1.742 V, so a
    // result of the full 1.8 V would fail the 1 mV tolerance.
    EXPECT_NEAR(results->get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FAR_END), 1.8 * 1000 / 1033.5, 1e-3);
    EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), 0.0);
    EXPECT_GT(results->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN), 0.0);
    EXPECT_FALSE(capture.has_debug("Calibrated OCT bit settings"));
}

TEST_F(ZebFlowTest, EyeDiagramRunsAtLeastTwoPeriods)
{
    // Half a nanosecond is less than one 1 ns bit period, so the run has to be stretched to 2 x 1
    // ns for both edges.
    iface()->end_time = 0.5e-9;
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_eye_diagram_setup(1e-9);
    RESULTS results(iface()->simulate(&setup, pin("eye")));
    EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE), 2e-9);
    EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL), 2e-9);
    EXPECT_TRUE(results->has_waveform_data(ZEB_WAVEFORM_DATA_EYE_DIAGRAM_RISE));
    EXPECT_TRUE(results->has_double_data(ZEB_DOUBLE_DATA_EYE_HEIGHT_AT_FAR_END));
    EXPECT_TRUE(results->has_double_data(ZEB_DOUBLE_DATA_EYE_WIDTH_AT_FPGA_PIN));
}

// A key built twice hashes the same, its netlist and serialized form hash
// alike, and the rising measurements come before the falling ones.
TEST_F(ZebFlowTest, NetlistKeys)
{
    ZEB_TEST_PIN* p = pin("k");
    ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(true);
    setup.enable_netlist_serialization(true);
    setup.is_for_netlist_key(true);
    NETLIST first(iface()->build_netlist_key(&setup, p)), second(iface()->build_netlist_key(&setup, p));
    EXPECT_EQ(first->get_hash(), second->get_hash());
    // Equal hashes and equality between a netlist and a serialized form let a lookup be made with
    // either one.
    EXPECT_EQ(first->get_hash(), first->get_serialized_netlist().get_hash());
    EXPECT_TRUE(*first == second->get_serialized_netlist());
    const std::string& text = first->get_netlist_string();
    // The maximum is measured on the rising edge and the minimum on the falling one, so their
    // positions in the text show which edge was written first.
    const size_t rising = text.find(" M near_end_max_voltage"), falling = text.find(" M near_end_min_voltage");
    ASSERT_NE(rising, std::string::npos);
    ASSERT_NE(falling, std::string::npos);
    EXPECT_LT(rising, falling);

    cfg_set_off("zeb_enable_measurement_serialization");
    ZEB_FIXTURE_SIMULATION_INTERFACE plain(cache());
    NETLIST bare(plain.build_netlist_key(&setup, p));
    EXPECT_EQ(bare->get_netlist_string().find(" M "), std::string::npos);
    // The bare key must be a prefix of the full one: measurements are appended after the circuit
    // and turning them off changes nothing before them.
    EXPECT_EQ(text.rfind(bare->get_netlist_string(), 0), 0u);
}

TEST_F(ZebFlowTest, IbisSweepsKeepTheirCurves)
{
    ZEB_TEST_PIN* p = pin("ibis");
    // The set-ups are copied into the loop variable because saving waveforms has to be turned on
    // for each.
    for (ZEB_SIMULATION_SETUP setup : {ZEB_FACTORY::get_output_ibis_setup(), ZEB_FACTORY::get_input_ibis_setup()}) {
        setup.save_waveforms(true);
        // A capture per sweep keeps the first sweep's messages from satisfying or breaking the
        // checks on the second.
        MSG_CAPTURE capture;
        RESULTS results(iface()->simulate(&setup, p));
        EXPECT_TRUE(results->get_simulation_success());
        const bool output = setup.get_type() == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP;
        for (ZEB_WAVEFORM_DATA_ENUM key : output ? std::vector{ZEB_WAVEFORM_DATA_IBIS_PULLDOWN, ZEB_WAVEFORM_DATA_IBIS_PULLUP}
                                                 : std::vector{ZEB_WAVEFORM_DATA_IBIS_PWR_GND}) {
            const WERBO_WAVSIM_WAVEFORM_SET* set = results->get_waveform_data(key);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->get_name_by_trace_id(0), "i(Vpin)");
            // The time array of a DC sweep holds the swept voltage, here from -1.8 V to 3.6 V,
            // which is one supply below ground to one supply above the 1.8 V rail.
            EXPECT_NEAR(set->get_time_array().front(), -1.8, 1e-6);
            EXPECT_NEAR(set->get_time_array().back(), 3.6, 1e-6);
        }
        // Comparing with the flag checks both directions: the message must appear for its own
        // sweep and be absent for the other.
        EXPECT_EQ(capture.has_debug("Simulating pullup IBIS curve of single-ended pin 'ibis'"), output);
        EXPECT_EQ(capture.has_debug("Simulating pwr/gnd clamp IBIS curve of single-ended pin 'ibis'"), !output);
    }
}

// Level 1 announces each thread's simulator once; 1000 every request.
TEST_F(ZebFlowTest, SimulatorPerThread)
{
    for (int level : {1, 1000}) {
        zeb_set_verbose_level_for_test(level);
        MSG_CAPTURE capture;
        WERBO_WAVSIM_SIMULATOR* mine = nullptr;
        std::thread worker([&] {
            mine = iface()->get_thread_simulator();
            EXPECT_EQ(iface()->get_thread_simulator(), mine);
            // Ends this thread's simulator before the thread itself finishes.
            zeb_end_test_thread();
        });
        // Joining before the main thread asks for its own simulator also makes it safe to read the
        // captured lines without a lock.
        worker.join();
        EXPECT_NE(iface()->get_thread_simulator(), nullptr);
        auto count = [&](const std::string& fragment) {
            int n = 0;
            for (const std::string& line : capture.debug_lines) n += line.find(fragment) != std::string::npos;
            return n;
        };
        // Two threads give two creations. The worker asks twice and the main thread once, which
        // makes the three uses announced at level 1000.
        EXPECT_EQ(count("Creating a simulator object"), 2);
        EXPECT_EQ(count("is using simulator object"), level == 1 ? 0 : 3);
        // Without this the main thread would keep its simulator into the next level, and that
        // round would count one creation instead of two.
        zeb_end_test_thread();
    }
}

// The dump files' stream writes the file whole when it is closed: a FIFO or
// a folder at the name is refused at once (never a blocking open), appending
// keeps the earlier bytes, and a file that can't be written fails the close.
TEST(ZebDumpFile, WrittenWholeWhenClosed)
{
    enum AT { NOTHING, OLD_FILE, FIFO, FOLDER, NO_FOLDER };
    struct CASE {
        const char* what;
        AT at;
        bool append;
        bool opens, closes;
        const char* expected; // the file afterwards; null: no regular file
    };
    // A missing folder is not noticed on opening; the failure comes from the close. Callers
    // therefore have to check the result of fclose, not just the pointer.
    const CASE cases[] = {
        {"new file", NOTHING, false, true, true, "new\n"},
        {"replaced", OLD_FILE, false, true, true, "new\n"},
        {"appended", OLD_FILE, true, true, true, "old\nnew\n"},
        {"appended to nothing", NOTHING, true, true, true, "new\n"},
        {"fifo", FIFO, false, false, false, nullptr},
        {"fifo appended", FIFO, true, false, false, nullptr},
        {"folder", FOLDER, false, false, false, nullptr},
        {"missing folder", NO_FOLDER, false, true, false, nullptr},
    };
    VELTRIM_TEMP_FOLDER folder("zeb_dump_file");
    for (const CASE& c : cases) {
        const std::filesystem::path path = folder.path() / (c.at == NO_FOLDER ? "missing/dump.mt" : "dump.mt");
        // Clears whatever the previous case left, be it a file, a FIFO or a folder.
        std::filesystem::remove_all(folder.path() / "dump.mt");
        // The temporary stream is closed at the end of the statement, so the old bytes are on disk
        // before the file is opened again.
        if (c.at == OLD_FILE) std::ofstream(path) << "old\n";
        if (c.at == FIFO) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << c.what;
        }
        if (c.at == FOLDER) std::filesystem::create_directory(path);
        std::FILE* file = fio_fopen_atomically(path.string(), c.append);
        EXPECT_EQ(file != nullptr, c.opens) << c.what;
        if (file != nullptr) {
            std::fputs("new\n", file);
            EXPECT_EQ(std::fclose(file) == 0, c.closes) << c.what;
        }
        if (c.expected != nullptr) {
            std::ifstream in(path);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.expected) << c.what;
        } else {
            EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.what;
        }
        // A refused FIFO must still be there afterwards, not replaced by a regular file.
        if (c.at == FIFO) {
            EXPECT_TRUE(std::filesystem::is_fifo(path)) << c.what;
        }
    }
}
