// Netlist assembly: nodes, rejected elements, sub-circuit instances, the
// canonical text and hash and the serialized form that caches key on.
#include "werbo_test_fixture.h"

#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <functional>
#include <sstream>

namespace {

// Checks how netlists are assembled and turned into the text and hash that identify them. The
// sub-circuit library below and build_key supply one realistic netlist; equal builds must then
// give equal text, and a changed value or name must change it. Further tests cover the building
// blocks of that text: hashing in pieces, number and name tokens, and the stream form. The others
// check node and element lookup, refusal of bad elements, flattening of instances, verified by an
// operating point, and the debugging dump, whose content depends on when flush is called and when
// the netlist is destroyed.
const char* k_library = R"(
subckt stage in out gnd
  param gain 2
  R r1 in mid rin
  E e1 out gnd mid gnd gain
  C c1 mid gnd 1p
ends
subckt two in out
  X a stage in m 0 params 3
  X b stage m out 0
ends
entry stage_data stage
  param rin 50
endentry
entry two_data two
  param rin 75
endentry
)";

// The board-like netlist of a simulation key, with one value changeable.
void build_key(WERBO_WAVSIM_NETLIST& n, const WERBO_WAVSIM_LIBRARY& lib, double series, const char* name)
{
    n.create_dc_source(N(n, "vccn"), N(n, "gnd"), 1.8, "", 0);
    n.create_ramp_source_require_current(N(n, "pin"), N(n, "gnd"), 0.0, 1.8, 0.0, 4e-9, "Vpin", 0);
    WERBO_NODE* mid = n.create_anonymous_node();
    n.create_resistor(N(n, "pin"), mid, series, name, 1);
    n.create_nonlumped_tline(mid, N(n, "far_end"), N(n, "gnd"), 1e-10, 2.5e-7, 0.05, "", 1);
    // Given by position, this value replaces the default gain of 2, while rin is not passed and
    // has to come from the library entry.
    const std::vector<double> gain = {4.0};
    n.create_subcircuit_instance(lib.get_sub_circuit("stage"), lib.get_entry("stage_data"),
                                 std::vector<WERBO_NODE*>{N(n, "far_end"), N(n, "rx"), N(n, "gnd")}, "mrx", false,
                                 false, &gain, 0);
    n.flush();
}

TEST(WerboNetlist, EqualBuildsGiveEqualTextAndHashAndEveryValueCounts)
{
    WERBO_LIBRARY_PTR lib = werbo_library_from_text(k_library);
    // The constructor argument turns recording of the text on. "off" gets the same elements as "a"
    // but must keep an empty text.
    WERBO_WAVSIM_NETLIST a(true), b(true), c(true), d(true), off(false);
    build_key(a, *lib, 33.0, "rs");
    build_key(b, *lib, 33.0, "rs");
    // This differs from "a" only in the eleventh significant digit. Values written with six digits
    // would both read "33", and two different circuits would share one key.
    build_key(c, *lib, 33.000000001, "rs");
    build_key(d, *lib, 33.0, "rs2");
    build_key(off, *lib, 33.0, "rs");
    EXPECT_EQ(a.get_netlist_string(), b.get_netlist_string());
    EXPECT_EQ(a.get_hash(), b.get_hash());
    EXPECT_TRUE(a == b.get_serialized_netlist());
    EXPECT_NE(a.get_netlist_string(), c.get_netlist_string());
    EXPECT_NE(a.get_hash(), c.get_hash());
    EXPECT_TRUE(a != d.get_serialized_netlist());
    EXPECT_EQ(off.get_netlist_string(), "");
    EXPECT_EQ(a.get_hash(), a.get_serialized_netlist().get_hash());
    EXPECT_EQ(a.get_serialized_netlist().size(), static_cast<int>(a.get_netlist_string().size()));
    // After the instance, sub-circuit and entry names come the node count 3 with its nodes and the
    // value count 1 with its value. The counts mark where each list ends, so two different
    // instances can't run together into the same text.
    EXPECT_NE(a.get_netlist_string().find(" X mrx stage stage_data 3 far_end rx gnd 1 4 0"), std::string::npos)
        << a.get_netlist_string();
}

// The text is blank-separated tokens: re-adding " " + token for each token,
// as a cache file reader does, gives back the same text and hash; the
// persistent form reads back equal too.
TEST(WerboNetlist, SerializedFormSurvivesTokenAndStreamRoundTrips)
{
    WERBO_LIBRARY_PTR lib = werbo_library_from_text(k_library);
    WERBO_WAVSIM_NETLIST n(true);
    // The name holds a blank and parentheses, which would split or spoil a token if they were
    // written unescaped.
    build_key(n, *lib, 33.0, "odd name(1)");
    WERBO_MEASUREMENT_SET set;
    auto* delay = new WERBO_MEASURE_TIME;
    delay->set_target(N(n, "pin"), "hss", 1, 0, 0.0);
    set.add_measurement(delay, "near_end_delay");
    // The measurements are appended to the netlist's own serialized text, so the string has to be
    // fetched after this call to contain them.
    set.serialize_measurements(n.get_serialized_netlist());
    const std::string text = n.get_netlist_string();
    // A named level carries a leading "^" and unset parts are a bare "-". Names can't imitate
    // either mark, because both characters are escaped at the start of a name.
    EXPECT_NE(text.find(" M near_end_delay time trig - - targ pin - ^hss 1 0 0"), std::string::npos) << text;

    std::istringstream tokens(text);
    WERBO_SERIALIZED_WAVSIM_NETLIST rebuilt;
    std::string token;
    while (tokens >> token) {
        for (char ch : token) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || std::string("+-./:\\^_").find(ch) != std::string::npos) << token;
        // Exactly one blank goes before each token, the first included. Any doubled, missing or
        // trailing blank in the original text would make the rebuilt one differ.
        rebuilt.add(" " + token);
    }
    EXPECT_TRUE(n == rebuilt);
    EXPECT_EQ(rebuilt.get_hash(), n.get_hash());

    std::stringstream stream;
    // The two texts are written back to back without a separator, so reading has to stop at the
    // exact end of the first one although the text itself contains blanks.
    stream << n.get_serialized_netlist() << n.get_serialized_netlist();
    WERBO_SERIALIZED_WAVSIM_NETLIST first, second;
    stream >> first >> second;
    EXPECT_TRUE(stream);
    EXPECT_EQ(first, n.get_serialized_netlist());
    EXPECT_EQ(second, n.get_serialized_netlist());
    // The prefix announces 12 characters but only 5 follow, so the stream must end in a failed
    // state.
    std::istringstream broken("12:short");
    EXPECT_FALSE(broken >> first);
}

// The hash a text gets does not depend on the pieces it was added in, and
// is the same from run to run and machine to machine (archives store it):
// every length around the 16-byte blocks, added whole, byte by byte and in
// uneven pieces; a moved-from text is empty again.
TEST(WerboNetlist, TextHashIsThatOfTheWholeTextHoweverItGrew)
{
    // The text has 59 characters, so the lengths tried pass the block borders at 16, 32 and 48 as
    // well as the empty text.
    const std::string all = " the quick brown fox jumps over the lazy dog 0123456789 \\ ^";
    for (size_t length = 0; length <= all.size(); ++length) {
        const std::string text = all.substr(0, length);
        WERBO_SERIALIZED_WAVSIM_NETLIST bytes, pieces;
        for (char ch : text) bytes.add(std::string(1, ch));
        // The pieces are 1, 4, 7, 10, 13 and 16 characters long and the full text ends with a
        // piece of 8. They therefore start and stop at varying places within a block. The position
        // advances by the old step before the next step is computed.
        for (size_t at = 0, step = 1; at < length; at += step, step = step % 19 + 3)
            pieces.add(text.substr(at, step));
        const WERBO_SERIALIZED_WAVSIM_NETLIST whole(text);
        EXPECT_EQ(whole.get_hash(), werbo_hash_text(text)) << length;
        EXPECT_EQ(bytes.get_hash(), whole.get_hash()) << length;
        EXPECT_EQ(pieces.get_hash(), whole.get_hash()) << length;
        if (length > 0) {
            EXPECT_NE(whole.get_hash(), WERBO_SERIALIZED_WAVSIM_NETLIST(all.substr(0, length - 1)).get_hash());
        }
    }
    // These fixed values pin the hash itself. The comparisons above would still pass if the
    // algorithm changed everywhere at once, but stored hashes would no longer match. The first
    // text is shorter than a block; the second, with 36 characters, fills two blocks and leaves 4
    // over.
    EXPECT_EQ(werbo_hash_text(" c1 pin gnd 1p"), 0xdd7d6ef6u);
    EXPECT_EQ(werbo_hash_text("abcdefghijklmnopqrstuvwxyz0123456789"), 0xb1d08961u);
    WERBO_SERIALIZED_WAVSIM_NETLIST from(all);
    const WERBO_SERIALIZED_WAVSIM_NETLIST to(std::move(from));
    EXPECT_EQ(to.get_hash(), werbo_hash_text(all));
    EXPECT_EQ(from.size(), 0);
    // Moving must reset the hash state along with the text. Otherwise the text added next would
    // continue from the old state and its hash would differ from that of "to".
    EXPECT_EQ(from.get_hash(), werbo_hash_text(""));
    from.add(all);
    EXPECT_EQ(from.get_hash(), to.get_hash());
}

// Stored cache keys carry these forms: a value is "%.*g" with the least
// precision from 6 up that reads back, a name escapes every byte but ASCII
// letters, digits and "+-./:_" (and a leading "-").
TEST(WerboNetlist, ValueAndNameTokensKeepTheirTextForm)
{
    const auto printf_form = [](double value) {
        char buf[40];
        for (int precision = 6; precision <= 17; ++precision) {
            std::snprintf(buf, sizeof buf, "%.*g", precision, value);
            if (std::isnan(value) || std::strtod(buf, nullptr) == value) break;
        }
        return std::string(buf);
    };
    // These are edge cases: signed zero, the smallest subnormal and normal numbers, the largest
    // double, infinities, and values around 1e6 and 1e-4 where "%g" changes between plain and
    // exponent form. Since texts are compared, -0.0 has to keep its sign.
    std::vector<double> values = {0.0, -0.0, 1.0, 0.1, 1e-9, 3.3, 0.5e-9, 1.0 / 3.0, 2.0 / 3.0 * 1e-12, 123456.0,
                                  1234567.0, 1e21, 9.999999e-5, 1e-5, 0.0001, 5e-324, 2.2250738585072014e-308,
                                  1.7976931348623157e308, 9007199254740993.0, 0.30000000000000004, 33.000000001,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::nan(""), 999999.0, -999999.0, 1e6, -1e6, 999999.5, -1.0, 1000.0};
    // The fixed seed gives the same values on each run, so a failing value turns up again.
    std::mt19937_64 random(29);
    // Whole numbers around the million where "%.6g" turns to exponents.
    for (int i = 0; i < 2000; ++i) values.push_back(static_cast<double>(static_cast<long>(random() % 2400001) - 1200000));
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        // Random bits read as a double cover the whole exponent range, which random decimal
        // numbers would hardly reach. Patterns that are infinite or NaN are skipped.
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
        // Numbers of up to five digits are scaled by powers of two from 2^-60 to 2^19, which often
        // leaves values that need many decimal digits.
        values.push_back(std::ldexp(static_cast<double>(random() % 100000) / 1000.0, static_cast<int>(random() % 80) - 60));
        // Few digits, any decade: the common netlist values.
        const std::string short_form = (random() % 2 ? "-" : "") + std::to_string(random() % 10000000) + "e" +
                                       std::to_string(static_cast<int>(random() % 40) - 20);
        values.push_back(std::strtod(short_form.c_str(), nullptr));
    }
    for (double value : values) {
        EXPECT_EQ(werbo_format_value(value), printf_form(value)) << value;
        std::string appended = "x";
        werbo_append_value(appended, value);
        // Appending must leave the text already in the string alone.
        EXPECT_EQ(appended, "x" + printf_form(value));
    }

    // An empty name still needs a token, or the fields after it would shift when the text is split
    // at blanks; "^" stands for it. The last name is one letter in UTF-8, and its two bytes are
    // escaped one by one.
    const std::pair<std::string, std::string> names[] = {
        {"", "^"}, {"pin", "pin"}, {"a-b+c./d:e_9", "a-b+c./d:e_9"}, {"-x", "\\2dx"}, {"x y", "x\\20y"},
        {"^up", "\\5eup"}, {"dq[3]", "dq\\5b3\\5d"}, {"\xc3\xa9", "\\c3\\a9"}};
    for (const auto& [name, token] : names) {
        EXPECT_EQ(werbo_escape_name(name), token);
        EXPECT_EQ(werbo_unescape_name(token), name);
    }
}

TEST(WerboNetlist, NodesAreMadeOncePerNameAndGroundHasThreeNames)
{
    WERBO_WAVSIM_NETLIST n;
    EXPECT_EQ(n.get_node_by_name("pin", false), nullptr);
    WERBO_NODE* pin = N(n, "pin");
    EXPECT_EQ(N(n, "pin"), pin);
    EXPECT_TRUE(n.node_exists("pin"));
    EXPECT_EQ(N(n, "gnd"), N(n, "0"));
    EXPECT_EQ(N(n, "GND"), n.get_ground_node());
    EXPECT_TRUE(n.node_exists("0"));
    // An empty name is refused even with creation asked for, and no node is made, as the count at
    // the end confirms.
    EXPECT_EQ(n.get_node_by_name("", true), nullptr);
    WERBO_NODE* a = n.create_anonymous_node();
    WERBO_NODE* b = n.create_anonymous_node();
    EXPECT_NE(a, b);
    // Anonymous nodes have no name to be found by, but need distinct tokens so that the text can
    // tell them apart.
    EXPECT_NE(n.node_token(a->get_index()), n.node_token(b->get_index()));
    EXPECT_FALSE(n.node_exists(""));

    // Names are found alike in a small netlist and in a large one, before
    // and after it grows past a few dozen nodes and elements; the first
    // element of a name is the one found.
    std::vector<WERBO_NODE*> nodes;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i);
        nodes.push_back(N(n, name.c_str()));
        // Elements 3, 13, 23 and 33 all get the name "r3", so duplicates are accepted, and each
        // element's index equals i.
        EXPECT_TRUE(n.create_resistor(nodes.back(), pin, 1.0 + i, i % 10 == 3 ? "r3" : "r" + std::to_string(i), 0));
        // Some earlier nodes are looked up again after each addition, so a fault that appears at
        // one particular size is caught at that size.
        for (int j = 0; j <= i; j += 7) {
            const std::string earlier = "n" + std::to_string(j);
            EXPECT_EQ(n.find_node(earlier), nodes[static_cast<size_t>(j)]) << i << " " << earlier;
            EXPECT_EQ(N(n, earlier.c_str()), nodes[static_cast<size_t>(j)]);
        }
        EXPECT_EQ(n.find_node("pin"), pin);
        EXPECT_EQ(n.find_node("none"), nullptr);
        EXPECT_EQ(n.find_element("r3"), i < 3 ? -1 : 3);
        // Elements 13, 23 and 33 are named "r3" too.
        EXPECT_EQ(n.find_element("r" + std::to_string(i)), i % 10 != 3 ? i : i == 3 ? 3 : -1);
    }
    // Ground, "pin", two anonymous nodes and the 40 named ones make 44; the lookups of "none", "0"
    // and "GND" added nothing.
    EXPECT_EQ(n.get_number_of_nodes(), 44);
}

TEST(WerboNetlist, RejectedElementsLeaveTheNetlistAndFailItsAnalyses)
{
    // Its nodes are used by the foreign-node case, so this netlist has to live as long as the list
    // of cases.
    WERBO_WAVSIM_NETLIST other;
    const std::vector<std::pair<const char*, std::function<bool(WERBO_WAVSIM_NETLIST&)>>> cases = {
        {"null node", [](WERBO_WAVSIM_NETLIST& n) { return n.create_resistor(nullptr, N(n, "a"), 1.0, "", 0); }},
        {"foreign node", [&](WERBO_WAVSIM_NETLIST& n) { return n.create_capacitor(N(other, "x"), N(n, "a"), 1e-12, "", 0); }},
        {"zero resistor", [](WERBO_WAVSIM_NETLIST& n) { return n.create_resistor(N(n, "a"), N(n, "b"), 0.0, "r0", 0); }},
        {"value not finite", [](WERBO_WAVSIM_NETLIST& n) { return n.create_dc_source(N(n, "a"), N(n, "gnd"), std::nan(""), "", 0); }},
        {"negative line", [](WERBO_WAVSIM_NETLIST& n) { return n.create_nonlumped_tline(N(n, "a"), N(n, "b"), N(n, "gnd"), 1e-10, 2e-7, -1, "", 1); }},
        {"no sub-circuit", [](WERBO_WAVSIM_NETLIST& n) { return n.create_subcircuit_instance(nullptr, nullptr, std::vector<WERBO_NODE*>{}, "x", false, false, nullptr, 0); }},
    };
    for (const auto& c : cases) {
        // Apart from the refused call this is a sound circuit, 1 V across 10 Ohm, so the failing
        // analysis below can come only from the rejection.
        WERBO_WAVSIM_NETLIST n(true);
        n.create_dc_source(N(n, "a"), N(n, "gnd"), 1.0, "V1", 0);
        n.create_resistor(N(n, "a"), N(n, "gnd"), 10.0, "", 0);
        const std::string before = n.get_netlist_string();
        EXPECT_FALSE(c.second(n)) << c.first;
        EXPECT_EQ(n.get_number_of_elements(), 2) << c.first;
        EXPECT_EQ(n.get_netlist_string(), before) << c.first;
        WERBO_WAVSIM_SIMULATOR simulator;
        // The netlist remembers the rejection. A caller that ignores the false result still can't
        // get results for a circuit with an element missing.
        EXPECT_EQ(simulator.run_op_point_analysis(&n, 3.3, true), WERBO_DC_FAILURE) << c.first;
        EXPECT_NE(std::string(simulator.get_werbo_error_message()).find("rejected"), std::string::npos) << c.first;
    }
}

// Instances flatten into "instance.device" elements with internal nodes
// "instance.node"; parameters come positionally, then from defaults and the
// library entry; nested instances share the entry.
TEST(WerboNetlist, InstancesFlattenWithParametersEntriesAndNesting)
{
    WERBO_LIBRARY_PTR lib = werbo_library_from_text(k_library);
    WERBO_WAVSIM_NETLIST n;
    n.create_dc_source(N(n, "in"), N(n, "gnd"), 0.5, "Vin", 0);
    const std::vector<double> gain = {3.0};
    // The 3.0 replaces the default gain, and rin comes from "stage_data". A null or wrong entry
    // would leave rin without a value and the call would fail.
    ASSERT_TRUE(n.create_subcircuit_instance(lib->get_sub_circuit("stage"), lib->get_entry("stage_data"),
                                             std::vector<WERBO_NODE*>{N(n, "in"), N(n, "out1"), N(n, "gnd")}, "u1",
                                             false, false, &gain, 0));
    WERBO_NODE* ports[2] = {N(n, "in"), N(n, "out2")};
    ASSERT_TRUE(n.create_subcircuit_instance(lib->get_sub_circuit("two"), lib->get_entry("two_data"), ports, "u2",
                                             false, false, nullptr, 0));
    EXPECT_TRUE(n.node_exists("u1.mid"));
    EXPECT_TRUE(n.node_exists("u2.m"));
    EXPECT_TRUE(n.node_exists("u2.a.mid"));
    EXPECT_GE(n.find_element("u2.b.e1"), 0);
    WERBO_WAVSIM_SIMULATOR simulator;
    ASSERT_EQ(simulator.run_op_point_analysis(&n, 3.3, true), WERBO_OK) << simulator.get_werbo_error_message();
    // No direct current flows into the capacitor or the controlling input, so "mid" equals the
    // input and out1 = 0.5 * 3 = 1.5 V. In "u2" the first stage has gain 3 from its params and the
    // second the default 2, which gives 3.0 V.
    EXPECT_NEAR(n.get_node_voltage_by_name("out1"), 1.5, 1e-9);
    EXPECT_NEAR(n.get_node_voltage_by_name("out2"), 0.5 * 3.0 * 2.0, 1e-9);

    struct BAD {
        const char* what;
        const char* sub;
        bool entry;
        std::vector<double> values;
    };
    for (const BAD& bad : {BAD{"too many values", "stage", true, {1.0, 2.0}}, BAD{"value from a missing entry", "stage", false, {}},
                           BAD{"entry of another sub-circuit", "two", true, {}}}) {
        WERBO_WAVSIM_NETLIST m;
        const WERBO_WAVSIM_SUB_CIRCUIT* sub = lib->get_sub_circuit(bad.sub);
        std::vector<WERBO_NODE*> nodes;
        // The node count is taken from the sub-circuit itself, so each case is refused for the
        // reason it names and not for a wrong number of ports.
        for (int p = 0; p < sub->get_number_of_circuit_port(); ++p) nodes.push_back(m.create_anonymous_node());
        EXPECT_FALSE(m.create_subcircuit_instance(sub, bad.entry ? lib->get_entry("stage_data") : nullptr, nodes, "x",
                                                  false, false, &bad.values, 0))
            << bad.what;
        EXPECT_EQ(m.get_number_of_elements(), 0) << bad.what;
        // A refused instance must not leave internal nodes behind.
        EXPECT_FALSE(m.node_exists("x.mid")) << bad.what;
    }
}

TEST(WerboNetlist, DebuggingDumpIsWrittenWholeAtFlushAndAgainWhenTheNetlistGoes)
{
    WERBO_TEMP_DIR dir;
    const auto read = [&]() {
        std::ifstream in(dir.file("key.sp"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The expected text starts with the resistor made before the dump was enabled, so earlier
    // elements are written too. The header shows the path as given, while the file itself gets
    // ".sp" added.
    const std::string flushed = "* netlist " + dir.file("key") +
                                "\n"
                                "resistor early a gnd 50 group=0\n"
                                "\n"
                                "// BEGIN BOARD\n"
                                "capacitor late a gnd 1e-12 group=1\n"
                                ".print pad pin far_end\n";
    {
        WERBO_WAVSIM_NETLIST n;
        n.create_resistor(N(n, "a"), N(n, "gnd"), 50.0, "early", 0);
        ASSERT_TRUE(n.enable_debugging_dump(dir.file("key")));
        n.print_debug("\n// BEGIN BOARD");
        n.create_capacitor(N(n, "a"), N(n, "gnd"), 1e-12, "late", 1);
        ASSERT_NE(n.get_debugging_file(), nullptr);
        // Text written straight to the file has to land after the capacitor line, so both ways of
        // writing must keep one common order.
        std::fprintf(n.get_debugging_file(), ".print pad pin far_end\n");
        n.flush();
        EXPECT_EQ(read(), flushed);
        // After the flush, new text is held back and the file stays as it was. It is written when
        // the netlist is destroyed, which is why the netlist lives in its own block.
        n.print_debug("// after the flush");
        EXPECT_EQ(read(), flushed);
    }
    EXPECT_EQ(read(), flushed + "// after the flush\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("key.sp")));
    // The writer's temporary files are gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);

    // No dump where the file cannot be written.
    WERBO_WAVSIM_NETLIST m;
    EXPECT_FALSE(m.enable_debugging_dump(dir.file("missing/key")));
    EXPECT_EQ(m.get_debugging_file(), nullptr);
    // A directory already has the name the dump would get, so enabling has to fail at once instead
    // of at the later flush.
    std::filesystem::create_directory(dir.file("folder.sp"));
    EXPECT_FALSE(m.enable_debugging_dump(dir.file("folder")));
}

}  // namespace
