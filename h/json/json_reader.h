#pragma once
// Reads a JSON text from a stream into the document model. The whole rest of
// the stream must be one JSON value. Lexical faults raise ScanException,
// grammar faults (and a member name repeated in one object) ParseException;
// both carry the 1-based line and column of the byte where the fault was seen,
// counted in the text as given.
//
// Besides standard JSON the reader takes raw control characters inside
// strings (a newline, a tab), which some of our writers emit unescaped.
// Arrays and objects nested deeper than MAX_NESTING are a ParseException.
#include "h/json/json_elements.h"

#include "h/json/json_events.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace json {

class Reader {
public:
    struct Location {
        int line = 1;            // from 1
        int column = 1;          // from 1, in bytes
        std::size_t offset = 0;  // byte offset from the start of the text
    };

    class JSON_PUBLIC_TYPE ScanException : public Exception {
    public:
        ScanException(const std::string& message, const Location& where) : Exception(message), m_location(where) {}
        const Location& location() const { return m_location; }

    private:
        Location m_location;
    };

    class JSON_PUBLIC_TYPE ParseException : public Exception {
    public:
        ParseException(const std::string& message, const Location& where) : Exception(message), m_location(where) {}
        const Location& location() const { return m_location; }

    private:
        Location m_location;
    };

    // Reading into a typed element when the text holds another kind is
    // "Bad cast". The target is changed only when the read succeeds.
    static void Read(UnknownElement& element, std::istream& in) { element = read_element(in); }
    static void Read(Object& object, std::istream& in) { read_typed(object, in); }
    static void Read(Array& array, std::istream& in) { read_typed(array, in); }
    static void Read(Number& number, std::istream& in) { read_typed(number, in); }
    static void Read(String& string, std::istream& in) { read_typed(string, in); }
    static void Read(Boolean& boolean, std::istream& in) { read_typed(boolean, in); }
    static void Read(Null& null, std::istream& in) { read_typed(null, in); }

private:
    template <typename KIND>
    static void read_typed(KIND& target, std::istream& in)
    {
        UnknownElement element = read_element(in);
        static_cast<void>(static_cast<const KIND&>(std::as_const(element)));  // "Bad cast" on another kind
        target = std::move(static_cast<KIND&>(element));
    }

    // The text handed to the parser: raw control bytes inside strings become
    // \u00XX escapes, whose offsets map positions back to the given text.
    struct PREPARED_TEXT {
        std::string text;
        std::vector<std::size_t> escape_starts;
    };

    class BUILDER;

    static PREPARED_TEXT prepare(const std::string& given);
    static Location locate(const std::string& given, const PREPARED_TEXT& prepared, std::size_t position);
    static UnknownElement read_element(std::istream& in);
};

// Builds the element tree from the reader's events.
class Reader::BUILDER {
public:
    BUILDER(const std::string& given, const PREPARED_TEXT& prepared, const ReadProgress& progress)
        : m_given(given), m_prepared(prepared), m_progress(progress)
    {
    }

    void null() { place(Null()); }
    void boolean(bool value) { place(Boolean(value)); }
    void integer(std::int64_t value) { place(Number(static_cast<double>(value))); }
    void unsigned_integer(std::uint64_t value) { place(Number(static_cast<double>(value))); }
    void floating(double value) { place(Number(value)); }
    void string(std::string& value) { place(String(std::move(value))); }

    void start_object()
    {
        Object& object = place(Object());
        m_open.push_back({&object, nullptr});
    }
    void key(std::string& name) { m_key = std::move(name); }
    void end_object() { m_open.pop_back(); }
    void start_array()
    {
        Array& array = place(Array());
        m_open.push_back({nullptr, &array});
    }
    void end_array() { m_open.pop_back(); }

    [[noreturn]] void too_deep() { throw ParseException(too_deep_message(), last_read()); }
    [[noreturn]] void duplicate_key(const std::string& name)
    {
        throw ParseException("duplicate member name: " + veltrim_cut_text(name), last_read());
    }
    [[noreturn]] void syntax_error(const SyntaxError& error)
    {
        // The lexer's own faults (bad literal, string or number) are scan
        // errors; a token the grammar does not allow is a parse error.
        Location where = locate(m_given, m_prepared, error.position > 0 ? error.position - 1 : 0);
        if (error.unexpected_token()) throw ParseException(error.message, where);
        throw ScanException(error.message, where);
    }

    UnknownElement take_root() { return std::move(m_root); }

private:
    struct OPEN {
        Object* object;  // exactly one of the two is set
        Array* array;
    };

    // Where the byte read last stands in the given text.
    Location last_read() const
    {
        std::size_t read = m_progress.consumed;
        return locate(m_given, m_prepared, read > 0 ? read - 1 : 0);
    }

    // Puts a new element into the innermost open container, or makes it the
    // root, and returns it as the kind it holds.
    template <typename KIND>
    KIND& place(KIND&& value)
    {
        UnknownElement* slot = &m_root;
        if (!m_open.empty()) {
            OPEN& open = m_open.back();
            if (open.object) {
                open.object->m_members.emplace_back(std::move(m_key));
                slot = &open.object->m_members.back().element;
            } else {
                open.array->m_elements.emplace_back();
                slot = &open.array->m_elements.back();
            }
        }
        *slot = UnknownElement(std::move(value));
        return static_cast<KIND&>(*slot);
    }

    const std::string& m_given;
    const PREPARED_TEXT& m_prepared;
    const ReadProgress& m_progress;
    UnknownElement m_root;
    std::vector<OPEN> m_open;  // open containers, innermost last
    std::string m_key;
};

inline Reader::PREPARED_TEXT Reader::prepare(const std::string& given)
{
    static const char hex[] = "0123456789abcdef";
    PREPARED_TEXT prepared;
    bool in_string = false;
    bool escaped = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(given[i]);
        if (!in_string) {
            in_string = byte == '"';
        } else if (escaped) {
            escaped = false;
        } else if (byte == '\\') {
            escaped = true;
        } else if (byte == '"') {
            in_string = false;
        } else if (byte < 0x20) {
            prepared.text.append(given, copied, i - copied);
            prepared.escape_starts.push_back(prepared.text.size());
            prepared.text += "\\u00";
            prepared.text += hex[byte >> 4];
            prepared.text += hex[byte & 15];
            copied = i + 1;
        }
    }
    if (prepared.escape_starts.empty()) {
        prepared.text = given;
    } else {
        prepared.text.append(given, copied, std::string::npos);
    }
    return prepared;
}

inline Reader::Location Reader::locate(const std::string& given, const PREPARED_TEXT& prepared, std::size_t position)
{
    // Every inserted escape is six bytes in place of one given byte.
    std::size_t offset = position;
    for (std::size_t start : prepared.escape_starts) {
        if (start > position) break;
        if (position < start + 6) {
            offset = start - (position - offset);
            break;
        }
        offset -= 5;
    }
    if (offset > given.size()) offset = given.size();
    Location where;
    where.offset = offset;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (given[i] == '\n') {
            ++where.line;
            line_start = i + 1;
        }
    }
    where.column = static_cast<int>(offset - line_start) + 1;
    return where;
}

inline UnknownElement Reader::read_element(std::istream& in)
{
    std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PREPARED_TEXT prepared = prepare(given);
    EventReader reader(prepared.text);
    BUILDER builder(given, prepared, reader.progress());
    reader.read(builder);
    return builder.take_root();
}

} // namespace json
