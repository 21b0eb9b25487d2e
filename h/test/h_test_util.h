#pragma once
// Runs BODY and checks that it stops with the internal error CONDITION from
// SOURCE, reported under the module token of this test (built as the timing
// library).
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <string>

template <typename BODY>
void expect_internal_error(BODY&& body, const std::string& condition, const std::string& source)
{
    try {
        body();
        ADD_FAILURE() << "no internal error; expected \"" << condition << "\"";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), condition);
        EXPECT_EQ(e.source(), source);
        EXPECT_EQ(e.module(), "DAX");
    }
}
