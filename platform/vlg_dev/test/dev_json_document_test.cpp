// The description document: the line of every value, faults that name the
// file, the line and the reason.
#include "dev_test_support.h"

#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_json_document.h"

#include <algorithm>
#include <functional>

namespace {

using pointer = DEV_JSON_DOCUMENT::pointer;

// The line of each text line is given at its right.
const char* const s_text = "{\n"                           // 1
                           "  \"grid\": {\"nx\": 12,\n"     // 2
                           "           \"ny\": 8},\n"       // 3
                           "  \"a/b~c\":\n"                 // 4
                           "    [1,\n"                      // 5
                           "     2.5\n"                     // 6
                           "    ],\n"                       // 7
                           "  \"name\": \"X\", \"on\": true\n" // 8
                           "}\n";                           // 9

// Looks up JSON pointers in s_text and compares the line each one gives. In a pointer "/" within a
// name is written ~1 and "~" is written ~0, so member "a/b~c" is reached as /a~1b~0c.
TEST(JsonDocumentTest, EveryValueKnowsItsLine)
{
    const DEV_JSON_DOCUMENT doc = DEV_JSON_DOCUMENT::parse_text(s_text, "grid.json");
    struct CASE {
        const char* where;
        int line;
    } cases[] = {
        {"", 1},          {"/grid", 2},     {"/grid/nx", 2},     {"/grid/ny", 3},
        {"/a~1b~0c", 5},  {"/a~1b~0c/0", 5}, {"/a~1b~0c/1", 6}, {"/on", 8},
        // Missing values: the line of the nearest ancestor.
        {"/grid/nz", 2},  {"/a~1b~0c/7", 5}, {"/none/deeper", 1},
    };
    // This loop passes the pointer as text and the check after it passes a pointer object, so both
    // forms of line_of are covered.
    for (const CASE& c : cases) EXPECT_EQ(doc.line_of(std::string(c.where)), c.line) << c.where;
    EXPECT_EQ(doc.line_of(pointer("/grid/ny")), 3);
    // "~" has to be replaced before "/": a/b~c becomes a/b~0c, then a~1b~0c. The other order would
    // escape the "~" of the fresh ~1 again and give a~01b~0c.
    EXPECT_EQ(DEV_JSON_DOCUMENT::escape_step("a/b~c"), "a~1b~0c");
    EXPECT_EQ(DEV_JSON_DOCUMENT().line_of(std::string("/grid")), 0);
}

// Each case has to end in a DEV_DESCRIPTION_ERROR, thrown either by parse_text or by the one
// accessor call in read. A missing member is reported at the line of the object that lacks it, a
// repeated one at its second occurrence.
TEST(JsonDocumentTest, FaultsNameFileLineAndReason)
{
    // The lambdas below capture this by reference, so it has to outlive the table.
    const pointer root;
    struct CASE {
        const char* name;
        std::string text;
        // Null where parse_text itself must throw.
        std::function<void(const DEV_JSON_DOCUMENT&)> read;
        int line;
        // Only a part of the expected reason; it is searched for in the full text.
        const char* reason;
    } cases[] = {
        {"syntax", "{\n  \"nx\": 12,\n}\n", nullptr, 3, "syntax error while parsing object key"},
        {"empty", "", nullptr, 1, "syntax error while parsing value - unexpected end of input"},
        {"twice", "{\"a\": 1,\n \"a\": 2}", nullptr, 2, "member \"a\" appears twice in one object"},
        {"range", s_text, [&](const DEV_JSON_DOCUMENT& d) { d.get_int(root / "grid", "nx", 0, 10); }, 2,
         "/grid/nx: the value 12 is outside 0..10"},
        {"type", s_text, [&](const DEV_JSON_DOCUMENT& d) { d.get_string(root / "grid", "ny"); }, 3,
         "/grid/ny: a string is expected"},
        {"missing", s_text, [&](const DEV_JSON_DOCUMENT& d) { d.get_number(root / "grid", "nz"); }, 2,
         "/grid: the member \"nz\" is missing"},
        {"unknown", s_text, [&](const DEV_JSON_DOCUMENT& d) { d.check_members(root, {"grid", "name", "on"}); }, 5,
         "/a~1b~0c: unknown member \"a/b~c\""},
        {"entry", s_text, [&](const DEV_JSON_DOCUMENT& d) { d.as_int(root / "a/b~c" / 1, 0, 9); }, 6,
         "an integer is expected"},
        {"root", "[1]", [&](const DEV_JSON_DOCUMENT& d) { d.get_string(root, "on"); }, 1,
         "the document: an object is expected"},
    };
    for (const CASE& c : cases) {
        try {
            const DEV_JSON_DOCUMENT doc = DEV_JSON_DOCUMENT::parse_text(c.text, "in.json");
            // Reached with a null read only if a faulty text was parsed without complaint. The
            // assertion then leaves the test, since calling an empty std::function would throw an
            // exception the handler below does not catch.
            ASSERT_TRUE(c.read) << c.name << ": parsed";
            c.read(doc);
            ADD_FAILURE() << c.name << ": no fault";
        } catch (const DEV_DESCRIPTION_ERROR& e) {
            EXPECT_EQ(e.file(), "in.json") << c.name;
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << c.name << ": " << e.reason();
        }
    }
}

// The get_ accessors take the pointer of an object and a member name, the as_ accessors the
// pointer of the value itself. With a fallback as last argument a missing member is no fault.
TEST(JsonDocumentTest, TypedAccessorsGiveValuesAndFallbacks)
{
    const DEV_JSON_DOCUMENT doc = DEV_JSON_DOCUMENT::parse_text(s_text, "grid.json");
    const pointer root;
    EXPECT_EQ(doc.get_int(root / "grid", "ny", 0, 10), 8);
    // "nz" is absent, so the last argument comes back; without it the same kind of call throws, as
    // the "missing" case above shows.
    EXPECT_EQ(doc.get_int(root / "grid", "nz", 0, 10, 4), 4);
    // Steps added with / are given unescaped, and a number is an array index from 0, so this is
    // the second entry, 2.5.
    EXPECT_DOUBLE_EQ(doc.as_number(root / "a/b~c" / 1), 2.5);
    EXPECT_EQ(doc.get_string(root, "name"), "X");
    EXPECT_EQ(doc.get_string(root, "label", "none"), "none");
    // The fallback is the opposite of the value in the text, so true can only come from the
    // document.
    EXPECT_TRUE(doc.get_bool(root, "on", false));
    EXPECT_EQ(doc.get_array(root, "a/b~c").size(), 2u);
    EXPECT_FALSE(doc.has_member(root / "grid", "nz"));
}

TEST(JsonDocumentTest, UnreadableFileHasNoLine)
{
    // The folder starts empty, which guarantees that none.json does not exist.
    DEV_TEST_FOLDER folder;
    try {
        DEV_JSON_DOCUMENT::read_file(folder.path() + "/none.json");
        ADD_FAILURE() << "no fault";
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        EXPECT_EQ(e.file(), folder.path() + "/none.json");
        EXPECT_EQ(e.line(), 0);
        EXPECT_EQ(e.reason(), "the file cannot be opened");
    }
}

// Files of one text share their values; each document still names its own
// file, and a file whose text changed is read anew.
TEST(JsonDocumentTest, FilesOfOneTextShareTheirValuesAndKeepTheirNames)
{
    DEV_TEST_FOLDER folder;
    const std::string a = folder.write("a.json", s_text);
    const std::string b = folder.write("b.json", s_text);
    const DEV_JSON_DOCUMENT first = DEV_JSON_DOCUMENT::read_file(a);
    const DEV_JSON_DOCUMENT second = DEV_JSON_DOCUMENT::read_file(b);
    // Compares addresses, not contents: both documents must refer to one parsed value, where two
    // equal copies would fail.
    EXPECT_EQ(&first.root(), &second.root());
    EXPECT_EQ(second.get_file(), b);
    try {
        // 12 lies outside 0..10, so this throws. The values are shared with a.json, yet the fault
        // has to name b.json.
        second.get_int(pointer() / "grid", "nx", 0, 10);
        ADD_FAILURE() << "no fault";
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        EXPECT_EQ(e.file(), b);
        EXPECT_EQ(e.line(), 2);
    }
    // Same path, new text: values kept by path alone would still give 12 below instead of 3.
    folder.write("a.json", "{\"grid\": {\"nx\": 3}}");
    const DEV_JSON_DOCUMENT changed = DEV_JSON_DOCUMENT::read_file(a);
    EXPECT_EQ(changed.get_int(pointer() / "grid", "nx", 0, 10), 3);
    // The upper limit is 20 here so that the old value 12 passes the range check.
    EXPECT_EQ(first.get_int(pointer() / "grid", "nx", 0, 20), 12) << "a document read before keeps its values";
}

// A member given twice would otherwise leave one of the two values unused
// without a word.
TEST(JsonDocumentTest, DeviceDescriptionWithARepeatedMemberIsRefused)
{
    // Repeats one member in a copy of a shipped description and expects the reader to give no
    // device and one message with the right line.
    DEV_TEST_FOLDER folder;
    std::ifstream in(dev_test_data_dir() + "/KVS10.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "\"x\": 0, \"y\": 0";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    // The second "x" goes on the same line as the first, so the fault's line is the line of the
    // replaced fragment.
    text.replace(at, from.size(), "\"x\": 0, \"x\": 1, \"y\": 0");
    const std::string path = folder.write("KVS10.json", text);
    // Lines count from 1, so the line is one more than the newlines before the fragment. The text
    // before it is untouched by the replacement, which keeps the position valid.
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));

    // Has to exist before the read so that it receives the message.
    MSG_CAPTURE capture;
    EXPECT_EQ(DEV_DESCRIPTION_READER::read_file(path), nullptr);
    // An assertion, because the next check indexes the first message.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Can't read device description " + path + ", line " + std::to_string(line) +
                                            ": member \"x\" appears twice in one object");
}

} // namespace
