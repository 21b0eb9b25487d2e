/*
 * Checks a JSON scanner that runs over a byte range in memory, the readers that step through
 * objects and arrays on top of it, and the file mapping that can supply such a range. A typical
 * test lays a parser over a string, lets it consume a value, and then looks at the result, the
 * bytes left over or the line counter, because a caller goes on from exactly that point. Faults
 * met while scanning stop with an internal error whose wording is compared, while integers that do
 * not convert and values the document reader refuses throw exceptions.
 */
#include "vrl/dax/dax_json_parser.h"

#include "h/json/json_reader.h"
#include "vrl/dax/test/dax_json_test_support.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ACTION = std::function<void(JSON_PARSER&)>;

// The parser works on pointers into the text, so the string must outlive it and stay unchanged.
// Callers therefore hold the text in a named string: a literal passed here would become a
// temporary that dies with the statement.
JSON_PARSER parser_over(const std::string& text)
{
    return JSON_PARSER(text.data(), text.data() + text.size());
}

// The reader stands at the first member once constructed, and the loop body has to consume the
// value before next() looks for a comma or the closing brace.
void walk_object(JSON_PARSER& p)
{
    for (JSON_OBJECT_READER object(p); !object.done(); object.next()) p.skip_value();
}

// JSON_ARRAY_READER starts behind the '[', so the bracket is taken here, whereas an object reader
// takes its own '{'. An empty list is closed by hand, and the reader is made only when there is an
// element for read_int.
void walk_array_of_ints(JSON_PARSER& p)
{
    p.skip_whitespace();
    p.expect('[');
    p.skip_whitespace();
    if (p.peek() == ']') {
        p.get();
        return;
    }
    for (JSON_ARRAY_READER array(p); !array.done(); array.next()) p.read_int();
}

} // namespace

TEST(DaxJsonParser, MalformedInputStopsWithTheLineOfTheFault)
{
    const struct {
        const char* text;
        ACTION action;
        // The whole message is compared, including whether it names a line. Text that runs out
        // fails differently by route: skip_value on an open array trips the bounds check, while
        // walk_object after a complete member reports the missing ',' or '}'.
        const char* condition;
    } cases[] = {
        // Truncated input.
        {"[1, 2", [](JSON_PARSER& p) { p.skip_value(); }, "m_pos <= m_end"},
        {"\"abc", [](JSON_PARSER& p) { p.skip_string(); }, "m_pos <= m_end"},
        {"tru", [](JSON_PARSER& p) { p.read_bool(); }, "m_pos <= m_end"},
        {"{\"a\" : 1", walk_object, "line 1: parse error, expecting ',' or '}'"},
        {"{\"a\"", walk_object, "m_pos <= m_end"},
        {"", [](JSON_PARSER& p) { p.skip_value(); }, "parse error, expecting value"},
        // Bad literals and escapes.
        {"trux", [](JSON_PARSER& p) { p.read_bool(); }, "line 1: Expected 'e', got 'x'"},
        {"yes", [](JSON_PARSER& p) { p.read_bool(); }, "parse error, expecting 'true' or 'false'"},
        {"\n\nnulx", [](JSON_PARSER& p) {
             p.skip_whitespace();
             p.skip_value();
         },
         "line 3: Expected 'l', got 'x'"},
        {"{\n\n\"a\\u0041\" : 1}", walk_object, "line 3: parse error, unicode characters unsupported"},
        {"\"a\\x\"", [](JSON_PARSER& p) { p.skip_string(); }, "line 1: parse error, unsupported escape sequence"},
        {"-a", [](JSON_PARSER& p) { p.read_number_text(); }, "line 1: parse error, expected digit"},
        {"1.e5", [](JSON_PARSER& p) { p.read_number_text(); }, "line 1: parse error, expected digit"},
        {"1e", [](JSON_PARSER& p) { p.read_number_text(); }, "line 1: parse error, expected digit"},
        // Wrong punctuation and nesting.
        {"{\n\"a\" 1}", walk_object, "line 2: Expected ':', got '1'"},
        {"{\"a\" : 1\n\"b\" : 2}", walk_object, "line 2: parse error, expecting ',' or '}'"},
        {"[1\n\n2]", walk_array_of_ints, "line 3: parse error, expecting ',' or ']'"},
        {"[\n1,\n2\n}", [](JSON_PARSER& p) { p.skip_array(); }, "line 4: Expected ']', got '}'"},
        {"{\"a\" : [1}", [](JSON_PARSER& p) { p.skip_object(); }, "line 1: Expected ']', got '}'"},
        {"[, 1]", [](JSON_PARSER& p) { p.skip_array(); }, "parse error, expecting value"},
        {"[1,, 2]", [](JSON_PARSER& p) { p.skip_array(); }, "parse error, expecting value"},
        {"{1 : 2}", [](JSON_PARSER& p) { p.skip_object(); }, "parse error, expecting '\"' or '}'"},
        {"{\"a\" : 1, ,}", [](JSON_PARSER& p) { p.skip_object(); }, "parse error, expecting '\"' or '}'"},
        {"[1]", [](JSON_PARSER& p) { p.skip_object(); }, "line 1: Expected '{', got '['"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        JSON_PARSER parser = parser_over(text);
        EXPECT_EQ(dax_internal_error_of([&] { c.action(parser); }), c.condition) << c.text;
    }
}

TEST(DaxJsonParser, NumberTextIsTakenWholeAndNoFurther)
{
    const struct {
        const char* text;
        const char* number;
        int rest;  // the next byte after the number, -1 at the end
    } cases[] = {
        {"-0.5e+3", "-0.5e+3", -1}, {"0", "0", -1},   {"12", "12", -1},   {"01", "0", '1'},
        {"1.25E-7,", "1.25E-7", ','}, {"-12 ", "-12", ' '}, {"7e3]", "7e3", ']'}, {"-0", "-0", -1},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        JSON_PARSER parser = parser_over(text);
        // The text ends where the number grammar does: 01 yields 0 and leaves the 1 unread, and
        // 1.25E-7 stops before its comma.
        EXPECT_EQ(parser.read_number_text(), c.number) << c.text;
        EXPECT_EQ(parser.peek(), c.rest) << c.text;
    }
}

TEST(DaxJsonParser, IntegerReadsConvertOrThrowBadCast)
{
    const struct {
        const char* text;
        char kind;  // '6' uint16, 'u' uint32, 'i' int32
        long long value;
        bool converts;
    } cases[] = {
        {"65535", '6', 65535, true},        {"0", '6', 0, true},          {"65536", '6', 0, false},
        {"-1", '6', 0, false},              {"1.5", '6', 0, false},       {"1e3", '6', 0, false},
        {"4294967295", 'u', 4294967295LL, true}, {"4294967296", 'u', 0, false}, {"-0", 'u', 0, false},
        {"-2147483648", 'i', -2147483648LL, true}, {"2147483647", 'i', 2147483647, true},
        {"2147483648", 'i', 0, false},      {"-7.0", 'i', 0, false},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        JSON_PARSER parser = parser_over(text);
        auto read = [&]() -> long long {
            if (c.kind == '6') return parser.read_uint16();
            if (c.kind == 'u') return parser.read_uint32();
            return parser.read_int();
        };
        // An integer needs plain digits within range: 1e3 throws although its value is whole,
        // 65536 is one too many for uint16, and a minus sign rules out an unsigned read even in
        // -0.
        if (c.converts) {
            EXPECT_EQ(read(), c.value) << c.text;
        } else {
            EXPECT_THROW(read(), boost::bad_lexical_cast) << c.text;
        }
    }
}

TEST(DaxJsonParser, StringsDecodeEscapesAndDoNotCountTheirNewlines)
{
    std::string text = "\"q\\\" s\\/ b\\\\ \\b\\f\\n\\r\\t\" \"two\nlines\"\n\nx";
    JSON_PARSER parser = parser_over(text);
    // The old content shows that read_string replaces its target and does not append to it.
    std::string value = "old";
    parser.read_string(value);
    EXPECT_EQ(value, "q\" s/ b\\ \b\f\n\r\t");
    parser.skip_whitespace();
    parser.read_string(value);
    EXPECT_EQ(value, "two\nlines");
    // The raw newline inside the second string is not counted, so the line is still 1; the two
    // newlines after the closing quote then bring it to 3.
    EXPECT_EQ(parser.get_line(), 1);
    parser.skip_whitespace();
    EXPECT_EQ(parser.get_line(), 3);
    EXPECT_EQ(parser.peek(), 'x');
}

TEST(DaxJsonParser, WhitespaceIsBlankAndTabToReturn)
{
    std::string text = " \t\n\v\f\r\nx";
    JSON_PARSER parser = parser_over(text);
    parser.skip_whitespace();
    EXPECT_EQ(parser.peek(), 'x');
    // Only the two newlines count, 1 + 2 = 3; vertical tab, form feed and carriage return are
    // passed without counting.
    EXPECT_EQ(parser.get_line(), 3);
}

TEST(DaxJsonParser, ReadersWalkMembersAndElements)
{
    std::string text = "{ \"empty\" : {}, \"list\" : [ ], \"ints\" : [1, -2,\n3], \"flag\"\t: true, \"s\" :\"v\" }";
    JSON_PARSER parser = parser_over(text);
    std::vector<std::string> keys;
    std::vector<int> ints;
    bool flag = false;
    std::string s;
    for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) {
        keys.push_back(object.keyword());
        if (object.keyword() == "empty") {
            // The inner reader shares the parser and must take the closing brace itself when the
            // object is empty, as the outer next() goes on from there.
            JSON_OBJECT_READER empty(parser);
            EXPECT_TRUE(empty.done());
        } else if (object.keyword() == "list") {
            walk_array_of_ints(parser);
        } else if (object.keyword() == "ints") {
            parser.expect('[');
            for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) ints.push_back(parser.read_int());
        } else if (object.keyword() == "flag") {
            flag = parser.read_bool();
        } else {
            parser.read_string(s);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"empty", "list", "ints", "flag", "s"}));
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 3}));
    EXPECT_TRUE(flag);
    EXPECT_EQ(s, "v");
    EXPECT_EQ(parser.peek(), -1);
    EXPECT_EQ(parser.get_line(), 2);
}

TEST(DaxJsonParser, SkippingPassesWholeValuesAndTrailingCommas)
{
    const struct {
        const char* text;
        const char* rest;
    } cases[] = {
        {"{\"a\" : [1, {\"b\" : null}, \"]\"], \"c\" : {\"d\" : false}} tail", " tail"},
        {"[1, 2,] tail", " tail"},
        {"{\"a\" : 1,} tail", " tail"},
        {"[ ] tail", " tail"},
        {"\"x\\\"y\" tail", " tail"},
        {"-1.5e3 tail", " tail"},
        {"true,", ","},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        JSON_PARSER parser = parser_over(text);
        // skip_value has to pass a single comma before a closing bracket, must not close on the
        // ']' inside a string, and must leave the comma after true for the caller.
        parser.skip_value();
        EXPECT_EQ(std::string(parser.get_position(), text.c_str() + text.size()), c.rest) << c.text;
    }
}

TEST(DaxJsonParser, DocumentValuesAreParsedIntoElements)
{
    std::string text = "{\"k\" : {\"list\" : [1, \"two\nlines\", true, null], \"n\" : -0.5}, \"next\" : 1}";
    JSON_PARSER parser = parser_over(text);
    JSON_OBJECT_READER object(parser);
    json::UnknownElement value = json::String("stale");
    // The object reader has already consumed the key k, so the cursor is at its value. The stale
    // string must be replaced, and reading must end right behind the value so that next() below
    // finds the following key.
    parser.read_document_value(value);
    const json::Object& read = value;
    ASSERT_EQ(read.Size(), 2u);
    const json::Array& list = read["list"];
    EXPECT_EQ(static_cast<const json::String&>(list[1]).Value(), "two\nlines");
    EXPECT_EQ(static_cast<const json::Number&>(read["n"]).Value(), -0.5);
    object.next();
    EXPECT_EQ(object.keyword(), "next");

    // The scanner skips what the document reader then refuses.
    std::string trailing = "[1,]";
    JSON_PARSER loose = parser_over(trailing);
    EXPECT_THROW(loose.read_document_value(value), json::Reader::ParseException);
}

TEST(DaxJsonMappedFile, MapsWholeFileOrNothing)
{
    DAX_JSON_TEMP_FOLDER folder;
    // A missing file, an empty one and a directory all give size 0 without an error, so a caller
    // cannot tell them apart by size.
    JSON_MAPPED_FILE missing(folder.file("missing.json"));
    EXPECT_EQ(missing.get_size(), 0u);
    JSON_MAPPED_FILE empty(folder.write("empty.json", ""));
    EXPECT_EQ(empty.get_size(), 0u);
    JSON_MAPPED_FILE directory(folder.file(""));
    EXPECT_EQ(directory.get_size(), 0u);

    JSON_MAPPED_FILE file(folder.write("one.json", "{\"a\" : [1, 2]}"));
    ASSERT_EQ(file.get_size(), 14u);
    JSON_PARSER parser(file.begin(), file.end());
    parser.skip_value();
    EXPECT_EQ(parser.get_position(), file.end());
}

// Strings are scanned sixteen bytes at a time: a quote or escape must be found
// at every offset within a block, and an unclosed string must stop at the end
// of the data without reading past it.
TEST(DaxJsonParser, LongStringsAreSkippedWhereverTheirEscapesFall)
{
    for (size_t offset = 0; offset < 40; ++offset) {
        std::string body(offset, 'x');
        // Taking the escaped quote for the end of the string would leave the run of y where a
        // comma or bracket belongs. Those 20 bytes also carry the real closing quote out of the
        // 16-byte block that holds the escape.
        std::string escaped = "[\"" + body + "\\\"" + std::string(20, 'y') + "\", 7] tail";
        JSON_PARSER parser = parser_over(escaped);
        parser.skip_value();
        EXPECT_EQ(std::string(parser.get_position(), escaped.c_str() + escaped.size()), " tail") << offset;

        std::string unclosed = "\"" + body + std::string(20, 'z');
        // Copy into an exact-size buffer so that a read past the end is caught by sanitizers.
        std::vector<char> exact(unclosed.begin(), unclosed.end());
        // A std::string keeps a null byte after its last character, which would hide a read one
        // past the end; the vector has none.
        JSON_PARSER open_parser(exact.data(), exact.data() + exact.size());
        EXPECT_EQ(dax_internal_error_of([&] { open_parser.skip_value(); }), "m_pos <= m_end") << offset;
    }
}

// Nesting deeper than one word of open-scope bits still skips whole values and
// reports a fault at the bottom with its line.
TEST(DaxJsonParser, DeepNestingSkipsAndReportsFaultLines)
{
    std::string open, close;
    for (int depth = 0; depth < 150; ++depth) {
        open += (depth % 2 == 0) ? "[\n" : "{\"k\" : ";
        close = ((depth % 2 == 0) ? "]" : "}") + close;
    }
    std::string good = open + "1" + close + " tail";
    JSON_PARSER parser = parser_over(good);
    parser.skip_value();
    EXPECT_EQ(std::string(parser.get_position(), good.c_str() + good.size()), " tail");
    EXPECT_EQ(parser.get_line(), 76);

    std::string bad = open + "nulx" + close;
    JSON_PARSER bad_parser = parser_over(bad);
    EXPECT_EQ(dax_internal_error_of([&] { bad_parser.skip_value(); }), "line 76: Expected 'l', got 'x'");
}
