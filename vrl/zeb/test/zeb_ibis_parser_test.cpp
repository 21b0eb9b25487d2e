// The board-description reader: the sample boards read into the sub-circuits
// they describe, every malformed input is an error naming its line and
// leaves the library as it was, and a board read through the builders'
// cache is placed by the flexible board model and simulates.
#include "zeb_board_test_support.h"
#include "zeb_buffer_test_support.h"
#include "zeb_ebd_test_support.h"

#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_flexible_board_model.h"
#include "vrl/zeb/zeb_ibis_lexer.h"
#include "h/veltrim_temp_folder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

using ZebEbd = ZebEbdTest;

// Reads the fullest sample and checks what the parser leaves behind: messages, comment character,
// pin list, and the sub-circuits in the library. The description text gives one entry with a
// sub-circuit's ports, followed by its devices in the order of their four-digit numbers.
TEST_F(ZebEbd, SampleBoardReadsEveryConstruct)
{
    // Has to exist before the read, because the message checks below look at what was recorded
    // while parse() ran.
    MSG_CAPTURE capture;
    WERBO_WAVSIM_LIBRARY library;
    ZEB_IBIS_PARSER parser(&library);
    // An assertion rather than an expectation: the checks further down look up pins and devices
    // that exist only after a good read.
    ASSERT_TRUE(parser.parse(zeb_ebd_sample("board_a.ebd"))) << parser.get_error_line() << parser.get_error_text();
    EXPECT_TRUE(capture.has_message(329016));
    EXPECT_EQ(parser.get_comment_char(), '#');
    EXPECT_EQ(parser.get_number_of_pins(), 9);

    // Covers the four pin kinds. VCC_IO looks like a supply name but is expected as a signal pin,
    // whereas POWER_1V8 is a power pin, so a change to the way names are sorted has to keep the
    // two apart.
    const struct {
        const char* pin;
        const char* signal;
        ZEB_IBIS_PIN_KIND kind;
    } pins[] = {{"1", "DQ0", ZEB_IBIS_PIN_SIGNAL},         {"6", "POWER_1V8", ZEB_IBIS_PIN_POWER},
                {"7", "GND", ZEB_IBIS_PIN_GROUND},         {"8", "NC", ZEB_IBIS_PIN_NC},
                {"9", "VCC_IO", ZEB_IBIS_PIN_SIGNAL}};
    for (const auto& p : pins) {
        // The pointer is asserted before use, since a pin the parser did not find would otherwise
        // be dereferenced in the next two checks.
        const ZEB_IBIS_PIN* found = parser.find_pin(p.pin);
        ASSERT_NE(found, nullptr) << p.pin;
        EXPECT_EQ(found->signal_name, p.signal);
        EXPECT_EQ(found->kind, p.kind) << p.pin;
    }

    // A line prints as capacitance, inductance, length and a last value: in DQ1, 3.34e-12 and
    // 8.35e-09 give sqrt(L/C) = sqrt(2500) = 50 ohm. A series capacitor is followed by a 1e+12 ohm
    // resistor from its far node to node 0, which takes a device number too. DQ2 shows a fork: 10
    // ohm to n0000, from where 20 and 30 ohm branches leave for U2.1 and U3.1.
    EXPECT_EQ(zeb_ebd_describe(library),
              (std::vector<std::string>{
                  "DQ0 ports DQ0 gnd U1.5", "R 0000 DQ0 U1.5 33",
                  "DQ1 ports DQ1 gnd U1.6", "C 0000 DQ1 n0000 2e-12", "R 0001 n0000 0 1e+12",
                  "T 0002 n0000 U1.6 gnd 3.34e-12 8.35e-09 0.1 5",
                  "DQ2 ports DQ2 gnd U2.1 U3.1", "R 0000 DQ2 n0000 10", "R 0001 n0000 U2.1 20",
                  "R 0002 n0000 U3.1 30",
                  "DQ3 ports DQ3 gnd U4.2 U4.1 DQ3_END", "T 0000 DQ3 n0000 gnd 1.3386e-10 3.3465e-07 0.05 5",
                  "R 0001 n0000 n0001 22", "C 0002 n0001 U4.2 1e-12", "R 0003 U4.2 0 1e+12",
                  "R 0004 n0001 U4.1 47", "T 0005 n0000 DQ3_END gnd 1.3386e-10 3.3465e-07 0.02 5"}));
    // Values are single-precision numbers widened to double.
    char text[32];
    // Parameter 1 is the inductance of the line. Eight significant digits are enough to tell the
    // types apart: 8.35e-9 held in double throughout would print 8.3500000e-09, while the
    // single-precision value prints 8.3499998e-09. The shorter numbers in the description text
    // above cannot show this.
    std::snprintf(text, sizeof text, "%.7e",
                  library.get_sub_circuit("DQ1")->find_device("0002")->get_constant_parameter(1));
    EXPECT_STREQ(text, "8.3499998e-09");

    // Files named in the designator map are announced by kind, .ibs as IBS and .ebd as EBD. The
    // extension is matched by case: the malformed inputs below include conn.EBD, which is refused.
    EXPECT_TRUE(capture.has_debug("Found IBS file 'dram.ibs'"));
    EXPECT_TRUE(capture.has_debug("Found EBD file 'conn.ebd'"));
}

TEST_F(ZebEbd, OtherSamplesReadInAnyCaseAndWithoutPaths)
{
    // Here the 33 ohm resistor comes first and the line second, so the description also checks
    // that the inner node n0000 joins them in path order.
    WERBO_WAVSIM_LIBRARY library;
    ZEB_IBIS_PARSER parser(&library);
    ASSERT_TRUE(parser.parse(zeb_ebd_sample("board_b.ebd"))) << parser.get_error_line() << parser.get_error_text();
    EXPECT_EQ(parser.find_pin("2")->kind, ZEB_IBIS_PIN_GROUND);
    EXPECT_EQ(zeb_ebd_describe(library),
              (std::vector<std::string>{"DQ0 ports DQ0 gnd J2.7", "R 0000 DQ0 n0000 33",
                                        "T 0001 n0000 J2.7 gnd 1.3386e-10 3.3465e-07 0.05 5"}));

    // A second library keeps the count independent of board_b. A file holding nothing but comments
    // is a successful read that adds no sub-circuit, not an error.
    WERBO_WAVSIM_LIBRARY empty;
    ZEB_IBIS_PARSER comments(&empty);
    EXPECT_TRUE(comments.parse(zeb_ebd_sample("comments_only.ebd")));
    EXPECT_EQ(empty.get_number_of_sub_circuits(), 0);
}

// Segments of one path: each "/" makes a device from the values in force;
// the length decides for a line, then R, L and C in that order.
TEST_F(ZebEbd, SegmentsMakeTheDevicesTheirValuesSay)
{
    // Worked cases: with length 0.1, the values R = 2, L = 1n and C = 0.4p become one line of
    // 4e-13 and 1e-09, and the 2 ohm do not appear. With length 0 and all three values set, the
    // 0.5 ohm resistor alone remains. A length of 0 with no other value makes no device at all.
    const struct {
        const char* segments;
        std::vector<std::string> devices;
    } cases[] = {
        {"Len = 0 R = 0.5 L = 1n C = 2p /", {"R 0000 DQ0 U1.5 0.5"}},
        {"Len = 0.1 R = 2 L = 1n C = 0.4p /", {"T 0000 DQ0 U1.5 gnd 4e-13 1e-09 0.1 5"}},
        {"Len = 0 /", {}},
        {"Len = 0 L = 2n /", {"L 0000 DQ0 U1.5 2e-09", "R 0001 U1.5 0 1e+12"}},
        // A further "/" without a new length makes a second device; the
        // first is left unconnected.
        {"Len = 0 C = 1p / /", {"C 0000 - - 1e-12", "C 0001 DQ0 U1.5 1e-12", "R 0002 U1.5 0 1e+12"}},
        // Upper-case unit letters scale as lower-case ones.
        {"LEN = 0 R = 3.34P /", {"R 0000 DQ0 U1.5 3.34e-12"}},
        {"len = 0 r = 2e-3 /", {"R 0000 DQ0 U1.5 0.002"}},
        {"Len = 0 R = 1K /", {"R 0000 DQ0 U1.5 1000"}},
        {"Len = 0 R = 33 / | a comment in the path\n", {"R 0000 DQ0 U1.5 33"}},
    };
    for (const auto& c : cases) {
        WERBO_WAVSIM_LIBRARY library;
        ZEB_IBIS_PARSER parser(&library);
        // The path runs from pin 1 to U1.5 with nothing else on it, so whatever devices appear
        // between DQ0 and U1.5 come from the segment text of the case.
        const std::string file =
            write("[Number Of Pins] 1\n[Pin List] signal\n1 DQ0\n[Path Description] p\nPin 1\n" +
                  std::string(c.segments) + "\nNode U1.5\n[End]\n");
        ASSERT_TRUE(parser.parse(file)) << c.segments << ": " << parser.get_error_text();
        // The ports entry is the same for all cases, even the one without devices: U1.5 becomes a
        // port because the path names it, not because a device reaches it.
        std::vector<std::string> expected = {"DQ0 ports DQ0 gnd U1.5"};
        expected.insert(expected.end(), c.devices.begin(), c.devices.end());
        EXPECT_EQ(zeb_ebd_describe(library), expected) << c.segments;
    }
}

// Every malformed input fails the read with its line and fault, and the
// library keeps only what it held before (here the sub-circuit "OLD").
TEST_F(ZebEbd, MalformedInputFailsWithItsLineAndLeavesTheLibraryAlone)
{
    const std::string pins = "[Number Of Pins] 2\n[Pin List] signal\n1 DQ0\n2 DQ1\n"; // lines 1-4
    // A complete and valid path on pin 2. It makes the later faults strike after a sub-circuit for
    // DQ1 has been read, so the library check proves that finished work is taken back too. It also
    // sets up the case in which DQ1 gets a second path.
    const std::string good = "[Path Description] a\nPin 2\nLen = 0 R = 1 /\nNode X\n";  // lines 5-8
    const std::string head = pins + good;
    // Longer than the 2047 characters a token may hold. After Node at the start of a path the
    // fault is still the missing Pin, so the order of the checks is fixed by that case.
    const std::string long_word(3000, 'w');
    const struct {
        std::string text;
        int line;
        const char* fault;
    } cases[] = {
        {head + "[End]\nx\n", 10, "unknown keyword 'x'"},
        {head + "x\n", 9, "unexpected text 'x'"},
        {head + "[Pin Lst]\n", 9, "unexpected text 'Pin Lst]'"},
        {head + "[Pin  List]\n", 9, "unexpected text 'Pin  List]'"},
        {head + "[", 9, "unknown keyword '['"},
        {head + "[Path Description] b\nPin 1\nLen = 0 R = 1E+-3 /\n", 11, "the number '1E+-3' has an exponent with two signs"},
        {head + "[Path Description] b\nPin 1\nLen = 0 L = 1nH /\n", 11, "unexpected text 'H /'"},
        {head + "[Path Description] b\nPin 1\nLen = 0 R = -1 /\n", 11, "unexpected text '-1 /'"},
        {head + "[Path Description] b\nPin 1\nLen R = 1 /\n", 11, "expected equals but found 'R'"},
        {head + "[Path Description] b\nPin 1\nLen = x /\n", 11, "unexpected text 'x /'"},
        {head + "[Path Description] b\nLen = 0 R = 1 /\n", 10, "the path description does not begin with Pin"},
        {head + "[Path Description] b\n[End]\n", 10, "the path description does not begin with Pin"},
        {head + "[Path Description] b\nPin 7\n", 10, "pin '7' is not in the pin list"},
        {head + "[Path Description] b\nPin 1\nEndfork\n", 11, "Endfork without Fork"},
        {head + "[Path Description] b\nPin 1\n = \n", 11, "unknown keyword '='"},
        {head + "[Path Description] b\nPin 2\n", 10, "signal 'DQ1' has a second path description"},
        {head + "[Path Description] b\nNode " + long_word + "\n", 10, "the path description does not begin with Pin"},
        {head + "[Path Description] b\nPin " + long_word + "\n", 10,
         "a text of 3000 characters is longer than the 2047 characters a token may hold"},
        {head + "[Begin Board Description] " + long_word + "\n", 9,
         "a text of 3000 characters is longer than the 2047 characters a token may hold"},
        {head + "[Number Of Pins] 99999999999\n", 9, "the number '99999999999' is too large"},
        {head + "[Number Of Pins] many\n", 9, "unexpected text 'many'"},
        {head + "[Comment Char] #_char\n", 9, "comment character '#_char' must be a single character"},
        {head + "[Reference Designator Map]\nJ2 conn.EBD CONN\n[End]\n", 10, "unknown file type 'conn.EBD'"},
        {head + "[Reference Designator Map]\nU1 dram.ibs DRAM1\n", 11, "expected char but found ''"},
        {"[Pin List] signal\n1 DQ0\n" + pins, 2, "unknown keyword '1'"},
        {pins + "[Path Description] b\nPin 1\nFork\nLen = 0 R = 2 /\nNode Y\nEndfork\nEndfork\n", 11,
         "Endfork without Fork"},
        {std::string("[End]\n\x01\n"), 2, "unknown keyword '\x01'"},
    };
    for (const auto& c : cases) {
        WERBO_WAVSIM_LIBRARY library;
        // Gives the failed read something to preserve. With an empty library, a parser that wiped
        // everything on failure would pass the check at the end of the loop.
        ASSERT_NE(werbo_wavsim_create_sub_circuit(&library, "OLD"), nullptr);
        ZEB_IBIS_PARSER parser(&library);
        std::ostringstream out;
        // Takes the messages for the user away from standard output; their wording is checked in a
        // test of its own further down.
        parser.set_output_stream(&out);
        const std::string file = write(c.text);
        EXPECT_FALSE(parser.parse(file)) << c.fault;
        EXPECT_EQ(parser.get_error_file(), file);
        EXPECT_EQ(parser.get_error_line(), c.line) << c.fault;
        EXPECT_EQ(parser.get_error_text(), c.fault);
        EXPECT_EQ(zeb_ebd_describe(library), std::vector<std::string>{"OLD ports"}) << c.fault;
    }

    WERBO_WAVSIM_LIBRARY library;
    ZEB_IBIS_PARSER parser(&library);
    EXPECT_FALSE(parser.parse(folder() + "/missing.ebd"));
    EXPECT_EQ(parser.get_error_line(), 0);
    EXPECT_EQ(parser.get_error_text(), "the file cannot be opened");
    // A folder is no empty board, and a FIFO without a writer is refused
    // rather than waited on.
    ASSERT_EQ(::mkfifo((folder() + "/pipe.ebd").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* fault;
    } not_files[] = {{folder(), "the file is a folder"}, {folder() + "/pipe.ebd", "the file is not a regular file"}};
    // The parser that failed on the missing file is used again, so file, line and text must be set
    // afresh by each failed read and not left over from the one before.
    for (const auto& c : not_files) {
        EXPECT_FALSE(parser.parse(c.path)) << c.path;
        EXPECT_EQ(parser.get_error_file(), c.path);
        EXPECT_EQ(parser.get_error_line(), 0);
        EXPECT_EQ(parser.get_error_text(), c.fault);
    }
}

// Lines that no keyword follows are skipped to the end of the input.
TEST_F(ZebEbd, SkippedSectionsRunToTheNextKeywordOrTheEnd)
{
    WERBO_WAVSIM_LIBRARY library;
    ZEB_IBIS_PARSER parser(&library);
    // The 20000 characters are far above the token limit of 2047, so skipped text must not be
    // gathered into one token. The bracket in the middle of the second line must not start a
    // keyword, and the last line ends without a newline.
    EXPECT_TRUE(parser.parse(write("[Notes] one\n  two [not a keyword]\n\n[Source] " + std::string(20000, 's') +
                                   "\nmore")));
}

// The reader's messages for the user, on standard output.
TEST_F(ZebEbd, StrayTextIsShownWithItsLine)
{
    WERBO_WAVSIM_LIBRARY library;
    ZEB_IBIS_PARSER parser(&library);
    std::ostringstream out;
    parser.set_output_stream(&out);
    EXPECT_FALSE(parser.parse(write("| comment\n\n  ?\n")));
    EXPECT_EQ(out.str(), "Error Line 3: Unknown keyword '?'\n");
    std::ostringstream keyword;
    // Replaces the stream between two reads of one parser, so the second message arrives alone and
    // can be compared whole, prefix and newline included.
    parser.set_output_stream(&keyword);
    EXPECT_FALSE(parser.parse(write("[End]\n[")));
    EXPECT_EQ(keyword.str(), "(274) Error Line 2: Unknown keyword ''\n");
}

// The library is written to "custom.wlb" in the working folder only with
// the netlist dump switch on.
TEST_F(ZebEbd, LibraryDumpOnlyWithTheNetlistDumpSwitch)
{
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the last assertion, which could leave the test early.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder());
    WERBO_WAVSIM_LIBRARY library;
    // The run without the switch has to come first: once the other run has written custom.wlb, its
    // absence could no longer be checked.
    ZEB_IBIS_PARSER off(&library);
    EXPECT_TRUE(off.parse(zeb_ebd_sample("board_b.ebd")));
    EXPECT_FALSE(std::filesystem::exists("custom.wlb"));

    cfg_set_on("zeb_dump_io_simulation_netlists");
    WERBO_WAVSIM_LIBRARY dumped;
    ZEB_IBIS_PARSER on(&dumped);
    EXPECT_TRUE(on.parse(zeb_ebd_sample("board_b.ebd")));
    // Loaded while the temporary folder is still the working folder, because the name is relative.
    // The library comes from a load function and is handed back through the matching delete
    // function, hence the custom deleter.
    std::unique_ptr<WERBO_WAVSIM_LIBRARY, void (*)(WERBO_WAVSIM_LIBRARY*)> back(
        werbo_wavsim_load_library_from_ascii("custom.wlb", nullptr, false, false), &werbo_wavsim_delete_library);
    std::filesystem::current_path(before);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(zeb_ebd_describe(*back), zeb_ebd_describe(dumped));
}

// Numbers as the number condition reads them.
TEST_F(ZebEbd, NumbersAreSinglePrecisionWithTheirUnit)
{
    // The comparison is exact, so products such as 8.35f * 1e-9f are kept in single precision to
    // round as the lexer does. The letter x means 1e6, which makes "1E3x" 1e9; f is 1e-15 and not
    // a C++ suffix; an exponent letter without digits, as in "1e", leaves the value at 1.
    const struct {
        const char* text;
        float value;
    } cases[] = {{"8.35n", 8.35f * 1e-9f}, {"3.34p", 3.34f * 1e-12f}, {"3.34P", 3.34f * 1e-12f},
                 {"2e-3", 2e-3f},        {"7.", 7.0f},             {"1E3x", 1e3f * 1e6f},
                 {"5u", 5e-6f},          {"1f", 1e-15f},           {"2G", 2e9f},
                 {"1t", 1e12f},          {"4m", 4e-3f},            {"1e", 1.0f}};
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        ZEB_IBIS_LEXER lexer(&in, "n");
        // No grammar runs here to switch the lexer to numbers, so the test enters that condition
        // itself before asking for a token.
        lexer.push_state(zeb_ibis_lexer::NUMBER);
        ZEB_TOKEN_DATA data;
        ASSERT_EQ(lexer.next_token(&data), TOKEN_FLOAT) << c.text;
        EXPECT_EQ(data.fval, c.value) << c.text;
    }
}

using ZebEbdBoard = ZebBufferTest;

// A sample board read through the builder's cache and placed by the
// flexible board model: the 33 ohm series resistor of DQ0 into a 50 ohm far
// load settles at the divider.
TEST_F(ZebEbdBoard, SampleBoardPlacedByTheFlexibleModelSimulates)
{
    // This setting belongs to the class and not to one builder, so a parser left there by another
    // test would carry over into this one.
    ZEB_BUFFER_NETLIST_BUILDER::set_board_description_parser(nullptr);
    ZEB_TEST_PIN* p = pin();
    // The three parameters give the file, the signal whose sub-circuit is used, and the port at
    // its far end. They are set before the board model is constructed from the pin.
    p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), zeb_ebd_sample("board_a.ebd"));
    p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ0");
    p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1747), "U1.5");
    const ZEB_SIMULATION_SETUP setup = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_USER);
    const ZEB_FLEXIBLE_BOARD_MODEL board(p, &setup);
    WERBO_WAVSIM_LIBRARY* library = builder().get_board_model_library(board.get_ebd_file_name());
    ASSERT_NE(library, nullptr);

    WERBO_WAVSIM_NETLIST netlist;
    WERBO_NODE* gnd = netlist.get_node_by_name("gnd", true);
    // The step from 0 to 1 V begins at 0.2 ns, which leaves 0.1 ns as a point where the far end
    // must still be at 0.
    netlist.create_ramp_source(netlist.get_node_by_name("pin", true), gnd, 0.0, 1.0, 0.2e-9, 20e-12, "vstep", 0);
    netlist.create_resistor(netlist.get_node_by_name("far_end", true), gnd, 50.0, "rload", 0);
    board.instantiate(&netlist, 3, nullptr, library);
    ASSERT_TRUE(netlist.get_build_errors().empty());
    const ZEB_TRACED_RUN run(netlist, {"pin", "far_end"}, 2e-9);
    ASSERT_EQ(run.code(), 0) << run.error();
    // With 33 ohm in series and 50 ohm to ground, the far end settles at 50 / (33 + 50) = 0.602 V.
    EXPECT_NEAR(run.at("far_end", 2e-9), 50.0 / 83.0, 1e-3);
    EXPECT_NEAR(run.at("far_end", 0.1e-9), 0.0, 1e-3);

    // A board that does not read is reported with its line and gives no
    // library.
    MSG_CAPTURE capture;
    std::ostringstream quiet;
    const VELTRIM_TEMP_FOLDER folder("zeb_ebd_board");
    const std::filesystem::path bad = folder.path() / "bad.ebd";
    {
        // The inner block closes the stream, so the text is on disk before the builder opens the
        // file.
        std::ofstream out(bad);
        out << "[End]\n\n[Pin  List]\n";
    }
    EXPECT_EQ(builder().get_board_model_library(bad.string()), nullptr);
    // The capture began after the good read, so both messages belong to the bad file. The size is
    // asserted because the next check indexes the second one.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, "Cannot read Electronic Board Description File \"" + bad.string() +
                                            "\" at line 3: unexpected text 'Pin  List]'. Pins that use it get the "
                                            "default board trace model");
    // The builder class remembers which board files it has reported. Clearing that keeps this test
    // from influencing the messages of later ones.
    ZEB_BUFFER_NETLIST_BUILDER::reset_reported_board_files_for_test();
}

} // namespace
