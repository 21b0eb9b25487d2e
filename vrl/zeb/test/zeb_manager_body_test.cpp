// The manager body's bookkeeping: the book of pins sent to the default
// board and its warnings, validity against a corner, the reference count,
// the destructor's statistics and the per-pin metric lines.
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_simulation_interface.h"
#include "zeb_simulation_flow_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

// Drives the manager body that the base fixture supplies and checks what it leaves behind: return
// values, the book of pins, captured messages and the text of internal errors. A capture is opened
// just before the call under test, so what it holds can be counted as that call's own output.
// Tests that need the destructor's lines or exact pin counts allocate a second body and destroy it
// themselves, leaving the fixture's body alone. Settings such as the verbose level, the current
// family or the corner are changed before the call that is meant to see them.
class ZebManagerBodyTest : public ZebFlowTest {
protected:
    // The lines CAPTURE holds that contain FRAGMENT.
    static std::vector<std::string> lines_with(const MSG_CAPTURE& capture, const std::string& fragment)
    {
        // Copies the matching lines in the order they were captured, so a caller can count them;
        // has_debug only tells whether there is one.
        std::vector<std::string> found;
        for (const std::string& line : capture.debug_lines)
            if (line.find(fragment) != std::string::npos) found.push_back(line);
        return found;
    }
};

namespace {

// Each case replays failures and successes in order. A second failure does not overwrite the
// first: booking p with 3 and then 4 leaves 3. A success in between removes the entry, so the next
// failure is booked afresh, as 3, success, 1 leaves 1.
TEST_F(ZebManagerBodyTest, TheBookKeepsTheFirstFailureUntilThePinSucceeds)
{
    struct STEP {
        const char* pin;
        int code; // -1: the pin succeeded
    };
    struct CASE {
        const char* what;
        std::vector<STEP> steps;
        ZEB_REVERTED_PIN_MAP expected;
    };
    const std::vector<CASE> cases = {
        {"fail, succeed, fail", {{"p", 3}, {"p", -1}, {"p", 1}}, {{"p", 1}}},
        {"fail twice", {{"p", 3}, {"p", 4}}, {{"p", 3}}},
        {"names differing in case", {{"PIN_a", 2}, {"pin_A", 4}}, {{"PIN_a", 2}}},
        {"success in another case", {{"PIN_a", 2}, {"pin_A", -1}}, {}},
        {"success of a pin never booked", {{"q", -1}}, {}},
        {"two pins", {{"b", 1}, {"A", 5}}, {{"A", 5}, {"b", 1}}},
    };
    for (const CASE& c : cases) {
        // The cases share one body, so whatever the previous case left in the book has to go
        // first.
        body->get_reverted_pins().clear();
        for (const STEP& step : c.steps) {
            if (step.code < 0)
                body->remove_reverted_pin(step.pin);
            else
                body->add_reverted_pin(step.pin, static_cast<ZEB_ERROR_CODE_ENUM>(step.code));
        }
        EXPECT_EQ(body->get_reverted_pins(), c.expected) << c.what;
        // Stored names are kept as first written.
        std::vector<std::string> names;
        // Names are also compared as a list, which checks spelling and iteration order: b is
        // booked before A, yet A has to come out first.
        for (const auto& entry : body->get_reverted_pins()) names.push_back(entry.first);
        std::vector<std::string> expected_names;
        for (const auto& entry : c.expected) expected_names.push_back(entry.first);
        EXPECT_EQ(names, expected_names) << c.what;
    }
}

TEST_F(ZebManagerBodyTest, PinNamesOrderByteByByteIgnoringAsciiCase)
{
    const ZEB_PIN_NAME_LESS less;
    // When neither name sorts before the other, an ordered map takes them for the same key; this
    // is what lets pin_A find or remove PIN_a.
    EXPECT_FALSE(less("PIN_a", "pin_A"));
    EXPECT_FALSE(less("pin_A", "PIN_a"));
    EXPECT_TRUE(less("IO_A", "io_b"));
    // A name that is a prefix of another sorts before it.
    EXPECT_TRUE(less("a", "ab"));
    // Unfolded, '_' (0x5f) would sort after 'Z' (0x5a); folded, 'z' (0x7a)
    // sorts after it.
    EXPECT_TRUE(less("A_", "AZ"));
    // Bytes above 0x7f are compared as unsigned and are not folded.
    EXPECT_TRUE(less("a", "\xc3\x84"));
    // The first bytes are equal, so 0x84 against 0xa4 decides. Folding these two letters would
    // make the names equal and the check fail.
    EXPECT_TRUE(less("\xc3\x84", "\xc3\xa4"));
}

TEST_F(ZebManagerBodyTest, PostMessagesSummarisesTheBookPerCorner)
{
    {
        // With an empty book there is no summary at all, not one that counts 0 pins.
        MSG_CAPTURE capture;
        body->post_messages();
        EXPECT_TRUE(capture.messages.empty());
    }
    // Booked in the opposite order to the one expected below: the sub-messages follow the order of
    // the book, not the order of the failures.
    body->add_reverted_pin("io_b", ZEB_ERROR_CODE_SINGULAR_MATRIX);
    body->add_reverted_pin("IO_A", ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE);
    // The second round shows that posting does not use up the book: the same summary appears again
    // and both pins are still booked afterwards.
    for (int round = 0; round < 2; ++round) {
        MSG_CAPTURE capture;
        body->post_messages();
        ASSERT_EQ(capture.messages.size(), 1u) << round;
        const MSG_RECORD& parent = capture.messages[0];
        EXPECT_EQ(parent.id, 329001);
        EXPECT_EQ(parent.severity, 'W');
        EXPECT_EQ(parent.text, "Unable to simulate I/O buffer for 2 pin(s) at the corner slow of the board trace model");
        ASSERT_EQ(parent.sub_messages.size(), 2u);
        // The failure code selects the sub-message: an incomplete measurement gives 329003, a
        // singular matrix 329002.
        EXPECT_EQ(parent.sub_messages[0].id, 329003);
        EXPECT_NE(parent.sub_messages[0].text.find("pin \"IO_A\". The signal swing"), std::string::npos);
        EXPECT_EQ(parent.sub_messages[1].id, 329002);
        EXPECT_NE(parent.sub_messages[1].text.find("pin \"io_b\" due to a problematic"), std::string::npos);
    }
    EXPECT_EQ(body->get_reverted_pins().size(), 2u);

    const struct {
        ZEB_CORNER_ENUM corner;
        const char* text;
    } corners[] = {{ZEB_CORNER_FAST, "fast"}, {ZEB_CORNER_NOMINAL, "nominal"}, {ZEB_CORNER_INVALID, ""}};
    for (const auto& c : corners) {
        // The corner is changed in the body's own process model, and the next summary must already
        // name it.
        body->get_process_model()->set_corner(c.corner);
        MSG_CAPTURE capture;
        const std::string error = zeb_internal_error_of([&] { body->post_messages(); });
        // An empty text marks the corner that has no name. There the internal error must come
        // before anything is posted, hence the empty capture.
        if (*c.text == '\0') {
            EXPECT_EQ(error, "Corner not defined");
            EXPECT_TRUE(capture.messages.empty());
            continue;
        }
        EXPECT_EQ(error, "");
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.messages[0].text.find(std::string("at the corner ") + c.text + " of"), std::string::npos);
    }
}

TEST_F(ZebManagerBodyTest, ASuppressedSummaryPostsNothing)
{
    MSG_INDEX::get_default_index()->set_suppressed(329001, true);
    // A pin is booked so that there is something to report; suppressing the parent message must
    // drop its sub-message as well.
    body->add_reverted_pin("io_1", ZEB_ERROR_CODE_DC_FAILURE);
    MSG_CAPTURE capture;
    body->post_messages();
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ZebManagerBodyTest, ValidityLooksAtFamilyProcessAndTemperatureOnly)
{
    struct CASE {
        const char* what;
        ZEB_PROCESS_ENUM process;
        ZEB_VOLTAGE_ENUM voltage;
        ZEB_TEMPERATURE_ENUM temperature;
        ZEB_CORNER_ENUM corner;
        bool valid;
    };
    // Picks a value sure to differ from the one the body uses: 0, or 1 if that one is itself 0.
    // The next two lines do the same for process and voltage.
    const ZEB_TEMPERATURE_ENUM other_temperature = static_cast<ZEB_TEMPERATURE_ENUM>(ZEB_TEMPERATURE_85C == 0 ? 1 : 0);
    const ZEB_PROCESS_ENUM other_process = static_cast<ZEB_PROCESS_ENUM>(ZEB_PROCESS_TT == 0 ? 1 : 0);
    const ZEB_VOLTAGE_ENUM other_voltage = static_cast<ZEB_VOLTAGE_ENUM>(ZEB_VOLTAGE_900MV == 0 ? 1 : 0);
    // Each row after the first changes one field of the first, so a wrong verdict points at the
    // field responsible.
    const CASE cases[] = {
        {"the same corner", ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW, true},
        {"another voltage", ZEB_PROCESS_TT, other_voltage, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW, true},
        {"another corner", ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_FAST, true},
        {"another process", other_process, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW, false},
        {"another temperature", ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, other_temperature, ZEB_CORNER_SLOW, false},
    };
    for (const CASE& c : cases) {
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(c.process, c.voltage, c.temperature, c.corner);
        MSG_CAPTURE capture;
        EXPECT_EQ(body->is_valid(model), c.valid) << c.what;
        // The debug line has to appear exactly when the verdict is false, so a valid model must
        // leave no such line.
        EXPECT_EQ(capture.has_debug("Manager is invalid because process_model's are different"), !c.valid) << c.what;
        ZEB_FACTORY::destroy(model);
    }
}

TEST_F(ZebManagerBodyTest, ABodyOfAnotherFamilyIsInvalidWithThreeLines)
{
    // Only the current family changes; the body keeps the one it was made for.
    zeb_make_current("MDS20");
    MSG_CAPTURE capture;
    EXPECT_FALSE(body->is_valid());
    ASSERT_EQ(capture.debug_lines.size(), 3u);
    EXPECT_NE(capture.debug_lines[0].find("In memory: "), std::string::npos);
    EXPECT_NE(capture.debug_lines[1].find("On disk:   "), std::string::npos);
    EXPECT_NE(capture.debug_lines[0], capture.debug_lines[1]);
    EXPECT_NE(
        capture.debug_lines[2].find("ZEB_MANAGER_BODY::is_valid: Manager is invalid because family_enum's are different"),
        std::string::npos);
    // Even when a process model is passed, the family is judged first and ends the check: the same
    // three lines, and none about process models.
    capture.debug_lines.clear();
    EXPECT_FALSE(body->is_valid(body->get_process_model()));
    EXPECT_EQ(capture.debug_lines.size(), 3u);
    EXPECT_FALSE(capture.has_debug("process_model's are different"));
    // The verdict is worked out anew on each call, so going back to the first family makes the
    // body valid again.
    zeb_make_current("KVS10");
    EXPECT_TRUE(body->is_valid());
}

TEST_F(ZebManagerBodyTest, TheReferenceCountNeitherWrapsNorGoesBelowZero)
{
    // The call returns the count after adding, so starting from zero the first call gives 1 and
    // the last one here 255.
    for (int i = 1; i <= 255; ++i) ASSERT_EQ(body->add_reference(), i);
    // The 256th reference raises the internal error and leaves the count at 255 instead of
    // wrapping to 0.
    EXPECT_EQ(zeb_internal_error_of([&] { body->add_reference(); }), "m_reference_count < 255");
    EXPECT_EQ(body->get_reference_count(), 255);
    // Sets the count directly to save 254 removals; the next one reaches 0, and one more raises
    // the error without changing the count.
    body->set_reference_count(1);
    EXPECT_EQ(body->remove_reference(), 0);
    EXPECT_EQ(zeb_internal_error_of([&] { body->remove_reference(); }), "m_reference_count > 0");
    EXPECT_EQ(body->get_reference_count(), 0);
}

TEST_F(ZebManagerBodyTest, TheDestructorReportsTheCountsWhenAsked)
{
    struct CASE {
        int verbose;
        int simulated;
        int failed;
        std::vector<std::string> expected; // empty: no statistics
    };
    // Percentages are shares of simulated plus failed pins: 3 and 1 give 75.00% and 25.00%.
    // Nothing is printed at verbose level 0, nor when both counts are zero, where there is no
    // total to divide by.
    const CASE cases[] = {
        {1, 3, 1, {"\t# I/Os with simulated results:    3 (75.00%)", "\t# I/Os with failed results:       1 (25.00%)"}},
        {2, 0, 2, {"\t# I/Os with simulated results:    0 (0.00%)", "\t# I/Os with failed results:       2 (100.00%)"}},
        {0, 3, 1, {}},
        {1, 0, 0, {}},
    };
    for (const CASE& c : cases) {
        zeb_set_verbose_level_for_test(c.verbose);
        ZEB_MANAGER_BODY* counted = ZEB_FACTORY::allocate_manager_body(body->get_process_model(), false,
                                                                       DEV_DEVICE_INVALID);
        for (int i = 0; i < c.simulated; ++i) counted->count_simulated_pin();
        for (int i = 0; i < c.failed; ++i) counted->count_failed_pin();
        // Opened after the counting, so it holds only what the destruction prints.
        MSG_CAPTURE capture;
        ZEB_FACTORY::destroy(counted);
        EXPECT_EQ(capture.has_debug("ZEB_MANAGER stats:"), !c.expected.empty()) << c.verbose << c.simulated;
        for (const std::string& line : c.expected) EXPECT_TRUE(capture.has_debug(line)) << line;
        // This line and the one on freed memory are expected in every case, whatever the verbose
        // level.
        EXPECT_TRUE(capture.has_debug("~ZEB_MANAGER_BODY is terminating with 0 entries in its cache"));
        const auto freed = lines_with(capture, "~ZEB_MANAGER_BODY freed ");
        ASSERT_EQ(freed.size(), 1u);
        EXPECT_NE(freed[0].find(" bytes of memory"), std::string::npos);
        // I64 is a length modifier of Microsoft's printf; seeing it in the text would mean that
        // the size had not been formatted.
        EXPECT_EQ(freed[0].find("I64"), std::string::npos);
    }
}

TEST_F(ZebManagerBodyTest, CountsAndTheBookAreSafeFromSeveralThreads)
{
    zeb_set_verbose_level_for_test(1);
    ZEB_MANAGER_BODY* counted = ZEB_FACTORY::allocate_manager_body(body->get_process_model(), false,
                                                                   DEV_DEVICE_INVALID);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([counted, t] {
            for (int i = 0; i < 500; ++i) {
                counted->count_simulated_pin();
                // Even values of i make 250 failures per thread, 1000 in all, beside 2000
                // simulated pins: 66.67% and 33.33% of 3000. A lost increment would change these
                // figures.
                if (i % 2 == 0) counted->count_failed_pin();
                const std::string pin = "pin_" + std::to_string(i % 50);
                // The offset by t makes the threads remove at different steps, so additions and
                // removals of the same names overlap.
                if ((i + t) % 3 == 0)
                    counted->remove_reverted_pin(pin);
                else
                    counted->add_reverted_pin(t % 2 ? pin : "PIN_" + std::to_string(i % 50), ZEB_ERROR_CODE_DC_FAILURE);
            }
        });
    }
    // All threads must have finished before the book is read and the body destroyed.
    for (std::thread& thread : threads) thread.join();
    // Which pins remain depends on how the threads interleave, so only the upper bound is fixed.
    // Both spellings of a name fall on one entry; kept apart, they could reach 100.
    EXPECT_LE(counted->get_reverted_pins().size(), 50u);
    MSG_CAPTURE capture;
    ZEB_FACTORY::destroy(counted);
    EXPECT_TRUE(capture.has_debug("\t# I/Os with simulated results: 2000 (66.67%)"));
    EXPECT_TRUE(capture.has_debug("\t# I/Os with failed results:    1000 (33.33%)"));
}

TEST_F(ZebManagerBodyTest, SiMetricsPrintOnlyThePresentDataUnderATitle)
{
    ZEB_TEST_PIN* io = pin("io_1");
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(ZEB_FACTORY::allocate_simulation_results(false));
    results->add_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, 1.5e-10);
    results->add_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY, 42);
    {
        // Until the setting is switched on, the call prints nothing, not even the title.
        MSG_CAPTURE capture;
        body->print_si_metrics(io, results.get());
        EXPECT_TRUE(capture.debug_lines.empty());
    }
    cfg_set_on("zeb_print_si_metrics");
    MSG_CAPTURE capture;
    body->print_si_metrics(io, results.get());
    // Three title lines, then one for each datum present: here one double and one integer.
    ASSERT_EQ(capture.debug_lines.size(), 5u);
    const std::string dashes(25, '-');
    EXPECT_EQ(capture.debug_lines[0], "ZEB: " + dashes);
    EXPECT_EQ(capture.debug_lines[1], "ZEB: SI Metrics for pin \"io_1\"");
    EXPECT_EQ(capture.debug_lines[2], "ZEB: " + dashes);
    char expected[128];
    // Builds the expected line with the user string padded on the right to 40 characters; %e
    // prints the value as 1.500000e-10.
    std::snprintf(expected, sizeof expected, "ZEB: %-40s %e",
                  zeb_get_user_string(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN), 1.5e-10);
    EXPECT_EQ(capture.debug_lines[3], expected);
    std::snprintf(expected, sizeof expected, "ZEB: %-40s %d", zeb_get_user_string(ZEB_INTEGER_DATA_INPUT_RISE_DELAY),
                  42);
    EXPECT_EQ(capture.debug_lines[4], expected);
}

TEST_F(ZebManagerBodyTest, ResultsAreGivenBackAndCacheCallsForwarded)
{
    // Null is accepted. On the next line the body takes over results that the test allocated and
    // does not free itself.
    body->destroy_results(nullptr);
    body->destroy_results(ZEB_FACTORY::allocate_simulation_results(false));
    EXPECT_EQ(body->get_process(), ZEB_PROCESS_TT);
    EXPECT_EQ(body->get_temperature(), ZEB_TEMPERATURE_85C);
    EXPECT_EQ(body->cast_to_body(), body);
    // A body made without arguments has no simulation cache, so a call that is forwarded to the
    // cache must raise the error rather than use a null pointer.
    ZEB_MANAGER_BODY empty;
    EXPECT_EQ(zeb_internal_error_of([&] { empty.get_micro_tnodes_dag(); }), "m_simulation_cache != NULL");
    EXPECT_NE(body->get_hep_io(), nullptr);
    // Repeated calls return the same object.
    EXPECT_EQ(body->get_hep_io(), body->get_hep_io());
}

} // namespace
