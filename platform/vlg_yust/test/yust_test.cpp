// The current device and its loaded timing models.
#include "vlg_yust/yust_utility.h"

#include "vlg_dev/dev_part_manager.h"

#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "h/veltrim_source_dir.h"
#include "h/veltrim_temp_folder.h"

namespace {

// Built when the test program starts, before a fixture runs; both the catalog directory and the
// copied description in the first test come from it.
const std::string s_data = veltrim_source_dir() + "/platform/data/devices";

} // namespace

// The current device is one static state for the whole process, so a device left by one test would
// be seen by the next. The fixture therefore clears it on both sides of each test.
class YustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalog directory is set first, since the tests look their parts up by name.
        DEV_PART_MANAGER::set_description_dir(s_data);
        YUST_UTILITY::reset_for_test();
    }
    void TearDown() override { YUST_UTILITY::reset_for_test(); }
    static DEV_PART_ENUM part(const char* name) { return DEV_PART_MANAGER().find_part(name); }
};

namespace {

TEST_F(YustTest, CurrentDeviceByPartFamilyAndFile)
{
    EXPECT_EQ(YUST_UTILITY::get_current_device(), nullptr);
    ASSERT_TRUE(YUST_UTILITY::create_device(part("KVS10")));
    DEV_DEVICE* kvs = YUST_UTILITY::get_current_device();
    ASSERT_NE(kvs, nullptr);
    EXPECT_EQ(kvs->get_part_name(), "KVS10");
    const unsigned long long first = YUST_UTILITY::get_device_generation();
    // Asking for the current part again returns early: same object, same generation, so caches of
    // pointers into the device stay good.
    EXPECT_TRUE(YUST_UTILITY::create_device(part("KVS10")));
    EXPECT_EQ(YUST_UTILITY::get_current_device(), kvs); // already current: kept
    EXPECT_EQ(YUST_UTILITY::get_device_generation(), first);

    // Another device, and the first part again (which may land where the
    // first device was): each a new generation.
    ASSERT_TRUE(YUST_UTILITY::create_typical_device(DEV_FAMILY_MIRADONTE));
    const unsigned long long second = YUST_UTILITY::get_device_generation();
    EXPECT_NE(second, first);
    ASSERT_TRUE(YUST_UTILITY::create_device(part("KVS10")));
    // Compared with both earlier numbers, because the pointer alone could repeat when the
    // allocator reuses an address.
    EXPECT_NE(YUST_UTILITY::get_device_generation(), first);
    EXPECT_NE(YUST_UTILITY::get_device_generation(), second);
    ASSERT_TRUE(YUST_UTILITY::create_typical_device(DEV_FAMILY_MIRADONTE));
    EXPECT_EQ(YUST_UTILITY::get_current_device()->get_part_name(), "MDS20");
    // A family without a part to create fails before anything is installed, so the MDS20 from the
    // step before stays current.
    EXPECT_FALSE(YUST_UTILITY::create_typical_device(DEV_FAMILY_LORMA));
    EXPECT_EQ(YUST_UTILITY::get_current_device()->get_part_name(), "MDS20");

    // A description from elsewhere joins the catalog and becomes current.
    const VELTRIM_TEMP_FOLDER folder("yust_test_parts");
    const std::filesystem::path& dir = folder.path();
    std::ifstream in(s_data + "/KVS10.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The quotes are part of the match, so a longer name such as KVS10P is not hit; the 7
    // characters are the five of the name and two quotes. If the text were absent, find would give
    // npos and replace would throw.
    text.replace(text.find("\"KVS10\""), 7, "\"KVS11\"");
    text.replace(text.find("4510"), 4, "4511");
    std::string path = (dir / "mine.json").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path) << text;
    ASSERT_TRUE(YUST_UTILITY::create_device_from_file(path));
    EXPECT_EQ(YUST_UTILITY::get_current_device()->get_part_name(), "KVS11");
    EXPECT_EQ(DEV_PART_MANAGER().get_part_names_text(), "KVS10, KVS10P, KVS11, KVS12, KVS160, MDS20, MDS200, MDS24");

    YUST_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(YUST_UTILITY::get_current_device(), nullptr);
}

TEST_F(YustTest, FailedCreationKeepsTheCurrentDevice)
{
    ASSERT_TRUE(YUST_UTILITY::create_device(part("MDS20")));
    DEV_DEVICE* before = YUST_UTILITY::get_current_device();
    MSG_CAPTURE capture;
    // No catalog entry has the number 1234, so the record lookup fails and the message shows the
    // bare number.
    EXPECT_FALSE(YUST_UTILITY::create_device(static_cast<DEV_PART_ENUM>(1234)));
    EXPECT_FALSE(YUST_UTILITY::create_device_from_file("/nonexistent/part.json"));
    EXPECT_EQ(YUST_UTILITY::get_current_device(), before);
    // An ASSERT, since the next lines index the two messages and must not run with fewer.
    ASSERT_EQ(capture.messages.size(), 2u);
    // The list has no KVS11, so a part registered by another test must not carry over into this
    // one.
    EXPECT_EQ(capture.messages[0].text, "Can't find part 1234; known parts: KVS10, KVS10P, KVS12, KVS160, MDS20, MDS200, MDS24");
    EXPECT_EQ(capture.messages[1].text, "Can't read device description /nonexistent/part.json: the file cannot be opened");
}

TEST_F(YustTest, LoadedTimingModelsAndSpeedGrades)
{
    for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(kind), DEV_TIMING_MODEL_INVALID);
    ASSERT_TRUE(YUST_UTILITY::create_device(part("KVS10")));
    // Kinds 0 to 3 show the defaults of KVS10, which has no typical corner; -1 and 4 lie just
    // outside the range and must give INVALID rather than read past the array.
    struct CASE {
        int kind;
        DEV_TIMING_MODEL_ENUM model;
    } cases[] = {{0, DEV_TIMING_MODEL_900MV_100C}, {1, DEV_TIMING_MODEL_900MV_0C},
                 {2, DEV_TIMING_MODEL_900MV_0C},   {3, DEV_TIMING_MODEL_INVALID},
                 {-1, DEV_TIMING_MODEL_INVALID},        {4, DEV_TIMING_MODEL_INVALID}};
    for (const CASE& c : cases) EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(c.kind), c.model) << c.kind;
    EXPECT_EQ(YUST_UTILITY::get_speed_enum_for_model(0), DEV_SPEED_2);
    EXPECT_EQ(YUST_UTILITY::get_grade_revision_enum_for_model(1), DEV_GRADE_REVISION_GENERIC);

    // Another corner and speed grade for the slow kind; only what the part offers.
    EXPECT_TRUE(YUST_UTILITY::load_timing_info_for_model(0, DEV_TIMING_MODEL_900MV_0C, DEV_SPEED_3));
    EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(0), DEV_TIMING_MODEL_900MV_0C);
    EXPECT_EQ(YUST_UTILITY::get_speed_enum_for_model(0), DEV_SPEED_3);
    // Each kind has its own speed grade: kind 0 moved to 3 while kind 1 keeps the part's 2.
    EXPECT_EQ(YUST_UTILITY::get_speed_enum_for_model(1), DEV_SPEED_2);
    // One bad argument at a time: first a corner the part lacks with a good speed grade, then a
    // good corner with a missing speed grade. Neither may change what is loaded.
    EXPECT_FALSE(YUST_UTILITY::load_timing_info_for_model(0, DEV_TIMING_MODEL_850MV_0C, DEV_SPEED_3));
    EXPECT_FALSE(YUST_UTILITY::load_timing_info_for_model(0, DEV_TIMING_MODEL_900MV_100C, DEV_SPEED_5));
    EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(0), DEV_TIMING_MODEL_900MV_0C);
    EXPECT_TRUE(YUST_UTILITY::set_loaded_timing_model_enum(1, DEV_TIMING_MODEL_900MV_100C));
    EXPECT_FALSE(YUST_UTILITY::set_loaded_timing_model_enum(1, DEV_TIMING_MODEL_900MV_25C));
    EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(1), DEV_TIMING_MODEL_900MV_100C);

    // A new device starts from its own defaults.
    ASSERT_TRUE(YUST_UTILITY::create_device(part("MDS20")));
    // Corners and speed grades chosen for the previous device are overwritten on installation, so
    // nothing of KVS10 remains.
    EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(0), DEV_TIMING_MODEL_850MV_100C);
    EXPECT_EQ(YUST_UTILITY::get_loaded_timing_model_enum(3), DEV_TIMING_MODEL_900MV_25C);
    EXPECT_EQ(YUST_UTILITY::get_speed_enum_for_model(0), DEV_SPEED_1);
}

} // namespace
