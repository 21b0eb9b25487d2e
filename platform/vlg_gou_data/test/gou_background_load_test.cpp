#include "gou_test_support.h"

#include "kfm_msg/msg.h"
#include "vlg_molp/molp_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct REQUEST {
    const char* part;
    int kind, timing_model;
    bool keep_loaded;
};

// Loads started in a row, some kept and some not, one of them failing at
// once; the last one is then asked for, which waits for it.
const std::vector<REQUEST> BACKGROUND_LOADS = {
    {"NO_SUCH_PART", 0, 1, false}, {"KVS10", 0, 1, true}, {"KVS10", 1, 3, false},
    {"MDS20", 0, 7, false},        {"MDS20", 1, 8, true},
};

void start_background_loads()
{
    for (const REQUEST& r : BACKGROUND_LOADS) {
        GOU_TIMING_MODEL::get_timing_model_async(r.part, r.kind, r.timing_model, r.keep_loaded);
    }
}

// The process ends with background loads finished but never collected, or
// still running; either way it ends normally.
TEST(GouBackgroundLoad, TheProcessEndsCleanlyWithLoadsNobodyCollected)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start_background_loads();
            const REQUEST& last = BACKGROUND_LOADS.back();
            bool real = false;
            const auto model =
                GOU_TIMING_MODEL::get_timing_model(last.part, last.kind, last.timing_model, &real, nullptr, false, false);
            std::exit(model != nullptr && real ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            start_background_loads();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

class GouBackgroundCollect : public ::testing::Test {
protected:
    void SetUp() override { GOU_TIMING_MODEL::reset_for_test(); }
    void TearDown() override
    {
        GOU_TIMING_MODEL::reset_for_test();
        MOLP_DIE_INFO::reset_for_test();
    }
};

namespace {

TEST_F(GouBackgroundCollect, LaterRequestsGetTheBackgroundResults)
{
    MSG_CAPTURE capture;
    start_background_loads();
    for (const REQUEST& r : BACKGROUND_LOADS) {
        SCOPED_TRACE(std::string(r.part) + " " + std::to_string(r.kind) + " " + std::to_string(r.timing_model));
        bool real = false;
        std::weak_ptr<const GOU_TIMING_MODEL> taken =
            GOU_TIMING_MODEL::get_timing_model(r.part, r.kind, r.timing_model, &real, nullptr, false, false);
        if (std::string(r.part) == "NO_SUCH_PART") {
            EXPECT_TRUE(taken.expired());
            continue;
        }
        EXPECT_TRUE(real);
        EXPECT_EQ(taken.expired(), !r.keep_loaded) << "kept models outlive their first user";
        if (r.keep_loaded) {
            // Starting a kept model's load again finds it and loads nothing.
            GOU_TIMING_MODEL::get_timing_model_async(r.part, r.kind, r.timing_model, true);
            EXPECT_EQ(GOU_TIMING_MODEL::get_timing_model(r.part, r.kind, r.timing_model, nullptr, nullptr, false, false),
                      taken.lock());
        }
    }
    // The failed load said why once; its requester got its null without
    // loading again.
    int unreadable = 0;
    for (const MSG_RECORD& m : capture.messages) unreadable += m.id == static_cast<int>(MOLP_MSG_DESCRIPTION_UNREADABLE);
    EXPECT_EQ(unreadable, 1);
}

} // namespace
