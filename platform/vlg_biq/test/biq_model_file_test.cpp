// Timing models read from a part's model file: the shipped file, faults
// named by line, and a faulty file that gives no model.
#include "vlg_biq/biq_model_file.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_part_manager.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Looks corners up by name, so the cases do not depend on the enum's numbers.
int corner(const char* name) { return dev_enum_table(DEV_ENUM_TIMING_MODEL).find(name); }

TEST(BiqModelFile, TheShippedModelIsReadOnFirstUse)
{
    // Empties the store, so the lookup below has to read the file even if another test has already
    // used the part.
    biq_reset_for_test();
    const BIQ_NODE* root = biq_find_model("KVS10", 0, corner("900MV_100C"), 0);
    ASSERT_NE(root, nullptr);
    // Compares addresses, not contents: grades 0 and 3 must lead to the same root object.
    EXPECT_EQ(biq_find_model("KVS10", 0, corner("900MV_100C"), 3), root) << "grades listed together share a tree";
    EXPECT_NE(biq_find_model("KVS10", 1, corner("900MV_0C"), 0), nullptr);
    EXPECT_EQ(biq_find_model("KVS10", 3, corner("900MV_0C"), 0), nullptr) << "a kind the file lacks";
    EXPECT_EQ(biq_find_model("KVS12", 0, corner("900MV_100C"), 0), nullptr) << "a part without a file";

    const BIQ_NODE* driver = root->get_node({8, 61, 58});
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->get_value(531), 40);
    // Queries buffer 531, index -1, point kind 603 and code 388, the fourth point of a series.
    EXPECT_EQ(driver->get_value(531, -1, BIQ_NODE::get_biq_point_enum_for_index(3), 388), 35);
    EXPECT_EQ(driver->get_value(527, 0, BIQ_NODE::get_biq_point_enum_for_index(9), 389), 900);
    EXPECT_EQ(driver->get_value(999), BIQ_ILLEGAL_VALUE);
    EXPECT_EQ(root->get_node({162, 96, 60})->get_value(531), 162);

    // A model dropped stays dropped until the store is reset.
    biq_install_model("KVS10", 0, corner("900MV_100C"), 0, nullptr);
    // The part is already marked as read, so this lookup does not bring the file's model back.
    // Only the entry for grade 0 was dropped.
    EXPECT_EQ(biq_find_model("KVS10", 0, corner("900MV_100C"), 0), nullptr);
    biq_reset_for_test();
    EXPECT_NE(biq_find_model("KVS10", 0, corner("900MV_100C"), 0), nullptr);
}

std::string model_file(const std::string& model)
{
    return "{\"format\": 1, \"part\": \"P\", \"models\": [\n" + model + "\n]}";
}

std::string model(const std::string& nodes, const std::string& head = "\"kind\": \"slow\", \"corner\": \"900MV_100C\"")
{
    return "{" + head + ", \"speed_grades\": [0],\n \"nodes\": [\n" + nodes + "\n]}";
}

TEST(BiqModelFile, FaultsNameTheirLine)
{
    const std::string deep = "{\"path\": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}";
    const struct {
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {model_file(model("{\"path\": [8]},\n" + deep)), 5, "at most 16 kinds"},
        {model_file(model("{\"path\": [8], \"values\": [{\"code\": 1, \"value\": 2147483648}]}")), 4, "outside"},
        {model_file(model("{\"path\": [-1]}")), 4, "outside"},
        {model_file(model("{\"path\": [8]},\n{\"path\": [8]}")), 5, "appears twice"},
        {model_file(model("{\"path\": [8], \"values\": [{\"code\": 1, \"value\": 2}, {\"code\": 1, \"value\": 3}]}")), 4,
         "appears twice"},
        {model_file(model("{\"path\": [8], \"series\": [{\"buffer\": 1, \"index\": 0, \"code\": 2, "
                          "\"points\": [0,1,2,3,4,5,6,7,8,9,10]}]}")),
         4, "1 to 10 points"},
        {model_file(model("", "\"kind\": \"slowest\", \"corner\": \"900MV_100C\"")), 2, "none of slow"},
        {model_file(model("", "\"kind\": \"slow\", \"corner\": \"hot\"")), 2, "no timing corner"},
        {model_file(model("") + ",\n" + model("")), 6, "appears twice"},
        {model_file(model("{\"path\": [8], \"valeus\": []}")), 4, "valeus"},
    };
    for (const auto& c : cases) {
        try {
            biq_read_model_file(DEV_JSON_DOCUMENT::parse_text(c.text, "p.biq.json"));
            // Reached only when the reader throws nothing for the faulty text.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DEV_DESCRIPTION_ERROR& fault) {
            EXPECT_EQ(fault.line(), c.line) << c.text;
            // Looks for a fragment, so the rest of the message may be reworded without breaking
            // the case.
            EXPECT_NE(fault.reason().find(c.reason), std::string::npos) << fault.reason();
        }
    }
}

TEST(BiqModelFile, AFaultyFileIsTheUsersErrorAndGivesNoModel)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("biq_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the lookup. The fault is a number where "values" needs an array.
    std::ofstream(dir / "P.biq.json") << model_file(model("{\"path\": [8], \"values\": 7}"));
    // The description folder is a setting shared with the other tests, so the old one is kept to
    // be put back at the end.
    const std::string shipped = DEV_PART_MANAGER::get_description_dir();
    DEV_PART_MANAGER::set_description_dir(dir.string());
    biq_reset_for_test();
    {
        MSG_CAPTURE capture;
        // EXPECT rather than ASSERT lets the test go on after a failure, so the folder is still
        // restored below.
        EXPECT_EQ(biq_find_model("P", 0, corner("900MV_100C"), 0), nullptr);
        EXPECT_TRUE(capture.has_message(DEV_MSG_DESCRIPTION_ERROR_AT_LINE));
        // Drops the first lookup's message, so the check below sees only what the second one
        // posts.
        capture.messages.clear();
        EXPECT_EQ(biq_find_model("P", 0, corner("900MV_100C"), 0), nullptr);
        EXPECT_TRUE(capture.messages.empty()) << "the file is read once";
    }
    DEV_PART_MANAGER::set_description_dir(shipped);
    // Forgets what was read from the temporary folder, so later tests load from the restored one.
    biq_reset_for_test();
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// The scale parameters the routing-delay annotation reads from both example
// parts' models; a parameter a model lacks answers negative.
TEST(BiqModelFile, ScaleParametersOfBothPartsAbsentOnesNegative)
{
    struct CASE {
        const char* part;
        const char* corner;
        int parameter;
        double value; // negative: absent
    };
    const CASE cases[] = {
        {"KVS10", "900MV_100C", 844, 0.92}, {"KVS10", "900MV_100C", 1071, 1.03}, {"KVS10", "900MV_100C", 1085, 12.0},
        {"KVS10", "900MV_100C", 1099, 1.03}, {"KVS10", "900MV_100C", 1191, -1.0}, {"KVS10", "900MV_100C", 1187, -1.0},
        {"MDS20", "850MV_100C", 844, 0.9},   {"MDS20", "850MV_100C", 1071, 1.0},  {"MDS20", "850MV_100C", 1076, -1.0},
    };
    for (const CASE& c : cases) {
        const BIQ_NODE* root = biq_find_model(c.part, 0, corner(c.corner), 0);
        ASSERT_NE(root, nullptr) << c.part;
        if (c.value < 0) {
            // Tests the sign only, since a negative result is what marks a parameter as absent.
            EXPECT_LT(root->get_parameter(c.parameter), 0.0) << c.part << " " << c.parameter;
        } else {
            // Allows for rounding, because the value is an integer multiplied by 1e-6 and need not
            // equal the decimal literal bit for bit.
            EXPECT_DOUBLE_EQ(root->get_parameter(c.parameter), c.value) << c.part << " " << c.parameter;
        }
    }
    // A bare root has no parameter category node, a different path from a category that lacks the
    // code.
    EXPECT_LT(BIQ_NODE(0).get_parameter(844), 0.0) << "a model without parameters";
}

} // namespace
