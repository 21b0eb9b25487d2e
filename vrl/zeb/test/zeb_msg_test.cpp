/*
 * Checks the message makers against one table of expected results. Each row holds a callable that
 * builds a message, and post() runs it under a capture and flattens what the sink received into a
 * POSTED for comparison. The first test walks the table with the messages enabled. The second
 * suppresses the whole id range first and walks the same rows again, so a row added to the table
 * is covered by both.
 */
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_msg.h"
#include "zeb_test_support.h"

#include <functional>
#include <memory>

namespace {

// What the sink received, flattened for comparison. The text field holds the message text and the
// mnemonic joined by a slash.
struct POSTED {
    int id;
    char severity;
    std::string text;
    int severity_level;
};

// Builds, posts and deletes the message the way callers do; what reached
// the sink, or id 0 when nothing did.
POSTED post(const std::function<MSG_POST*()>& make)
{
    // The capture has to exist before post() runs. Being declared first, it is also destroyed
    // last, after the message.
    MSG_CAPTURE capture;
    std::unique_ptr<MSG_POST> msg(make());
    // There is no null check, so a maker must return an object even when its message is
    // suppressed.
    msg->post();
    // No row uses id 0, so it can stand for "nothing was posted".
    if (capture.messages.empty()) return {0, ' ', "", 0};
    const MSG_RECORD& r = capture.messages.front();
    // Joining the mnemonic to the text lets one string comparison check both, as in "...File
    // \"board.ebd\"/IZEB_READING_EBD_FILE".
    return {r.id, r.severity, r.text + "/" + r.mnemonic, r.severity_level};
}

// One expected message. It keeps a callable, not a built message, because the maker picks a real
// or a null message when it is called, so each test must build its own after setting up
// suppression.
struct CASE {
    int id;
    char severity;
    std::function<MSG_POST*()> make;
    const char* text;
};

// The table is built on the first call and shared by both tests. Texts are compared character for
// character, so double spaces and a present or absent final full stop count. The mnemonic after
// the slash starts with the row's severity letter. Id 329018 has no row.
const std::vector<CASE>& cases()
{
    static const std::vector<CASE> table = {
        {329001, 'W', [] { return zeb_msg_unable_to_simulate_pins(3, "slow"); },
         "Unable to simulate I/O buffer for 3 pin(s) at the corner slow of the board trace model/WZEB_UNABLE_TO_SIMULATE_PINS"},
        {329002, 'W', [] { return zeb_msg_reverting_to_default_board_trace_model("p1"); },
         "Unable to simulate I/O buffer for pin \"p1\" due to a problematic board trace model. The Veltrim Corvo software will use the default board trace model for the I/O buffer/WZEB_REVERTING_TO_DEFAULT_BOARD_TRACE_MODEL"},
        {329003, 'W', [] { return zeb_msg_reverting_to_default_board_trace_model_with_explanation("p1"); },
         "Unable to simulate the I/O buffer for pin \"p1\". The signal swing at the near-end or far-end of the board trace did not cross the VMEAS point for the I/O standard.  The Veltrim Corvo software will use the default board trace model for the I/O buffer./WZEB_REVERTING_TO_DEFAULT_BOARD_TRACE_MODEL_WITH_EXPLANATION"},
        {329004, 'W', [] { return zeb_msg_effective_cap_load_out_of_range("p1", 10000); },
         "The effective capacitive load computed from the board trace model specified for pin \"p1\" is greater than the maximum allowable 10000 pF./WZEB_EFFECTIVE_CAP_LOAD_OUT_OF_RANGE"},
        {329005, 'W', [] { return zeb_msg_invalid_board_trace_model_parameter("p1", "5 ohm", "Near C"); },
         "Pin \"p1\" has an invalid assignment \"5 ohm\" made on the board trace model parameter \"Near C\", using the default board trace parameters for this pin./WZEB_INVALID_BOARD_TRACE_MODEL_PARAMETER"},
        {329006, 'E', [] { return zeb_msg_pins_with_invalid_board_trace_model(); },
         "Some pins have illegal board trace models./EZEB_PINS_WITH_INVALID_BOARD_TRACE_MODEL"},
        {329007, 'E', [] { return zeb_msg_capacitor_too_large("Near C", "p1", "1n"); },
         "Board trace assignment \"Near C\" on pin \"p1\" must have a capacitance value of less than 1n/EZEB_CAPACITOR_TOO_LARGE"},
        {329008, 'E', [] { return zeb_msg_series_resistor_too_large("Near Series R", "p1", "1k"); },
         "Board trace assignment \"Near Series R\" on pin \"p1\" must have a series resistance value of less than 1k/EZEB_SERIES_RESISTOR_TOO_LARGE"},
        {329009, 'E', [] { return zeb_msg_parallel_resistor_too_large("Far Pull-up R", "p1", "1meg"); },
         "Board trace assignment \"Far Pull-up R\" on pin \"p1\" must have a parallel resistance value of less than 1meg/EZEB_PARALLEL_RESISTOR_TOO_LARGE"},
        {329010, 'E', [] { return zeb_msg_missing_tline_capacitance("near", "p1"); },
         "Capacitance parameter for the near transmission line is missing or illegal in the board trace assignment for pin \"p1\"/EZEB_MISSING_TLINE_CAPACITANCE"},
        {329011, 'E', [] { return zeb_msg_missing_tline_inductance("far", "p1"); },
         "Inductance parameter for the far transmission line is missing or illegal in the board trace assignment for pin \"p1\"/EZEB_MISSING_TLINE_INDUCTANCE"},
        {329012, 'E', [] { return zeb_msg_missing_tline_capacitance_and_inductance("far", "p1"); },
         "Capacitance and inductance parameters for the far transmission line are missing or illegal in the board trace assignment for pin \"p1\"/EZEB_MISSING_TLINE_CAPACITANCE_AND_INDUCTANCE"},
        {329013, 'E', [] { return zeb_msg_negative_board_trace_model_parameter("Far C", "p1"); },
         "Board trace assignment \"Far C\" on pin \"p1\" must contain a positive value/EZEB_NEGATIVE_BOARD_TRACE_MODEL_PARAMETER"},
        {329014, 'E', [] { return zeb_msg_tline_delay_too_long("p1", "near"); },
         "Delay for pin \"p1\" is longer than 10ns. Advanced I/O Timing does not support near transmission lines with delays longer than 10ns./EZEB_TLINE_DELAY_TOO_LONG"},
        {329015, 'W', [] { return zeb_msg_ignoring_assignment_on_negative_terminal("Near C", "p1(n)"); },
         "Ignoring board trace model assignment Near C made on the negative terminal \"p1(n)\"/WZEB_IGNORING_ASSIGNMENT_ON_NEGATIVE_TERMINAL"},
        {329016, 'I', [] { return zeb_msg_reading_ebd_file("board.ebd"); },
         "Reading Electronic Board Description File \"board.ebd\"/IZEB_READING_EBD_FILE"},
        {329017, 'E', [] { return zeb_msg_vmeas_out_of_range("SSTL_15", "p1"); },
         "I/O Output Timing Vmeas value for SSTL_15 is out of range for pin \"p1\"/EZEB_VMEAS_OUT_OF_RANGE"},
        {329019, 'E', [] { return zeb_msg_cannot_read_ebd_file("board.ebd", 7, "stray \"[\""); },
         "Cannot read Electronic Board Description File \"board.ebd\" at line 7: stray \"[\". Pins that use it get the default board trace model/EZEB_CANNOT_READ_EBD_FILE"},
        {329020, 'W', [] { return zeb_msg_cannot_read_simulation_archive("db/a.vyem"); },
         "Cannot read the I/O simulation archive \"db/a.vyem\": it is damaged. The pins it held are simulated again/WZEB_CANNOT_READ_SIMULATION_ARCHIVE"},
    };
    return table;
}

} // namespace

TEST_F(ZebTest, MessagesCarryIdSeverityAndFilledText)
{
    for (const CASE& c : cases()) {
        const POSTED p = post(c.make);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.severity, c.severity) << c.id;
        EXPECT_EQ(p.text, c.text) << c.id;
        // Only the capacitive load warning, 329004, carries severity level 1; the other rows
        // expect 0.
        EXPECT_EQ(p.severity_level, c.id == 329004 ? 1 : 0) << c.id;
    }
}

TEST_F(ZebTest, SuppressedWarningsPostNothingErrorsAlways)
{
    // Suppression must be set before any maker is called. The range is inclusive and also covers
    // ids without a row, such as 329000.
    for (unsigned int id = 329000; id <= 329020; ++id) MSG_INDEX::get_default_index()->set_suppressed(id, true);
    std::unique_ptr<MSG_POST> suppressed(zeb_msg_invalid_board_trace_model_parameter("p", "x", "Near C"));
    // A suppressed warning comes back as a null object, not a null pointer, so callers can still
    // post and delete it as usual.
    EXPECT_NE(dynamic_cast<MSG_W_NULL*>(suppressed.get()), nullptr);
    // Information messages have their own null class. The temporary owner lives until the end of
    // the full expression, so the cast pointer is still valid when it is compared.
    EXPECT_NE(dynamic_cast<MSG_I_NULL*>(std::unique_ptr<MSG_POST>(zeb_msg_reading_ebd_file("f")).get()), nullptr);
    for (const CASE& c : cases()) {
        const POSTED p = post(c.make);
        // Errors ignore suppression: 329006 'E' still arrives with its id, while 329016 'I' and
        // the warnings give 0.
        EXPECT_EQ(p.id, c.severity == 'E' ? c.id : 0) << c.id;
    }
}
