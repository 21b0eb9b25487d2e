// The board-trace check of a design's output pins: limits, lines, Vmeas
// ranges, negative pads and how the errors are posted.
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/zeb/zeb_legality_checker.h"
#include "zeb_placed_design_test_support.h"

namespace {

const auto assign = zeb_assign;

} // namespace

class ZebLegalityCheckerTest : public ZebPlacedDesignTest {
protected:
    // Runs the check on the placed design with ASSIGNMENTS: its answer, and
    // the posted messages as "id: text" lines, sub-messages indented.
    // PREPARE, when given, runs on the loaded and placed design.
    std::pair<bool, std::vector<std::string>> check(const std::string& assignments,
                                                    const std::function<void()>& prepare = {})
    {
        if (!load_placed(assignments)) return {false, {}};
        if (prepare) prepare();
        MSG_CAPTURE capture;
        const bool legal = ZEB_LEGALITY_CHECKER::check_legality(m_chip->get_atom_netlist());
        EXPECT_EQ(ZEB_LEGALITY_CHECKER::get_utility(), nullptr);
        std::vector<std::string> lines;
        for (const MSG_RECORD& m : capture.messages) {
            lines.push_back(std::to_string(m.id) + ": " + m.text);
            for (const MSG_RECORD& sub : m.sub_messages) lines.push_back("  " + std::to_string(sub.id) + ": " + sub.text);
        }
        return {legal, lines};
    }
};

namespace {

const std::string PARENT = "329006: Some pins have illegal board trace models.";

std::string error_line(int id, const std::string& text) { return "  " + std::to_string(id) + ": " + text; }

TEST_F(ZebLegalityCheckerTest, BoardTraceValues)
{
    struct CASE {
        std::string assignments;
        std::vector<std::string> errors; // below the parent; none: legal
    };
    const auto too_large = [](int id, const char* what, const char* parameter, const char* limit) {
        return error_line(id, std::string("Board trace assignment \"BOARD_MODEL_") + parameter +
                                  "\" on pin \"o1\" must have a " + what + " value of less than " + limit);
    };
    const auto negative = [](const char* parameter) {
        return error_line(329013, std::string("Board trace assignment \"BOARD_MODEL_") + parameter +
                                      "\" on pin \"o1\" must contain a positive value");
    };
    const auto vmeas = [](const char* end) {
        return error_line(329017, std::string("I/O Output Timing Vmeas value for OUTPUT_IO_TIMING_") + end +
                                      "_END_VMEAS is out of range for pin \"o1\"");
    };
    const CASE cases[] = {
        // The limits themselves, 0 and keywords are legal.
        {assign("o1", "BOARD_MODEL_NEAR_C", "1e-9") + assign("o1", "BOARD_MODEL_NEAR_SERIES_R", "1e5") +
             assign("o1", "BOARD_MODEL_FAR_PULLUP_R", "1e6") + assign("o1", "BOARD_MODEL_FAR_C", "0") +
             assign("o1", "BOARD_MODEL_NEAR_SERIES_C", "open") + assign("o1", "BOARD_MODEL_FAR_SERIES_R", "short"),
         {}},
        {assign("o1", "BOARD_MODEL_FAR_C", "1.1e-9"), {too_large(329007, "capacitance", "FAR_C", "1nF")}},
        {assign("o1", "BOARD_MODEL_NEAR_SERIES_R", "100001"),
         {too_large(329008, "series resistance", "NEAR_SERIES_R", "100K ohm")}},
        {assign("o1", "BOARD_MODEL_NEAR_DIFFERENTIAL_R", "2e6"),
         {too_large(329009, "parallel resistance", "NEAR_DIFFERENTIAL_R", "1 MOhm")}},
        // Two faults of one pin, in the order of the tests.
        {assign("o1", "BOARD_MODEL_FAR_SERIES_R", "2e5") + assign("o1", "BOARD_MODEL_NEAR_C", "-1e-12"),
         {negative("NEAR_C"), too_large(329008, "series resistance", "FAR_SERIES_R", "100K ohm")}},
        // Lines: a missing per-length value, a delay of 12.6 ns against
        // 6.3 ns, a line of length 0, and only the first negative value.
        {assign("o1", "BOARD_MODEL_TLINE_LENGTH", "0.1") + assign("o1", "BOARD_MODEL_TLINE_L_PER_LENGTH", "0") +
             assign("o1", "BOARD_MODEL_TLINE_C_PER_LENGTH", "1e-10"),
         {error_line(329011, "Inductance parameter for the far transmission line is missing or illegal in the "
                             "board trace assignment for pin \"o1\"")}},
        {assign("o1", "BOARD_MODEL_NEAR_TLINE_LENGTH", "0.1") +
             assign("o1", "BOARD_MODEL_NEAR_TLINE_L_PER_LENGTH", "0") +
             assign("o1", "BOARD_MODEL_NEAR_TLINE_C_PER_LENGTH", "0"),
         {error_line(329012, "Capacitance and inductance parameters for the near transmission line are missing or "
                             "illegal in the board trace assignment for pin \"o1\"")}},
        {assign("o1", "BOARD_MODEL_NEAR_TLINE_LENGTH", "2") +
             assign("o1", "BOARD_MODEL_NEAR_TLINE_L_PER_LENGTH", "4e-7") +
             assign("o1", "BOARD_MODEL_NEAR_TLINE_C_PER_LENGTH", "1e-10"),
         {error_line(329014, "Delay for pin \"o1\" is longer than 10ns. Advanced I/O Timing does not support near "
                             "transmission lines with delays longer than 10ns.")}},
        {assign("o1", "BOARD_MODEL_TLINE_LENGTH", "1") + assign("o1", "BOARD_MODEL_TLINE_L_PER_LENGTH", "4e-7") +
             assign("o1", "BOARD_MODEL_TLINE_C_PER_LENGTH", "1e-10"),
         {}},
        {assign("o1", "BOARD_MODEL_TLINE_LENGTH", "0") + assign("o1", "BOARD_MODEL_TLINE_L_PER_LENGTH", "0") +
             assign("o1", "BOARD_MODEL_TLINE_C_PER_LENGTH", "1"),
         {}},
        {assign("o1", "BOARD_MODEL_TLINE_LENGTH", "-1") + assign("o1", "BOARD_MODEL_TLINE_C_PER_LENGTH", "-1e-10"),
         {negative("TLINE_LENGTH")}},
        // Vmeas at 1.8 V: 0 and 1.8 pass, 1.9 and -0.1 do not.
        {assign("o1", "OUTPUT_IO_TIMING_NEAR_END_VMEAS", "0") + assign("o1", "OUTPUT_IO_TIMING_FAR_END_VMEAS", "1.8"),
         {}},
        {assign("o1", "OUTPUT_IO_TIMING_NEAR_END_VMEAS", "1.9") +
             assign("o1", "OUTPUT_IO_TIMING_FAR_END_VMEAS", "-0.1"),
         // Each variable is read twice (both values of its pair).
         {vmeas("NEAR"), vmeas("NEAR"), vmeas("FAR"), vmeas("FAR")}},
    };
    for (const CASE& c : cases) {
        const auto [legal, lines] = check(c.assignments);
        std::vector<std::string> expected;
        if (!c.errors.empty()) {
            expected.push_back(PARENT);
            expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        }
        EXPECT_EQ(legal, c.errors.empty()) << c.assignments;
        EXPECT_EQ(lines, expected) << c.assignments;
    }
}

TEST_F(ZebLegalityCheckerTest, ErrorsOfSeveralPinsFollowTheNetlist)
{
    const auto [legal, lines] =
        check(assign("o2", "BOARD_MODEL_NEAR_C", "1") + assign("o1", "BOARD_MODEL_FAR_C", "-1") +
              assign("d", "BOARD_MODEL_NEAR_C", "-1")); // an input is not examined
    EXPECT_FALSE(legal);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], PARENT);
    EXPECT_NE(lines[1].find("\"BOARD_MODEL_FAR_C\" on pin \"o1\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"BOARD_MODEL_NEAR_C\" on pin \"o2\""), std::string::npos) << lines[2];
}

TEST_F(ZebLegalityCheckerTest, DifferentialPairs)
{
    // The negative pad's assignments are warned about, one each, and not
    // checked; a true differential Vmeas counts by its size.
    const auto [legal, lines] =
        check(assign("tt(n)", "BOARD_MODEL_NEAR_C", "-1") + assign("tt(n)", "BOARD_MODEL_TERMINATION_V", "0.9") +
              assign("tt", "OUTPUT_IO_TIMING_NEAR_END_VMEAS", "-0.5"));
    EXPECT_TRUE(legal);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "329015: Ignoring board trace model assignment BOARD_MODEL_NEAR_C made on the negative "
                         "terminal \"tt(n)\"",
                         "329015: Ignoring board trace model assignment BOARD_MODEL_TERMINATION_V made on the "
                         "negative terminal \"tt(n)\""}));
}

TEST_F(ZebLegalityCheckerTest, PinWithoutIoVoltageChecksTheSignOnly)
{
    // The descriptor of o1's pad no longer names a VCCIO level: the pin
    // reports -1 mV, so only negative Vmeas values are out of range.
    const auto no_voltage = [] {
        const DEV_PAD* pad = YUST_UTILITY::get_current_device()->get_pad_info()->get_pad_by_name("IO_1A_2");
        auto* desc = const_cast<DEV_IO_STANDARD_DESC*>(pad->get_io_standard_desc_by_enum(DEV_IO_STANDARD_LVCMOS_1_8V));
        desc->set_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, DEV_VOLTAGE_INVALID);
    };
    const auto [legal, lines] = check(assign("o1", "OUTPUT_IO_TIMING_NEAR_END_VMEAS", "0") +
                                          assign("o1", "OUTPUT_IO_TIMING_FAR_END_VMEAS", "2.5"),
                                      no_voltage);
    EXPECT_TRUE(legal);
    EXPECT_TRUE(lines.empty()) << lines.front();
    const auto [negative_legal, negative_lines] =
        check(assign("o1", "OUTPUT_IO_TIMING_FAR_END_VMEAS", "-0.1"), no_voltage);
    EXPECT_FALSE(negative_legal);
    EXPECT_EQ(negative_lines.size(), 3u); // the parent and both reads of the far-end value
}

TEST_F(ZebLegalityCheckerTest, SwitchedOffChecksNothing)
{
    cfg_set_off("enable_zeb_legality_checker");
    const auto [legal, lines] = check(assign("o1", "BOARD_MODEL_NEAR_C", "-1"));
    EXPECT_TRUE(legal);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ZebLegalityCheckerTest, NullNetlistAndPostAreInternalErrors)
{
    zeb_make_current("MDS20");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_LEGALITY_CHECKER::check_legality(nullptr); }), "netlist != NULL");
    EXPECT_EQ(ZEB_LEGALITY_CHECKER::get_utility(), nullptr);
    EXPECT_EQ(zeb_internal_error_of([] {
                  ZEB_LEGALITY_CHECKER::create_utility()->post();
              }),
              "Functionality not yet implemented");
    ZEB_LEGALITY_CHECKER::destroy_utility();
}

} // namespace
