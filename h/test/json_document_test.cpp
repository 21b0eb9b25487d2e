/*
 * Checks the JSON document types, the reader and the writer through in-memory string streams. Text
 * goes in through read_text and comes out through write_text, while exception_text turns a thrown
 * json::Exception into its message so that a test can compare it. Tests that also need the kind,
 * line or column of a reader fault catch the reader's exceptions themselves. The limits on
 * nesting, string length and the cost of wide objects are tested on both sides of the bound or by
 * comparing two sizes.
 */
#include "h/json/json_elements.h"
#include "h/json/json_reader.h"
#include "h/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Reader exceptions pass straight through, so callers can tell a scan error from a parse error and
// ask for its location.
json::UnknownElement read_text(const std::string& text)
{
    std::istringstream in(text);
    json::UnknownElement element;
    json::Reader::Read(element, in);
    return element;
}

std::string write_text(const json::UnknownElement& element)
{
    std::ostringstream out;
    json::Writer::Write(element, out);
    return out.str();
}

// Returns an empty text when the action finishes, so comparing with "" shows whether anything was
// thrown. Only json::Exception and types derived from it are caught; another exception leaves the
// helper and fails the test.
std::string exception_text(const std::function<void()>& action)
{
    try {
        action();
    } catch (const json::Exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(JsonDocument, ObjectsKeepMemberOrderAndFindMembers)
{
    json::Object object;
    object["zeta"] = json::Number(1);
    object["alpha"] = json::String("a");
    object["mid"] = json::Boolean(true);
    object["alpha"] = json::String("replaced");  // in place, not appended

    std::vector<std::string> names;
    for (const json::Object::Member& member : object) names.push_back(member.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(static_cast<const json::String&>(object["alpha"]).Value(), "replaced");

    // The const reference selects the const operator[], which throws for a missing name, whereas
    // the non-const one used above adds the member.
    const json::Object& constant = object;
    EXPECT_NE(constant.Find("mid"), constant.End());
    EXPECT_EQ(constant.Find("none"), constant.End());
    EXPECT_EQ(exception_text([&] { constant["none"]; }), "Object member not found: none");
    // Insert refuses a name that is present, unlike assignment through operator[], which replaced
    // "alpha" above.
    EXPECT_EQ(exception_text([&] { object.Insert(json::Object::Member("mid", json::Null())); }),
              "Object member already exists: mid");
    EXPECT_EQ(constant.Size(), 3u);

    object.Erase(object.Find("zeta"));
    EXPECT_EQ(object.Begin()->name, "alpha");
}

TEST(JsonDocument, WrongKindIsBadCastAndNullBecomesTheAskedKind)
{
    json::UnknownElement number = json::Number(2);
    const json::UnknownElement& constant = number;
    EXPECT_EQ(exception_text([&] { static_cast<void>(static_cast<const json::String&>(constant)); }), "Bad cast");
    EXPECT_EQ(exception_text([&] { static_cast<void>(static_cast<json::Array&>(number)); }), "Bad cast");
    EXPECT_EQ(exception_text([&] { constant["member"]; }), "Bad cast");
    EXPECT_EQ(static_cast<const json::Number&>(constant).Value(), 2.0);

    // The element starts as null, and each non-const index turns a null into the kind it needs:
    // "a" and "b" make objects, 2 makes an array. Asking for index 2 of the new array gives it
    // three elements, the first two null.
    json::UnknownElement built;
    built["a"]["b"][2] = json::String("x");
    const json::Array& list = built["a"]["b"];
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_TRUE(list[0] == json::UnknownElement(json::Null()));
    // The list is const here, so index 3, one past the end, throws instead of growing the array.
    EXPECT_EQ(exception_text([&] { list[3]; }), "Array index out of bounds: 3");
}

TEST(JsonDocument, WriterPrintsIndentedTextThatReadsBackEqual)
{
    json::Object root;
    // Quote, backslash and tab must come out escaped, while the two UTF-8 bytes of the accented
    // letter pass through as they are.
    root["name"] = json::String("quote \" back \\ tab \t caf\xc3\xa9");
    root["count"] = json::Number(3);
    root["ratio"] = json::Number(0.1);
    // This is minus 2 to the power 32, outside the 32-bit range, yet it must print as a plain
    // whole number without an exponent.
    root["big"] = json::Number(-4294967296.0);
    root["flags"] = json::Array();
    root["flags"][0] = json::Boolean(true);
    root["flags"][1] = json::Null();
    root["empty"] = json::Object();

    std::string text = write_text(root);
    EXPECT_EQ(text,
              "{\n\t\"name\": \"quote \\\" back \\\\ tab \\t caf\xc3\xa9\",\n\t\"count\": 3,\n\t\"ratio\": 0.1,\n"
              "\t\"big\": -4294967296,\n\t\"flags\": [\n\t\ttrue,\n\t\tnull\n\t],\n\t\"empty\": {}\n}");
    EXPECT_TRUE(read_text(text) == json::UnknownElement(root));

    // JSON has no form for NaN, so the writer must throw. With a start position of 0, rfind can
    // match only at the front, which makes it a "starts with" test.
    EXPECT_EQ(exception_text([] { write_text(json::Number(std::nan(""))); }).rfind("Number cannot be written", 0), 0u);
    // The byte 0xff can't occur in valid UTF-8.
    EXPECT_NE(exception_text([] { write_text(json::String("\xff")); }), "");
}

TEST(JsonDocument, ReaderDecodesEscapesAndTakesRawControlCharacters)
{
    json::UnknownElement element = read_text(" [\"\\u00e9\\n\", \"raw\nline\ttab\", 1e2, -0, 12345678901] ");
    const json::Array& array = element;
    EXPECT_EQ(static_cast<const json::String&>(array[0]).Value(), "\xc3\xa9\n");
    EXPECT_EQ(static_cast<const json::String&>(array[1]).Value(), "raw\nline\ttab");
    EXPECT_EQ(static_cast<const json::Number&>(array[2]).Value(), 100.0);
    EXPECT_EQ(static_cast<const json::Number&>(array[4]).Value(), 12345678901.0);
}

TEST(JsonDocument, ReaderFaultsNameKindLineAndColumn)
{
    const struct {
        const char* text;
        bool scan;  // scan error, else parse error
        int line;
        int column;
        const char* fragment;
    } cases[] = {
        {"", false, 1, 1, "unexpected end of input"},
        {"[1,\n tru]", true, 2, 5, "invalid literal"},
        {"{\"a\": 1,}", false, 1, 9, "unexpected '}'"},
        {"[1 2]", false, 1, 4, "unexpected number literal"},
        {"[\"a\nb\", x]", true, 2, 5, "invalid literal"},
        {"[\"\\q\"]", true, 1, 4, "invalid string"},
        {"{\"a\": 1,\n \"a\": 2}", false, 2, 4, "duplicate member name: a"},
        {"[1] 2", false, 1, 5, "expected end of input"},
    };
    // Which handler runs shows the kind of the fault, and each then checks it against the scan
    // flag.
    for (const auto& c : cases) {
        try {
            read_text(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const json::Reader::ScanException& error) {
            EXPECT_TRUE(c.scan) << c.text << ": " << error.what();
            EXPECT_EQ(error.location().line, c.line) << c.text;
            EXPECT_EQ(error.location().column, c.column) << c.text;
            EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
        } catch (const json::Reader::ParseException& error) {
            EXPECT_FALSE(c.scan) << c.text << ": " << error.what();
            EXPECT_EQ(error.location().line, c.line) << c.text;
            EXPECT_EQ(error.location().column, c.column) << c.text;
            EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
        }
    }
}

TEST(JsonDocument, ReaderRefusesAStringPastTheBoundOnItsLine)
{
    try {
        read_text("[1,\n\"" + std::string(std::size_t(1) << 20, 'x') + "\"]");
        ADD_FAILURE() << "read";
    } catch (const json::Reader::ScanException& error) {
        EXPECT_EQ(error.location().line, 2);
        EXPECT_EQ(std::string(error.what()), "name or text \"" + std::string(64, 'x') + "...\" is too long (more than 65536 bytes)");
    }
    // Exactly 65536 bytes are still accepted; the bound is inclusive.
    EXPECT_EQ(static_cast<const json::String&>(read_text("\"" + std::string(65536, 'x') + "\"")).Value().size(), 65536u);
}

TEST(JsonDocument, TypedReadRefusesAnotherKindAndKeepsTheTarget)
{
    json::Object target;
    target["kept"] = json::Boolean(true);
    // The array can't become an object, and the failed read must leave the old members of the
    // target in place.
    std::istringstream array_text("[1]");
    EXPECT_EQ(exception_text([&] { json::Reader::Read(target, array_text); }), "Bad cast");
    EXPECT_NE(target.Find("kept"), target.End());

    std::istringstream object_text("{\"b\": 1, \"a\": 2}");
    // A read that succeeds replaces the contents: "kept" is gone and the two members stand in the
    // order of the text.
    json::Reader::Read(target, object_text);
    ASSERT_EQ(target.Size(), 2u);
    EXPECT_EQ(target.Begin()->name, "b");
}

TEST(JsonDocument, NestingIsBoundedWhenReadingAndWriting)
{
    // Wraps a 1 in the given number of levels: two levels of "[" and "]" give [[1]].
    auto nested = [](size_t levels, const std::string& open, const std::string& close) {
        std::string text;
        for (size_t i = 0; i < levels; ++i) text += open;
        text += "1";
        for (size_t i = 0; i < levels; ++i) text += close;
        return text;
    };
    EXPECT_NO_THROW(read_text(nested(json::MAX_NESTING, "[", "]")));
    EXPECT_NO_THROW(read_text(nested(json::MAX_NESTING, "{\"a\":", "}")));
    // The first text is one level too deep. The second has 100000 levels with a newline after each
    // brace, so the reader must stop at the bound and not follow the whole depth.
    for (const std::string& text : {nested(json::MAX_NESTING + 1, "[", "]"), nested(100000, "{\"a\":\n", "}")}) {
        try {
            read_text(text);
            ADD_FAILURE() << "no error for " << text.size() << " bytes";
        } catch (const json::Reader::ParseException& error) {
            EXPECT_NE(std::string(error.what()).find("nest deeper than 256 levels"), std::string::npos) << error.what();
            EXPECT_EQ(error.location().line, text[1] == '[' ? 1 : 257);
        }
    }
    // A document built deeper than the bound is refused by the writer.
    json::UnknownElement deep;
    json::UnknownElement* at = &deep;
    // Each step turns the null element into an array and moves to its first element. Counting from
    // 0 up to and including MAX_NESTING makes one level more than allowed.
    for (size_t i = 0; i <= json::MAX_NESTING; ++i) at = &(*at)[0];
    EXPECT_NE(exception_text([&] { write_text(deep); }).find("cannot be written"), std::string::npos);
}

TEST(JsonDocument, WideObjectsReadInLinearSteps)
{
    // The closing brace is left off so that a caller can append another member: 2 gives
    // {"m0":0,"m1":1.
    const auto object_of = [](int members) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
        return text;
    };
    const auto checks_for = [&](int members) {
        // Taking the difference keeps the checks of earlier reads out of the count.
        const std::uint64_t before = json::detail::t_member_name_checks;
        json::Object object = read_text(object_of(members) + "}");
        EXPECT_EQ(object.Size(), static_cast<size_t>(members));
        return json::detail::t_member_name_checks - before;
    };
    const std::uint64_t small = checks_for(10000);
    const std::uint64_t large = checks_for(80000);
    // Eight times the members: about eight times the name checks, where a
    // search of the names so far would take sixty-four times.
    EXPECT_GT(small, 0u);
    EXPECT_LT(large, 10 * small) << small << " checks for 10000 members, " << large << " for 80000";
    // Repeats the last of 80000 names, so duplicates must still be found in a wide object.
    EXPECT_NE(exception_text([&] { read_text(object_of(80000) + ",\"m79999\":0}"); }).find("duplicate member name: m79999"),
              std::string::npos);
}
