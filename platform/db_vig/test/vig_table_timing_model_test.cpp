// The interconnect delay table: look-up order, the shipped tables and
// faulty tables.
#include "db_vig/vig_table_timing_model.h"

#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_part_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An unknown name gives -1 instead of failing, so a misspelt name shows up only as an unexpected
// delay.
int vig_test_type(const char* name)
{
    const KRB_ATOM_TYPE_INFO* info = krb_find_atom_type_info(name);
    return info != nullptr ? static_cast<int>(info->type) : -1;
}

// Fills only the two fields the look-up reads. The returned bool can be ignored because
// get_ic_delay sets the delay to 0 before it does anything else.
int vig_test_delay(const VIG_TABLE_TIMING_MODEL& model, const char* source, DB_INPUT_PORT_TYPE port)
{
    VIG_IC_DELAY_ELEMENT element;
    element.src_atom_type = vig_test_type(source);
    element.dst_port_type = port;
    model.get_ic_delay(element, nullptr);
    return element.delay;
}

} // namespace

TEST(VigTableTimingModel, RowsAreChosenFromTheMostSpecificMatch)
{
    VIG_TABLE_TIMING_MODEL model;
    // The MIRADONTE table is there to be skipped; its default of 1 matches no expected value
    // below.
    ASSERT_TRUE(model.load_text(R"({"families": [
        {"family": "KORVEL", "default_ps": 300, "delays": [
            {"source": "lcell", "sink_port": "DB_DATA_A", "ps": 90},
            {"source": "lcell", "sink_port": "*", "ps": 140},
            {"source": "*", "sink_port": "DB_CLK", "ps": 5}]},
        {"family": "MIRADONTE", "default_ps": 1, "delays": []}]})",
                                "KORVEL", "table"));
    // An lcell driving DB_ENA has no row of its own and takes the lcell "*" row, 140. The ff on
    // DB_CLK falls through to the "*" source, 5. The ff on DB_DATA_A matches no row and gets the
    // default, 300.
    const struct {
        const char* source;
        DB_INPUT_PORT_TYPE port;
        int ps;
    } cases[] = {{"KORVEL_LCELL_COMB", DB_DATA_A, 90}, {"KORVEL_LCELL_COMB", DB_ENA, 140},
                 {"KORVEL_FF", DB_CLK, 5},             {"KORVEL_FF", DB_DATA_A, 300},
                 {"KORVEL_IO_IBUF", DB_DATA_IN, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(vig_test_delay(model, c.source, c.port), c.ps) << c.source << " " << c.port;
}

TEST(VigTableTimingModel, ShippedTablesAnswerForBothFamilies)
{
    DEV_PART_MANAGER::set_description_dir(DEV_PART_MANAGER::get_description_dir());
    VIG_TABLE_TIMING_MODEL korvel;
    ASSERT_TRUE(korvel.initialize(DEV_FAMILY_KORVEL, nullptr, false, false, false));
    // Checks only that the delay is above 0, so the shipped numbers can be changed without
    // touching the test.
    EXPECT_GT(vig_test_delay(korvel, "KORVEL_LCELL_COMB", DB_DATA_B), 0);
    VIG_TABLE_TIMING_MODEL miradonte;
    ASSERT_TRUE(miradonte.initialize(DEV_FAMILY_MIRADONTE, nullptr, false, false, false));
    EXPECT_GT(vig_test_delay(miradonte, "MIRADONTE_IO_IBUF", DB_DATA_A), 0);
}

TEST(VigTableTimingModel, FaultyTablesAreUserErrorsAndAnswerZero)
{
    const char* tables[] = {
        "{",                                                                          // no JSON
        R"({"families": [{"family": "KORVEL", "default_ps": -1, "delays": []}]})",    // negative
        R"({"families": [{"family": "KORVEL", "default_ps": 1, "delays": [
            {"source": "lcell", "sink_port": "DB_NO_SUCH", "ps": 1}]}]})",           // unknown port
        R"({"families": [{"family": "KORVEL", "default_ps": 1, "delays": [
            {"source": "lcell", "sink_port": "*", "ps": 1},
            {"source": "lcell", "sink_port": "*", "ps": 2}]}]})",                    // row twice
    };
    // The texts fail at different stages: JSON parsing, the range check, the port name look-up and
    // the check for a repeated row.
    for (const char* text : tables) {
        // A new capture and model for each text make the single message belong to that text alone.
        MSG_CAPTURE capture;
        VIG_TABLE_TIMING_MODEL model;
        EXPECT_FALSE(model.load_text(text, "KORVEL", "bad.vig.json")) << text;
        EXPECT_EQ(capture.messages.size(), 1u) << text;
        // In the last text a valid lcell row is read before the fault, and the answer must still
        // be 0: rows of a rejected table are not kept.
        EXPECT_EQ(vig_test_delay(model, "KORVEL_LCELL_COMB", DB_DATA_A), 0);
    }
    // A family without a table is no fault: the model answers 0.
    MSG_CAPTURE capture;
    VIG_TABLE_TIMING_MODEL model;
    // Both outcomes return false; only the absence of a message tells a missing family from a
    // faulty table.
    EXPECT_FALSE(model.load_text(R"({"families": []})", "KORVEL", "empty"));
    EXPECT_TRUE(capture.messages.empty());
}
