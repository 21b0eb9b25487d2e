/*
 * Turns a sequence of calls into JSON text, with a stack of open scopes as the state between them.
 * keyword() leaves a mark on the top scope and prepare_value() clears it; between them they place
 * the commas and line breaks, in objects before the keyword and in arrays before the element.
 * Calls in the wrong order flush the stream and raise an internal error. write_vover() makes the
 * same calls for a document tree, using a stack of its own instead of recursion.
 */
#include "vrl/dax/dax_json_writer.h"

#include "h/json/json_elements.h"
#include "kfm_msg/msg_destructor_report.h"
#include "kfm_msg/msg_internal_error.h"

#include <cstdio>
#include <exception>

namespace {

const char* const DAX_JSON_WRITER_SOURCE = "vrl/dax/dax_json_writer";

} // namespace

// A macro so that __LINE__ names the failing check and not a line inside fail().
#define JSON_WRITER_FAIL(condition) fail((condition), __LINE__)

namespace {

// Writes one element of a document through a JSON_WRITER: a scalar whole,
// an array or object only its opening, which it hands back so that the walk
// can go on without recursion.
class DAX_VOVER_VISITOR : public json::ConstVisitor {
public:
    explicit DAX_VOVER_VISITOR(JSON_WRITER& writer) : m_writer(writer) {}

    void Visit(const json::Array& array) override
    {
        m_writer.begin_array(JSON_WRITER::MULTI_LINE);
        opened_array = &array;
    }
    void Visit(const json::Object& object) override
    {
        m_writer.begin_object(JSON_WRITER::MULTI_LINE);
        opened_object = &object;
    }
    void Visit(const json::Number& number) override
    {
        // Goes around value(), which would put quotes on the number. prepare_value() has to come
        // first, as it writes the separator and uses up the keyword.
        m_writer.prepare_value();
        m_writer.get_stream() << number.Value();
    }
    void Visit(const json::String& string) override { m_writer.value(string.Value()); }
    void Visit(const json::Boolean& boolean) override
    {
        m_writer.prepare_value();
        m_writer.get_stream() << (boolean.Value() ? "true" : "false");
    }
    void Visit(const json::Null&) override
    {
        m_writer.prepare_value();
        m_writer.get_stream() << "null";
    }

    // Results of the last Accept(): write_vover() clears both before it and pushes the one that
    // was set.
    const json::Array* opened_array = nullptr;
    const json::Object* opened_object = nullptr;

private:
    JSON_WRITER& m_writer;
};

} // namespace

JSON_WRITER::~JSON_WRITER()
{
    // A stream with its exception mask set can throw here, and an exception leaving a destructor
    // ends the program.
    try {
        m_stream->flush();
    } catch (...) {
        // A stream that throws on failure: what was written is all there is.
    }
    if (!m_scopes.empty() && std::uncaught_exceptions() == 0) {
        char message[4096];
        std::snprintf(message, sizeof(message), "Stack has %d remaining entries", static_cast<int>(m_scopes.size()));
        msg_post_internal_error_from_destructor(message, "DAX", DAX_JSON_WRITER_SOURCE, __LINE__);
    }
}

void JSON_WRITER::fail(const char* condition, int source_line)
{
    m_stream->flush();
    MSG_INTERNAL_ERROR::report(condition, "DAX", DAX_JSON_WRITER_SOURCE, source_line);
}

void JSON_WRITER::line_break(std::size_t depth)
{
    m_stream->put('\n');
    for (std::size_t i = 0; i < depth; ++i) m_stream->put('\t');
}

void JSON_WRITER::write_escaped(std::string_view text)
{
    // Bytes from run up to i are still unwritten. For a"b the loop writes a, then a backslash, and
    // sets run to 1; the last write sends the quote and b together.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char byte = text[i];
        if (byte != '"' && byte != '\\') continue;
        m_stream->write(text.data() + run, static_cast<std::streamsize>(i - run));
        m_stream->put('\\');
        run = i;  // the quote or backslash itself goes out with the next run
    }
    m_stream->write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

void JSON_WRITER::begin_scope(int style, bool is_array)
{
    // The comma and indentation belong to the enclosing scope, so this must run before the new
    // scope is pushed.
    prepare_value();
    m_stream->put(is_array ? '[' : '{');
    m_scopes.push_back(SCOPE{style, is_array, true, false});
}

void JSON_WRITER::begin_object(int style)
{
    begin_scope(style, false);
}

void JSON_WRITER::begin_array(int style)
{
    begin_scope(style, true);
}

void JSON_WRITER::keyword(std::string_view name)
{
    if (m_scopes.empty()) JSON_WRITER_FAIL("keyword() was called outside a scope!");
    SCOPE& scope = m_scopes.back();
    if (!scope.first) {
        m_stream->put(',');
        if (scope.style == ONE_LINE) m_stream->put(' ');
    }
    if (scope.style != ONE_LINE) line_break(m_scopes.size());
    m_stream->put('"');
    write_escaped(name);
    // Four bytes: the closing quote, a space, the colon and a space.
    m_stream->write("\" : ", 4);
    scope.first = false;
    // Tested after the text has gone out, so the flushed output ends with the second keyword.
    if (scope.keyword_pending) JSON_WRITER_FAIL("Multiple keywords with no value in json object");
    scope.keyword_pending = true;
}

void JSON_WRITER::prepare_value()
{
    // Outside all scopes a value has no separator and no keyword to use up.
    if (m_scopes.empty()) return;
    SCOPE& scope = m_scopes.back();
    if (scope.is_array) {
        if (scope.keyword_pending) JSON_WRITER_FAIL("Unexpected keyword in json array");
        if (!scope.first) {
            m_stream->put(',');
            if (scope.style == ONE_LINE) m_stream->put(' ');
        }
        if (scope.style != ONE_LINE) line_break(m_scopes.size());
    } else {
        // The comma and line break of an object member went out with its keyword, so just the mark
        // is left to clear.
        if (!scope.keyword_pending) JSON_WRITER_FAIL("Missing keyword in json object");
        scope.keyword_pending = false;
    }
    scope.first = false;
}

void JSON_WRITER::value(std::string_view text)
{
    prepare_value();
    m_stream->put('"');
    write_escaped(text);
    m_stream->put('"');
}

void JSON_WRITER::end_scope()
{
    if (m_scopes.empty()) JSON_WRITER_FAIL("end_scope() was called outside a scope!");
    // A copy, because pop_back() destroys the entry while its style and kind are still needed for
    // the bracket.
    SCOPE closed = m_scopes.back();
    m_scopes.pop_back();
    // A scope without members closes directly, as in []. Otherwise the bracket takes its own line
    // at the parent's depth, which is the stack size after the pop; inside a ONE_LINE parent no
    // break is written.
    if (closed.style != ONE_LINE && !closed.first) {
        if (m_scopes.empty()) {
            m_stream->put('\n');
        } else if (m_scopes.back().style != ONE_LINE) {
            line_break(m_scopes.size());
        }
    }
    m_stream->put(closed.is_array ? ']' : '}');
}

void JSON_WRITER::write_vover(const json::UnknownElement& element)
{
    // Points into the document, which must stay alive and unchanged during the walk.
    struct OPEN {
        const json::Array* array;  // exactly one of the two is set
        const json::Object* object;
        std::size_t next;          // the element or member to write next
    };
    std::vector<OPEN> open;
    DAX_VOVER_VISITOR visitor(*this);
    const json::UnknownElement* current = &element;
    // One round writes current, if set, then picks the next child or closes the top container. For
    // [1], round one opens the array and picks element 0, round two writes 1 and closes the array,
    // and round three returns on the empty stack.
    while (true) {
        if (current != nullptr) {
            visitor.opened_array = nullptr;
            visitor.opened_object = nullptr;
            current->Accept(visitor);
            if (visitor.opened_array != nullptr) open.push_back({visitor.opened_array, nullptr, 0});
            if (visitor.opened_object != nullptr) open.push_back({nullptr, visitor.opened_object, 0});
            current = nullptr;
        }
        if (open.empty()) return;
        // The reference stays valid for the round, since the vector next grows at the head of the
        // following one.
        OPEN& top = open.back();
        if (top.array != nullptr && top.next < top.array->Size()) {
            current = &(*top.array)[top.next++];
        } else if (top.object != nullptr && top.next < top.object->Size()) {
            const json::Object::Member& member = *(top.object->Begin() + static_cast<std::ptrdiff_t>(top.next++));
            keyword(member.name);
            current = &member.element;
        } else {
            end_scope();
            open.pop_back();
        }
    }
}
