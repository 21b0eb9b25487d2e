// The line-tracking reader over a stream: values know their lines, faults name
// theirs, and chosen arrays are handed over element by element, also when the
// text spans many of the blocks the stream is read in.
#include "h/json/json_lined_value.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

int fault_line(const std::string& text, std::string* message = nullptr)
{
    std::istringstream in(text);
    try {
        json::LinedReader::read(in);
    } catch (const json::LineError& error) {
        if (message) *message = error.what();
        return error.line();
    }
    return 0;
}

} // namespace

TEST(JsonLinedValue, LargeStreamKeepsLinesAndStreamsChosenArrays)
{
    // Enough records for the text to cross several read blocks.
    std::string text = "{\"name\": \"big\",\n \"records\": [\n";
    const int records = 20000;
    for (int i = 0; i < records; ++i) text += std::string(i ? ",\n" : "") + "  {\"id\": " + std::to_string(i) + "}";
    text += "\n ],\n \"tail\": true\n}\n";
    ASSERT_GT(text.size(), 4u << 16);

    int taken = 0;
    bool lines_right = true;
    std::istringstream in(text);
    json::LinedValue root = json::LinedReader::read(
        in, [](const json::LinedReader::PATH& p) { return p.size() == 1 && p[0].key == "records"; },
        [&](const json::LinedReader::PATH& p, json::LinedValue&& v) {
            lines_right = lines_right && p.back().index == static_cast<std::size_t>(taken) &&
                          v.line == taken + 3 && v.find("id")->integer == taken;
            ++taken;
        });
    EXPECT_EQ(taken, records);
    EXPECT_TRUE(lines_right);
    ASSERT_TRUE(root.is_object());
    EXPECT_TRUE(root.find("records")->elements.empty());
    EXPECT_EQ(root.find("tail")->line, records + 4);
    EXPECT_EQ(root.find("name")->text, "big");
}

TEST(JsonLinedValue, FaultsNameTheirLine)
{
    const std::string deep(json::MAX_NESTING + 1, '[');
    struct CASE {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"{\"a\": 1,\n\"a\": 2}", 2, "member \"a\" is given twice"},
        {"[1,\n2,\n]", 3, "syntax error while parsing value - unexpected ']'"},
        {"[\"open\n\"]", 2, "syntax error while parsing value - invalid string"},
        {"\n" + deep, 2, "arrays and objects nest deeper than 256 levels"},
        {"[18446744073709551615]", 1, "number 18446744073709551615 is too large"},
        {std::string(70000, ' ') + "\n\n{]", 3, "syntax error while parsing object key"},
    };
    for (const CASE& c : cases) {
        std::string message;
        EXPECT_EQ(fault_line(c.text, &message), c.line) << c.message;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

// A string or member name longer than the bound is refused on its line, with
// a message that quotes only its start, once the reader has read just past
// the bound (not the rest of the name); one at the bound is read whole.
TEST(JsonLinedValue, StringsPastTheBoundAreCutOffWhileRead)
{
    const std::string huge(std::size_t(1) << 20, 'x');
    const std::string escaped = [] {
        std::string text;
        while (text.size() <= VELTRIM_MAX_NAME_BYTES) text += "x\\\"";
        return text;
    }();
    const std::string cases[] = {
        "[1,\n\"" + huge + "\"]",
        "{\"a\": 1,\n\"" + huge + "\": 2}",
        "{\"a\":\n\"" + escaped + "\"}",
        std::string(100000, ' ') + "\n\"" + huge + "\"",
    };
    for (const std::string& text : cases) {
        std::istringstream in(text);
        try {
            json::LinedReader::read(in);
            ADD_FAILURE() << "read";
        } catch (const json::LineError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.line(), 2);
            EXPECT_EQ(message.rfind("name or text \"x", 0), 0u) << message.substr(0, 200);
            EXPECT_NE(message.find("...\" is too long (more than 65536 bytes)"), std::string::npos) << message.substr(0, 200);
            EXPECT_LT(message.size(), 150u);
        }
        // Blocks of 64 KiB: the reader stopped within two of the bound.
        const auto stopped = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        const std::size_t start = text.find('"');
        EXPECT_LE(static_cast<std::size_t>(stopped), start + VELTRIM_MAX_NAME_BYTES + (2u << 16));
    }

    const std::string longest(VELTRIM_MAX_NAME_BYTES, 'x');
    std::string at_bound_escaped;
    while (at_bound_escaped.size() < VELTRIM_MAX_NAME_BYTES) at_bound_escaped += "\\n";
    std::istringstream in("{\"" + longest + "\":\n[\"" + longest + "\", \"" + at_bound_escaped + "\"]}");
    const json::LinedValue root = json::LinedReader::read(in);
    ASSERT_EQ(root.members.size(), 1u);
    EXPECT_EQ(root.members[0].first, longest);
    ASSERT_EQ(root.members[0].second.elements.size(), 2u);
    EXPECT_EQ(root.members[0].second.elements[0].text, longest);
    EXPECT_EQ(root.members[0].second.elements[1].text, std::string(VELTRIM_MAX_NAME_BYTES / 2, '\n'));
}
