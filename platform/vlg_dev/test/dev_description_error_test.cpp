// Broken descriptions: one user error naming the file, the line and the
// fault; nothing is loaded, and the catalog keeps the sound parts.
#include "dev_test_support.h"

#include "vlg_dev/dev_description_reader.h"

#include <algorithm>

namespace {

// Feeds damaged device descriptions to the reader and the part manager and checks the message that
// comes back. Two tests write scratch files and read them straight through DEV_DESCRIPTION_READER,
// which must return null and raise one message. The other two point DEV_PART_MANAGER at a scratch
// folder and check what still loads and what the catalog lists. A MSG_CAPTURE has to be alive
// before the call under test, since the counts and texts are read from it afterwards.
std::string shipped_text(const std::string& part)
{
    // A file that cannot be opened gives an empty string here, which the callers notice when their
    // search for a fragment finds nothing.
    std::ifstream in(dev_test_data_dir() + "/" + part + ".json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the newlines before the offset and adds one, so an offset on the first line gives 1 and
// one after two newlines gives 3. The offset must lie within the text; callers assert that their
// search succeeded first.
int line_of(const std::string& text, size_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

using DescriptionErrorTest = DEV_TEST;

TEST_F(DescriptionErrorTest, MalformedPartFileNamesFileLineAndReason)
{
    struct CASE {
        const char* from;
        const char* to;
        // Only the dropped comma needs a shift of 1: the parser notices it at the next token,
        // which stands on the following line.
        int line_shift; // the fault is reported this many lines after the change
        const char* reason;
    } cases[] = {
        {"\"enum\": 4510,", "\"enum\": 4510", 1, "syntax error"},
        {"\"x\": 0, \"y\": 0", "\"x\": \"0\", \"y\": 0", 0, "must be a whole number, not a text"},
        {"\"standard\": \"LVCMOS_1_5V\"", "\"standard\": \"LVCMOS_9V\"", 0, "names no known value: \"LVCMOS_9V\""},
        {"\"side\": \"left\"", "\"sid\": \"left\"", 0, "unknown member \"sid\""},
        {"\"name\": \"IO_2A_1\"", "\"name\": \"IO_2A_0\"", 0, "pad IO_2A_0 is described twice"},
        {"\"pads\": [\"IO_2A_0\"]", "\"pads\": [\"IO_9Z_0\"]", 0, "no pad is named IO_9Z_0"},
        {"\"LVDS_POSITIVE\": true", "\"LVDS_POSITIVEE\": true", 0, "unknown bool item \"LVDS_POSITIVEE\""},
        {"\"default_fast\": \"900MV_0C\"", "\"default_fast\": \"850MV_0C\"", 0,
         "names a timing model that /timing/models does not list"},
        {"\"vccio\": [\"1_2V\", \"1_5V\", \"1_8V\"]", "\"vccio\": []", 0, "bank 2A must list a VCCIO level"},
        {"\"x\": 0, \"y\": 0", "\"x\": -1, \"y\": 0", 0, "is -1, outside 0 .. 2147483647"},
        // Power pins and voltages name banks the part has.
        {"\"banks\": [\"2B\"]", "\"banks\": [\"9Z\"]", 0, "pin J2 names bank 9Z, which the part lacks"},
        {"\"IO_BANK_IDS\": [0]", "\"IO_BANK_IDS\": [0, 7]", 0, "pin H4 names bank 7, which the part lacks"},
        {"\"banks\": [\"2B\"]", "\"banks\": [\"2B\", \"2B\"]", 0, "pin J2 names bank 2B twice"},
        {"\"bank\": \"3B\", \"mv\"", "\"bank\": \"3D\", \"mv\"", 0, "no bank is named 3D"},
        {"\"supply\": 7, \"region\": \"CORE\"", "\"supply\": 6, \"region\": \"CORE\"", 0,
         "this voltage is given twice"},
        {"\"parts\": [\"KVS10\", \"KVS12\"]", "\"parts\": [\"KVS10\", \"KVS10\"]", 0, "part KVS10 is listed twice"},
    };
    DEV_TEST_FOLDER folder;
    for (const CASE& c : cases) {
        // The text is read afresh for each case, so one edit does not carry over into the next.
        std::string text = shipped_text("KVS10");
        // This takes the first match, so for a fragment that occurs more than once the first
        // occurrence is the one changed and the one whose line is expected.
        size_t at = text.find(c.from);
        // Stops if the shipped description no longer holds the fragment; replace() would throw on
        // npos.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        std::string path = folder.write("KVS10.json", text);

        // A new capture per case keeps the count below to the messages of this one read.
        MSG_CAPTURE capture;
        EXPECT_EQ(DEV_DESCRIPTION_READER::read_file(path), nullptr) << c.to;
        ASSERT_EQ(capture.messages.size(), 1u) << c.to;
        EXPECT_EQ(capture.messages[0].severity, 'E');
        std::string expected = "Can't read device description " + path + ", line " +
                               std::to_string(line_of(text, at) + c.line_shift) + ": ";
        EXPECT_NE(capture.messages[0].text.find(expected), std::string::npos)
            << c.to << "\n  got: " << capture.messages[0].text << "\n  expected: " << expected;
        EXPECT_NE(capture.messages[0].text.find(c.reason), std::string::npos) << capture.messages[0].text;
    }
}

TEST_F(DescriptionErrorTest, MissingMembersAndUnreadableFiles)
{
    DEV_TEST_FOLDER folder;
    struct CASE {
        std::string text;
        std::string fragment;
    } cases[] = {
        {"", ", line 1: syntax error"},
        {"{\n  \"device\": {\"name\": \"X\", \"enum\": 1}\n}", ", line 1: member /part is missing"},
        {"[1, 2]", ", line 1: member / must be an object, not a list"},
        {"{\"part\": {\"name\": \"A-B\", \"enum\": 3}}", "must be a name of letters, digits and underscores"},
    };
    for (const CASE& c : cases) {
        std::string path = folder.write("X.json", c.text);
        MSG_CAPTURE capture;
        EXPECT_EQ(DEV_DESCRIPTION_READER::read_file(path), nullptr) << c.text;
        ASSERT_EQ(capture.messages.size(), 1u) << c.text;
        EXPECT_NE(capture.messages[0].text.find(c.fragment), std::string::npos) << capture.messages[0].text;
    }
    MSG_CAPTURE capture;
    // Nothing was written under this name. With no text there is no line to name, so the whole
    // message is compared and has no line part.
    EXPECT_EQ(DEV_DESCRIPTION_READER::read_file(folder.path() + "/none.json"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text,
              "Can't read device description " + folder.path() + "/none.json: the file cannot be opened");
}

TEST_F(DescriptionErrorTest, MigrationToAnUnknownPartLoadsNothing)
{
    DEV_TEST_FOLDER folder;
    folder.copy_shipped("families.json");
    std::string text = shipped_text("KVS10");
    // The closing bracket in the search picks the entry that ends a list. The 7 characters
    // replaced below are the name with its two quotes, so the bracket stays.
    size_t at = text.find("\"KVS12\"]");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "\"KVS13\"");
    std::string path = folder.write("KVS10.json", text);
    DEV_PART_MANAGER::set_description_dir(folder.path());
    DEV_PART_MANAGER parts;

    // The capture starts after the manager is built, so the one message must come from finding or
    // loading the part.
    MSG_CAPTURE capture;
    EXPECT_EQ(parts.load_device(parts.find_part("KVS10")), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Can't read device description " + path + ", line " +
                                            std::to_string(line_of(text, at)) +
                                            ": the package migrates to part KVS13, which no description defines");
}

TEST_F(DescriptionErrorTest, CatalogSkipsBrokenAndClashingDescriptions)
{
    DEV_TEST_FOLDER folder;
    folder.copy_shipped("KVS10.json");
    folder.copy_shipped("KVS12.json"); // KVS10's package migrates to it
    folder.copy_shipped("families.json");
    std::string broken = folder.write("BAD.json", "{\n  \"part\": {\n    \"name\": \"BAD\",\n    \"enum\": x\n  }\n}\n");
    // The content is a sound description; only the file name disagrees with the part name inside.
    nlohmann::json renamed = dev_test_description("MDS20");
    folder.write("OTHER.json", renamed.dump(2)); // names itself MDS20
    nlohmann::json clash = dev_test_description("MDS20");
    // The name is changed to match the file, which leaves the part number as the only clash.
    clash["part"]["name"] = "ZCLASH";
    clash["part"]["enum"] = 4510; // KVS10's number
    folder.write("ZCLASH.json", clash.dump(2));
    // Adds no message to the three expected below, so the catalog must pass over a file with this
    // ending.
    folder.write("KVS10.molp.json", "not a part description");

    // Set up before the manager, so messages raised while the catalog is being built are caught
    // too.
    MSG_CAPTURE capture;
    DEV_PART_MANAGER::set_description_dir(folder.path());
    DEV_PART_MANAGER parts;
    EXPECT_EQ(parts.get_part_names_text(), "KVS10, KVS12");
    std::vector<std::string> texts;
    for (const MSG_RECORD& m : capture.messages) texts.push_back(m.text);
    // The texts are checked by position, which relies on the files being taken in name order: BAD,
    // OTHER, ZCLASH. KVS10 also sorts before ZCLASH and so keeps number 4510.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Can't read device description " + broken + ", line 4: syntax error while parsing value - "
                                                                     "invalid literal; last read: '\"enum\": x'");
    EXPECT_NE(texts[1].find("OTHER.json: the part is named MDS20, but its file is named for OTHER"),
              std::string::npos)
        << texts[1];
    EXPECT_NE(texts[2].find("ZCLASH.json: part number 4510 of ZCLASH is already used by part KVS10"),
              std::string::npos)
        << texts[2];

    // The sound part still loads.
    EXPECT_NE(parts.load_device(parts.find_part("KVS10")), nullptr);
}

} // namespace
