/*
 * Checks that an internal error carries its four parts to the catcher, and that a debug line
 * reaches a capturing sink formatted.
 */
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

TEST(MsgInternalError, ThrowsWithItsParts)
{
    try {
        MSG_INTERNAL_ERROR::report("m_env != NULL", "GANDE", "fitter/gande/gande_env", 42);
        FAIL() << "report returned";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "m_env != NULL");
        EXPECT_EQ(e.module(), "GANDE");
        EXPECT_EQ(e.source(), "fitter/gande/gande_env");
        EXPECT_EQ(e.line(), 42);
    }
}

TEST(MsgDebug, CaptureSeesFormattedLines)
{
    MSG_CAPTURE capture;
    msg_local_debug("PAK", 2, "pins %d of %s\n", 3, "bank");
    ASSERT_EQ(capture.debug_lines.size(), 1u);
    // The capture puts the module name in front, and the newline that ends the format is gone.
    EXPECT_EQ(capture.debug_lines[0], "PAK: pins 3 of bank");
}
