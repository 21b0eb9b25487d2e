#include "gou_test_support.h"

#include "kfm_msg/msg.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_part_record.h"
#include "vlg_molp/molp_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

class GouCache : public ::testing::Test {
protected:
    void SetUp() override { GOU_TIMING_MODEL::reset_for_test(); }
    void TearDown() override
    {
        GOU_TIMING_MODEL::reset_for_test();
        MOLP_DIE_INFO::reset_for_test();
    }
};

namespace {

TEST_F(GouCache, CornersAreFoundByKindAndTimingModel)
{
    struct CASE {
        int kind, timing_model;
        bool real, fully_sampled;
        const char* corner;
    };
    const CASE cases[] = {{0, 1, true, true, "SLOW_100C"},   {0, 2, true, true, "SLOW_M40C"},
                          {1, 4, true, false, "FAST_100C"},  {1, 3, true, true, "FAST_M40C"},
                          {0, 3, false, true, "SLOW_100C"},  {1, 99, false, true, "FAST_M40C"}};
    for (const CASE& c : cases) {
        bool real = !c.real;
        bool fully = !c.fully_sampled;
        const auto model = GOU_TIMING_MODEL::get_timing_model("KVS10", c.kind, c.timing_model, &real, &fully, false, false);
        ASSERT_NE(model, nullptr) << c.corner;
        EXPECT_EQ(model->get_corner().name, c.corner);
        EXPECT_EQ(real, c.real) << c.corner;
        EXPECT_EQ(fully, c.fully_sampled) << c.corner;
    }
    // The fast corner scales the same data.
    const auto slow = GOU_TIMING_MODEL::get_timing_model("KVS10", 0, 1, nullptr, nullptr, false, false);
    const auto fast = GOU_TIMING_MODEL::get_timing_model("KVS10", 1, 3, nullptr, nullptr, false, false);
    EXPECT_NEAR(fast->get_element_delay(271).get_max_rise(), slow->get_element_delay(271).get_max_rise() * 0.55f, 1e-15);
}

TEST_F(GouCache, ModelsAreSharedKeptOrReleasedAndReloaded)
{
    auto first = GOU_TIMING_MODEL::get_timing_model("KVS10", 0, 1, nullptr, nullptr, false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GOU_TIMING_MODEL::get_timing_model("KVS10", 0, 1, nullptr, nullptr, false, false), first);
    const auto reloaded = GOU_TIMING_MODEL::get_timing_model("KVS10", 0, 1, nullptr, nullptr, false, true);
    EXPECT_NE(reloaded, first);

    std::weak_ptr<const GOU_TIMING_MODEL> unkept = GOU_TIMING_MODEL::get_timing_model("MDS20", 0, 7, nullptr, nullptr, false, false);
    EXPECT_TRUE(unkept.expired()) << "nobody holds a model loaded without keep_loaded";
    std::weak_ptr<const GOU_TIMING_MODEL> kept = GOU_TIMING_MODEL::get_timing_model("MDS20", 1, 8, nullptr, nullptr, true, false);
    EXPECT_FALSE(kept.expired());

    // A background load is found by the next request.
    GOU_TIMING_MODEL::get_timing_model_async("KVS10", 1, 3, false);
    bool real = false;
    auto fast = GOU_TIMING_MODEL::get_timing_model("KVS10", 1, 3, &real, nullptr, false, false);
    ASSERT_NE(fast, nullptr);
    EXPECT_TRUE(real);
    std::weak_ptr<const GOU_TIMING_MODEL> handed = fast;
    fast.reset();
    EXPECT_TRUE(handed.expired()) << "an unkept background model is released once it was taken";
}

// Callers holding a device of the device library ask by its device number.
TEST_F(GouCache, DevicesOfTheDeviceLibraryFindTheirPartsModel)
{
    const DEV_PART_MANAGER parts;
    const DEV_DEVICE_ENUM device = parts.get_device_of(parts.find_part("MDS20"));
    ASSERT_NE(device, DEV_DEVICE_INVALID);
    bool real = false;
    const auto model = GOU_TIMING_MODEL::get_timing_model(device, 1, 8, &real, nullptr, false, false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->get_part_name(), "MDS20");
    EXPECT_TRUE(real);
    EXPECT_EQ(GOU_TIMING_MODEL::get_timing_model("MDS20", 1, 8, nullptr, nullptr, false, false), model);
    EXPECT_THROW(GOU_TIMING_MODEL::get_timing_model(987654, 0, 1, nullptr, nullptr, false, false),
                 MSG_INTERNAL_ERROR_EXCEPTION);
}

// Each timing model a part offers has a corner of its own in the part's
// delay data: analysed fast for the part's default fast model, else slow.
TEST_F(GouCache, EveryTimingModelOfAPartHasItsOwnCorner)
{
    const DEV_PART_MANAGER parts;
    for (const char* part : {"KVS10", "MDS20"}) {
        const DEV_PART_RECORD* record = parts.get_part_record(parts.find_part(part));
        ASSERT_NE(record, nullptr) << part;
        ASSERT_FALSE(record->timing.timing_models.empty()) << part;
        for (const DEV_TIMING_MODEL_ENUM timing_model : record->timing.timing_models) {
            const int kind = timing_model == record->timing.default_fast ? 1 : 0;
            bool real = false;
            const auto model = GOU_TIMING_MODEL::get_timing_model(part, kind, timing_model, &real, nullptr, false, false);
            ASSERT_NE(model, nullptr) << part << " " << timing_model;
            EXPECT_TRUE(real) << part << " " << timing_model;
            EXPECT_EQ(model->get_corner().timing_model, timing_model) << part;
            EXPECT_EQ(model->get_corner().kind, kind) << part << " " << timing_model;
        }
    }
}

TEST_F(GouCache, BrokenDelayDataIsAUserErrorWithFileAndLine)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_ROUTE, ""));
    std::ifstream in(molp_description_path("KVS10", ".gou.json"));
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replace = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto line_of = [&good](const std::string& fragment) {
        return 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(good.find(fragment)), '\n'));
    };
    struct CASE {
        std::string text;
        int kind;
        int line;
        std::string reason;
    };
    const CASE cases[] = {
        {replace("[182, 176, 121, 117]", "[100, 176, 121, 117]"), 0, line_of("[182, 176, 121, 117]"), "below its minimum"},
        {replace("[182, 176, 121, 117]", "[182, 176, 121]"), 0, line_of("[182, 176, 121, 117]"), "four delays"},
        {replace("\"part\": \"KVS10\"", "\"part\": \"MDS20\""), 0, line_of("\"part\""), "MDS20"},
        {replace("\"kind\": 1, \"name\": \"FAST_M40C\"", "\"kind\": 0, \"name\": \"FAST_M40C\"")
             .replace(good.find("\"kind\": 1, \"name\": \"FAST_100C\""), 9, "\"kind\": 0"),
         1, line_of("\"corners\""), "no corner of kind 1"},
        {replace("{\"kind\": 64,", "{\"kind\": 64 "), 0, line_of("{\"kind\": 64,"), "syntax error"},
        {replace("\"name\": \"FAST_M40C\", \"scale\": 0.55", "\"name\": \"FAST_M40C\", \"scale\": 0.55, \"value_scales\": [1, 1, 1]"),
         1, line_of("\"name\": \"FAST_M40C\""), "four value scales"},
        {replace("\"name\": \"FAST_M40C\", \"scale\": 0.55", "\"name\": \"FAST_M40C\", \"scale\": 0.55, \"value_scales\": [1, 0, 1, 1]"),
         1, line_of("\"name\": \"FAST_M40C\""), "above 0 and at most 100"},
    };
    const std::string file = (std::filesystem::temp_directory_path() / ("gou_test_" + std::to_string(::getpid()) + ".json")).string();
    for (const CASE& c : cases) {
        std::ofstream(file) << c.text;
        MSG_CAPTURE capture;
        EXPECT_EQ(GOU_TIMING_MODEL::load(file, &die, c.kind, 1, nullptr, nullptr), nullptr) << c.reason;
        ASSERT_EQ(capture.messages.size(), 1u) << c.reason;
        EXPECT_EQ(capture.messages[0].id, static_cast<int>(MOLP_MSG_BAD_DESCRIPTION));
        EXPECT_NE(capture.messages[0].text.find(file + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << capture.messages[0].text;
        EXPECT_NE(capture.messages[0].text.find(c.reason), std::string::npos) << capture.messages[0].text;
    }
    std::filesystem::remove(file);

    MSG_CAPTURE capture;
    EXPECT_EQ(GOU_TIMING_MODEL::get_timing_model("NO_SUCH_PART", 0, 1, nullptr, nullptr, false, false), nullptr);
    EXPECT_TRUE(capture.has_message(MOLP_MSG_DESCRIPTION_UNREADABLE));
}

} // namespace
