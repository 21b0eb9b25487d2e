// The line-tracking reader over a stream: values know their lines, faults name
// theirs, and chosen arrays are handed over element by element, also when the
// text spans many of the blocks the stream is read in.
#include "h/json/json_lined_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Returns the line of the fault, or 0 when the text reads without one; lines count from 1, so 0
// can't be mistaken for a fault. The message is written only on a fault.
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
    // Four blocks of 64 KiB are 262144 bytes, so records are sure to be split across block ends.
    ASSERT_GT(text.size(), 4u << 16);

    int taken = 0;
    bool lines_right = true;
    std::istringstream in(text);
    // The first function picks the array by its path, here the member "records" directly in the
    // root. The second then receives its elements one at a time as they are read.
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
    // The chosen array stays in the tree as an empty one, because its elements went to the
    // callback.
    EXPECT_TRUE(root.find("records")->elements.empty());
    EXPECT_EQ(root.find("tail")->line, records + 4);
    EXPECT_EQ(root.find("name")->text, "big");
}

TEST(JsonLinedValue, FaultsNameTheirLine)
{
    // One bracket more than the bound and no closing ones: the depth fault must come before the
    // end of the input is noticed.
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
    // Each round adds three bytes of source text (x, backslash, quote) that decode to two. The
    // result is 65538 bytes as written but only 43692 decoded, and it must still be refused: the
    // bound counts the bytes in the text, not the decoded ones.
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
            // The name itself has over 65000 bytes, so a short message shows that only its start
            // is quoted.
            EXPECT_LT(message.size(), 150u);
        }
        // Blocks of 64 KiB: the reader stopped within two of the bound.
        const auto stopped = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        // This is the first quote in the text. Where a short member "a" comes first it lies a few
        // bytes before the long string, which makes the limit slightly stricter.
        const std::size_t start = text.find('"');
        EXPECT_LE(static_cast<std::size_t>(stopped), start + VELTRIM_MAX_NAME_BYTES + (2u << 16));
    }

    const std::string longest(VELTRIM_MAX_NAME_BYTES, 'x');
    // Each round adds two bytes of source that decode to one newline, so 65536 bytes as written
    // become 32768 decoded, the length compared at the end.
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

namespace {

// Every event of a read with the reader's progress at that moment, and how
// the read ended, as one text.
class EVENT_LOG {
public:
    // Holds a reference to the reader's progress, not a copy, so that each note shows the state at
    // its own event. The reader must therefore outlive the log.
    explicit EVENT_LOG(const json::ReadProgress& progress) : m_progress(progress) {}

    std::string log;

    void null() { note("null"); }
    void boolean(bool value) { note(value ? "true" : "false"); }
    void integer(std::int64_t value) { note("int " + std::to_string(value)); }
    void unsigned_integer(std::uint64_t value) { note("unsigned " + std::to_string(value)); }
    void floating(double value)
    {
        char buffer[40];
        // Seventeen significant digits tell any two different doubles apart, so equal logs mean
        // equal values.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        note(std::string("float ") + buffer);
    }
    void string(std::string& value) { note("string " + value); }
    void key(std::string& value) { note("key " + value); }
    void start_object() { note("{"); }
    void end_object() { note("}"); }
    void start_array() { note("["); }
    void end_array() { note("]"); }
    // The three fault handlers must not return to the reader. They note the fault first and then
    // throw, so the log still ends with it; events_of catches the exception.
    [[noreturn]] void too_deep()
    {
        note("too deep");
        throw std::runtime_error("stop");
    }
    [[noreturn]] void duplicate_key(const std::string& name)
    {
        note("twice " + name);
        throw std::runtime_error("stop");
    }
    [[noreturn]] void syntax_error(const json::SyntaxError& error)
    {
        note("fault " + error.message + " at " + std::to_string(error.position));
        throw std::runtime_error("stop");
    }

private:
    // Adds one line per event: the event, then "@" and the consumed bytes, newlines, last
    // character and token line, split by slashes. The last character is written as a number so
    // that a newline in it can't break up the log.
    void note(const std::string& what)
    {
        log += what + " @" + std::to_string(m_progress.consumed) + "/" + std::to_string(m_progress.newlines) + "/" +
               std::to_string(int(m_progress.last)) + "/" + std::to_string(m_progress.token_line) + "\n";
    }
    const json::ReadProgress& m_progress;
};

// Runs one reader type over the text and returns its log. A finished read ends with "end" and a
// stopped one with its fault, so the two can't look alike. The reader is declared before the log
// that refers to it and so is destroyed after it.
template <typename READER>
std::string events_of(const std::string& text)
{
    READER reader(text);
    EVENT_LOG log(reader.progress());
    try {
        reader.read(log);
        log.log += "end\n";
    } catch (const std::runtime_error&) {
    }
    return log.log;
}

} // namespace

// The in-place reader gives every handler what the stream reader gives it:
// the same events with the same progress, and the same fault at the same
// place, also where it leaves a text to the other parser partway.
TEST(JsonLinedValue, InPlaceReaderGivesTheEventsOfTheStreamReader)
{
    const std::string long_name(VELTRIM_MAX_NAME_BYTES, 'a');
    // The texts sit at the edges: integers at and just past the unsigned 64-bit maximum, floats
    // too large (1e400) or too small (1e-400) for a double, names at the bound and one byte over,
    // nesting of 256 and 300 levels, and names repeated in the same object or only in a nested
    // one.
    const std::vector<std::string> texts = {
        "{\"a\": 1, \"b\": [true, false, null], \"c\": {}}",
        "  {\n \"design\" : \"x\",\r\n\t\"atoms\": [ {\"name\": \"top|a~q\", \"inputs\": []} , [] ]\n}\n\n",
        "[0, -0, 7, -12, 123456789012345678, 1234567890123456789, 18446744073709551615, 18446744073709551616]",
        "[1.5, -2.25e-3, 1E5, 0.1, 1e400, 1e-400, 4.9e-324]",
        "[1\n,2\n]",
        "[1 2]", "[01]", "[1.]", "[-]", "[1e]", "[.5]", "[+1]", "[1.5.3]", "{\"a\" 1}", "{\"a\": 1,}", "[1,]",
        "{\"a\": 1 \"b\": 2}", "{1: 2}", "[tru]", "[truex]", "[nul", "", "   ", "{", "[", "\"open", "1 2", "{} x",
        "{\"a\": 1, \"a\": 2}", "{\"k\": {\"k\": 1, \"j\": 2}, \"j\": {\"k\": 3}, \"k\": 0}",
        "[\"esc\\n\\u00e9\\ud83d\\ude00\", \"plain\", \"\\x\"]", "[\"caf\xc3\xa9\", \"bad \xc3\"]", "[\"tab\there\"]",
        "\xef\xbb\xbf{\"bom\": 1}", "\xef\xbb{}", "[\"del\x7f\"]", "[\f1]", "[1\v]",
        "[\"" + long_name + "\"]", "[\"" + long_name + "b\"]", "{\"" + long_name + "\": 1}",
        std::string(300, '[') + std::string(300, ']'), std::string(256, '[') + std::string(256, ']'),
        "{\"x\": [1, {\"y\": \"\\\"\"}], \"z\": 2}\n", "[1,\n2,\n\"three\"\n,\n{\"four\":\n4}]  \n  x",
    };
    for (const std::string& text : texts) {
        const std::string stream = events_of<json::EventReader>(text);
        EXPECT_EQ(events_of<json::TextEventReader>(text), stream) << "text: " << text.substr(0, 80);
    }
    // Texts one to three bytes away from a design-like text (a byte changed,
    // dropped or doubled), from a fixed seed.
    const std::string seed = "{\"design\": \"d\", \"netlists\": [\n{\"name\": \"top\", \"atoms\": [\n"
                             "{\"name\": \"a|b[3]~q\", \"type\": \"FF\", \"mode\": 392, \"x\": -1.5e-3,\n"
                             "\"inputs\": [{\"port\": \"DB_CLK\", \"from\": \"clk\", \"global\": true}]},\n"
                             "{\"name\": \"c\", \"ok\": false, \"n\": null, \"e\": [], \"o\": {}}]}]}\n";
    // Holds brackets, quotes, digits, letters of the literals, control bytes and the two halves of
    // a UTF-8 character, so that a changed byte often lands on a token edge.
    const std::string alphabet = "{}[],:\"\\ \n\t0123456789-+.eEtrufalsn\x7f\xc3\xa9\x01ax";
    std::uint64_t random = 20261226;
    // A linear congruential generator whose unsigned product wraps on purpose. The low bits of
    // such a generator repeat quickly, so the upper ones are used. Returns 0 to n - 1; n must not
    // be 0. The sequence is the same on every run, so a differing text can be reproduced.
    auto next = [&random](std::size_t n) {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        return std::size_t((random >> 33) % n);
    };
    int differing = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        // Makes one to three edits. The seed is far longer than three bytes, so the text can't
        // become empty and next is not called with 0.
        for (std::size_t edits = 1 + next(3); edits > 0; --edits) {
            const std::size_t at = next(text.size());
            switch (next(3)) {
            case 0: text[at] = alphabet[next(alphabet.size())]; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, text[at]); break;
            }
        }
        // The counter rises only when the logs differ, and just the first three differing texts
        // are printed.
        if (events_of<json::TextEventReader>(text) != events_of<json::EventReader>(text) && ++differing <= 3)
            ADD_FAILURE() << "the readers differ on: " << text;
    }
    EXPECT_EQ(differing, 0);
}

// Values, lines and faults of the lined reader are the same in place.
TEST(JsonLinedValue, InPlaceLinedReadMatchesTheStreamRead)
{
    const std::string text = "{\"records\": [\n{\"id\": 1},\n{\"id\": 2, \"s\": \"\\u0041\"},\n{\"id\": 3}\n],\n\"t\": 1}";
    auto collect = [](std::vector<std::string>& seen) {
        return [&seen](const json::LinedReader::PATH& p, json::LinedValue&& v) {
            seen.push_back(std::to_string(p.back().index) + ":" + std::to_string(v.line) + ":" +
                           std::to_string(v.find("id")->integer));
        };
    };
    auto select = [](const json::LinedReader::PATH& p) { return p.size() == 1 && p[0].key == "records"; };
    std::vector<std::string> in_place, streamed;
    const json::LinedValue a = json::LinedReader::read_text(text, select, collect(in_place));
    std::istringstream in(text);
    const json::LinedValue b = json::LinedReader::read(in, select, collect(streamed));
    EXPECT_EQ(in_place, streamed);
    EXPECT_EQ(in_place.size(), 3u);
    EXPECT_EQ(a.find("t")->line, b.find("t")->line);
    for (const std::string& bad : {std::string("{\"a\":\n[1,\n2 3]}"), std::string("{\"a\": 1,\n\"a\": 2}"),
                                   std::string("[18446744073709551615]")}) {
        std::string streamed_message, in_place_message;
        const int streamed_line = fault_line(bad, &streamed_message);
        int in_place_line = 0;
        try {
            json::LinedReader::read_text(bad);
        } catch (const json::LineError& error) {
            in_place_line = error.line();
            in_place_message = error.what();
        }
        EXPECT_NE(streamed_line, 0) << bad;
        EXPECT_EQ(in_place_line, streamed_line) << bad;
        EXPECT_EQ(in_place_message, streamed_message) << bad;
    }
}
