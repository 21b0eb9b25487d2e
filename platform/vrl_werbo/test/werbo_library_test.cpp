// Libraries: the text format and its round trip, sub-circuits built device
// by device, archives, and piecewise-linear entries.
#include "werbo_test_fixture.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library_text.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

namespace {

// Fills libraries from text, archives, point lists and direct calls, then looks up sub-circuits,
// nodes and devices by name to see what arrived. build_board_path gives the round-trip and
// simulation tests the same hand-built sub-circuit. A library that a loader creates is held in a
// WERBO_LIBRARY_PTR; a load into an existing library returns that same library, so its result is
// only tested and never given a second owner. Files the tests write go to a temporary directory
// and are closed before a loader opens them.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A board path built the way a board-description reader does: pin DQ0, a
// 33-Ohm resistor, a capacitor with its DC leak, a line to node U1.5.
WERBO_WAVSIM_SUB_CIRCUIT* build_board_path(WERBO_WAVSIM_LIBRARY* library)
{
    WERBO_WAVSIM_SUB_CIRCUIT* sub = werbo_wavsim_create_sub_circuit(library, "DQ0");
    WERBO_NODE* dq = sub->get_node("DQ0");
    WERBO_NODE* gnd = sub->get_node("gnd");
    // Port order matters to whoever places the sub-circuit: DQ0, gnd, then U1.5, which is added
    // further down. The simulation test passes its nodes in this order.
    sub->add_port(dq);
    sub->add_port(gnd);
    WERBO_NODE* n0 = sub->get_node("n0000");
    WERBO_WAVSIM_DEVICE* r = sub->create_new_device("0000");
    r->set_device_type(WERBO_DEVICE_RESISTOR);
    r->set_constant_parameter(0, 33.0);
    r->set_terminal(0, dq);
    r->set_terminal(1, n0);
    WERBO_WAVSIM_DEVICE* nothing = sub->create_new_device("0001");
    // EXPECT is used in this function because gtest's ASSERT macros return without a value and do
    // not compile where one must be returned.
    EXPECT_TRUE(sub->destroy_device(nothing));
    WERBO_WAVSIM_DEVICE* c = sub->create_new_device("0002");
    c->set_device_type(WERBO_DEVICE_CAPACITOR);
    c->set_constant_parameter(0, 2e-12);
    c->set_terminal(0, n0);
    c->set_terminal(1, n0);
    // A leak of 1e12 Ohm passes about 0.5 pA at 0.5 V, far too little to disturb the 1e-6 checks
    // of the simulation test.
    sub->create_dc_resistor(n0, 1e12, "0003");
    WERBO_WAVSIM_DEVICE* line = sub->create_new_device("0004");
    // The type is set by its number here; the round-trip test expects it to read back as
    // WERBO_DEVICE_TRANSMISSION_LINE.
    line->set_device_type(15);
    line->set_constant_parameter(0, 0.4e-12);
    line->set_constant_parameter(1, 1e-9);
    line->set_constant_parameter(2, 0.1);
    line->set_constant_parameter(3, 5.0);
    line->set_terminal(0, n0);
    line->set_terminal(1, sub->get_node("U1.5"));
    line->set_terminal(2, gnd);
    sub->add_port(sub->get_node("U1.5"));
    // This device has a type and a value but no terminals. The dump has to keep it unconnected,
    // and an instance of the sub-circuit has to simulate with it present.
    WERBO_WAVSIM_DEVICE* pending = sub->create_new_device("0005");
    pending->set_device_type(WERBO_DEVICE_INDUCTOR);
    pending->set_constant_parameter(0, 1e-9);
    EXPECT_EQ(sub->create_new_device("0000"), nullptr);
    return sub;
}

TEST(WerboLibrary, SubCircuitsFindEveryNodeAndDeviceByNameAmongThousands)
{
    WERBO_WAVSIM_LIBRARY library;
    WERBO_WAVSIM_SUB_CIRCUIT* sub = library.create_sub_circuit("board");
    const int count = 5000;
    // Short names and names too long to live inside a string object.
    const auto name = [](const char* kind, int i) {
        // Odd numbers give short names such as n1, even ones long names such as
        // a_rather_long_name_of_n2. Destroying every third device therefore hits both kinds.
        return (i % 2 ? std::string(kind) : std::string("a_rather_long_name_of_") + kind) + std::to_string(i);
    };
    std::vector<WERBO_NODE*> nodes;
    std::vector<WERBO_WAVSIM_DEVICE*> devices;
    for (int i = 0; i < count; ++i) {
        nodes.push_back(sub->get_node(name("n", i)));
        devices.push_back(sub->create_new_device(name("d", i)));
        ASSERT_NE(devices.back(), nullptr);
        devices.back()->set_device_type(WERBO_DEVICE_RESISTOR);
        devices.back()->set_terminal(0, nodes.back());
    }
    // Devices 0, 3, ... 4998 go: (5000 + 2) / 3 = 1667 in integer division, which leaves 3333. The
    // nodes they used stay, and the reference node makes 5001.
    for (int i = 0; i < count; i += 3) EXPECT_TRUE(sub->destroy_device(devices[static_cast<size_t>(i)]));
    EXPECT_EQ(sub->get_number_of_nodes(), count + 1);
    EXPECT_EQ(sub->get_number_of_devices(), count - (count + 2) / 3);
    EXPECT_EQ(sub->find_node("0"), sub->get_reference_node());
    // Counts the surviving devices only. Removal closes the gaps but keeps the order of creation,
    // so devices 1, 2, 4 and 5 are found at indices 0, 1, 2 and 3.
    int next_device = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(sub->find_node(name("n", i)), nodes[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(sub->get_node(name("n", i)), nodes[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(nodes[static_cast<size_t>(i)]->get_index(), i + 1) << i;
        // The vector still holds the pointers of destroyed devices, so these numbers are left
        // before such a pointer is used.
        if (i % 3 == 0) {
            EXPECT_EQ(sub->find_device(name("d", i)), nullptr) << i;
            continue;
        }
        EXPECT_EQ(sub->find_device(name("d", i)), devices[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(sub->get_device_by_index(next_device++), devices[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(sub->create_new_device(name("d", i)), nullptr) << i;
    }
    // A freed name can be taken again; the device goes to the end.
    WERBO_WAVSIM_DEVICE* again = sub->create_new_device(name("d", 3));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sub->find_device(name("d", 3)), again);
    EXPECT_EQ(sub->get_device_by_index(sub->get_number_of_devices() - 1), again);
    // Only the sub-circuit's own devices go, whatever their names.
    WERBO_WAVSIM_DEVICE* stranger = library.create_sub_circuit("other")->create_new_device(name("d", 1));
    // Both sub-circuits have a device d1, and the one in sub is still alive because 1 is not a
    // multiple of 3. Removal by name alone would delete it here.
    EXPECT_FALSE(sub->destroy_device(stranger));
    EXPECT_EQ(sub->find_device(name("d", 1)), devices[1]);
}

TEST(WerboLibrary, TextRoundTripKeepsEverything)
{
    WERBO_TEMP_DIR dir;
    WERBO_LIBRARY_PTR library(werbo_wavsim_load_library_from_ascii(werbo_data_file("werbo_buffers.wlb"), nullptr,
                                                                   false, false));
    ASSERT_TRUE(library);
    ASSERT_TRUE(werbo_wavsim_load_library_from_ascii(werbo_data_file("vccs_and_pwl_source.wlb"), library.get(),
                                                     false, false));
    build_board_path(library.get());
    // A blank or a '#' in a name would upset a line of blank-separated fields unless the writer
    // marks it and the reader undoes the mark.
    WERBO_WAVSIM_SUB_CIRCUIT* odd = library->create_sub_circuit("odd name #1");
    odd->add_port(odd->get_node("a b"));
    WERBO_WAVSIM_DEVICE* x = odd->create_new_device("x");
    x->set_device_type(WERBO_DEVICE_SUBCIRCUIT);
    x->set_sub_circuit_name("vccs");
    x->set_terminal(0, odd->get_node("a b"));
    // Terminals 1 and 2 stay unset, so the text has to keep the gap and not move terminal 3 down.
    x->set_terminal(3, odd->get_node("0"));
    x->set_parameter_reference(0, "depth");

    ASSERT_TRUE(werbo_wavsim_dump_library(library.get(), dir.file("first.wlb")));
    WERBO_LIBRARY_PTR again(werbo_wavsim_load_library_from_ascii(dir.file("first.wlb"), nullptr, false, false));
    ASSERT_TRUE(again);
    ASSERT_TRUE(werbo_wavsim_dump_library(again.get(), dir.file("second.wlb")));
    // Equal files show that reader and writer agree, but something the writer drops would be
    // missing from both. The checks below therefore look into the reread library itself.
    EXPECT_EQ(slurp(dir.file("first.wlb")), slurp(dir.file("second.wlb")));

    const WERBO_WAVSIM_SUB_CIRCUIT* path = again->get_sub_circuit("DQ0");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->get_number_of_circuit_port(), 3);
    EXPECT_EQ(path->get_port_name_by_index(0), "DQ0");
    EXPECT_EQ(path->get_port_name_by_index(1), "gnd");
    EXPECT_EQ(path->get_port_name_by_index(2), "U1.5");
    // An index one past the last port gives an empty name, not a failure.
    EXPECT_EQ(path->get_port_name_by_index(3), "");
    EXPECT_EQ(path->find_device("0001"), nullptr);
    EXPECT_EQ(path->find_device("0004")->get_device_type(), WERBO_DEVICE_TRANSMISSION_LINE);
    EXPECT_FALSE(path->find_device("0005")->is_connected());
    EXPECT_EQ(again->get_sub_circuit("odd name #1")->get_port_name_by_index(0), "a b");
    EXPECT_EQ(werbo_wavsim_get_sub_circuit(again.get(), "missing"), nullptr);
    EXPECT_EQ(werbo_wavsim_get_library_entry(again.get(), "missing"), nullptr);
    EXPECT_EQ(werbo_wavsim_get_sub_circuit(nullptr, "DQ0"), nullptr);
}

// The board path placed between a driven pin and a far end: at DC the line
// is a short and the capacitor open, so the pin divides over 33 Ohm.
TEST(WerboLibrary, BoardPathBuiltDeviceByDeviceSimulates)
{
    WERBO_LIBRARY_PTR library(werbo_create_wavsim_library());
    const WERBO_WAVSIM_SUB_CIRCUIT* path = build_board_path(library.get());
    WERBO_WAVSIM_NETLIST n;
    WERBO_NODE* pin = n.get_node_by_name("pin", true);
    WERBO_NODE* far = n.get_node_by_name("far_end", true);
    n.create_dc_source(n.get_node_by_name("src", true), n.get_ground_node(), 1.0, "V1", 0);
    n.create_resistor(n.get_node_by_name("src", true), pin, 67.0, "", 0);
    n.create_resistor(far, n.get_ground_node(), 100.0, "", 1);
    ASSERT_TRUE(n.create_subcircuit_instance(path, nullptr, std::vector<WERBO_NODE*>{pin, n.get_ground_node(), far},
                                             "mboard", false, false, nullptr, 1));
    WERBO_WAVSIM_SIMULATOR simulator;
    ASSERT_EQ(simulator.run_op_point_analysis(&n, 3.3, true), WERBO_OK) << simulator.get_werbo_error_message();
    // The loop is 67 + 33 + 100 = 200 Ohm, so 1 V drives 5 mA and leaves 0.5 V on the 100-Ohm
    // load.
    EXPECT_NEAR(n.get_node_voltage_by_name("far_end"), 0.5, 1e-6);
    // A node inside an instance is reached as instance name, dot, node name. It equals far_end
    // because the line drops nothing at DC.
    EXPECT_NEAR(n.get_node_voltage_by_name("mboard.n0000"), 0.5, 1e-6);
}

TEST(WerboLibrary, TextErrorsNameTheLineAndTheProblem)
{
    // Each pair is a library text and a piece of the message it must give. The suffix t multiplies
    // by 1e12, so 1e300t would be 1e312, above the largest double of about 1.8e308, and has to be
    // refused, not stored as infinity.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"subckt a p\n R r1 p 0 10\n", "has no 'ends'"},
        {"R r1 a b 1\n", "outside a sub-circuit"},
        {"subckt a p\n Q q1 p 0 1\nends\n", "unknown device letter"},
        {"subckt a p\n R r1 p 0 1 2\nends\n", "wrong number of fields"},
        {"subckt a p\n V v1 p 0 sine 1\nends\n", "unknown source shape"},
        {"subckt a p p\nends\n", "repeated port"},
        {"subckt a p\n R r1 p 0 10\n R r1 p 0 20\nends\n", "defined twice"},
        {"subckt a p\n R r1 p 0 1e\nends\n", "bad value"},
        {"entry e a\n table t 0 1 0 2\nendentry\n", "must increase"},
        {"entry e a\n param g fast\nendentry\n", "not a number"},
        {"entry e a\n param g 1e300t\nendentry\n", "'1e300t' is not a number"},  // infinite
        {"subckt a p\n R r1 p 0 1e300t\nends\n", "bad value '1e300t'"},
        {"subckt a p\n X x1 b p\nends\n", "unknown sub-circuit b"},
        {"subckt b p q\nends\nsubckt a p\n X x1 b p\nends\n", "has 1 ports, b takes 2"},
        {"subckt a p\nends\nsubckt a q\nends\n", "defined twice"},
    };
    for (const auto& c : cases) {
        // Many of the texts define a, so a library shared between cases would answer "defined
        // twice" in place of the expected message.
        WERBO_LIBRARY_PTR library(werbo_create_wavsim_library());
        std::string error;
        EXPECT_FALSE(werbo_read_library_text(c.first, "lib.wlb", *library, false, false, error)) << c.first;
        EXPECT_NE(error.find(c.second), std::string::npos) << c.first << " gave: " << error;
        // rfind with position 0 can match only at the very start, so this tests for a prefix. The
        // text is passed in directly; lib.wlb is just the name that messages carry.
        EXPECT_EQ(error.rfind("lib.wlb:", 0), 0u) << error;
    }
}

TEST(WerboLibrary, LoadingIntoALibraryRedefinesOnlyWhenAllowed)
{
    WERBO_TEMP_DIR dir;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. s has one port in a.wlb and two in b.wlb, and the port count tells which definition
    // is in force.
    std::ofstream(dir.file("a.wlb")) << "subckt s p\n R r p 0 10\nends\n";
    std::ofstream(dir.file("b.wlb")) << "subckt s p q\n R r p q 10\nends\n";
    WERBO_LIBRARY_PTR library(werbo_wavsim_load_library_from_ascii(dir.file("a.wlb"), nullptr, false, false));
    ASSERT_TRUE(library);
    // Null reports the refused load only; the library itself lives on with its first definition.
    EXPECT_EQ(werbo_wavsim_load_library_from_ascii(dir.file("b.wlb"), library.get(), false, false), nullptr);
    EXPECT_EQ(library->get_sub_circuit("s")->get_number_of_circuit_port(), 1);
    EXPECT_EQ(werbo_wavsim_load_library_from_ascii(dir.file("b.wlb"), library.get(), true, true), library.get());
    EXPECT_EQ(library->get_sub_circuit("s")->get_number_of_circuit_port(), 2);
    EXPECT_EQ(werbo_wavsim_load_library_from_ascii(dir.file("missing.wlb"), nullptr, false, false), nullptr);
}

TEST(WerboLibrary, ArchivesLoadByNameDeflatedOrPlain)
{
    WERBO_TEMP_DIR dir;
    const std::string text = "subckt packed p\n R r p 0 10\nends\n";
    gzFile gz = gzopen(dir.file("lib.yem").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    // zlib may hold data back until the file is closed, so this has to come before the load.
    gzclose(gz);
    std::ofstream(dir.file("plain.yem")) << text;
    // The two gzip magic bytes make the file look deflated, and the rest then fails to inflate.
    // The blank after them also ends the hex escape.
    std::ofstream(dir.file("broken.yem")) << "\x1f\x8b not deflate data";

    // The extension may be left out, as here, or written, as for plain.yem. A bare name with no
    // directory finds the shipped library.
    WERBO_LIBRARY_PTR packed(werbo_wavsim_load_library_from_yem(dir.file("lib")));
    ASSERT_TRUE(packed);
    EXPECT_NE(packed->get_sub_circuit("packed"), nullptr);
    WERBO_LIBRARY_PTR plain(werbo_wavsim_load_library_from_yem(dir.file("plain.yem")));
    ASSERT_TRUE(plain);
    WERBO_LIBRARY_PTR shipped(werbo_wavsim_load_library_from_yem("vccs_and_pwl_source"));
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->get_sub_circuit("pwl_raw_source")->get_number_of_circuit_port(), 2);
    EXPECT_EQ(shipped->get_sub_circuit("vccs")->get_number_of_circuit_port(), 4);
    EXPECT_NE(shipped->get_entry("my_product_table"), nullptr);
    EXPECT_EQ(werbo_wavsim_load_library_from_yem(dir.file("broken")), nullptr);
    EXPECT_EQ(werbo_wavsim_load_library_from_yem(dir.file("absent")), nullptr);
}

TEST(WerboLibrary, PiecewiseLinearEntriesCheckTheirData)
{
    WERBO_LIBRARY_PTR device(werbo_wavsim_load_library_from_yem("vccs_and_pwl_source"));
    ASSERT_TRUE(device);
    const std::vector<double> t = {0.0, 1e-9, 2e-9}, v = {0.0, 1.0, 0.5}, short_v = {0.0, 1.0};
    const std::vector<double> back = {0.0, 2e-9, 1e-9}, empty;
    struct CASE {
        const char* what;
        // Pointers let a row pass null, which is refused, as distinct from an empty vector, which
        // is accepted.
        const std::vector<double>* times;
        const std::vector<double>* values;
        const char* sub;
        const char* data;
        bool ok;
    };
    // Each refused row differs from the good one in a single argument, so a wrong result points at
    // the check for that argument.
    const std::vector<CASE> cases = {
        {"good", &t, &v, "pwl_raw_source", "input_pwl_data", true},
        {"empty", &empty, &empty, "pwl_raw_source", "input_pwl_data", true},
        {"no times", nullptr, &v, "pwl_raw_source", "input_pwl_data", false},
        {"lengths differ", &t, &short_v, "pwl_raw_source", "input_pwl_data", false},
        {"times go back", &back, &v, "pwl_raw_source", "input_pwl_data", false},
        {"unknown sub-circuit", &t, &v, "nothing", "input_pwl_data", false},
        {"sub-circuit takes no such table", &t, &v, "vccs", "input_pwl_data", false},
        {"wrong table name", &t, &v, "pwl_raw_source", "other", false},
    };
    for (const CASE& c : cases) {
        // The new entry arrives in a library of its own, released at the end of each pass. The
        // device library supplies the sub-circuit, which must exist and take a table of the given
        // name.
        WERBO_LIBRARY_PTR entry(werbo_wavsim_create_pwl_lib_entry(c.times, c.values, device.get(), "pwl_voltage_time",
                                                                  c.sub, c.data));
        EXPECT_EQ(entry != nullptr, c.ok) << c.what;
        if (entry) {
            EXPECT_NE(werbo_wavsim_get_library_entry(entry.get(), "pwl_voltage_time"), nullptr) << c.what;
        }
    }
    EXPECT_EQ(werbo_wavsim_create_pwl_lib_entry(&t, &v, nullptr, "e", "pwl_raw_source", "input_pwl_data"), nullptr);
}

}  // namespace
