/*
 * Posts the messages built by the DAX factories into a capture and compares what arrives with a
 * table of id, severity and text. Suppression is held in the default message index, which outlives
 * a test, so the second test puts back each flag it sets.
 */
#include "vrl/dax/dax_msg.h"

#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(DaxMessages, FactoriesBuildTheirMessages)
{
    // Each row holds a callable instead of a finished message, so that the message is built in the
    // loop, after its capture exists.
    struct CASE {
        std::function<MSG_POST*()> make;
        int id;
        char severity;
        const char* text;
    } cases[] = {
        {[] { return dax_msg_no_dmf_file(); }, 18293, 'E',
         "This speed grade (or min_timing) is not available in the current device."},
        {[] { return dax_msg_output_pin_load_assingments_will_be_ignored_on_pin("top|out_pad"); }, 11896, 'I',
         "Ignored \"Output Pin Load\" capacitance assignment on \"top|out_pad\".  Assignment is obsolete."},
        {[] { return dax_msg_crossing_io_dr(); }, 16310, 'I', "IO clock crossed the data register."},
        {[] { return dax_msg_preliminary_timing(""); }, 18291, 'W', "Timing characteristics of device  are preliminary"},
        {[] { return dax_msg_estimated_timing("MDS20%1!s!"); }, 18292, 'W',
         "Advance timing characteristics for device MDS20%1!s!. Delays will change in future releases."},
    };
    for (const CASE& c : cases) {
        // A new capture per row keeps the count of one from including earlier messages.
        MSG_CAPTURE capture;
        std::unique_ptr<MSG_POST> msg(c.make());
        msg->post();
        ASSERT_EQ(capture.messages.size(), 1u) << c.id;
        EXPECT_EQ(capture.messages[0].id, c.id);
        EXPECT_EQ(capture.messages[0].severity, c.severity);
        EXPECT_EQ(capture.messages[0].text, c.text);
    }
}

TEST(DaxMessages, SuppressedIdsGiveTheDoNothingVariantButErrorsStay)
{
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    for (unsigned id : {16310u, 18293u}) index->set_suppressed(id, true);
    MSG_CAPTURE capture;
    std::unique_ptr<MSG_POST>(dax_msg_crossing_io_dr())->post();
    std::unique_ptr<MSG_POST>(dax_msg_no_dmf_file())->post();
    // The flags go back before the ASSERT below, which would leave the test at once and keep both
    // ids suppressed for later tests.
    for (unsigned id : {16310u, 18293u}) index->set_suppressed(id, false);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, 18293);

    MSG_POST_TYPE type;
    for (unsigned id : {11894u, 16042u, 18291u, 19170u}) EXPECT_TRUE(index->get_registered_type(id, type)) << id;
    EXPECT_EQ(index->get_registered_count("DAX"), 20);
}
