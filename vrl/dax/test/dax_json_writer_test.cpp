/*
 * Checks the exact bytes JSON_WRITER puts out and the errors it raises. Most tests pass a small
 * writing function to a helper that runs it on a string stream and returns the text, which is
 * compared with a literal. The misuse tests instead catch the internal error and compare its
 * condition text, while a message sink records what the destructor posts. The last test writes to
 * a real file to see what has arrived there when an error is raised. Scopes have to be closed in a
 * writing function, since the destructor reports those left open.
 */
#include "vrl/dax/dax_json_writer.h"

#include "h/json/json_elements.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/test/dax_json_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace {

const int ML = JSON_WRITER::MULTI_LINE;
const int OL = JSON_WRITER::ONE_LINE;

// The expected text is compared byte for byte, so tabs, line breaks and the spaces around colons
// all count.
struct LAYOUT_CASE {
    const char* name;
    std::function<void(JSON_WRITER&)> write;
    const char* expected;
};

// The inner block ends the writer's life before the text is taken, so anything its destructor did
// to the stream would be part of the result.
std::string written(const std::function<void(JSON_WRITER&)>& write)
{
    std::ostringstream out;
    {
        JSON_WRITER writer(out);
        write(writer);
    }
    return out.str();
}

// Numbers go straight to the stream; prepare_value() has to run first so that separators and
// indentation come before them.
void number(JSON_WRITER& writer, int value)
{
    writer.prepare_value();
    writer.get_stream() << value;
}

} // namespace

TEST(DaxJsonWriter, ScopeStylesGiveExactBytes)
{
    const LAYOUT_CASE cases[] = {
        {"multi-line object, one member",
         [](JSON_WRITER& w) {
             w.begin_object(ML);
             w.keyword("key");
             w.value("value");
             w.end_scope();
         },
         "{\n\t\"key\" : \"value\"\n}"},
        {"one-line object, two members",
         [](JSON_WRITER& w) {
             w.begin_object(OL);
             w.keyword("a");
             w.value("x");
             w.keyword("b");
             number(w, 2);
             w.end_scope();
         },
         "{\"a\" : \"x\", \"b\" : 2}"},
        {"empty multi-line array",
         [](JSON_WRITER& w) {
             // An empty scope stays on one line even in multi-line style: no line break appears
             // until there is a first element.
             w.begin_array(ML);
             w.end_scope();
         },
         "[]"},
        {"empty multi-line object",
         [](JSON_WRITER& w) {
             w.begin_object(ML);
             w.end_scope();
         },
         "{}"},
        {"multi-line array",
         [](JSON_WRITER& w) {
             w.begin_array(ML);
             number(w, 1);
             number(w, 2);
             w.end_scope();
         },
         "[\n\t1,\n\t2\n]"},
        {"one-line array",
         [](JSON_WRITER& w) {
             w.begin_array(OL);
             number(w, 1);
             w.value("two");
             number(w, 3);
             w.end_scope();
         },
         "[1, \"two\", 3]"},
        {"multi-line object inside one-line array",
         [](JSON_WRITER& w) {
             // The members are indented by two tabs because the one-line array counts as a level
             // too. The closing brace gets no line of its own here, unlike that of a multi-line
             // scope at the top or inside another multi-line scope.
             w.begin_array(OL);
             w.begin_object(ML);
             w.keyword("a");
             w.value("x");
             w.keyword("b");
             w.value("y");
             w.end_scope();
             w.end_scope();
         },
         "[{\n\t\t\"a\" : \"x\",\n\t\t\"b\" : \"y\"}]"},
        {"one-line objects inside multi-line array inside multi-line object",
         [](JSON_WRITER& w) {
             w.begin_object(ML);
             w.keyword("atoms");
             w.begin_array(ML);
             // Each one-line object starts on a new line because the enclosing array is
             // multi-line; the style of a scope governs its own elements, not its place in the
             // parent.
             w.begin_object(OL);
             w.keyword("name");
             w.value("a");
             w.keyword("x");
             number(w, 1);
             w.end_scope();
             w.begin_object(OL);
             w.keyword("name");
             w.value("b");
             w.end_scope();
             w.end_scope();
             w.keyword("flag");
             w.prepare_value();
             w.get_stream() << "true";
             w.end_scope();
         },
         "{\n\t\"atoms\" : [\n\t\t{\"name\" : \"a\", \"x\" : 1},\n\t\t{\"name\" : \"b\"}\n\t],\n\t\"flag\" : true\n}"},
        {"nested one-line objects",
         [](JSON_WRITER& w) {
             w.begin_object(OL);
             w.keyword("a");
             w.begin_object(OL);
             w.keyword("b");
             number(w, 1);
             w.end_scope();
             w.end_scope();
         },
         "{\"a\" : {\"b\" : 1}}"},
        {"top-level values", [](JSON_WRITER& w) { w.value("x"); }, "\"x\""},
    };
    // The left side is a std::string, so the contents are compared and not the pointers. The case
    // name tells which layout failed.
    for (const LAYOUT_CASE& c : cases) EXPECT_EQ(written(c.write), c.expected) << c.name;
}

// Newline, tab, slash and UTF-8 bytes pass through unchanged. The fourth case, quote backslash
// quote, doubles from three characters to six between the outer quotes.
TEST(DaxJsonWriter, StringsEscapeOnlyQuoteAndBackslash)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"\"\\\"", "\"\\\"\\\\\\\"\""},
        {"line\nbreak\ttab", "\"line\nbreak\ttab\""},
        {"caf\xc3\xa9 / x", "\"caf\xc3\xa9 / x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written([&](JSON_WRITER& w) { w.value(c.text); }), c.expected) << c.text;
    }
    // Keywords get the same escaping, so any name reads back as written.
    EXPECT_EQ(written([](JSON_WRITER& w) {
                  w.begin_object(OL);
                  w.keyword("say \"hi\"");
                  w.value("v");
                  w.end_scope();
              }),
              "{\"say \\\"hi\\\"\" : \"v\"}");
}

// A document value is laid out in multi-line style at each level, with empty containers still as
// "{}".
TEST(DaxJsonWriter, DocumentValuesGoThroughTheScopes)
{
    json::Object custom;
    custom["a"] = json::Array();
    custom["a"][0] = json::Number(1);
    custom["a"][1] = json::String("x\"y");
    custom["b"] = json::Object();
    custom["c"] = json::Null();
    custom["d"] = json::Boolean(true);
    custom["e"] = json::Boolean(false);
    EXPECT_EQ(written([&](JSON_WRITER& w) { w.write_vover(custom); }),
              "{\n\t\"a\" : [\n\t\t1,\n\t\t\"x\\\"y\"\n\t],\n\t\"b\" : {},\n\t\"c\" : null,\n\t\"d\" : true,\n\t\"e\" : false\n}");

    // Inside a one-line scope the document keeps its own line breaks.
    EXPECT_EQ(written([&](JSON_WRITER& w) {
                  w.begin_object(OL);
                  w.keyword("custom");
                  // The array's elements get two tabs, one for the outer object and one for the
                  // array, and its bracket closes without a line break because the outer scope is
                  // one-line.
                  w.write_vover(custom["a"]);
                  w.end_scope();
              }),
              "{\"custom\" : [\n\t\t1,\n\t\t\"x\\\"y\"]}");
}

// The writer sets no precision of its own. With the default of six digits 1234567 becomes
// 1.23457e+06, and with precision 10 it stays 1234567.
TEST(DaxJsonWriter, DocumentNumbersUseTheStreamFormatting)
{
    const struct {
        double value;
        int precision;  // 0: the stream's default
        const char* expected;
    } cases[] = {
        {3, 0, "3"},       {-0.5, 0, "-0.5"},          {1e20, 0, "1e+20"},
        {1234567, 0, "1.23457e+06"}, {1234567, 10, "1234567"}, {0.1, 17, "0.10000000000000001"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // A precision of 0 in the table leaves the stream untouched; it is not passed on.
        if (c.precision) out << std::setprecision(c.precision);
        JSON_WRITER writer(out);
        writer.write_vover(json::Number(c.value));
        EXPECT_EQ(out.str(), c.expected) << c.value;
    }
}

// Each case breaks one rule: in an object keywords and values alternate, an array takes no
// keywords, and both keyword() and end_scope() need an open scope.
TEST(DaxJsonWriter, MisuseStopsWithItsMessage)
{
    const struct {
        const char* name;
        std::function<void(JSON_WRITER&)> misuse;
        const char* condition;
    } cases[] = {
        {"value without keyword",
         [](JSON_WRITER& w) {
             w.begin_object(ML);
             w.value("x");
         },
         "Missing keyword in json object"},
        {"two keywords",
         [](JSON_WRITER& w) {
             w.begin_object(OL);
             w.keyword("a");
             w.keyword("b");
         },
         "Multiple keywords with no value in json object"},
        {"keyword in array",
         [](JSON_WRITER& w) {
             w.begin_array(ML);
             w.keyword("a");
             w.value("x");
         },
         "Unexpected keyword in json array"},
        {"end_scope without scope", [](JSON_WRITER& w) { w.end_scope(); }, "end_scope() was called outside a scope!"},
        {"keyword without scope", [](JSON_WRITER& w) { w.keyword("a"); }, "keyword() was called outside a scope!"},
    };
    for (const auto& c : cases) {
        // The writer is destroyed while the misuse error unwinds; that must
        // neither end the process nor add a second error.
        MSG_CAPTURE capture;
        std::ostringstream out;
        EXPECT_EQ(dax_internal_error_of([&] {
                      // The writer lives inside the lambda, so that its destructor runs during
                      // unwinding, before the error is caught. In the first three cases it still
                      // has an open scope at that point.
                      JSON_WRITER writer(out);
                      c.misuse(writer);
                  }),
                  c.condition)
            << c.name;
        EXPECT_TRUE(capture.messages.empty()) << c.name;
    }
}

// With no error in flight, the destructor reports open scopes as a posted message and does not
// throw, hence the empty condition text.
TEST(DaxJsonWriter, ScopesLeftOpenArePostedByTheDestructor)
{
    MSG_CAPTURE capture;
    std::ostringstream out;
    EXPECT_EQ(dax_internal_error_of([&] {
                  JSON_WRITER writer(out);
                  writer.begin_object(ML);
                  writer.keyword("a");
                  writer.begin_array(OL);
              }),
              "");
    // The destructor does not close the scopes: the output ends right after the inner bracket. The
    // two remaining entries are the object and the array.
    EXPECT_EQ(out.str(), "{\n\t\"a\" : [");
    ASSERT_EQ(capture.messages.size(), 1u);
    const std::string posted = msg_render(capture.messages[0]);
    EXPECT_NE(posted.find("Sub-system: DAX"), std::string::npos) << posted;
    EXPECT_NE(posted.find("Stack has 2 remaining entries"), std::string::npos) << posted;
}

TEST(DaxJsonWriter, OutputBeforeAnErrorReachesTheFile)
{
    DAX_JSON_TEMP_FOLDER folder;
    std::string path = folder.file("partial.json");
    std::ofstream out(path);
    JSON_WRITER writer(out);
    writer.begin_object(OL);
    writer.keyword("a");
    writer.value("x");
    // The first value used up the keyword "a", so a second value in the object is refused.
    EXPECT_EQ(dax_internal_error_of([&] { writer.value("y"); }), "Missing keyword in json object");
    // The output stream is still open here, so the text can be read only if it was flushed by the
    // time the error was raised.
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"a\" : \"x\"");
    // The writer remains usable after the error. Closing the object keeps the destructor from
    // reporting an open scope.
    writer.end_scope();
}
